// The simulation step of a particle bucket: life and removal, bounds, each stage's reference
// values (kill planes, attractors, collisions with every collider shape, motion and drag,
// rotation, twist), the local-space view and the scratch faults.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/base/Ptr.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/buckets/ParticleSpawnRecord.h"
#include "particles/registry/SceneEffectsData.h"
#include "particles/simulation/ParticleBatchFixture.h"
#include "particles/simulation/ParticleSimulationStages.h"
#include "support/engine/ConsoleCapture.h"

namespace particle_simulation_test {

// Checks the particle step at two levels. The ParticleSimulationStep tests run Simulate or the
// registry's Update on whole buckets, with a thread scratch block in place, and look at particle
// counts, state references, slots and bounds. The ParticleSimulationStages tests mostly call one
// stage function on a single particle with hand-made collider records. There a ParticleStepValues
// carries the step time in and the collided flag out, and the motion stage reads that flag. A
// stage that returns true means the particle dies.
Ptr<ParticleEmitterState> NewState() {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    return state;
}

// Appends a live particle of `state` (its count raised as the emitter does).
template <int N>
typename ParticleBucketImpl<N>::ParticleEntry& AddParticle(ParticleBucketImpl<N>& bucket, ParticleEmitterState* state,
                                                           const Vector3& position, float lifespan, float age = 0.0f) {
    typename ParticleBucketImpl<N>::ParticleEntry entry;
    // The entry takes a reference to the state, which the reference count checks below rely on.
    entry.mpEmitterState = state;
    entry.mPosition = position;
    entry.mLifetime = lifespan;
    entry.mAge = age;
    entry.mBounce = 1.0f;
    bucket.GetParticles().AddElement(entry);
    // The particle count is separate from the reference count. The step lowers it for each
    // particle it removes, so it has to be raised here or the later counts would not add up.
    if (state != nullptr)
        state->AddParticles(1);
    // Hands back the stored element, not the local entry, so a caller can set further fields such
    // as mTwist or mRadius on the particle in the bucket.
    return bucket.GetParticles()[bucket.GetParticles().GetSize() - 1];
}

// A bucket of mask 0 bound to the group "g" of `registry` (no sprite, no device needed).
ParticleBucketImpl<0>* GroupBucket(SceneEffectsData& registry, ParticleEmitterState* localSpace = nullptr) {
    ParticleBucketKey key;
    key.mParticleGroup = Symbol("g");
    // With an owner set, the bucket's particles live in that emitter's space and the group's
    // world-space records are converted for the step. Null gives a world-space bucket.
    key.mpLocalSpaceOwner = localSpace;
    ParticleBucket* bucket = ParticleBucket::Create(key, &registry, 1u << ParticleBucket::kCapVertexTextures, true);
    EXPECT_EQ(bucket->GetAttributeMask(), 0);
    // The cast is right only for mask 0, hence the check above. The caller owns the result and
    // must destroy it before the registry; the tests do so by declaring their unique_ptr after the
    // registry.
    return static_cast<ParticleBucketImpl<0>*>(bucket);
}

// Facing +z, bouncing fully.
ParticleAffectorBlock Block(int32_t type, const Vector3& position) {
    ParticleAffectorBlock block = particle_batch_fixture::Block(type, position, Vector3(0.0f, 0.0f, 1.0f));
    block.mColliderBounce = 1.0f;
    return block;
}

// With the default size 0 the particle is a point, so colliders are not grown by it. Its own
// bounce of 1 leaves the collider's bounce as the factor, and a lifetime of 10 keeps a drain from
// killing it by accident.
ParticleEntryHead Particle(const Vector3& position, const Vector3& velocity, float size = 0.0f) {
    ParticleEntryHead p;
    p.mPosition = position;
    p.mVelocity = velocity;
    p.mRadius = size;
    p.mBounce = 1.0f;
    p.mLifetime = 10.0f;
    return p;
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace particle_simulation_test

namespace pst = particle_simulation_test;

// The step takes its temporaries from the calling thread's scratch block.
class ParticleSimulationStep : public testing::Test {
protected:
    void SetUp() override {
        ThreadRegistry::Initialize();
        ASSERT_TRUE(ThreadScratch::Create(1 << 16));
    }
};

TEST_F(ParticleSimulationStep, LifeRulesAndTheKillFlag) {
    struct Case {
        float mLifeUpdate;
        float mTimeScale;
        bool mbKill;
        float mLifespan;
        float mAge;
        bool mbLives;
        float mAgeAfter;
    };
    // dt 0.25 throughout; values exact in binary.
    const Case cases[] = {
        {1.0f, 1.0f, false, 1.0f, 0.75f, false, 0.0f},   // age reaches the lifespan: dies
        {1.0f, 1.0f, false, 1.0f, 0.5f, true, 0.75f},
        {0.0f, 1.0f, false, 1.0f, 5.0f, true, 5.25f},    // no finite life: ages, never dies of it
        {2.0f, 1.0f, false, 2.0f, 0.0f, true, 0.5f},     // twice as fast
        {1.0f, 0.0f, false, 1.0f, 1.0f, false, 0.0f},    // time scale 0, born at its lifespan
        {1.0f, 0.0f, false, 1.0f, 0.5f, true, 0.5f},     // time scale 0: age stands still
        {0.0f, 1.0f, true, 1.0f, 0.0f, false, 0.0f},     // "Kill Particles on disable" kills always
        {1.0f, 1.0f, true, 10.0f, 0.0f, false, 0.0f},
    };
    // Each row gets a new state and bucket. The age grows by dt x time scale x life update: in the
    // fourth row 0.25 x 1 x 2 = 0.5. A life update of 0 ages at the plain rate and switches off
    // death by age, so 5 becomes 5.25 although the lifespan is 1.
    for (const Case& c : cases) {
        Ptr<ParticleEmitterState> state = pst::NewState();
        state->mGlobalLifeUpdate = c.mLifeUpdate;
        state->mTimeScale = c.mTimeScale;
        state->mbKillAll = c.mbKill;
        ParticleBucketImpl<0> bucket(nullptr, false);
        pst::AddParticle(bucket, state.Get(), Vector3(), c.mLifespan, c.mAge);
        bucket.Simulate(0.25f);
        ASSERT_EQ(bucket.GetParticleCount(), c.mbLives ? 1 : 0) << c.mLifeUpdate << " " << c.mAge;
        EXPECT_EQ(state->GetParticleCount(), c.mbLives ? 1 : 0);
        // One reference is the test's own Ptr, the second belongs to the living particle. A dead
        // particle must give its reference back, which leaves 1.
        EXPECT_EQ(state->GetRefCount(), c.mbLives ? 2 : 1);
        if (c.mbLives) {
            EXPECT_EQ(bucket.GetParticles()[0].mAge, c.mAgeAfter);
        }
    }
}

TEST_F(ParticleSimulationStep, RemovalMovesTheLastParticleInAndStepsIt) {
    Ptr<ParticleEmitterState> state = pst::NewState();
    ParticleBucketImpl<0> bucket(nullptr, false);
    for (int i = 0; i < 5; ++i) {
        const bool dies = i == 0 || i == 4;
        // The twist serves as a label: with no twist speed the step leaves it alone, so it shows
        // which particle ended up in which slot.
        pst::AddParticle(bucket, state.Get(), Vector3(), 1.0f, dies ? 1.0f : 0.0f).mTwist = float(i);
    }
    bucket.Simulate(0.125f);
    ASSERT_EQ(bucket.GetParticleCount(), 3);
    // Particle 0 dies and 4 moves into slot 0. It has to be stepped there as well, and dies too,
    // so 3 moves in and lives. Going on to slot 1 right after the first move would leave 4
    // unstepped.
    const float order[] = {3.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bucket.GetParticles()[i].mTwist, order[i]);
        EXPECT_EQ(bucket.GetParticles()[i].mAge, 0.125f);  // each stepped exactly once
    }
    EXPECT_EQ(state->GetParticleCount(), 3);
    // Three particles plus the test's own Ptr.
    EXPECT_EQ(state->GetRefCount(), 4);

    // A shared bucket: each particle lives by its own state; the last one dies without moving
    // another.
    Ptr<ParticleEmitterState> other = pst::NewState();
    other->mTimeScale = 4.0f;
    // It is added to slot 3, the last one, so its removal has no other particle to move and the
    // twist in slot 2 must stay 2.
    pst::AddParticle(bucket, other.Get(), Vector3(), 1.0f, 0.5f);  // 0.5 + 4 x 0.125 = 1: dies
    bucket.Simulate(0.125f);
    EXPECT_EQ(bucket.GetParticleCount(), 3);
    EXPECT_EQ(other->GetParticleCount(), 0);
    EXPECT_EQ(other->GetRefCount(), 1);
    EXPECT_EQ(state->GetParticleCount(), 3);
    EXPECT_EQ(bucket.GetParticles()[2].mTwist, 2.0f);
}

TEST_F(ParticleSimulationStep, TheLastReferenceDiesWithItsParticle) {
    ParticleBucketImpl<4> bucket(nullptr, false);
    // A raw pointer on purpose: the test holds no reference, so the entry in the bucket keeps the
    // state alive. After the step below the state is gone and must not be touched.
    ParticleEmitterState* state = ParticleEmitterState::Create();
    pst::AddParticle(bucket, state, Vector3(), 1.0f, 1.0f);
    EXPECT_EQ(state->GetRefCount(), 1);  // only the particle holds it
    bucket.Simulate(0.1f);               // released with the particle (ASan checks the block)
    EXPECT_EQ(bucket.GetParticleCount(), 0);
}

TEST_F(ParticleSimulationStep, BoundsFromTheSurvivorsOrTheSeed) {
    Ptr<ParticleEmitterState> state = pst::NewState();
    state->mScaleBySpeed = -1.0f;
    state->mRenderRadiusBias = 0.25f;
    ParticleBucketImpl<0> bucket(nullptr, false);
    bucket.Simulate(0.1f);  // empty, shared: the empty box
    // Minimum above maximum is the start value for gathering: the first particle replaces both
    // ends, and an empty bucket keeps the inverted box.
    EXPECT_EQ(bucket.GetBoundsMin(), Vector3(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(bucket.GetBoundsMax(), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX));

    pst::AddParticle(bucket, state.Get(), Vector3(1.0f, 2.0f, 3.0f), 10.0f).mRadius = 0.5f;
    // Its lifespan is already reached. If the bounds were gathered before the removal, x would
    // reach down to about -9.
    pst::AddParticle(bucket, state.Get(), Vector3(-9.0f, 9.0f, 9.0f), 1.0f, 1.0f);  // dies: no part
    bucket.Simulate(0.1f);
    // r = (|-1| + 1) x 0.5 + 0.25 = 1.25
    EXPECT_EQ(bucket.GetBoundsMin(), Vector3(-0.25f, 0.75f, 1.75f));
    // Each axis is the position plus or minus 1.25, for example 1 + 1.25 = 2.25 in x. The state
    // has no acceleration and the particle no velocity, so the position is still the one it was
    // added with.
    EXPECT_EQ(bucket.GetBoundsMax(), Vector3(2.25f, 3.25f, 4.25f));

    // An owned bucket with "Emitter - Target Render Lerp" above 0 seeds at the lerped point:
    // without an emitter or a target both ends are the origin.
    ParticleBucketKey key;
    // A unique owner makes the bucket an owned one, which can take its first bounds point from
    // that emitter. The shared bucket above has no such emitter and starts from the inverted box.
    key.mpUniqueOwner = state;
    std::unique_ptr<ParticleBucket> owned(ParticleBucket::Create(key, nullptr, 1u << 13, true));
    state->mTargetRenderLerp = 0.5f;
    static_cast<ParticleBucketImpl<0>*>(owned.get())->Simulate(0.1f);
    EXPECT_EQ(owned->GetBoundsMin(), Vector3());
    EXPECT_EQ(owned->GetBoundsMax(), Vector3());
    // The same bucket is stepped again, which also shows that the bounds are built anew in each
    // step and do not keep the old seed.
    state->mTargetRenderLerp = 0.0f;  // lerp 0: the empty box again
    static_cast<ParticleBucketImpl<0>*>(owned.get())->Simulate(0.1f);
    EXPECT_EQ(owned->GetBoundsMin().x, FLT_MAX);
}

TEST(ParticleSimulationStages, MotionReferenceValues) {
    Ptr<ParticleEmitterState> state = pst::NewState();
    struct Case {
        const char* mName;
        Vector3 mAcceleration;
        float mSpeedWeight;
        float mDrag;
        float mDragBySpeed;
        float mSize;
        bool mbCollided;
        Vector3 mVelocity;
        Vector3 mVelocityAfter;
        Vector3 mPositionAfter;
    };
    const float h = 0.1f;
    // Acceleration changes the velocity before the move: -9.8 x 0.1 = -0.98, then -0.98 x 0.1 =
    // -0.098. Drag changes it after the move, so linear drag leaves a velocity of 0.9 but a
    // position of 0.1. The speed weight scales the move and not the velocity. Linear drag grows as
    // the size shrinks: 10 / 0.5 x 0.1 = 2 turns 1 into -1. Quadratic drag takes 1.1562 at speed 2
    // and 25 times that, 28.905, at speed 10, with no clamp at zero.
    const Case cases[] = {
        {"gravity", {0, -9.8f, 0}, 1, 0, 0, 1, false, {}, {0, -0.98f, 0}, {0, -0.098f, 0}},
        {"collided: no gravity, rests", {0, -9.8f, 0}, 1, 0, 0, 1, true, {0.01f, 0, 0}, {}, {}},
        {"collided, fast enough", {}, 1, 0, 0, 1, true, {1, 0, 0}, {1, 0, 0}, {0.1f, 0, 0}},
        {"speed weight 0", {0, -9.8f, 0}, 0, 0, 0, 1, false, {}, {0, -0.98f, 0}, {}},
        {"speed weight 2", {}, 2, 0, 0, 1, false, {1, 0, 0}, {1, 0, 0}, {0.2f, 0, 0}},
        {"linear drag 1 at size 1", {}, 1, 1, 0, 1, false, {1, 0, 0}, {0.9f, 0, 0}, {0.1f, 0, 0}},
        {"linear drag 10 at size 0.5 reverses", {}, 1, 10, 0, 0.5f, false, {1, 0, 0}, {-1, 0, 0}, {0.1f, 0, 0}},
        {"quadratic drag at speed 2", {}, 1, 0, 1, 1, false, {2, 0, 0}, {2 - 1.1562f, 0, 0}, {0.2f, 0, 0}},
        {"quadratic drag at speed 10", {}, 1, 0, 1, 1, false, {10, 0, 0}, {-18.905f, 0, 0}, {1, 0, 0}},
        {"zero velocity stays zero", {}, 1, 1, 1, 1, false, {}, {}, {}},
        {"run-away speed cleared", {}, 0, 0, 0, 1, false, {1e20f, 0, 0}, {}, {}},
        {"infinite velocity cleared first", {}, 1, 0, 0, 1, false, {INFINITY, 0, 0}, {}, {}},
        {"NaN velocity cleared first", {}, 1, 0, 0, 1, false, {NAN, 1, 0}, {}, {}},
        {"size 0 has no drag", {}, 1, 1, 1, 0, false, {1, 0, 0}, {1, 0, 0}, {0.1f, 0, 0}},
    };
    for (const Case& c : cases) {
        state->mGlobalAcceleration = c.mAcceleration;
        state->mGlobalSpeedWeight = c.mSpeedWeight;
        state->mGlobalDrag = c.mDrag;
        state->mGlobalDragBySpeed = c.mDragBySpeed;
        ParticleEntryHead p = pst::Particle(Vector3(), c.mVelocity, c.mSize);
        ParticleStepValues step;
        step.mStepTime = h;
        // In a full step the colliders set this flag before the motion stage. Setting it by hand
        // tests the two effects of a contact, no global acceleration and coming to rest at a tiny
        // speed, without any collider.
        step.mbCollided = c.mbCollided;
        // The false marks a world-space particle, and the zero vector is the force gathered by the
        // attractors and the group.
        IntegrateMotion(p, *state, false, step, Vector3());
        SCOPED_TRACE(c.mName);
        pst::ExpectNear(p.mVelocity, c.mVelocityAfter, 1e-4f);
        pst::ExpectNear(p.mPosition, c.mPositionAfter, 1e-4f);
    }

    // The force accumulator acts on collided particles too; the teleport moves world-space
    // particles only.
    state->mGlobalAcceleration = Vector3();
    state->mGlobalSpeedWeight = 1.0f;
    // The state is shared with the table, whose last row leaves both drags at 1, so they have to
    // be cleared here.
    state->mGlobalDrag = state->mGlobalDragBySpeed = 0.0f;
    state->mTeleportOffset = Vector3(10.0f, 0.0f, 0.0f);
    ParticleStepValues step;
    step.mStepTime = h;
    step.mbCollided = true;
    ParticleEntryHead world = pst::Particle(Vector3(), Vector3(), 1.0f);
    IntegrateMotion(world, *state, false, step, Vector3(0.0f, 10.0f, 0.0f));
    pst::ExpectNear(world.mVelocity, Vector3(0.0f, 1.0f, 0.0f));
    // The force gives 10 x 0.1 = 1 in velocity and 1 x 0.1 = 0.1 in y. The teleport offset of 10
    // is added in x as it is, not scaled by the step time.
    pst::ExpectNear(world.mPosition, Vector3(10.0f, 0.1f, 0.0f));
    ParticleEntryHead local = pst::Particle(Vector3(), Vector3(), 1.0f);
    // The same state still holds the teleport offset. A local-space particle moves with its
    // emitter already, so adding the offset would shift it twice.
    IntegrateMotion(local, *state, true, step, Vector3());
    EXPECT_EQ(local.mPosition, Vector3());
}

TEST(ParticleSimulationStages, RotationAndTwist) {
    Ptr<ParticleEmitterState> state = pst::NewState();
    // Mask 2 turns a particle by the single angle mRotation, while mask 6 below keeps a quaternion
    // in mOrientation.
    ParticleBucketImpl<2> flat(nullptr, false);
    pst::AddParticle(flat, state.Get(), Vector3(), 100.0f).mRotationSpeed = 2.0f;
    for (int i = 0; i < 7; ++i)
        flat.Simulate(0.5f);
    // Seven steps of 0.5 x 2 give 7, and 2 pi is about 6.28. Wrapping the angle would give about
    // 0.72.
    EXPECT_FLOAT_EQ(flat.GetParticles()[0].mRotation, 7.0f);  // past 2 pi, not wrapped

    ParticleBucketImpl<6> oriented(nullptr, false);
    pst::AddParticle(oriented, state.Get(), Vector3(), 100.0f);
    oriented.Simulate(0.5f);
    EXPECT_EQ(oriented.GetParticles()[0].mOrientation, Quaternion());
    // A quaternion of almost no length must come back as the identity, not as NaN and not with its
    // tiny length kept.
    oriented.GetParticles()[0].mOrientation = Quaternion(0.0f, 0.0f, 0.0f, 1e-11f);
    oriented.Simulate(0.5f);
    EXPECT_EQ(oriented.GetParticles()[0].mOrientation, Quaternion());
    oriented.GetParticles()[0].mAngularVelocity = Vector3(0.0f, 0.0f, 2.0f);
    oriented.Simulate(0.5f);  // one radian about z
    // The turn is 2 x 0.5 = 1 radian. A quaternion holds the half angle, hence the sine and cosine
    // of 0.5.
    EXPECT_NEAR(oriented.GetParticles()[0].mOrientation.z, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(oriented.GetParticles()[0].mOrientation.w, std::cos(0.5f), 1e-6f);

    ParticleEntryHead p;
    p.mTwistSpeed = 1.0f;
    // The twist is worked out from the age and not added up over steps. Age 0.25 at speed 1 gives
    // 1 and age 0.5 gives 0, as the sine of 2 pi x speed x age does.
    p.mAge = 0.25f;
    UpdateTwist(p);
    EXPECT_FLOAT_EQ(p.mTwist, 1.0f);
    p.mAge = 0.5f;
    UpdateTwist(p);
    EXPECT_NEAR(p.mTwist, 0.0f, 1e-6f);
    // With speed 0 the twist keeps the value it was given, here 0.75, instead of being set to the
    // sine of 0. A NaN speed below is treated the same way, so NaN does not reach the particle.
    p.mTwistSpeed = 0.0f;
    p.mTwist = 0.75f;
    UpdateTwist(p);
    EXPECT_EQ(p.mTwist, 0.75f);
    p.mTwistSpeed = NAN;
    UpdateTwist(p);
    EXPECT_EQ(p.mTwist, 0.75f);
}

// The turn of an oriented particle in 32-bit floats: the Euler quaternion of h x angular
// velocity from single-precision sines and cosines of the half angles with double-precision
// products, normalised by the reciprocal length, then o e summed term by term as written and
// normalised again. From o = (0.1, 0.2, 0.3, 0.9).
TEST(ParticleSimulationStages, OrientationTurnReferenceValues) {
    const struct {
        float mH;
        Vector3 mAngularVelocity;
        Quaternion mTurned;
    } cases[] = {
        // e = (0.247403964, 0, 0, 0.968912423), sin and cos of 0.25.
        {1.0f, Vector3(0.5f, 0.0f, 0.0f), Quaternion(0.327856302f, 0.274966002f, 0.247458726f, 0.869291663f)},
        // e = (0.109481305, 0.0515637137, -0.181463212, 0.97592324).
        {0.5f, Vector3(0.5f, 0.3f, -0.7f), Quaternion(0.148114055f, 0.300183535f, 0.115648471f, 0.935188472f)},
    };
    for (const auto& c : cases) {
        // This start value is not of unit length, its squares add up to 0.95, while the expected
        // results are. The turn therefore normalises its output whatever length comes in.
        Quaternion o(0.1f, 0.2f, 0.3f, 0.9f);
        UpdateParticleOrientation(o, c.mAngularVelocity, c.mH);
        // Compared exactly: another order of the sum, or products in single precision, can change
        // the last bit and with it the stored simulation results.
        EXPECT_EQ(o.x, c.mTurned.x) << c.mH;
        EXPECT_EQ(o.y, c.mTurned.y) << c.mH;
        EXPECT_EQ(o.z, c.mTurned.z) << c.mH;
        EXPECT_EQ(o.w, c.mTurned.w) << c.mH;
    }
}

TEST(ParticleSimulationStages, KillPlanesAndKillBoxes) {
    SceneEffectsData registry(nullptr);
    struct Case {
        const char* mName;
        int32_t mType;
        bool mbKillInside;
        Vector3 mPosition;
        bool mbDies;
        bool mbCollided;
    };
    // Dying and the collided flag are two separate results. At x = 3 a kill-inside box lets the
    // particle live, yet the flag is set, because the particle is on the kill side of some of the
    // box's planes but not of all. A particle exactly on a plane or a face counts as hit.
    const Case cases[] = {
        {"on the plane", EnumParticleAffectorType::eKillPlane, false, {0, 0, 0}, true, true},
        {"a tiny step in front", EnumParticleAffectorType::eKillPlane, false, {0, 0, 1e-6f}, false, false},
        {"behind", EnumParticleAffectorType::eKillPlane, false, {0, 0, -1}, true, true},
        {"outside box: centre", EnumParticleAffectorType::eKillBox, false, {0, 0, 0}, false, false},
        {"outside box: on a face", EnumParticleAffectorType::eKillBox, false, {0, 0, 1}, true, true},
        {"outside box: beyond", EnumParticleAffectorType::eKillBox, false, {3, 0, 0}, true, true},
        {"inside box: centre", EnumParticleAffectorType::eKillBox, true, {0, 0, 0}, true, true},
        {"inside box: on a face", EnumParticleAffectorType::eKillBox, true, {0, 0, 1}, true, true},
        {"inside box: beyond", EnumParticleAffectorType::eKillBox, true, {3, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        ParticleAffectorGroup group(&registry, Symbol("k"));
        ParticleAffectorBlock block = pst::Block(c.mType, Vector3());
        block.mKillExtents = Vector3(1.0f, 1.0f, 1.0f);
        block.mbKillInside = c.mbKillInside;
        // The group turns the block into plane records and counters, so this checks the records
        // the step really uses and not hand-made ones.
        c.mType == EnumParticleAffectorType::eKillPlane ? group.AddKillPlane(block) : group.AddKillBox(block);
        ParticleAffectorParams view;
        group.GetParams(&view);
        // ApplyKillPlanes works on the counters it is given. A copy for each particle makes it
        // start from the group's values; reusing one would carry hits over from the particle
        // before.
        std::vector<uint32_t> counters(view.mpKillCounters, view.mpKillCounters + view.mKillCounterCount);
        ParticleStepValues step;
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(ApplyKillPlanes(c.mPosition, view.mpKillPlanes, view.mKillPlaneCount, counters.data(), step), c.mbDies);
        EXPECT_EQ(step.mbCollided, c.mbCollided);
    }

    // Two kill-inside boxes are two groups: inside either dies, inside neither lives.
    ParticleAffectorGroup group(&registry, Symbol("k2"));
    ParticleAffectorBlock a = pst::Block(EnumParticleAffectorType::eKillBox, Vector3());
    a.mKillExtents = Vector3(1.0f, 1.0f, 1.0f);
    a.mbKillInside = true;
    ParticleAffectorBlock b = a;
    b.mWorldMatrix.MakeTranslation(Vector3(10.0f, 0.0f, 0.0f));
    group.AddKillBox(a);
    group.AddKillBox(b);
    ParticleAffectorParams view;
    group.GetParams(&view);
    // The boxes cover x from -1 to 1 and from 9 to 11. The point at 5 lies between them and must
    // live, so hits on planes of different boxes may not be added together.
    for (const float x : {0.0f, 10.0f, 5.0f}) {
        std::vector<uint32_t> counters(view.mpKillCounters, view.mpKillCounters + view.mKillCounterCount);
        ParticleStepValues step;
        EXPECT_EQ(ApplyKillPlanes(Vector3(x, 0.0f, 0.0f), view.mpKillPlanes, view.mKillPlaneCount, counters.data(), step),
                  x != 5.0f);
    }
}

TEST(ParticleSimulationStages, Attractors) {
    ParticleAttractorParams attractor;
    attractor.mPosition = Vector3(5.0f, 0.0f, 0.0f);
    attractor.mInvMaxDistance = 0.1f;
    attractor.mStrength = 2.0f;
    ParticleEntryHead p = pst::Particle(Vector3(), Vector3());
    p.mLifetime = 4.0f;
    ParticleStepValues step;
    step.mStepTime = 0.1f;
    Vector3 force;
    EXPECT_FALSE(ApplyAttractors(p, &attractor, 1, step, force));
    // The distance of 5 times 0.1 gives 0.5, which leaves a falloff of 0.5. With strength 2 that
    // is a force of 1 towards the attractor.
    pst::ExpectNear(force, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(p.mAge, 0.0f);
    EXPECT_FALSE(step.mbCollided);

    // Drain 1, strength 1, falloff 0.5, attraction -1, h 0.1, lifespan 4: age +0.2, pushed away.
    attractor.mStrength = 1.0f;
    attractor.mLifeDrain = 1.0f;
    step.mAttractionScale = -1.0f;
    // Cleared so that the value checked next comes from this call alone.
    force = Vector3();
    EXPECT_FALSE(ApplyAttractors(p, &attractor, 1, step, force));
    pst::ExpectNear(force, Vector3(-0.5f, 0.0f, 0.0f));
    // The added age is 1 x 1 x 0.5 x 0.1 x 4 = 0.2. The negative attraction scale turns the force
    // round but not the drain, so a pushed particle still ages.
    EXPECT_NEAR(p.mAge, 0.2f, 1e-6f);

    // At max distance or beyond: nothing; without finite life: no drain.
    ParticleEntryHead far = pst::Particle(Vector3(-5.0f, 0.0f, 0.0f), Vector3());
    force = Vector3();
    EXPECT_FALSE(ApplyAttractors(far, &attractor, 1, step, force));
    EXPECT_EQ(force, Vector3());
    step.mbFiniteLife = false;
    p.mAge = 0.0f;
    EXPECT_FALSE(ApplyAttractors(p, &attractor, 1, step, force));
    EXPECT_EQ(p.mAge, 0.0f);

    // A drain past the lifespan kills at once.
    step.mbFiniteLife = true;
    // 3.9 + 0.2 = 4.1 is past the lifespan of 4, so the call reports the death itself and does not
    // leave it to the next step's age check.
    p.mAge = 3.9f;
    EXPECT_TRUE(ApplyAttractors(p, &attractor, 1, step, force));
}

TEST(ParticleSimulationStages, PlanesAndSpheres) {
    ParticleCollisionPlaneParams plane;  // blocks z < 0: the affector faces +z
    plane.mNormal = Vector3(0.0f, 0.0f, -1.0f);
    plane.mBounce = 1.0f;
    {
        ParticleEntryHead p = pst::Particle(Vector3(0.0f, 0.0f, -0.05f), Vector3(0.0f, 0.0f, -2.0f));
        p.mBounce = 0.5f;
        ParticleStepValues step;
        EXPECT_FALSE(CollidePlanes(p, &plane, 1, step));
        // The particle is put slightly in front of the plane and not exactly on it. The velocity
        // is mirrored and scaled by both bounces: -2 becomes 2 x 1 x 0.5 = 1.
        EXPECT_NEAR(p.mPosition.z, 0.0015f, 1e-6f);
        pst::ExpectNear(p.mVelocity, Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_TRUE(step.mbCollided);
    }
    {
        ParticleEntryHead p = pst::Particle(Vector3(0.0f, 0.0f, -0.2f), Vector3(0.0f, 0.0f, -2.0f));
        ParticleStepValues step;
        // At a depth of 0.2 the plane kills the particle instead of lifting it out, and leaves its
        // velocity as it was. The depth of 0.05 above still bounces.
        EXPECT_TRUE(CollidePlanes(p, &plane, 1, step));
        EXPECT_EQ(p.mVelocity, Vector3(0.0f, 0.0f, -2.0f));
    }
    {   // At rest exactly on the plane: not moved, flagged.
        ParticleEntryHead p = pst::Particle(Vector3(), Vector3());
        ParticleStepValues step;
        EXPECT_FALSE(CollidePlanes(p, &plane, 1, step));
        EXPECT_NEAR(p.mPosition.z, 0.0f, 1e-9f);
        EXPECT_TRUE(step.mbCollided);
    }

    ParticleCollisionSphereParams sphere;
    sphere.mSize = Vector3(1.0f, 1.0f, 1.0f);
    sphere.mBounce = 1.0f;
    {
        ParticleEntryHead p = pst::Particle(Vector3(1.2f, 0.0f, 0.0f), Vector3(-1.0f, 1.0f, 0.0f), 0.5f);
        ParticleStepValues step;
        EXPECT_FALSE(CollideSpheres(p, &sphere, 1, step));
        // The contact radius is the sphere's 1 plus the particle's 0.5. The particle is moved out
        // along its ray to 1.5, and only the velocity part along that ray turns round, so y keeps
        // its 1.
        pst::ExpectNear(p.mPosition, Vector3(1.5f, 0.0f, 0.0f));
        pst::ExpectNear(p.mVelocity, Vector3(1.0f, 1.0f, 0.0f));
    }
    {   // Exactly at R: no contact.
        ParticleEntryHead p = pst::Particle(Vector3(1.5f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.5f);
        ParticleStepValues step;
        EXPECT_FALSE(CollideSpheres(p, &sphere, 1, step));
        EXPECT_FALSE(step.mbCollided);
    }
    {   // Drain: lifespan 2, drain 0.5, h 0.1 adds 0.1; reaching the lifespan exactly survives.
        sphere.mLifeDrain = 0.5f;
        ParticleEntryHead p = pst::Particle(Vector3(1.0f, 0.0f, 0.0f), Vector3(), 0.5f);
        p.mLifetime = 2.0f;
        p.mAge = 1.75f;
        ParticleStepValues step;
        step.mStepTime = 0.25f;
        // The drain adds 2 x 0.5 x 0.25 = 0.25, so 1.75 becomes exactly 2. A collider's drain
        // kills only beyond the lifespan, whereas the life rule of the step already kills when it
        // is reached.
        EXPECT_FALSE(CollideSpheres(p, &sphere, 1, step));
        EXPECT_EQ(p.mAge, 2.0f);
        // The first call pushed the particle out to the surface. Without putting it back inside,
        // the second call would find no contact and add no drain. With it the age becomes 2.25 and
        // the particle dies.
        p.mPosition = Vector3(1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(CollideSpheres(p, &sphere, 1, step));
    }
}

TEST(ParticleSimulationStages, BoxesScaledSpheresAndCylinders) {
    ParticleCollisionBoxParams box;
    box.mSize = Vector3(1.0f, 1.0f, 1.0f);
    box.mBounce = 1.0f;
    {
        ParticleEntryHead p = pst::Particle(Vector3(1.2f, 0.3f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.5f);
        p.mBounce = 0.5f;
        ParticleStepValues step;
        EXPECT_FALSE(CollideBoxes(p, &box, 1, step));
        // The box grows by the particle's size to a half-size of 1.5. The x face is 0.3 away and
        // the y face 1.2, so the particle leaves through the nearer one and y stays at 0.3.
        pst::ExpectNear(p.mPosition, Vector3(1.5f, 0.3f, 0.0f));
        pst::ExpectNear(p.mVelocity, Vector3(0.5f, 0.0f, 0.0f));
    }
    {   // Turned 90 degrees about z.
        ParticleCollisionBoxParams turned = box;
        // The test has to bring position and velocity into the box's frame and the results back to
        // the world. Leaving out the way back would show up as a move along x.
        turned.mWorldMatrix.SetRotationZ(1.5707964f);
        ParticleEntryHead p = pst::Particle(Vector3(0.0f, 1.2f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 0.5f);
        ParticleStepValues step;
        EXPECT_FALSE(CollideBoxes(p, &turned, 1, step));
        pst::ExpectNear(p.mPosition, Vector3(0.0f, 1.5f, 0.0f));
        pst::ExpectNear(p.mVelocity, Vector3(0.0f, 1.0f, 0.0f));
    }
    {   // Tie between x and y goes to x; the centre keeps its place and only scales velocity.
        ParticleEntryHead p = pst::Particle(Vector3(0.5f, -0.5f, 0.2f), Vector3(), 0.0f);
        ParticleStepValues step;
        CollideBoxes(p, &box, 1, step);
        pst::ExpectNear(p.mPosition, Vector3(1.0f, -0.5f, 0.2f));
        // At the centre there is no direction to push in. The contact still counts, so 3 x 0.5 =
        // 1.5, with the sign kept because there is no face to bounce off.
        ParticleEntryHead centre = pst::Particle(Vector3(), Vector3(0.0f, 3.0f, 0.0f), 0.0f);
        centre.mBounce = 0.5f;
        CollideBoxes(centre, &box, 1, step);
        EXPECT_EQ(centre.mPosition, Vector3());
        pst::ExpectNear(centre.mVelocity, Vector3(0.0f, 1.5f, 0.0f));
    }
    {   // A bounce of -1 is stored as 0 by the group: the velocity stops.
        SceneEffectsData registry(nullptr);
        ParticleAffectorGroup group(&registry, Symbol("b"));
        ParticleAffectorBlock block = pst::Block(EnumParticleAffectorType::eCollisionBox, Vector3());
        block.mColliderBounce = -1.0f;
        group.AddCollisionBox(block);
        ParticleEntryHead p = pst::Particle(Vector3(0.9f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.0f);
        ParticleStepValues step;
        // The record comes from the group because the bounce is limited when the block is added,
        // not in CollideBoxes. The particle's own bounce is 1, so the zero velocity is due to the
        // stored 0.
        CollideBoxes(p, group.GetCollisionBoxes().begin(), 1, step);
        EXPECT_EQ(p.mVelocity, Vector3());
    }

    ParticleCollisionSphereParams ellipsoid;
    ellipsoid.mSize = Vector3(2.0f, 1.0f, 1.0f);
    ellipsoid.mBounce = 1.0f;
    {
        ParticleEntryHead p = pst::Particle(Vector3(1.5f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.0f);
        ParticleStepValues step;
        EXPECT_FALSE(CollideScaledSpheres(p, &ellipsoid, 1, step));
        // Positions are divided by the half-sizes before the test: 1.5 / 2 = 0.75 is inside along
        // x, while 1.5 / 1 along y, tried next, is outside.
        pst::ExpectNear(p.mPosition, Vector3(2.0f, 0.0f, 0.0f));
        pst::ExpectNear(p.mVelocity, Vector3(1.0f, 0.0f, 0.0f));
        ParticleEntryHead outside = pst::Particle(Vector3(0.0f, 1.5f, 0.0f), Vector3(), 0.0f);
        ParticleStepValues step2;
        CollideScaledSpheres(outside, &ellipsoid, 1, step2);
        EXPECT_FALSE(step2.mbCollided);
        // Unlike a box or a cylinder, a scaled sphere reports no contact at its centre, so the
        // flag stays clear and the velocity is not scaled.
        ParticleEntryHead centre = pst::Particle(Vector3(), Vector3(), 0.0f);
        CollideScaledSpheres(centre, &ellipsoid, 1, step2);
        EXPECT_FALSE(step2.mbCollided);  // the centre does not touch
        // Size 0.5 lands at normalised distance 1.55 along its ray: e.x = 2.5.
        ParticleEntryHead sized = pst::Particle(Vector3(1.0f, 0.0f, 0.0f), Vector3(), 0.5f);
        CollideScaledSpheres(sized, &ellipsoid, 1, step2);
        pst::ExpectNear(sized.mPosition, Vector3(1.55f * 2.5f, 0.0f, 0.0f));
    }

    ParticleCollisionCylinderParams cylinder;
    // The third value is the half-length along the z axis, the first two are the radii.
    cylinder.mSize = Vector3(1.0f, 1.0f, 2.0f);
    cylinder.mBounce = 1.0f;
    {
        ParticleEntryHead p = pst::Particle(Vector3(0.5f, 0.0f, 1.9f), Vector3(0.0f, 0.0f, -3.0f), 0.0f);
        p.mBounce = 0.5f;
        ParticleStepValues step;
        EXPECT_FALSE(CollideCylinders(p, &cylinder, 1, step));
        // The end at z = 2 is only 0.1 away and the side 0.5, yet the particle leaves through the
        // side: a cylinder pushes out radially and keeps z.
        pst::ExpectNear(p.mPosition, Vector3(1.0f, 0.0f, 1.9f));
        // The velocity has no radial part to mirror, but the bounce scales all of it: -3 x 0.5 =
        // -1.5.
        pst::ExpectNear(p.mVelocity, Vector3(0.0f, 0.0f, -1.5f));
        ParticleEntryHead end = pst::Particle(Vector3(0.5f, 0.0f, 2.0f), Vector3(), 0.0f);
        ParticleStepValues step2;
        // Exactly at the end, z = 2, the particle is outside, so the length test is strict.
        CollideCylinders(end, &cylinder, 1, step2);
        EXPECT_FALSE(step2.mbCollided);
        // On the axis there is no radial direction, so the particle stays in place and its
        // velocity is just scaled, as at the centre of a box.
        ParticleEntryHead axis = pst::Particle(Vector3(0.0f, 0.0f, 0.5f), Vector3(1.0f, 0.0f, 0.0f), 0.0f);
        axis.mBounce = 0.5f;
        CollideCylinders(axis, &cylinder, 1, step2);
        EXPECT_EQ(axis.mPosition, Vector3(0.0f, 0.0f, 0.5f));
        pst::ExpectNear(axis.mVelocity, Vector3(0.5f, 0.0f, 0.0f));
    }
}

TEST(ParticleSimulationStages, FaultsOfTheColliderFrames) {
    // A grown half-size of 0 on an axis has no inside: the collider is passed over.
    ParticleCollisionBoxParams flat;
    flat.mSize = Vector3(0.0f, 1.0f, 1.0f);
    flat.mBounce = 1.0f;
    // Size 0 matters here: a particle with a radius would grow the flat axis above 0 and give the
    // collider an inside.
    ParticleEntryHead p = pst::Particle(Vector3(), Vector3(1.0f, 0.0f, 0.0f), 0.0f);
    ParticleStepValues step;
    EXPECT_FALSE(CollideBoxes(p, &flat, 1, step));
    ParticleCollisionSphereParams flatSphere;
    // Copies the base part that the collider records share, so all three shapes are tried with the
    // same frame, half-sizes and bounce.
    static_cast<ParticleColliderParams&>(flatSphere) = flat;
    ParticleCollisionCylinderParams flatCylinder;
    static_cast<ParticleColliderParams&>(flatCylinder) = flat;
    EXPECT_FALSE(CollideScaledSpheres(p, &flatSphere, 1, step));
    EXPECT_FALSE(CollideCylinders(p, &flatCylinder, 1, step));
    // One step record went through all three calls, so a contact with any of the shapes would show
    // here. It also has to be clear before the singular box below is tested for a contact.
    EXPECT_FALSE(step.mbCollided);
    EXPECT_EQ(p.mVelocity, Vector3(1.0f, 0.0f, 0.0f));
    // Dividing by the half-size of 0 at position 0 would give NaN, which would then spread through
    // the particle's later steps.
    EXPECT_FALSE(std::isnan(p.mPosition.x));

    // A frame that cannot be inverted is tested with the identity.
    ParticleCollisionBoxParams singular;
    singular.mSize = Vector3(1.0f, 1.0f, 1.0f);
    singular.mBounce = 1.0f;
    // A zero matrix has no inverse. With the identity in its place the box spans -1 to 1 around
    // the origin, so the particle at 0.9 touches it.
    singular.mWorldMatrix.SetZero();
    ParticleEntryHead q = pst::Particle(Vector3(0.9f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_FALSE(CollideBoxes(q, &singular, 1, step));
    EXPECT_TRUE(step.mbCollided);
    EXPECT_FALSE(std::isnan(q.mPosition.x));
}

TEST_F(ParticleSimulationStep, ARealGroupThroughTheStep) {
    SceneEffectsData registry(nullptr);
    ParticleBucketImpl<0>* bucket = pst::GroupBucket(registry);
    // Declared after the registry and so destroyed before it, while the group the bucket is bound
    // to still exists.
    std::unique_ptr<ParticleBucket> owner(bucket);
    ParticleAffectorGroup* group = registry.FindGroup(Symbol("g"), false);
    ASSERT_NE(group, nullptr);
    group->AddKillPlane(pst::Block(EnumParticleAffectorType::eKillPlane, Vector3(0.0f, 0.0f, -10.0f)));
    ParticleAffectorBlock sphere = pst::Block(EnumParticleAffectorType::eCollisionSphere, Vector3(0.0f, 5.0f, 0.0f));
    group->AddCollisionSphere(sphere);

    Ptr<ParticleEmitterState> state = pst::NewState();
    state->mGlobalAcceleration = Vector3(0.0f, -9.8f, 0.0f);
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 0.0f, -11.0f), 10.0f);  // behind the kill plane
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 4.5f, 0.0f), 10.0f);    // inside the sphere
    pst::AddParticle(*bucket, state.Get(), Vector3(), 10.0f);                    // falls freely
    // The kill plane removes z = -11, which is behind -10. That brings the last particle into slot
    // 0, where it still gets its step: -9.8 x 0.1 x 0.1 = -0.098.
    bucket->Simulate(0.1f);
    ASSERT_EQ(bucket->GetParticleCount(), 2);
    EXPECT_EQ(state->GetParticleCount(), 2);
    // Slot 0 took the free particle; the sphere's particle was pushed out and, collided, did
    // not feel gravity (at rest: its velocity became zero).
    pst::ExpectNear(bucket->GetParticles()[0].mPosition, Vector3(0.0f, -0.098f, 0.0f));
    // It started 0.5 below the centre at y = 5 and is pushed down to y = 4, which is one radius
    // away.
    pst::ExpectNear(bucket->GetParticles()[1].mPosition, Vector3(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(bucket->GetParticles()[1].mVelocity, Vector3());
}

TEST_F(ParticleSimulationStep, LocalSpaceViewAndItsScratchFault) {
    Ptr<ParticleEmitterState> state = pst::NewState();
    state->mWorldMatrix.MakeTranslation(Vector3(0.0f, 0.0f, 5.0f));
    // The inverse is set by hand and must match the world matrix: the conversion into emitter
    // space needs it as it stands.
    state->mInvWorldMatrix.MakeTranslation(Vector3(0.0f, 0.0f, -5.0f));

    // The conversion: a kill plane z = 0 (normal +z) has offset 5 in the emitter's space;
    // points and collider frames move by -5 in z; the force only turns. With the scratch block
    // full the copies take the thread's own memory, converted all the same.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        SceneEffectsData registry(nullptr);
        ParticleAffectorGroup group(&registry, Symbol("v"));
        ParticleKillPlaneParams plane;
        plane.mNormal = Vector3(0.0f, 0.0f, 1.0f);
        ParticleAffectorBlock box = pst::Block(EnumParticleAffectorType::eCollisionBox, Vector3(0.0f, 0.0f, 5.0f));
        group.AddCollisionBox(box);
        group.AddAttractor(pst::Block(EnumParticleAffectorType::eAttractor, Vector3(1.0f, 0.0f, 5.0f)));
        ParticleAffectorParams view;
        group.GetParams(&view);
        // Points the view at a plane on the stack, so that the test can check afterwards that the
        // conversion replaced the pointer with a copy and did not write to the source.
        view.mpKillPlanes = &plane;
        view.mKillPlaneCount = 1;
        view.mForce = Vector3(0.0f, 1.0f, 0.0f);
        // Taken before the block is filled. Resetting to it at the end of the pass frees the
        // filler together with whatever the conversion took.
        const int32_t mark = ThreadScratch::GetMark();
        if (full) {
            // Asking for all free bytes with alignment 1 leaves nothing, so any further request to
            // the block fails.
            ASSERT_NE(ThreadScratch::Alloc(uint64_t(ThreadScratch::GetFreeBytes()), 1), nullptr);
        }
        ASSERT_TRUE(view.ToEmitterSpace(*state));
        // The plane z = 0 of the world lies at z = -5 for an emitter at z = 5. With normal +z, z +
        // 5 = 0 describes it, hence the offset of 5.
        EXPECT_EQ(view.mpKillPlanes[0].mOffset, 5.0f);
        EXPECT_EQ(plane.mOffset, 0.0f);  // the source is not written
        EXPECT_EQ(view.mpCollisionBoxes[0].mPosition, Vector3());
        EXPECT_EQ(view.mpCollisionBoxes[0].mWorldMatrix.m[3][2], 0.0f);
        EXPECT_EQ(view.mpAttractors[0].mPosition, Vector3(1.0f, 0.0f, 0.0f));
        // A force is a direction, so the emitter's translation must not change it. This matrix has
        // no rotation, and the value stays the same.
        EXPECT_EQ(view.mForce, Vector3(0.0f, 1.0f, 0.0f));
        // The group keeps its world-space record, because other buckets may read the same group in
        // the same frame.
        EXPECT_EQ(group.GetCollisionBoxes()[0].mPosition, Vector3(0.0f, 0.0f, 5.0f));
        ThreadScratch::SetMark(mark);
    }

    SceneEffectsData registry(nullptr);
    ParticleBucketImpl<0>* bucket = pst::GroupBucket(registry, state.Get());
    std::unique_ptr<ParticleBucket> owner(bucket);
    ParticleAffectorGroup* group = registry.FindGroup(Symbol("g"), false);
    // Kills what lies behind z = 5 in the world, that is below z = 0 in the emitter's space.
    group->AddKillPlane(pst::Block(EnumParticleAffectorType::eKillPlane, Vector3(0.0f, 0.0f, 5.0f)));
    // Positions in this bucket are relative to the emitter at z = 5: this one is at world z = 6,
    // in front of the plane, and the next at world z = 4, behind it.
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 0.0f, 1.0f), 10.0f);
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 0.0f, -1.0f), 10.0f);
    bucket->Simulate(0.1f);
    ASSERT_EQ(bucket->GetParticleCount(), 1);
    EXPECT_EQ(bucket->GetParticles()[0].mPosition.z, 1.0f);

    // With the scratch block full the records are skipped, once reported, never written
    // through: the particle behind the plane lives.
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 0.0f, -1.0f), 10.0f);
    const int32_t mark = ThreadScratch::GetMark();
    ASSERT_NE(ThreadScratch::Alloc(uint64_t(ThreadScratch::GetFreeBytes()), 1), nullptr);
    ConsoleCapture capture;
    // Two steps without memory: both have to pass over the plane, and the message may appear just
    // once for the two.
    bucket->Simulate(0.1f);
    bucket->Simulate(0.1f);
    EXPECT_EQ(bucket->GetParticleCount(), 2);
    // The block is given back before the last step, which shows that the skipping lasts only as
    // long as the shortage.
    ThreadScratch::SetMark(mark);
    EXPECT_EQ(capture.CountContaining("no scratch memory"), 1);
    bucket->Simulate(0.1f);  // memory again: the plane acts
    EXPECT_EQ(bucket->GetParticleCount(), 1);
}

TEST_F(ParticleSimulationStep, KillCountersWithoutScratchSkipOnlyTheKillPlanes) {
    SceneEffectsData registry(nullptr);
    ParticleBucketImpl<0>* bucket = pst::GroupBucket(registry);
    std::unique_ptr<ParticleBucket> owner(bucket);
    ParticleAffectorGroup* group = registry.FindGroup(Symbol("g"), false);
    group->AddKillPlane(pst::Block(EnumParticleAffectorType::eKillPlane, Vector3()));
    // The particle at z = -4.5 is subject to both. If the kill plane acted it would be gone, and
    // if the sphere were skipped too it would stay where it is.
    group->AddCollisionSphere(pst::Block(EnumParticleAffectorType::eCollisionSphere, Vector3(0.0f, 0.0f, -5.0f)));
    Ptr<ParticleEmitterState> state = pst::NewState();
    pst::AddParticle(*bucket, state.Get(), Vector3(0.0f, 0.0f, -4.5f), 10.0f);  // behind the plane, in the sphere
    const int32_t mark = ThreadScratch::GetMark();
    ASSERT_NE(ThreadScratch::Alloc(uint64_t(ThreadScratch::GetFreeBytes()), 1), nullptr);
    ConsoleCapture capture;
    bucket->Simulate(0.1f);
    ThreadScratch::SetMark(mark);
    ASSERT_EQ(bucket->GetParticleCount(), 1);
    // Pushed away from the centre at z = -5 to a distance of 1. The collision needs no counters,
    // so a lack of scratch memory does not stop it.
    pst::ExpectNear(bucket->GetParticles()[0].mPosition, Vector3(0.0f, 0.0f, -4.0f));  // the sphere acted
}

TEST_F(ParticleSimulationStep, TheRegistryStepsBucketsEachFrameAndCountsFall) {
    SceneEffectsData registry(nullptr);
    ParticleBucketKey key;
    // The registry keeps this bucket and steps it in Update, so the test must not delete it.
    ParticleBucket* bucket = registry.FindOrCreateBucket(key);
    Ptr<ParticleEmitterState> state = pst::NewState();
    ParticleSpawnRecord spawn[2];
    for (ParticleSpawnRecord& record : spawn) {
        record.mpEmitterState = state.Get();
        record.mLifetime = 0.5f;
    }
    spawn[1].mLifetime = 2.0f;
    bucket->AddParticles(spawn, 2);
    // Adding the records to the bucket does not raise the emitter's count. The spawning side does
    // that, and without it the count would not match as particles die.
    state->AddParticles(2);
    registry.Update(0.25f, 0.25f);
    EXPECT_EQ(state->GetParticleCount(), 2);
    registry.Update(0.25f, 0.25f);  // the first reaches its lifespan
    EXPECT_EQ(state->GetParticleCount(), 1);
    EXPECT_EQ(bucket->GetParticleCount(), 1);
    // A bucket that still holds a particle has no idle time.
    EXPECT_EQ(bucket->GetTimeEmpty(), 0.0f);
    // The survivor is 0.5 old. A full step of 4 would take it past its lifespan of 2, but with the
    // cap it reaches 1.5 and lives.
    registry.Update(4.0f, 4.0f);  // a long frame is stepped as one second at most
    EXPECT_EQ(state->GetParticleCount(), 1);
    // 1.5 + 1 = 2.5 is past the lifespan of 2, so the last particle dies and the bucket is left
    // empty.
    registry.Update(1.0f, 1.0f);
    EXPECT_EQ(state->GetParticleCount(), 0);
    registry.Update(1.0f, 1.0f);  // empty now: only its idle time grows
    // Exactly one second: the frame in which the last particle died does not count as idle.
    EXPECT_EQ(bucket->GetTimeEmpty(), 1.0f);
}
