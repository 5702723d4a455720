#include <gtest/gtest.h>

#include <cstring>

#include "core/math/MathExpect.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/math/transforms/TransformLanes.h"

namespace transform_test {

using math_expect::Near;

namespace {
constexpr float kPi = 3.14159265358979323846f;
const Vector3 kY(0, 1, 0), kZ(0, 0, 1);

Transform Sample(float angle, const Vector3& axis, const Vector3& trans) {
    return Transform(Quaternion(axis.Normalized(), angle), trans);
}

// The matrix of a transform: rotation, then translation in row 3.
Matrix4 MatrixOf(const Transform& t) {
    Matrix4 m;
    m.SetRotationTranslation(t.mRot, t.mTrans);
    return m;
}
}  // namespace

TEST(Transform, DefaultIsIdentity) {
    const Transform t;
    EXPECT_EQ(t.mRot, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(t.mTrans, Vector3(0, 0, 0));
    EXPECT_EQ(t.TransformPoint(Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

TEST(Transform, ParentTimesLocalIsWorld) {
    // A parent turned a quarter about up and moved to (10,0,0); the child one unit forward.
    const Transform parent(Quaternion(kY, kPi / 2), Vector3(10, 0, 0));
    const Transform local(Quaternion::kIdentity, Vector3(0, 0, 1));
    const Transform world = parent * local;
    EXPECT_TRUE(Near(world.mTrans, Vector3(11, 0, 0), 1e-6f));   // forward became +X
    EXPECT_TRUE(Near(world.mRot, parent.mRot, 0));

    const Transform a = Sample(0.8f, Vector3(1, 1, 0), Vector3(1, 2, 3));
    const Transform b = Sample(-1.3f, Vector3(0, 2, 1), Vector3(-4, 0.5f, 2));
    const Vector3 p(0.7f, -2, 5);
    // b applies first, then a.
    EXPECT_TRUE(Near((a * b).TransformPoint(p), a.TransformPoint(b.TransformPoint(p)), 1e-5f));
    // In matrices, with row vectors, the same composition is M(b) * M(a).
    EXPECT_TRUE(Near(MatrixOf(a * b), MatrixOf(b) * MatrixOf(a), 1e-5f));
    EXPECT_TRUE(Near(MatrixOf(a).TransformPoint(p), a.TransformPoint(p), 1e-5f));
    Transform c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
}

TEST(Transform, InverseAndQuotient) {
    const Transform a = Sample(0.8f, Vector3(1, 1, 0), Vector3(1, 2, 3));
    const Transform b = Sample(2.1f, Vector3(-1, 0, 3), Vector3(0, -7, 2));
    const Vector3 p(0.7f, -2, 5);

    const Transform inverse = a.Inverse();
    EXPECT_TRUE(Near(inverse.mRot, a.mRot.Conjugate(), 0));
    EXPECT_TRUE(Near(inverse.TransformPoint(a.TransformPoint(p)), p, 1e-5f));
    const Transform product = a * inverse;
    EXPECT_TRUE(Near(product.mTrans, Vector3(), 1e-5f));
    EXPECT_TRUE(Near(product.mRot, Quaternion::kIdentity, 1e-6f));
    EXPECT_TRUE(Near(MatrixOf(inverse), MatrixInverse(MatrixOf(a)), 1e-5f));

    // a / b is a in the frame of b: b * (a / b) == a.
    const Transform relative = a / b;
    const Transform back = b * relative;
    EXPECT_TRUE(Near(back.mRot, a.mRot, 1e-6f));
    EXPECT_TRUE(Near(back.mTrans, a.mTrans, 1e-5f));
    EXPECT_TRUE(Near(relative.mTrans, b.Inverse().TransformPoint(a.mTrans), 1e-5f));
    // Hand case: a frame turned a quarter about Z at (1,0,0), an object at (1,1,0). The
    // offset (0,1,0), turned back a quarter about Z, is the frame's local (1,0,0).
    const Transform frame(Quaternion(kZ, kPi / 2), Vector3(1, 0, 0));
    const Transform object(Quaternion::kIdentity, Vector3(1, 1, 0));
    const Transform seen = object / frame;
    EXPECT_TRUE(Near(seen.mTrans, Vector3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(seen.mRot, Quaternion(kZ, -kPi / 2), 1e-6f));
}

}  // namespace transform_test

// The lane forms that joint placing and mixing use give the scalar operators' bits: unit and
// unnormalised rotations, both signs of w, negative zeros, large and tiny translations.
TEST(Transform, LaneFormsGiveTheOperatorsBits) {
    const Transform table[] = {
        Transform(),
        Transform(Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f), Vector3(10, 0, 0)),
        Transform(Quaternion(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f), Vector3(-3.5f, 1e-7f, 2048.25f)),
        Transform(Quaternion(-0.5f, 0.5f, -0.5f, -0.5f), Vector3(-0.0f, 7.0f, -1e6f)),
        Transform(Quaternion(1.3f, -0.2f, 0.05f, 0.9f), Vector3(0.1f, 0.2f, 0.3f)),
        Transform(Quaternion(0.0f, -0.0f, 0.0f, -1.0f), Vector3(3e-38f, -5.5f, 1.0f / 3.0f)),
    };
    const auto sameBits = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const Transform& a : table) {
        for (const Transform& b : table) {
            const Transform lanes = ComposeTransformLanes(a, b);
            const Transform scalar = a * b;
            EXPECT_TRUE(sameBits(lanes.mRot, scalar.mRot));
            EXPECT_TRUE(sameBits(lanes.mTrans, scalar.mTrans));
            EXPECT_TRUE(sameBits(RotateVectorLanes(a.mRot, b.mTrans), a.mRot * b.mTrans));
        }
    }
}
