/*
 * Runs jobs on groups of worker threads, with a limit on how many jobs of each lane run at once. A
 * submitted job either gets a worker at once through EnqueueLocked or goes into a priority queue.
 * When a job ends, Complete informs its waiters and FillCapacity gives the freed place to a
 * resumable waiter or to the best queued job. Queues, lists and running counts are shared and
 * change under mLock; semaphores are normally posted after that lock is left. Dependent jobs and
 * waits hang on wait counters, whose last arrival decides who goes on.
 */
#include "core/jobs/JobScheduler.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>

#include "core/memory/EngineHeap.h"
#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/threads/EventPool.h"
#include "core/memory/NeverDestroyed.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadData.h"
#include "os/sync/PlatformEvent.h"
#include "os/threads/SystemThread.h"
#include "os/system/SystemInfo.h"
#include "os/threads/ThreadYield.h"

namespace {

// A waiter links at most this many nodes at once, on its own stack; larger handles are
// waited for in chunks, so waiting never allocates.
constexpr uint32_t kWaitChunk = 64;
// Flags that count against a limit of their own besides the lane's; LaneOf sends jobs with either
// flag to lane 1.
constexpr uint32_t kKindMask = eJobFlag_Limited | eJobFlag_Device;
// Jobs that the rendering thread may have to help along while it waits: device jobs and those that
// depend on one.
constexpr uint32_t kDeviceMask = eJobFlag_Device | eJobFlag_DependsOnDevice;

CriticalSection sSchedulerGlobalLock{4000};
std::atomic<JobScheduler*> sScheduler{nullptr};
// A scheduler whose workers did not end at shutdown, kept while they may still use it.
JobScheduler* spAbandonedScheduler = nullptr;
std::atomic<JobScheduler::RenderingThreadQuery> sRenderingThreadQuery{nullptr};
// Set for as long as WorkerMain runs, so Wait and RunNow recognise a call from inside a job
// without being handed the worker.
thread_local JobWorker* tCurrentWorker = nullptr;

// The render thread, and the main thread while rendering has no thread of its own.
bool DefaultIsRenderingThread() {
    const ThreadData* record = ThreadData::PeekCurrent();
    return record != nullptr && (record->mRole == eThreadRole_Render || record->mRole == eThreadRole_Main);
}

// Holds the scheduler's lock. A thread that finds it taken first spins a little before it
// sleeps: the lock is held for short moments only, by workers that have just finished a job
// and the threads submitting new ones. A holder that keeps it longer has most likely lost its
// processor, and spinning on would only keep it from getting one back.
constexpr int32_t kLockSpins = 100;

class SchedulerLockGuard {
public:
    explicit SchedulerLockGuard(CriticalSection& lock) : mLock(lock) {
        for (int32_t spin = 0; spin < kLockSpins; ++spin) {
            if (lock.TryEnter())
                return;
            PauseProcessor();
        }
        lock.Enter();
    }
    ~SchedulerLockGuard() { mLock.Leave(); }
    SchedulerLockGuard(const SchedulerLockGuard&) = delete;
    SchedulerLockGuard& operator=(const SchedulerLockGuard&) = delete;

private:
    CriticalSection& mLock;
};

// Spinning on the rendering thread: pause, then yield, then sleep.
void BackOff(uint32_t emptyPolls) {
    // Polls 0 to 999 only pause, 1000 to 1009 yield, 1010 to 1019 sleep for 0 ms, and from 1020 on
    // each poll sleeps for 1 ms, so a long wait stops keeping a processor busy.
    if (emptyPolls < 1000)
        PauseProcessor();
    else if (emptyPolls < 1010)
        YieldThread();
    else if (emptyPolls < 1020)
        SleepMilliseconds(0);
    else
        SleepMilliseconds(1);
}

// Stands for work that finished at once.
class CompletedJob final : public Job {
public:
    explicit CompletedJob(int32_t result) : Job(eJobFlag_Static, kDefaultLane, JobPriority{}) { SetResult(result); }
    Job* Execute(JobWorker*) override { return nullptr; }
};

// Holds one place of a paused lane until the lane is resumed.
class PauseJob final : public Job {
public:
    PauseJob(std::atomic<int32_t>* counter, PlatformEvent* paused, PlatformEvent* resume, int32_t lane)
        : Job(eJobFlag_Static, lane, JobPriority{1, 0.0f, 0}), mpCounter(counter), mpPaused(paused), mpResume(resume) {}

    Job* Execute(JobWorker*) override {
        // fetch_sub returns the old count, so the job that sees 1 is the last to arrive: by then
        // every place of the lane is held and the pausing thread can go on.
        if (mpCounter->fetch_sub(1, std::memory_order_acq_rel) == 1)
            mpPaused->Set();
        // Blocking the worker here is what keeps the lane's place taken; waiting through the
        // scheduler would give the place back.
        mpResume->WaitInfinite();
        SetResult(kResultSuccess);
        return nullptr;
    }

private:
    std::atomic<int32_t>* mpCounter;
    PlatformEvent* mpPaused;
    PlatformEvent* mpResume;
};
static_assert(sizeof(PauseJob) <= JobThreadGroup::kPauseBlockSize);

// What a thread other than a worker waits on: a pooled event, or its own condition variable
// when there is no pool (or the pool cannot lend an event).
struct EventWaiter {
    PooledEventHandle mEvent;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mbDone = false;

    void Wait() {
        if (mEvent.IsValid()) {
            EventPool::Wait(mEvent);
            EventPool::Reset(mEvent);
            return;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [this] { return mbDone; });
        mbDone = false;
    }

    // Notifies under the mutex: the waiter cannot see the flag, return and drop this object
    // before the signalling thread has let go of it.
    void Signal() {
        std::lock_guard<std::mutex> lock(mMutex);
        mbDone = true;
        mWake.notify_one();
    }
};

Job* SignalWaiter(void* user, int32_t) {
    EventWaiter* waiter = static_cast<EventWaiter*>(user);
    // Copied first, because the waiting thread may return and drop the waiter as soon as the event
    // is set.
    const PooledEventHandle event = waiter->mEvent;
    if (event.IsValid())
        EventPool::Set(event);  // the pool's event outlives the waiter
    else
        waiter->Signal();
    return nullptr;
}

// Links `count` nodes (from `start` in the handle) to the counter. True when the caller's own
// arrivals, for jobs found complete, brought the counter to zero.
bool LinkNodes(const JobHandleBase& handle, uint32_t start, uint32_t count, JobWaitCounter* counter,
               JobWaiterNode* nodes) {
    // The counter starts at `count` and cannot reach zero before the last job here is linked or
    // counted, so nodes and counter stay valid throughout the loop. After it they may be touched
    // only if the result is true. With three jobs of which one is already complete, one arrival is
    // made here and two come from Complete.
    bool last = false;
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i].mpCounter = counter;
        Job* job = handle.GetJob(start + i);
        // AddWaiter refuses a job that is already complete; nobody else will report that job to
        // this counter, so its arrival is made here.
        if (!job->AddWaiter(&nodes[i]) && counter->Arrive(job->GetResult()))
            last = true;
    }
    return last;
}

}  // namespace

// Semaphores of the workers handed a job or resumed while the lock was held; posted when the
// list goes out of scope, after the lock has been left. The worker that builds the list takes
// what it is handed itself, without a post.
class JobScheduler::WakeList {
public:
    explicit WakeList(JobWorker* self = nullptr) : mpSelf(self) {}
    ~WakeList() {
        for (int32_t i = 0; i < mCount; ++i)
            mWorkers[i]->mSemaphore.Post();
    }
    WakeList(const WakeList&) = delete;
    WakeList& operator=(const WakeList&) = delete;

