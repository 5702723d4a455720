/*
 * Moves actions from any thread to the main thread and reports back when they have run. Push
 * numbers and appends an action, ProcessOne takes it out and runs it, and NotifyCompleted on the
 * owning queue records it, marks it done and wakes whoever sleeps in EnqueueAndWait. The free
 * functions below tie this to engine start-up, the frame and shutdown, and choose between running
 * at once on the main thread and queuing.
 */
#include "resource/queued/MTQueuedActionQueue.h"

#include "resource/handles/HandleObjectCache.h"

#include <algorithm>
#include <utility>

#include "core/console/ErrorMacros.h"
#include "core/memory/NeverDestroyed.h"
#include "core/threads/Thread.h"
#include "os/threads/ThreadYield.h"
#include "resource/handles/HandleObjectInfo.h"
#include "core/text/SymbolTable.h"

namespace {

// One counter for both queues, so that serials never repeat.
constinit CriticalSection gSerialLock;
int32_t gNextSerial = 0;

constexpr int32_t kFramePumpCount = 6;
constexpr int32_t kFramePlainPumps = 5;
constexpr int32_t kFlushCount = 64;

// The record hook: a load needed off the main thread runs there while the caller waits.
void LoadOnMainThread(HandleObjectInfo* info) {
    // The action holds only a bare pointer to the record, which is enough because this call does
    // not return until the action has run or was dropped. After a drop by Clear the record has not
    // been loaded by this action.
    Ptr<MTQueuedAction> action(new EnsureIsLoaded<HandleObjectInfo>(info));
    KV_FAIL_COND_MSG(!action, "No memory to queue the load of '%s'",
                     SymbolTable::NameOf(info->GetObjectName()).c_str());
    MTQueuedAction::QueueAndWait(action);
}

}  // namespace

MTQueuedActionQueue::MTQueuedActionQueue(int32_t mode) : mMode(mode) {}

MTQueuedActionQueue::~MTQueuedActionQueue() {
    Clear();
}

// The queues outlive every static that might still push at exit; their lists are emptied by
// MTQueuedActions_Clear at shutdown.
MTQueuedActionQueue& MTQueuedActionQueue::GetPlain() {
    static NeverDestroyed<MTQueuedActionQueue> sQueue(eMode_Plain);
    return sQueue.Get();
}

MTQueuedActionQueue& MTQueuedActionQueue::GetConditional() {
    static NeverDestroyed<MTQueuedActionQueue> sQueue(eMode_Conditional);
    return sQueue.Get();
}

int32_t MTQueuedActionQueue::Push(const Ptr<MTQueuedAction>& action) {
    if (!action)
        return MTQueuedAction::kNoSerial;
    // The serial is taken and the action appended under one lock, so serial order matches queue
    // order when several threads push. The answer is read under it too, before a pump could
    // requeue the action with another serial.
    CriticalSectionGuard pending(mPendingLock);
    MTQueuedActions_AssignSerial(action.Get());
    mPending.push_back(action);
    return action->GetSerial();
}

int32_t MTQueuedActionQueue::EnqueueAndWait(const Ptr<MTQueuedAction>& action) {
    const int32_t serial = Push(action);
    if (!action)
        return serial;
    // Completions are signalled on the action's owning queue.
    SyncMonitor& completion = action->GetOwningQueue()->mCompletion;
    // The predicate is checked with the monitor held, and WakeWaiters needs the same monitor to
    // notify. An action that finishes just before the sleep is therefore either seen as done or
    // followed by a wake-up.
    SyncMonitorGuard guard(completion);
    completion.WaitFor(kWaitForever, [&action] { return action->IsDone() || action->IsDropped(); });
    return serial;
}

bool MTQueuedActionQueue::ProcessOne() {
    Ptr<MTQueuedAction> action;
    {
        // The lock covers only the removal. Conditions and Run execute without it, so other
        // threads can push during a long action and the action itself may push more work. The
        // local reference keeps the action alive meanwhile.
        CriticalSectionGuard pending(mPendingLock);
        if (mPending.empty())
            return false;
        action = std::move(mPending.front());
        mPending.pop_front();
    }
    if (action->IsReady()) {
        action->RunAndComplete();
        return true;
    }
    // Pushes made since the removal went to the back, so putting the action at the front restores
    // the plain order exactly.
    CriticalSectionGuard pending(mPendingLock);
    if (mMode == eMode_Plain) {
        mPending.push_front(std::move(action));  // keeps its serial and its place
    } else {
        MTQueuedActions_AssignSerial(action.Get());
        mPending.push_back(std::move(action));
    }
    // False also ends the current Pump. With a blocked A ahead of a ready B on the conditional
    // queue, this pump only turns the order into B, A; the next pump runs B and then asks A again.
    return false;
}

void MTQueuedActionQueue::Pump(int32_t count) {
    if (IsPendingEmpty())
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (!ProcessOne())
            return;
        YieldThread();
        if (IsPendingEmpty())
            return;
    }
}

