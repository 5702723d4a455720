/*
 * Runs the simulation step of one particle bucket and then fans out the vertex jobs of its views,
 * all tied together by one completion counter. GetSimulationJob turns a run-time mask into the
 * matching template instance, and ComputeParticleStepTime works out the step that the context
 * carries in.
 */
#include "particles/jobs/SimulationJob.h"

#include <utility>

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/jobs/VertexJob.h"

template <int N>
void SimulationJob(SimulationJobContext* context) {
    // An unchecked cast: N must be the mask the bucket was built with, or the behaviour is
    // undefined.
    auto& bucket = static_cast<ParticleBucketImpl<N>&>(*context->mpBucket);
    if (context->mDeltaTime > 0.0f)
        bucket.Simulate(context->mDeltaTime);
    // The size is read after the step, so a bucket that the step emptied submits nothing.
    if (bucket.GetParticles().GetSize() > 0 && context->mpVertexJob != nullptr) {
        JobScheduler* scheduler = JobScheduler::Get();
        for (int32_t i = 0; i < context->mViewCount; ++i) {
            VertexJobContext* view = context->mpVertexJobs[i];
            if (view == nullptr)
                continue;
            if (scheduler == nullptr) {
                // The inline job calls Complete itself, so it needs the same count as a submitted
                // one.
                if (view->mpJobCounter != nullptr)
                    view->mpJobCounter->AddPending();
                context->mpVertexJob(view);
                continue;
            }
            // Counted before submission, since a worker could otherwise finish and report before
            // its count exists.
            if (view->mpJobCounter != nullptr)
                view->mpJobCounter->AddPending();
            JobHandleBase handle = scheduler->SubmitGenericJob(context->mpVertexJob, view, Job::kDefaultLane,
                                                               JobPriority::Now(0));
            // Refused: the job will never report, so its count goes back now.
            if (handle == JobScheduler::GetCompletedJob(1) && view->mpJobCounter != nullptr)
                view->mpJobCounter->Complete(false);
            handle.Reset();
        }
    }
    // Reported last: the vertex jobs are already counted, so the counter cannot run out between
    // the two stages.
    if (context->mpJobCounter != nullptr)
        context->mpJobCounter->Complete(true);
}

float ComputeParticleStepTime(float frameTime, float timeScale, bool sceneActive) {
    if (!sceneActive)
        return 0.0f;
    // The cap comes before the scale: 2.5 s at scale 0.5 gives 0.5, but at scale 2 it gives 2,
    // above the cap. Negative frame times pass through.
    const float capped = frameTime < 1.0f ? frameTime : 1.0f;
    return capped * timeScale;
}

namespace {

template <int N>
void RunSimulationJob(void* context) {
    SimulationJob<N>(static_cast<SimulationJobContext*>(context));
}

template <int... Masks>
SimulationJobFunction PickSimulationJob(int32_t mask, std::integer_sequence<int, Masks...>) {
    // The sequence ascends from 0, so each index equals its mask; a mask of 35 picks entry 3.
    static constexpr SimulationJobFunction kJobs[] = {&RunSimulationJob<Masks>...};
    return kJobs[mask & 31];
}

}  // namespace

SimulationJobFunction GetSimulationJob(int32_t mask) {
    return PickSimulationJob(mask, std::make_integer_sequence<int, 32>());
}

#define PARTICLE_SIMULATION_JOB_INSTANTIATE(N) template void SimulationJob<N>(SimulationJobContext*);
// The template body lives in this source file, so other files link against these instances.
PARTICLE_SIMULATION_JOB_INSTANTIATE(0)
PARTICLE_SIMULATION_JOB_INSTANTIATE(1)
PARTICLE_SIMULATION_JOB_INSTANTIATE(2)
PARTICLE_SIMULATION_JOB_INSTANTIATE(3)
PARTICLE_SIMULATION_JOB_INSTANTIATE(4)
PARTICLE_SIMULATION_JOB_INSTANTIATE(5)
PARTICLE_SIMULATION_JOB_INSTANTIATE(6)
PARTICLE_SIMULATION_JOB_INSTANTIATE(7)
PARTICLE_SIMULATION_JOB_INSTANTIATE(8)
PARTICLE_SIMULATION_JOB_INSTANTIATE(9)
PARTICLE_SIMULATION_JOB_INSTANTIATE(10)
PARTICLE_SIMULATION_JOB_INSTANTIATE(11)
PARTICLE_SIMULATION_JOB_INSTANTIATE(12)
PARTICLE_SIMULATION_JOB_INSTANTIATE(13)
PARTICLE_SIMULATION_JOB_INSTANTIATE(14)
PARTICLE_SIMULATION_JOB_INSTANTIATE(15)
PARTICLE_SIMULATION_JOB_INSTANTIATE(16)
PARTICLE_SIMULATION_JOB_INSTANTIATE(17)
PARTICLE_SIMULATION_JOB_INSTANTIATE(18)
PARTICLE_SIMULATION_JOB_INSTANTIATE(19)
PARTICLE_SIMULATION_JOB_INSTANTIATE(20)
PARTICLE_SIMULATION_JOB_INSTANTIATE(21)
PARTICLE_SIMULATION_JOB_INSTANTIATE(22)
PARTICLE_SIMULATION_JOB_INSTANTIATE(23)
PARTICLE_SIMULATION_JOB_INSTANTIATE(24)
PARTICLE_SIMULATION_JOB_INSTANTIATE(25)
PARTICLE_SIMULATION_JOB_INSTANTIATE(26)
PARTICLE_SIMULATION_JOB_INSTANTIATE(27)
PARTICLE_SIMULATION_JOB_INSTANTIATE(28)
PARTICLE_SIMULATION_JOB_INSTANTIATE(29)
PARTICLE_SIMULATION_JOB_INSTANTIATE(30)
PARTICLE_SIMULATION_JOB_INSTANTIATE(31)
#undef PARTICLE_SIMULATION_JOB_INSTANTIATE