    void Add(JobWorker* worker) {
        // The worker looks at its own mpJob before it would sleep. A post would stay in its
        // semaphore and later wake it with no job, which WorkerMain takes as the sign to end.
        if (worker == mpSelf)
            return;
        if (mCount == kCapacity)
            worker->mSemaphore.Post();  // rare: more starts at once than the list holds
        else
            mWorkers[mCount++] = worker;
    }

private:
    static constexpr int32_t kCapacity = 16;
    JobWorker* mpSelf;
    JobWorker* mWorkers[kCapacity] = {};
    int32_t mCount = 0;
};

// mNesting counts pauses that have not been resumed; only the first one queues pause jobs and only
// the last resume lets them go. mJobCount remembers how many were built in the groups' pause
// blocks.
struct JobScheduler::PauseRecord {
    CriticalSection mLock{4000};  // one PauseLane or ResumeLane of the lane at a time
    int32_t mNesting = 0;
    int32_t mJobCount = 0;
    std::atomic<int32_t> mCounter{0};
    PlatformEvent mPaused;
    PlatformEvent mResume;
};

JobScheduler* JobWorker::GetScheduler() const {
    return mpGroup != nullptr ? mpGroup->GetScheduler() : nullptr;
}

// ---- Construction and shutdown ----------------------------------------------------------

JobScheduler::JobScheduler(int32_t groupCount, ThreadFactory factory)
    : mpThreadFactory(factory != nullptr ? factory : &Thread::Create) {
    SystemInfo info;
    QuerySystemInfo(&info);
    mFirstProcessorGroup = info.mFirstProcessorGroup;
    // A count of zero or less asks for one group per processor, with the override taking
    // precedence.
    if (groupCount <= 0)
        groupCount = info.mProcessorCountOverride > 0 ? info.mProcessorCountOverride : info.mProcessorCount;
    if (groupCount < 1)
        groupCount = 1;

    mpPauses = new (std::nothrow) PauseRecord[kLaneCount];
    mpGroups = new (std::nothrow) JobThreadGroup[groupCount];
    if (mpPauses == nullptr || mpGroups == nullptr)
        return;  // no groups: Initialize reports the failure

    mGroupCount = groupCount;
    // Lanes 0 and 2 run one job at a time, lane 1 one per group. With 8 groups the limits are 1, 8
    // and 1, up to 16 limited jobs count as running at once, and the first set has 8 * 4 = 32
    // workers.
    mLaneMax[0] = 1;
    mLaneMax[1] = groupCount;
    mLaneMax[2] = 1;
    // A group runs one job of each class at a time. With several groups, lanes 0 and 2 share class
    // 0, so one group does not run both at once. With a single group lane 2 gets class 2, since
    // otherwise lanes 0 and 2 would exclude each other.
    mLaneClass[0] = 0;
    mLaneClass[1] = 1;
    mLaneClass[2] = groupCount == 1 ? 2 : 0;
    mWorkersPerGroup = groupCount == 1 ? 5 : 4;
    mLimitedMax = 2 * groupCount;

    for (int32_t g = 0; g < groupCount; ++g) {
        JobThreadGroup& group = mpGroups[g];
        group.mpScheduler = this;
        group.mIndex = g;
        for (JobList<JobThreadGroup>& list : mClassGroups)
            list.PushBack(&group);
        mIdleGroups.PushFront(&group);
    }
    mpWorkersStarted = new (std::nothrow) PlatformEvent(false);
    mpStarter = mpWorkersStarted != nullptr ? new (std::nothrow) SystemThread() : nullptr;
    if (mpStarter != nullptr && mpStarter->CreateSuspended(&StarterEntry, this, 0, "JobSchedStart")) {
        mpStarter->Release();
        return;
    }
    // No thread to start them: start them here.
    delete mpStarter;
    mpStarter = nullptr;
    StartWorkers();
}

void JobScheduler::StarterEntry(void* self) {
    static_cast<JobScheduler*>(self)->StartWorkers();
}

void JobScheduler::StartWorkers() {
    for (int32_t g = 0; g < mGroupCount; ++g) {
        JobThreadGroup& group = mpGroups[g];
        for (;;) {
            JobWorker* worker = nullptr;
            {
                // The worker's place is taken first: a spare started meanwhile takes the next.
                SchedulerLockGuard guard(mLock);
                if (group.mWorkerCount >= mWorkersPerGroup)
                    break;
                worker = &group.mWorkers[group.mWorkerCount];
                worker->mpGroup = &group;
                worker->mIndex = group.mWorkerCount;
                ++group.mWorkerCount;
            }
            // The thread is created outside the lock, so other threads can submit jobs meanwhile.
            // mpThread is stored afterwards under the lock; a place whose thread was refused stays
            // counted, with a null mpThread that later loops skip.
            Thread* thread = MakeWorkerThread(group, *worker);
            // Destruction runs in reverse order, so declaring the list before the guard leaves the
            // lock first and posts the semaphores second. Keep this order wherever the two appear
            // together.
            WakeList wakes;
            SchedulerLockGuard guard(mLock);
            worker->mpThread = thread;
            if (thread != nullptr) {
                group.mIdleWorkers.PushBack(worker);
                // Jobs may have been queued before this worker existed, so the new capacity is
                // offered to them at once.
                FillCapacity(wakes, &group);
            }
        }
    }
    if (mpWorkersStarted != nullptr)
        mpWorkersStarted->Set();
}

void JobScheduler::WaitForWorkersStarted() const {
    if (mpWorkersStarted != nullptr)
        mpWorkersStarted->WaitInfinite();
}

void JobScheduler::TellWorkersToEnd() {
    // Every worker of the first set exists (or was refused) before any is told to end.
    if (mpStarter != nullptr) {
        mpStarter->Join();
        delete mpStarter;
        mpStarter = nullptr;
    }
    delete mpWorkersStarted;
    mpWorkersStarted = nullptr;
    if (mpGroups == nullptr)
        return;
    // A lane still paused has workers blocked inside pause jobs; without this signal they would
    // not finish and could not be joined.
    for (int32_t lane = 0; lane < kLaneCount; ++lane) {
        if (mpPauses[lane].mNesting > 0)
            mpPauses[lane].mResume.Set();
    }
    WakeList wakes;
    SchedulerLockGuard guard(mLock);
    // The flag and the idle lists change in one hold of the lock: idle workers are told here, and
    // a busy one sees the flag in RunOnWorker when it finds no further job. No worker can fall
    // between the two.
    mbShuttingDown = true;
    for (int32_t g = 0; g < mGroupCount; ++g) {
        JobThreadGroup& group = mpGroups[g];
        while (JobWorker* worker = group.mIdleWorkers.Front()) {
            group.mIdleWorkers.Remove(worker);
            worker->mbExit = true;
            wakes.Add(worker);
        }
    }
}

bool JobScheduler::EndWorkers(uint32_t milliseconds) {
    TellWorkersToEnd();
    if (mpGroups == nullptr)
        return true;
    // The deadline is shared by all workers: with 500 ms and a first worker that takes 300, the
    // next has 200 left. Once it has passed, the rest are only polled with a wait of 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int32_t running = 0;
    for (int32_t g = 0; g < mGroupCount; ++g) {
        for (int32_t i = 0; i < mpGroups[g].mWorkerCount; ++i) {
            Thread* thread = mpGroups[g].mWorkers[i].mpThread;
            if (thread == nullptr)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!thread->WaitFor(uint32_t(std::max<int64_t>(0, left.count()))))
                ++running;
        }
    }
    if (running > 0)
        ConsolePrintf("Jobs: %d job scheduler worker%s did not end within %u ms; abandoned with the scheduler\n", running,
                      running == 1 ? "" : "s", unsigned(milliseconds));
    return running == 0;
}

