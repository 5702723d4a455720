#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/memory/AsanPoison.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"

namespace {

// Bytes 0-7 of an element as the chunk stores them.
struct ElementWords {
    int32_t mNext;
    uint32_t mMarker;
};

ElementWords WordsOf(const void* element) {
    // A free element is poisoned for AddressSanitizer (the pool's own reads are the only
    // ones allowed): the test looks at the pool's bookkeeping, so it opens those 8 bytes.
    AsanUnpoison(element, 8);
    const unsigned char* b = static_cast<const unsigned char*>(element);
    return {int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24),
            uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24};
}

// A size-class pool, built while the program's static initialisers run and used again while
// global objects are torn down (the pools must outlive them).
struct StaticUser {
    StaticUser() : mpBlock(FixedSizePool::ForSize(24)->Alloc()) {}
    ~StaticUser() { FixedSizePool::ForSize(24)->Free(mpBlock); }
    void* mpBlock;
};
StaticUser gStaticUser;

}  // namespace

TEST(FixedSizePoolChunk, HandsOutInOrderAndReusesLastFreed) {
    FixedSizePool::Chunk chunk(16, -2);
    ASSERT_TRUE(chunk.Init(4));
    EXPECT_EQ(chunk.UsedBytes(), 0);
    EXPECT_EQ(chunk.CapacityBytes(), 64);
    char* e[4];
    for (int i = 0; i < 4; ++i) {
        e[i] = static_cast<char*>(chunk.Alloc());
    }
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(e[i], e[0] + 16 * i);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e[0]) % 32, 0u);
    EXPECT_EQ(chunk.GetFreeHead(), -1);
    EXPECT_EQ(chunk.GetFreeCount(), 0);
    EXPECT_EQ(chunk.UsedBytes(), 64);
    EXPECT_EQ(WordsOf(e[3]).mMarker, 0u);  // handed out: marker cleared
    chunk.Free(e[2]);
    EXPECT_EQ(WordsOf(e[2]).mNext, -1);
    EXPECT_EQ(WordsOf(e[2]).mMarker, 0x12345678u);
    chunk.Free(e[0]);
    EXPECT_EQ(WordsOf(e[0]).mNext, 2);
    EXPECT_EQ(chunk.Alloc(), e[0]);
    EXPECT_EQ(chunk.Alloc(), e[2]);
    { // Ownership ends one element past the last.
        EXPECT_TRUE(chunk.Owns(e[0]));
        EXPECT_TRUE(chunk.Owns(e[3] + 15));
        EXPECT_FALSE(chunk.Owns(e[3] + 16));
        EXPECT_FALSE(chunk.Owns(e[0] - 1));
    }
}

TEST(FixedSizePoolChunk, FreeElementBytesMatchTheFormat) {
    FixedSizePool::Chunk chunk(12, -2);
    ASSERT_TRUE(chunk.Init(3));
    // A fresh chunk writes nothing into its elements: its list is laid down as they come back.
    char* elements[3];
    for (char*& element : elements)
        element = static_cast<char*>(chunk.Alloc());
    for (int i = 2; i >= 0; --i)
        chunk.Free(elements[i]);
    const char* first = elements[0];
    // Element i holds i + 1 and the marker; the last holds -1.
    const unsigned char expected[36] = {
        1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0,
        2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0,
    };
    for (int i = 0; i < 3; ++i) {
        WordsOf(first + 12 * i);  // opens the bookkeeping bytes for AddressSanitizer
        EXPECT_EQ(std::memcmp(first + 12 * i, expected + 12 * i, 8), 0) << i;
    }
}

TEST(FixedSizePoolChunk, ElementsNeverHandedOutFollowTheFreedOnes) {
    FixedSizePool::Chunk chunk(16, -2);
    ASSERT_TRUE(chunk.Init(5));
    char* a = static_cast<char*>(chunk.Alloc());
    char* b = static_cast<char*>(chunk.Alloc());
    chunk.Free(a);
    EXPECT_EQ(WordsOf(a).mNext, 2) << "the freed element links to the first one never handed out";
    EXPECT_EQ(chunk.GetFreeHead(), 0);
    EXPECT_EQ(chunk.Alloc(), a);
    EXPECT_EQ(chunk.GetFreeHead(), 2);
    EXPECT_EQ(chunk.Alloc(), b + 16);
    chunk.Free(b);
    EXPECT_EQ(chunk.Alloc(), b);
    EXPECT_EQ(chunk.Alloc(), b + 32);
    EXPECT_EQ(chunk.Alloc(), b + 48);
    EXPECT_EQ(chunk.GetFreeHead(), -1);
    EXPECT_EQ(chunk.GetFreeCount(), 0);
    { // Reclaiming sees only elements that were handed out.
        FixedSizePool::Chunk partly(8, -2);
        ASSERT_TRUE(partly.Init(6));
        void* used = partly.Alloc();
        EXPECT_EQ(partly.ReclaimAll(), 1);
        EXPECT_EQ(partly.GetFreeCount(), 6);
        EXPECT_EQ(partly.Alloc(), used);
    }
}

