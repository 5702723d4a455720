#pragma once
// The job-created part of a GPU object: the creation job still pending, how many waiters and
// completions still count it, and the job's result once it ended. The job's completion and
// a waiting thread may race: whichever counts the pending count down to 0 first stores the
// result and lets go of the handle.
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"

class JobOwnerBase {
public:
    JobOwnerBase() = default;
    ~JobOwnerBase() { Release(); }
    JobOwnerBase(const JobOwnerBase&) = delete;
    JobOwnerBase& operator=(const JobOwnerBase&) = delete;

    // Starts owning the creation `handle`: result -1, pending, and the scheduler counts it
    // down when the jobs end. Without a scheduler ended jobs give their result at once;
    // pending ones wait for whoever completes them to call Complete.
    void Start(const JobHandleBase& handle);
    // One count-down with the jobs' result; the one that reaches 0 stores it.
    void Complete(int32_t result);
    // A counted copy of the pending job's handle, or the empty handle when none is pending.
    JobHandleBase AcquireHandle();
    // Waits for the pending job (when there is one) and answers the result.
    int32_t Wait();
    // Raises the pending job's priority and deadline.
    void Hurry(int32_t priority, float deadline);

    bool IsDone() const { return mPendingCount.load(std::memory_order_acquire) <= 0; }
    bool IsDoneAndSucceeded() const { return IsDone() && GetResult() == 0; }
    int32_t GetResult() const { return mResult.load(std::memory_order_acquire); }
    void Release();

private:
    std::atomic<int32_t> mPendingCount{0};
    std::atomic<int32_t> mResult{0};
    JobHandleBase mHandle;
};