JobScheduler::~JobScheduler() {
    TellWorkersToEnd();
    if (mpGroups != nullptr) {
        // Busy workers finish what is queued, then end on their own.
        for (int32_t g = 0; g < mGroupCount; ++g) {
            JobThreadGroup& group = mpGroups[g];
            for (int32_t i = 0; i < group.mWorkerCount; ++i) {
                JobWorker& worker = group.mWorkers[i];
                if (worker.mpThread != nullptr) {
                    worker.mpThread->Join();
                    delete worker.mpThread;
                    worker.mpThread = nullptr;
                }
            }
        }
        // Nothing runs jobs any more: whatever is still queued fails.
        for (;;) {
            // Failing a job can make its dependents ready, and with no worker left they land in
            // the queues again, so the queues are searched afresh until all are empty. The lock is
            // left before FailJob, because completing a job can take it again.
            Job* job = nullptr;
            {
                SchedulerLockGuard guard(mLock);
                for (PriorityQueue<Job, CompareJob>& queue : mQueues) {
                    if ((job = queue.Pop()) != nullptr)
                        break;
                }
            }
            if (job == nullptr)
                break;
            job->mState &= ~uint32_t(eJobState_Queued);
            FailJob(job);
        }
        for (int32_t lane = 0; lane < kLaneCount; ++lane) {
            PauseRecord& record = mpPauses[lane];
            for (int32_t i = 0; record.mNesting > 0 && i < record.mJobCount; ++i)
                std::launder(reinterpret_cast<PauseJob*>(mpGroups[i].mPauseBlocks[lane]))->~PauseJob();
        }
    }
    delete[] mpGroups;
    delete[] mpPauses;
}

bool JobScheduler::Initialize(int32_t groupCount) {
    CriticalSectionGuard guard(sSchedulerGlobalLock);
    // A second call succeeds and leaves the running scheduler as it is, whatever group count it
    // asks for.
    if (sScheduler.load(std::memory_order_acquire) != nullptr)
        return true;
    JobScheduler* scheduler = new (std::nothrow) JobScheduler(groupCount);
    if (scheduler == nullptr)
        return false;
    if (scheduler->mGroupCount == 0) {
        delete scheduler;
        return false;
    }
    sScheduler.store(scheduler, std::memory_order_release);
    return true;
}

void JobScheduler::Shutdown() {
    CriticalSectionGuard guard(sSchedulerGlobalLock);
    // The pointer is cleared before the workers are told to end, so Get gives null from here on
    // and no new caller gets hold of a scheduler that is going away.
    JobScheduler* scheduler = sScheduler.exchange(nullptr, std::memory_order_acq_rel);
    if (scheduler == nullptr)
        return;
    // A worker stuck in its job keeps the scheduler it uses: the quit goes on without it.
    if (!scheduler->EndWorkers(kShutdownLimitMilliseconds)) {
        spAbandonedScheduler = scheduler;
        return;
    }
    delete scheduler;
}

JobScheduler* JobScheduler::Get() {
    return sScheduler.load(std::memory_order_acquire);
}

bool JobScheduler::StartWorkerThread(JobThreadGroup& group, JobWorker& worker) {
    worker.mpThread = MakeWorkerThread(group, worker);
    return worker.mpThread != nullptr;
}

Thread* JobScheduler::MakeWorkerThread(JobThreadGroup& group, JobWorker& worker) {
    char name[32];
    // The second worker of group 3 is named JobSched3b. The buffer lives only for this call, so
    // the factory must be done with the name when it returns.
    std::snprintf(name, sizeof(name), "JobSched%u%c", unsigned(group.mIndex), char('a' + worker.mIndex));
    ThreadParams params;
    params.mName = name;
    params.mpEntry = &WorkerEntry;
    params.mpArgument = &worker;
    params.mRole = eThreadRole_Other;
    params.mPriorityHint = 2;
    params.mProcessorHint = group.mIndex;
    params.mStackSize = kWorkerStackSize;
    params.mScratchSize = kWorkerScratchSize;
    return mpThreadFactory(params);
}

// ---- Workers ----------------------------------------------------------------------------

void JobScheduler::WorkerEntry(void* argument) {
    JobWorker* worker = static_cast<JobWorker*>(argument);
    worker->GetScheduler()->WorkerMain(worker);
}

void JobScheduler::WorkerMain(JobWorker* worker) {
    tCurrentWorker = worker;
    for (;;) {
        // A post means either a job in mpJob or an order to end. A job is stored before the post,
        // so a worker that wakes without one leaves the loop.
        worker->mSemaphore.Wait();
        if (worker->mbExit || worker->mpJob == nullptr)
            break;
        RunOnWorker(worker, worker->mpJob);
        if (worker->mbExit)
            break;
    }
    tCurrentWorker = nullptr;
}

void JobScheduler::RunOnWorker(JobWorker* worker, Job* job) {
    while (job != nullptr) {
        Job* next = job->Execute(worker);
        if (next == job)
            continue;  // not finished: run it again at once
        if (next != nullptr) {
            AdoptReturnedJob(next);
            if (RejectBadLane(next))
                next = nullptr;
        }
        // Completion comes before the place is given up, so that a job this one made ready can run
        // next on the same worker without going through a queue.
        Job* continuation = Complete(job, next, true);

        WakeList wakes(worker);
        SchedulerLockGuard guard(mLock);
        JobThreadGroup* group = worker->mpGroup;
        const int32_t lane = worker->mLane;
        // mKind was recorded when the job started; the job itself may be deleted by now, so its
        // flags cannot be read.
        ReleaseKind(group, worker->mKind);
        worker->mKind = 0;
        worker->mpJob = nullptr;
        job = nullptr;
        if (continuation != nullptr) {
            const int32_t nextLane = LaneOf(continuation);
            // The worker's own place is still counted, so being at the limit is allowed: in a lane
            // of one it is 1 <= 1. The kind was released above, so one limited job can follow
            // another even when the limit had been reached.
            if (nextLane == lane && KindAllowed(continuation) && mLaneRunning[lane] <= mLaneMax[lane]) {
                StartOn(worker, continuation, lane);  // keeps its place
                job = continuation;
            } else {
                ReleasePlace(worker);
                if (CanAdmit(continuation, nextLane) && GroupCanTake(*group, continuation, nextLane)) {
                    TakePlace(*group, nextLane);  // moves to the continuation's lane
                    StartOn(worker, continuation, nextLane);
                    job = continuation;
                } else {
                    EnqueueLocked(continuation, wakes);
                }
            }
        } else {
            ReleasePlace(worker);
        }
        // The worker joins the idle list before FillCapacity runs, so it can be handed the best
        // queued job itself. Its WakeList skips the post for it, and the loop picks the job up
        // from mpJob.
        if (job == nullptr)
            MakeIdle(worker);
        FillCapacity(wakes, group);
        if (job == nullptr && worker->mpJob != nullptr)
            job = worker->mpJob;  // the best queued job, taken without sleeping
        // The worker is on the idle list again, but TellWorkersToEnd has already gone through that
        // list, so the worker has to end itself.
        if (job == nullptr && mbShuttingDown) {
            group->mIdleWorkers.Remove(worker);
            worker->mbExit = true;
        }
    }
}

// ---- Completion -------------------------------------------------------------------------

