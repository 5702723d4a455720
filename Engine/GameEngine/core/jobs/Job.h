#pragma once
// A unit of work for the job scheduler (core/jobs/JobScheduler.h). A job carries its lane, flags
// and JobPriority, runs once its dependencies have completed, and completes with a result:
// 0 for success, a positive value for failure.
//
// Lifetime: a job is created with two references, the scheduler's (dropped when it
// completes) and one for the handle that Submit returns. Jobs with eJobFlag_Static live on a
// stack or a frame heap and are never counted or deleted by the scheduler.
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"
#include "core/jobs/PriorityQueue.h"

class Job;
class JobScheduler;
class JobWorker;

enum JobFlags : uint32_t {
    // At most two such jobs run per group and twice the group count in all; they always run
    // in the parallel lane.
    eJobFlag_Limited = 0x01,
    // Runs only on the rendering thread, unless JobScheduler::SetDeviceJobLimit lets
    // workers run some.
    eJobFlag_Device = 0x02,
    // Completion keeps the dependency handle (it is released otherwise).
    eJobFlag_KeepDependencyHandle = 0x04,
    // The job stores its dependency handle, keeping those jobs alive and letting priority
    // raises reach them.
    eJobFlag_KeepDependencies = 0x08,
    // Not reference counted and never deleted by the scheduler.
    eJobFlag_Static = 0x10,
    // Set by the scheduler when a dependency is a device job or depends on one.
    eJobFlag_DependsOnDevice = 0x20,
};

// Where a job stands with the scheduler (bits of Job::GetState).
enum JobStates : uint32_t {
    eJobState_Queued = 0x08,      // in a run queue
    eJobState_Dispatched = 0x10,  // handed to a thread to run
};

// The order of queued jobs: higher priority first; then the earlier deadline; then the lower
// sequence number.
struct JobPriority {
    int32_t mPriority = 0;
    float mDeadline = 0.0f;  // game seconds
    uint64_t mSequence = 0;

    // `priority`, the current game time as deadline and the next sequence number.
    static JobPriority Now(int32_t priority = 0);
    // The next number of the process-wide sequence, which starts at 1.
    static uint64_t NextSequence();
};

// True when a runs before b. Unordered deadlines (NaN) count as equal.
bool CompareJobPriority(const JobPriority& a, const JobPriority& b);

struct CompareJob {
    bool operator()(const Job* a, const Job* b) const;
};

class JobWaitCounter;

// One link in a job's chain of waiters.
struct JobWaiterNode {
    JobWaitCounter* mpCounter = nullptr;
    JobWaiterNode* mpNext = nullptr;
};

// Called once every awaited job has completed, with the largest of their results; returns a
// job that is now ready to run, or null.
using JobWaitCallback = Job* (*)(void* user, int32_t result);

// Counts the jobs a waiter still waits for. The thread that completes the last one calls the
// callback. Who frees the counter afterwards depends on its owner.
class JobWaitCounter {
public:
    enum class Owner : uint8_t {
        Waiter,     // the waiting code owns counter and nodes; the callback is the last touch
        Job,        // inside a job: its separate node array is freed after the callback
        Scheduler,  // allocated with its nodes in one block, freed after the callback
    };

    // Counts `pending` jobs; `nodes` is a separately allocated node array, or null.
    void Init(int32_t pending, JobWaitCallback callback, void* user, JobWaiterNode* nodes, Owner owner);
    // Notes that one awaited job completed with `result`. True for the call that brings the
    // count to zero: that caller runs the callback.
    bool Arrive(int32_t result);

