#include "render/core/JobOwnerBase.h"

#include <chrono>
#include <thread>

#include "core/console/ConsoleBase.h"
#include "core/jobs/Job.h"
#include "core/jobs/JobScheduler.h"

namespace {

Job* OnJobsEnded(void* user, int32_t result) {
    auto* owner = static_cast<JobOwnerBase*>(user);
    const JobOwnerBase::EndHook hook = owner->GetEndHook();
    owner->Complete(result);
    // Without a hook this is the last touch: the owner may be freed as soon as it is made.
    owner->MarkEndReported();
    if (hook != nullptr)
        hook(owner);  // may release the owner: nothing of it is touched after this
    return nullptr;
}

}  // namespace

void JobOwnerBase::Start(const JobHandleBase& handle, EndHook onEnded) {
    // A restart right after a waiter saw the last jobs end (a failed creation tried again)
    // could otherwise have that end's report, still on its way, count the new jobs down.
    if (IsDone())
        WaitForEndReport();
    mpOnEnded.store(onEnded, std::memory_order_release);
    mResult.store(-1, std::memory_order_release);
    mHandle = handle;
    mPendingCount.store(1, std::memory_order_release);
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler != nullptr) {
        mbEndReportPending.store(true, std::memory_order_release);
        scheduler->CallWhenComplete(handle, &OnJobsEnded, this);
    } else if (handle.IsComplete()) {
        Complete(handle.GetPriority());
        if (onEnded != nullptr)
            onEnded(this);
    }
}

void JobOwnerBase::Complete(int32_t result) {
    if (mPendingCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    mResult.store(result, std::memory_order_release);
    mHandle.Reset();
}

JobHandleBase JobOwnerBase::AcquireHandle() {
    if (mPendingCount.fetch_add(1, std::memory_order_acq_rel) < 1) {
        mPendingCount.fetch_sub(1, std::memory_order_acq_rel);
        return JobHandleBase();
    }
    JobHandleBase copy(mHandle);
    // A completion racing with the copy found the count above 1; this count-down stores
    // the result when it was the last.
    Complete(copy.IsComplete() ? copy.GetPriority() : -1);
    return copy;
}

int32_t JobOwnerBase::Wait() {
    JobHandleBase handle = AcquireHandle();
    if (!handle.IsEmpty()) {
        JobScheduler* scheduler = JobScheduler::Get();
        const int32_t result = scheduler != nullptr ? scheduler->Wait(handle) : handle.GetPriority();
        Complete(result);
    }
    return GetResult();
}

JobHandleBase JobOwnerBase::ThenRun(Job* job) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (job == nullptr)
        return JobHandleBase();
    if (scheduler == nullptr) {
        // Never handed over, so nothing else holds it.
        if (!job->IsStatic())
            delete job;
        return JobScheduler::GetCompletedJob(Job::kResultFailed);
    }
    JobHandleBase pending = AcquireHandle();
    return pending.IsEmpty() ? scheduler->Submit(job) : scheduler->SubmitJobAfter(job, pending, false);
}

void JobOwnerBase::Hurry(int32_t priority, float deadline) {
    JobHandleBase handle = AcquireHandle();
    if (!handle.IsEmpty() && JobScheduler::Get() != nullptr)
        JobScheduler::Get()->RaisePriority(handle, priority, deadline);
}

void JobOwnerBase::WaitForEndReport() const {
    // The jobs have ended when anyone waits here, so the report is only a worker's step away;
    // the bound keeps a lost report from hanging shutdown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mbEndReportPending.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ConsoleBase::Get().PrintfAt(kConsoleLevel_Error, "Jobs", "A job owner went before its jobs' end report (waited 5 s)\n");
            return;
        }
        std::this_thread::yield();
    }
}

void JobOwnerBase::Release() {
    mHandle.Reset();
}
