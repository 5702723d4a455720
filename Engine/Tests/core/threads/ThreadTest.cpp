/*
 * Checks threads made by Thread::Create: that the parameters reach the thread's record, that the
 * body runs with that record as its current one, and what has happened by the time Join or delete
 * returns. A body gets its data through the untyped mpArgument and notes what it sees, and the
 * test checks the notes after joining, so most data needs no lock. The creator owns the Thread
 * object, and the record can be read through it until it is deleted. A thread has two names, one
 * in the record and one known to the system, with different length limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"
#include "os/sync/PlatformEvent.h"
#include "os/threads/SystemThread.h"

namespace {

// What a thread's body saw of itself.
struct Seen {
    // The starting values differ from what the tests expect, so a body that never ran is noticed.
    // For example, -1 free bytes cannot be mistaken for the 0 of a thread without scratch.
    int32_t mRole = 99;
    std::string mName;
    std::string mSystemName;
    bool mbMainFlag = true;
    bool mbIsMain = true;
    ThreadData* mpRecord = nullptr;
    int32_t mFreeScratch = -1;
    size_t mStackSize = 0;
};

// Runs on the thread being examined, since the queries answer for their caller. The argument must
// point to a Seen that lives until the thread is joined.
void LookAtSelf(void* argument) {
    Seen& seen = *static_cast<Seen*>(argument);
    seen.mRole = Thread::GetCurrentRole();
    seen.mName = Thread::GetCurrentName();
    // One byte longer than the longest name, for the terminator, and zeroed, so it is a valid
    // empty string even if nothing is written.
    char systemName[SystemThread::kMaxNameLength + 1] = {};
    SystemThread::GetCurrentName(systemName, sizeof(systemName));
    seen.mSystemName = systemName;
    seen.mbMainFlag = Thread::CurrentHasFlags(eThreadFlag_Main);
    seen.mbIsMain = Thread::IsMainThread();
    seen.mpRecord = ThreadData::GetCurrent();
    seen.mFreeScratch = ThreadScratch::GetFreeBytes();
    seen.mStackSize = SystemThread::GetCurrentStackSize();
}

// Runs `params` with LookAtSelf to the end and returns what the body saw.
Seen RunAndLook(ThreadParams params) {
    Seen seen;
    params.mpEntry = &LookAtSelf;
    params.mpArgument = &seen;
    Thread* thread = Thread::Create(params);
    EXPECT_NE(thread, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so a failed creation is
    // recorded and the untouched defaults are returned.
    if (thread == nullptr)
        return seen;
    thread->Join();
    // These checks need the Thread object and so come before the delete, though the body has
    // already ended.
    EXPECT_EQ(seen.mpRecord, &thread->GetData());
    // The parameters keep the whole name, even the one of 37 characters that the record cuts to
    // 31.
    EXPECT_EQ(thread->GetParams().mName, params.mName);
    delete thread;
    return seen;
}

// Leaves the entry null, so the caller still has to set one before Thread::Create will accept the
// result.
ThreadParams MakeParams(const char* name, int32_t role, uint32_t stackSize, uint32_t scratchSize) {
    ThreadParams params;
    params.mName = name;
    params.mRole = role;
    params.mStackSize = stackSize;
    params.mScratchSize = scratchSize;
    return params;
}

class ThreadTest : public testing::Test {
protected:
    // Starting the registry here makes the test's thread the main one. A registry that is not
    // running takes its first caller as the main thread, and that could be a thread under test.
    void SetUp() override { ThreadRegistry::Initialize(); }
};

}  // namespace

TEST_F(ThreadTest, DefaultsOfTheParameters) {
    const ThreadParams params;
    EXPECT_TRUE(params.mName.empty());
    // Create refuses a null entry, so parameters left at their defaults never start a thread.
    EXPECT_EQ(params.mpEntry, nullptr);
    EXPECT_EQ(params.mpArgument, nullptr);
    EXPECT_EQ(params.mRole, -1);
    EXPECT_EQ(params.mFlags, 0u);
    EXPECT_EQ(params.mPriorityHint, 0);
    EXPECT_EQ(params.mProcessorHint, -1);
    EXPECT_EQ(params.mStackSize, 8192u);
    EXPECT_EQ(params.mScratchSize, 8192u);
}

TEST_F(ThreadTest, BodyRunsWithItsOwnRecord) {
    struct Case {
        const char* mName;
        int32_t mRole;
        uint32_t mStackSize;
        uint32_t mScratchSize;
        const char* mRecordName;
        const char* mSystemName;
    };
    const Case cases[] = {
        {"RenderThread", eThreadRole_Render, 65536, 131072, "RenderThread", "RenderThread"},
        {"Audio Thread", eThreadRole_Audio, 131072, 8192, "Audio Thread", "Audio Thread"},
        {"JobSched0", eThreadRole_Other, 262144, 405504, "JobSched0", "JobSched0"},
        // Record names keep 31 bytes; system names the system's 15.
        {"ThreadPool_HTTP_0123456789abcdefghijk", eThreadRole_Other, 131072, 16384,
         "ThreadPool_HTTP_0123456789abcde", "ThreadPool_HTTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        const Seen seen = RunAndLook(MakeParams(c.mName, c.mRole, c.mStackSize, c.mScratchSize));
        EXPECT_EQ(seen.mRole, c.mRole);
        EXPECT_EQ(seen.mName, c.mRecordName);
        EXPECT_EQ(seen.mSystemName, c.mSystemName);
        EXPECT_FALSE(seen.mbMainFlag);
        EXPECT_FALSE(seen.mbIsMain);
        // The body has allocated nothing, so the free bytes are the whole block, exactly as large
        // as requested.
        EXPECT_EQ(seen.mFreeScratch, int32_t(c.mScratchSize));
        // Only the lower limit is checked, because a small request does not come back as the size
        // asked for.
        EXPECT_GE(seen.mStackSize, SystemThread::kMinimumStackSize);  // small stacks raised
    }
}

TEST_F(ThreadTest, UnnamedThreadWithoutScratch) {
    // An empty name names nothing: the thread keeps the system name it was born with.
    char creatorName[SystemThread::kMaxNameLength + 1] = {};
    // A new thread starts with its creator's system name, so the name read here is the one
    // expected from the unnamed thread.
    SystemThread::GetCurrentName(creatorName, sizeof(creatorName));
    ThreadParams params = MakeParams("", eThreadRole_Other, 8192, 0);
    params.mFlags = 4;
    Seen seen;
    params.mpEntry = [](void* argument) {
        LookAtSelf(argument);
        // Reuses the field for flag 4. This has to follow LookAtSelf, which stores its answer
        // about the main flag in the same place.
        static_cast<Seen*>(argument)->mbMainFlag = Thread::CurrentHasFlags(4);
    };
    params.mpArgument = &seen;
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Join();
    delete thread;
    EXPECT_EQ(seen.mName, "");
    EXPECT_EQ(seen.mSystemName, creatorName);
    EXPECT_TRUE(seen.mbMainFlag);  // flags come from the parameters
    // With a scratch size of 0 the thread still has a record, but no bytes to give.
    EXPECT_EQ(seen.mFreeScratch, 0);
}

TEST_F(ThreadTest, CreateRefusesANullEntry) {
    EXPECT_EQ(Thread::Create(ThreadParams()), nullptr);
}

TEST_F(ThreadTest, JoinWaitsForTheBody) {
    struct Shared {
        PlatformEvent mGo;
        std::atomic<bool> mbFinished{false};  // both threads set it
    } shared;
    ThreadParams params = MakeParams("Waiter", eThreadRole_Other, 8192, 8192);
    params.mpEntry = [](void* argument) {
        Shared& s = *static_cast<Shared*>(argument);
        s.mGo.WaitInfinite();
        s.mbFinished = true;
    };
    params.mpArgument = &shared;
    Thread* joined = Thread::Create(params);
    Thread* deleted = Thread::Create(params);
    ASSERT_NE(joined, nullptr);
    ASSERT_NE(deleted, nullptr);
    // One Set has to release two bodies, so the event must stay set after the first wait;
    // otherwise deleting the second thread would not return.
    shared.mGo.Set();
    joined->Join();
    EXPECT_TRUE(shared.mbFinished.load());
    joined->Join();  // a second join returns at once
    delete joined;
    // The body uses the event and the flag on this stack frame, so the join inside the delete also
    // keeps them alive long enough.
    delete deleted;  // a thread deleted without a join is joined first
}

TEST_F(ThreadTest, SlotDestructorsRunWhenTheThreadEnds) {
    // The destructors have no captures, so they write to a static list, which is cleared in case
    // the test runs again in the same process.
    static std::vector<std::string> sEnded;
    sEnded.clear();
    const int32_t first = ThreadData::AllocateSlot([](void* value) { sEnded.push_back(std::string("first:") + static_cast<const char*>(value)); });
    const int32_t second = ThreadData::AllocateSlot([](void* value) { sEnded.push_back(std::string("second:") + static_cast<const char*>(value)); });
    const int32_t plain = ThreadData::AllocateSlot(nullptr);
    ASSERT_GE(first, 0);
    // The order expected below means something only if the indices rise in the order of
    // allocation.
    ASSERT_GT(second, first);
    ASSERT_GT(plain, second);

    struct Slots {
        int32_t mFirst, mSecond, mPlain;
        bool mbStillSet = false;
    } slots{first, second, plain};
    ThreadParams params = MakeParams("Slots", eThreadRole_Other, 8192, 8192);
    params.mpEntry = [](void* argument) {
        Slots& s = *static_cast<Slots*>(argument);
        ThreadData* record = ThreadData::GetCurrent();
        // Set out of index order; the destructors run in index order.
        record->SetSlot(s.mSecond, const_cast<char*>("b"));
        record->SetSlot(s.mFirst, const_cast<char*>("a"));
        record->SetSlot(s.mPlain, const_cast<char*>("p"));
        // Read while the body still runs, to show that the destructors wait until it has ended.
        s.mbStillSet = record->GetSlot(s.mFirst) != nullptr;
    };
    params.mpArgument = &slots;
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Join();
    EXPECT_TRUE(slots.mbStillSet);
    // Join returns only after the destructors have run, so the list is complete. Each entry joins
    // the slot's label to its value, which shows that no destructor got another slot's value.
    EXPECT_EQ(sEnded, (std::vector<std::string>{"first:a", "second:b"}));
    // Run slots are cleared; a slot without a destructor keeps its value.
    EXPECT_EQ(thread->GetData().GetSlot(first), nullptr);
    EXPECT_EQ(thread->GetData().GetSlot(second), nullptr);
    EXPECT_STREQ(static_cast<const char*>(thread->GetData().GetSlot(plain)), "p");
    delete thread;

    { // Indices out of range are ignored.
        // This record belongs to no thread. The indices tried are the nearest ones outside 0 to
        // kSlotCount - 1, and the record's own address serves as a value that is not null.
        ThreadData record;
        record.SetSlot(-1, &record);
        record.SetSlot(ThreadData::kSlotCount, &record);
        EXPECT_EQ(record.GetSlot(-1), nullptr);
        EXPECT_EQ(record.GetSlot(ThreadData::kSlotCount), nullptr);
        ThreadData::SetSlotDestructor(ThreadData::kSlotCount, [](void*) {});
        EXPECT_EQ(ThreadData::GetSlotDestructor(ThreadData::kSlotCount), nullptr);
    }
}

TEST_F(ThreadTest, NameCurrentRenamesForTheSystemOnly) {
    struct Names {
        std::string mSystem;
        std::string mRecord;
    } names;
    ThreadParams params = MakeParams("Before", eThreadRole_Other, 8192, 0);
    params.mpArgument = &names;
    params.mpEntry = [](void* argument) {
        Names& n = *static_cast<Names*>(argument);
        // Acts on the calling thread, so it has to be called from the body and not from the test.
        Thread::NameCurrent(String("After"));
        char systemName[SystemThread::kMaxNameLength + 1] = {};
        SystemThread::GetCurrentName(systemName, sizeof(systemName));
        n.mSystem = systemName;
        // Read after the renaming, so finding the old name shows that the record was left alone.
        n.mRecord = Thread::GetCurrentName();
    };
    Thread* thread = Thread::Create(params);
    ASSERT_NE(thread, nullptr);
    thread->Join();
    delete thread;
    EXPECT_EQ(names.mSystem, "After");
    EXPECT_EQ(names.mRecord, "Before");
}
