/*
 * Exercises a process-wide heap that serves blocks from one fixed area and turns to the engine
 * heap when the area cannot hold a request. A header in front of each block records its reserved
 * size, its raw start and, if it has one, its group, so a plain Free can also unlink a block that
 * a group allocated. The heap must exist before an allocation can succeed, hence the tests pair
 * Create with Destroy. Leaks show up as a used count that does not return to its fresh value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/KVAllocator_AsyncHeap.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// A heap with no live blocks reports 8 and not 0, so the leak checks compare with this value.
constexpr uint64_t kEmptyUsed = 8;  // the used count of a fresh TLSF heap

// Each test starts with the heap created and leaves it destroyed.
class AsyncHeapTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown.
    void SetUp() override { ASSERT_TRUE(AsyncHeap::Create()); }
    // Runs even when an ASSERT ends the body early, so a failed test does not leave the heap
    // behind for the next one.
    void TearDown() override { AsyncHeap::Destroy(); }
    // Built before SetUp creates the heap, so constructing an allocator must not need a live heap.
    KVAllocator_AsyncHeap mAllocator;
};

}  // namespace

TEST(AsyncHeapLifetime, NothingBeforeCreateOrAfterDestroy) {
    KVAllocator_AsyncHeap allocator;
    // The heap is shared by the whole process, so this holds only if every test that ran earlier
    // destroyed it.
    ASSERT_FALSE(AsyncHeap::Exists());
    // A missing heap counts as having no room, so the answer is true and not false.
    EXPECT_TRUE(AsyncHeap::IsNearlyFull());
    EXPECT_EQ(allocator.AllocLocked(100, 16), nullptr);
    AsyncHeapGroup group;
    EXPECT_EQ(group.Alloc(100, 16), nullptr);
    // A failed allocation must not be linked into the group.
    EXPECT_EQ(group.GetCount(), 0);

    ASSERT_TRUE(AsyncHeap::Create());
    EXPECT_TRUE(AsyncHeap::Create());  // already there
    EXPECT_FALSE(AsyncHeap::IsNearlyFull());
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    // The allocator made before Create works now, so it does not fix the heap's state when it is
    // constructed.
    void* block = allocator.AllocLocked(100, 16);
    EXPECT_NE(block, nullptr);
    allocator.Free(block);
    AsyncHeap::Destroy();
    AsyncHeap::Destroy();  // harmless
    EXPECT_FALSE(AsyncHeap::Exists());
    EXPECT_TRUE(AsyncHeap::IsNearlyFull());
    EXPECT_EQ(allocator.AllocLocked(100, 16), nullptr);
}

TEST_F(AsyncHeapTest, NearlyFullAboveNinetyPercentOrWithOverflow) {
    // One block taking about 88 % of the area.
    void* large = mAllocator.AllocLocked(7400000, 16);
    ASSERT_NE(large, nullptr);
    // The block must lie in the area, because an overflow block would not raise the used share
    // checked next. 7,400,000 bytes at 88.2 % put the area near 8 MiB.
    ASSERT_TRUE(AsyncHeap::AreaContains(large));
    EXPECT_NEAR(double(AsyncHeap::GetUsedBytes()) / double(AsyncHeap::kAreaSize), 0.882, 0.001);
    EXPECT_FALSE(AsyncHeap::IsNearlyFull());
    // 0.4 MB more passes 90 %.
    void* more = mAllocator.AllocLocked(400000, 16);
    // Were this block to overflow, IsNearlyFull would be true for that reason alone and the 90 %
    // limit would go untested. Together the two blocks take 7.8 million bytes, about 93 %.
    ASSERT_TRUE(AsyncHeap::AreaContains(more));
    EXPECT_TRUE(AsyncHeap::IsNearlyFull());
    mAllocator.Free(more);
    EXPECT_FALSE(AsyncHeap::IsNearlyFull());
    // Any live overflow block counts as nearly full, however small.
    void* overflow = mAllocator.AllocLocked(2 * kMiB, 16);
    ASSERT_NE(overflow, nullptr);
    // With the large block live, less than 1 MB of the area is left, so 2 MiB cannot fit.
    EXPECT_FALSE(AsyncHeap::AreaContains(overflow));
    EXPECT_TRUE(AsyncHeap::IsNearlyFull());
    mAllocator.Free(overflow);
    EXPECT_FALSE(AsyncHeap::IsNearlyFull());
    mAllocator.Free(large);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
}

TEST_F(AsyncHeapTest, BlocksCarryTheirHeaderAndAlignment) {
    for (uint64_t alignment : {1ull, 8ull, 16ull, 64ull, 4096ull}) {
        void* block = mAllocator.AllocLocked(1000, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(AsyncHeap::AreaContains(block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        const AsyncHeapBlockHeader* header = AsyncHeap::HeaderOf(block);
        // The reserve is a 40-byte header, up to alignment - 1 bytes of padding and the user
        // bytes. At alignment 16 that is 1000 + 16 + 39 = 1055.
        EXPECT_EQ(header->mTotal, 1000 + alignment + 39);
        EXPECT_EQ(header->mpGroup, nullptr);
        const char* raw = static_cast<const char*>(header->mpRaw);
        // The header has to fit between the raw start and the block, whatever the alignment.
        EXPECT_GE(static_cast<const char*>(block) - raw, 40);
        EXPECT_LE(static_cast<const char*>(block) + 1000, raw + header->mTotal);
        std::memset(block, 0x5A, 1000);
        mAllocator.Free(block);
    }
    { // An overflow block is aligned the same way.
        void* block = mAllocator.AllocLocked(9 * kMiB, 64);
        ASSERT_NE(block, nullptr);
        EXPECT_FALSE(AsyncHeap::AreaContains(block));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        EXPECT_EQ(AsyncHeap::GetOverflowBytes(), 9 * kMiB + 64 + 39);
        // The overflow block is an ordinary engine-heap block that starts at mpRaw, so its size
        // there is the whole reserve and not the 9 MiB asked for.
        EXPECT_EQ(EngineHeap::GetBlockSize(AsyncHeap::HeaderOf(block)->mpRaw), int64_t(9 * kMiB + 64 + 39));
        mAllocator.Free(block);
        EXPECT_EQ(AsyncHeap::GetOverflowBytes(), 0u);
        // The peak keeps its value after the free, unlike the current count.
        EXPECT_EQ(AsyncHeap::GetPeakOverflowBytes(), 9 * kMiB + 64 + 39);
    }
    { // Bad requests.
        EXPECT_EQ(mAllocator.AllocLocked(100, 0), nullptr);
        EXPECT_EQ(mAllocator.AllocLocked(100, 24), nullptr);
        EXPECT_EQ(mAllocator.AllocLocked(1ull << 40, 16), nullptr);
        // Adding 16 + 39 to this size wraps round to 54. Null shows that such a wrapped total is
        // not served as a tiny block.
        EXPECT_EQ(mAllocator.AllocLocked(~0ull, 16), nullptr);
        mAllocator.Free(nullptr);
    }
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    EXPECT_GT(AsyncHeap::GetPeakUsedBytes(), kEmptyUsed);
}

TEST_F(AsyncHeapTest, GroupsLinkNewestFirst) {
    // Headers point back at this object, so it must stay at its address while it has blocks.
    AsyncHeapGroup group;
    void* a = group.Alloc(100, 16);
    void* b = group.Alloc(200, 16);
    void* c = group.Alloc(300, 16);
    EXPECT_EQ(group.GetCount(), 3);
    EXPECT_EQ(group.GetFirst(), c);
    EXPECT_EQ(group.GetLast(), a);
    EXPECT_EQ(AsyncHeap::HeaderOf(b)->mpGroup, &group);
    { // Freeing from the middle keeps the links.
        // Freed through the plain allocator and not the group: the header's mpGroup leads to the
        // list to unlink from.
        mAllocator.Free(b);
        EXPECT_EQ(group.GetCount(), 2);
        // mpNext leads to the older block and mpPrev to the newer one.
        EXPECT_EQ(AsyncHeap::HeaderOf(c)->mpNext, AsyncHeap::HeaderOf(a));
        EXPECT_EQ(AsyncHeap::HeaderOf(a)->mpPrev, AsyncHeap::HeaderOf(c));
    }
    mAllocator.Free(c);
    mAllocator.Free(a);  // the last block: the group is empty
    EXPECT_EQ(group.GetCount(), 0);
    EXPECT_EQ(group.GetFirst(), nullptr);
    EXPECT_EQ(group.GetLast(), nullptr);
    group.FreeAll();  // nothing to do
    EXPECT_EQ(group.GetCount(), 0);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
}

TEST_F(AsyncHeapTest, FreeAllReturnsAreaAndOverflowBlocks) {
    AsyncHeapGroup group;
    void* loose = mAllocator.AllocLocked(100, 16);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(group.Alloc(1000 * (i + 1), 32), nullptr);
    ASSERT_NE(group.Alloc(10 * kMiB, 32), nullptr);  // too large for the area
    EXPECT_GT(AsyncHeap::GetOverflowBytes(), 0u);
    EXPECT_EQ(group.GetCount(), 6);
    // Taken while the overflow block is live, so FreeAll must lower it by exactly 10,485,760 + 71
    // bytes.
    const uint64_t engineBefore = EngineHeap::GetBytesInUse();
    group.FreeAll();
    EXPECT_EQ(group.GetCount(), 0);
    EXPECT_EQ(group.GetFirst(), nullptr);
    EXPECT_EQ(AsyncHeap::GetOverflowBytes(), 0u);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), engineBefore - (10 * kMiB + 32 + 39));
    // Blocks outside the group stay.
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed + 160 + 16);  // 100 + 16 + 39 rounded up to 160
    mAllocator.Free(loose);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
}

TEST_F(AsyncHeapTest, FourThreadsWithGroupsAndOverflow) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr int kBlocks = 24;
    // Each thread writes only its own element and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures, this] {
            AsyncHeapGroup group;
            std::vector<unsigned char*> loose;
            for (int round = 0; round < kRounds; ++round) {
                // Up to about 4 MiB per thread: together the threads overflow the area.
                for (int i = 0; i < kBlocks; ++i) {
                    // Sizes run from 1 KiB to 300 KiB in a scattered order. For i = 1 in round 0,
                    // 7919 % 300 = 119, which gives 120 KiB.
                    const uint64_t size = 1024 + uint64_t((i * 7919 + round * 31) % 300) * 1024;
                    unsigned char* block = static_cast<unsigned char*>(
                        i % 3 == 0 ? mAllocator.AllocLocked(size, 64) : group.Alloc(size, 16));
                    if (block == nullptr) {
                        ++failures[t];
                        continue;
                    }
                    // Even the smallest block, 1024 bytes, has room for the 64 stamped bytes.
                    // Using t + 1 keeps the stamp of thread 0 from being zero.
                    std::memset(block, t + 1, 64);
                    if (i % 3 == 0)
                        loose.push_back(block);
                }
                for (unsigned char* block : loose) {
                    for (int k = 0; k < 64; ++k)
                        failures[t] += block[k] != t + 1;
                    mAllocator.Free(block);
                }
                loose.clear();
                // Every third block is loose, so 8 of the 24 are and the group must hold 16. A
                // failed group allocation shows up here too.
                failures[t] += group.GetCount() != kBlocks - kBlocks / 3;
                group.FreeAll();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    EXPECT_EQ(AsyncHeap::GetOverflowBytes(), 0u);
}

TEST_F(AsyncHeapTest, SmallBlocksAreReusedByTheFreeingThread) {
    void* a = mAllocator.AllocLocked(32, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed + 88 + 16);  // 32 + 16 + 39 rounded up to 88
    mAllocator.Free(a);
    // The block kept for reuse already counts as free, although the thread still holds on to it.
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    EXPECT_GT(AsyncHeap::GetPeakUsedBytes(), kEmptyUsed + 88 + 16) << "the peak counts blocks kept for reuse";
    // The same reserved size at another alignment takes the same block back.
    void* b = mAllocator.AllocLocked(16, 32);
    // 16 + 32 + 39 is 87 again, so both requests reserve 88 bytes. Only the place of the user
    // bytes inside the raw block may differ.
    EXPECT_EQ(AsyncHeap::HeaderOf(b)->mpRaw, AsyncHeap::HeaderOf(a)->mpRaw);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 32, 0u);
    { // A block made on another thread is freed here.
        void* other = nullptr;
        // The temporary allocator and its thread are both gone before the block is freed, so a
        // block depends on neither.
        std::thread([&other] { other = KVAllocator_AsyncHeap().AllocLocked(100, 16); }).join();
        ASSERT_TRUE(AsyncHeap::AreaContains(other));
        mAllocator.Free(other);
    }
    mAllocator.Free(b);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    EXPECT_FALSE(AsyncHeap::IsNearlyFull());
}

// Uses no fixture because it destroys and recreates the heap halfway, with a block of the first
// area still kept by this thread.
TEST(AsyncHeapLifetime, BlocksKeptForReuseGoWithTheArea) {
    KVAllocator_AsyncHeap allocator;
    ASSERT_TRUE(AsyncHeap::Create());
    allocator.Free(allocator.AllocLocked(40, 8));  // kept by this thread
    AsyncHeap::Destroy();
    ASSERT_TRUE(AsyncHeap::Create());
    std::set<void*> blocks;
    for (int i = 0; i < 50; ++i) {
        // The same size and alignment as the kept block, so a stale entry would be the first
        // candidate for reuse.
        void* block = allocator.AllocLocked(40, 8);
        ASSERT_TRUE(AsyncHeap::AreaContains(block));
        std::memset(block, 0x3C, 40);
        // The new area may land at the old address, where AreaContains cannot tell a stale block
        // from a new one. A repeated pointer would still give it away.
        EXPECT_TRUE(blocks.insert(block).second) << "handed out twice";
    }
    for (void* block : blocks)
        allocator.Free(block);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), kEmptyUsed);
    AsyncHeap::Destroy();
}