TEST(FixedSizePoolChunk, ReclaimAllPutsBackElementsInUse) {
    FixedSizePool::Chunk chunk(8, -2);
    ASSERT_TRUE(chunk.Init(4));
    void* e[4];
    for (void*& element : e)
        element = chunk.Alloc();
    chunk.Free(e[0]);
    chunk.Free(e[2]);  // free list: 2, 0; in use: 1, 3
    EXPECT_EQ(chunk.ReclaimAll(), 2);
    EXPECT_EQ(chunk.GetFreeCount(), 4);
    // Highest reclaimed first, then the others reclaimed, then the list as it was.
    EXPECT_EQ(chunk.Alloc(), e[3]);
    EXPECT_EQ(chunk.Alloc(), e[1]);
    EXPECT_EQ(chunk.Alloc(), e[2]);
    EXPECT_EQ(chunk.Alloc(), e[0]);
}

TEST(FixedSizePoolChunk, RefusesBadCounts) {
    { // No elements.
        FixedSizePool::Chunk chunk(16, -2);
        EXPECT_FALSE(chunk.Init(0));
        EXPECT_EQ(chunk.GetElementCount(), 0);
    }
    { // Storage of 2 GiB or more would wrap the 32-bit element offsets.
        FixedSizePool::Chunk chunk(1 << 20, -2);
        EXPECT_FALSE(chunk.Init(2048));
        EXPECT_EQ(chunk.GetElementCount(), 0);
        EXPECT_EQ(chunk.GetFreeCount(), 0);
        EXPECT_FALSE(chunk.Owns(&chunk));
    }
}

TEST(FixedSizePoolForSize, PicksTheFirstClassThatFits) {
    struct Case { uint64_t size; uint64_t alignment; int32_t elementSize; } cases[] = {
        {0, 1, 8}, {8, 1, 8}, {9, 1, 12}, {13, 1, 20}, {16, 1, 20}, {20, 1, 20}, {21, 1, 24},
        {100, 1, 128}, {768, 1, 768},
        // Alignment: 12 and 20 give only 4-byte aligned elements.
        {8, 8, 8}, {12, 8, 24}, {16, 8, 24}, {16, 16, 32}, {20, 4, 20}, {33, 16, 48}, {1, 32, 32},
        {100, 32, 128},
    };
    for (const Case& c : cases) {
        FixedSizePool* pool = FixedSizePool::ForSize(c.size, c.alignment);
        ASSERT_NE(pool, nullptr) << c.size;
        EXPECT_EQ(pool->GetElementSize(), c.elementSize) << c.size << " at " << c.alignment;
        EXPECT_GE(pool->GetElementAlignment(), c.alignment);
    }
    { // Too large, sizes that a 32-bit cast would wrap, and bad alignments.
        EXPECT_EQ(FixedSizePool::ForSize(769), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize(1ull << 31), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize((1ull << 32) + 8), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize(~0ull), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize(8, 64), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize(8, 3), nullptr);
        EXPECT_EQ(FixedSizePool::ForSize(8, 0), nullptr);
    }
    // Every element of a class serves the alignment it was picked for.
    FixedSizePool* pool = FixedSizePool::ForSize(16, 16);
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(pool->Alloc());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % 16, 0u);
    }
    for (void* block : blocks)
        EXPECT_TRUE(pool->Free(block));
    // The static initialiser of this file got its block before main.
    EXPECT_NE(gStaticUser.mpBlock, nullptr);
}

TEST(FixedSizePoolForSize, SizeClassesHaveTheirCounts) {
    FixedSizePool* block8 = FixedSizePool::ForSize(8);
    EXPECT_EQ(block8->GetInitialCount(), 256);
    EXPECT_EQ(block8->GetGrowCount(), 128);
    EXPECT_EQ(block8->GetHeapId(), -2);
    FixedSizePool* block768 = FixedSizePool::ForSize(768);
    EXPECT_EQ(block768->GetInitialCount(), 256);
    EXPECT_EQ(block768->GetGrowCount(), 64);
    EXPECT_GE(block768->GetCapacityBytes(), 256u * 768);
}

