#pragma once
// The job-created part of a GPU object: the creation job still pending, how many waiters and
// completions still count it, and the job's result once it ended. The job's completion and
// a waiting thread may race: whichever counts the pending count down to 0 first stores the
// result and lets go of the handle.
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"

class Job;

class JobOwnerBase {
public:
    JobOwnerBase() = default;
    // Waits (bounded) for the scheduler's end report, which may still be on its way to a
    // worker after a waiter saw the jobs end: the report touches this object.
    ~JobOwnerBase() {
        WaitForEndReport();
        Release();
    }
    JobOwnerBase(const JobOwnerBase&) = delete;
    JobOwnerBase& operator=(const JobOwnerBase&) = delete;

    // Called once per Start when the scheduler reports the jobs' end, after the count-down;
    // job-made objects drop the reference they took for the jobs there, so that the object
    // outlives the report even when a waiter counted it down first.
    using EndHook = void (*)(JobOwnerBase* owner);

    // Starts owning the creation `handle`: result -1, pending, and the scheduler counts it
    // down when the jobs end. Without a scheduler ended jobs give their result at once;
    // pending ones wait for whoever completes them to call Complete.
    void Start(const JobHandleBase& handle, EndHook onEnded = nullptr);
    // One count-down with the jobs' result; the one that reaches 0 stores it.
    void Complete(int32_t result);
    // A counted copy of the pending job's handle, or the empty handle when none is pending.
    JobHandleBase AcquireHandle();
    // Waits for the pending job (when there is one) and answers the result.
    int32_t Wait();
    // Submits `job` at once when nothing is pending, else to run after the pending job, and
    // answers the new job's handle. Without a job scheduler the job is deleted unrun (a static
    // one is left alone) and the handle names a failed job.
    JobHandleBase ThenRun(Job* job);
    // Raises the pending job's priority and deadline.
    void Hurry(int32_t priority, float deadline);

    bool IsDone() const { return mPendingCount.load(std::memory_order_acquire) <= 0; }
    bool IsDoneAndSucceeded() const { return IsDone() && GetResult() == 0; }
    int32_t GetResult() const { return mResult.load(std::memory_order_acquire); }
    EndHook GetEndHook() const { return mpOnEnded.load(std::memory_order_acquire); }
    void Release();
    // The scheduler's end report has done with this object (its hook, if any, comes after).
    void MarkEndReported() { mbEndReportPending.store(false, std::memory_order_release); }
    void WaitForEndReport() const;

private:
    std::atomic<EndHook> mpOnEnded{nullptr};
    std::atomic<int32_t> mPendingCount{0};
    std::atomic<bool> mbEndReportPending{false};
    std::atomic<int32_t> mResult{0};
    JobHandleBase mHandle;
};
