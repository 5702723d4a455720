// The plain strip builder against values worked out by hand: record pairs and counts, the
// refusals, default placement, end clamp, the pull towards the target (by slot and by age),
// texture coordinates by index and by distance with their scroll, jitter and its draws,
// coincident points, and lists that leave particles out.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/geometry/ParticleStripTestRig.h"

using particle_strip_test_rig::Advanced;
using particle_strip_test_rig::SameGenerator;
using particle_strip_test_rig::SignedDraw;
using particle_strip_test_rig::StripRig;

TEST(ParticleStripBuilder, RefusesWhatItCannotDrawAndWritesNothing) {
    enum Fault { eOneParticle, eNoParticle, eNoOwner, eNoGenerator, eSlotPastArray, eNegativeSlot, eNoRoom };
    for (Fault fault : {eOneParticle, eNoParticle, eNoOwner, eNoGenerator, eSlotPastArray, eNegativeSlot, eNoRoom}) {
        StripRig<10> rig;
        rig.State().mGeometryTurbulence = 1.0f;
        rig.Add(Vector3(0, 0, 0));
        rig.Add(Vector3(1, 0, 0));
        rig.Add(Vector3(2, 0, 0));
        uint32_t capacity = 0;
        switch (fault) {
            case eOneParticle: rig.mItems.resize(1); break;
            case eNoParticle: rig.mItems.clear(); break;
            case eNoOwner: break;
            case eNoGenerator: rig.mRequest.mpColorRandom = nullptr; break;
            case eSlotPastArray: rig.mItems[1].mSlotIndex = 3; break;
            case eNegativeSlot: rig.mItems[1].mSlotIndex = -1; break;
            case eNoRoom: capacity = 5; break;
        }
        if (fault == eNoOwner) {
            // A bucket of the same mask without an owner.
            ParticleBucketKey key;
            key.mGeometry = 5;
            rig.mpBucket.reset(ParticleBucket::Create(key, nullptr, particle_strip_test_rig::kCapabilities, true));
            for (int i = 0; i < 3; ++i)
                rig.Bucket().GetParticles().AddElement()->mPosition = Vector3(float(i), 0, 0);
        }
        const RandomGenerator before = rig.mGeometry;
        EXPECT_EQ(rig.Build(false, capacity), 0u) << fault;
        EXPECT_TRUE(rig.UntouchedFrom(0)) << fault;
        EXPECT_TRUE(SameGenerator(before, rig.mGeometry)) << fault;
    }
}

TEST(ParticleStripBuilder, TwoParticlesGiveFourRecordsWithoutJitter) {
    StripRig<10> rig;
    rig.State().mGeometryTurbulence = 5.0f;
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(0, 2, 0));
    const RandomGenerator before = rig.mGeometry;
    ASSERT_EQ(rig.Build(false), 4u);
    EXPECT_TRUE(rig.PairsMatch(4));
    EXPECT_TRUE(rig.UntouchedFrom(4));
    EXPECT_TRUE(SameGenerator(before, rig.mGeometry));  // no slot lies strictly between 0 and 1
    EXPECT_EQ(rig.Point(0), Vector3(0, 0, 0));
    EXPECT_EQ(rig.Point(1), Vector3(0, 2, 0));
}

