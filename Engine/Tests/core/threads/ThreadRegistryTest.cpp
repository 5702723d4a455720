/*
 * Checks which record a thread works with: the test's own thread gets the static main record,
 * while a std::thread has none until it attaches and takes one from a fixed table. A record taken
 * from the table stays taken after its thread ends, until it is detached through its pointer or
 * the registry is shut down and started again. The registry is state that the tests share, so a
 * test that attaches threads has to leave the table full for the next one. Library threads are
 * joined before their findings are read, so the tests need no lock.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/Thread.h"
#include "core/threads/ThreadRegistry.h"

namespace {

// What a library thread saw when it asked for a record.
struct Attached {
    // The flags and the role start at values that a successful attach does not give, so a field
    // the thread never wrote fails a check.
    bool mbFirst = false;
    bool mbSecond = true;
    // Points at a record in the registry's table. It can still be used after the thread has ended,
    // which is how the tests detach it from the main thread.
    ThreadData* mpRecord = nullptr;
    ThreadData* mpAfterSecond = nullptr;
    int32_t mRole = 99;
    std::string mName;
    bool mbMainFlag = true;
};

// Runs a library thread (one the engine did not create) that attaches twice, then ends
// without detaching, as such threads do.
Attached AttachOnLibraryThread() {
    Attached seen;
    // Capturing a local by reference works because the thread is joined in the same statement,
    // before the function returns its findings.
    std::thread([&seen] {
        seen.mbFirst = Thread::AttachExternal();
        seen.mpRecord = ThreadData::GetCurrent();
        seen.mbSecond = Thread::AttachExternal();
        seen.mpAfterSecond = ThreadData::GetCurrent();
        seen.mRole = Thread::GetCurrentRole();
        seen.mName = Thread::GetCurrentName();
        seen.mbMainFlag = Thread::CurrentHasFlags(eThreadFlag_Main);
    }).join();
    return seen;
}

class ThreadRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        // The count shows records that an earlier test left attached. A fatal failure in SetUp
        // keeps the test body from running on such a table.
        ASSERT_EQ(ThreadRegistry::CountFreeExternalRecords(), ThreadRegistry::kExternalRecordCount);
    }
};

}  // namespace

TEST_F(ThreadRegistryTest, MainThreadHasTheStaticRecord) {
    EXPECT_TRUE(Thread::IsMainThread());
    EXPECT_EQ(ThreadData::GetCurrent(), &ThreadRegistry::GetMainRecord());
    EXPECT_EQ(Thread::GetCurrentRole(), eThreadRole_Main);
    EXPECT_TRUE(Thread::CurrentHasFlags(eThreadFlag_Main));
    // The main record has flags, but not this one, so the answer depends on the bits asked for.
    EXPECT_FALSE(Thread::CurrentHasFlags(2));
    EXPECT_STREQ(Thread::GetCurrentName(), "MainThread");
    EXPECT_EQ(ThreadRegistry::GetMainThreadId(), Thread::GetCurrentThreadId());
    EXPECT_NE(Thread::GetCurrentThreadId(), 0u);

    // A library thread has no record until it attaches.
    bool isMain = true, hasMainFlag = true;
    int32_t role = 0;
    std::string name;
    // Starts non-null, so the null expected below can only come from the library thread's own
    // query.
    ThreadData* record = &ThreadRegistry::GetMainRecord();
    uint32_t id = 0;
    std::thread([&] {
        isMain = Thread::IsMainThread();
        role = Thread::GetCurrentRole();
        name = Thread::GetCurrentName();
        hasMainFlag = Thread::CurrentHasFlags(~0u);
        record = ThreadData::GetCurrent();
        id = Thread::GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(isMain);
    EXPECT_EQ(role, eThreadRole_None);
    EXPECT_EQ(name, "ExternalThread");
    EXPECT_FALSE(hasMainFlag);
    EXPECT_EQ(record, nullptr);
    EXPECT_NE(id, Thread::GetCurrentThreadId());
}

TEST_F(ThreadRegistryTest, LibraryThreadAttachesOnceAsAnOrdinaryThread) {
    const Attached seen = AttachOnLibraryThread();
    EXPECT_TRUE(seen.mbFirst);
    EXPECT_FALSE(seen.mbSecond);  // already attached: keeps its first record
    ASSERT_NE(seen.mpRecord, nullptr);
    EXPECT_EQ(seen.mpAfterSecond, seen.mpRecord);
    EXPECT_EQ(seen.mRole, eThreadRole_Other);  // not the main thread's role
    EXPECT_EQ(seen.mName, "");
    EXPECT_FALSE(seen.mbMainFlag);
    // The thread has ended, yet its record still counts as taken.
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), ThreadRegistry::kExternalRecordCount - 1);

    // The main thread has a record already.
    EXPECT_FALSE(Thread::AttachExternal());
    EXPECT_EQ(ThreadData::GetCurrent(), &ThreadRegistry::GetMainRecord());

    // The main thread does this for a thread that is gone: the record is found by its pointer, not
    // by the caller.
    Thread::DetachExternal(seen.mpRecord);
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), ThreadRegistry::kExternalRecordCount);
}

TEST_F(ThreadRegistryTest, TableOfThirtyTwoRunsOutThenRecordsAreReused) {
    std::vector<Attached> seen;
    // Runs once more than the table has records. The threads run one after another, so it is
    // certain that the last one, at index 32, meets an empty table.
    for (int32_t i = 0; i <= ThreadRegistry::kExternalRecordCount; ++i)
        seen.push_back(AttachOnLibraryThread());

    // A set drops duplicates, so a size equal to the table's proves that no two threads shared a
    // record.
    std::set<ThreadData*> records;
    for (int32_t i = 0; i < ThreadRegistry::kExternalRecordCount; ++i) {
        EXPECT_TRUE(seen[i].mbFirst);
        EXPECT_EQ(seen[i].mRole, eThreadRole_Other);
        records.insert(seen[i].mpRecord);
    }
    EXPECT_EQ(records.size(), size_t(ThreadRegistry::kExternalRecordCount));
    EXPECT_EQ(records.count(nullptr), 0u);
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), 0);

    // The 33rd thread had no record to get: it stays without one.
    const Attached& last = seen.back();
    // True together with a null record: the result tells that the thread had no record when it
    // asked, not that it got one. GetCurrent tells that.
    EXPECT_TRUE(last.mbFirst);
    EXPECT_EQ(last.mpRecord, nullptr);
    EXPECT_TRUE(last.mbSecond);  // it still has none, so it tries again
    EXPECT_EQ(last.mRole, eThreadRole_None);
    EXPECT_EQ(last.mName, "ExternalThread");

    // A record given back is cleared and handed out again.
    static int sDestroyed = 0;
    // The destructor has no captures and reaches the counter because it is static. A static
    // outlives the test, so a repeated run in the same process needs the reset.
    sDestroyed = 0;
    const int32_t slot = ThreadData::AllocateSlot([](void*) { ++sDestroyed; });
    ASSERT_GE(slot, 0);
    ThreadData* returned = seen[5].mpRecord;
    returned->SetSlot(slot, &sDestroyed);
    returned->SetName("Library");
    Thread::DetachExternal(returned);
    // Detaching runs the slot's destructor once, on behalf of a thread that has long ended.
    EXPECT_EQ(sDestroyed, 1);
    EXPECT_EQ(returned->GetSlot(slot), nullptr);
    EXPECT_STREQ(returned->GetName(), "");
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), 1);
    const Attached reused = AttachOnLibraryThread();
    // Only one record was free, so the new thread had to get this one.
    EXPECT_EQ(reused.mpRecord, returned);
    EXPECT_EQ(reused.mRole, eThreadRole_Other);
    EXPECT_EQ(reused.mName, "");

    { // Records that are not attached are ignored: null, the main record, one twice.
        Thread::DetachExternal(nullptr);
        Thread::DetachExternal(&ThreadRegistry::GetMainRecord());
        ThreadData outside;
        Thread::DetachExternal(&outside);
        EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), 0);
    }
    // The set holds all 32 records, including the returned one that the last library thread took
    // again.
    for (ThreadData* record : records)
        Thread::DetachExternal(record);
    Thread::DetachExternal(returned);  // already free
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), ThreadRegistry::kExternalRecordCount);
}

TEST_F(ThreadRegistryTest, ShutdownEndsTheRegistryAndTheNextQueryStartsItAgain) {
    static std::vector<std::string> sDestroyed;
    sDestroyed.clear();
    const int32_t slot = ThreadData::AllocateSlot([](void* value) { sDestroyed.push_back(static_cast<const char*>(value)); });
    ASSERT_GE(slot, 0);
    ThreadRegistry::GetMainRecord().SetSlot(slot, const_cast<char*>("main"));
    const Attached library = AttachOnLibraryThread();
    ASSERT_NE(library.mpRecord, nullptr);
    library.mpRecord->SetSlot(slot, const_cast<char*>("library"));
    // Makes sure the main thread has a scratch block, so that Shutdown has one to release.
    ASSERT_TRUE(ThreadScratch::Create(4096));

    ThreadRegistry::Shutdown();
    EXPECT_FALSE(ThreadRegistry::IsInitialized());
    // The main record's slots are destroyed before those of the table, and Shutdown covers the
    // library thread that never detached.
    EXPECT_EQ(sDestroyed, (std::vector<std::string>{"main", "library"}));
    // PeekCurrent gives null here, so it does not start the registry as the role query below does.
    EXPECT_EQ(ThreadData::PeekCurrent(), nullptr);
    EXPECT_EQ(ThreadRegistry::GetMainRecord().mScratch.mpBase, nullptr);
    ThreadRegistry::Shutdown();  // harmless

    // Any query starts it again, with the caller as the main thread and a fresh table.
    EXPECT_EQ(Thread::GetCurrentRole(), eThreadRole_Main);
    EXPECT_TRUE(ThreadRegistry::IsInitialized());
    EXPECT_STREQ(Thread::GetCurrentName(), "MainThread");
    // Slot values do not come through a restart, and the record that was never detached is free
    // again.
    EXPECT_EQ(ThreadRegistry::GetMainRecord().GetSlot(slot), nullptr);
    EXPECT_EQ(ThreadRegistry::CountFreeExternalRecords(), ThreadRegistry::kExternalRecordCount);
}
