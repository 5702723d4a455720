// A fixed-seed batch stepped through a group of every affector kind: particle counts, a hash of
// every particle and one position after N steps against a checked-in table, and the same run
// bit for bit twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "particles/registry/SceneEffectsData.h"
#include "particles/simulation/ParticleBatchFixture.h"

namespace particle_simulation_golden_test {

// Steps batches built by the shared fixture and compares the outcome exactly, with no tolerance.
// Run owns one registry, one emitter state and one bucket, and its Make fills all three, so two
// Runs share none of these. The first test drives a single bucket through the rows of the table,
// so the rows must stay in rising order of steps. The second test steps two equal Runs side by
// side. Both need the thread scratch block that the test class sets up first.
struct GoldenRow {
    int mSteps;
    int32_t mCount;
    uint32_t mHash;
    float mX, mY, mZ;  // particle 0
};

// Steps of 1/30 s of 256 particles of seed 7 (mask 0). Regenerate (only after a deliberate
// change of the step's arithmetic) with PLAYHOST_PRINT_GOLDEN=1.
constexpr GoldenRow kGolden[] = {
    {1, 227, 0x3042667Bu, -0x1.0533dap+0f, 0x1.695f38p-1f, 0x1.176b7ap+2f},
    {5, 224, 0x3C4D4C84u, -0x1.541218p+0f, 0x1.85658ap-2f, 0x1.0b9b3ap+2f},
    {15, 211, 0x619FC53Du, -0x1.be1ca4p+0f, -0x1.5880bp-1f, 0x1.eb952p+1f},
    {30, 122, 0x55FBC940u, -0x1.e51e8p+0f, -0x1.3f5cacp+1f, 0x1.bf9772p+1f},
    {60, 38, 0x54B759BDu, 0x1.54633cp+2f, -0x1.c80388p+1f, 0x1.9fb278p-1f},
};

// The bucket is a plain owning pointer deleted in the destructor's body. Members are destroyed
// after that body, so the registry and the state outlive the bucket.
struct Run {
    std::unique_ptr<SceneEffectsData> mpRegistry = std::make_unique<SceneEffectsData>(nullptr);
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    ParticleBucket* mpBucket = nullptr;

    // Call it once per Run, since it overwrites mpBucket. N has to be the attribute mask that the
    // key yields: the static_cast below does not check it, and the EXPECT reports a mismatch
    // without stopping.
    template <int N>
    ParticleBucketImpl<N>& Make(int32_t geometry, bool facing) {
        ParticleBucketKey key;
        key.mParticleGroup = Symbol("golden");
        key.mGeometry = geometry;
        key.mbFaceDirection = facing;
        mpBucket = ParticleBucket::Create(key, mpRegistry.get(), 1u << ParticleBucket::kCapVertexTextures, true);
        EXPECT_EQ(mpBucket->GetAttributeMask(), N);
        // The group is looked up with false and dereferenced at once, so the bucket with this key
        // has to be created first.
        particle_batch_fixture::FillGroup(*mpRegistry->FindGroup(Symbol("golden"), false));
        particle_batch_fixture::SetUpState(*mpState);
        auto& bucket = *static_cast<ParticleBucketImpl<N>*>(mpBucket);
        particle_batch_fixture::FillBatch(bucket, mpState.Get(), 256, 7);
        return bucket;
    }
    ~Run() { delete mpBucket; }
};

}  // namespace particle_simulation_golden_test

namespace psg = particle_simulation_golden_test;

class ParticleSimulationGolden : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ASSERT_TRUE(ThreadScratch::Create(1 << 16));
    }
};

TEST_F(ParticleSimulationGolden, CountsAndPositionsAfterNSteps) {
    psg::Run run;
    ParticleBucketImpl<0>& bucket = run.Make<0>(1, false);
    int steps = 0;
    for (const psg::GoldenRow& row : psg::kGolden) {
        // The count carries over from row to row: the row for 5 steps adds 4 to the first one, and
        // the whole table costs 60 steps.
        while (steps < row.mSteps) {
            bucket.Simulate(1.0f / 30.0f);
            ++steps;
        }
        // This is whatever particle sits in slot 0 now. A removal can put another one there.
        const Vector3& p = bucket.GetParticles()[0].mPosition;
        if (std::getenv("PLAYHOST_PRINT_GOLDEN") != nullptr)
            std::printf("    {%d, %d, 0x%08Xu, %af, %af, %af},\n", steps, bucket.GetParticleCount(),
                        particle_batch_fixture::HashParticles(bucket), p.x, p.y, p.z);
        EXPECT_EQ(bucket.GetParticleCount(), row.mCount) << steps;
        EXPECT_EQ(run.mpState->GetParticleCount(), row.mCount);
        EXPECT_EQ(particle_batch_fixture::HashParticles(bucket), row.mHash) << steps;
        EXPECT_EQ(p, Vector3(row.mX, row.mY, row.mZ)) << steps;
    }
}

TEST_F(ParticleSimulationGolden, TheSameBatchGivesTheSameParticlesBitForBit) {
    psg::Run first;
    psg::Run second;
    ParticleBucketImpl<6>& a = first.Make<6>(2, true);
    ParticleBucketImpl<6>& b = second.Make<6>(2, true);
    for (int i = 0; i < 40; ++i) {
        a.Simulate(1.0f / 30.0f);
        b.Simulate(1.0f / 30.0f);
    }
    ASSERT_EQ(a.GetParticleCount(), b.GetParticleCount());
    // Two empty batches would also compare equal, so some particles must be left.
    EXPECT_GT(a.GetParticleCount(), 0);
    EXPECT_EQ(particle_batch_fixture::HashParticles(a), particle_batch_fixture::HashParticles(b));
    EXPECT_EQ(a.GetBoundsMin(), b.GetBoundsMin());
    EXPECT_EQ(a.GetBoundsMax(), b.GetBoundsMax());
}