Job* JobScheduler::Complete(Job* job, Job* proposed, bool mayContinue) {
    if ((job->mFlags & eJobFlag_KeepDependencyHandle) == 0 && !job->mDependencies.IsEmpty()) {
        // The handle is moved out under the lock but released after it, because dropping the last
        // reference can delete jobs.
        JobHandleBase dependencies;
        {
            SchedulerLockGuard guard(mLock);  // RaisePriority walks stored dependencies
            dependencies = static_cast<JobHandleBase&&>(job->mDependencies);
        }
    }
    const int32_t result = job->GetResult();
    // A static job may live on the stack of a thread that returns as soon as it sees the job
    // complete: nothing of it is read after that.
    const bool counted = !job->IsStatic();
    // From this call on AddWaiter refuses the job, so each waiter is either in the list returned
    // here or counts the job itself in LinkNodes.
    JobWaiterNode* node = job->TakeWaitersAndComplete();
    if (counted)
        job->ReleaseSchedulerReference();  // the job may be gone from here on

    Job* continuation = proposed;
    if (!mayContinue && continuation != nullptr) {
        SubmitReady(continuation);
        continuation = nullptr;
    }
    while (node != nullptr) {
        JobWaiterNode* next = node->mpNext;  // the node may be gone once it has arrived
        JobWaitCounter* counter = node->mpCounter;
        node = next;
        if (!counter->Arrive(result))
            continue;
        // All that is needed is read before the callback, because the counter may vanish during
        // it: it can sit on the stack of a thread that the callback wakes, or inside a job that
        // the callback fails. Only a counter owned by the scheduler is sure to remain, and it is
        // freed below.
        const JobWaitCallback callback = counter->GetCallback();
        void* user = counter->GetUser();
        const JobWaitCounter::Owner owner = counter->GetOwner();
        JobWaiterNode* nodes = counter->GetNodes();
        Job* ready = callback(user, counter->GetLargestResult());
        if (owner == JobWaitCounter::Owner::Scheduler) {
            EngineHeap::Free(counter);  // allocated with its nodes
            if (ready != nullptr)
                AdoptReturnedJob(ready);
        } else if (owner == JobWaitCounter::Owner::Job) {
            EngineHeap::Free(nodes);
        }
        if (ready == nullptr)
            continue;
        if (!mayContinue) {
            SubmitReady(ready);
        } else if (continuation == nullptr) {
            continuation = ready;
        } else {
            // Of several jobs made ready, the best stays as the continuation and the others are
            // submitted. If jobs with priorities 1, 5 and 3 become ready in turn, 1 gives way to
            // 5, 3 is submitted, and the job with 5 is returned.
            bool better;
            {
                SchedulerLockGuard guard(mLock);  // priorities change under the lock
                better = CompareJob()(ready, continuation);
            }
            if (better) {
                SubmitReady(continuation);
                continuation = ready;
            } else {
                SubmitReady(ready);
            }
        }
    }
    return continuation;
}

void JobScheduler::FailJob(Job* job) {
    job->SetResult(Job::kResultFailed);
    Complete(job, nullptr, false);
}

void JobScheduler::AdoptReturnedJob(Job* job) {
    if (job->mpScheduler == nullptr)
        job->mpScheduler = this;
    job->Release();  // the handle reference nobody holds
}

void JobScheduler::SubmitReady(Job* job) {
    JobScheduler* scheduler = job->mpScheduler != nullptr ? job->mpScheduler : this;
    WakeList wakes;
    SchedulerLockGuard guard(scheduler->mLock);
    scheduler->EnqueueLocked(job, wakes);
}

// ---- Submitting -------------------------------------------------------------------------

JobHandleBase JobScheduler::Submit(Job* job) {
    KV_FAIL_COND_V_MSG(job == nullptr, JobHandleBase(), "Job scheduler: no job to submit");
    job->mpScheduler = this;
    JobHandleBase handle = JobHandleBase::Adopt(job);
    if (RejectBadLane(job))
        return handle;
    SubmitReady(job);
    return handle;
}

bool JobScheduler::RejectBadLane(Job* job) {
    // A limited job with mLane 7 passes, because its flag puts it in lane 1; a plain job with 7 is
    // failed below. Failing completes it, so its waiters get a result instead of waiting for ever.
    if (LaneOf(job) >= 0)
        return false;
    KV_ERROR_MSG("Job scheduler: a job in lane %d fails without running (lanes are 0, 1 and 2)", job->mLane);
    FailJob(job);
    return true;
}

JobHandleBase JobScheduler::SubmitGenericJob(JobFunction function, void* user, int32_t lane,
                                             const JobPriority& priority, uint32_t flags) {
    GenericJob* job = new (std::nothrow) GenericJob(function, user, flags, lane, priority);
    // Waiting for the returned handle gives the failed result, whereas an empty handle would give
    // 0 as if all had gone well.
    KV_FAIL_COND_V_MSG(job == nullptr, GetCompletedJob(Job::kResultFailed), "Job scheduler: out of memory for a job");
    return Submit(job);
}

JobHandleBase JobScheduler::SubmitJobAfter(Job* job, const JobHandleBase& dependencies, bool keep) {
    return LinkAfter(job, dependencies, keep, false);
}

JobHandleBase JobScheduler::SubmitGenericJobAfter(const JobHandleBase& dependencies, JobFunction function, void* user,
                                                  int32_t lane, const JobPriority& priority, uint32_t flags) {
    GenericJob* job = new (std::nothrow) GenericJob(function, user, flags, lane, priority);
    KV_FAIL_COND_V_MSG(job == nullptr, GetCompletedJob(Job::kResultFailed), "Job scheduler: out of memory for a job");
    return LinkAfter(job, dependencies, (flags & eJobFlag_KeepDependencies) != 0, false);
}

JobHandleBase JobScheduler::SubmitGenericJobAfterUnlessFailed(const JobHandleBase& dependencies, JobFunction function,
                                                              void* user, int32_t lane, const JobPriority& priority,
                                                              uint32_t flags) {
    GenericJob* job = new (std::nothrow) GenericJob(function, user, flags, lane, priority);
    KV_FAIL_COND_V_MSG(job == nullptr, GetCompletedJob(Job::kResultFailed), "Job scheduler: out of memory for a job");
    return LinkAfter(job, dependencies, (flags & eJobFlag_KeepDependencies) != 0, true);
}

JobHandleBase JobScheduler::LinkAfter(Job* job, const JobHandleBase& dependencies, bool keep, bool skipOnFailure) {
    KV_FAIL_COND_V_MSG(job == nullptr, JobHandleBase(), "Job scheduler: no job to submit");
    job->mpScheduler = this;
    JobHandleBase handle = JobHandleBase::Adopt(job);
    if (RejectBadLane(job))
        return handle;
    // Stored dependencies keep those jobs' results readable while this one runs and let
    // RaisePriority pass through to them.
    if (keep) {
        job->mDependencies = dependencies;
        job->mFlags |= eJobFlag_KeepDependencies;
    }
    const uint32_t count = dependencies.GetJobCount();
    if (count == 0) {
        SubmitReady(job);
        return handle;
    }
    // The flag is handed down the chain: if B depends on device job A and C on B, C gets it
    // through B. DriveDeviceJobs uses it to tell that a wait may need device jobs to be run first.
    for (uint32_t i = 0; i < count; ++i) {
        if ((dependencies.GetJob(i)->mFlags & kDeviceMask) != 0)
            job->mFlags |= eJobFlag_DependsOnDevice;
    }
    // One dependency uses the node inside the job, so only two or more need an allocation that can
    // fail.
    JobWaiterNode* nodes = &job->mWaiterNode;
    JobWaiterNode* array = nullptr;
    if (count > 1) {
        array = static_cast<JobWaiterNode*>(EngineHeap::Alloc(uint64_t(count) * sizeof(JobWaiterNode), alignof(JobWaiterNode)));
        if (array == nullptr) {
            KV_ERROR_MSG("Job scheduler: out of memory to wait for %u jobs; the job fails", count);
            FailJob(job);
            return handle;
        }
        for (uint32_t i = 0; i < count; ++i)
            new (&array[i]) JobWaiterNode();
        nodes = array;
    }
    JobWaitCounter& counter = job->mWaitCounter;
    // `array` is recorded and not `nodes`, because Complete frees what it finds here and the node
    // inside the job must not be freed.
    counter.Init(int32_t(count), skipOnFailure ? &ReadyUnlessDependencyFailed : &ReadyWhenDependenciesDone, job, array,
                 JobWaitCounter::Owner::Job);
    // Once the last node is linked, the job may run at any moment; only the caller whose own
    // arrival brings the count to zero may touch it again.
    if (LinkNodes(dependencies, 0, count, &counter, nodes)) {
        // No callback will run in this case, so its work is done here: the array is freed, then
        // the job is submitted or failed by the same rule as in ReadyUnlessDependencyFailed.
        EngineHeap::Free(array);
        if (skipOnFailure && counter.GetLargestResult() > 0)
            FailJob(job);
        else
            SubmitReady(job);
    }
    return handle;
}

