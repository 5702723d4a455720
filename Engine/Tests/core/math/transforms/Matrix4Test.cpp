/*
 * Pins the matrix conventions that the rest of the math relies on: vectors are rows multiplied
 * from the left, storage is row by row, and the translation sits in the last row. Tests build a
 * matrix and compare it with rows worked out by hand, or reach the same result by a second route,
 * such as a product against a combined builder or a fast inverse against the general one. Where
 * the tolerance is 0 the values must match outright; elsewhere it leaves room for float rounding.
 * Several operations are also run with the output being one of their inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/math/MathExpect.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

using math_expect::Near;
using math_expect::Rows;

namespace {
constexpr float kPi = 3.14159265358979323846f;
const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// A general affine matrix with a non-uniform scale, for the inverse tests.
Matrix4 SampleMatrix() {
    // Scale, turn and move are all present and the scale differs per axis, so an inverse that
    // merely transposes the upper 3x3 cannot pass.
    Matrix4 m;
    Quaternion q(Vector3(1, 2, 3).Normalized(), 0.7f);
    m.SetScaleRotationTranslation(Vector3(2, 0.5f, 3), q, Vector3(4, -5, 6));
    return m;
}
}  // namespace

TEST(Matrix4, DefaultIsIdentityAndStorageIsRowMajor) {
    Matrix4 m;
    EXPECT_TRUE(Near(m, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0));
    m.MakeTranslation(Vector3(7, 8, 9));
    EXPECT_EQ(m.Data()[12], 7);   // the translation is elements 12, 13, 14
    EXPECT_EQ(m.Data()[13], 8);
    EXPECT_EQ(m.Data()[14], 9);
    // Row 3, column 2 is element 3 * 4 + 2 = 14, so indexing and the flat data must agree.
    EXPECT_EQ(m[3][2], 9);
    m.SetZero();
    EXPECT_TRUE(Near(m, Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0));
}

TEST(Matrix4, AffineBuilders) {
    const Quaternion q90y(kY, kPi / 2);
    Matrix4 m;
    // Lambdas without captures convert to plain function pointers, which lets a row carry its
    // builder beside the sixteen expected elements.
    const struct { const char* name; void (*build)(Matrix4&); float expected[16]; } cases[] = {
        {"MakeTranslation", [](Matrix4& o) { o.MakeTranslation(Vector3(1, 2, 3)); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"SetScale(s)", [](Matrix4& o) { o.SetScale(2); }, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
        {"SetScale(x,y,z)", [](Matrix4& o) { o.SetScale(2, 3, 4); },
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"SetScaleTranslation", [](Matrix4& o) { o.SetScaleTranslation(Vector3(2, 3, 4), Vector3(5, 6, 7)); },
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}},
        {"SetTranslationScale", [](Matrix4& o) { o.SetTranslationScale(5, 6, 7, 2, 3, 4); },
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}},
        {"SetRotation(identity)", [](Matrix4& o) { o.SetRotation(Quaternion::kIdentity); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"SetRotation(0,1,0,0)", [](Matrix4& o) { o.SetRotation(Quaternion(0, 1, 0, 0)); },
         {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
        {"SetRotation unnormalised", [](Matrix4& o) { o.SetRotation(Quaternion(0, 0, 0, 2)); },
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},   // w alone never enters the diagonal
        {"SetRotationX", [](Matrix4& o) { o.SetRotationX(kPi / 2); },
         {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"SetRotationY", [](Matrix4& o) { o.SetRotationY(kPi / 2); },
         {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"SetRotationZ", [](Matrix4& o) { o.SetRotationZ(kPi / 2); },
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"SetRotationTranslation", [](Matrix4& o) { o.SetRotationTranslation(Quaternion(0, 1, 0, 0), Vector3(1, 2, 3)); },
         {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1}},
        {"SetScaleRotationTranslation", [](Matrix4& o) {
             // The scale acts before the rotation, so it multiplies the rotation's rows: diagonal
             // (-1, 1, -1) times (2, 3, 4) gives (-2, 3, -4).
             o.SetScaleRotationTranslation(Vector3(2, 3, 4), Quaternion(0, 1, 0, 0), Vector3(1, 2, 3)); },
         {-2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -4, 0, 1, 2, 3, 1}},
        {"SetScaleRotationTranslation(uniform)", [](Matrix4& o) {
             o.SetScaleRotationTranslation(5, Quaternion(0, 1, 0, 0), Vector3(1, 2, 3)); },
         {-5, 0, 0, 0, 0, 5, 0, 0, 0, 0, -5, 0, 1, 2, 3, 1}},
    };
    for (const auto& c : cases) {
        // Clearing first exposes a builder that leaves elements unwritten: a missing 1 in the
        // corner would show as 0 instead of surviving from the row before.
        m.SetZero();
        c.build(m);
        EXPECT_TRUE(Near(m, Rows(c.expected), 1e-6f)) << c.name;
    }
    // The rotation matrix of a unit quaternion rotates row vectors as the quaternion does,
    // and the axis rotations agree with quaternion turns of the same angle.
    const Quaternion q(Vector3(1, -2, 0.5f).Normalized(), 1.1f);
    m.SetRotation(q);
    const Vector3 v(0.3f, -1.7f, 2.2f);
    EXPECT_TRUE(Near(m.TransformPoint(v), q * v, 1e-5f));
    // By the table above, row 0 is (0, 0, -1), so a quarter turn about Y must take +X to -Z.
    m.SetRotationY(kPi / 2);
    EXPECT_TRUE(Near(m.TransformVector(kX), q90y * kX, 1e-6f));
}

TEST(Matrix4, ProductAppliesTheLeftOperandFirst) {
    Matrix4 s, r, t;
    s.SetScale(2);
    r.SetRotationZ(kPi / 2);
    t.MakeTranslation(Vector3(10, 0, 0));
    // (1,0,0): scaled to (2,0,0), turned to (0,2,0), moved to (10,2,0).
    EXPECT_TRUE(Near((s * r * t).TransformPoint(kX), Vector3(10, 2, 0), 1e-5f));
    // The other order: moved to (11,0,0), turned to (0,11,0), scaled to (0,22,0).
    EXPECT_TRUE(Near((t * r * s).TransformPoint(kX), Vector3(0, 22, 0), 1e-5f));

    Matrix4 built;
    // The combined builder has to equal scale, then rotation, then translation; with another order
    // the translation itself would be turned or scaled.
    built.SetScaleRotationTranslation(2, Quaternion(kZ, kPi / 2), Vector3(10, 0, 0));
    EXPECT_TRUE(Near(built, s * r * t, 1e-6f));

    const Matrix4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix4 b = Rows({2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3});
    Matrix4 out;
    // First row: 1 * 2 + 2 * 1 = 4, then 2 and 3 unchanged, then 4 * 3 = 12. Integer values this
    // small are exact in float, hence the tolerance of 0.
    a.Multiply(b, out);
    EXPECT_TRUE(Near(out, Rows({4, 2, 3, 12, 16, 6, 7, 24, 28, 10, 11, 36, 40, 14, 15, 48}), 0));
    Matrix4 inPlace = a;
    inPlace *= b;
    EXPECT_TRUE(Near(inPlace, out, 0));
    Matrix4 left = a, right = b;
    // If products were stored straight into the output, later elements would read results in place
    // of inputs. The two aliased calls check both sides.
    left.Multiply(b, left);   // the output is the left input
    EXPECT_TRUE(Near(left, out, 0));
    a.Multiply(right, right);   // the output is the right input
    EXPECT_TRUE(Near(right, out, 0));
    // Row vector times matrix.
    EXPECT_TRUE(Near(Vector4(1, 1, 1, 1) * b, Vector4(3, 1, 1, 3), 0));
}

TEST(Matrix4, InverseByCofactors) {
    const Matrix4 a = SampleMatrix();
    Matrix4 inverse;
    a.Inverse(inverse);
    // Both orders are checked, as the product with the inverse must be the identity from either
    // side.
    EXPECT_TRUE((a * inverse).IsIdentity(1e-5f));
    EXPECT_TRUE((inverse * a).IsIdentity(1e-5f));
    EXPECT_TRUE(Near(MatrixInverse(a), inverse, 0));
    EXPECT_TRUE((a / a).IsIdentity(1e-5f));
    Matrix4 quotient = a;
    quotient /= a;
    EXPECT_TRUE(quotient.IsIdentity(1e-5f));
    Matrix4 self = a;
    self.Inverse(self);   // in place
    EXPECT_TRUE(Near(self, inverse, 0));
    // A projection has no affine column: still inverted.
    Matrix4 projection;
    // Its last column is (0, 0, -1, 0) rather than (0, 0, 0, 1), so an inverse that assumes an
    // affine matrix would fail here.
    projection.SetPerspectiveFovRH(1.0f, 1.5f, 0.1f, 100.0f);
    EXPECT_TRUE((projection * MatrixInverse(projection)).IsIdentity(1e-4f));
}

TEST(Matrix4, SingularMatricesInvertToIdentity) {
    Matrix4 zeroRow = SampleMatrix();
    for (int j = 0; j < 4; ++j)
        zeroRow.m[1][j] = 0;
    Matrix4 notANumber = SampleMatrix();
    // The NaN spreads into the determinant, and a NaN compares unequal to 0, so a plain test for
    // zero would let it through.
    notANumber.m[2][2] = std::numeric_limits<float>::quiet_NaN();
    Matrix4 zero;
    zero.SetZero();
    for (const Matrix4& m : {zeroRow, notANumber, zero}) {
        // The output starts as something other than the identity, so a call that returns without
        // writing fails.
        Matrix4 out = SampleMatrix();
        m.Inverse(out);
        EXPECT_TRUE(Near(out, Matrix4(), 0));
    }
}

TEST(Matrix4, InverseRigidUniformScaleMatchesTheGeneralInverse) {
    Matrix4 m;
    m.SetScaleRotationTranslation(2.5f, Quaternion(Vector3(0.2f, 1, -0.4f).Normalized(), 2.0f), Vector3(3, -1, 8));
    Matrix4 rigid;
    // With one scale s for all axes, the inverse of the upper 3x3 is its transpose divided by s
    // squared, here 6.25. Different scales per axis would break this shortcut.
    m.InverseRigidUniformScale(rigid);
    EXPECT_TRUE(Near(rigid, MatrixInverse(m), 1e-5f));
    EXPECT_EQ(rigid.m[0][3], 0);
    EXPECT_EQ(rigid.m[3][3], 1);
}

TEST(Matrix4, TransposeDeterminantAndIsIdentity) {
    const Matrix4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix4 t;
    a.Transpose(t);
    EXPECT_TRUE(Near(t, Rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}), 0));
    // The rows are evenly spaced, so row 0 minus twice row 1 plus row 2 is zero and the matrix is
    // singular.
    EXPECT_EQ(a.Determinant(), 0);
    // The third case shows the translation has no influence: 1 * 4 - 2 * 3 = -2. In the last,
    // reversing four rows takes two swaps, so 2 * 3 * 5 * 7 keeps its plus sign.
    const struct { Matrix4 m; float determinant; } cases[] = {
        {Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), 24},
        {Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), -1},   // two rows swapped
        {Rows({1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}), -2},
        {Rows({0, 0, 0, 2, 0, 0, 3, 0, 0, 5, 0, 0, 7, 0, 0, 0}), 210},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.m.Determinant(), c.determinant);

    const Matrix4 identity;
    // A difference must be smaller than the tolerance, so even a difference of 0 fails against 0,
    // and 1e-3 below fails against 1e-3.
    EXPECT_FALSE(identity.IsIdentity(0));   // the test is strict
    EXPECT_TRUE(identity.IsIdentity(1e-6f));
    Matrix4 nearly;
    nearly.m[3][0] = 1e-3f;
    EXPECT_FALSE(nearly.IsIdentity(1e-3f));
    EXPECT_TRUE(nearly.IsIdentity(1.1e-3f));
}

TEST(Matrix4, ElementWiseArithmetic) {
    const Matrix4 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix4 identity;
    EXPECT_TRUE(Near(a + identity, Rows({2, 2, 3, 4, 5, 7, 7, 8, 9, 10, 12, 12, 13, 14, 15, 17}), 0));
    EXPECT_TRUE(Near(a - identity, Rows({0, 2, 3, 4, 5, 5, 7, 8, 9, 10, 10, 12, 13, 14, 15, 15}), 0));
    EXPECT_TRUE(Near(a * 0.5f, Rows({0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8}), 0));
    Matrix4 b = a;
    // The steps add up to (a + a - identity) * 2; the first element goes 1, 2, 1, 2.
    b += a;
    b -= identity;
    b *= 2;
    EXPECT_TRUE(Near(b, (a * 2 - identity) * 2, 0));
}

TEST(Matrix4, LookAtRightHandedIsTheCameraView) {
    Matrix4 view;
    view.SetLookAtRH(Vector3(0, 0, 5), Vector3(0, 0, 0), kY);
    // z = (0,0,1), x = (1,0,0), y = (0,1,0), row 3 = (0,0,-5,1).
    EXPECT_TRUE(Near(view, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}), 0));
    EXPECT_TRUE(Near(view.TransformPoint(Vector3(0, 0, 0)), Vector3(0, 0, -5), 0));   // in front: -Z

    // Left-handed, z points from the eye to the target. The last row holds minus the eye's dot
    // product with each axis, so its z is -(-5) = 5.
    view.SetLookAtLH(Vector3(0, 0, -5), Vector3(0, 0, 0), kY);
    EXPECT_TRUE(Near(view, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}), 0));

    // The direction has length 2 and must be normalised: a point 3 ahead lands at z = 3, not 6.
    // Ahead is +Z here, as in the left-handed view.
    view.SetLookDirection(Vector3(1, 2, 3), Vector3(2, 0, 0), kY);   // looking along +X
    EXPECT_TRUE(Near(view.TransformPoint(Vector3(4, 2, 3)), Vector3(0, 0, 3), 1e-6f));
    // Eye at the target: the direction cannot be normalised and stays zero.
    view.SetLookAtRH(Vector3(1, 1, 1), Vector3(1, 1, 1), kY);
    // Dividing by the zero length would give NaN, which does not equal 0 and would fail here.
    EXPECT_EQ(view.m[2][2], 0);
}

TEST(Matrix4, ProjectionsMapDepthToZeroOne) {
    const float zn = 0.5f, zf = 200.0f;
    // Depth is what remains after the division by w. For the perspective matrices w is -z
    // (right-handed) or z (left-handed), and for the orthographic ones it is 1.
    auto depth = [](const Matrix4& p, float z) {
        const Vector4 clip = Vector4(0.3f, -0.2f, z, 1) * p;
        return clip.z / clip.w;
    };
    Matrix4 p;
    p.SetPerspectiveFovRH(1.2f, 16.0f / 9.0f, zn, zf);
    EXPECT_NEAR(depth(p, -zn), 0, 1e-6f);
    EXPECT_NEAR(depth(p, -zf), 1, 1e-6f);
    // The angle is the full vertical field of view, so its half, 0.6, enters the tangent; the
    // width scale is that value divided by the aspect ratio.
    EXPECT_FLOAT_EQ(p.m[1][1], 1.0f / std::tan(0.6f));
    EXPECT_FLOAT_EQ(p.m[0][0], p.m[1][1] / (16.0f / 9.0f));
    EXPECT_EQ(p.m[2][3], -1);
    EXPECT_EQ(p.m[3][3], 0);
    p.SetPerspectiveRH(4, 3, zn, zf);
    EXPECT_NEAR(depth(p, -zn), 0, 1e-6f);
    EXPECT_NEAR(depth(p, -zf), 1, 1e-6f);
    // Here 4 and 3 are the view's width and height at the near plane, so the scale is 2 * 0.5 / 4
    // = 0.25.
    EXPECT_FLOAT_EQ(p.m[0][0], 2 * zn / 4);
    p.SetPerspectiveFovLH(1.2f, 1.5f, zn, zf);
    EXPECT_NEAR(depth(p, zn), 0, 1e-6f);
    EXPECT_NEAR(depth(p, zf), 1, 1e-6f);
    EXPECT_EQ(p.m[2][3], 1);
    p.SetPerspectiveLH(4, 3, zn, zf);
    EXPECT_NEAR(depth(p, zn), 0, 1e-6f);
    EXPECT_NEAR(depth(p, zf), 1, 1e-6f);
    p.SetOrthoRH(4, 3, zn, zf);
    EXPECT_NEAR(depth(p, -zn), 0, 1e-6f);
    EXPECT_NEAR(depth(p, -zf), 1, 1e-6f);
    // Half the width and half the height land on 1, with w left at 1.
    EXPECT_TRUE(Near(Vector4(2, 1.5f, -zn, 1) * p, Vector4(1, 1, 0, 1), 1e-6f));
    p.SetOrthoLH(4, 3, zn, zf);
    EXPECT_NEAR(depth(p, zf), 1, 1e-6f);
    // Off-centre: the corners of the box go to the corners of the unit cube.
    p.SetOrthoOffCenterLH(0, 640, 480, 0, zn, zf);   // screen space, y down
    // The arguments run left, right, bottom, top. Passing 480 as the bottom sends y = 480 to -1
    // and y = 0 to +1, which flips the axis.
    EXPECT_TRUE(Near(Vector4(0, 480, zn, 1) * p, Vector4(-1, -1, 0, 1), 1e-6f));
    EXPECT_TRUE(Near(Vector4(640, 0, zf, 1) * p, Vector4(1, 1, 1, 1), 1e-6f));
    p.SetOrthoOffCenterRH(-2, 6, -1, 3, zn, zf);
    EXPECT_TRUE(Near(Vector4(-2, -1, -zn, 1) * p, Vector4(-1, -1, 0, 1), 1e-6f));
    EXPECT_TRUE(Near(Vector4(6, 3, -zf, 1) * p, Vector4(1, 1, 1, 1), 1e-6f));
}

TEST(Matrix4, Billboards) {
    Matrix4 camera;
    camera.SetRotationY(0.5f);
    camera.m[3][0] = 9;   // the camera's position plays no part in the rotation

    Matrix4 facing;
    facing.SetBillboardFacing(Matrix4());
    // The half turn about +Y built from the float cosine of a quarter turn.
    EXPECT_TRUE(Near(facing, Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-7f));
    // This tiny remainder is expected as such: a half turn written with a clean 0 here would fail.
    EXPECT_FLOAT_EQ(facing.m[0][2], 8.742278e-8f);
    facing.SetBillboardFacing(camera);
    Matrix4 upright;
    upright.SetBillboardUpright(camera);
    // Facing's x translation is taken out of the comparison, while upright must have 0 there
    // although the camera stands at 9.
    facing.m[3][0] = 0;
    EXPECT_TRUE(Near(upright, facing, 1e-6f));   // a yawing camera: both agree

    // A pitched camera: the upright billboard keeps +Y.
    Matrix4 pitched;
    // The expected rows are those of a camera without any turn, so the pitch must be dropped
    // entirely.
    pitched.SetRotationX(0.4f);
    upright.SetBillboardUpright(pitched);
    EXPECT_TRUE(Near(upright, Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-6f));

    Matrix4 axis;
    axis.SetBillboardAxis(Matrix4(), Quaternion::kIdentity);
    EXPECT_TRUE(Near(axis, Rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-6f));
    // Row 1 is where the billboard's own +Y goes, here -X. Row 0 is +X after the half turn, -X,
    // carried on by the quarter turn to -Y.
    axis.SetBillboardAxis(Matrix4(), Quaternion(kZ, kPi / 2));   // +Y turned to -X
    EXPECT_TRUE(Near(axis, Rows({0, -1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-6f));
    Matrix4 self;
    self.SetRotationY(0.5f);
    // The source must be read before it is overwritten. The yaw equals the camera's above, so the
    // earlier result serves as the expected one.
    self.SetBillboardFacing(self);   // source and output the same matrix
    EXPECT_TRUE(Near(self, facing, 1e-6f));
}
