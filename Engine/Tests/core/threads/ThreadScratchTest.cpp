/*
 * Checks the scratch block of a thread, a bump allocator: Alloc moves a mark forward through one
 * fixed block, and SetMark or a ScratchMark moves it back, so memory is released by position and
 * not piece by piece. The block is reached through the calling thread's record, which gives engine
 * threads separate blocks and leaves a thread without a record with null, zero or false. Between
 * Begin and End the block refuses allocations. The fixture replaces the main thread's block before
 * each test, so expected addresses can be written as offsets from its base.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"

namespace {

// A multiple of 32, so the end of the block is itself aligned to 32; the checks on aligned starts
// at the end rely on that.
constexpr int64_t kBlockSize = 1024;

// Each test starts on the main thread with a fresh block of kBlockSize bytes.
class ThreadScratchTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        // Needed before Create, which keeps a block that is already there. A block of another size
        // left by an earlier test would otherwise stay and upset every offset.
        ThreadScratch::Destroy();
        ASSERT_TRUE(ThreadScratch::Create(kBlockSize));
        mpBase = ThreadData::GetCurrent()->mScratch.mpBase;
    }
    void TearDown() override { ThreadScratch::Destroy(); }

    char* mpBase = nullptr;
};

}  // namespace

TEST_F(ThreadScratchTest, CreateAndDestroy) {
    // Refers to the struct in the main record, not to the block, so it can still be read after
    // Destroy, which sets mpBase to null.
    const ThreadScratch& scratch = ThreadData::GetCurrent()->mScratch;
    EXPECT_EQ(scratch.mCapacity, uint64_t(kBlockSize));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mpBase) % ThreadScratch::kBlockAlignment, 0u);
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), kBlockSize);
    EXPECT_TRUE(ThreadScratch::Create(99));  // a block already there is kept
    EXPECT_EQ(scratch.mpBase, mpBase);
    EXPECT_EQ(scratch.mCapacity, uint64_t(kBlockSize));

    ThreadScratch::Destroy();
    EXPECT_EQ(scratch.mpBase, nullptr);
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), 0);
    EXPECT_EQ(ThreadScratch::Alloc(1, 1), nullptr);
    { // Sizes that make no block.
        // These sizes can be tested only now that the block is gone, since Create also answers
        // true when it keeps an old one.
        EXPECT_FALSE(ThreadScratch::Create(0));
        EXPECT_FALSE(ThreadScratch::Create(-5));
        EXPECT_FALSE(ThreadScratch::Create(ThreadScratch::kMaxCapacity + 1));
        EXPECT_EQ(scratch.mpBase, nullptr);
    }
}

TEST_F(ThreadScratchTest, BumpAllocationAlignsAndFillsExactly) {
    // From used 5, alignment 16 starts at 16.
    ASSERT_EQ(ThreadScratch::Alloc(5, 1), mpBase);
    EXPECT_EQ(ThreadScratch::GetMark(), 5);
    EXPECT_EQ(ThreadScratch::Alloc(10, 16), mpBase + 16);
    // The mark moves over the padding as well: 5 rounds up to 16, and 10 more bytes make 26.
    EXPECT_EQ(ThreadScratch::GetMark(), 26);
    EXPECT_EQ(ThreadScratch::Alloc(0, 8), mpBase + 32);  // 0 bytes: just the aligned position
    // A request for 0 bytes still uses up the padding, here from 26 to 32.
    EXPECT_EQ(ThreadScratch::GetMark(), 32);
    EXPECT_EQ(ThreadScratch::Alloc(1, 0), mpBase + 32);  // alignment 0 counts as 1

    // The rest fits exactly; one byte more does not and changes nothing.
    const int32_t rest = ThreadScratch::GetFreeBytes();
    // In use are the 32 bytes up to the aligned position and the 1 byte after it, which leaves 991
    // of 1024.
    EXPECT_EQ(rest, kBlockSize - 33);
    EXPECT_EQ(ThreadScratch::Alloc(uint64_t(rest) + 1, 1), nullptr);
    EXPECT_EQ(ThreadScratch::GetMark(), 33);
    EXPECT_EQ(ThreadScratch::Alloc(uint64_t(rest), 1), mpBase + 33);
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), 0);
    // The result is the address just past the block: not null, but with no byte behind it to read
    // or write.
    EXPECT_EQ(ThreadScratch::Alloc(0, 1), mpBase + kBlockSize);  // nothing left, nothing asked
    EXPECT_EQ(ThreadScratch::Alloc(1, 1), nullptr);

    { // A bad alignment, and aligned starts at or past the end of the block.
        // The mark becomes 1001. Alignment 3 is no power of two. Alignment 32 rounds 1001 up to
        // 1024, the end, where 1 byte no longer fits. Alignment 64 gives 1024 too, or 1056 when
        // the base is aligned to 32 only.
        ThreadScratch::SetMark(int32_t(kBlockSize) - 23);
        EXPECT_EQ(ThreadScratch::Alloc(1, 3), nullptr);
        EXPECT_EQ(ThreadScratch::Alloc(1, 32), nullptr);
        EXPECT_EQ(ThreadScratch::Alloc(1, 64), nullptr);
        EXPECT_EQ(ThreadScratch::GetMark(), int32_t(kBlockSize) - 23);
    }
}

TEST_F(ThreadScratchTest, AlignmentAboveTheBlocksOwnIsOfTheAddress) {
    // The block is aligned to 32 only; wider alignments are met by the address itself.
    for (uint32_t alignment : {64u, 128u, 256u}) {
        // An odd offset makes each alignment need padding, and going back to it gives each round
        // the same room. At worst 255 bytes of padding and 8 of data follow offset 1, well within
        // 1024.
        ThreadScratch::SetMark(1);
        void* block = ThreadScratch::Alloc(8, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
    }
}

TEST_F(ThreadScratchTest, MarksNestAndRestoreInReverseOrder) {
    // Leaves the mark at 3, so the later requests need padding. The first block starts at 8 and
    // ends at 108, the inner mark; the second starts at 112. Going back to 108 rounds up to 112
    // again, which is why the same address returns.
    ThreadScratch::Alloc(3, 1);
    const int32_t outer = ThreadScratch::GetMark();
    void* first = ThreadScratch::Alloc(100, 8);
    const int32_t inner = ThreadScratch::GetMark();
    void* second = ThreadScratch::Alloc(50, 8);
    ThreadScratch::Alloc(70, 8);
    // Back to the inner mark: the next allocation reuses the second's place.
    ThreadScratch::SetMark(inner);
    EXPECT_EQ(ThreadScratch::Alloc(50, 8), second);
    // Back to the outer mark: everything after it is free again.
    ThreadScratch::SetMark(outer);
    EXPECT_EQ(ThreadScratch::Alloc(100, 8), first);
    ThreadScratch::SetMark(outer);

    {
        // Saves the mark when constructed and puts it back when it goes out of scope.
        ScratchMark mark;
        EXPECT_EQ(mark.GetSavedMark(), outer);
        EXPECT_TRUE(mark.IsMainThread());
        ThreadScratch::Alloc(200, 1);
        {
            // Saves 203, that is the outer 3 plus 200. The inner scope moves the mark to 403 and
            // its end brings it back to 203. Scopes close in reverse order, so the marks do too.
            ScratchMark nested;
            ThreadScratch::Alloc(200, 1);
            EXPECT_EQ(nested.GetSavedMark(), outer + 200);
        }
        EXPECT_EQ(ThreadScratch::GetMark(), outer + 200);
    }
    EXPECT_EQ(ThreadScratch::GetMark(), outer);

    { // Marks outside the block are ignored.
        ThreadScratch::SetMark(-1);
        ThreadScratch::SetMark(int32_t(kBlockSize) + 1);
        EXPECT_EQ(ThreadScratch::GetMark(), outer);
        ThreadScratch::SetMark(int32_t(kBlockSize));  // the very end is a mark
        EXPECT_EQ(ThreadScratch::GetFreeBytes(), 0);
    }
}

TEST_F(ThreadScratchTest, WriteLockKeepsTheTailForOneWriter) {
    ThreadScratch::Alloc(24, 1);
    EXPECT_FALSE(ThreadScratch::IsLocked());
    // Begin hands out the tail from the mark on without moving the mark. After End it is still 24,
    // so what was written in between is not reserved.
    EXPECT_EQ(ThreadScratch::Begin(), mpBase + 24);
    EXPECT_TRUE(ThreadScratch::IsLocked());
    // 1000 bytes lie behind the mark, but a locked block reports none, in line with Alloc refusing
    // even 1 byte.
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), 0);
    EXPECT_EQ(ThreadScratch::Alloc(1, 1), nullptr);
    ThreadScratch::End();
    EXPECT_FALSE(ThreadScratch::IsLocked());
    EXPECT_EQ(ThreadScratch::GetFreeBytes(), kBlockSize - 24);
    EXPECT_EQ(ThreadScratch::GetMark(), 24);
}

TEST_F(ThreadScratchTest, TalliesAreTakenOnce) {
    ThreadScratch::AddFailedAllocBytes(10);
    ThreadScratch::AddFailedAllocBytes(5);
    ThreadScratch::AddFailedCreateBytes(7);
    // Taking returns the sum, 10 + 5, and sets it back to 0. The other tally is separate and still
    // holds its 7 afterwards.
    EXPECT_EQ(ThreadScratch::TakeFailedAllocBytes(), 15);
    EXPECT_EQ(ThreadScratch::TakeFailedAllocBytes(), 0);
    EXPECT_EQ(ThreadScratch::TakeFailedCreateBytes(), 7);
    EXPECT_EQ(ThreadScratch::TakeFailedCreateBytes(), 0);
}

TEST_F(ThreadScratchTest, FrameScratchGivesNoEmptyBlockOnTheMainThread) {
    ScratchMark mark;
    // Differs from ThreadScratch::Alloc, which answers a request for 0 bytes with the aligned
    // position.
    EXPECT_EQ(FrameScratch::Alloc(mark, 0, 16), nullptr);
    EXPECT_EQ(FrameScratch::Alloc(mark, 16, 16), mpBase);

    // On another engine thread, 0 bytes gives the aligned position as ThreadScratch does.
    void* zero = nullptr;
    // The scratch size stays at its default, which is not 0, so the worker has a block to point
    // into.
    ThreadParams params;
    params.mName = "Frame";
    params.mpArgument = &zero;
    params.mpEntry = [](void* argument) {
        ScratchMark workerMark;
        *static_cast<void**>(argument) = FrameScratch::Alloc(workerMark, 0, 16);
    };
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Join();
    delete thread;
    // The worker has ended, so the pointer is only compared with null and not followed.
    EXPECT_NE(zero, nullptr);
}

TEST_F(ThreadScratchTest, ThreadWithoutRecordGetsNeutralResults) {
    struct Results {
        // Each field starts at something other than the neutral result, so a call that wrote
        // nothing cannot pass. The pointers made from 1 are only compared.
        bool mbCreated = true;
        void* mpBlock = reinterpret_cast<void*>(1);
        int32_t mMark = -1, mFree = -1;
        char* mpTail = reinterpret_cast<char*>(1);
        bool mbLocked = true;
        int64_t mTally = -1;
        bool mbMarkMain = true;
    } results;
    // This thread never attaches, so the calls find no record to work on.
    std::thread([&results] {
        results.mbCreated = ThreadScratch::Create(64);
        results.mpBlock = ThreadScratch::Alloc(8, 8);
        ThreadScratch::SetMark(4);
        results.mMark = ThreadScratch::GetMark();
        results.mFree = ThreadScratch::GetFreeBytes();
        results.mpTail = ThreadScratch::Begin();
        results.mbLocked = ThreadScratch::IsLocked();
        ThreadScratch::End();
        ThreadScratch::AddFailedAllocBytes(3);
        // The 3 bytes just added had no record to be counted in, so the tally taken is 0.
        results.mTally = ThreadScratch::TakeFailedAllocBytes();
        ScratchMark mark;
        results.mbMarkMain = mark.IsMainThread();
        ThreadScratch::Destroy();
    }).join();
    EXPECT_FALSE(results.mbCreated);
    EXPECT_EQ(results.mpBlock, nullptr);
    EXPECT_EQ(results.mMark, 0);
    EXPECT_EQ(results.mFree, 0);
    EXPECT_EQ(results.mpTail, nullptr);
    EXPECT_FALSE(results.mbLocked);
    EXPECT_EQ(results.mTally, 0);
    EXPECT_FALSE(results.mbMarkMain);
}

TEST_F(ThreadScratchTest, EachThreadHasItsOwnBlock) {
    // Two engine threads fill their blocks and check them after both have written: neither
    // block is the other's nor the main thread's.
    struct Worker {
        char mFill;
        char* mpBlock = nullptr;
        bool mbIntact = false;
    };
    // The braces set only mFill; the other members keep their defaults.
    Worker workers[2] = {{'a'}, {'b'}};
    Thread* threads[2] = {};
    for (int i = 0; i < 2; ++i) {
        ThreadParams params;
        params.mName = "Scratch";
        params.mScratchSize = 4096;
        params.mpArgument = &workers[i];
        params.mpEntry = [](void* argument) {
            Worker& w = *static_cast<Worker*>(argument);
            // Asks for the whole block without padding, so the fill reaches its first and last
            // byte.
            w.mpBlock = static_cast<char*>(ThreadScratch::Alloc(4096, 1));
            if (w.mpBlock == nullptr)
                return;
            for (int at = 0; at < 4096; ++at)
                w.mpBlock[at] = w.mFill;
            // Gives the other worker time to write its own letter. In a shared block, the check
            // after this would then find the wrong one.
            Thread::Sleep(1);
            w.mbIntact = true;
            for (int at = 0; at < 4096; ++at)
                w.mbIntact = w.mbIntact && w.mpBlock[at] == w.mFill;
        };
        threads[i] = Thread::Create(params);
        ASSERT_NE(threads[i], nullptr);
    }
    for (Thread* thread : threads) {
        // The workers' fields are read only after both joins, when nothing writes to them any
        // more.
        thread->Join();
        delete thread;
    }
    for (const Worker& w : workers) {
        EXPECT_NE(w.mpBlock, nullptr);
        EXPECT_NE(w.mpBlock, mpBase);
        EXPECT_TRUE(w.mbIntact);
    }
    EXPECT_NE(workers[0].mpBlock, workers[1].mpBlock);
}
