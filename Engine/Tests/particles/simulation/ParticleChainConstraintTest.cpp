// The particle chain: the follow-the-predecessor chains (0Point, 1Point), the spring chain
// (2Point) without a target, its straightening weights, length blend and time-scale cap.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Ptr.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/simulation/ParticleChainConstraint.h"
#include "core/math/numbers/NumericHelpers.h"

namespace particle_chain_constraint_test {

struct Chain {
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    ParticleBucketImpl<0> mBucket{nullptr, false};

    Chain(int32_t type, float length) {
        mpState->mConstraintType = type;
        mpState->mConstraintLength = length;
    }
    void Add(const Vector3& position, const Vector3& velocity = Vector3()) {
        ParticleBucketImpl<0>::ParticleEntry entry;
        entry.mpEmitterState = mpState;
        entry.mPosition = position;
        entry.mVelocity = velocity;
        mBucket.GetParticles().AddElement(entry);
    }
    ParticleBucketImpl<0>::ParticleEntry& operator[](int i) { return mBucket.GetParticles()[i]; }
};

}  // namespace particle_chain_constraint_test

using particle_chain_constraint_test::Chain;

TEST(ParticleChainConstraint, StraighteningWeights) {
    const struct {
        float mTautness;
        float mWeight;
    } rows[] = {{0.99f, 0.134f}, {0.995f, 0.367f}, {0.999f, 0.819f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& row : rows)
        EXPECT_NEAR(ParticleChainStraightening(row.mTautness), row.mWeight, 0.0015f) << row.mTautness;
    EXPECT_EQ(PowInt(2.0f, -3), 0.125f);
    EXPECT_EQ(PowInt(7.5f, 0), 1.0f);
    EXPECT_EQ(PowInt(3.0f, 5), 243.0f);
    EXPECT_EQ(Vector3(1e29f, 0.0f, -1e29f).IsValid(), true);
    EXPECT_EQ(Vector3(0.0f, 1e30f, 0.0f).IsValid(), false);
    EXPECT_EQ(Vector3(0.0f, 0.0f, NAN).IsValid(), false);
    EXPECT_EQ(FloatMin(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(FloatMin(3.0f, 2.0f), 2.0f);
    EXPECT_TRUE(std::isnan(FloatMin(NAN, 2.0f)));  // NaN - 2 >= 0 is false: a
}

TEST(ParticleChainConstraint, NothingForOneParticleOrNone) {
    Chain none(EnumEmitterConstraintType::eNone, 1.0f);
    none.Add(Vector3());
    none.Add(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(none.mBucket.ApplyEmitterConstraint(0.1f));
    EXPECT_EQ(none[1].mPosition, Vector3(5.0f, 0.0f, 0.0f));
    Chain one(EnumEmitterConstraintType::e0Point, 1.0f);
    one.Add(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(one.mBucket.ApplyEmitterConstraint(0.1f));
    Chain unknown(9, 1.0f);
    unknown.Add(Vector3());
    unknown.Add(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(unknown.mBucket.ApplyEmitterConstraint(0.1f));
    EXPECT_EQ(unknown[1].mPosition, Vector3(5.0f, 0.0f, 0.0f));
}

TEST(ParticleChainConstraint, FollowThePredecessor) {
    // 0Point, S = 2 over two links: L = 1. Entry 0 stays; each other entry ends 1 from its
    // predecessor along the line to where it was, its velocity pulled by L / len.
    Chain chain(EnumEmitterConstraintType::e0Point, 2.0f);
    chain.Add(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f));
    chain.Add(Vector3(1.0f, 4.0f, 0.0f), Vector3(0.0f, 6.0f, 0.0f));
    chain.Add(Vector3(1.0f, 1.0f, 0.5f), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(chain.mBucket.ApplyEmitterConstraint(0.1f));
    EXPECT_EQ(chain[0].mPosition, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(chain[1].mPosition, Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(chain[1].mVelocity.y, 2.0f + (6.0f - 2.0f) * 0.25f);
    EXPECT_EQ(chain[2].mPosition, Vector3(1.0f, 1.0f, 1.0f));  // 0.5 away: moved out to 1
    EXPECT_EQ(chain[2].mVelocity.y, 0.0f);                     // t clamped to 1: keeps its own

    // 1Point pins the head to the emitter with the emitter's velocity plus its turbulence.
    Chain pinned(EnumEmitterConstraintType::e1Point, 1.0f);
    pinned.mpState->mWorldMatrix.MakeTranslation(Vector3(0.0f, 0.0f, 3.0f));
    pinned.mpState->mVelocity = Vector3(1.0f, 0.0f, 0.0f);
    pinned.mpState->mTurbulenceVelocity = Vector3(0.0f, 1.0f, 0.0f);
    pinned.Add(Vector3());
    pinned.Add(Vector3(0.0f, 0.0f, 0.0f));  // on the head: a zero link keeps its length rule
    EXPECT_TRUE(pinned.mBucket.ApplyEmitterConstraint(0.1f));
    EXPECT_EQ(pinned[0].mPosition, Vector3(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(pinned[0].mVelocity, Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_NEAR(std::sqrt((pinned[1].mPosition - pinned[0].mPosition).LengthSquared()), 1.0f, 1e-6f);
}

TEST(ParticleChainConstraint, SpringChainWithoutATarget) {
    {   // Two particles: only the ends are pinned, both at the emitter.
        Chain chain(EnumEmitterConstraintType::e2Point, 4.0f);
        chain.mpState->mVelocity = Vector3(2.0f, 0.0f, 0.0f);
        chain.Add(Vector3(5.0f, 5.0f, 5.0f), Vector3(9.0f, 9.0f, 9.0f));
        chain.Add(Vector3(6.0f, 6.0f, 6.0f), Vector3(9.0f, 9.0f, 9.0f));
        EXPECT_TRUE(chain.mBucket.ApplyEmitterConstraint(0.1f));
        EXPECT_EQ(chain[0].mPosition, Vector3());
        EXPECT_EQ(chain[0].mVelocity, Vector3(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(chain[1].mPosition, Vector3());
        EXPECT_EQ(chain[1].mVelocity, Vector3());
    }
    // Three particles, S = 10 (L = 5), the middle one 6 from both ends. With dt <= 1/33 the true
    // length 6 pulls it; with dt >= 2/33 a stretched link counts as exactly L: no impulse.
    const auto middleSpeed = [](float dt, float timeScale) {
        Chain chain(EnumEmitterConstraintType::e2Point, 10.0f);
        chain.mpState->mTimeScale = timeScale;
        chain.Add(Vector3());
        chain.Add(Vector3(6.0f, 0.0f, 0.0f));
        chain.Add(Vector3());
        chain.mBucket.ApplyEmitterConstraint(dt);
        EXPECT_EQ(chain[1].mPosition, Vector3(6.0f, 0.0f, 0.0f));  // K = 0 without tautness
        return chain[1].mVelocity.x;
    };
    EXPECT_LT(middleSpeed(1.0f / 33.0f, 1.0f), -1.0f);
    EXPECT_EQ(middleSpeed(2.0f / 33.0f, 1.0f), 0.0f);
    // Small steps keep the impulse gain below 1: a time scale above 2 acts as 2.
    EXPECT_EQ(middleSpeed(0.001f, 5.0f), middleSpeed(0.001f, 2.0f));
    EXPECT_NE(middleSpeed(0.001f, 1.5f), middleSpeed(0.001f, 2.0f));
    EXPECT_GE(middleSpeed(0.001f, 1000.0f), -5.0f);  // speed capped at 5

    // A link at least as long as the chain resets the particle onto the line between the ends
    // (both at the emitter here) and stops it and its neighbours.
    Chain broken(EnumEmitterConstraintType::e2Point, 10.0f);
    broken.Add(Vector3());
    broken.Add(Vector3(20.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    broken.Add(Vector3());
    broken.mBucket.ApplyEmitterConstraint(0.01f);
    EXPECT_EQ(broken[1].mPosition, Vector3());
    EXPECT_EQ(broken[1].mVelocity, Vector3());
    EXPECT_EQ(broken[2].mVelocity, Vector3());
}

TEST(ParticleChainConstraint, TheStepAppliesItAfterTheBounds) {
    Chain chain(EnumEmitterConstraintType::e0Point, 1.0f);
    chain.mpState->AddParticles(2);
    chain.mpState->mGlobalLifeUpdate = 0.0f;
    chain.Add(Vector3());
    chain.Add(Vector3(3.0f, 0.0f, 0.0f));
    chain.mBucket.Simulate(0.1f);
    EXPECT_EQ(chain[1].mPosition, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(chain.mBucket.GetBoundsMax().x, 3.0f);  // gathered before the constraint
}
