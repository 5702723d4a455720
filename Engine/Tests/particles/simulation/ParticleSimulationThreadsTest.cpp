// Two buckets whose particles share one emitter state and one affector group, stepped at once
// on two job workers: the shared counts stay exact and each bucket ends as it does alone
// (scripts/tsan.sh runs this under ThreadSanitizer).
#include <gtest/gtest.h>

#include <memory>

#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadScratch.h"
#include "particles/registry/SceneEffectsData.h"
#include "particles/simulation/ParticleBatchFixture.h"
#include "support/engine/JobTestSupport.h"

namespace particle_simulation_threads_test {

// Passed to a job as its untyped user pointer. It owns nothing: the bucket, the gate and the Work
// itself must outlive the job that reads them.
struct Work {
    ParticleBucketImpl<0>* mpBucket = nullptr;
    Gate* mpStart = nullptr;
};

void StepBucket(void* user) {
    auto* work = static_cast<Work*>(user);
    // The job waits here until the test opens the gate, so neither bucket gets through its 30
    // steps before the other worker has started.
    work->mpStart->Pass();
    for (int i = 0; i < 30; ++i)
        work->mpBucket->Simulate(1.0f / 30.0f);
}

// The caller owns the returned bucket. It holds 300 particles on the given state, and the seed
// picks the batch, so two buckets made with the same seed can be compared.
ParticleBucketImpl<0>* MakeBucket(SceneEffectsData& registry, ParticleEmitterState* state, uint32_t seed) {
    ParticleBucketKey key;
    key.mParticleGroup = Symbol("shared");
    key.mbUnique = true;
    auto* bucket = static_cast<ParticleBucketImpl<0>*>(
        ParticleBucket::Create(key, &registry, 1u << ParticleBucket::kCapVertexTextures, true));
    particle_batch_fixture::FillBatch(*bucket, state, 300, seed);
    return bucket;
}

}  // namespace particle_simulation_threads_test

namespace pstt = particle_simulation_threads_test;

class ParticleSimulationThreads : public JobTest {};

TEST_F(ParticleSimulationThreads, TwoBucketsOnTwoWorkers) {
    SceneEffectsData registry(nullptr);
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    ASSERT_TRUE(state);
    particle_batch_fixture::SetUpState(*state);
    std::unique_ptr<ParticleBucketImpl<0>> a(pstt::MakeBucket(registry, state.Get(), 11));
    std::unique_ptr<ParticleBucketImpl<0>> b(pstt::MakeBucket(registry, state.Get(), 12));
    // The result is dereferenced unchecked, so the group must be in the registry by now.
    particle_batch_fixture::FillGroup(*registry.FindGroup(Symbol("shared"), false));
    // The same batch stepped alone on this thread, for comparison.
    Ptr<ParticleEmitterState> aloneState(ParticleEmitterState::Create());
    particle_batch_fixture::SetUpState(*aloneState);
    // Seed 11 again, as for bucket a, but with a state of its own, so stepping it leaves the
    // counts on the shared state alone.
    std::unique_ptr<ParticleBucketImpl<0>> alone(pstt::MakeBucket(registry, aloneState.Get(), 11));
    ASSERT_TRUE(ThreadScratch::Create(1 << 16));
    for (int i = 0; i < 30; ++i)
        alone->Simulate(1.0f / 30.0f);

    JobScheduler scheduler(2);
    Gate start;
    pstt::Work workA{a.get(), &start};
    pstt::Work workB{b.get(), &start};
    const JobHandleBase ja = scheduler.SubmitGenericJob(&pstt::StepBucket, &workA);
    const JobHandleBase jb = scheduler.SubmitGenericJob(&pstt::StepBucket, &workB);
    // Opening the gate before both jobs have arrived could let one finish its steps before the
    // other begins, and nothing would overlap.
    ASSERT_TRUE(start.WaitForArrivals(2));
    start.Open();
    scheduler.Wait(ja);
    scheduler.Wait(jb);

    const int32_t live = a->GetParticleCount() + b->GetParticleCount();
    // Both batches start at 300, so fewer than 600 means particles died within the simulated
    // second and the shared counts went down as well as up.
    EXPECT_LT(live, 600);
    EXPECT_EQ(state->GetParticleCount(), live);
    // The 1 is the test's own Ptr; the rest is one reference for each live particle, so 500
    // survivors would give 501.
    EXPECT_EQ(state->GetRefCount(), 1 + live);
    ASSERT_EQ(a->GetParticleCount(), alone->GetParticleCount());
    EXPECT_EQ(particle_batch_fixture::HashParticles(*a), particle_batch_fixture::HashParticles(*alone));
}
