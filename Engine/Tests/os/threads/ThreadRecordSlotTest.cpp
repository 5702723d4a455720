/*
 * Checks that the current thread record is kept per thread. The main thread sets a record, then a
 * second thread reads its own, sets one and reads it back, passing the results out through a Seen
 * that the main thread inspects only after Join.
 */
#include <gtest/gtest.h>

#include "os/threads/SystemThread.h"
#include "os/threads/ThreadRecordSlot.h"

namespace {
struct Seen {
    // Starts non-null, so the null check cannot pass unless the body ran.
    void* mAtStart = reinterpret_cast<void*>(1);
    void* mAfterSet = nullptr;
    int mOwnRecord = 0;
};

void RecordBody(void* argument) {
    Seen& seen = *static_cast<Seen*>(argument);
    seen.mAtStart = GetCurrentThreadRecord();
    SetCurrentThreadRecord(&seen.mOwnRecord);
    seen.mAfterSet = GetCurrentThreadRecord();
}
}  // namespace

TEST(ThreadRecordSlot, EachThreadSeesOnlyItsOwnRecord) {
    int mainRecord = 0;
    SetCurrentThreadRecord(&mainRecord);

    Seen seen;
    SystemThread thread;
    ASSERT_TRUE(thread.CreateSuspended(&RecordBody, &seen, 8192, "Record"));
    thread.Release();
    ASSERT_TRUE(thread.Join());

    EXPECT_EQ(seen.mAtStart, nullptr);  // a new thread starts without a record
    EXPECT_EQ(seen.mAfterSet, &seen.mOwnRecord);
    EXPECT_EQ(GetCurrentThreadRecord(), &mainRecord);  // untouched by the other thread

    SetCurrentThreadRecord(nullptr);
    EXPECT_EQ(GetCurrentThreadRecord(), nullptr);
}