void MTQueuedActionQueue::NotifyCompleted(MTQueuedAction* action) {
    {
        CriticalSectionGuard completed(mCompletedLock);
        mCompleted.push_back(Ptr<MTQueuedAction>(action));
        // The 65th completion pushes out the first; from then on its serial is no longer found.
        if (int32_t(mCompleted.size()) > kMaxCompleted)
            mCompleted.pop_front();
        mLastCompletedSerial = action->GetSerial();
    }
    // Must come before the wake-up: a waiter that woke and still saw the action as not done would
    // go back to sleep with no further signal due.
    action->MarkDone();
    WakeWaiters();
}

void MTQueuedActionQueue::WakeWaiters() {
    SyncMonitorGuard guard(mCompletion);
    mCompletion.NotifyAll();
}

int32_t MTQueuedActionQueue::FindCompleted(int32_t serial, Ptr<MTQueuedAction>* pOutAction, void** ppOutResult) {
    Ptr<MTQueuedAction> found;
    {
        CriticalSectionGuard completed(mCompletedLock);
        for (auto it = mCompleted.rbegin(); it != mCompleted.rend(); ++it) {
            if ((*it)->GetSerial() == serial) {
                found = *it;
                break;
            }
        }
    }
    // Cleared up front, so the caller gets null for both status 0 and status 2.
    if (ppOutResult != nullptr)
        *ppOutResult = nullptr;
    int32_t status = 0;
    if (found) {
        // Status 2 covers the short gap in NotifyCompleted between recording the action and
        // marking it done.
        status = found->IsDone() ? 1 : 2;
        if (status == 1 && ppOutResult != nullptr)
            *ppOutResult = found->GetResult();
    }
    // Comes last because the move empties `found`. A caller that passes no pOutAction holds no
    // reference of its own, so the result block may go once the action leaves the completed list.
    if (pOutAction != nullptr)
        *pOutAction = std::move(found);
    return status;
}

void MTQueuedActionQueue::Clear() {
    // The references are released after the locks, as dropping the last one deletes an action.
    ActionList dropped;
    {
        CriticalSectionGuard pending(mPendingLock);
        dropped.swap(mPending);
    }
    ActionList completed;
    {
        CriticalSectionGuard completedGuard(mCompletedLock);
        completed.swap(mCompleted);
    }
    // Only pending actions are marked: the completed ones have already run. The mark precedes the
    // wake-up so that the waiter's predicate holds, and the wake-up goes to the owning queue
    // because that is where EnqueueAndWait sleeps, whichever queue held the action.
    for (Ptr<MTQueuedAction>& action : dropped) {
        action->MarkDropped();
        action->GetOwningQueue()->WakeWaiters();
    }
}

void MTQueuedActionQueue::MarkHandleBusy(const HandleBase& handle) {
    CriticalSectionGuard busy(mBusyLock);
    // Marks are not counted: a handle marked busy twice is free again after one MarkHandleFree.
    if (std::find(mBusyHandles.begin(), mBusyHandles.end(), handle) != mBusyHandles.end())
        return;
    mBusyHandles.insert(std::upper_bound(mBusyHandles.begin(), mBusyHandles.end(), handle), handle);
}

void MTQueuedActionQueue::MarkHandleFree(const HandleBase& handle) {
    {
        CriticalSectionGuard busy(mBusyLock);
        auto it = std::find(mBusyHandles.begin(), mBusyHandles.end(), handle);
        if (it == mBusyHandles.end())
            return;
        mBusyHandles.erase(it);
    }
    // The busy lock is released before the monitor is taken. WaitUntilHandleFree takes them the
    // other way round, monitor first and then the busy lock inside its predicate, so holding both
    // here could deadlock.
    SyncMonitorGuard guard(mHandleReleased);
    mHandleReleased.NotifyAll();
}

bool MTQueuedActionQueue::IsHandleBusy(const HandleBase& handle) {
    CriticalSectionGuard busy(mBusyLock);
    return std::find(mBusyHandles.begin(), mBusyHandles.end(), handle) != mBusyHandles.end();
}

void MTQueuedActionQueue::WaitUntilHandleFree(const HandleBase& handle) {
    SyncMonitorGuard guard(mHandleReleased);
    mHandleReleased.WaitFor(kWaitForever, [this, &handle] { return !IsHandleBusy(handle); });
}

bool MTQueuedActionQueue::IsPendingEmpty() {
    CriticalSectionGuard pending(mPendingLock);
    return mPending.empty();
}

int32_t MTQueuedActionQueue::GetPendingCount() {
    CriticalSectionGuard pending(mPendingLock);
    return int32_t(mPending.size());
}

int32_t MTQueuedActionQueue::GetCompletedCount() {
    CriticalSectionGuard completed(mCompletedLock);
    return int32_t(mCompleted.size());
}

int32_t MTQueuedActionQueue::GetLastCompletedSerial() {
    CriticalSectionGuard completed(mCompletedLock);
    return mLastCompletedSerial;
}

