/*
 * Exercises the string area through StringAllocator and checks where blocks come from: the area
 * itself, or the engine heap for zero bytes and when the area is full. StringHeap is asked only
 * whether an address is inside and what its counters say. Those counters are shared by the whole
 * process, so each test reads the byte count first, compares against that start and gives back
 * what it took.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/memory/EngineHeap.h"
#include "core/tlsf/StringAllocator.h"
#include "core/tlsf/StringHeap.h"
#include "core/tlsf/Tlsf.h"

TEST(StringHeap, ServesFromTheArea) {
    const uint64_t before = StringHeap::GetBytesInUse();
    void* block = StringAllocator::Allocate(100);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(StringHeap::Contains(block));
    // 100 rounds up to the next multiple of 8, which is 104. Only the block's size is counted,
    // without the extra 16 bytes per block that TlsfHeap adds.
    EXPECT_EQ(StringHeap::GetBytesInUse(), before + 104);  // the TLSF block size
    EXPECT_GE(StringHeap::GetPeakBytes(), before + 104);
    std::memset(block, 'x', 100);
    StringAllocator::Deallocate(block, 100);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
    StringAllocator::Deallocate(nullptr);  // ignored
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
}

TEST(StringHeap, ZeroBytesComeFromTheEngineHeap) {
    const uint64_t before = StringHeap::GetBytesInUse();
    void* block = StringAllocator::Allocate(0);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(StringHeap::Contains(block));
    EXPECT_EQ(EngineHeap::GetBlockSize(block), 0);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
    StringAllocator::Deallocate(block);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
}

TEST(StringHeap, OverflowsToTheEngineHeapWhenFull) {
    constexpr uint64_t kBlock = 4096;
    const uint64_t before = StringHeap::GetBytesInUse();
    std::vector<void*> inArea;
    void* overflow = nullptr;
    // 1 MiB holds fewer than 256 blocks of 4 KiB; the loop is bounded well above that.
    for (int i = 0; i < 300 && overflow == nullptr; ++i) {
        void* block = StringAllocator::Allocate(kBlock);
        ASSERT_NE(block, nullptr);
        if (StringHeap::Contains(block))
            inArea.push_back(block);
        else
            overflow = block;
    }
    ASSERT_NE(overflow, nullptr);
    // 256 blocks of 4096 bytes would fill 1 MiB exactly, and TLSF's own data needs room too, so
    // 256 is out of reach. The lower bound is loose because strings held elsewhere in the process
    // may take part of the area.
    EXPECT_GT(inArea.size(), 200u);
    EXPECT_LT(inArea.size(), 256u);
    EXPECT_EQ(EngineHeap::GetBlockSize(overflow), int64_t(kBlock));
    const uint64_t full = StringHeap::GetBytesInUse();
    EXPECT_EQ(full, before + inArea.size() * kBlock);
    EXPECT_GE(StringHeap::GetPeakBytes(), full);
    { // Freeing the overflow block goes to the engine heap and leaves the area's counters alone.
        const uint64_t engineBefore = EngineHeap::GetBytesInUse();
        StringAllocator::Deallocate(overflow);
        EXPECT_EQ(StringHeap::GetBytesInUse(), full);
        EXPECT_EQ(EngineHeap::GetBytesInUse(), engineBefore - kBlock);
    }
    for (void* block : inArea)
        StringAllocator::Deallocate(block);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
    { // Room again: the next block comes from the area.
        void* block = StringAllocator::Allocate(kBlock);
        EXPECT_TRUE(StringHeap::Contains(block));
        StringAllocator::Deallocate(block);
    }
}

TEST(StringHeap, FourThreadsShareIt) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    constexpr int kBlocks = 64;
    const uint64_t before = StringHeap::GetBytesInUse();
    // Each thread adds only to its own element, so no lock is needed; the totals are read after
    // the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<unsigned char*> blocks(kBlocks);
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kBlocks; ++i) {
                    // Sizes lie between 16 and 215: i = 10 in round 5 gives 16 + 375 % 200 = 191.
                    // The minimum of 16 keeps the 16-byte fill inside the block.
                    const size_t size = 16 + size_t((i * 37 + round) % 200);
                    blocks[i] = static_cast<unsigned char*>(StringAllocator::Allocate(size));
                    // The fill byte runs from 0 to 3 * 64 + 63 = 255 and differs for each pair of
                    // thread and index, so a block given to two holders at once shows the wrong
                    // byte to one of them.
                    std::memset(blocks[i], t * kBlocks + i, 16);
                }
                for (int i = 0; i < kBlocks; ++i) {
                    for (int k = 0; k < 16; ++k)
                        failures[t] += blocks[i][k] != static_cast<unsigned char>(t * kBlocks + i);
                    StringAllocator::Deallocate(blocks[i]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
}

TEST(StringHeap, FreedBuffersAreReusedAndCountedAsFree) {
    const uint64_t before = StringHeap::GetBytesInUse();
    void* block = StringAllocator::Allocate(50);
    ASSERT_TRUE(StringHeap::Contains(block));
    EXPECT_EQ(StringHeap::GetBytesInUse(), before + 56);
    StringAllocator::Deallocate(block);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
    // 50 and 55 both round to 56, so this request matches the buffer just freed. The block is held
    // again from here and is freed at the end of the test.
    EXPECT_EQ(StringAllocator::Allocate(55), block) << "the same TLSF size comes back from this thread";
    { // Buffers made on other threads are freed here; theirs went back when they ended.
        std::vector<void*> made(20);
        std::thread([&made] {
            for (size_t i = 0; i < made.size(); ++i)
                made[i] = StringAllocator::Allocate(20 + 10 * i);
            // Freed on the thread that made it, so it must be missing from the count taken after
            // the join.
            StringAllocator::Deallocate(StringAllocator::Allocate(64));
        }).join();
        // Starts with the 56 bytes of the block taken again above. Buffers outside the area add 0,
        // since the area's counter does not include them.
        uint64_t held = 56;
        for (void* buffer : made)
            held += StringHeap::Contains(buffer) ? Tlsf::GetBlockSize(buffer) : 0;
        EXPECT_EQ(StringHeap::GetBytesInUse(), before + held);
        for (void* buffer : made)
            StringAllocator::Deallocate(buffer);
    }
    StringAllocator::Deallocate(block);
    EXPECT_EQ(StringHeap::GetBytesInUse(), before);
}
