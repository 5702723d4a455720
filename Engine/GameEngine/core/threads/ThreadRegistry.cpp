/*
 * Hands out thread records: one static record for the thread that initialises the registry, and a
 * fixed table for other threads. The table is chained by index into two lists, free and in use.
 * Attaching moves a record to the in-use list and makes it the calling thread's record; detaching
 * cleans it and moves it back. Attaching, counting and asking for the main thread's identifier
 * initialise first, so the first such caller can become the main thread. Where both locks are
 * held, the life lock was taken first.
 */
#include "core/threads/ThreadRegistry.h"

#include <atomic>

#include "core/threads/ThreadData.h"
#include "os/sync/CriticalSection.h"
#include "os/threads/SystemThread.h"
#include "os/threads/ThreadRecordSlot.h"

namespace {

constexpr int32_t kNoRegistrySlot = -1;
constexpr int kSpinCount = 4000;

// Static storage, built before any initialiser runs: thread queries work from the first
// static initialiser of the program on.
struct RegistryState {
    std::atomic<bool> mbInitialized{false};
    CriticalSection mLifeLock{kSpinCount};  // Initialize and Shutdown
    CriticalSection mTableLock{kSpinCount};  // the table and its two lists
    ThreadData mMainRecord;
    uint32_t mMainThreadId = 0;
    ThreadData mExternal[ThreadRegistry::kExternalRecordCount];
    // One link per record serves both lists, because a record is on at most one of them at a time.
    int32_t mNext[ThreadRegistry::kExternalRecordCount] = {};
    int32_t mFreeHead = kNoRegistrySlot;
    int32_t mInUseHead = kNoRegistrySlot;
};

// With constinit the build fails if a member ever needs construction at run time.
constinit RegistryState gThreadRegistry;

// Compares addresses one by one, so a pointer from outside the table, such as the main record,
// simply gives kNoRegistrySlot.
int32_t IndexOfExternal(const ThreadData* record) {
    for (int32_t index = 0; index < ThreadRegistry::kExternalRecordCount; ++index)
        if (record == &gThreadRegistry.mExternal[index])
            return index;
    return kNoRegistrySlot;
}

}  // namespace

void ThreadRegistry::Initialize() {
    if (gThreadRegistry.mbInitialized.load(std::memory_order_acquire))
        return;
    CriticalSectionGuard life(gThreadRegistry.mLifeLock);
    // A thread that waited for the lock while another initialised must not reset the lists or take
    // over the main record.
    if (gThreadRegistry.mbInitialized.load(std::memory_order_relaxed))
        return;

    ThreadData& main = gThreadRegistry.mMainRecord;
    // The block goes before Clear, which would otherwise wipe the only pointer to it.
    main.mScratch.ReleaseBlock();
    main.Clear();
    SetCurrentThreadRecord(&main);
    // The main thread keeps its system name: on this system it is the name the process is
    // listed under.
    main.mRole = eThreadRole_Main;
    main.mFlags |= eThreadFlag_Main;
    main.SetName("MainThread");

    {
        CriticalSectionGuard table(gThreadRegistry.mTableLock);
        // Chains the whole table: 0 leads to 1, 30 to 31, and 31 ends the list with
        // kNoRegistrySlot.
        for (int32_t index = 0; index < kExternalRecordCount; ++index)
            gThreadRegistry.mNext[index] = index + 1 < kExternalRecordCount ? index + 1 : kNoRegistrySlot;
        gThreadRegistry.mFreeHead = 0;
        gThreadRegistry.mInUseHead = kNoRegistrySlot;
    }
    gThreadRegistry.mMainThreadId = SystemThread::GetCurrentId();
    // Stored last with release order: a thread that reads true without the lock also sees the
    // finished lists and main thread identifier.
    gThreadRegistry.mbInitialized.store(true, std::memory_order_release);
}