TEST(FixedSizePoolForSize, PoolsRegisteredBySizeJoinTheList) {
    EXPECT_EQ(FixedSizePool::ForSize(1000), nullptr);
    {
        FixedSizePool big(true, "Test1024", 1024, 4, 4, -2);
        EXPECT_EQ(FixedSizePool::ForSize(1000), &big);
        EXPECT_EQ(FixedSizePool::ForSize(700)->GetElementSize(), 768);
    }
    EXPECT_EQ(FixedSizePool::ForSize(1000), nullptr);
}

TEST(FixedSizePool, GrowsAfterTheInitialCount) {
    FixedSizePool pool(false, "Test", 16, 256, 64, -2);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    std::set<void*> seen;
    for (int i = 0; i < 256; ++i)
        seen.insert(pool.Alloc());
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    char* first = static_cast<char*>(pool.Alloc());
    EXPECT_EQ(pool.GetChunkCount(), 2);
    EXPECT_EQ(seen.count(first), 0u);
    char* second = static_cast<char*>(pool.Alloc());  // from the new chunk
    EXPECT_EQ(second, first + 16);
    EXPECT_EQ(pool.GetCapacityBytes(), (256u + 64u) * 16u);
    EXPECT_EQ(pool.GetUsedBytes(), 258u * 16u);
    for (void* block : seen)
        EXPECT_TRUE(pool.Free(block));
    EXPECT_TRUE(pool.Free(first));
    EXPECT_TRUE(pool.Free(second));
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

TEST(FixedSizePool, ReusesTheLastFreedElement) {
    FixedSizePool pool(false, "Test", 24, 8, 8, -2);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_TRUE(pool.Free(b));
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), b);
}

TEST(FixedSizePool, ReleaseEmptyChunksKeepsTheHead) {
    FixedSizePool pool(false, "Test", 8, 4, 4, -2);
    std::vector<void*> firstChunk, secondChunk, head;
    for (int i = 0; i < 4; ++i)
        firstChunk.push_back(pool.Alloc());
    for (int i = 0; i < 4; ++i)
        secondChunk.push_back(pool.Alloc());
    for (int i = 0; i < 4; ++i)
        head.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetChunkCount(), 3);
    for (void* block : secondChunk)
        pool.Free(block);
    for (void* block : head)
        pool.Free(block);
    pool.ReleaseEmptyChunks();  // the head stays although it is empty
    EXPECT_EQ(pool.GetChunkCount(), 2);
    EXPECT_EQ(pool.GetCapacityBytes(), 8u * 8u);
    EXPECT_EQ(pool.GetUsedBytes(), 4u * 8u);
    { // A chunk in use is kept.
        pool.ReleaseEmptyChunks();
        EXPECT_EQ(pool.GetChunkCount(), 2);
    }
    for (void* block : firstChunk)
        pool.Free(block);
    FixedSizePool::ReleaseAllEmptyChunks();
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(pool.Alloc(), head.back());  // the head chunk still serves
}

TEST(FixedSizePool, RefusesForeignPointers) {
    FixedSizePool pool(false, "Test", 32, 4, 4, -2);
    FixedSizePool other(false, "Other", 32, 4, 4, -2);
    void* mine = pool.Alloc();
    void* theirs = other.Alloc();
    int local = 0;
    { // Pointers of another pool, of the stack and null: a growing pool takes none of them.
        EXPECT_FALSE(pool.Free(theirs));
        EXPECT_FALSE(pool.Free(&local));
        EXPECT_FALSE(pool.Free(nullptr));
        EXPECT_EQ(pool.GetUsedBytes(), 32u);
    }
    EXPECT_TRUE(pool.Free(mine));
    EXPECT_TRUE(other.Free(theirs));
}

