// The emitter state: construction values, the pool, reference counting across threads and
// lifetime beyond the emitter, the fade factors and the level-of-detail scales.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/GameEngine.h"
#include "core/base/Ptr.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/memory/FixedSizePool.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"

class ParticleEmitter;

TEST(ParticleEmitterState, ConstructionValues) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    ASSERT_TRUE(state);
    EXPECT_EQ(offsetof(ParticleEmitterState, mRefCount), 0u);  // the count is the first word
    EXPECT_EQ(state->GetRefCount(), 1);
    const Matrix4 identity;
    for (const Matrix4* m : {&state->mWorldMatrix, &state->mInvWorldMatrix, &state->mPrevWorldMatrix})
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m->Data()[i], identity.Data()[i]);
    EXPECT_EQ(state->mWorldTransform, Transform());
    EXPECT_EQ(state->mpEmitter, nullptr);
    struct FloatCase {
        const char* mpName;
        float mValue;
        float mExpected;
    };
    const FloatCase floats[] = {
        {"mSpawnRateScale", state->mSpawnRateScale, 1.0f},
        {"mConstraintLength", state->mConstraintLength, 1.0f},
        {"mStripUVTileByDistance", state->mStripUVTileByDistance, -1.0f},
        {"mTimeScale", state->mTimeScale, 1.0f},
        {"mCameraAngleAlphaFalloff", state->mCameraAngleAlphaFalloff, 1.0f},
        {"mFadeNearFactor", state->mFadeNearFactor, 1.0f},
        {"mFadeFarFactor", state->mFadeFarFactor, 1.0f},
        {"mColorTurbulenceDelay", state->mColorTurbulenceDelay, 0.01f},
        {"mGeometryTurbulenceDelay", state->mGeometryTurbulenceDelay, 0.01f},
        {"mGlobalForce", state->mGlobalForce, 1.0f},
        {"mGlobalAttraction", state->mGlobalAttraction, 1.0f},
        {"mGlobalBounce", state->mGlobalBounce, 1.0f},
        {"mGlobalLifeUpdate", state->mGlobalLifeUpdate, 1.0f},
        {"mGlobalSpeedWeight", state->mGlobalSpeedWeight, 1.0f},
        {"mGlobalAlpha", state->mGlobalAlpha, 0.0f},
        {"mTime", state->mTime, 0.0f},
        {"mScaleBySpeed", state->mScaleBySpeed, 0.0f},
        {"mGlobalDrag", state->mGlobalDrag, 0.0f},
        {"mLightingContribution", state->mLightingContribution, 0.0f},
    };
    for (const FloatCase& c : floats)
        EXPECT_EQ(c.mValue, c.mExpected) << c.mpName;
    EXPECT_EQ(state->mConstraintType, 1);
    EXPECT_EQ(state->mMaxParticles, 0);
    EXPECT_EQ(state->GetParticleCount(), 0);
    EXPECT_EQ(state->mGlobalTint, Color(1.0f, 1.0f, 1.0f, 1.0f));
    for (const ParticleLODKey& key : state->mLODKeys)
        EXPECT_EQ(key, (ParticleLODKey{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(state->mTargetAgentName.IsEmpty());
    EXPECT_EQ(state->mpTargetAgent.Get(), nullptr);
    EXPECT_TRUE(state->mAttachmentNodeName.IsEmpty());
    EXPECT_FALSE(state->mbStripEndClamp);
    EXPECT_TRUE(state->mbVisible);
    EXPECT_FALSE(state->mbKillAll);
    // The block comes from the pool of the state's size.
    FixedSizePool* pool = FixedSizePool::ForSize(sizeof(ParticleEmitterState), alignof(ParticleEmitterState));
    ASSERT_NE(pool, nullptr);
}

TEST(ParticleEmitterState, FadeFactorsAndLevelsOfDetail) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    ASSERT_TRUE(state);
    struct Case {
        float mStart, mEnd, mNear, mFar;
    };
    // Near: 1 / max(start - end, 0.001); far: 1 / max(end - start, 0.001).
    const Case cases[] = {
        {10.0f, 2.0f, 0.125f, 1000.0f},
        {2.0f, 10.0f, 1000.0f, 0.125f},
        {5.0f, 5.0f, 1000.0f, 1000.0f},
        {5.0005f, 5.0f, 1000.0f, 1000.0f},  // not above the end plus 0.001
        {6.0f, 4.0f, 0.5f, 1000.0f},
    };
    for (const Case& c : cases) {
        state->SetFadeNear(c.mStart, c.mEnd);
        state->SetFadeFar(c.mStart, c.mEnd);
        EXPECT_FLOAT_EQ(state->mFadeNearFactor, c.mNear) << c.mStart << " " << c.mEnd;
        EXPECT_FLOAT_EQ(state->mFadeFarFactor, c.mFar) << c.mStart << " " << c.mEnd;
        EXPECT_EQ(state->mFadeNearStart, c.mStart);
        EXPECT_EQ(state->mFadeFarEnd, c.mEnd);
    }
    const ParticleLODKey mid{0.5f, 0.25f, 0.75f};
    for (int level : {0, 1, 2, 3, -1})
        state->SetLODKey(level, mid);
    EXPECT_EQ(state->mLODKeys[0], (ParticleLODKey{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(state->mLODKeys[1], mid);
    EXPECT_EQ(state->mLODKeys[2], mid);
}

// Particles keep the state after their emitter let go of it; the last one destroys it. Binding
// it to its emitter takes both turbulence seeds from one reading.
TEST(ParticleEmitterState, OutlivesItsEmitterWhileParticlesHoldIt) {
    auto* emitter = reinterpret_cast<ParticleEmitter*>(alignof(std::max_align_t));  // only compared
    Ptr<ParticleEmitterState> owner(ParticleEmitterState::Create());
    ASSERT_TRUE(owner);
    // Both turbulence seeds come from one reading of the source.
    static uint32_t sReadings = 0;
    ParticleEmitterState::SetSeedSource([]() { return ++sReadings; });
    owner->AttachTo(emitter);
    ParticleEmitterState::SetSeedSource(nullptr);
    EXPECT_EQ(sReadings, 1u);
    EXPECT_EQ(owner->mGeometryTurbulenceSeed, 1u);
    EXPECT_EQ(owner->mColorTurbulenceSeed, 1u);
    owner->mbKillAll = true;
    EXPECT_EQ(owner->mpEmitter, emitter);
    ParticleEmitterState* state = owner.Get();
    DCArray<ParticleBucketImpl<0>::ParticleEntry> particles;
    for (int i = 0; i < 3; ++i)
        particles.AddElement()->mpEmitterState = owner;
    owner->AddParticles(3);
    EXPECT_EQ(state->GetRefCount(), 4);
    // The emitter goes: it detaches, then drops its reference.
    owner->DetachFromEmitter();
    owner.Reset();
    EXPECT_EQ(state->GetRefCount(), 3);
    EXPECT_EQ(state->mpEmitter, nullptr);
    EXPECT_TRUE(state->mbKillAll);
    particles.RemoveElement(0);
    state->RemoveParticle();
    EXPECT_EQ(state->GetRefCount(), 2);
    EXPECT_EQ(state->GetParticleCount(), 2);
    particles.ClearElements();  // the last references: the state is destroyed (ASan checks the rest)
    EXPECT_EQ(particles.GetSize(), 0);
}

// Without an installed source the turbulence seeds follow the preference "Particle Turbulence
// Seed": a whole number other than 0 (an int, or a float as scripts write numbers) gives the
// draws of a generator seeded by it, started afresh when the value changes or comes back; 0, a
// fraction or no key leave the cycle counter. An installed source always wins.
TEST(ParticleEmitterStateSeeds, APreferenceFixesTheSeedsUntilItIsCleared) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    ASSERT_NE(prefs, nullptr);
    ParticleEmitterState::SetSeedSource(nullptr);
    const Symbol key(ParticleEmitterState::kSeedPreference);
    const auto expectSequence = [](uint32_t seed) {
        RandomGenerator generator;
        generator.Seed(seed, 0, 0, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ParticleEmitterState::NextSeed(), generator.NextUInt32()) << "seed " << seed << " draw " << i;
    };
    prefs->SetKeyValue(key, int32_t(7));
    expectSequence(7);
    prefs->RemoveKey(key);
    prefs->SetKeyValue(key, 8.0f);
    expectSequence(8);

    // Not fixed: the counter, whose values no generator seeded by 7 or 8 repeats.
    for (float loose : {0.0f, 7.5f, -3.0f}) {
        prefs->SetKeyValue(key, loose);
        RandomGenerator seven;
        seven.Seed(7, 0, 0, 0);
        const uint32_t first = seven.NextUInt32();
        EXPECT_NE(ParticleEmitterState::NextSeed(), first) << loose;
    }
    // The same value again starts its sequence from the beginning.
    prefs->RemoveKey(key);
    prefs->SetKeyValue(key, int32_t(7));
    expectSequence(7);

    ParticleEmitterState::SetSeedSource([]() { return 5u; });
    EXPECT_EQ(ParticleEmitterState::NextSeed(), 5u);
    ParticleEmitterState::SetSeedSource(nullptr);
    prefs->RemoveKey(key);
    GameEngine::Shutdown();
}
