// The step with a live target agent: the bounds seeded between the emitter and the agent, and
// a 2Point chain pinned from the emitter to the agent.
#include <gtest/gtest.h>

#include "particles/ParticleTypes.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEnums.h"
#include "scene/SceneTestGame.h"

class ParticleTargetAgentTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "buoy", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        mpTarget = Find("buoy");
        ASSERT_NE(mpTarget, nullptr);
        mpTarget->GetNode()->SetWorldPosition(Vector3(4.0f, 0.0f, 0.0f), true);
        mpState = ParticleEmitterState::Create();
        mpState->mpTargetAgent = mpTarget;
    }
    void TearDown() override {
        mpState = nullptr;
        SceneTestGame::TearDown();
    }
    Agent* mpTarget = nullptr;
    Ptr<ParticleEmitterState> mpState;
};

TEST_F(ParticleTargetAgentTest, BoundsSeedBetweenTheEmitterAndTheTarget) {
    ParticleBucketKey key;
    key.mpUniqueOwner = mpState;
    std::unique_ptr<ParticleBucket> bucket(ParticleBucket::Create(key, nullptr, 1u << 13, true));
    auto* impl = static_cast<ParticleBucketImpl<0>*>(bucket.get());
    const float lerps[] = {1.0f, 0.5f, 2.0f};
    for (const float lerp : lerps) {
        mpState->mTargetRenderLerp = lerp;
        impl->Simulate(0.1f);  // no emitter on the state: the emitter point is the origin
        EXPECT_EQ(bucket->GetBoundsMin(), Vector3(4.0f * lerp, 0.0f, 0.0f));
        EXPECT_EQ(bucket->GetBoundsMax(), Vector3(4.0f * lerp, 0.0f, 0.0f));
    }
}

TEST_F(ParticleTargetAgentTest, ATautTwoPointChainLiesOnTheLine) {
    // Target 4 away, chain length 2: ratio 2 > 1, so L = 4 / n, tautness 1 and K = 1.
    mpState->mConstraintType = EnumEmitterConstraintType::e2Point;
    mpState->mConstraintLength = 2.0f;
    ParticleBucketImpl<0> bucket(nullptr, false);
    for (int i = 0; i < 5; ++i) {
        ParticleBucketImpl<0>::ParticleEntry entry;
        entry.mpEmitterState = mpState;
        entry.mPosition = Vector3(float(i), 3.0f, -1.0f);
        entry.mVelocity = Vector3(0.0f, 1.0f, 0.0f);
        bucket.GetParticles().AddElement(entry);
    }
    EXPECT_TRUE(bucket.ApplyEmitterConstraint(0.02f));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(bucket.GetParticles()[i].mPosition.x, float(i), 1e-5f);
        EXPECT_NEAR(bucket.GetParticles()[i].mPosition.y, 0.0f, 1e-5f);
        EXPECT_NEAR(bucket.GetParticles()[i].mPosition.z, 0.0f, 1e-5f);
        if (i > 0 && i < 4) {
            EXPECT_EQ(bucket.GetParticles()[i].mVelocity, Vector3());
        }
    }
    EXPECT_EQ(bucket.GetParticles()[4].mVelocity, Vector3());  // the tail rests on the target

    // The target gone: the tail folds back onto the emitter.
    mpTarget->GetNode()->SetWorldPosition(Vector3(), true);
    mpState->mpTargetAgent = nullptr;
    bucket.ApplyEmitterConstraint(0.02f);
    EXPECT_EQ(bucket.GetParticles()[4].mPosition, Vector3());
}