Job* JobScheduler::ReadyWhenDependenciesDone(void* user, int32_t) {
    return static_cast<Job*>(user);
}

Job* JobScheduler::ReadyUnlessDependencyFailed(void* user, int32_t result) {
    Job* job = static_cast<Job*>(user);
    // Results above 0 mean failure. A job failed here hands its own failure on to jobs linked
    // after it in the same way. Null tells Complete that there is nothing to submit, as the job is
    // already completed.
    if (result <= 0)
        return job;
    job->mpScheduler->FailJob(job);
    return nullptr;
}

// ---- Waiting ----------------------------------------------------------------------------

int32_t JobScheduler::Wait(const JobHandleBase& handle, JobWorker* worker) {
    if (handle.GetJobCount() == 0)
        return 0;
    if (worker == nullptr)
        worker = tCurrentWorker;
    // Only a worker of this scheduler that is inside a job and holds a place can lend that place
    // out; other callers block like any thread.
    if (worker != nullptr && worker->GetScheduler() == this && worker->mLane >= 0 && worker->mpJob != nullptr)
        return WaitAsWorker(handle, worker);
    return WaitForJobs(handle);
}

int32_t JobScheduler::WaitAsWorker(const JobHandleBase& handle, JobWorker* worker) {
    if (handle.IsComplete())
        return handle.GetPriority();
    {
        WakeList wakes;
        SchedulerLockGuard guard(mLock);
        // ReleasePlace resets mLane, so the lane to come back to is saved first. The kind is not
        // released: a waiting limited job still counts towards its limits.
        worker->mWaitLane = worker->mLane;
        // If the place were kept, a job waiting for another job of its lane could block it for
        // ever: in a lane of one, the awaited job would not get to start.
        ReleasePlace(worker);
        FillCapacity(wakes, worker->mpGroup);
    }
    const uint32_t count = handle.GetJobCount();
    for (uint32_t start = 0; start < count; start += kWaitChunk) {
        const uint32_t chunk = count - start < kWaitChunk ? count - start : kWaitChunk;
        // For 150 jobs the chunks are 64, 64 and 22. The first two only wake the thread so that it
        // can link the next; the last one asks for a place, so none is held while jobs are still
        // pending. The nodes are on this stack, so an iteration must not end before its chunk has
        // arrived.
        const bool last = start + chunk >= count;
        JobWaiterNode nodes[kWaitChunk];
        JobWaitCounter counter;
        counter.Init(int32_t(chunk), last ? &ResumeWaiter : &WakeWaiter, worker, nullptr, JobWaitCounter::Owner::Waiter);
        const bool doneHere = LinkNodes(handle, start, chunk, &counter, nodes);
        if (!last) {
            if (!doneHere)
                worker->mSemaphore.Wait();  // posted once by WakeWaiter
            continue;
        }
        bool resumed = false;
        // The last arrival was made here, so no callback will come and the worker asks for its
        // place itself. If there is none, Reacquire lists the worker and FillCapacity posts it
        // later.
        if (doneHere) {
            SchedulerLockGuard guard(mLock);
            resumed = Reacquire(worker);
        }
        if (!resumed)
            worker->mSemaphore.Wait();  // posted once when its place is given back
    }
    return handle.GetPriority();
}

Job* JobScheduler::ResumeWaiter(void* user, int32_t) {
    JobWorker* worker = static_cast<JobWorker*>(user);
    JobScheduler* scheduler = worker->GetScheduler();
    WakeList wakes;
    SchedulerLockGuard guard(scheduler->mLock);
    if (scheduler->Reacquire(worker))
        wakes.Add(worker);
    return nullptr;
}

Job* JobScheduler::WakeWaiter(void* user, int32_t) {
    static_cast<JobWorker*>(user)->mSemaphore.Post();
    return nullptr;
}

int32_t JobScheduler::WaitForJobs(const JobHandleBase& handle) {
    if (handle.IsComplete())
        return handle.GetPriority();
    // With a device limit of 0 no worker takes device jobs, so the rendering thread could
    // otherwise wait for ever for jobs left in the device queue.
    if (mDeviceMax.load(std::memory_order_relaxed) == 0 && IsRenderingThread())
        DriveDeviceJobs(handle);
    EventWaiter waiter;
    waiter.mEvent = EventPool::Acquire();
    const uint32_t count = handle.GetJobCount();
    for (uint32_t start = 0; start < count; start += kWaitChunk) {
        const uint32_t chunk = count - start < kWaitChunk ? count - start : kWaitChunk;
        JobWaiterNode nodes[kWaitChunk];
        JobWaitCounter counter;
        counter.Init(int32_t(chunk), &SignalWaiter, &waiter, nullptr, JobWaitCounter::Owner::Waiter);
        // True means that this thread made the last arrival and SignalWaiter will not run; waiting
        // then would not end.
        if (!LinkNodes(handle, start, chunk, &counter, nodes))
            waiter.Wait();
    }
    EventPool::Release(waiter.mEvent);
    return handle.GetPriority();
}

void JobScheduler::DriveDeviceJobs(const JobHandleBase& handle) {
    const uint32_t count = handle.GetJobCount();
    for (uint32_t i = 0; i < count; ++i) {
        Job* job = handle.GetJob(i);
        if ((job->mFlags & kDeviceMask) == 0)
            continue;
        uint32_t emptyPolls = 0;
        while (!job->IsComplete()) {
            bool noneLeft = false;
            // Runs whatever device job is at the top, with no minimum priority, and then tests the
            // awaited job again. That job may be a plain one that becomes ready only after a
            // device job has run.
            if (RunDeviceJobsOnCaller(1, INT32_MIN, &noneLeft) == 0)
                BackOff(emptyPolls++);
        }
    }
}

// True means that the callback is left to the thread that completes the last job; false means that
// it has already been called here.
bool JobScheduler::CallWhenComplete(const JobHandleBase& handle, JobWaitCallback callback, void* user) {
    const uint32_t count = handle.GetJobCount();
    void* block = nullptr;
    if (count > 0 && !handle.IsComplete())
        block = EngineHeap::Alloc(sizeof(JobWaitCounter) + uint64_t(count) * sizeof(JobWaiterNode), alignof(JobWaitCounter));
    if (block == nullptr) {
        // Nothing pending, or no memory to wait with: wait here and call at once.
        Job* ready = callback(user, Wait(handle));
        if (ready != nullptr) {
            AdoptReturnedJob(ready);
            SubmitReady(ready);
        }
        return false;
    }
    JobWaitCounter* counter = new (block) JobWaitCounter();
    JobWaiterNode* nodes = reinterpret_cast<JobWaiterNode*>(static_cast<char*>(block) + sizeof(JobWaitCounter));
    for (uint32_t i = 0; i < count; ++i)
        new (&nodes[i]) JobWaiterNode();
    counter->Init(int32_t(count), callback, user, nodes, JobWaitCounter::Owner::Scheduler);
    if (!LinkNodes(handle, 0, count, counter, nodes))
        return true;
    const int32_t largest = counter->GetLargestResult();
    EngineHeap::Free(block);
    Job* ready = callback(user, largest);
    if (ready != nullptr) {
        AdoptReturnedJob(ready);
        SubmitReady(ready);
    }
    return false;
}

// ---- Running on the caller --------------------------------------------------------------

