#pragma once
// The job scheduler: runs jobs (core/jobs/Job.h) on one group of worker threads per logical
// processor. Every resource read and write, decompression, asynchronous load and particle
// job runs here.
//
// Lanes: every job runs in lane 0, 1 or 2. Lanes 0 and 2 run one job at a time each, lane 1
// one job per group. Each group runs at most one job of each lane class at a time: with one
// group the lanes are classes 0, 1 and 2; with two or more, lanes 0 and 2 share class 0. A
// job that waits for other jobs gives up its lane while it waits, so its group's spare
// workers carry on, and takes it back (once its lane has room and its group is free in that
// class) before it continues. A group whose workers all wait starts a spare worker, so
// waits nested deeper than a group's workers still finish.
//
// Order: among the jobs that may start, the best by CompareJob starts first. Limited jobs
// (eJobFlag_Limited) run in lane 1, at most two per group and twice the group count in all.
// Device jobs (eJobFlag_Device) run on the rendering thread, which runs them while it waits
// and whenever it calls RunDeviceJobs, unless SetDeviceJobLimit lets workers run some (in
// lane 1).
//
// Threads: the scheduler's state is guarded by one recursive lock; job bodies and
// completions run without it; a worker sleeps on its own semaphore and is posted exactly
// once for each job handed to it and each resumption, so no wake-up is lost or left over.
#include <atomic>
#include <cstdint>

#include "core/jobs/Job.h"
#include "core/jobs/JobHandle.h"
#include "core/jobs/PriorityQueue.h"
#include "core/threads/SpinSemaphore.h"
#include "os/sync/CriticalSection.h"

class PlatformEvent;
class SystemThread;

class JobScheduler;
class JobThreadGroup;
class Thread;
struct ThreadParams;

// Links of an item in one of the scheduler's intrusive lists (items carry an array of them,
// one per list they can be in).
template <class T>
struct JobListLinks {
    T* mpPrev = nullptr;
    T* mpNext = nullptr;
    bool mbLinked = false;
};

// An intrusive list of items that use their links number `linkIndex`.
template <class T>
class JobList {
public:
    constexpr explicit JobList(int linkIndex) : mLinkIndex(linkIndex) {}
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    T* Front() const { return mpHead; }
    T* Next(const T* item) const { return item->mLinks[mLinkIndex].mpNext; }
    bool Contains(const T* item) const { return item->mLinks[mLinkIndex].mbLinked; }
    int32_t GetCount() const { return mCount; }
    void PushFront(T* item);
    void PushBack(T* item);
    // Unlinks the item; an item not in the list is left alone.
    void Remove(T* item);

private:
    JobListLinks<T>& Links(T* item) const { return item->mLinks[mLinkIndex]; }

    T* mpHead = nullptr;
    T* mpTail = nullptr;
    int32_t mCount = 0;
    int mLinkIndex;
};

template <class T>
void JobList<T>::PushFront(T* item) {
    JobListLinks<T>& links = Links(item);
    links.mpPrev = nullptr;
    links.mpNext = mpHead;
    links.mbLinked = true;
    if (mpHead != nullptr)
        Links(mpHead).mpPrev = item;
    else
        mpTail = item;
    mpHead = item;
    ++mCount;
}

template <class T>
void JobList<T>::PushBack(T* item) {
    JobListLinks<T>& links = Links(item);
    links.mpPrev = mpTail;
    links.mpNext = nullptr;
    links.mbLinked = true;
    if (mpTail != nullptr)
        Links(mpTail).mpNext = item;
    else
        mpHead = item;
    mpTail = item;
    ++mCount;
}

template <class T>
void JobList<T>::Remove(T* item) {
    JobListLinks<T>& links = Links(item);
    if (!links.mbLinked)
        return;
    if (links.mpPrev != nullptr)
        Links(links.mpPrev).mpNext = links.mpNext;
    else
        mpHead = links.mpNext;
    if (links.mpNext != nullptr)
        Links(links.mpNext).mpPrev = links.mpPrev;
    else
        mpTail = links.mpPrev;
    links = JobListLinks<T>{};
    --mCount;
}

// One worker slot of a group: its thread, its semaphore and the job it runs.
class JobWorker {
public:
    // Its links in lists: its group's idle workers; waiters whose jobs completed, not yet resumed.
    static constexpr int kIdleList = 0;
    static constexpr int kReadyList = 1;

