// Every shared allocator used from eight threads at once, with blocks freed on other threads
// than the ones that allocated them; and the pools' per-thread caches at thread end and pool
// destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/ClassPool.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/FixedSizePool.h"
#include "core/memory/KVAllocator_AsyncHeap.h"
#include "core/tlsf/StringAllocator.h"
#include "core/tlsf/StringHeap.h"

namespace {

struct PooledThing {
    KV_POOLED_CLASS(PooledThing, "NavCam")
    uint64_t mWords[4] = {};
};

struct Allocator {
    const char* mpName;
    size_t mSize;
    std::function<void*()> mAlloc;
    std::function<void(void*)> mFree;
};

std::vector<Allocator> EveryAllocator(KVAllocator_AsyncHeap& async) {
    FixedSizePool* small = FixedSizePool::ForSize(24);
    FixedSizePool* large = FixedSizePool::ForSize(700);
    return {
        {"Block24", 24, [small] { return small->Alloc(); }, [small](void* b) { EXPECT_TRUE(small->Free(b)); }},
        {"Block768", 700, [large] { return large->Alloc(); }, [large](void* b) { EXPECT_TRUE(large->Free(b)); }},
        {"class pool", sizeof(PooledThing), [] { return static_cast<void*>(new PooledThing); },
         [](void* b) { delete static_cast<PooledThing*>(b); }},
        {"operator new", 100, [] { return ::operator new(100); }, [](void* b) { ::operator delete(b); }},
        {"engine heap", 64, [] { return EngineHeap::Alloc(64, 64); }, [](void* b) { EngineHeap::Free(b); }},
        {"string heap", 40, [] { return StringAllocator::Allocate(40); },
         [](void* b) { StringAllocator::Deallocate(b); }},
        {"asynchronous heap", 256, [&async] { return async.AllocLocked(256, 16); }, [&async](void* b) { async.Free(b); }},
        // Sizes that the string and asynchronous heaps keep per thread for reuse.
        {"string heap, kept sizes", 24, [] { return StringAllocator::Allocate(24); },
         [](void* b) { StringAllocator::Deallocate(b); }},
        {"asynchronous heap, kept sizes", 64, [&async] { return async.AllocLocked(64, 32); },
         [&async](void* b) { async.Free(b); }},
    };
}

// A block's bytes name its thread, allocator and index; a block handed to two owners at once
// shows up as a wrong stamp.
void Stamp(void* block, size_t size, uint8_t value) { std::memset(block, value, size); }
bool HasStamp(const void* block, size_t size, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

}  // namespace

TEST(AllocatorContention, EightThreadsThroughEveryAllocator) {
    ASSERT_TRUE(AsyncHeap::Create());
    KVAllocator_AsyncHeap async;
    const std::vector<Allocator> allocators = EveryAllocator(async);
    constexpr int kThreads = 8;
    constexpr int kRounds = 30;
    constexpr int kBlocks = 80;
    const uint64_t smallBefore = FixedSizePool::ForSize(24)->GetUsedBytes();
    const uint64_t stringBefore = StringHeap::GetBytesInUse();
    const uint64_t asyncBefore = AsyncHeap::GetUsedBytes();

    // Each round a thread fills its outbox, checks and frees what its neighbour left in its
    // inbox, and waits for everyone before the next round.
    std::vector<std::vector<std::vector<void*>>> boxes(kThreads, std::vector<std::vector<void*>>(allocators.size()));
    std::vector<std::mutex> boxLocks(kThreads);
    std::atomic<int> failures{0};
    std::atomic<int> arrived{0};
    auto barrier = [&](int round) {
        arrived.fetch_add(1);
        while (arrived.load() < kThreads * (round + 1))
            std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int neighbour = (t + 1) % kThreads;
                const uint8_t stamp = uint8_t(t * 16 + round % 16);
                {
                    std::lock_guard<std::mutex> guard(boxLocks[t]);
                    for (size_t a = 0; a < allocators.size(); ++a) {
                        for (int i = 0; i < kBlocks; ++i) {
                            void* block = allocators[a].mAlloc();
                            if (block == nullptr) {
                                failures.fetch_add(1);
                                continue;
                            }
                            Stamp(block, allocators[a].mSize, stamp);
                            boxes[t][a].push_back(block);
                        }
                    }
                }
                barrier(2 * round);
                {
                    std::lock_guard<std::mutex> guard(boxLocks[neighbour]);
                    const uint8_t theirs = uint8_t(neighbour * 16 + round % 16);
                    for (size_t a = 0; a < allocators.size(); ++a) {
                        for (void* block : boxes[neighbour][a]) {
                            failures.fetch_add(!HasStamp(block, allocators[a].mSize, theirs));
                            allocators[a].mFree(block);
                        }
                        boxes[neighbour][a].clear();
                    }
                }
                barrier(2 * round + 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Every thread has ended, so its cached elements are back in the pools.
    EXPECT_EQ(FixedSizePool::ForSize(24)->GetUsedBytes(), smallBefore);
    EXPECT_EQ(StringHeap::GetBytesInUse(), stringBefore);
    EXPECT_EQ(AsyncHeap::GetUsedBytes(), asyncBefore);
    AsyncHeap::Destroy();
}

TEST(FixedSizePoolThreadCache, ElementsComeBackWhenTheThreadEnds) {
    FixedSizePool pool(false, "Cached", 16, 64, 64, -2);
    std::thread([&pool] {
        std::vector<void*> blocks;
        for (int i = 0; i < 100; ++i)
            blocks.push_back(pool.Alloc());
        for (void* block : blocks)
            EXPECT_TRUE(pool.Free(block));
        EXPECT_GT(pool.GetThreadCachedCount(), 0);
        EXPECT_EQ(pool.GetUsedBytes(), 0u) << "cached elements count as free";
        EXPECT_EQ(pool.GetChunkCount(), 2);
    }).join();
    EXPECT_EQ(pool.GetThreadCachedCount(), 0);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    pool.ReleaseEmptyChunks();  // nothing is held in the ended thread's cache any more
    EXPECT_EQ(pool.GetChunkCount(), 1);
}

TEST(FixedSizePoolThreadCache, ADestroyedPoolsCacheIsNeverHandedOut) {
    // This thread caches elements of a pool that then goes; a new pool taking its cache slot
    // must hand out only its own elements.
    std::vector<void*> fresh;
    {
        auto first = std::make_unique<FixedSizePool>(false, "First", 32, 16, 16, -2);
        void* block = first->Alloc();
        EXPECT_TRUE(first->Free(block));
        EXPECT_GT(first->GetThreadCachedCount(), 0);
        first.reset();
        FixedSizePool second(false, "Second", 32, 16, 16, -2);
        for (int i = 0; i < 20; ++i) {
            void* element = second.Alloc();
            ASSERT_NE(element, nullptr);
            std::memset(element, 0xAB, 32);  // a stale element would be freed memory
            fresh.push_back(element);
        }
        for (void* element : fresh)
            EXPECT_TRUE(second.Free(element)) << "handed out an element that is not the pool's";
        EXPECT_EQ(second.GetUsedBytes(), 0u);
    }
}