TEST(ParticleStripBuilder, DefaultsPlaceEveryPointOnItsParticle) {
    StripRig<10> rig;
    const Vector3 positions[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 2}, {0, 4, 2}};
    for (const Vector3& p : positions)
        rig.Add(p);
    rig.mRequest.mAnchor = Vector3(-1, 0, 0);
    rig.mRequest.mEmitterDirection = Vector3(0, 0, 1);
    ASSERT_EQ(rig.Build(false), 8u);
    EXPECT_TRUE(rig.PairsMatch(8));
    // The first step comes from one unit direction (0.6, 0.8, 0) behind the anchor.
    const Vector3 velocities[] = {{1.6f, 0.8f, 0}, {3, 4, 0}, {0, 0, 2}, {-3, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const ParticleVertex<10>& v = rig.Record(size_t(2 * i)).mVertex;
        EXPECT_EQ(v.mPosition, positions[i]) << i;
        EXPECT_NEAR(v.mVelocity.x, velocities[i].x, 1e-6f) << i;
        EXPECT_NEAR(v.mVelocity.y, velocities[i].y, 1e-6f) << i;
        EXPECT_NEAR(v.mVelocity.z, velocities[i].z, 1e-6f) << i;
        EXPECT_FLOAT_EQ(v.mStripU, float(i) / 3.0f) << i;
    }
}

TEST(ParticleStripBuilder, EndClampPutsTheFirstPointOnTheAnchor) {
    StripRig<10> rig;
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(2, 0, 0));
    rig.Add(Vector3(4, 0, 0));
    rig.mRequest.mAnchor = Vector3(-1, 1, 0);
    rig.mRequest.mbEndClamp = true;
    ASSERT_EQ(rig.Build(false), 6u);
    EXPECT_EQ(rig.Point(0), Vector3(-1, 1, 0));
    EXPECT_EQ(rig.Point(1), Vector3(2, 0, 0));
    EXPECT_EQ(rig.Point(2), Vector3(4, 0, 0));
}

TEST(ParticleStripBuilder, TextureCoordinatesByIndexAndByDistance) {
    // The scroll is the remainder of clock x rate with the dividend's sign.
    const struct {
        float mClock, mRate, mOffset;
    } scrolls[] = {{1.0f, -0.25f, -0.25f}, {1.0f, 2.25f, 0.25f}, {1.0f, -2.25f, -0.25f}, {0.0f, 3.0f, 0.0f}};
    for (const auto& scroll : scrolls) {
        StripRig<10> rig;
        rig.State().mTime = scroll.mClock;
        rig.State().mTexcoordAnimU = scroll.mRate;
        rig.Add(Vector3(0, 0, 0));
        rig.Add(Vector3(3, 0, 0));
        rig.Add(Vector3(3, 4, 0));
        ASSERT_EQ(rig.Build(false), 6u);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rig.Record(size_t(2 * i)).mVertex.mStripU, float(i) * 0.5f + scroll.mOffset) << scroll.mRate;

        // Tiled by distance 2, clamped, no pull: the first step is the unit step behind the
        // anchor (1), then the segments' lengths (3, 4), each twice.
        rig.State().mStripUVTileByDistance = 2.0f;
        rig.mRequest.mbEndClamp = true;
        ASSERT_EQ(rig.Build(false), 6u);
        const float expected[] = {2.0f, 2.0f + 6.0f, 2.0f + 6.0f + 8.0f};
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(rig.Record(size_t(2 * i)).mVertex.mStripU, expected[i] + scroll.mOffset) << i;
    }
}

TEST(ParticleStripBuilder, PullTowardsTheTargetBySlotOrByAge) {
    StripRig<10> rig;
    rig.State().mTargetRenderLerp = 1.0f;
    rig.State().mGlobalLifeUpdate = 0.0f;
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(0, 4, 0));
    rig.Add(Vector3(0, 8, 0)).mLifetime = 0.0f;
    rig.mRequest.mTarget = Vector3(8, 0, 0);
    // By slot: 0, 1/2 and all of the way.
    ASSERT_EQ(rig.Build(false), 6u);
    EXPECT_EQ(rig.Point(0), Vector3(0, 0, 0));
    EXPECT_EQ(rig.Point(1), Vector3(4, 2, 0));
    EXPECT_EQ(rig.Point(2), Vector3(8, 0, 0));
    // By age over lifespan (1/4); a lifespan of 0 pulls nothing and stays finite.
    rig.State().mGlobalLifeUpdate = 1.0f;
    rig.State().mTargetRenderLerp = 0.5f;
    ASSERT_EQ(rig.Build(false), 6u);
    EXPECT_EQ(rig.Point(0), Vector3(1, 0, 0));
    EXPECT_EQ(rig.Point(1), Vector3(1, 3.5f, 0));
    EXPECT_EQ(rig.Point(2), Vector3(0, 8, 0));
}