    JobWorker() = default;
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    JobThreadGroup* GetGroup() const { return mpGroup; }
    JobScheduler* GetScheduler() const;
    // The slot's number within its group: 0 for JobSched<g>a, 1 for JobSched<g>b, ...
    int32_t GetIndex() const { return mIndex; }
    // The worker's thread; null when it could not be created (the slot is then never used).
    Thread* GetThread() const { return mpThread; }

private:
    friend class JobScheduler;
    template <class>
    friend class JobList;

    JobListLinks<JobWorker> mLinks[2];
    JobThreadGroup* mpGroup = nullptr;
    int32_t mIndex = 0;
    Thread* mpThread = nullptr;
    SpinSemaphore mSemaphore;
    Job* mpJob = nullptr;     // the job it runs (also while that job waits)
    int32_t mLane = -1;       // the lane it holds a place in; -1 when idle or waiting
    uint32_t mKind = 0;       // eJobFlag_Limited and eJobFlag_Device of its job
    int32_t mWaitLane = -1;   // the lane it gave up to wait
    // Woken without a job: the thread ends. Set under the scheduler lock, read by the worker
    // after its job without it.
    std::atomic<bool> mbExit{false};
};

// The workers of one logical processor.
class JobThreadGroup {
public:
    // Worker slots per group: the four or five the scheduler starts with, and spares it
    // starts when every worker of the group waits for other jobs.
    static constexpr int32_t kMaxWorkers = 26;
    static constexpr int32_t kPauseBlockSize = 256;

    // Its links in lists: the fully idle groups, then the groups free in class 0, 1 and 2.
    static constexpr int kIdleGroupList = 0;

    JobThreadGroup() = default;
    JobThreadGroup(const JobThreadGroup&) = delete;
    JobThreadGroup& operator=(const JobThreadGroup&) = delete;

    JobScheduler* GetScheduler() const { return mpScheduler; }
    int32_t GetIndex() const { return mIndex; }
    // Worker slots in use (with a thread or, when its creation failed, without).
    int32_t GetWorkerCount() const { return mWorkerCount; }
    JobWorker* GetWorker(int32_t index) { return index >= 0 && index < mWorkerCount ? &mWorkers[index] : nullptr; }

private:
    friend class JobScheduler;
    template <class>
    friend class JobList;

    JobScheduler* mpScheduler = nullptr;
    int32_t mIndex = 0;
    JobList<JobWorker> mIdleWorkers{JobWorker::kIdleList};
    bool mClassBusy[3] = {};
    int32_t mLimitedCount = 0;
    JobListLinks<JobThreadGroup> mLinks[4];
    int32_t mWorkerCount = 0;
    bool mbCannotGrow = false;  // a spare's thread could not be created
    JobWorker mWorkers[kMaxWorkers];
    alignas(16) unsigned char mPauseBlocks[3][kPauseBlockSize];
};

class JobScheduler {
public:
    static constexpr int32_t kLaneCount = 3;
    static constexpr int32_t kMaxLimitedPerGroup = 2;
    static constexpr uint32_t kWorkerStackSize = 262144;
    static constexpr uint32_t kWorkerScratchSize = 405504;

    // Creates a worker thread; Thread::Create unless a test gives its own.
    using ThreadFactory = Thread* (*)(const ThreadParams& params);
    // Answers whether the calling thread is the rendering thread.
    using RenderingThreadQuery = bool (*)();

    // A scheduler with `groupCount` groups (0: one per logical processor of the process, or
    // the platform's override). Its workers are started by a thread of its own while the
    // caller goes on (making a thread takes the system a few hundred microseconds); a job
    // submitted before its group has an idle worker waits for one, or starts a spare as when
    // every worker is busy. A worker whose thread cannot be created is left out: no job is
    // ever handed to it.
    explicit JobScheduler(int32_t groupCount = 0, ThreadFactory factory = nullptr);
    // Ends and joins every worker. Called once all jobs have completed: jobs still queued
    // then are finished with result 1 without running, and paused lanes are let go.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Creates the global scheduler when there is none (see the constructor). False when it
    // cannot be allocated.
    static bool Initialize(int32_t groupCount = 0);
    // Destroys the global scheduler, if any. Its workers get kShutdownLimitMilliseconds to
    // end; when one does not, the scheduler is kept (abandoned, with a console line) rather
    // than the quit held.
    static void Shutdown();
    static constexpr uint32_t kShutdownLimitMilliseconds = 5000;
    // Tells every worker to end (idle ones at once, busy ones after what is queued) and waits
    // at most `milliseconds` for them all; false, with a console line naming how many still
    // run, when some do. The destructor then joins what has ended.
    bool EndWorkers(uint32_t milliseconds);
    // The global scheduler, or null.
    static JobScheduler* Get();

