/*
 * Takes the one process-wide pool through a single life: refusal before the start, blocks served
 * and grown, exhaustion with its flag, and shutdown. The steps share that state, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sound/SoundMemory.h"

TEST(SoundMemory, PoolServesBlocksAndRecordsExhaustion) {
    EXPECT_EQ(SoundMemory::GetPoolSize(), 0x5000000u);
    // The mark and the reserve add up to the pool: 77 MiB + 3 MiB = 80 MiB.
    EXPECT_EQ(SoundMemory::GetHighWaterMark(), 0x4D00000u);
    EXPECT_EQ(SoundMemory::GetReserve(), 0x300000u);
    EXPECT_EQ(SoundMemory::Alloc(16), nullptr) << "no pool yet";

    ASSERT_TRUE(SoundMemory::Initialize());
    ASSERT_TRUE(SoundMemory::Initialize()) << "a second start keeps the pool";
    // An idle pool may already count bytes of its own, so later checks compare with this value,
    // not with zero.
    const uint64_t idle = SoundMemory::GetUsedBytes();
    void* block = SoundMemory::Alloc(1000);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 1000);
    EXPECT_GE(SoundMemory::GetUsedBytes(), idle + 1000);
    EXPECT_EQ(SoundMemory::GetFreeBytes(), SoundMemory::GetPoolSize() - SoundMemory::GetUsedBytes());
    void* grown = SoundMemory::Realloc(block, 5000);
    ASSERT_NE(grown, nullptr);
    // The last of the old bytes must survive the move to a larger block.
    EXPECT_EQ(static_cast<unsigned char*>(grown)[999], 0x5A);
    int outside = 0;
    EXPECT_EQ(SoundMemory::Realloc(&outside, 8), nullptr) << "a block from elsewhere is refused";
    // Ignored: the used bytes still return to the idle value.
    SoundMemory::Free(&outside);
    SoundMemory::Free(grown);
    EXPECT_EQ(SoundMemory::GetUsedBytes(), idle);

    // A request larger than the pool fails and sets the flag, which the update clears.
    EXPECT_FALSE(SoundMemory::HasAllocationFailed());
    EXPECT_EQ(SoundMemory::Alloc(SoundMemory::kPoolSize), nullptr);
    EXPECT_TRUE(SoundMemory::HasAllocationFailed());
    SoundMemory::ClearAllocationFailed();
    EXPECT_FALSE(SoundMemory::HasAllocationFailed());

    SoundMemory::Shutdown();
    EXPECT_FALSE(SoundMemory::IsInitialized());
    EXPECT_EQ(SoundMemory::GetUsedBytes(), 0u);
}