int32_t JobScheduler::RunNow(Job* job, JobWorker* worker) {
    KV_FAIL_COND_V_MSG(job == nullptr, Job::kResultFailed, "Job scheduler: no job to run");
    job->mpScheduler = this;
    JobHandleBase handle = JobHandleBase::Adopt(job);
    if (RejectBadLane(job))
        return handle.GetPriority();
    const int32_t lane = LaneOf(job);
    if (worker == nullptr)
        worker = tCurrentWorker;
    // A worker inside a job already holds a place for that job, so it submits this one and waits,
    // which lends its place out meanwhile.
    if (worker != nullptr && worker->GetScheduler() == this && worker->mLane >= 0 && worker->mpJob != nullptr) {
        SubmitReady(job);
        return WaitAsWorker(handle, worker);
    }
    const uint32_t kind = job->mFlags & kKindMask;
    bool admitted;
    {
        WakeList wakes;
        SchedulerLockGuard guard(mLock);
        admitted = CanAdmit(job, lane);
        if (admitted) {
            // The caller belongs to no group, so only the lane's count and the kind totals are
            // taken, and no group's class is marked busy.
            ++mLaneRunning[lane];
            TakeKind(nullptr, kind);
            job->mState |= eJobState_Dispatched;
        } else {
            EnqueueLocked(job, wakes);
        }
    }
    if (!admitted)
        return WaitForJobs(handle);
    Job* next;
    while ((next = job->Execute(nullptr)) == job) {
    }
    if (next != nullptr) {
        AdoptReturnedJob(next);
        if (RejectBadLane(next))
            next = nullptr;
    }
    Job* continuation = Complete(job, next, true);
    if (continuation != nullptr)
        SubmitReady(continuation);
    {
        WakeList wakes;
        SchedulerLockGuard guard(mLock);
        --mLaneRunning[lane];
        ReleaseKind(nullptr, kind);
        FillCapacity(wakes, nullptr);
    }
    return handle.GetPriority();
}

bool JobScheduler::RunDeviceJobs(int32_t count, int32_t minimumPriority) {
    bool noneLeft = false;
    RunDeviceJobsOnCaller(count, minimumPriority, &noneLeft);
    return noneLeft;
}

int32_t JobScheduler::RunDeviceJobsOnCaller(int32_t count, int32_t minimumPriority, bool* pNoneLeft) {
    int32_t ran = 0;
    for (;;) {
        // A count of zero or less sets no limit. Reaching the limit reports false without looking
        // at the queue: with two jobs queued and none added, a count of 2 gives false and a count
        // of 3 gives true.
        if (count > 0 && ran >= count) {
            *pNoneLeft = false;
            return ran;
        }
        Job* job;
        {
            SchedulerLockGuard guard(mLock);
            job = mQueues[eQueue_Device].Top();
            if (job == nullptr || job->mPriority.mPriority < minimumPriority) {
                *pNoneLeft = true;
                return ran;
            }
            mQueues[eQueue_Device].Pop();
            job->mState = (job->mState & ~uint32_t(eJobState_Queued)) | eJobState_Dispatched;
        }
        RunOnCaller(job);
        ++ran;
    }
}

void JobScheduler::RunOnCaller(Job* job) {
    Job* next = job->Execute(nullptr);
    // Unlike on a worker, an unfinished job goes back into its queue, so a better device job can
    // go before it and the count of RunDeviceJobsOnCaller also limits repeated runs of the same
    // job.
    if (next == job) {
        SubmitReady(job);  // back into its queue
        return;
    }
    if (next != nullptr) {
        AdoptReturnedJob(next);
        if (RejectBadLane(next))
            next = nullptr;
    }
    Job* continuation = Complete(job, next, true);
    if (continuation != nullptr)
        SubmitReady(continuation);
}

// ---- Priorities, limits, pauses ---------------------------------------------------------

void JobScheduler::RaisePriority(const JobHandleBase& handle, int32_t priority, float deadline) {
    SchedulerLockGuard guard(mLock);
    const uint32_t count = handle.GetJobCount();
    for (uint32_t i = 0; i < count; ++i)
        RaiseJob(handle.GetJob(i), priority, deadline);
}

void JobScheduler::RaiseJob(Job* job, int32_t priority, float deadline) {
    if (job->IsStatic() || job->IsComplete())
        return;
    // A job that gets here is queued, handed to a thread, or neither, which means that it still
    // waits for its dependencies. Only the first and the last can gain from a raise.
    const bool queued = job->IsQueued();
    if (!queued && (job->mState & eJobState_Dispatched) != 0)
        return;  // already running
    bool changed = false;
    // Values only get more urgent: a job with priority 5 and deadline 2.0 that is raised with 3
    // and 1.0 ends with 5 and 1.0.
    if (job->mPriority.mPriority < priority) {
        job->mPriority.mPriority = priority;
        changed = true;
    }
    if (job->mPriority.mDeadline > deadline) {
        job->mPriority.mDeadline = deadline;
        changed = true;
    }
    if (queued) {
        if (changed)
            mQueues[QueueOf(job)].Improve(job);
        return;
    }
    const JobHandleBase& dependencies = job->mDependencies;
    const uint32_t count = dependencies.GetJobCount();
    // Dependencies are walked even if this job needed no change, since one of them can still be
    // lower. Only a job that stored its dependencies has something to walk.
    for (uint32_t i = 0; i < count; ++i)
        RaiseJob(dependencies.GetJob(i), priority, deadline);
}

void JobScheduler::CompleteFailed(Job* job) {
    KV_FAIL_COND_MSG(job == nullptr, "Job scheduler: no job to fail");
    {
        SchedulerLockGuard guard(mLock);
        // The job leaves its queue first, or a worker could start it after it has been failed.
        if (job->IsQueued()) {
            mQueues[QueueOf(job)].Remove(job);
            job->mState &= ~uint32_t(eJobState_Queued);
        }
    }
    FailJob(job);
}

void JobScheduler::CompleteJob(Job* job) {
    KV_FAIL_COND_MSG(job == nullptr, "Job scheduler: no job to complete");
    if (job->IsComplete())
        return;
    if (job->mpScheduler == nullptr)
        job->mpScheduler = this;
    {
        SchedulerLockGuard guard(mLock);
        if (job->IsQueued()) {
            mQueues[QueueOf(job)].Remove(job);
            job->mState &= ~uint32_t(eJobState_Queued);
        }
    }
    // A result that is already set is kept; CancelJob relies on this to turn the completion into a
    // failure.
    if (job->GetResult() == Job::kResultPending)
        job->SetResult(Job::kResultSuccess);
    Complete(job, nullptr, false);
}

void JobScheduler::CancelJob(Job* job) {
    KV_FAIL_COND_MSG(job == nullptr, "Job scheduler: no job to cancel");
    if (job->IsComplete())
        return;
    job->SetResult(Job::kResultFailed);
    CompleteJob(job);
}

void JobScheduler::SetDeviceJobLimit(int32_t n) {
    WakeList wakes;
    SchedulerLockGuard guard(mLock);
    // With 4 groups, 0 becomes 1 and 9 becomes 4. A limit set here is at least 1, so WaitForJobs
    // then leaves device jobs to the workers.
    if (n < 1)
        n = 1;
    if (n > mGroupCount)
        n = mGroupCount;
    mDeviceMax.store(n, std::memory_order_relaxed);
    FillCapacity(wakes, nullptr);
}

