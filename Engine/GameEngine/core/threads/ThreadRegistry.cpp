#include "core/threads/ThreadRegistry.h"

#include <atomic>

#include "core/threads/ThreadData.h"
#include "os/CriticalSection.h"
#include "os/SystemThread.h"
#include "os/ThreadRecordSlot.h"

namespace {

constexpr int32_t kNone = -1;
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
    int32_t mNext[ThreadRegistry::kExternalRecordCount] = {};
    int32_t mFreeHead = kNone;
    int32_t mInUseHead = kNone;
};

constinit RegistryState gRegistry;

int32_t IndexOfExternal(const ThreadData* record) {
    for (int32_t index = 0; index < ThreadRegistry::kExternalRecordCount; ++index)
        if (record == &gRegistry.mExternal[index])
            return index;
    return kNone;
}

}  // namespace

void ThreadRegistry::Initialize() {
    if (gRegistry.mbInitialized.load(std::memory_order_acquire))
        return;
    CriticalSectionGuard life(gRegistry.mLifeLock);
    if (gRegistry.mbInitialized.load(std::memory_order_relaxed))
        return;

    ThreadData& main = gRegistry.mMainRecord;
    main.mScratch.ReleaseBlock();
    main.Clear();
    SetCurrentThreadRecord(&main);
    // The main thread keeps its system name: on this system it is the name the process is
    // listed under.
    main.mRole = eThreadRole_Main;
    main.mFlags |= eThreadFlag_Main;
    main.SetName("MainThread");

    {
        CriticalSectionGuard table(gRegistry.mTableLock);
        for (int32_t index = 0; index < kExternalRecordCount; ++index)
            gRegistry.mNext[index] = index + 1 < kExternalRecordCount ? index + 1 : kNone;
        gRegistry.mFreeHead = 0;
        gRegistry.mInUseHead = kNone;
    }
    gRegistry.mMainThreadId = SystemThread::GetCurrentId();
    gRegistry.mbInitialized.store(true, std::memory_order_release);
}

void ThreadRegistry::Shutdown() {
    CriticalSectionGuard life(gRegistry.mLifeLock);
    if (!gRegistry.mbInitialized.load(std::memory_order_relaxed))
        return;

    ThreadData& main = gRegistry.mMainRecord;
    main.mScratch.ReleaseBlock();
    main.RunSlotDestructors();
    {
        CriticalSectionGuard table(gRegistry.mTableLock);
        for (int32_t index = gRegistry.mInUseHead; index != kNone; index = gRegistry.mNext[index]) {
            ThreadData& record = gRegistry.mExternal[index];
            record.RunSlotDestructors();
            record.mScratch.ReleaseBlock();
        }
        gRegistry.mFreeHead = kNone;
        gRegistry.mInUseHead = kNone;
    }
    // In place of freeing the thread-local index: the main thread no longer has a record.
    if (GetCurrentThreadRecord() == &main)
        SetCurrentThreadRecord(nullptr);
    gRegistry.mbInitialized.store(false, std::memory_order_release);
}

bool ThreadRegistry::IsInitialized() {
    return gRegistry.mbInitialized.load(std::memory_order_acquire);
}

ThreadData& ThreadRegistry::GetMainRecord() { return gRegistry.mMainRecord; }

uint32_t ThreadRegistry::GetMainThreadId() {
    Initialize();
    return gRegistry.mMainThreadId;
}

ThreadData* ThreadRegistry::AttachCallingThread() {
    Initialize();
    CriticalSectionGuard table(gRegistry.mTableLock);
    const int32_t index = gRegistry.mFreeHead;
    if (index == kNone) {
        SetCurrentThreadRecord(nullptr);
        return nullptr;
    }
    gRegistry.mFreeHead = gRegistry.mNext[index];
    gRegistry.mNext[index] = gRegistry.mInUseHead;
    gRegistry.mInUseHead = index;

    ThreadData& record = gRegistry.mExternal[index];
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
    if (index == kNone)
        return;
    CriticalSectionGuard table(gRegistry.mTableLock);
    int32_t* link = &gRegistry.mInUseHead;
    while (*link != kNone && *link != index)
        link = &gRegistry.mNext[*link];
    if (*link == kNone)
        return;
    *link = gRegistry.mNext[index];

    record->RunSlotDestructors();
    record->mScratch.ReleaseBlock();
    record->Clear();
    gRegistry.mNext[index] = gRegistry.mFreeHead;
    gRegistry.mFreeHead = index;
}

int32_t ThreadRegistry::CountFreeExternalRecords() {
    Initialize();
    CriticalSectionGuard table(gRegistry.mTableLock);
    int32_t count = 0;
    for (int32_t index = gRegistry.mFreeHead; index != kNone; index = gRegistry.mNext[index])
        ++count;
    return count;
}