TEST(ParticleStripBuilder, JitterSkipsTheEndSlotsAndDrawsThreePerInnerParticle) {
    StripRig<10> rig;
    const float g = 0.5f;
    rig.State().mGeometryTurbulence = g;
    for (int i = 0; i < 5; ++i)
        rig.Add(Vector3(float(i), 0, 0));
    // Slot 0 stands in the middle of the list; slots 0 and 4 are never jittered.
    rig.mItems = {{1, 10, 0}, {2, 10, 0}, {0, 10, 0}, {3, 10, 0}, {4, 10, 0}};
    RandomGenerator reference = rig.mGeometry;
    ASSERT_EQ(rig.Build(false), 10u);
    EXPECT_TRUE(SameGenerator(Advanced(reference, 9), rig.mGeometry));

    // The axis weights follow the segment direction before each point: (1, 0, 0) for the
    // first, which gives x no jitter and y, z half of it.
    const float w0[3] = {0.0f, 0.5f, 0.5f};
    Vector3 expected(1, 0, 0);
    const float d0[3] = {SignedDraw(reference.NextUInt32()), SignedDraw(reference.NextUInt32()),
                         SignedDraw(reference.NextUInt32())};
    expected.x += w0[0] * (d0[0] * g);
    expected.y += w0[1] * (d0[1] * g);
    expected.z += w0[2] * (d0[2] * g);
    EXPECT_EQ(rig.Point(0), expected);
    EXPECT_EQ(rig.Point(2), Vector3(0, 0, 0));
    EXPECT_EQ(rig.Point(4), Vector3(4, 0, 0));
    EXPECT_NE(rig.Point(1), Vector3(2, 0, 0));
    EXPECT_NE(rig.Point(3), Vector3(3, 0, 0));
}

TEST(ParticleStripBuilder, ListsThatLeaveParticlesOutKeepFiniteCoordinates) {
    StripRig<10> rig;
    rig.State().mGeometryTurbulence = 1.0f;
    for (int i = 0; i < 6; ++i)
        rig.Add(Vector3(float(i), 0, 0));
    rig.mItems = {{0, 10, 0}, {4, 10, 0}, {5, 10, 0}};
    const RandomGenerator before = rig.mGeometry;
    ASSERT_EQ(rig.Build(false), 6u);
    // Slots past count - 1 give fractions past 1 and no jitter.
    EXPECT_TRUE(SameGenerator(before, rig.mGeometry));
    EXPECT_FLOAT_EQ(rig.Record(2).mVertex.mStripU, 2.0f);
    EXPECT_FLOAT_EQ(rig.Record(4).mVertex.mStripU, 2.5f);
    EXPECT_EQ(rig.Point(1), Vector3(4, 0, 0));
}

TEST(ParticleStripBuilder, CoincidentPointsAdvanceTheDistanceByOne) {
    StripRig<10> rig;
    rig.State().mStripUVTileByDistance = 1.0f;
    for (int i = 0; i < 3; ++i)
        rig.Add(Vector3(2, 2, 2));
    rig.mRequest.mAnchor = Vector3(2, 2, 2);
    rig.mRequest.mEmitterDirection = Vector3(0, 1, 0);
    ASSERT_EQ(rig.Build(false), 6u);
    for (int i = 0; i < 3; ++i) {
        const ParticleVertex<10>& v = rig.Record(size_t(2 * i)).mVertex;
        EXPECT_EQ(v.mStripU, float(i + 1)) << i;
        EXPECT_EQ(v.mVelocity, Vector3(0, 1, 0)) << i;  // the emitter direction, kept
    }
}
