/*
 * Makes, fires and cancels jobs that do nothing themselves but hold back the jobs that depend on
 * them. Create gives out one job as both a counted handle and a raw pointer, which the caller
 * keeps in a slot. Fire and Cancel consume that slot, clearing it before they call the scheduler,
 * so a second call through it does nothing.
 */
#include "core/jobs/JobTrigger.h"

#include <new>

#include "core/console/ErrorMacros.h"
#include "core/jobs/JobScheduler.h"

JobTrigger::MyJob::MyJob(uint32_t flags) : Job(flags, Job::kDefaultLane, JobPriority::Now(1)) {}

Job* JobTrigger::MyJob::Execute(JobWorker*) {
    // Never submitted; should a scheduler run it anyway, it simply succeeds.
    SetResult(kResultSuccess);
    return nullptr;
}

JobHandleBase JobTrigger::Create(JobScheduler* scheduler, uint32_t flags, Job** ppJob) {
    *ppJob = nullptr;
    KV_FAIL_COND_V_MSG(scheduler == nullptr, JobHandleBase(), "Job trigger: no job scheduler");
    MyJob* job = new (std::nothrow) MyJob(flags & ~uint32_t(eJobFlag_Static));
    KV_FAIL_COND_V_MSG(job == nullptr, JobHandleBase(), "Job trigger: out of memory");
    *ppJob = job;
    return JobHandleBase::Adopt(job);
}

void JobTrigger::Fire(JobScheduler* scheduler, Job*& slot) {
    if (slot == nullptr || scheduler == nullptr)
        return;
    Job* job = slot;
    slot = nullptr;
    // Set before completion, because Execute never ran to give the job its result.
    job->SetResult(Job::kResultSuccess);
    scheduler->CompleteJob(job);
}

void JobTrigger::Cancel(JobScheduler* scheduler, Job*& slot) {
    if (slot == nullptr || scheduler == nullptr)
        return;
    Job* job = slot;
    slot = nullptr;
    scheduler->CancelJob(job);
}

void JobTrigger::ReleaseAndCancel(JobScheduler* scheduler, JobHandleBase& handle, Job*& slot) {
    // The scheduler's own reference keeps the job alive until it is completed.
    handle.Reset();
    Cancel(scheduler, slot);
}
