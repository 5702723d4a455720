// The sub-divided strip builder against values worked out by hand: point counts, positions on
// the uniform Catmull-Rom curve (weights from the cardinal basis, not the builder's power
// form), texture coordinates, the jitter's draws and axis weights, coincident points, the
// blend and step of entry fields along a segment, the closing pair, the record bound, and the
// state references of the blended entries.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/geometry/ParticleStripPoint.h"
#include "particles/geometry/ParticleStripTestRig.h"

using particle_strip_test_rig::Advanced;
using particle_strip_test_rig::SameGenerator;
using particle_strip_test_rig::SignedDraw;
using particle_strip_test_rig::StripRig;

namespace subdivided_strip_test {

// The uniform Catmull-Rom point at t between p1 and p2, from the basis polynomials.
Vector3 CatmullRomByHand(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, double t) {
    const double t2 = t * t, t3 = t2 * t;
    const double w0 = (-t3 + 2 * t2 - t) / 2, w1 = (3 * t3 - 5 * t2 + 2) / 2;
    const double w2 = (-3 * t3 + 4 * t2 + t) / 2, w3 = (t3 - t2) / 2;
    return Vector3(float(w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x),
                   float(w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y),
                   float(w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z));
}

void ExpectNear(const Vector3& a, const Vector3& b, const char* what, int i) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what << " " << i;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what << " " << i;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what << " " << i;
}

}  // namespace subdivided_strip_test

TEST(ParticleSubdividedStrip, PointCountsAndTheCurve) {
    using subdivided_strip_test::CatmullRomByHand;
    const Vector3 p[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {4, 3, 1}, {6, 3, 2}};
    const struct {
        int mParticles;
        uint32_t mSubdivisions;
        uint32_t mRecords;
    } cases[] = {{2, 1, 6}, {3, 3, 18}, {5, 3, 34}, {2, 0, 4}, {4, 2, 20}};
    for (const auto& c : cases) {
        StripRig<10> rig;
        for (int i = 0; i < c.mParticles; ++i)
            rig.Add(p[i]);
        rig.mRequest.mSubdivisions = c.mSubdivisions;
        ASSERT_EQ(rig.Build(true), c.mRecords) << c.mParticles << " " << c.mSubdivisions;
        EXPECT_TRUE(rig.PairsMatch(c.mRecords));
        EXPECT_TRUE(rig.UntouchedFrom(c.mRecords));
        // Segment s runs on the window s - 1, s, s + 1, s + 2, clamped to the list.
        const int last = c.mParticles - 1;
        const uint32_t steps = c.mSubdivisions + 1;
        for (int s = 0; s < last; ++s) {
            const Vector3& p0 = p[s > 0 ? s - 1 : 0];
            const Vector3& p3 = p[s + 2 < last ? s + 2 : last];
            for (uint32_t i = 0; i < steps; ++i) {
                const double t = double(i) / double(steps);
                subdivided_strip_test::ExpectNear(rig.Point(size_t(s) * steps + i), CatmullRomByHand(p0, p[s], p[s + 1], p3, t),
                                                  "point", int(size_t(s) * steps + i));
            }
        }
        EXPECT_EQ(rig.Point(c.mRecords / 2 - 1), p[last]);
        // Index mode: the point number over the point total, 1 at the closing point.
        const uint32_t total = c.mRecords / 2;
        for (uint32_t i = 0; i + 1 < total; ++i)
            EXPECT_FLOAT_EQ(rig.Record(2 * i).mVertex.mStripU, float(i) / float(total)) << i;
        EXPECT_EQ(rig.Record(2 * (total - 1)).mVertex.mStripU, 1.0f);
    }
    // Two particles, one subdivision: the midpoint of the two, by hand.
    StripRig<10> rig;
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(2, 0, 0));
    rig.mRequest.mSubdivisions = 1;
    ASSERT_EQ(rig.Build(true), 6u);
    EXPECT_EQ(rig.Point(1), Vector3(1, 0, 0));
}

