#pragma once
// Brings the completion of background jobs back to a chosen thread. A caller hands over a
// job handle, a callback and a user pointer and names a lane; once every job of the handle
// has completed, the call is put on that lane, and the thread that drains the lane runs it.
// Lane 0 is drained on the main thread (once per frame and at points that must see pending
// completions first); lane 1 by the render thread once per pass of its loop.
//
// Callers hold the call through Ptr<DeferredCall>; the queue keeps a reference of its own
// until the call has run. A holder can also force the call to run at once (CompleteNow).
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"
#include "core/base/Ptr.h"
#include "os/sync/CriticalSection.h"

class DeferredCallQueue;
class Job;
class JobScheduler;

// One call waiting for its jobs. Created by DeferredCallQueue::QueueAfterJobs only.
class DeferredCall {
public:
    using Callback = void (*)(void* user);

    DeferredCall(const DeferredCall&) = delete;
    DeferredCall& operator=(const DeferredCall&) = delete;

    // Whether the call is over: it has run, or was dropped unrun with its queue.
    bool IsDone() const { return mbDone.load(std::memory_order_acquire); }
    int32_t GetLane() const { return mLane; }
    const JobHandleBase& GetJobs() const { return mJobs; }
    int32_t GetRefCount() const { return mRefCount.load(std::memory_order_acquire); }

    // The reference count behind Ptr<DeferredCall>; at zero the record releases its jobs and
    // is freed.
    friend void PtrModifyRefCount(DeferredCall* call, int delta) { call->ModifyRefCount(delta); }

private:
    friend class DeferredCallQueue;

    DeferredCall(DeferredCallQueue* queue, Callback callback, void* user, const JobHandleBase& jobs, int32_t lane);
    ~DeferredCall() = default;
    void ModifyRefCount(int32_t delta);

    DeferredCall* mpOlder = nullptr;  // lane links, under the lane's lock
    DeferredCall* mpNewer = nullptr;
    std::atomic<Callback> mpCallback;   // taken (null) by the thread that runs the call
    std::atomic<bool> mbDone{false};    // the callback has returned
    void* mpUser;
    DeferredCallQueue* mpQueue;
    JobHandleBase mJobs;
    std::atomic<int32_t> mRefCount{1};  // the queue's own, dropped when the call runs
    // 0 while the jobs are pending, 1 once they have completed; above 3 the address of the
    // record of a CompleteNow waiting for them.
    std::atomic<uint64_t> mCompletion{0};
    std::atomic<bool> mbQueued{false};  // the completion took the lane's lock to queue it
    bool mbOnLane = false;              // in the lane's list, under the lane's lock
    bool mbCompletionComes = false;     // the scheduler will put it on its lane
    int32_t mLane;
};

class DeferredCallQueue {
public:
    static constexpr int32_t kLaneCount = 2;

    // How long Destroy gives the completions still to come at shutdown.
    static constexpr uint32_t kShutdownWaitMs = 5000;

    // A queue whose waits and completions go through `scheduler` (the global scheduler when
    // null, looked up when needed).
    explicit DeferredCallQueue(JobScheduler* scheduler = nullptr);
    // Waits for the completions still to come, then forgets the calls still queued without
    // running them. The owner asks WaitForCompletions first when the end must not hang.
    ~DeferredCallQueue();
    DeferredCallQueue(const DeferredCallQueue&) = delete;
    DeferredCallQueue& operator=(const DeferredCallQueue&) = delete;

    // Creates the global queue when there is none (engine start, after the job scheduler).
    // False when it cannot be allocated.
    static bool Create();
    // Destroys the global queue, if any. When completions of its calls have not come within
    // `milliseconds` (a job that never completes), the queue is named on the console and
    // abandoned instead: those completions would still reach it, so it lives on, unreleased.
    static void Destroy(uint32_t milliseconds = kShutdownWaitMs);
    // The global queue, or null.
    static DeferredCallQueue* Get();

    // Creates a call of callback(user), stores it in `holder`, and puts it on `lane` once
    // every job of `jobs` has completed (at once when they all have, or the handle is empty).
    // For a lane other than 0 and 1 the call stays pending, silently: no drain runs it, only
    // CompleteNow. Without a callback, or when the record cannot be allocated,
    // it prints a message and leaves the holder empty.
    void QueueAfterJobs(Ptr<DeferredCall>& holder, const JobHandleBase& jobs, DeferredCall::Callback callback,
                        void* user, int32_t lane);
    // Runs every call on `lane`, oldest first, until the lane is empty; calls queued while it
    // drains run too. Callbacks run without the lane's lock. Other lanes are ignored.
    void Drain(int32_t lane);
    // Makes sure the held call has run when it returns: waits for its jobs when needed, takes
    // it off its lane and runs it on the calling thread; a call already run is left alone.
    // The call's own lane is used; `lane` is only the caller's statement of it.
    void CompleteNow(Ptr<DeferredCall>& holder, int32_t lane);
    // CompleteNow when the holder is not empty.
    void CompleteNowIfSet(Ptr<DeferredCall>& holder, int32_t lane);

    // Waits at most `milliseconds` until no completion of a call is still to come (the jobs of
    // every call queued on lane 0 or 1 have completed); false when some still are.
    bool WaitForCompletions(uint32_t milliseconds);
    // Completions still to come.
    int32_t GetPendingCompletionCount() const { return mPendingCompletions.load(std::memory_order_acquire); }

    // Calls queued on the lane now (0 for a lane out of range).
    int32_t GetQueuedCount(int32_t lane) const;

private:
    struct Lane {
        mutable CriticalSection mLock{4000};
        int32_t mCount = 0;
        DeferredCall* mpOldest = nullptr;
        DeferredCall* mpNewest = nullptr;
    };

    static Job* OnJobsComplete(void* user, int32_t result);
    void PutOnLane(DeferredCall* call);
    // Runs the call unless another thread took it, then drops the queue's reference. False
    // when another thread took it.
    static bool RunCall(DeferredCall* call);
    // RunCall, or, when another thread runs the call, waits until it is done (the caller holds
    // the record).
    static void RunOrAwait(DeferredCall* call);
    static void AwaitDone(DeferredCall* call);
    static void Unlink(Lane& lane, DeferredCall* call);
    JobScheduler* GetScheduler() const;

    Lane mLanes[kLaneCount];
    JobScheduler* mpScheduler;
    std::atomic<int32_t> mPendingCompletions{0};
};
