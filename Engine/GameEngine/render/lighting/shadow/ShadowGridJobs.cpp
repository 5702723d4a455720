/*
 * Hands caster volumes to jobs that add them to shadow grid results, and keeps two tallies of that
 * work: the batch's own in-flight count and the caller's completion counter. Begin comes first,
 * then the Schedule calls, then Fire or Abandon. A scheduled job raises both tallies, and they are
 * settled by its own Finished call, by a refused submission or by Abandon.
 */
#include "render/lighting/shadow/ShadowGridJobs.h"

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/jobs/JobTrigger.h"
#include "render/lighting/shadow/ShadowGridResult.h"

ShadowGridBatch::~ShadowGridBatch() { Abandon(); }

void ShadowGridBatch::Begin(JobScheduler* scheduler, JobCompletionCounter* counter) {
    Abandon();
    mpCounter = counter;
    mpScheduler = scheduler;
    if (scheduler != nullptr)
        mTrigger = JobTrigger::Create(scheduler, 0, &mpTriggerJob);
    if (mpTriggerJob == nullptr)
        mpScheduler = nullptr;
}

void ShadowGridBatch::ScheduleSweptBox(ShadowCasterJob* job) { Schedule(job, &RunSweptBoxJob); }

void ShadowGridBatch::ScheduleCone(ShadowCasterJob* job) { Schedule(job, &RunConeJob); }

void ShadowGridBatch::SchedulePointLitBox(ShadowCasterJob* job) { Schedule(job, &RunPointLitBoxJob); }

void ShadowGridBatch::Schedule(ShadowCasterJob* job, void (*run)(void*)) {
    if (job == nullptr)
        return;
    job->mpBatch = this;
    // Both tallies go up before the job is handed over, since the inline path below reaches
    // Finished before Schedule returns; raised later, the counter would be completed for work it
    // had not been told of.
    mInFlight.fetch_add(1, std::memory_order_acq_rel);
    if (mpCounter != nullptr)
        mpCounter->AddPending();
    if (mpScheduler == nullptr || mpTriggerJob == nullptr) {
        run(job);
        return;
    }
    JobHandleBase handle =
        mpScheduler->SubmitGenericJobAfterUnlessFailed(mTrigger, run, job, Job::kDefaultLane, JobPriority::Now(1));
    // Behind an unfired trigger a job is complete only when it was refused: it will never
    // report, so it is taken back here.
    if (handle.IsComplete())
        Finished(false);
}

void ShadowGridBatch::Fire() {
    if (mpTriggerJob == nullptr)
        return;
    JobTrigger::Fire(mpScheduler, mpTriggerJob);
    mTrigger.Reset();
}

void ShadowGridBatch::Abandon() {
    if (mpTriggerJob == nullptr)
        return;
    // The parked jobs never run: report them as done before they are dropped.
    const int32_t parked = mInFlight.exchange(0, std::memory_order_acq_rel);
    // With three jobs parked the counter gets three completions, all passed true, so a waiter is
    // not held up by work that was dropped.
    for (int32_t i = 0; i < parked; ++i) {
        if (mpCounter != nullptr)
            mpCounter->Complete(true);
    }
    JobTrigger::ReleaseAndCancel(mpScheduler, mTrigger, mpTriggerJob);
}

// Called from the job itself through mpBatch, so the batch must outlive its fired jobs.
// GetInFlight can read zero shortly before the counter has been told.
void ShadowGridBatch::Finished(bool ok) {
    mInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (mpCounter != nullptr)
        mpCounter->Complete(ok);
}

void ShadowGridBatch::RunSweptBoxJob(void* data) {
    ShadowCasterJob* job = static_cast<ShadowCasterJob*>(data);
    if (job->mpResult != nullptr)
        job->mpResult->AddSweptBox(job->mCentre, job->mCorners);
    job->mpBatch->Finished(true);
}

void ShadowGridBatch::RunConeJob(void* data) {
    ShadowCasterJob* job = static_cast<ShadowCasterJob*>(data);
    if (job->mpResult != nullptr)
        job->mpResult->AddCone(job->mRotation, job->mPosition, job->mConeAngle);
    job->mpBatch->Finished(true);
}

void ShadowGridBatch::RunPointLitBoxJob(void* data) {
    ShadowCasterJob* job = static_cast<ShadowCasterJob*>(data);
    if (job->mpResult != nullptr)
        job->mpResult->AddPointLitBox(job->mPosition, job->mCentre, job->mCorners);
    job->mpBatch->Finished(true);
}