TEST(ParticleSubdividedStrip, RefusalsAndTheRecordBound) {
    {  // Room for one record too few: nothing written, nothing drawn.
        StripRig<10> rig;
        rig.State().mGeometryTurbulence = 1.0f;
        for (int i = 0; i < 3; ++i)
            rig.Add(Vector3(float(i), 0, 0));
        rig.mRequest.mSubdivisions = 3;
        const RandomGenerator before = rig.mGeometry;
        EXPECT_EQ(rig.Build(true, 17), 0u);
        EXPECT_TRUE(rig.UntouchedFrom(0));
        EXPECT_TRUE(SameGenerator(before, rig.mGeometry));
    }
    {  // A subdivision count from data whose record count passes 32 bits.
        StripRig<10> rig;
        for (int i = 0; i < 3; ++i)
            rig.Add(Vector3(float(i), 0, 0));
        rig.mRequest.mSubdivisions = 0xFFFFFFFFu;
        EXPECT_EQ(ParticleBucket::CountStripRecords(3, 0xFFFFFFFFu), 2 * (3 + 2 * uint64_t(0xFFFFFFFFu)));
        EXPECT_EQ(rig.Build(true, 64), 0u);
        EXPECT_TRUE(rig.UntouchedFrom(0));
    }
    {  // One particle.
        StripRig<10> rig;
        rig.Add(Vector3());
        rig.mRequest.mSubdivisions = 2;
        EXPECT_EQ(rig.Build(true, 16), 0u);
        EXPECT_TRUE(rig.UntouchedFrom(0));
    }
}

