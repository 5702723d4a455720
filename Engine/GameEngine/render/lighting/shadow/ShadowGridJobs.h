#pragma once
// The jobs that fill shadow grid results, and the batch that releases them together.
//
// A batch parks its jobs behind a JobTrigger: Fire starts them all at once, Abandon drops
// them unrun. Each batch counts its own jobs in flight, so giving one batch up compensates
// exactly its own parked jobs on its counter, whatever other batches are doing.
#include <atomic>
#include <cstdint>

#include "core/jobs/JobHandle.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

class Job;
class JobCompletionCounter;
class JobScheduler;
class ShadowGridBatch;
class ShadowGridResult;

// One caster's volume for one result, on the frame heap; it must outlive its job.
struct ShadowCasterJob {
    // Swept box: the world centre and eight corners (ConvexVolume's corner order).
    Vector3 mCentre;
    Vector3 mCorners[8];
    // Cone: frame and full angle in radians; a point light's box: mPosition is the light.
    Quaternion mRotation;
    Vector3 mPosition;
    float mConeAngle = 0.0f;
    ShadowGridResult* mpResult = nullptr;
    ShadowGridBatch* mpBatch = nullptr;
};

class ShadowGridBatch {
public:
    ShadowGridBatch() = default;
    // Gives up a batch that was never fired.
    ~ShadowGridBatch();
    ShadowGridBatch(const ShadowGridBatch&) = delete;
    ShadowGridBatch& operator=(const ShadowGridBatch&) = delete;

    // Starts a batch reporting to `counter`. Without a scheduler (or when the trigger cannot
    // be made) the jobs run at once on the calling thread.
    void Begin(JobScheduler* scheduler, JobCompletionCounter* counter);
    // Parks a swept-box, cone or point-lit box job (or runs it, see Begin).
    void ScheduleSweptBox(ShadowCasterJob* job);
    void ScheduleCone(ShadowCasterJob* job);
    void SchedulePointLitBox(ShadowCasterJob* job);
    // Starts every parked job.
    void Fire();
    // Drops every parked job unrun and reports each to the counter as done.
    void Abandon();
    int32_t GetInFlight() const { return mInFlight.load(std::memory_order_acquire); }

    static void RunSweptBoxJob(void* data);
    static void RunConeJob(void* data);
    static void RunPointLitBoxJob(void* data);

private:
    void Schedule(ShadowCasterJob* job, void (*run)(void*));
    void Finished(bool ok);

    JobScheduler* mpScheduler = nullptr;
    JobCompletionCounter* mpCounter = nullptr;
    JobHandleBase mTrigger;
    Job* mpTriggerJob = nullptr;
    std::atomic<int32_t> mInFlight{0};
};