    // Hands `job` over to run as soon as its lane allows, and returns a handle holding the
    // job's first reference. A job whose lane is not 0, 1 or 2 is finished with result 1
    // without running; null gives an empty handle.
    JobHandleBase Submit(Job* job);
    // Submits a new GenericJob calling function(user). When the job cannot be allocated, the
    // handle names the completed job with result 1 and the function is not called.
    JobHandleBase SubmitGenericJob(JobFunction function, void* user, int32_t lane = Job::kDefaultLane,
                                   const JobPriority& priority = JobPriority::Now(), uint32_t flags = 0);
    // Submits `job` once every job of `dependencies` has completed: at once when they all
    // have, else from the thread that completes the last one. With `keep` the job stores the
    // dependency handle. Returns a handle holding the job's first reference. When the job
    // waits for several jobs and their waiter nodes cannot be allocated, it is finished with
    // result 1 without running.
    JobHandleBase SubmitJobAfter(Job* job, const JobHandleBase& dependencies, bool keep);
    // SubmitJobAfter for a new GenericJob (kept dependencies when flags has
    // eJobFlag_KeepDependencies).
    JobHandleBase SubmitGenericJobAfter(const JobHandleBase& dependencies, JobFunction function, void* user,
                                        int32_t lane = Job::kDefaultLane,
                                        const JobPriority& priority = JobPriority::Now(), uint32_t flags = 0);
    // As SubmitGenericJobAfter, except that when any dependency failed (largest result
    // positive) the job never runs: it is finished with result 1.
    JobHandleBase SubmitGenericJobAfterUnlessFailed(const JobHandleBase& dependencies, JobFunction function,
                                                    void* user, int32_t lane = Job::kDefaultLane,
                                                    const JobPriority& priority = JobPriority::Now(),
                                                    uint32_t flags = 0);

    // Runs `job` before returning and returns its result; takes over the job's first
    // reference. From a job (`worker` its worker, or null on a worker thread) the worker
    // gives up its lane, submits the job and waits for it. From another thread the caller
    // runs the job itself when its lane has room, else waits for a worker to run it.
    int32_t RunNow(Job* job, JobWorker* worker = nullptr);
    // Waits until every job of `handle` has completed and returns their largest result (0
    // for an empty handle). `worker` is the calling job's worker (found by itself on a
    // worker thread when null): it gives up its lane while it waits. The rendering thread
    // runs device jobs itself while it waits for jobs that are or depend on device jobs.
    int32_t Wait(const JobHandleBase& handle, JobWorker* worker = nullptr);
    // Arranges for callback(user, largest result) to be called once every job of `handle`
    // has completed, on the thread completing the last one, and returns true. When all have
    // already completed (or the handle is empty) it calls the callback at once and returns
    // false; so it does, after waiting, when the waiter nodes cannot be allocated. A job the
    // callback returns is submitted.
    bool CallWhenComplete(const JobHandleBase& handle, JobWaitCallback callback, void* user);
    // For each job of `handle` not yet running: raises its priority to at least `priority`
    // and lowers its deadline to at most `deadline`, moving it forward in its queue; a job
    // that is not queued and stores its dependencies passes the raise on to them. Static
    // jobs are left alone.
    void RaisePriority(const JobHandleBase& handle, int32_t priority, float deadline);
    // Finishes a job that is not running with result 1, without running it (a queued job
    // leaves its queue first).
    void CompleteFailed(Job* job);
    // Finishes a job that was never submitted (a trigger that other jobs wait on) with the
    // result stored in it (a pending result counts as success) and releases its waiters:
    // jobs submitted with SubmitGenericJobAfterUnlessFailed are finished with result 1
    // without running when that result is not 0. A job already complete is left alone.
    void CompleteJob(Job* job);
    // Stores result 1 in the job, then CompleteJob.
    void CancelJob(Job* job);
    // Runs queued device jobs on the calling thread, best first, while the best has at
    // least `minimumPriority`, at most `count` of them (0: no limit). True when it stopped
    // because no such job was left.
    bool RunDeviceJobs(int32_t count, int32_t minimumPriority);
    // Lets workers run up to min(max(n, 1), group count) device jobs at once, and starts
    // queued device jobs the new limit allows.
    void SetDeviceJobLimit(int32_t n);
    // Stops lane `lane` and returns once every place of the lane is held by a pause, so no
    // job of the lane runs until the matching ResumeLane; pauses nest. Must not be called
    // from a job of that lane. Lanes other than 0, 1 and 2 are ignored. While it waits for the
    // lane's running jobs to end, `whileWaiting` (when given) is called every millisecond or so
    // with `user`: a caller whose thread other jobs wait on (the main thread serving queued
    // actions) does that work there, so such a job can end.
    void PauseLane(int32_t lane, void (*whileWaiting)(void*) = nullptr, void* user = nullptr);
    // Ends one pause of the lane; the last one lets its jobs run again.
    void ResumeLane(int32_t lane);

