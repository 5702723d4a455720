#include <gtest/gtest.h>

#include "scene/walk/PathSegment.h"
#include "scene/walk/WalkBoxesTestSupport.h"

namespace path_segment_test {

using walktest::ExpectNear;

TEST(PathSegment, PositionsByDistance) {
    PathSegment segment;
    segment.SetStart({1, 0, 0});
    segment.SetEnd({1, 0, 4});
    EXPECT_FLOAT_EQ(segment.GetLength(), 4.0f);
    struct Case {
        float mDistance;
        Vector3 mPoint;
    };
    const Case cases[] = {{0, {1, 0, 0}}, {1, {1, 0, 1}}, {4, {1, 0, 4}}, {9, {1, 0, 4}}, {-2, {1, 0, 0}}};
    for (const Case& c : cases)
        ExpectNear(segment.GetPosAtDistance(c.mDistance), c.mPoint);

    // From (0,0,0) to (3,4,0): length 5, halfway at 2.5.
    PathSegment slanted;
    slanted.SetStart({0, 0, 0});
    slanted.SetEnd({3, 4, 0});
    EXPECT_FLOAT_EQ(slanted.GetLength(), 5.0f);
    ExpectNear(slanted.GetPosAtDistance(2.5f), Vector3(1.5f, 2.0f, 0.0f));

    // A segment of length 0 answers every distance with its start.
    PathSegment point;
    point.SetStart({2, 2, 2});
    point.SetEnd({2, 2, 2});
    ExpectNear(point.GetPosAtDistance(1.0f), Vector3(2, 2, 2));
    ExpectNear(point.GetPosAtDistance(0.0f), Vector3(2, 2, 2));
}

TEST(PathSegment, EndDirectionIsTheSuccessorsStartDirection) {
    PathSegment first, second;
    first.SetStart({0, 0, 0});
    first.SetEnd({2, 0, 0});
    second.SetStart({2, 0, 0});
    second.SetEnd({2, 0, 3});
    ExpectNear(first.GetEndDir(), Vector3(2, 0, 0));
    first.mpNext = &second;
    ExpectNear(first.GetStartDir(), Vector3(2, 0, 0));
    ExpectNear(first.GetEndDir(), Vector3(0, 0, 3));
    ExpectNear(second.GetEndDir(), Vector3(0, 0, 3));
    first.mpNext = nullptr;
}

TEST(PathSegment, ClosestPointsAndHitTests) {
    PathSegment segment;
    segment.SetStart({0, 0, 0});
    segment.SetEnd({10, 0, 0});
    Vector3 point;
    float distance = 0, along = 0;
    segment.GetClosestPoint(&point, {4, 3, 0}, &distance, &along, Vector3());
    ExpectNear(point, Vector3(4, 0, 0));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_FLOAT_EQ(along, 4.0f);
    // The offset is given with +Z along the segment (here +X): an offset of 1 along +Z moves
    // the query back by 1 along the segment.
    segment.GetClosestPoint(&point, {4, 3, 0}, &distance, &along, {0, 0, 1});
    ExpectNear(point, Vector3(3, 0, 0));
    EXPECT_FLOAT_EQ(along, 3.0f);

    // A ray passing 0.0999 from the segment hits it; one passing 0.1001 does not, and leaves
    // the outputs alone.
    distance = -1;
    EXPECT_TRUE(segment.HitTest({5, 0.0999f, -5}, {0, 0, 1}, &distance, &point));
    EXPECT_NEAR(distance, 0.0999f, 1e-5f);
    ExpectNear(point, Vector3(5, 0, 0));
    distance = -1;
    EXPECT_FALSE(segment.HitTest({5, 0.1001f, -5}, {0, 0, 1}, &distance, &point));
    EXPECT_EQ(distance, -1.0f);
}

TEST(HermiteCurvePathSegment, StraightCurveHasTheChordLengthAnd33Samples) {
    HermiteCurvePathSegment curve;
    const Vector3 p0(1, 0, 1), p1(4, 0, 5);
    curve.SetStart(p0);
    curve.SetEnd(p1);
    curve.SetStartDir(p1 - p0);
    curve.SetEndDir(p1 - p0);
    EXPECT_NEAR(curve.GetLength(), 5.0f, 1e-4f);
    const KeyframedSampleTrack<float>& table = curve.GetArcLengthTable();
    ASSERT_EQ(table.GetNumSamples(), 33);
    EXPECT_EQ(table.GetSample(0).mTime, 0.0f);
    EXPECT_EQ(table.GetSample(0).mValue, 0.0f);
    EXPECT_EQ(table.GetSample(32).mValue, 1.0f);
    EXPECT_NEAR(table.GetSample(16).mTime, 2.5f, 1e-4f);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(table.GetSample(i).mTangentMode, eTangentKnot);
    ExpectNear(curve.GetPosAtDistance(2.5f), Vector3(2.5f, 0, 3));
    ExpectNear(curve.GetPosAtDistance(-1.0f), p0);
    ExpectNear(curve.GetPosAtDistance(50.0f), p1);
    // Equal tangents: the straight hit test answers.
    float distance = 0;
    Vector3 point;
    EXPECT_TRUE(curve.HitTest({2.5f, 1, 3}, {0, -1, 0}, &distance, &point));
    ExpectNear(point, Vector3(2.5f, 0, 3));
}

TEST(HermiteCurvePathSegment, BentCurveIsCutFinerAndRebuildsLazily) {
    HermiteCurvePathSegment curve;
    curve.SetStart({0, 0, 0});
    curve.SetEnd({4, 0, 0});
    curve.SetStartDir({0, 0, 12});
    curve.SetEndDir({0, 0, -12});
    const float length = curve.GetLength();
    EXPECT_GT(length, 4.5f);
    const KeyframedSampleTrack<float>& table = curve.GetArcLengthTable();
    EXPECT_GT(table.GetNumSamples(), 33);
    for (int i = 1; i < table.GetNumSamples(); ++i) {
        EXPECT_GT(table.GetSample(i).mTime, table.GetSample(i - 1).mTime);
        EXPECT_GT(table.GetSample(i).mValue, table.GetSample(i - 1).mValue);
    }
    EXPECT_NEAR(table.GetSample(table.GetNumSamples() - 1).mTime, length, 1e-4f);
    ExpectNear(curve.GetPosAtDistance(0.0f), Vector3(0, 0, 0));
    ExpectNear(curve.GetPosAtDistance(length), Vector3(4, 0, 0));
    // Symmetric: half the length is the middle of the arc.
    ExpectNear(curve.GetPosAtDistance(length * 0.5f), curve.Evaluate(0.5f), 1e-3f);

    // The closest point lies on the curve; a hit test through its plane finds it.
    Vector3 point;
    float distance = 0, along = 0;
    curve.GetClosestPoint(&point, curve.Evaluate(0.25f) + Vector3(0, 0.05f, 0), &distance, &along, Vector3());
    EXPECT_NEAR(distance, 0.05f, 1e-3f);
    ExpectNear(point, curve.Evaluate(0.25f), 1e-2f);
    EXPECT_TRUE(curve.HitTest(curve.Evaluate(0.75f) + Vector3(0, 3, 0), {0, -1, 0}, &distance, &point));
    EXPECT_FALSE(curve.HitTest({2, 3, -1}, {0, -1, 0}, &distance, &point));

    // Setters only mark the curve; the next reader rebuilds it.
    curve.SetEnd({8, 0, 0});
    EXPECT_GT(curve.GetLength(), length + 3.0f);

    // A curve that has never had two samples answers the zero point.
    HermiteCurvePathSegment empty;
    empty.SetStart({1, 1, 1});
    empty.SetEnd({1, 1, 1});
    EXPECT_EQ(empty.GetLength(), 0.0f);
}

}  // namespace path_segment_test

// A segment reached through its base's description resolves to itself and its own class, and
// is deleted through it; nothing is made through the base.
TEST(PathSegment, TheBaseDescriptionResolvesAndDeletesEverySegment) {
    MetaClassDescription* base = GetTypeDescription<PathBase>();
    EXPECT_EQ(base->CreateObject(), nullptr);
    for (MetaClassDescription* desc : {GetTypeDescription<PathSegment>(), GetTypeDescription<HermiteCurvePathSegment>()}) {
        void* object = desc->CreateObject();
        ASSERT_NE(object, nullptr);
        void* resolved = object;  // a segment's PathBase part lies at its start
        MetaClassDescription* resolvedDesc = base;
        base->ResolveConcrete(&resolved, &resolvedDesc);
        EXPECT_EQ(resolvedDesc, desc);
        EXPECT_EQ(resolved, object);
        base->DeleteObject(resolved);
    }
}
