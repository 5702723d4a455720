#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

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

// Records the order in which placed objects are destroyed.
struct LinearHeapOrderProbe {
    LinearHeapOrderProbe(std::vector<int>& log, int id) : mLog(log), mId(id) {}
    ~LinearHeapOrderProbe() { mLog.push_back(mId); }
    std::vector<int>& mLog;
    int mId;
};

TEST(LinearHeap, PopScopeDestroysItsObjectsNewestFirstAndRewinds) {
    std::vector<int> destroyed;
    LinearHeap heap(128);
    heap.New<LinearHeapOrderProbe>(destroyed, 0);
    void* before = heap.Alloc(8, 8);
    ASSERT_NE(before, nullptr);
    LinearHeap::Page* page = heap.GetCurrentPage();
    const int32_t offset = heap.GetCurrentOffset();

    ASSERT_TRUE(heap.PushScope());
    EXPECT_EQ(heap.GetScopeDepth(), 1);
    heap.New<LinearHeapOrderProbe>(destroyed, 1);
    heap.New<LinearHeapOrderProbe>(destroyed, 2);
    EXPECT_EQ(heap.GetScopeObjectCount(), 2);
    for (int i = 0; i < 4; ++i)  // runs on into a second page
        ASSERT_NE(heap.Alloc(48, 8), nullptr);
    EXPECT_GT(heap.GetPageCount(), 1);

    heap.PopScope();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
    EXPECT_EQ(heap.GetScopeDepth(), 0);
    EXPECT_EQ(heap.GetCurrentPage(), page);
    EXPECT_EQ(heap.GetCurrentOffset(), offset);

    heap.PopScope();  // the base scope stays
    EXPECT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(heap.GetScopeObjectCount(), 1);
    heap.Reset();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 0}));
}

TEST(LinearHeap, ScopePushedOnAnEmptyHeapRewindsToTheFirstPage) {
    std::vector<int> destroyed;
    LinearHeap heap(64);
    ASSERT_TRUE(heap.PushScope());
    ASSERT_TRUE(heap.PushScope());
    heap.New<LinearHeapOrderProbe>(destroyed, 1);
    heap.Reset();  // pops every scope
    EXPECT_EQ(destroyed, (std::vector<int>{1}));
    EXPECT_EQ(heap.GetScopeDepth(), 0);
    EXPECT_EQ(heap.Alloc(8, 8), heap.GetFirstPage()->GetData());
}

TEST(LinearHeap, PageQueries) {
    LinearHeap heap(64);
    EXPECT_EQ(heap.GetFirstPageIndex(), -1);
    EXPECT_EQ(heap.GetBytesLeftInPage(), 64);
    unsigned char* first = static_cast<unsigned char*>(heap.Alloc(40, 8));
    EXPECT_EQ(heap.GetBytesLeftInPage(), 24);
    unsigned char* second = static_cast<unsigned char*>(heap.Alloc(40, 8));
    EXPECT_EQ(heap.GetFirstPageIndex(), 0);
    EXPECT_EQ(heap.GetPageIndexOf(first), 0);
    EXPECT_EQ(heap.GetPageIndexOf(second), 1);
    EXPECT_EQ(heap.GetPageIndexOf(first - 1), -1);  // inside the page header
    int outside = 0;
    EXPECT_EQ(heap.GetPageIndexOf(&outside), -1);
}

TEST(LinearHeap, FreeFirstPageShortensTheChainFromItsFront) {
    LinearHeap heap(64);
    ASSERT_NE(heap.Alloc(40, 8), nullptr);
    void* second = heap.Alloc(40, 8);
    ASSERT_NE(second, nullptr);
    heap.FreeFirstPage();
    EXPECT_EQ(heap.GetPageCount(), 1);
    EXPECT_EQ(heap.GetFirstPageIndex(), 1);  // the rest keep their indices
    EXPECT_EQ(heap.GetTotalPageBytes(), 128);  // not lowered
    EXPECT_EQ(heap.GetPageIndexOf(second), 1);

    heap.FreeFirstPage();  // the last page: no page, no current page, total 0
    EXPECT_EQ(heap.GetPageCount(), 0);
    EXPECT_EQ(heap.GetCurrentPage(), nullptr);
    EXPECT_EQ(heap.GetTotalPageBytes(), 0);
    ASSERT_NE(heap.Alloc(8, 8), nullptr);
    EXPECT_EQ(heap.GetFirstPageIndex(), 0);
    heap.FreeFirstPage();
    heap.FreeFirstPage();  // nothing left: does nothing
    EXPECT_EQ(heap.GetFirstPageIndex(), -1);
}

}  // namespace

// Random sizes and alignments (small ones through the inline bump, large ones and full pages
// through the general path, resets between): every block lands where a plain walk of the
// page chain puts it, the address rounded up to the alignment in the first page that holds it.
TEST(LinearHeap, BlocksLandWhereAPlainWalkOfThePagesPutsThem) {
    std::mt19937 random(7);
    LinearHeap heap(512);
    size_t page = 0;
    uintptr_t offset = 0;
    for (int step = 0; step < 4000; ++step) {
        if (random() % 200 == 0) {
            heap.Reset();
            page = 0;
            offset = 0;
            continue;
        }
        const uint32_t alignment = 1u << (random() % 8);  // 1 to 128
        const int32_t size = random() % 50 == 0 ? int32_t(600 + random() % 300) : int32_t(random() % 120);
        void* block = heap.Alloc(size, alignment);
        ASSERT_NE(block, nullptr);
        // The plain walk: the current page from the current offset, then each next page from 0.
        LinearHeap::Page* candidate = heap.GetFirstPage();
        for (size_t i = 0; i < page; ++i)
            candidate = candidate->mpNext;
        uintptr_t from = offset;
        for (;;) {
            ASSERT_NE(candidate, nullptr) << "step " << step;
            const uintptr_t base = reinterpret_cast<uintptr_t>(candidate->GetData());
            const uintptr_t address = (base + from + alignment - 1) & ~uintptr_t(alignment - 1);
            if (address - base + uintptr_t(size) <= uintptr_t(candidate->mSize)) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(block), address) << "step " << step;
                offset = address - base + uintptr_t(size);
                break;
            }
            candidate = candidate->mpNext;
            ++page;
            from = 0;
        }
        ASSERT_EQ(heap.GetCurrentPage(), candidate) << "step " << step;
        ASSERT_EQ(uintptr_t(heap.GetCurrentOffset()), offset) << "step " << step;
    }
}
