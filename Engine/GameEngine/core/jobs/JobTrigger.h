#pragma once
// JobTrigger: a job with no work of its own that is never submitted. Jobs submitted with the
// trigger's handle as their dependency (JobScheduler::SubmitGenericJobAfterUnlessFailed) stay
// parked until the trigger is fired, so a batch can be made one job at a time and released
// at once; cancelling the trigger instead finishes every parked job as failed without
// running it.
//
// The trigger job is held by the handle Create returns and by the scheduler until it is
// fired or cancelled: every trigger made must be fired or cancelled once.
#include <cstdint>

#include "core/jobs/Job.h"
#include "core/jobs/JobHandle.h"

class JobScheduler;

class JobTrigger {
public:
    // The trigger job: priority 1 with the current game time as deadline.
    class MyJob final : public Job {
    public:
        explicit MyJob(uint32_t flags);
        Job* Execute(JobWorker* worker) override;
    };

    // A new trigger: the returned handle holds one reference, `ppJob` gets the job itself
    // (null, with an empty handle, when it cannot be allocated).
    static JobHandleBase Create(JobScheduler* scheduler, uint32_t flags, Job** ppJob);
    // Completes the trigger with success: its parked jobs go to the run queues. The slot is
    // cleared; an empty slot does nothing.
    static void Fire(JobScheduler* scheduler, Job*& slot);
    // Completes the trigger as cancelled: its parked jobs finish failed without running. The
    // slot is cleared; an empty slot does nothing.
    static void Cancel(JobScheduler* scheduler, Job*& slot);
    // Releases `handle`, then Cancel.
    static void ReleaseAndCancel(JobScheduler* scheduler, JobHandleBase& handle, Job*& slot);
};
