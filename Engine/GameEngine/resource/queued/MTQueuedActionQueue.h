#pragma once
// The two queues through which other threads hand work to the main thread, and the functions
// that use them. The plain queue runs its actions in strict order (an action that is not ready
// holds back everything behind it); the conditional queue moves an action that is not ready to
// the back with a new serial and runs the others. Any thread may push; only the main thread
// pumps and so runs the actions. Each frame pumps the conditional queue once and the plain
// queue five times, six actions each (MTQueuedActions_PumpFrame).
//
// Serials come from one process-wide counter, so serials of both queues never repeat. Every
// completion of a pushed action is recorded on the plain queue, which keeps the last 64.
//
// Locks: a queue's pending lock is taken before the serial lock, never the other way; the
// completed lock and the busy-set lock are taken alone.
#include <cstdint>
#include <deque>
#include <vector>

#include "containers/StdAllocator.h"
#include "core/base/Ptr.h"
#include "os/sync/CriticalSection.h"
#include "os/sync/SyncMonitor.h"
#include "resource/handles/Handle.h"
#include "resource/queued/MTQueuedAction.h"

class MTQueuedActionQueue {
public:
    enum Mode : int32_t { eMode_Plain = 0, eMode_Conditional = 1 };
    // Completions kept for lookup by serial.
    static constexpr int32_t kMaxCompleted = 64;

    explicit MTQueuedActionQueue(int32_t mode);
    ~MTQueuedActionQueue();
    MTQueuedActionQueue(const MTQueuedActionQueue&) = delete;
    MTQueuedActionQueue& operator=(const MTQueuedActionQueue&) = delete;

    // The two queues, made on first use (thread-safe) and destroyed at process exit.
    static MTQueuedActionQueue& GetPlain();
    static MTQueuedActionQueue& GetConditional();

    // Gives the action the next serial and appends it; answers the serial. A null action is
    // ignored (answers kNoSerial).
    int32_t Push(const Ptr<MTQueuedAction>& action);
    // Push, then sleep until the action has run or was dropped by Clear; answers the serial.
    // Must not be called on the main thread, which alone pumps (it would wait for itself).
    int32_t EnqueueAndWait(const Ptr<MTQueuedAction>& action);
    // Takes the front action and runs it when ready (true). An action that is not ready goes
    // back to the front (plain queue) or to the back with a new serial (conditional queue), and
    // the answer is false, as for an empty queue.
    bool ProcessOne();
    // Runs up to `count` actions, yielding after each; stops at the first that is not ready.
    void Pump(int32_t count);
    // A waited-on action has run: keeps a counted reference to it for collection by serial (the
    // oldest goes past 64), makes its serial the last completed one, marks it done and wakes the
    // waiters. Recorded before done is set, so a waiter that sees done finds it by serial.
    void NotifyCompleted(MTQueuedAction* action);
    // Wakes every thread waiting on this queue; each re-checks its own action.
    void WakeWaiters();
    // Looks the completed list up from the newest: 1 found and done (`*ppOutResult` is its
    // GetResult), 2 found and not done, 0 not found. `pOutAction` keeps the action alive.
    int32_t FindCompleted(int32_t serial, Ptr<MTQueuedAction>* pOutAction, void** ppOutResult);
    // Drops every pending and completed action without running it; waiters of dropped actions
    // wake and return.
    void Clear();

    // The busy-handle set (ordered by resource name). Mark inserts; Free removes the handle
    // when present and wakes the threads waiting for it; WaitUntilHandleFree blocks until the
    // handle is absent.
    void MarkHandleBusy(const HandleBase& handle);
    void MarkHandleFree(const HandleBase& handle);
    bool IsHandleBusy(const HandleBase& handle);
    void WaitUntilHandleFree(const HandleBase& handle);

    int32_t GetMode() const { return mMode; }
    int32_t GetPendingCount();
    int32_t GetCompletedCount();
    int32_t GetLastCompletedSerial();

private:
    using ActionList = std::deque<Ptr<MTQueuedAction>, StdAllocator<Ptr<MTQueuedAction>>>;
    using HandleList = std::vector<HandleBase, StdAllocator<HandleBase>>;

    bool IsPendingEmpty();

    ActionList mPending;
    ActionList mCompleted;
    int32_t mLastCompletedSerial = -1;
    int32_t mMode;
    SyncMonitor mCompletion;
    SyncMonitor mHandleReleased;
    HandleList mBusyHandles;
    CriticalSection mPendingLock;
    CriticalSection mCompletedLock;
    CriticalSection mBusyLock;
};

// Makes the serial lock and both queues and installs the record hook that hands loads needed
// off the main thread to the plain queue. Called once during engine start-up.
void MTQueuedActions_Initialize();
// Engine shutdown: removes the record hook (loads off the main thread then run where they are
// asked), and empties the pending and completed lists of the plain then the conditional queue
// without running anything, waking every waiter.
void MTQueuedActions_Clear();
// Main thread: runs every ready action of the plain queue, so that threads waiting for the
// main thread go on (used while the main thread itself waits for the workers).
void MTQueuedActions_ServeWaiting();
// Pump on the plain or conditional queue.
void MTQueuedActions_PumpPlain(int32_t count);
void MTQueuedActions_PumpConditional(int32_t count);
// One frame's pumping: the conditional queue once, then the plain queue five times, six
// actions each.
void MTQueuedActions_PumpFrame();
// On the main thread with a condition that holds: runs the action at once (no serial, not
// recorded). Otherwise gives the action the condition and pushes it on the conditional queue
// without waiting.
void MTQueuedActions_QueueWithCondition(const Ptr<MTQueuedAction>& action, Ptr<MTQACondition> condition);
// QueueWithCondition with an always-true condition.
void MTQueuedActions_QueueAlways(const Ptr<MTQueuedAction>& action);
// Push without waiting.
void MTQueuedActions_QueueNoWait(MTQueuedActionQueue& queue, const Ptr<MTQueuedAction>& action);
// Takes the next serial of the process-wide counter.
int32_t MTQueuedActions_NextSerial();
// Stores the next serial in the action.
void MTQueuedActions_AssignSerial(MTQueuedAction* action);
// The result block of the completed action with that serial on the plain queue, null when it
// is not found (more than 64 completions later) or not done. `pOutAction` keeps it alive.
void* MTQueuedActions_GetCompletedResult(Ptr<MTQueuedAction>* pOutAction, int32_t serial);
// Main thread: pumps the plain queue with count 64. Other threads: queue an EnsureSkip and
// wait, which returns once every action queued before it has run.
void MTQueuedActions_Flush();
// Main thread: HandleBase::Revert. Other threads: queue an EnsureHandleObjectInfoReverted and
// wait. Nothing for a null handle pointer.
void MTQueuedActions_RevertHandle(HandleBase* handle, int32_t userWord);