    int32_t GetPending() const { return mPending.load(std::memory_order_acquire); }
    int32_t GetLargestResult() const { return mLargestResult.load(std::memory_order_acquire); }
    JobWaitCallback GetCallback() const { return mpCallback; }
    void* GetUser() const { return mpUser; }
    JobWaiterNode* GetNodes() const { return mpNodes; }
    Owner GetOwner() const { return mOwner; }

private:
    std::atomic<int32_t> mPending{0};
    std::atomic<int32_t> mLargestResult{0};
    JobWaitCallback mpCallback = nullptr;
    void* mpUser = nullptr;
    JobWaiterNode* mpNodes = nullptr;
    Owner mOwner = Owner::Waiter;
};

class Job : public PriorityQueueNode<Job> {
public:
    static constexpr int32_t kResultPending = -1;
    static constexpr int32_t kResultSuccess = 0;
    // The result of a job finished without running because a dependency failed.
    static constexpr int32_t kResultFailed = 1;
    static constexpr int32_t kDefaultLane = 1;

    // A pending job with two references (the scheduler's and the first handle's), result -1.
    explicit Job(uint32_t flags = 0, int32_t lane = kDefaultLane, const JobPriority& priority = JobPriority::Now());
    // Releases the dependency handle.
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Does the work. `worker` is the worker thread's record, null when another thread runs
    // the job itself. Sets the result and returns null when finished; returns the job itself
    // to be run again; or returns another job, which the same thread runs next after this
    // one has completed (the scheduler takes over that job's first reference).
    virtual Job* Execute(JobWorker* worker) = 0;
    // The job's typed result for `handle`, or null when it has none.
    virtual void* Result(const JobHandleBase& handle);

    // Reference counting; no effect on static jobs. The last Release deletes the job.
    void AddRef() { AddRefs(1); }
    void AddRefs(uint32_t count);
    void Release();

    int32_t GetResult() const { return mResult.load(std::memory_order_acquire); }
    void SetResult(int32_t result) { mResult.store(result, std::memory_order_release); }
    bool IsComplete() const { return (mCompletion.load(std::memory_order_acquire) & 3) != 0; }
    uint32_t GetFlags() const { return mFlags; }
    bool IsStatic() const { return (mFlags & eJobFlag_Static) != 0; }
    int32_t GetLane() const { return mLane; }
    uint32_t GetState() const { return mState; }
    const JobPriority& GetPriority() const { return mPriority; }
    const JobHandleBase& GetDependencies() const { return mDependencies; }
    uint32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

    // Before submission only: the creator's settings.
    void SetFlags(uint32_t flags) { mFlags = flags; }
    void SetLane(int32_t lane) { mLane = lane; }
    void SetPriority(const JobPriority& priority) { mPriority = priority; }

    // Links `node` into the job's chain of waiters. False, linking nothing, when the job has
    // already completed.
    bool AddWaiter(JobWaiterNode* node);

private:
    friend class JobScheduler;

    // Marks the job complete and returns the chain of waiters it had.
    JobWaiterNode* TakeWaitersAndComplete();
    // Drops the scheduler's reference.
    void ReleaseSchedulerReference();

    std::atomic<int32_t> mResult{kResultPending};
    JobScheduler* mpScheduler = nullptr;  // the scheduler it was handed to
    uint32_t mFlags;
    JobHandleBase mDependencies;
    int32_t mLane;
    JobPriority mPriority;
    std::atomic<uint32_t> mRefCount{0x10001};
    uint32_t mState = 0;
    // Low two bits 0 while pending, 1 once complete; the rest points to the newest waiter.
    std::atomic<uint64_t> mCompletion{0};
    JobWaiterNode mWaiterNode;    // used when the job waits for exactly one dependency
    JobWaitCounter mWaitCounter;  // used when the job waits for dependencies
};

using JobFunction = void (*)(void* user);

// Calls a function with a user pointer; its result is 0.
class GenericJob final : public Job {
public:
    GenericJob(JobFunction function, void* user, uint32_t flags, int32_t lane, const JobPriority& priority)
        : Job(flags, lane, priority), mpFunction(function), mpUser(user) {}

    Job* Execute(JobWorker* worker) override;

private:
    JobFunction mpFunction;
    void* mpUser;
};