void JobScheduler::PauseLane(int32_t lane, void (*whileWaiting)(void*), void* user) {
    if (lane < 0 || lane >= kLaneCount || mpGroups == nullptr)
        return;
    PauseRecord& record = mpPauses[lane];
    CriticalSectionGuard pauseGuard(record.mLock);
    if (record.mNesting++ == 0) {
        // Both events are reset before the jobs are queued: a pause job can start at once and
        // would pass straight through an mResume left set by the previous resume.
        record.mPaused.Reset();
        record.mResume.Reset();
        WakeList wakes;
        SchedulerLockGuard guard(mLock);
        // One pause job is made for each place of the lane, so jobs already running must end
        // before the lane counts as paused. The limit is at most the group count, so each job
        // finds a block: with 8 groups lane 1 uses 8 and lane 0 uses one.
        record.mJobCount = mLaneMax[lane];
        record.mCounter.store(record.mJobCount, std::memory_order_relaxed);
        for (int32_t i = 0; i < record.mJobCount; ++i) {
            Job* job = new (mpGroups[i].mPauseBlocks[lane])
                PauseJob(&record.mCounter, &record.mPaused, &record.mResume, lane);
            job->mpScheduler = this;
            EnqueueLocked(job, wakes);
        }
    }
    if (whileWaiting == nullptr) {
        record.mPaused.WaitInfinite();
        return;
    }
    while (!record.mPaused.Wait(1))
        whileWaiting(user);
}

void JobScheduler::ResumeLane(int32_t lane) {
    if (lane < 0 || lane >= kLaneCount || mpGroups == nullptr)
        return;
    PauseRecord& record = mpPauses[lane];
    CriticalSectionGuard pauseGuard(record.mLock);
    // A resume without a pause does nothing, and after two pauses only the second resume lets the
    // lane go.
    if (record.mNesting == 0 || --record.mNesting > 0)
        return;
    record.mResume.Set();
    for (int32_t i = 0; i < record.mJobCount; ++i) {
        PauseJob* job = std::launder(reinterpret_cast<PauseJob*>(mpGroups[i].mPauseBlocks[lane]));
        // The next pause builds new jobs in the same storage, so each job must be complete before
        // it is destroyed. The temporary handle lets go of its reference at the end of this
        // statement, before the destructor runs.
        Wait(JobHandleBase(job));
        job->~PauseJob();
    }
}

JobHandleBase JobScheduler::GetCompletedJob(int32_t result) {
    struct CompletedJobs {
        CompletedJob mJobs[4]{CompletedJob(0), CompletedJob(1), CompletedJob(2), CompletedJob(3)};
        CompletedJobs() {
            for (CompletedJob& job : mJobs)
                job.TakeWaitersAndComplete();
        }
    };
    static NeverDestroyed<CompletedJobs> sJobs;
    // A result outside 0 to 3, such as -1 for pending, gives the failed job. The four jobs are
    // shared by all callers.
    const int32_t index = result >= 0 && result <= 3 ? result : Job::kResultFailed;
    return JobHandleBase(&sJobs.Get().mJobs[index]);
}

void JobScheduler::SetRenderingThreadQuery(RenderingThreadQuery query) {
    sRenderingThreadQuery.store(query, std::memory_order_release);
}

bool JobScheduler::IsRenderingThread() {
    const RenderingThreadQuery query = sRenderingThreadQuery.load(std::memory_order_acquire);
    // Until a query is set, or after null is set, the thread's role decides.
    return query != nullptr ? query() : DefaultIsRenderingThread();
}

JobWorker* JobScheduler::GetCurrentWorker() {
    return tCurrentWorker;
}

int32_t JobScheduler::GetLaneLimit(int32_t lane) const {
    return lane >= 0 && lane < kLaneCount ? mLaneMax[lane] : 0;
}

int32_t JobScheduler::GetLaneClass(int32_t lane) const {
    return lane >= 0 && lane < kLaneCount ? mLaneClass[lane] : -1;
}

int32_t JobScheduler::GetLaneRunning(int32_t lane) const {
    SchedulerLockGuard guard(mLock);
    return lane >= 0 && lane < kLaneCount ? mLaneRunning[lane] : 0;
}

int32_t JobScheduler::GetQueuedCount() const {
    SchedulerLockGuard guard(mLock);
    size_t count = 0;
    for (const PriorityQueue<Job, CompareJob>& queue : mQueues)
        count += queue.GetCount();
    return int32_t(count);
}

int32_t JobScheduler::GetWorkerThreadCount() const {
    WaitForWorkersStarted();
    SchedulerLockGuard guard(mLock);
    int32_t count = 0;
    for (int32_t g = 0; g < mGroupCount; ++g) {
        for (int32_t i = 0; i < mpGroups[g].mWorkerCount; ++i)
            count += mpGroups[g].mWorkers[i].mpThread != nullptr ? 1 : 0;
    }
    return count;
}

// ---- Bookkeeping under the lock ---------------------------------------------------------

int32_t JobScheduler::LaneOf(const Job* job) {
    if ((job->mFlags & kKindMask) != 0)
        return 1;  // limited and device jobs run in the parallel lane
    return job->mLane >= 0 && job->mLane < kLaneCount ? job->mLane : -1;
}

int32_t JobScheduler::QueueOf(const Job* job) {
    if ((job->mFlags & eJobFlag_Limited) != 0)
        return eQueue_Limited;
    if ((job->mFlags & eJobFlag_Device) != 0)
        return eQueue_Device;
    // A plain job's lane number is also its queue index, which is why a bad lane has to be
    // rejected before anything is queued.
    return job->mLane;
}

bool JobScheduler::KindAllowed(const Job* job) const {
    if ((job->mFlags & eJobFlag_Limited) != 0 && mLimitedRunning >= mLimitedMax)
        return false;
    if ((job->mFlags & eJobFlag_Device) != 0 && mDeviceRunning >= mDeviceMax.load(std::memory_order_relaxed))
        return false;
    return true;
}

bool JobScheduler::GroupCanTake(const JobThreadGroup& group, const Job* job, int32_t lane) const {
    if (group.mClassBusy[mLaneClass[lane]])
        return false;
    return (job->mFlags & eJobFlag_Limited) == 0 || group.mLimitedCount < kMaxLimitedPerGroup;
}

bool JobScheduler::HasAvailableWorker(const JobThreadGroup& group) const {
    if (group.mIdleWorkers.GetCount() > 0)
        return true;
    return !mbShuttingDown && !group.mbCannotGrow && group.mWorkerCount < JobThreadGroup::kMaxWorkers;
}

JobThreadGroup* JobScheduler::PickGroup(const Job* job, int32_t lane, JobThreadGroup* preferred) {
    // The preferred group is tried first, then wholly idle groups, then those whose class is free,
    // so jobs fill idle groups before two classes share one.
    auto fits = [&](const JobThreadGroup* group) { return GroupCanTake(*group, job, lane) && HasAvailableWorker(*group); };
    if (preferred != nullptr && fits(preferred))
        return preferred;
    for (JobThreadGroup* group = mIdleGroups.Front(); group != nullptr; group = mIdleGroups.Next(group)) {
        if (fits(group))
            return group;
    }
    const JobList<JobThreadGroup>& candidates = mClassGroups[mLaneClass[lane]];
    const bool limited = (job->mFlags & eJobFlag_Limited) != 0;
    JobThreadGroup* best = nullptr;
    for (JobThreadGroup* group = candidates.Front(); group != nullptr; group = candidates.Next(group)) {
        if (!fits(group))
            continue;
        if (!limited)
            return group;
        if (best == nullptr || group->mLimitedCount < best->mLimitedCount)
            best = group;  // limited jobs spread over the groups
    }
    return best;
}

JobWorker* JobScheduler::TakeIdleWorker(JobThreadGroup& group) {
    if (JobWorker* worker = group.mIdleWorkers.Front()) {
        group.mIdleWorkers.Remove(worker);
        return worker;
    }
    // Every worker of the group waits for other jobs: start a spare.
    if (mbShuttingDown || group.mbCannotGrow || group.mWorkerCount >= JobThreadGroup::kMaxWorkers)
        return nullptr;
    JobWorker& worker = group.mWorkers[group.mWorkerCount];
    worker.mpGroup = &group;
    worker.mIndex = group.mWorkerCount;
    // A spare is not put on the idle list: the caller gives it its job and posts its semaphore.
    // mWorkerCount grows only after success, so a refused place is not counted.
    if (!StartWorkerThread(group, worker)) {
        group.mbCannotGrow = true;
        return nullptr;
    }
    ++group.mWorkerCount;
    return &worker;
}