void MTQueuedActions_Initialize() {
    MTQueuedActionQueue::GetPlain();
    MTQueuedActionQueue::GetConditional();
    // Starts from the hooks already installed and changes one entry, so that the others survive
    // the reinstall.
    HandleObjectInfo::Hooks hooks = HandleObjectInfo::GetInstalledHooks();
    hooks.mpLoadOnMainThread = &LoadOnMainThread;
    HandleObjectInfo::InstallHooks(&hooks);
    HandleObjectCache::SetMainThreadWork(&MTQueuedActions_ServeWaiting);
}

void MTQueuedActions_ServeWaiting() {
    // Only the plain queue has waiters; run what is ready, in order.
    while (MTQueuedActionQueue::GetPlain().ProcessOne()) {
    }
}

void MTQueuedActions_Clear() {
    HandleObjectInfo::Hooks hooks = HandleObjectInfo::GetInstalledHooks();
    // A different function installed in this slot since start-up is left in place.
    if (hooks.mpLoadOnMainThread == &LoadOnMainThread) {
        hooks.mpLoadOnMainThread = nullptr;
        HandleObjectInfo::InstallHooks(&hooks);
    }
    // Both routes into the queues are detached before the lists are emptied.
    HandleObjectCache::SetMainThreadWork(nullptr);
    MTQueuedActionQueue::GetPlain().Clear();
    MTQueuedActionQueue::GetConditional().Clear();
}

void MTQueuedActions_PumpPlain(int32_t count) {
    MTQueuedActionQueue::GetPlain().Pump(count);
}

void MTQueuedActions_PumpConditional(int32_t count) {
    MTQueuedActionQueue::GetConditional().Pump(count);
}

void MTQueuedActions_PumpFrame() {
    // The conditional queue goes first, so plain work that its actions push can still run in this
    // frame. At most 6 + 5 * 6 = 36 actions run per frame. A plain action that is not ready ends
    // only one of the five pumps; the next one asks its condition again.
    MTQueuedActions_PumpConditional(kFramePumpCount);
    for (int32_t i = 0; i < kFramePlainPumps; ++i)
        MTQueuedActions_PumpPlain(kFramePumpCount);
}

void MTQueuedActions_QueueWithCondition(const Ptr<MTQueuedAction>& action, Ptr<MTQACondition> condition) {
    if (!action)
        return;
    // An action run here overtakes everything already pending. Off the main thread even a
    // condition that holds leads to the queue.
    if (Thread::IsMainThread() && (!condition || condition->IsTrue())) {
        action->RunAndComplete();
        return;
    }
    // Set before the push, since the main thread may read the condition as soon as the action is
    // in the list.
    action->SetCondition(std::move(condition));
    MTQueuedActionQueue::GetConditional().Push(action);
}

void MTQueuedActions_QueueAlways(const Ptr<MTQueuedAction>& action) {
    MTQueuedActions_QueueWithCondition(action, MakeAlwaysTrueCondition());
}

void MTQueuedActions_QueueNoWait(MTQueuedActionQueue& queue, const Ptr<MTQueuedAction>& action) {
    queue.Push(action);
}

int32_t MTQueuedActions_NextSerial() {
    CriticalSectionGuard serial(gSerialLock);
    return gNextSerial++;
}

void MTQueuedActions_AssignSerial(MTQueuedAction* action) {
    if (action != nullptr)
        action->SetSerial(MTQueuedActions_NextSerial());
}

void* MTQueuedActions_GetCompletedResult(Ptr<MTQueuedAction>* pOutAction, int32_t serial) {
    void* result = nullptr;
    // Actions from the conditional queue are found here too, as their completions are recorded on
    // the plain one. Null can also mean that the action ran but has no result block.
    if (MTQueuedActionQueue::GetPlain().FindCompleted(serial, pOutAction, &result) != 1)
        return nullptr;
    return result;
}

void MTQueuedActions_Flush() {
    if (Thread::IsMainThread()) {
        // Stops early at an action that is not ready, and with 70 ready actions pending it leaves
        // 6 behind.
        MTQueuedActions_PumpPlain(kFlushCount);
        return;
    }
    MTQueuedAction::QueueAndWait(Ptr<MTQueuedAction>(new EnsureSkip));
}

void MTQueuedActions_RevertHandle(HandleBase* handle, int32_t userWord) {
    if (handle == nullptr)
        return;
    if (Thread::IsMainThread()) {
        handle->Revert();
        return;
    }
    // The handle is passed by address, so the caller's handle must stay valid until the wait below
    // returns.
    Ptr<MTQueuedAction> action(new EnsureHandleObjectInfoReverted(handle, userWord));
    KV_FAIL_COND_MSG(!action, "No memory to queue the revert of '%s'",
                     SymbolTable::NameOf(handle->GetObjectName()).c_str());
    MTQueuedAction::QueueAndWait(action);
}
