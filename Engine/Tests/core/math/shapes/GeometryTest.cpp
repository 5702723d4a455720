#include <gtest/gtest.h>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/shapes/Geometry.h"

namespace {

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

}  // namespace

TEST(Geometry, ClosestPointOnSegmentAndRay) {
    const Vector3 a(1, 0, 0), b(3, 0, 0);
    struct Case {
        Vector3 mPoint;
        Vector3 mExpected;
    };
    const Case cases[] = {
        {{0, 5, 0}, a},         // behind a: exactly a
        {{1, 2, 0}, a},         // projection at s = 0
        {{2, 1, 1}, {2, 0, 0}}, // between
        {{9, 0, 0}, b},         // beyond b: exactly b
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClosestPointOnSegment(a, b, c.mPoint), c.mExpected);
    EXPECT_EQ(ClosestPointOnSegment(a, a, {5, 5, 5}), a);
    EXPECT_EQ(ClosestPointOnRay(a, {2, 0, 0}, {0, 1, 0}), a);
    ExpectNear(ClosestPointOnRay(a, {2, 0, 0}, {10, 1, 0}), Vector3(10, 0, 0));
}

TEST(Geometry, ClosestPointsOfSegments) {
    Vector3 first, second;
    // Crossing segments meet.
    ClosestPointsOfSegments({0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, &first, &second);
    ExpectNear(first, Vector3(1, 0, 0));
    ExpectNear(second, Vector3(1, 0, 1));
    // The second segment's parameter clamped at its end; the first point follows it.
    ClosestPointsOfSegments({0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 3, 1}, &first, &second);
    ExpectNear(first, Vector3(1, 0, 0));
    ExpectNear(second, Vector3(1, 1, 1));
    // The first clamped at b: the second point is the one nearest b.
    ClosestPointsOfSegments({0, 0, 0}, {2, 0, 0}, {5, -1, 0}, {5, 1, 1}, &first, &second);
    ExpectNear(first, Vector3(2, 0, 0));
    ExpectNear(second, Vector3(5, -0.2f, 0.4f));
    // Parallel segments: defined points on both, the second point optional.
    ClosestPointsOfSegments({0, 0, 0}, {2, 0, 0}, {0.5f, 1, 0}, {1.5f, 1, 0}, &first, nullptr);
    ExpectNear(first, Vector3(0.5f, 0, 0));
}

TEST(Geometry, TrianglesAndPlanes) {
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Plane plane = PlaneFromTriangle(a, b, c);
    ExpectNear(plane.mNormal, Vector3(0, 0, 1));
    EXPECT_EQ(plane.mD, 0.0f);
    EXPECT_TRUE(PointInTriangle({0.2f, 0.2f, 5}, a, b, c));
    EXPECT_TRUE(PointInTriangle({0.5f, 0.5f, 0}, a, b, c));  // on an edge
    EXPECT_FALSE(PointInTriangle({0.6f, 0.6f, 0}, a, b, c));
    ExpectNear(ClosestPointOnTriangle({0.2f, 0.2f, 3}, a, b, c), Vector3(0.2f, 0.2f, 0));
    ExpectNear(ClosestPointOnTriangle({5, 5, 0}, a, b, c), Vector3(0.5f, 0.5f, 0));
}

TEST(Geometry, BoxAgainstTriangles) {
    const BoundingBox box{{0, 0, 0}, {1, 1, 1}};
    EXPECT_EQ(box.GetOutcode({0.5f, 0.5f, 0.5f}), 0u);
    EXPECT_EQ(box.GetOutcode({1, 1, 1}), 0u);
    EXPECT_EQ(box.GetOutcode({-1, 2, 3}), 4u | 1u | 0x20u);
    struct Case {
        Vector3 mA, mB, mC;
        bool mTouches;
    };
    const Case cases[] = {
        {{2, 0, 0}, {3, 1, 0}, {2, 0, 1}, false},             // wholly beyond max x
        {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, {5, 0, 5}, true},     // a corner inside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 3, 0.5f}, true},  // an edge through the box
        // Corners outside on different sides, no edge through the box: it pierces the
        // middle of the box.
        {{-5, -5, 0.5f}, {10, -5, 0.5f}, {-5, 10, 0.5f}, true},
        {{-1, 3, 0.5f}, {3, -1, 0.5f}, {3, 3, 0.5f}, true},
        {{-1, 3.5f, 0.5f}, {3.5f, -1, 0.5f}, {3, 3, 0.5f}, false},  // passes beyond the corner (1, 1)
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.IntersectsTriangle(c.mA, c.mB, c.mC), c.mTouches) << c.mA.x << "," << c.mA.y;
}

TEST(Geometry, LineDistancesRayPlanesAreasAndWeights) {
    EXPECT_FLOAT_EQ(PointLineDistance({0, 0, 0}, {2, 0, 0}, {5, 3, 0}), 3.0f);  // the infinite line
    EXPECT_FLOAT_EQ(PointLineDistance({1, 1, 1}, {1, 1, 1}, {1, 4, 5}), 5.0f);  // no line: to a

    Plane floor;
    floor.mNormal = {0, 1, 0};
    floor.mD = 1.0f;  // y = -1
    Vector3 hit;
    ASSERT_TRUE(IntersectRayPlane({0, 3, 0}, {1, 2, 0}, floor, &hit));
    ExpectNear(hit, {4, -1, 0});
    EXPECT_FALSE(IntersectRayPlane({0, 3, 0}, {1, 3, 0}, floor, &hit));  // parallel
    EXPECT_FALSE(IntersectRayPlane({0, 3, 0}, {0, 4, 0}, floor, &hit));  // away from the plane
    EXPECT_FALSE(IntersectRayPlane({0, 3, 0}, {0, 3, 0}, floor, &hit));  // no direction
    EXPECT_TRUE(IntersectRayPlane({0, -1, 0}, {0, -2, 0}, floor, nullptr));  // starting on it

    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3.0f);
    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);

    float w[3];
    BarycentricWeights3D({0.5f, 0.25f, 7}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, w);  // projected into the plane
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[1], 0.5f);
    EXPECT_FLOAT_EQ(w[2], 0.25f);
    BarycentricWeights3D({1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, w);  // no area
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[2], 0.0f);
}
