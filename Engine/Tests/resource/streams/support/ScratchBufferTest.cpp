#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "core/memory/EngineHeap.h"
#include "core/threads/ThreadData.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "resource/streams/support/ScratchBuffer.h"
#include "resource/streams/support/ScratchList.h"

namespace {

constexpr int64_t kBlockSize = 4096;

bool Aligned(const void* p, uintptr_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

// Each test starts on the main thread with a fresh scratch block of kBlockSize bytes.
class ScratchBufferTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ThreadScratch::Destroy();
        ASSERT_TRUE(ThreadScratch::Create(kBlockSize));
        mpBase = ThreadData::GetCurrent()->mScratch.mpBase;
    }
    void TearDown() override { ThreadScratch::Destroy(); }

    char* mpBase = nullptr;
};

}  // namespace

TEST_F(ScratchBufferTest, ANewBufferHoldsNothing) {
    ScratchBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0);
    EXPECT_EQ(buffer.GetMark(), -1);
    EXPECT_FALSE(buffer.IsFromHeap());
    buffer.Free();  // nothing to give back
    EXPECT_EQ(ThreadScratch::GetMark(), 0);
}

TEST_F(ScratchBufferTest, TakenFromScratchAndGivenBackInReverseOrder) {
    ThreadScratch::Alloc(5, 1);
    {
        ScratchBuffer outer;
        void* first = outer.Allocate(100, 16);
        ASSERT_EQ(first, mpBase + 16);
        EXPECT_EQ(outer.GetSize(), 100);
        EXPECT_EQ(outer.GetMark(), 5);
        EXPECT_FALSE(outer.IsFromHeap());
        EXPECT_EQ(outer.Allocate(10, 16), nullptr);  // already holds one
        EXPECT_EQ(outer.GetData(), first);
        {
            ScratchBuffer inner;
            // The address is aligned to 64; the block itself only to 32.
            char* data = static_cast<char*>(inner.Allocate(64, 64));
            EXPECT_TRUE(Aligned(data, 64));
            EXPECT_TRUE(data == mpBase + 128 || data == mpBase + 160);
            EXPECT_EQ(inner.GetMark(), 116);
        }
        EXPECT_EQ(ThreadScratch::GetMark(), 116);
        outer.Free();
        EXPECT_EQ(outer.GetData(), nullptr);
        EXPECT_EQ(outer.GetSize(), 0);
        EXPECT_EQ(outer.GetMark(), -1);
        EXPECT_EQ(ThreadScratch::GetMark(), 5);
        // A freed buffer can be used again.
        EXPECT_EQ(outer.Allocate(8, 8), mpBase + 8);
    }
    EXPECT_EQ(ThreadScratch::GetMark(), 5);
}

TEST_F(ScratchBufferTest, TooLargeForTheBlockComesFromTheHeap) {
    ScratchBuffer small;
    ASSERT_NE(small.Allocate(1000, 8), nullptr);
    const int32_t mark = ThreadScratch::GetMark();
    {
        ScratchBuffer large;
        void* data = large.Allocate(int32_t(kBlockSize), 64);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(large.IsFromHeap());
        EXPECT_EQ(large.GetMark(), -1);
        EXPECT_EQ(large.GetSize(), int32_t(kBlockSize));
        EXPECT_TRUE(Aligned(data, 64));
        EXPECT_EQ(EngineHeap::GetBlockSize(data), kBlockSize);
        EXPECT_EQ(ThreadScratch::GetMark(), mark);
    }
    EXPECT_EQ(ThreadScratch::GetMark(), mark);  // a heap buffer leaves the mark alone

    // While the tail is taken by a formatted write, buffers come from the heap too.
    ThreadScratch::Begin();
    ScratchBuffer duringWrite;
    EXPECT_NE(duringWrite.Allocate(16, 16), nullptr);
    EXPECT_TRUE(duringWrite.IsFromHeap());
    ThreadScratch::End();
}

TEST_F(ScratchBufferTest, ThreadsWithoutScratchUseTheHeap) {
    bool fromHeap = false;
    bool aligned = false;
    std::thread([&] {
        ScratchBuffer buffer;
        void* data = buffer.Allocate(256, 32);
        fromHeap = buffer.IsFromHeap();
        aligned = data != nullptr && Aligned(data, 32);
    }).join();
    EXPECT_TRUE(fromHeap);
    EXPECT_TRUE(aligned);
}

TEST_F(ScratchBufferTest, RefusesBadRequests) {
    ScratchBuffer buffer;
    { // Sizes of 0 and below.
        EXPECT_EQ(buffer.Allocate(0, 8), nullptr);
        EXPECT_EQ(buffer.Allocate(-4, 8), nullptr);
    }
    { // Alignments that are negative or not powers of two.
        EXPECT_EQ(buffer.Allocate(8, -8), nullptr);
        EXPECT_EQ(buffer.Allocate(8, 12), nullptr);
    }
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(ThreadScratch::GetMark(), 0);
    EXPECT_EQ(buffer.Allocate(8, 0), mpBase);  // alignment 0 counts as 1
}

// A walk's list: short ones in the list itself, longer ones in scratch (given back with the
// list) or, without room there, on the heap; never more than the room asked for.
TEST_F(ScratchBufferTest, ListsKeepShortCopiesInsideAndLongOnesInScratch) {
    struct Case {
        int32_t mCapacity;
        int32_t mScratchUsed;  // bytes the list takes from the block while it lives
    };
    const Case cases[] = {{0, 0}, {3, 0}, {ScratchList<int32_t>::kInlineItems, 0}, {100, 400}, {2000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCapacity);
        {
            ScratchList<int32_t> list(c.mCapacity);
            EXPECT_EQ(ThreadScratch::GetMark(), c.mScratchUsed);  // 2000 items do not fit: heap
            EXPECT_EQ(list.GetCapacity(), c.mCapacity);
            for (int32_t i = 0; i < c.mCapacity; ++i)
                EXPECT_TRUE(list.Add(i * 3));
            EXPECT_FALSE(list.Add(-1));
            ASSERT_EQ(list.GetCount(), c.mCapacity);
            int32_t expected = 0;
            for (int32_t item : list) {
                EXPECT_EQ(item, expected);
                expected += 3;
            }
        }
        EXPECT_EQ(ThreadScratch::GetMark(), 0);
    }
}