bool JobScheduler::Assign(JobThreadGroup& group, Job* job, int32_t lane, WakeList& wakes) {
    JobWorker* worker = TakeIdleWorker(group);
    if (worker == nullptr)
        return false;
    TakePlace(group, lane);
    StartOn(worker, job, lane);
    wakes.Add(worker);
    return true;
}

void JobScheduler::EnqueueLocked(Job* job, WakeList& wakes) {
    const int32_t lane = LaneOf(job);
    if (CanAdmit(job, lane)) {
        // A group whose spare could not be started is ruled out, so this ends.
        while (JobThreadGroup* group = PickGroup(job, lane, nullptr)) {
            if (Assign(*group, job, lane, wakes))
                return;
        }
    }
    Queue(job);
}

void JobScheduler::Queue(Job* job) {
    job->mState = (job->mState & ~uint32_t(eJobState_Dispatched)) | eJobState_Queued;
    mQueues[QueueOf(job)].Push(job);
}

void JobScheduler::TakeGroupClass(JobThreadGroup& group, int32_t laneClass) {
    group.mClassBusy[laneClass] = true;
    mClassGroups[laneClass].Remove(&group);
    mIdleGroups.Remove(&group);
}

void JobScheduler::ReleaseGroupClass(JobThreadGroup& group, int32_t laneClass) {
    group.mClassBusy[laneClass] = false;
    // Added at the back, so that groups free in this class are tried in turn.
    mClassGroups[laneClass].PushBack(&group);
    if (!group.mClassBusy[0] && !group.mClassBusy[1] && !group.mClassBusy[2])
        mIdleGroups.PushFront(&group);
}

void JobScheduler::TakePlace(JobThreadGroup& group, int32_t lane) {
    ++mLaneRunning[lane];
    TakeGroupClass(group, mLaneClass[lane]);
}

void JobScheduler::ReleasePlace(JobWorker* worker) {
    const int32_t lane = worker->mLane;
    --mLaneRunning[lane];
    ReleaseGroupClass(*worker->mpGroup, mLaneClass[lane]);
    // -1 tells Wait and RunNow that this worker holds no place.
    worker->mLane = -1;
}

void JobScheduler::TakeKind(JobThreadGroup* group, uint32_t kind) {
    if ((kind & eJobFlag_Limited) != 0) {
        ++mLimitedRunning;
        if (group != nullptr)
            ++group->mLimitedCount;
    }
    if ((kind & eJobFlag_Device) != 0)
        ++mDeviceRunning;
}

void JobScheduler::ReleaseKind(JobThreadGroup* group, uint32_t kind) {
    if ((kind & eJobFlag_Limited) != 0) {
        --mLimitedRunning;
        if (group != nullptr)
            --group->mLimitedCount;
    }
    if ((kind & eJobFlag_Device) != 0)
        --mDeviceRunning;
}

void JobScheduler::StartOn(JobWorker* worker, Job* job, int32_t lane) {
    worker->mpJob = job;
    worker->mLane = lane;
    worker->mKind = job->mFlags & kKindMask;
    TakeKind(worker->mpGroup, worker->mKind);
    job->mState = (job->mState & ~uint32_t(eJobState_Queued)) | eJobState_Dispatched;
}

void JobScheduler::MakeIdle(JobWorker* worker) {
    worker->mpGroup->mIdleWorkers.PushFront(worker);  // the most recently idle is taken first
}

bool JobScheduler::Reacquire(JobWorker* worker) {
    const int32_t lane = worker->mWaitLane;
    JobThreadGroup& group = *worker->mpGroup;
    // The lane must be below its limit and the worker's own group must have the class free,
    // because a waiting worker cannot move to another group.
    if (LaneHasRoom(lane) && !group.mClassBusy[mLaneClass[lane]]) {
        TakePlace(group, lane);
        worker->mLane = lane;
        return true;
    }
    mReadyWaiters.PushBack(worker);
    return false;
}

JobWorker* JobScheduler::BestResumableWaiter() const {
    JobWorker* best = nullptr;
    for (JobWorker* worker = mReadyWaiters.Front(); worker != nullptr; worker = mReadyWaiters.Next(worker)) {
        const int32_t lane = worker->mWaitLane;
        if (!LaneHasRoom(lane) || worker->mpGroup->mClassBusy[mLaneClass[lane]])
            continue;
        // Only a strictly better job replaces the choice, so among equals the worker that was
        // listed first goes.
        if (best == nullptr || CompareJob()(worker->mpJob, best->mpJob))
            best = worker;
    }
    return best;
}

void JobScheduler::FillCapacity(WakeList& wakes, JobThreadGroup* preferred) {
    // Each pass fills a place or rules out a group that cannot grow; the loop ends when neither a
    // queued job nor a waiter fits.
    for (;;) {
        JobWorker* waiter = BestResumableWaiter();
        // A resumable waiter goes first unless a queued job is strictly better than its job.
        if (StartBestQueuedJob(wakes, preferred, waiter != nullptr ? waiter->mpJob : nullptr))
            continue;
        if (waiter == nullptr)
            return;
        mReadyWaiters.Remove(waiter);
        TakePlace(*waiter->mpGroup, waiter->mWaitLane);
        waiter->mLane = waiter->mWaitLane;
        wakes.Add(waiter);
    }
}

bool JobScheduler::StartBestQueuedJob(WakeList& wakes, JobThreadGroup* preferred, const Job* mustBeat) {
    struct Candidate {
        Job* mpJob = nullptr;
        int32_t mQueue = 0;
        int32_t mLane = 0;
        JobThreadGroup* mpGroup = nullptr;
    } best;
    // Limited and device jobs win ties against the lane's own jobs.
    auto consider = [&](int32_t queue, int32_t lane, bool winsTies) {
        // Only the top of a queue is looked at: if no group can take it, the queue is skipped and
        // the jobs behind it wait too.
        Job* job = mQueues[queue].Top();
        if (job == nullptr)
            return;
        // When the best so far is a lane 1 job and an equal limited job comes up, CompareJob(best,
        // job) is false, so the limited job replaces it. Without winsTies, an equal job leaves the
        // earlier candidate in place.
        if (best.mpJob != nullptr && (winsTies ? CompareJob()(best.mpJob, job) : !CompareJob()(job, best.mpJob)))
            return;
        if (JobThreadGroup* group = PickGroup(job, lane, preferred))
            best = Candidate{job, queue, lane, group};
    };
    for (int32_t lane = 0; lane < kLaneCount; ++lane) {
        if (!LaneHasRoom(lane))
            continue;
        consider(lane, lane, false);
        if (lane == 1 && mLimitedRunning < mLimitedMax)
            consider(eQueue_Limited, 1, true);
        if (lane == 1 && mDeviceRunning < mDeviceMax.load(std::memory_order_relaxed))
            consider(eQueue_Device, 1, true);
    }
    // A tie with the waiter's job returns false, which leaves the place to the waiter and its
    // half-finished job.
    if (best.mpJob == nullptr || (mustBeat != nullptr && !CompareJob()(best.mpJob, mustBeat)))
        return false;
    JobWorker* worker = TakeIdleWorker(*best.mpGroup);
    if (worker == nullptr)
        return true;  // its group can no longer grow: look again
    // The worker is secured before the job leaves its queue, so a spare that fails to start loses
    // no job.
    mQueues[best.mQueue].Pop();
    TakePlace(*best.mpGroup, best.mLane);
    StartOn(worker, best.mpJob, best.mLane);
    wakes.Add(worker);
    return true;
}
