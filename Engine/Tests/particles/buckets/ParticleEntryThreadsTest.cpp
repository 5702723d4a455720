// Entries of one emitter state copied, relocated and released on two job workers at once:
// every count stays exact (scripts/tsan.sh runs this under ThreadSanitizer).
#include <gtest/gtest.h>

#include "core/jobs/JobScheduler.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "support/engine/JobTestSupport.h"

namespace {

struct ParticleEntryThreadsWork {
    ParticleEmitterState* mpState = nullptr;
    Gate* mpStart = nullptr;
};

constexpr int kParticleEntryThreadsRounds = 2000;

// A bucket's life in miniature: spawn (copies), kill some (removals), grow, copy the array
// and clear both.
void ParticleEntryThreadsRun(void* user) {
    auto* work = static_cast<ParticleEntryThreadsWork*>(user);
    work->mpStart->Pass();
    Ptr<ParticleEmitterState> state(work->mpState);
    DCArray<ParticleBucketImpl<7>::ParticleEntry> particles;
    for (int round = 0; round < kParticleEntryThreadsRounds; ++round) {
        ParticleBucketImpl<7>::ParticleEntry entry;
        entry.mpEmitterState = state;
        particles.AddElement(entry);
        state->AddParticles(1);
        if (round % 3 == 2) {
            particles.RemoveElement(0);
            state->RemoveParticle();
        }
    }
    DCArray<ParticleBucketImpl<7>::ParticleEntry> copy(particles);
    copy.ClearElements();
    for (int i = particles.GetSize(); i > 0; --i)
        state->RemoveParticle();
}

}  // namespace

class ParticleEntryThreads : public JobTest {};

TEST_F(ParticleEntryThreads, CountsStayExactOnTwoWorkers) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    ASSERT_TRUE(state);
    JobScheduler scheduler(2);
    Gate start;
    ParticleEntryThreadsWork work{state.Get(), &start};
    const JobHandleBase a = scheduler.SubmitGenericJob(&ParticleEntryThreadsRun, &work);
    const JobHandleBase b = scheduler.SubmitGenericJob(&ParticleEntryThreadsRun, &work);
    ASSERT_TRUE(start.WaitForArrivals(2));  // both run at once
    start.Open();
    scheduler.Wait(a);
    scheduler.Wait(b);
    EXPECT_EQ(state->GetRefCount(), 1);
    EXPECT_EQ(state->GetParticleCount(), 0);
}
