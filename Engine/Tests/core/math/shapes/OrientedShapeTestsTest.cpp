// Sphere and box overlap and containment tests with transforms.
#include <gtest/gtest.h>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/shapes/OrientedShapeTests.h"
#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Transform.h"

namespace oriented_shape_tests_test {

Sphere MakeSphere(const Vector3& c, float r) {
    Sphere s;
    s.mCenter = c;
    s.mRadius = r;
    return s;
}

BoundingBox MakeBox(const Vector3& lo, const Vector3& hi) {
    BoundingBox box;
    box.mMin = lo;
    box.mMax = hi;
    return box;
}

Transform At(const Vector3& p, const Quaternion& q = Quaternion()) { return Transform(q, p); }


TEST(OrientedShapeTests, Spheres) {
    const Sphere unit = MakeSphere({0, 0, 0}, 1);
    EXPECT_TRUE(SpheresOverlap(unit, At({0, 0, 0}), unit, At({1.9f, 0, 0})));
    EXPECT_FALSE(SpheresOverlap(unit, At({0, 0, 0}), unit, At({2, 0, 0})));  // touching is not overlapping
    // The centre itself is carried by the transform.
    EXPECT_FALSE(SpheresOverlap(MakeSphere({5, 0, 0}, 1), At({0, 0, 0}), unit, At({0, 0, 0})));
    EXPECT_TRUE(SphereContainsSphere(MakeSphere({0, 0, 0}, 3), At({0, 0, 0}), unit, At({1.5f, 0, 0})));
    EXPECT_FALSE(SphereContainsSphere(MakeSphere({0, 0, 0}, 3), At({0, 0, 0}), unit, At({2, 0, 0})));
}

TEST(OrientedShapeTests, BoxesAndSpheres) {
    const BoundingBox box = MakeBox({-1, -1, -1}, {1, 1, 1});
    const Quaternion quarter(Vector3(0, 0, 1), 1.5707964f);
    const BoundingBox longBox = MakeBox({0, -0.5f, -0.5f}, {4, 0.5f, 0.5f});
    const struct {
        const char* mpWhat;
        BoundingBox mBox;
        Transform mBoxAt;
        Sphere mSphere;
        bool mTouches, mContains;
    } rows[] = {
        {"inside", box, At({0, 0, 0}), MakeSphere({0, 0, 0}, 0.5f), true, true},
        {"grown boundary", box, At({0, 0, 0}), MakeSphere({2, 0, 0}, 1), true, false},
        {"beyond", box, At({0, 0, 0}), MakeSphere({2.1f, 0, 0}, 1), false, false},
        {"shrunk boundary", box, At({0, 0, 0}), MakeSphere({0, 0, 0}, 1), true, true},
        {"a turned long box reaches +y", longBox, At({0, 0, 0}, quarter), MakeSphere({0, 3, 0}, 0.25f), true, true},
        {"not +x", longBox, At({0, 0, 0}, quarter), MakeSphere({3, 0, 0}, 0.25f), false, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(BoxTouchesSphere(row.mBox, row.mBoxAt, row.mSphere, Transform()), row.mTouches) << row.mpWhat;
        EXPECT_EQ(BoxContainsSphere(row.mBox, row.mBoxAt, row.mSphere, Transform()), row.mContains) << row.mpWhat;
    }
    // Every corner strictly inside: sqrt 3 reaches the corners of the unit box exactly.
    EXPECT_TRUE(SphereContainsBox(MakeSphere({0, 0, 0}, 1.7321f), Transform(), box, Transform()));
    EXPECT_FALSE(SphereContainsBox(MakeSphere({0, 0, 0}, 1.7320f), Transform(), box, Transform()));
    EXPECT_FALSE(SphereContainsBox(MakeSphere({0, 0, 0}, 1.7321f), At({0.1f, 0, 0}), box, Transform()));
}

TEST(OrientedShapeTests, OrientedBoxes) {
    const BoundingBox unit = MakeBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    const Quaternion eighth(Vector3(0, 0, 1), 0.7853982f);
    const struct {
        const char* mpWhat;
        Transform mA, mB;
        bool mIntersect;
    } rows[] = {
        {"10 apart: the quick rejection", At({0, 0, 0}), At({10, 0, 0}), false},
        {"overlapping", At({0, 0, 0}), At({0.9f, 0, 0}), true},
        {"apart along x", At({0, 0, 0}), At({1.05f, 0, 0}), false},
        // Turned by 45 degrees the second box reaches sqrt(0.5) along x.
        {"turned, reaching", At({0, 0, 0}), At({1.15f, 0, 0}, eighth), true},
        {"turned, apart", At({0, 0, 0}), At({1.25f, 0, 0}, eighth), false},
        // Diagonal placement: separated only along a turned axis.
        {"diagonal, apart", At({0, 0, 0}, eighth), At({0.75f, 0.75f, 0}, eighth), false},
        {"diagonal, touching", At({0, 0, 0}, eighth), At({0.6f, 0.6f, 0}, eighth), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OrientedBoxesIntersect(unit, row.mA, unit, row.mB), row.mIntersect) << row.mpWhat;

    // Boxes off their origins reach farther out with a corner than with either stored corner:
    // (-1, 1, 0) of the first lies sqrt 2 out, yet both its corners only 1. These two overlap
    // around (-0.9, 0.9, 0) with their origins 2.55 apart, beyond the 1 + 1 of those corners.
    const BoundingBox upLeft = MakeBox({-1, 0, 0}, {0, 1, 0});
    const BoundingBox downRight = MakeBox({0, -1, 0}, {1, 0, 0});
    EXPECT_TRUE(OrientedBoxesIntersect(upLeft, At({0, 0, 0}), downRight, At({-1.8f, 1.8f, 0})));
    EXPECT_FALSE(OrientedBoxesIntersect(upLeft, At({0, 0, 0}), downRight, At({-2.1f, 2.1f, 0})));
}

}  // namespace oriented_shape_tests_test
