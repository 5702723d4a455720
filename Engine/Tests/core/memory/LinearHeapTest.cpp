#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory/LinearHeap.h"

namespace {

int32_t OffsetIn(LinearHeap::Page* page, void* block) {
    return int32_t(static_cast<unsigned char*>(block) - page->GetData());
}

TEST(LinearHeap, BumpsWithinOnePageAndAligns) {
    LinearHeap heap(256);
    struct Step {
        int32_t size;
        uint32_t alignment;
        int32_t expectedOffset;
    };
    const Step steps[] = {
        {17, 1, 0},    // first block at the page start
        {3, 1, 17},    // alignment 1 never pads
        {8, 16, 32},   // 20 rounded up to 32
        {1, 4, 40},
        {0, 8, 48},    // an empty block still aligns
        {16, 32, 64},
    };
    for (const Step& step : steps) {
        void* block = heap.Alloc(step.size, step.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(OffsetIn(heap.GetFirstPage(), block), step.expectedOffset) << step.size << "/" << step.alignment;
    }
    EXPECT_EQ(heap.GetPageCount(), 1);
    EXPECT_EQ(heap.GetCurrentOffset(), 80);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.GetFirstPage()) % 32, 0u);
}

TEST(LinearHeap, AlignmentSixteenAfterSeventeenPlacesAtThirtyTwo) {
    LinearHeap heap(64);
    ASSERT_NE(heap.Alloc(17, 1), nullptr);
    void* block = heap.Alloc(4, 16);
    EXPECT_EQ(OffsetIn(heap.GetFirstPage(), block), 32);
}

TEST(LinearHeap, MovesToNextPageWhenTheRestDoesNotFit) {
    LinearHeap heap(64);
    ASSERT_NE(heap.Alloc(60, 1), nullptr);
    void* second = heap.Alloc(8, 1);
    ASSERT_NE(second, nullptr);
    LinearHeap::Page* first = heap.GetFirstPage();
    ASSERT_NE(first->mpNext, nullptr);
    EXPECT_EQ(heap.GetCurrentPage(), first->mpNext);
    EXPECT_EQ(OffsetIn(first->mpNext, second), 0);
    EXPECT_EQ(first->mpNext->mIndex, 1);
    EXPECT_EQ(heap.GetPageCount(), 2);
    EXPECT_EQ(heap.GetTotalPageBytes(), 128);
}

TEST(LinearHeap, LargeRequestGetsPageOfExactlyItsSize) {
    LinearHeap heap(64);
    void* block = heap.Alloc(1000, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.GetFirstPage()->mSize, 1000);
    EXPECT_EQ(heap.GetCurrentOffset(), 1000);
    // The next small request needs a fresh page of the usual size.
    ASSERT_NE(heap.Alloc(8, 8), nullptr);
    EXPECT_EQ(heap.GetCurrentPage()->mSize, 64);
}

TEST(LinearHeap, LargeAlignmentIsHonouredByTheAddress) {
    LinearHeap heap(64);
    for (int i = 0; i < 4; ++i) {
        void* block = heap.Alloc(40, 128);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    }
}

TEST(LinearHeap, ResetReusesPagesAndRunsDestructors) {
    static int sLive = 0;
    struct Tracked {
        Tracked() { ++sLive; }
        ~Tracked() { --sLive; }
        int mValue = 7;
    };
    LinearHeap heap(64);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(heap.Alloc(48, 8), nullptr);
    Tracked* tracked = heap.New<Tracked>();
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(tracked->mValue, 7);
    EXPECT_EQ(sLive, 1);
    const int32_t pages = heap.GetPageCount();

    heap.Reset();
    EXPECT_EQ(sLive, 0);
    void* again = heap.Alloc(48, 8);
    EXPECT_EQ(again, heap.GetFirstPage()->GetData());
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(heap.Alloc(48, 8), nullptr);
    EXPECT_EQ(heap.GetPageCount(), pages);  // walked on through the existing chain

    heap.New<Tracked>();
    heap.FreeAllPages();
    EXPECT_EQ(sLive, 0);
    EXPECT_EQ(heap.GetFirstPage(), nullptr);
    EXPECT_EQ(heap.GetCurrentPage(), nullptr);
    EXPECT_NE(heap.Alloc(8, 8), nullptr);
}

TEST(LinearHeap, RejectsBadRequests) {
    LinearHeap heap(64);
    { // Negative size.
        EXPECT_EQ(heap.Alloc(-1, 8), nullptr);
    }
    { // Alignment not a power of two.
        EXPECT_EQ(heap.Alloc(8, 0), nullptr);
        EXPECT_EQ(heap.Alloc(8, 12), nullptr);
    }
    EXPECT_EQ(heap.GetPageCount(), 0);
    KVAllocator& allocator = heap;
    allocator.Free(allocator.Alloc(8, 8));  // freeing one block is a no-op
    EXPECT_EQ(heap.GetCurrentOffset(), 8);
}

}  // namespace