TEST(ParticleSubdividedStrip, JitterDrawsAndAxisWeights) {
    const float a = 0.25f;
    const struct {
        Vector3 mAxis;
        float mWeightX;  // of the first two jittered particles
    } axes[] = {{{1, 0, 0}, 0.0f}, {{-1, 0, 0}, 1.0f}, {{0, 0, 1}, 0.5f}};
    for (const auto& axis : axes) {
        StripRig<10> rig;
        rig.State().mGeometryTurbulence = a;
        const Vector3 p[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
        for (const Vector3& q : p)
            rig.Add(q);
        rig.mRequest.mSubdivisions = 3;
        rig.mRequest.mEmitterDirection = axis.mAxis;
        RandomGenerator reference = rig.mGeometry;
        ASSERT_EQ(rig.Build(true), 34u);
        // 6 for particles 1 and 2, then 3 after each of the four segments.
        EXPECT_TRUE(SameGenerator(Advanced(reference, 18), rig.mGeometry));
        // No jitter on the first and the closing point.
        EXPECT_EQ(rig.Point(0), p[0]);
        EXPECT_EQ(rig.Point(16), p[4]);
        // The first point of segment s is particle s with its jitter: particle 1's is the
        // first triple, particle 2's the second.
        const float x1 = axis.mWeightX * (SignedDraw(reference.NextUInt32()) * a);
        reference.NextUInt32();
        reference.NextUInt32();
        const float x2 = axis.mWeightX * (SignedDraw(reference.NextUInt32()) * a);
        EXPECT_FLOAT_EQ(rig.Point(4).x, 1.0f + x1) << axis.mAxis.x;
        EXPECT_FLOAT_EQ(rig.Point(8).x, 2.0f + x2) << axis.mAxis.x;
        if (axis.mWeightX == 0.0f) {
            EXPECT_EQ(rig.Point(4).x, 1.0f);
            EXPECT_EQ(rig.Point(8).x, 2.0f);
        }
    }
    // The same seed gives the same ribbon.
    StripRig<10> first, second;
    for (StripRig<10>* rig : {&first, &second}) {
        rig->State().mGeometryTurbulence = a;
        for (int i = 0; i < 4; ++i)
            rig->Add(Vector3(float(i), float(i * i), 0));
        rig->mRequest.mSubdivisions = 2;
        ASSERT_EQ(rig->Build(true), 20u);
    }
    EXPECT_EQ(first.mRecords, second.mRecords);
}

TEST(ParticleSubdividedStrip, CoincidentPointsAndTheScroll) {
    StripRig<10> rig;
    rig.State().mStripUVTileByDistance = 1.0f;
    for (int i = 0; i < 3; ++i)
        rig.Add(Vector3(1, 1, 1));
    rig.mRequest.mAnchor = Vector3(1, 1, 1);
    rig.mRequest.mSubdivisions = 1;
    ASSERT_EQ(rig.Build(true), 10u);
    for (int i = 0; i < 5; ++i) {
        const ParticleVertex<10>& v = rig.Record(size_t(2 * i)).mVertex;
        EXPECT_EQ(v.mPosition, Vector3(1, 1, 1)) << i;
        EXPECT_NEAR(v.mStripU, float(i + 1), 1e-6f) << i;  // one per point
        EXPECT_EQ(v.mVelocity, Vector3()) << i;
    }
    const struct {
        float mProduct, mOffset;
    } scrolls[] = {{2.25f, 0.25f}, {-2.25f, -0.25f}, {0.0f, 0.0f}};
    for (const auto& scroll : scrolls) {
        rig.State().mStripUVTileByDistance = -1.0f;
        rig.State().mTime = 1.0f;
        rig.State().mTexcoordAnimU = scroll.mProduct;
        ASSERT_EQ(rig.Build(true), 10u);
        EXPECT_FLOAT_EQ(rig.Record(0).mVertex.mStripU, scroll.mOffset);
        EXPECT_FLOAT_EQ(rig.Record(8).mVertex.mStripU, 1.0f + scroll.mOffset);
    }
}

TEST(ParticleSubdividedStrip, FieldsBlendAlongASegmentAndStepAtEachParticle) {
    StripRig<10> rig;
    rig.State().mGeometryRotationPP = 1.0f;  // the corner matrix turns by the entry's rotation
    rig.State().SetFadeNear(255.0f, 0.0f);   // alpha = draw value / 255
    {
        ParticleEntryLayout<10>& e = rig.Add(Vector3(0, 0, 0));
        e.mColor = Color(0.2f, 0.0f, 1.0f, 1.0f);
        e.mScale = Vector2(1.0f, 2.0f);
        e.mRotation = 0.5f;
        e.mScaleBySpeed = 3.0f;
    }
    {
        ParticleEntryLayout<10>& e = rig.Add(Vector3(4, 0, 0));
        e.mColor = Color(0.6f, 1.0f, 1.0f, 1.0f);
        e.mScale = Vector2(3.0f, 4.0f);
        e.mRotation = 1.5f;
        e.mScaleBySpeed = 5.0f;
        e.mAge = 3.0f;
    }
    rig.mItems[0].mDrawValue = 100.0f;
    rig.mItems[1].mDrawValue = 200.0f;
    rig.mRequest.mSubdivisions = 1;
    ASSERT_EQ(rig.Build(true), 6u);
    const ParticleVertex<10> mid = rig.Record(2).mVertex;
    const ParticleVertex<10> closing = rig.Record(4).mVertex;
    // Colour, scale and age blend half way; the rotation and scale by speed are the start's.
    EXPECT_EQ(mid.mColor & 0xFFFFFFu, 0xFF7F66u);  // (0.4, 0.5, 1.0)
    EXPECT_NEAR(mid.mCornerTransform[0], 2.0f * std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(mid.mCornerTransform[3], 3.0f * std::cos(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(mid.mLifeFraction, 2.0f / 4.0f);
    EXPECT_EQ(mid.mScaleBySpeed, 3.0f);
    EXPECT_NEAR(float(mid.mColor >> 24), 150.0f, 1.0f);  // the draw value blends too
    // The closing pair is the last particle's own, its draw value included.
    EXPECT_EQ(closing.mColor & 0xFFFFFFu, 0xFFFF99u);
    EXPECT_NEAR(closing.mCornerTransform[0], 3.0f * std::cos(1.5f), 1e-6f);
    EXPECT_EQ(closing.mScaleBySpeed, 5.0f);
    EXPECT_FLOAT_EQ(closing.mLifeFraction, 3.0f / 4.0f);
    EXPECT_NEAR(float(closing.mColor >> 24), 200.0f, 1.0f);
    // The closing velocity is the raw last step: from the mid point (2, 0, 0) to (4, 0, 0).
    EXPECT_EQ(closing.mVelocity, Vector3(2, 0, 0));

    // The head fields one by one: the blended ones and those that step.
    ParticleEntryLayout<10> start, end;
    start.mColor = Color(0, 0, 0, 0), end.mColor = Color(1, 2, 3, 4);
    start.mScale = Vector2(0, 0), end.mScale = Vector2(2, 4);
    start.mLifetime = 1, end.mLifetime = 3;
    start.mSpriteAnimationRate = 2, end.mSpriteAnimationRate = 6;
    start.mAge = 0, end.mAge = 2;
    start.mRadius = 1, end.mRadius = 9;
    start.mBounce = 0.5f, end.mBounce = 0.9f;
    start.mTwist = 1, end.mTwist = 2;
    start.mTwistSpeed = 3, end.mTwistSpeed = 4;
    start.mSpriteAnimation = 2, end.mSpriteAnimation = 5;
    start.mPropertyAnimation = 0.25f, end.mPropertyAnimation = 0.75f;
    ParticleEntryLayout<10> entry(start);
    BlendParticleStripEntry(entry, start, end, 0.5f);
    EXPECT_EQ(entry.mColor.g, 1.0f);
    EXPECT_EQ(entry.mScale.y, 2.0f);
    EXPECT_EQ(entry.mLifetime, 2.0f);
    EXPECT_EQ(entry.mSpriteAnimationRate, 4.0f);
    EXPECT_EQ(entry.mAge, 1.0f);
    EXPECT_EQ(entry.mRadius, 1.0f);
    EXPECT_EQ(entry.mBounce, 0.5f);
    EXPECT_EQ(entry.mTwist, 1.0f);
    EXPECT_EQ(entry.mTwistSpeed, 3.0f);
    EXPECT_EQ(entry.mSpriteAnimation, 2);
    EXPECT_EQ(entry.mPropertyAnimation, 0.25f);
}

TEST(ParticleSubdividedStrip, PullBySlotAndByAge) {
    StripRig<10> rig;
    rig.State().mTargetRenderLerp = 1.0f;
    rig.State().mGlobalLifeUpdate = 0.0f;
    rig.Add(Vector3(0, 0, 0)).mLifetime = 0.0f;
    rig.Add(Vector3(4, 0, 0));
    rig.mRequest.mTarget = Vector3(0, 8, 0);
    rig.mRequest.mSubdivisions = 1;
    // By slot, divided by the count: half way along the only segment pulls 1/4, the closing
    // point all the way.
    ASSERT_EQ(rig.Build(true), 6u);
    EXPECT_EQ(rig.Point(0), Vector3(0, 0, 0));
    EXPECT_EQ(rig.Point(1), Vector3(1.5f, 2.0f, 0));
    EXPECT_EQ(rig.Point(2), Vector3(0, 8, 0));
    // By age: the segment pulls with its start particle's fraction, here of a lifespan of 0:
    // nothing, and finite; the closing point with its own (1/4).
    rig.State().mGlobalLifeUpdate = 1.0f;
    ASSERT_EQ(rig.Build(true), 6u);
    EXPECT_EQ(rig.Point(0), Vector3(0, 0, 0));
    EXPECT_EQ(rig.Point(1), Vector3(2, 0, 0));
    EXPECT_EQ(rig.Point(2), Vector3(3, 2, 0));
}

// By age the point is the pull by slot plus the difference to the pull by age (the flag blends
// them), in 32-bit floats: the closing point from -4 towards 1.71428573 is by slot 1.71428573
// and by age (1/4) -2.57142854, so -2.5714283.
TEST(ParticleSubdividedStrip, PullByAgeBlendsFromThePullBySlot) {
    StripRig<10> rig;
    rig.State().mTargetRenderLerp = 1.0f;
    rig.State().mGlobalLifeUpdate = 1.0f;
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(-4, 0, 0));
    rig.mRequest.mTarget = Vector3(1.71428573f, 0, 0);
    rig.mRequest.mSubdivisions = 1;
    ASSERT_EQ(rig.Build(true), 6u);
    EXPECT_EQ(rig.Point(2).x, -2.5714283f);
}

TEST(ParticleSubdividedStrip, BlendedEntriesHoldTheirStates) {
    // Points of a segment are drawn with its start particle's state, the closing pair with the
    // last particle's: here told apart by their tints.
    StripRig<10> rig;
    Ptr<ParticleEmitterState> other(ParticleEmitterState::Create());
    other->SetFadeNear(1.0f, 0.0f);
    other->SetFadeFar(1000.0f, 1001.0f);
    other->mGlobalAlpha = 1.0f;
    other->mGlobalTint = Color(0.0f, 1.0f, 1.0f, 1.0f);
    rig.Add(Vector3(0, 0, 0));
    rig.Add(Vector3(1, 0, 0)).mpEmitterState = other;
    rig.mRequest.mSubdivisions = 2;
    const int32_t ownRefs = rig.State().GetRefCount();
    const int32_t otherRefs = other->GetRefCount();
    ASSERT_EQ(rig.Build(true), 8u);
    EXPECT_EQ(rig.Record(4).mVertex.mColor & 0xFFu, 0xFFu);  // the first particle's untinted red
    EXPECT_EQ(rig.Record(6).mVertex.mColor & 0xFFu, 0x00u);  // the last particle's tint
    EXPECT_EQ(rig.State().GetRefCount(), ownRefs);
    EXPECT_EQ(other->GetRefCount(), otherRefs);

    // A blended entry keeps its state alive when every other reference goes.
    ParticleEntryLayout<10> entry(rig.Bucket().GetParticles()[1]);
    BlendParticleStripEntry(entry, rig.Bucket().GetParticles()[1], rig.Bucket().GetParticles()[0], 0.5f);
    rig.Bucket().KillParticles(nullptr);
    ParticleEmitterState* raw = other.Get();
    other = nullptr;
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_EQ(entry.mpEmitterState->mGlobalTint.r, 0.0f);
}

// Directions are the step times the reciprocal of its length, in 32-bit floats: from (0, 0, 0)
// to (0, 1, 6) the length is 6.08276272 and its reciprocal 0.164398983, so the first point's
// direction (the first step, from the emitter less that direction) is (0, 0.164398983,
// 6 x 0.164398983 = 0.986393929); dividing by the length instead gives z = 0.986393869.
TEST(ParticleSubdividedStrip, DirectionsByTheReciprocalLength) {
    StripRig<10> rig;
    rig.Add(Vector3(0.0f, 0.0f, 0.0f));
    rig.Add(Vector3(0.0f, 1.0f, 6.0f));
    rig.mRequest.mAnchor = Vector3(0.0f, 0.0f, 0.0f);
    rig.mRequest.mSubdivisions = 1;
    ASSERT_EQ(rig.Build(true), 6u);
    const Vector3 v = rig.Record(0).mVertex.mVelocity;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.164398983f);
    EXPECT_EQ(v.z, 0.986393929f);
}