    // A handle on the process-wide completed job with result `result` (0 to 3; other values
    // give the job with result 1), standing for work that finished at once.
    static JobHandleBase GetCompletedJob(int32_t result);

    // Installs the answer to "is the calling thread the rendering thread?"; the renderer
    // installs its own. Null restores the default: the render thread (role 1) and the main
    // thread (role 0), as when rendering has no thread of its own.
    static void SetRenderingThreadQuery(RenderingThreadQuery query);
    static bool IsRenderingThread();
    // The worker record of the calling thread, or null on any other thread.
    static JobWorker* GetCurrentWorker();

    int32_t GetGroupCount() const { return mGroupCount; }
    int32_t GetWorkersPerGroup() const { return mWorkersPerGroup; }
    JobThreadGroup* GetGroup(int32_t index) { return index >= 0 && index < mGroupCount ? &mpGroups[index] : nullptr; }
    // The lane's limit of jobs at once and its class; 0 and -1 for a lane out of range.
    int32_t GetLaneLimit(int32_t lane) const;
    int32_t GetLaneClass(int32_t lane) const;
    // Jobs holding a place in the lane now.
    int32_t GetLaneRunning(int32_t lane) const;
    int32_t GetLimitedJobLimit() const { return mLimitedMax; }
    int32_t GetDeviceJobLimit() const { return mDeviceMax.load(std::memory_order_relaxed); }
    // Jobs queued in all run queues.
    int32_t GetQueuedCount() const;
    // Workers whose thread exists, once every worker of the first set has been started or
    // refused (waits for that).
    int32_t GetWorkerThreadCount() const;
    // Waits until every worker of the first set has been started or refused.
    void WaitForWorkersStarted() const;

private:
    class WakeList;
    struct PauseRecord;

    enum QueueIndex : int32_t { eQueue_Lane0, eQueue_Lane1, eQueue_Lane2, eQueue_Limited, eQueue_Device, eQueue_Count };

    static void WorkerEntry(void* argument);
    // Joins the starter, lets paused lanes go and tells idle workers to end; again is harmless.
    void TellWorkersToEnd();
    void WorkerMain(JobWorker* worker);
    void RunOnWorker(JobWorker* worker, Job* job);

    bool StartWorkerThread(JobThreadGroup& group, JobWorker& worker);
    // The worker's thread, made and started; null when it cannot be created.
    Thread* MakeWorkerThread(JobThreadGroup& group, JobWorker& worker);
    // Starts the first set of workers of every group, one at a time; each joins its group's
    // idle list and takes any job already queued for it.
    void StartWorkers();
    static void StarterEntry(void* self);
    // Completes a job, wakes its waiters and returns the continuation the caller runs next:
    // `proposed` or a better job made ready by the completion (the others are submitted).
    // Without `mayContinue` every ready job is submitted and null is returned.
    Job* Complete(Job* job, Job* proposed, bool mayContinue);
    void FailJob(Job* job);
    // Fails a job whose lane is not 0, 1 or 2, with a message; false for a good lane.
    bool RejectBadLane(Job* job);
    // Takes over the first reference of a job returned by Job::Execute.
    void AdoptReturnedJob(Job* job);
    void SubmitReady(Job* job);
    JobHandleBase LinkAfter(Job* job, const JobHandleBase& dependencies, bool keep, bool skipOnFailure);
    static Job* ReadyWhenDependenciesDone(void* user, int32_t result);
    static Job* ReadyUnlessDependencyFailed(void* user, int32_t result);