TEST(FixedSizePool, WithoutGrowthUsesTheEngineHeap) {
    FixedSizePool pool(false, "Test", 16, 2, 0, -2);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    const uint64_t engineBefore = EngineHeap::GetBytesInUse();
    void* c = pool.Alloc();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    EXPECT_EQ(EngineHeap::GetBlockSize(c), 16);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), engineBefore + 16);
    EXPECT_TRUE(pool.Free(c));
    EXPECT_EQ(EngineHeap::GetBytesInUse(), engineBefore);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_TRUE(pool.Free(b));
    { // An initial count of 0 still makes an empty first chunk; later ones come from the heap.
        FixedSizePool empty(false, "Empty", 16, 0, 0, -2);
        EXPECT_EQ(empty.GetChunkCount(), 1);
        EXPECT_EQ(empty.GetCapacityBytes(), 0u);
        void* block = empty.Alloc();
        EXPECT_EQ(EngineHeap::GetBlockSize(block), 16);
        EXPECT_TRUE(empty.Free(block));
    }
}

TEST(FixedSizePool, FailedGrowthReturnsNull) {
    { // Chunks of 2 GiB or more are refused rather than wrapped.
        FixedSizePool pool(false, "Huge", 1 << 20, 0, 4096, -2);
        EXPECT_EQ(pool.Alloc(), nullptr);
        EXPECT_EQ(pool.GetChunkCount(), 1);
        EXPECT_EQ(pool.GetCapacityBytes(), 0u);
    }
    { // Elements are at least 8 bytes.
        FixedSizePool pool(false, "Tiny", 2, 4, 4, -2);
        EXPECT_EQ(pool.GetElementSize(), 8);
        EXPECT_TRUE(pool.Free(pool.Alloc()));
    }
}

TEST(FixedSizePool, ElementsOfManyChunksGoBackInAnyOrder) {
    FixedSizePool pool(false, "Many", 24, 4, 4, -2);
    FixedSizePool other(false, "Other", 24, 4, 4, -2);
    void* theirs = other.Alloc();
    std::mt19937 random(3);
    for (int round = 0; round < 3; ++round) {
        // Grown chunks may take the storage of chunks released in the round before.
        std::vector<char*> blocks;
        for (int i = 0; i < 4 * 300; ++i)
            blocks.push_back(static_cast<char*>(pool.Alloc()));
        EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), blocks.size());
        EXPECT_EQ(pool.GetChunkCount(), 300);
        EXPECT_FALSE(pool.Free(theirs));
        char* middle = blocks[600];  // neither in the first chunk nor in the newest
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (char* block : blocks)
            EXPECT_TRUE(pool.Free(block));
        EXPECT_EQ(pool.GetUsedBytes(), 0u);
        pool.ReleaseEmptyChunks();
        EXPECT_EQ(pool.GetChunkCount(), 1);
        EXPECT_FALSE(pool.Free(middle));  // its chunk went back
    }
    EXPECT_TRUE(other.Free(theirs));
}

TEST(FixedSizePool, TheNewestChunkWithRoomServesFirst) {
    FixedSizePool pool(false, "Order", 8, 4, 4, -2);
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back(pool.Alloc());
    ASSERT_EQ(pool.GetChunkCount(), 3);
    // The first chunk's and the newest's first elements go back to their chunks (releasing
    // empties the thread's cache first).
    pool.Free(blocks[0]);
    pool.ReleaseEmptyChunks();
    pool.Free(blocks[8]);
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.Alloc(), blocks[8]);
    EXPECT_EQ(pool.Alloc(), blocks[0]);
    EXPECT_EQ(pool.GetChunkCount(), 3);
    for (void* block : blocks)
        EXPECT_TRUE(pool.Free(block));
}

TEST(FixedSizePool, FourThreadsAllocateAndFree) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    constexpr int kBlocks = 100;
    FixedSizePool pool(false, "Shared", 24, 16, 16, -2);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &pool, &failures] {
            std::vector<uint64_t*> blocks(kBlocks);
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kBlocks; ++i) {
                    blocks[i] = static_cast<uint64_t*>(pool.Alloc());
                    if (blocks[i] == nullptr) {
                        ++failures[t];
                        continue;
                    }
                    for (int k = 0; k < 3; ++k)
                        blocks[i][k] = uint64_t(t) << 32 | uint64_t(i);
                }
                for (int i = 0; i < kBlocks; ++i) {
                    if (blocks[i] == nullptr)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        failures[t] += blocks[i][k] != (uint64_t(t) << 32 | uint64_t(i));
                    failures[t] += !pool.Free(blocks[i]);
                }
                // Chunks are released while the other threads search them.
                pool.ReleaseEmptyChunks();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << t;
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    pool.ReleaseEmptyChunks();
    EXPECT_EQ(pool.GetChunkCount(), 1);
}
