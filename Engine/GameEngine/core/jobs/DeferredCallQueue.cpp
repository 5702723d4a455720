#include "core/jobs/DeferredCallQueue.h"

#include <new>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/EventPool.h"
#include "core/jobs/JobScheduler.h"
#include "os/sync/SyncMonitor.h"
#include "os/threads/ThreadYield.h"

namespace {

CriticalSection sGlobalLock{4000};
std::atomic<DeferredCallQueue*> sQueue{nullptr};
// A queue whose completions did not come at shutdown: kept reachable, never destroyed.
DeferredCallQueue* spAbandonedQueue = nullptr;

// What a waiting CompleteNow leaves in the completion word: a pooled event, or a flag it
// polls when the pool cannot lend one.
struct CompletionWaiter {
    PooledEventHandle mEvent;
    std::atomic<bool> mbDone{false};

    void Wait() {
        if (mEvent.IsValid()) {
            EventPool::Wait(mEvent);
            return;
        }
        while (!mbDone.load(std::memory_order_acquire))
            SleepMilliseconds(1);
    }
    // The last touch of the waiter by the completing thread.
    void Signal() {
        const PooledEventHandle event = mEvent;
        if (event.IsValid())
            EventPool::Set(event);
        else
            mbDone.store(true, std::memory_order_release);
    }
};

// Woken whenever a call has run or a job completion has been handed over: waiters re-check
// their own condition, so nobody polls.
SyncMonitor& DeferredCallProgress() {
    static SyncMonitor sProgress;
    return sProgress;
}

void DeferredCallNotifyProgress() {
    SyncMonitor& progress = DeferredCallProgress();
    SyncMonitorGuard guard(progress);
    progress.NotifyAll();
}

bool IsLane(int32_t lane) {
    return lane >= 0 && lane < DeferredCallQueue::kLaneCount;
}

}  // namespace

DeferredCall::DeferredCall(DeferredCallQueue* queue, Callback callback, void* user, const JobHandleBase& jobs,
                           int32_t lane)
    : mpCallback(callback), mpUser(user), mpQueue(queue), mJobs(jobs), mLane(lane) {}