    int32_t WaitAsWorker(const JobHandleBase& handle, JobWorker* worker);
    int32_t WaitForJobs(const JobHandleBase& handle);
    void DriveDeviceJobs(const JobHandleBase& handle);
    static Job* ResumeWaiter(void* user, int32_t result);
    static Job* WakeWaiter(void* user, int32_t result);
    int32_t RunDeviceJobsOnCaller(int32_t count, int32_t minimumPriority, bool* pNoneLeft);
    void RunOnCaller(Job* job);

    // ---- under the lock ----
    void EnqueueLocked(Job* job, WakeList& wakes);
    void Queue(Job* job);
    static int32_t QueueOf(const Job* job);
    static int32_t LaneOf(const Job* job);
    bool LaneHasRoom(int32_t lane) const { return mLaneRunning[lane] < mLaneMax[lane]; }
    bool KindAllowed(const Job* job) const;
    bool CanAdmit(const Job* job, int32_t lane) const { return LaneHasRoom(lane) && KindAllowed(job); }
    bool GroupCanTake(const JobThreadGroup& group, const Job* job, int32_t lane) const;
    bool HasAvailableWorker(const JobThreadGroup& group) const;
    JobThreadGroup* PickGroup(const Job* job, int32_t lane, JobThreadGroup* preferred);
    JobWorker* TakeIdleWorker(JobThreadGroup& group);
    bool Assign(JobThreadGroup& group, Job* job, int32_t lane, WakeList& wakes);
    void TakePlace(JobThreadGroup& group, int32_t lane);
    void ReleasePlace(JobWorker* worker);
    void TakeKind(JobThreadGroup* group, uint32_t kind);
    void ReleaseKind(JobThreadGroup* group, uint32_t kind);
    void StartOn(JobWorker* worker, Job* job, int32_t lane);
    void MakeIdle(JobWorker* worker);
    // Starts queued jobs and resumes waiting workers for every free place, best first.
    void FillCapacity(WakeList& wakes, JobThreadGroup* preferred);
    bool StartBestQueuedJob(WakeList& wakes, JobThreadGroup* preferred, const Job* mustBeat);
    JobWorker* BestResumableWaiter() const;
    // A worker whose awaited jobs completed takes its place back, or waits in the ready list.
    bool Reacquire(JobWorker* worker);
    void RaiseJob(Job* job, int32_t priority, float deadline);
    void ReleaseGroupClass(JobThreadGroup& group, int32_t laneClass);
    void TakeGroupClass(JobThreadGroup& group, int32_t laneClass);

    mutable CriticalSection mLock{4000};
    int32_t mLaneRunning[kLaneCount] = {};
    int32_t mLaneMax[kLaneCount] = {};
    int32_t mLaneClass[kLaneCount] = {};
    int32_t mWorkersPerGroup = 0;
    int32_t mLimitedRunning = 0;
    int32_t mLimitedMax = 0;
    int32_t mDeviceRunning = 0;
    std::atomic<int32_t> mDeviceMax{0};
    int32_t mGroupCount = 0;
    int32_t mFirstProcessorGroup = 0;
    JobThreadGroup* mpGroups = nullptr;
    PriorityQueue<Job, CompareJob> mQueues[eQueue_Count];
    PauseRecord* mpPauses = nullptr;
    JobList<JobThreadGroup> mIdleGroups{JobThreadGroup::kIdleGroupList};
    // Per class: the groups that run no job of that class.
    JobList<JobThreadGroup> mClassGroups[3]{JobList<JobThreadGroup>(1), JobList<JobThreadGroup>(2),
                                           JobList<JobThreadGroup>(3)};
    JobList<JobWorker> mReadyWaiters{JobWorker::kReadyList};
    ThreadFactory mpThreadFactory = nullptr;
    bool mbShuttingDown = false;
    // The thread that starts the first set of workers, and its end.
    SystemThread* mpStarter = nullptr;
    PlatformEvent* mpWorkersStarted = nullptr;
};