void ThreadRegistry::Shutdown() {
    CriticalSectionGuard life(gThreadRegistry.mLifeLock);
    if (!gThreadRegistry.mbInitialized.load(std::memory_order_relaxed))
        return;

    ThreadData& main = gThreadRegistry.mMainRecord;
    main.mScratch.ReleaseBlock();
    main.RunSlotDestructors();
    {
        CriticalSectionGuard table(gThreadRegistry.mTableLock);
        for (int32_t index = gThreadRegistry.mInUseHead; index != kNoRegistrySlot; index = gThreadRegistry.mNext[index]) {
            ThreadData& record = gThreadRegistry.mExternal[index];
            record.RunSlotDestructors();
            record.mScratch.ReleaseBlock();
        }
        // With both lists empty, a late DetachRecord finds nothing to unlink and returns; the next
        // Initialize chains the table again.
        gThreadRegistry.mFreeHead = kNoRegistrySlot;
        gThreadRegistry.mInUseHead = kNoRegistrySlot;
    }
    // In place of freeing the thread-local index: the main thread no longer has a record.
    if (GetCurrentThreadRecord() == &main)
        SetCurrentThreadRecord(nullptr);
    gThreadRegistry.mbInitialized.store(false, std::memory_order_release);
}

bool ThreadRegistry::IsInitialized() {
    return gThreadRegistry.mbInitialized.load(std::memory_order_acquire);
}

ThreadData& ThreadRegistry::GetMainRecord() { return gThreadRegistry.mMainRecord; }

uint32_t ThreadRegistry::GetMainThreadId() {
    Initialize();
    return gThreadRegistry.mMainThreadId;
}

ThreadData* ThreadRegistry::AttachCallingThread() {
    Initialize();
    CriticalSectionGuard table(gThreadRegistry.mTableLock);
    const int32_t index = gThreadRegistry.mFreeHead;
    if (index == kNoRegistrySlot) {
        SetCurrentThreadRecord(nullptr);
        return nullptr;
    }
    // Pops the free head and pushes it in use. After the first attach the free list starts at 1,
    // the in-use list holds 0 alone.
    gThreadRegistry.mFreeHead = gThreadRegistry.mNext[index];
    gThreadRegistry.mNext[index] = gThreadRegistry.mInUseHead;
    gThreadRegistry.mInUseHead = index;

    ThreadData& record = gThreadRegistry.mExternal[index];
    record.mScratch.ReleaseBlock();  // left by a thread still attached at the last shutdown
    record.Clear();
    // A library thread is not the main thread, whatever the zeroed record says.
    record.mRole = eThreadRole_Other;
    SetCurrentThreadRecord(&record);
    return &record;
}

void ThreadRegistry::DetachRecord(ThreadData* record) {
    if (record == nullptr)
        return;
    const int32_t index = IndexOfExternal(record);
    if (index == kNoRegistrySlot)
        return;
    CriticalSectionGuard table(gThreadRegistry.mTableLock);
    // link points at the index that leads to the record, either the list head or a predecessor's
    // mNext, so both cases unlink alike. With 2, 1, 0 in use, detaching 1 stops at mNext[2] and
    // writes 0 there.
    int32_t* link = &gThreadRegistry.mInUseHead;
    while (*link != kNoRegistrySlot && *link != index)
        link = &gThreadRegistry.mNext[*link];
    if (*link == kNoRegistrySlot)
        return;
    *link = gThreadRegistry.mNext[index];

    record->RunSlotDestructors();
    record->mScratch.ReleaseBlock();
    record->Clear();
    // The record becomes free only after its cleaning, and goes to the front, so the next attach
    // reuses it first.
    gThreadRegistry.mNext[index] = gThreadRegistry.mFreeHead;
    gThreadRegistry.mFreeHead = index;
}

int32_t ThreadRegistry::CountFreeExternalRecords() {
    Initialize();
    CriticalSectionGuard table(gThreadRegistry.mTableLock);
    int32_t count = 0;
    for (int32_t index = gThreadRegistry.mFreeHead; index != kNoRegistrySlot; index = gThreadRegistry.mNext[index])
        ++count;
    return count;
}