void DeferredCall::ModifyRefCount(int32_t delta) {
    if (mRefCount.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        delete this;
}

DeferredCallQueue::DeferredCallQueue(JobScheduler* scheduler) : mpScheduler(scheduler) {}

DeferredCallQueue::~DeferredCallQueue() {
    // A completion still to come would find the queue gone.
    {
        SyncMonitor& progress = DeferredCallProgress();
        SyncMonitorGuard guard(progress);
        progress.WaitFor(kWaitForever, [this] { return mPendingCompletions.load(std::memory_order_acquire) <= 0; });
    }
    for (Lane& lane : mLanes) {
        CriticalSectionGuard guard(lane.mLock);
        while (DeferredCall* call = lane.mpOldest) {
            Unlink(lane, call);
            if (call->mpCallback.exchange(nullptr, std::memory_order_acq_rel) != nullptr) {
                call->mbDone.store(true, std::memory_order_release);
                PtrModifyRefCount(call, -1);  // not run: only the queue's reference goes
            }
        }
    }
    DeferredCallNotifyProgress();
}

bool DeferredCallQueue::Create() {
    CriticalSectionGuard guard(sGlobalLock);
    if (sQueue.load(std::memory_order_acquire) != nullptr)
        return true;
    DeferredCallQueue* queue = new (std::nothrow) DeferredCallQueue();
    if (queue == nullptr)
        return false;
    sQueue.store(queue, std::memory_order_release);
    return true;
}

void DeferredCallQueue::Destroy(uint32_t milliseconds) {
    CriticalSectionGuard guard(sGlobalLock);
    DeferredCallQueue* queue = sQueue.exchange(nullptr, std::memory_order_acq_rel);
    if (queue == nullptr)
        return;
    // A job stuck at shutdown must not hold the quit: its completion keeps the queue instead.
    if (!queue->WaitForCompletions(milliseconds)) {
        ConsolePrintf("Deferred calls: %d call%s still waited for jobs after %u ms; the queue is abandoned\n",
                      queue->GetPendingCompletionCount(), queue->GetPendingCompletionCount() == 1 ? "" : "s",
                      unsigned(milliseconds));
        spAbandonedQueue = queue;
        return;
    }
    delete queue;
}

bool DeferredCallQueue::WaitForCompletions(uint32_t milliseconds) {
    SyncMonitor& progress = DeferredCallProgress();
    SyncMonitorGuard guard(progress);
    return progress.WaitFor(milliseconds, [this] { return mPendingCompletions.load(std::memory_order_acquire) <= 0; });
}

DeferredCallQueue* DeferredCallQueue::Get() {
    return sQueue.load(std::memory_order_acquire);
}

JobScheduler* DeferredCallQueue::GetScheduler() const {
    return mpScheduler != nullptr ? mpScheduler : JobScheduler::Get();
}

void DeferredCallQueue::QueueAfterJobs(Ptr<DeferredCall>& holder, const JobHandleBase& jobs,
                                       DeferredCall::Callback callback, void* user, int32_t lane) {
    if (callback == nullptr) {
        holder = nullptr;
        KV_ERROR_MSG("Deferred calls: no callback to call on lane %d", lane);
        return;
    }
    DeferredCall* call = new (std::nothrow) DeferredCall(this, callback, user, jobs, lane);
    if (call == nullptr) {
        holder = nullptr;
        KV_ERROR_MSG("Deferred calls: out of memory for a call on lane %d; it will not run", lane);
        return;
    }
    holder = call;  // the record now carries the queue's reference and the holder's
    if (!IsLane(lane))
        return;  // no lane drains it: it waits for its holder's CompleteNow
    JobScheduler* scheduler = GetScheduler();
    if (scheduler == nullptr && !jobs.IsComplete()) {
        KV_ERROR_MSG("Deferred calls: no job scheduler to wait with; the call on lane %d waits for CompleteNow", lane);
        return;
    }
    call->mbCompletionComes = true;
    mPendingCompletions.fetch_add(1, std::memory_order_acq_rel);
    if (scheduler != nullptr)
        scheduler->CallWhenComplete(jobs, &OnJobsComplete, call);
    else
        OnJobsComplete(call, 0);  // nothing pending
}

Job* DeferredCallQueue::OnJobsComplete(void* user, int32_t) {
    DeferredCall* call = static_cast<DeferredCall*>(user);
    DeferredCallQueue* queue = call->mpQueue;
    queue->PutOnLane(call);
    queue->mPendingCompletions.fetch_sub(1, std::memory_order_acq_rel);
    DeferredCallNotifyProgress();  // the queue may be gone once its destructor saw the count
    return nullptr;
}

void DeferredCallQueue::PutOnLane(DeferredCall* call) {
    Lane& lane = mLanes[call->mLane];
    uint64_t word = call->mCompletion.load(std::memory_order_acquire);
    if (word < 4) {
        CriticalSectionGuard guard(lane.mLock);
        call->mbQueued.store(true, std::memory_order_relaxed);
        // A CompleteNow may put its waiter in the word meanwhile; it then takes the call off
        // the lane again.
        while (word < 4 && !call->mCompletion.compare_exchange_weak(word, 1, std::memory_order_acq_rel,
                                                                    std::memory_order_acquire)) {
        }
        call->mpOlder = lane.mpNewest;
        call->mpNewer = nullptr;
        if (lane.mpNewest != nullptr)
            lane.mpNewest->mpNewer = call;
        else
            lane.mpOldest = call;
        lane.mpNewest = call;
        call->mbOnLane = true;
        ++lane.mCount;
    }
    if (word > 3)
        reinterpret_cast<CompletionWaiter*>(word)->Signal();
}

void DeferredCallQueue::Unlink(Lane& lane, DeferredCall* call) {
    if (call->mpOlder != nullptr)
        call->mpOlder->mpNewer = call->mpNewer;
    else
        lane.mpOldest = call->mpNewer;
    if (call->mpNewer != nullptr)
        call->mpNewer->mpOlder = call->mpOlder;
    else
        lane.mpNewest = call->mpOlder;
    call->mpOlder = call->mpNewer = nullptr;
    call->mbOnLane = false;
    --lane.mCount;
}

bool DeferredCallQueue::RunCall(DeferredCall* call) {
    const DeferredCall::Callback callback = call->mpCallback.exchange(nullptr, std::memory_order_acq_rel);
    if (callback == nullptr)
        return false;
    callback(call->mpUser);
    call->mbDone.store(true, std::memory_order_release);
    DeferredCallNotifyProgress();
    PtrModifyRefCount(call, -1);  // the queue's reference; the record may be gone now
    return true;
}

void DeferredCallQueue::Drain(int32_t lane) {
    if (!IsLane(lane))
        return;
    Lane& calls = mLanes[lane];
    for (;;) {
        DeferredCall* call;
        {
            CriticalSectionGuard guard(calls.mLock);
            call = calls.mpOldest;
            if (call == nullptr)
                return;
            Unlink(calls, call);
        }
        RunCall(call);
    }
}

void DeferredCallQueue::CompleteNow(Ptr<DeferredCall>& holder, int32_t) {
    DeferredCall* call = holder.Get();
    if (call == nullptr || call->IsDone())
        return;
    if (!call->mbCompletionComes) {
        // No completion comes for it: wait for its jobs here.
        if (JobScheduler* scheduler = GetScheduler())
            scheduler->Wait(call->mJobs);
        RunOrAwait(call);
        return;
    }
    CompletionWaiter waiter;
    bool borrowed = false;
    bool installed = false;
    uint64_t word = call->mCompletion.load(std::memory_order_acquire);
    while (word == 0) {
        if (!borrowed) {
            waiter.mEvent = EventPool::Acquire();
            borrowed = true;
        }
        if (call->mCompletion.compare_exchange_weak(word, reinterpret_cast<uint64_t>(&waiter),
                                                    std::memory_order_acq_rel, std::memory_order_acquire))
            installed = true;
    }
    if (installed)
        waiter.Wait();
    if (borrowed)
        EventPool::Release(waiter.mEvent);
    if (!installed && word > 3) {
        // Another CompleteNow waits for this call and runs it once the jobs are done.
        AwaitDone(call);
        return;
    }
    if (call->mbQueued.load(std::memory_order_acquire)) {
        Lane& lane = mLanes[call->mLane];
        CriticalSectionGuard guard(lane.mLock);
        if (call->mbOnLane)
            Unlink(lane, call);
    }
    RunOrAwait(call);
}

void DeferredCallQueue::RunOrAwait(DeferredCall* call) {
    if (!RunCall(call))
        AwaitDone(call);  // a drain or another CompleteNow runs it right now
}

void DeferredCallQueue::AwaitDone(DeferredCall* call) {
    SyncMonitor& progress = DeferredCallProgress();
    SyncMonitorGuard guard(progress);
    progress.WaitFor(kWaitForever, [call] { return call->IsDone(); });
}

void DeferredCallQueue::CompleteNowIfSet(Ptr<DeferredCall>& holder, int32_t lane) {
    if (holder)
        CompleteNow(holder, lane);
}

int32_t DeferredCallQueue::GetQueuedCount(int32_t lane) const {
    if (!IsLane(lane))
        return 0;
    CriticalSectionGuard guard(mLanes[lane].mLock);
    return mLanes[lane].mCount;
}
