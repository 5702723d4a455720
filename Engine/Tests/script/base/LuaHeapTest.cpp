#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/base/LuaHeap.h"

TEST(LuaHeap, SmallBlocksComeFromThePoolLargeOnesFromTheEngineHeap) {
    LuaHeap heap;
    ASSERT_TRUE(heap.Create());
    const uint64_t emptyUsed = heap.GetPoolUsedBytes();

    void* small = heap.Realloc(nullptr, 0, 100);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(heap.InPool(small));
    EXPECT_GT(heap.GetPoolUsedBytes(), emptyUsed);
    EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
    std::memset(small, 0x5A, 100);

    // Growing past 4 KiB moves the block out of the pool and counts its size.
    void* large = heap.Realloc(small, 100, 5000);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(heap.InPool(large));
    EXPECT_EQ(heap.GetBytesOutsidePool(), 5000);
    EXPECT_EQ(heap.GetPoolUsedBytes(), emptyUsed);
    EXPECT_EQ(static_cast<unsigned char*>(large)[99], 0x5A);

    // Shrinking it again brings it back into the pool.
    void* back = heap.Realloc(large, 5000, 200);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(heap.InPool(back));
    EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
    EXPECT_EQ(static_cast<unsigned char*>(back)[99], 0x5A);

    EXPECT_EQ(heap.Realloc(back, 200, 0), nullptr);
    EXPECT_EQ(heap.GetPoolUsedBytes(), emptyUsed);
}

TEST(LuaHeap, SizesAtTheThresholdAndEqualSizes) {
    LuaHeap heap;
    ASSERT_TRUE(heap.Create());
    void* below = heap.Realloc(nullptr, 0, LuaHeap::kLargeBlockSize - 1);
    void* at = heap.Realloc(nullptr, 0, LuaHeap::kLargeBlockSize);
    EXPECT_TRUE(heap.InPool(below));
    EXPECT_FALSE(heap.InPool(at));
    EXPECT_EQ(heap.GetBytesOutsidePool(), static_cast<int32_t>(LuaHeap::kLargeBlockSize));
    // The same size keeps the block where it is.
    EXPECT_EQ(heap.Realloc(at, LuaHeap::kLargeBlockSize, LuaHeap::kLargeBlockSize), at);
    heap.Realloc(below, LuaHeap::kLargeBlockSize - 1, 0);
    heap.Realloc(at, LuaHeap::kLargeBlockSize, 0);
    EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
}

TEST(LuaHeap, AFullPoolOverflowsToTheEngineHeap) {
    LuaHeap heap;
    ASSERT_TRUE(heap.Create());
    std::vector<void*> blocks;
    blocks.reserve(2000);
    void* block = nullptr;
    do {
        block = heap.Realloc(nullptr, 0, 4000);
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
    } while (heap.InPool(block) && blocks.size() < 2000);
    EXPECT_FALSE(heap.InPool(block));
    EXPECT_EQ(heap.GetBytesOutsidePool(), 4000);
    EXPECT_GT(blocks.size(), 1000u);  // about 5 MB of 4000-byte blocks stayed in the pool
    for (void* b : blocks)
        heap.Realloc(b, 4000, 0);
    EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
}

TEST(LuaHeap, AFailedResizeKeepsTheOldBlock) {
    LuaHeap heap;
    ASSERT_TRUE(heap.Create());
    const size_t tooLarge = size_t{1} << 40;  // more than the engine heap's largest block
    { // A pool block that cannot grow stays in the pool, unchanged.
        void* block = heap.Realloc(nullptr, 0, 64);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x11, 64);
        EXPECT_EQ(heap.Realloc(block, 64, tooLarge), nullptr);
        EXPECT_TRUE(heap.InPool(block));
        EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0x11);
        EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
        heap.Realloc(block, 64, 0);
    }
    { // An engine-heap block that cannot grow stays counted and valid.
        void* block = heap.Realloc(nullptr, 0, 8192);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heap.Realloc(block, 8192, tooLarge), nullptr);
        EXPECT_EQ(heap.GetBytesOutsidePool(), 8192);
        heap.Realloc(block, 8192, 0);
        EXPECT_EQ(heap.GetBytesOutsidePool(), 0);
    }
}

TEST(LuaHeap, AReleaseEmptiesThePoolAtOnceAndStillFreesOutsideBlocks) {
    LuaHeap heap;
    ASSERT_TRUE(heap.Create());
    const uint64_t emptyUsed = heap.GetPoolUsedBytes();
    // A pool filled to overflow, as a closing state holds it, and a block outside it.
    std::vector<void*> blocks;
    while (blocks.size() < 2000) {
        blocks.push_back(heap.Realloc(nullptr, 0, 4000));
        ASSERT_NE(blocks.back(), nullptr);
        if (!heap.InPool(blocks.back()))
            break;
    }
    ASSERT_FALSE(heap.InPool(blocks.back()));
    const size_t inPool = blocks.size() - 1;

    heap.BeginRelease();
    for (void* block : blocks)
        heap.Realloc(block, 4000, 0);
    EXPECT_GT(heap.GetPoolUsedBytes(), emptyUsed);  // the pool blocks were left as they were
    EXPECT_EQ(heap.GetBytesOutsidePool(), 0);       // the outside one went back
    heap.EndRelease();
    EXPECT_EQ(heap.GetPoolUsedBytes(), emptyUsed);

    // The whole pool serves again, and frees count again.
    blocks.clear();
    for (size_t i = 0; i < inPool; ++i) {
        blocks.push_back(heap.Realloc(nullptr, 0, 4000));
        ASSERT_TRUE(heap.InPool(blocks.back())) << i;
    }
    for (void* block : blocks)
        heap.Realloc(block, 4000, 0);
    EXPECT_EQ(heap.GetPoolUsedBytes(), emptyUsed);
}
