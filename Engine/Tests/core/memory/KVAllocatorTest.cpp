#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory/AsyncHeap.h"
#include "core/memory/EngineHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/memory/KVAllocator_AsyncHeap.h"
#include "core/threads/ThreadData.h"
#include "core/threads/ThreadRegistry.h"

TEST(KVAllocator, SetupMakesTheInstancesAndTheMainScratchBlock) {
    ThreadRegistry::Initialize();
    ThreadScratch::Destroy();
    KVAllocator::Teardown();
    EXPECT_EQ(KVAllocator::GetDefault(), nullptr);
    EXPECT_EQ(KVAllocator::GetAsyncHeap(), nullptr);

    KVAllocator::Setup();
    ASSERT_NE(KVAllocator::GetDefault(), nullptr);
    ASSERT_NE(KVAllocator::GetAsyncHeap(), nullptr);
    EXPECT_NE(dynamic_cast<KVAllocator_Default*>(KVAllocator::GetDefault()), nullptr);
    EXPECT_NE(dynamic_cast<KVAllocator_AsyncHeap*>(KVAllocator::GetAsyncHeap()), nullptr);
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), 0x400000);
    const char* base = ThreadData::GetCurrent()->mScratch.mpBase;

    KVAllocator* defaultAllocator = KVAllocator::GetDefault();
    KVAllocator::Setup();  // again: nothing new
    EXPECT_EQ(KVAllocator::GetDefault(), defaultAllocator);
    EXPECT_EQ(ThreadData::GetCurrent()->mScratch.mpBase, base);

    KVAllocator::Teardown();
    EXPECT_EQ(KVAllocator::GetDefault(), nullptr);
    EXPECT_EQ(KVAllocator::GetAsyncHeap(), nullptr);
    EXPECT_EQ(ThreadData::GetCurrent()->mScratch.mpBase, base);  // the block stays
    ThreadScratch::Destroy();
}

TEST(KVAllocator, DefaultServesFromTheEngineHeap) {
    KVAllocator_Default allocator;
    KVAllocator& base = allocator;
    for (uint32_t alignment : {1u, 16u, 64u, 4096u}) {
        void* block = base.Alloc(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        EXPECT_EQ(EngineHeap::GetBlockSize(block), 100);
        base.Free(block);
    }
    base.Free(nullptr);
    { // Bad requests give null.
        EXPECT_EQ(base.Alloc(-1, 16), nullptr);
        EXPECT_EQ(base.Alloc(16, 3), nullptr);
    }
}

TEST(KVAllocator, AsyncHeapInstanceServesFromTheAsyncHeap) {
    ASSERT_TRUE(AsyncHeap::Create());
    KVAllocator_AsyncHeap allocator;
    KVAllocator& base = allocator;
    void* block = base.Alloc(1000, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(AsyncHeap::AreaContains(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    base.Free(block);
    EXPECT_EQ(base.Alloc(-1, 16), nullptr);  // a negative size
    AsyncHeap::Destroy();
    EXPECT_EQ(base.Alloc(16, 16), nullptr);  // no heap
}

TEST(KVAllocator, DeletedThroughTheInterface) {
    KVAllocator* allocator = new KVAllocator_Default;
    ASSERT_NE(allocator, nullptr);
    void* block = allocator->Alloc(32, 8);
    EXPECT_NE(block, nullptr);
    allocator->Free(block);
    delete allocator;
}
