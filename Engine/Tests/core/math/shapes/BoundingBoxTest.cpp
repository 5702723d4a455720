// Bounding-box operations: empty boxes, repair, closest points, spheres, faces and face
// turns, rays and transformed boxes; and the bounding-sphere merge.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/shapes/Geometry.h"
#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Transform.h"
#include "core/math/MathExpect.h"

using math_expect::Near;

namespace bounding_box_test {

BoundingBox Box(const Vector3& lo, const Vector3& hi) {
    BoundingBox box;
    box.mMin = lo;
    box.mMax = hi;
    return box;
}

const BoundingBox kUnitBox = Box({-1, -1, -1}, {1, 1, 1});


TEST(BoundingBox, EmptyPointsAndRepair) {
    BoundingBox box;
    box.SetEmpty();
    EXPECT_EQ(box.mMin.x, 3.4028235e38f);
    EXPECT_EQ(box.mMax.z, -3.4028235e38f);
    box.AddPoint({1, 2, 3});  // an empty box becomes that one point
    EXPECT_EQ(box.mMin, Vector3(1, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 2, 3));
    box.AddPoint({-1, 5, 3});
    EXPECT_EQ(box.mMin, Vector3(-1, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 5, 3));
    box.SetPoint({4, 4, 4});
    EXPECT_EQ(box.mMin, box.mMax);

    // Per axis: an inverted or NaN axis becomes 0..0, a flat or proper one stays.
    BoundingBox bad = Box({2, 0, NAN}, {1, 0, 1});
    bad.Repair();
    EXPECT_EQ(bad.mMin, Vector3(0, 0, 0));
    EXPECT_EQ(bad.mMax, Vector3(0, 0, 0));
    BoundingBox mixed = Box({-1, 3, -2}, {1, 2, 2});
    mixed.Repair();
    EXPECT_EQ(mixed.mMin, Vector3(-1, 0, -2));
    EXPECT_EQ(mixed.mMax, Vector3(1, 0, 2));
}

TEST(BoundingBox, ClosestPointsSpheresAndBoundingSphere) {
    EXPECT_EQ(kUnitBox.ClosestPoint({5, 0.5f, -3}), Vector3(1, 0.5f, -1));
    EXPECT_EQ(kUnitBox.ClosestPoint({0.25f, 0, 0}), Vector3(0.25f, 0, 0));
    const struct {
        Vector3 mCentre;
        float mRadius;
        bool mTouches;
    } rows[] = {
        {{0, 0, 0}, 0.1f, true},    // inside
        {{3, 0, 0}, 2.0f, true},    // touching the face exactly
        {{3, 0, 0}, 1.99f, false},
        {{2, 2, 0}, 1.5f, true},    // towards the edge: sqrt 2 away
        {{2, 2, 2}, 1.7f, false},   // corner sqrt 3 away
    };
    for (const auto& row : rows) {
        Sphere sphere;
        sphere.mCenter = row.mCentre;
        sphere.mRadius = row.mRadius;
        EXPECT_EQ(kUnitBox.IntersectsSphere(sphere), row.mTouches) << row.mCentre.x << " " << row.mRadius;
    }
    const Sphere bounds = Box({0, 0, 0}, {2, 4, 4}).GetBoundingSphere();
    EXPECT_EQ(bounds.mCenter, Vector3(1, 2, 2));
    EXPECT_FLOAT_EQ(bounds.mRadius, 3.0f);
}

TEST(BoundingBox, FacesOfPointsCentresAndMoves) {
    const BoundingBox box = Box({0, 0, 0}, {2, 4, 6});
    const struct {
        Vector3 mPoint;
        uint32_t mFace;
    } points[] = {
        {{1, 2, 3}, 2},          // the middle: no face, answered as 2
        {{2, 4, 6}, 16},         // a corner of max-z, max-x, max-y: max-z comes first
        {{0, 0, 0}, 32},         // min-z before min-x and min-y
        {{2, 4, 3}, 4},          // max-x before max-y
        {{0, 1, 3}, 8},
        {{1, 4, 3}, 1},
        {{1, 0, 3}, 2},          // min-y is the fallback
        {{2.0000005f, 1, 3}, 4}, // within 1e-6
        {{1, 4.00001f, 3}, 2},   // beyond 1e-6
    };
    for (const auto& row : points)
        EXPECT_EQ(box.GetFaceOfPoint(row.mPoint), row.mFace) << row.mPoint.x << " " << row.mPoint.y;

    const struct {
        uint32_t mFace;
        Vector3 mCentre;
    } centres[] = {{1, {1, 4, 3}}, {2, {1, 0, 3}}, {4, {2, 2, 3}}, {8, {0, 2, 3}},
                   {16, {1, 2, 6}}, {32, {1, 2, 0}}, {0, {1, 2, 6}}, {7, {1, 2, 6}}};
    for (const auto& row : centres)
        EXPECT_EQ(box.GetFaceCenter(row.mFace), row.mCentre) << row.mFace;

    BoundingBox moved = box;
    const Vector3 v(1, 2, 3);
    moved.MoveFace(1, v);
    moved.MoveFace(8, v);
    moved.MoveFace(32, v);
    moved.MoveFace(64, v);  // no face
    EXPECT_EQ(moved.mMin, Vector3(1, 0, 3));
    EXPECT_EQ(moved.mMax, Vector3(2, 6, 6));
}

TEST(BoundingBox, RotateFaceCodeTable) {
    const struct {
        uint32_t mCode, mFlagSet, mFlagClear;
    } rows[] = {{1, 16, 2}, {2, 1, 4}, {4, 2, 32}, {8, 32, 16}, {16, 8, 1}, {32, 4, 8}, {0, 0, 0}, {3, 0, 0}, {64, 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(RotateFaceCode(row.mCode, true), row.mFlagSet) << row.mCode;
        EXPECT_EQ(RotateFaceCode(row.mCode, false), row.mFlagClear) << row.mCode;
    }
}

TEST(BoundingBox, SegmentFirstHitAndRayHitFace) {
    Vector3 hit;
    float t = -1.0f;
    // From outside -x through the box: the min-x face at t = 0.25 comes before the max-x one.
    const Vector3 a(-3, 0, 0), b(5, 0, 0);
    ASSERT_TRUE(kUnitBox.SegmentFirstHit(a, b, (kUnitBox.GetOutcode(a) ^ kUnitBox.GetOutcode(b)) | 8u, &hit, &t));
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_TRUE(Near(hit, {-1, 0, 0}, 1e-6f));
    // A segment passing beside the box, and a zero-length one, hit nothing.
    EXPECT_FALSE(kUnitBox.SegmentFirstHit({-3, 2, 0}, {3, 2, 0}, 0x3F, &hit, &t));
    EXPECT_FALSE(kUnitBox.SegmentFirstHit({-3, 0, 0}, {-3, 0, 0}, 0x3F, &hit, &t));

    // The ray enters through max-z.
    EXPECT_EQ(kUnitBox.RayHitFace({0.5f, 0.25f, 4}, {0, 0, -1}, &hit), 16u);
    EXPECT_TRUE(Near(hit, {0.5f, 0.25f, 1}, 1e-5f));
    // A start inside: the start itself, which lies on no face (2).
    EXPECT_EQ(kUnitBox.RayHitFace({0, 0, 0}, {1, 0, 0}, &hit), 2u);
    EXPECT_EQ(hit, Vector3(0, 0, 0));
    // Pointing away, and both ends beyond one face: 0, the hit point untouched.
    hit = Vector3(9, 9, 9);
    EXPECT_EQ(kUnitBox.RayHitFace({0, 0, 4}, {0, 0, 1}, &hit), 0u);
    EXPECT_EQ(kUnitBox.RayHitFace({4, 4, 0}, {0, 1, 0}, &hit), 0u);
    EXPECT_EQ(hit, Vector3(9, 9, 9));
    // A ray that misses the box with its ends on different sides.
    EXPECT_EQ(kUnitBox.RayHitFace({-4, 3, 0}, {1, 0, 0}, nullptr), 0u);
}

TEST(BoundingBox, ContainsTransformedBox) {
    const BoundingBox big = Box({-2, -2, -2}, {2, 2, 2});
    const Transform identity;
    EXPECT_TRUE(big.ContainsTransformedBox(identity, kUnitBox, identity));
    EXPECT_TRUE(big.ContainsTransformedBox(identity, kUnitBox, Transform(Quaternion(), {1, 1, 1})));  // boundary
    EXPECT_FALSE(big.ContainsTransformedBox(identity, kUnitBox, Transform(Quaternion(), {1.1f, 0, 0})));
    // Both boxes moved together: still inside.
    const Transform moved(Quaternion(), {10, 0, 0});
    EXPECT_TRUE(big.ContainsTransformedBox(moved, kUnitBox, moved));
    // A 4 x 2 box turned 45 degrees about z: its carried minimum and maximum corners reach only
    // 0.71 along x, the other two corners 2.12. A narrow box holds the first two, and boxes
    // formed from them, but not the turned box: every carried corner is tested.
    const BoundingBox flat = Box({-2, -1, -0.5f}, {2, 1, 0.5f});
    const Transform turned(Quaternion(Vector3(0, 0, 1), 0.7853982f), Vector3());
    const BoundingBox narrow = Box({-1, -3, -1}, {1, 3, 1});
    EXPECT_FALSE(narrow.ContainsTransformedBox(identity, flat, turned));
    const BoundingBox wide = Box({-2.2f, -2.2f, -1}, {2.2f, 2.2f, 1});
    EXPECT_TRUE(wide.ContainsTransformedBox(identity, flat, turned));
}

TEST(BoundingBox, MergeKeepsTiesAndTheEmptyBox) {
    BoundingBox empty;
    empty.SetEmpty();
    const BoundingBox box = Box({-1, 2, -3}, {4, 5, 6});
    struct Case {
        BoundingBox mInto, mOther, mExpected;
    } cases[] = {
        {empty, box, box},
        {box, empty, box},
        {box, Box({0, 0, 0}, {1, 9, 1}), Box({-1, 0, -3}, {4, 9, 6})},
        {Box({0, 0, 0}, {1, 1, 1}), Box({-2, 0.5f, 0}, {0.5f, 3, 1}), Box({-2, 0, 0}, {1, 3, 1})},
    };
    for (Case& c : cases) {
        const BoundingBox& merged = c.mInto.Merge(c.mOther);
        EXPECT_EQ(&merged, &c.mInto);
        EXPECT_EQ(merged.mMin, c.mExpected.mMin);
        EXPECT_EQ(merged.mMax, c.mExpected.mMax);
    }
    // On a tie the minimum is the other's and the maximum this box's: visible with signed zeros.
    BoundingBox zeros = Box({0.0f, 0, 0}, {0.0f, 0, 0});
    zeros.Merge(Box({-0.0f, 0, 0}, {-0.0f, 0, 0}));
    EXPECT_TRUE(std::signbit(zeros.mMin.x));
    EXPECT_FALSE(std::signbit(zeros.mMax.x));
}

TEST(BoundingBox, CornersInTheirFixedOrder) {
    Vector3 corners[8];
    Box({1, 2, 3}, {4, 5, 6}).GetCorners(corners);
    const Vector3 expected[8] = {{1, 2, 3}, {1, 2, 6}, {1, 5, 6}, {1, 5, 3},
                                 {4, 2, 3}, {4, 2, 6}, {4, 5, 6}, {4, 5, 3}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], expected[i]) << i;
}

// Moving carries all eight corners and fits the box around them, so a turned box never comes
// out inside out.
TEST(BoundingBox, MoveByTransformRefitsAllCorners) {
    const BoundingBox box = Box({-1, -2, -3}, {1, 2, 3});
    const float half = 0.70710677f;
    struct Case {
        const char* mName;
        Transform mTransform;
        BoundingBox mExpected;
    } cases[] = {
        {"identity", Transform(), box},
        {"translation", Transform(Quaternion(), {1, 0, 0}), Box({0, -2, -3}, {2, 2, 3})},
        // A half turn about z: the two corners carried as points would give min (1, 2, -3) and
        // max (-1, -2, 3).
        {"half turn about z", Transform(Quaternion(0, 0, 1, 0), {0, 0, 0}), box},
        {"quarter turn about z and a move", Transform(Quaternion(0, 0, half, half), {10, 0, 0}),
         Box({8, -1, -3}, {12, 1, 3})},
        {"quarter turn about x", Transform(Quaternion(half, 0, 0, half), {0, 0, 0}), Box({-1, -3, -2}, {1, 3, 2})},
    };
    for (const Case& c : cases) {
        BoundingBox moved;
        box.MoveByTransform(c.mTransform, moved);
        EXPECT_TRUE(Near(moved.mMin, c.mExpected.mMin, 1e-5f)) << c.mName;
        EXPECT_TRUE(Near(moved.mMax, c.mExpected.mMax, 1e-5f)) << c.mName;
        EXPECT_LE(moved.mMin.x, moved.mMax.x) << c.mName;
        EXPECT_LE(moved.mMin.y, moved.mMax.y) << c.mName;
    }
    // In place.
    BoundingBox same = box;
    same.MoveByTransform(Transform(Quaternion(), {0, 0, 1}), same);
    EXPECT_EQ(same.mMin, Vector3(-1, -2, -2));
    EXPECT_EQ(same.mMax, Vector3(1, 2, 4));
}

TEST(BoundingBox, IntersectsPlanesNeedsACornerInsideEach) {
    // The six inner sides of the box from -5 to 5 on every axis.
    const Plane room[6] = {{{1, 0, 0}, 5}, {{-1, 0, 0}, 5}, {{0, 1, 0}, 5},
                           {{0, -1, 0}, 5}, {{0, 0, 1}, 5}, {{0, 0, -1}, 5}};
    struct Case {
        const char* mName;
        BoundingBox mBox;
        bool mExpected;
    } cases[] = {
        {"inside", kUnitBox, true},
        {"across one side", Box({4, 0, 0}, {6, 1, 1}), true},
        {"outside one side", Box({6, 0, 0}, {7, 1, 1}), false},
        // Its corners all lie on the plane x = 5 (value 0): not strictly inside.
        {"flat on a side, outside", Box({-5, -1, -1}, {-5, 1, 1}), false},
        {"touching a side from outside", Box({5, 0, 0}, {6, 1, 1}), false},
        {"around everything", Box({-9, -9, -9}, {9, 9, 9}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mBox.IntersectsPlanes(room), c.mExpected) << c.mName;
    // A box lying in a plane is rejected by that plane whichever way it faces.
    const Plane floorUp[6] = {{{0, 1, 0}, 0}, {{0, 1, 0}, 1}, {{0, 1, 0}, 1},
                              {{0, 1, 0}, 1}, {{0, 1, 0}, 1}, {{0, 1, 0}, 1}};
    EXPECT_FALSE(Box({-1, 0, -1}, {1, 0, 1}).IntersectsPlanes(floorUp));
    EXPECT_TRUE(Box({-1, 0, -1}, {1, 0.001f, 1}).IntersectsPlanes(floorUp));
}

TEST(Sphere, Merge) {
    const auto sphere = [](const Vector3& c, float r) {
        Sphere s;
        s.mCenter = c;
        s.mRadius = r;
        return s;
    };
    const struct {
        const char* mpWhat;
        Sphere mThis, mOther;
        Vector3 mCentre;
        float mRadius;
    } rows[] = {
        {"two unit spheres 4 apart", sphere({0, 0, 0}, 1), sphere({4, 0, 0}, 1), {2, 0, 0}, 3},
        {"into an empty sphere", sphere({5, 5, 5}, 0), sphere({1, 0, 0}, 7), {1, 0, 0}, 7},
        {"an empty other", sphere({1, 2, 3}, 2), sphere({9, 0, 0}, 0), {1, 2, 3}, 2},
        {"equal spheres", sphere({1, 1, 1}, 2), sphere({1, 1, 1}, 2), {1, 1, 1}, 2},
        {"slightly larger: the other is taken", sphere({0, 0, 0}, 1.00005f), sphere({0, 0, 0}, 1), {0, 0, 0}, 1},
        {"this inside the other", sphere({1, 0, 0}, 1), sphere({0, 0, 0}, 3), {0, 0, 0}, 3},
        {"the other inside this", sphere({0, 0, 0}, 3), sphere({1, 0, 0}, 1), {0, 0, 0}, 3},
        {"radii 1 and 3, 4 apart along y", sphere({0, 0, 0}, 1), sphere({0, 4, 0}, 3), {0, 3, 0}, 4},
    };
    for (const auto& row : rows) {
        Sphere merged = row.mThis;
        EXPECT_EQ(&merged.Merge(row.mOther), &merged);
        EXPECT_TRUE(Near(merged.mCenter, row.mCentre, 1e-5f)) << row.mpWhat;
        EXPECT_FLOAT_EQ(merged.mRadius, row.mRadius) << row.mpWhat;
    }
}

}  // namespace bounding_box_test
