/*
 * Starts engine threads and answers questions about the calling one through its current record.
 * Create builds a Thread_System and starts it; BeginBody and EndBody bracket the entry on the new
 * thread, making the object's own record current and letting go of it again. The role, flag and
 * name queries read the current record and have a fallback answer for threads without one.
 */
#include "core/threads/Thread.h"

#include "core/threads/ThreadRegistry.h"
#include "core/threads/Thread_System.h"
#include "os/threads/SystemThread.h"
#include "os/threads/ThreadRecordSlot.h"
#include "os/threads/ThreadYield.h"

Thread::Thread(const ThreadParams& params) : mParams(params) {}

Thread::~Thread() = default;

Thread* Thread::Create(const ThreadParams& params) {
    // Initialising here, before the start, means a first call makes the creating thread the main
    // one, not the new thread.
    ThreadRegistry::Initialize();
    if (params.mpEntry == nullptr)
        return nullptr;
    Thread_System* thread = new Thread_System(params);
    if (thread == nullptr)
        return nullptr;
    if (!thread->Start()) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void Thread::BeginBody() {
    SetCurrentThreadRecord(&mData);
    mData.mRole = mParams.mRole;
    mData.mFlags = mParams.mFlags;
    mData.SetName(mParams.mName.c_str());
    if (mParams.mScratchSize > 0)
        ThreadScratch::Reserve(mParams.mScratchSize);
}

void Thread::EndBody() {
    // Slot destructors run first, while the thread still has its scratch block and its record.
    mData.RunSlotDestructors();
    ThreadScratch::Destroy();
    // The record lives in this object, which the owner may delete once joined.
    SetCurrentThreadRecord(nullptr);
}

void Thread::Sleep(uint32_t milliseconds) { SleepMilliseconds(milliseconds); }

bool Thread::IsMainThread() { return SystemThread::GetCurrentId() == ThreadRegistry::GetMainThreadId(); }

uint32_t Thread::GetCurrentThreadId() {
    ThreadRegistry::Initialize();
    return SystemThread::GetCurrentId();
}

int32_t Thread::GetCurrentRole() {
    // This lookup initialises the registry if needed, so even a query can make its caller the main
    // thread.
    const ThreadData* record = ThreadData::GetCurrent();
    return record != nullptr ? record->mRole : eThreadRole_None;
}

bool Thread::CurrentHasFlags(uint32_t mask) {
    const ThreadData* record = ThreadData::GetCurrent();
    // One shared bit is enough; a mask of 0 gives false.
    return record != nullptr && (record->mFlags & mask) != 0;
}

const char* Thread::GetCurrentName() {
    const ThreadData* record = ThreadData::GetCurrent();
    return record != nullptr ? record->GetName() : "ExternalThread";
}

bool Thread::AttachExternal() {
    if (ThreadData::GetCurrent() != nullptr)
        return false;
    ThreadRegistry::AttachCallingThread();
    return true;
}

void Thread::DetachExternal(ThreadData* record) {
    ThreadRegistry::Initialize();
    ThreadRegistry::DetachRecord(record);
}

void Thread::NameCurrent(const String& name) {
    ThreadRegistry::Initialize();
    SystemThread::SetCurrentName(name.c_str());
}
