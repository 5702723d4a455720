/*
 * Checks the cubic curves through points and through transforms at their ends and for parameters
 * out of range. The vector tests compare exactly, because their small inputs lose nothing in float
 * arithmetic. The transform test expects the translation to follow the same kind of curve, while
 * the rotation has its own rules. Each test builds its own splines, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/transforms/TransformSpline.h"

TEST(Vector3Spline, CoefficientsAndEnds) {
    const Vector3 p0(-1, 0, 4), p1(0, 2, 4), p2(3, 2, 4), p3(5, 0, 4);
    const Vector3Spline spline(p0, p1, p2, p3);
    EXPECT_EQ(spline.c0, p1);
    EXPECT_EQ(spline.c1, (p2 - p0) * 0.5f);
    EXPECT_EQ(spline.Evaluate(0.0f), p1);
    // At t = 1 the four coefficients add up to p2: in x that is 0 + 2 + 2.5 - 1.5 = 3.
    EXPECT_EQ(spline.Evaluate(1.0f), p2);
    // t is clamped to 0..1, so the curve never runs on past p1 or p2.
    EXPECT_EQ(spline.Evaluate(-3.0f), p1);
    EXPECT_EQ(spline.Evaluate(3.0f), p2);
    EXPECT_EQ(spline.Derivative(0.0f), (p2 - p0) * 0.5f);
    EXPECT_EQ(spline.Derivative(1.0f), (p3 - p1) * 0.5f);

    const Vector3Spline flat(Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(2, 2, 2));
    EXPECT_EQ(flat.c3, Vector3());
    EXPECT_EQ(flat.c2, Vector3());
    EXPECT_EQ(flat.c1, Vector3());
    EXPECT_EQ(flat.c0, Vector3(2, 2, 2));

    // A non-finite outer point reaches every coefficient, the constant one included.
    const float inf = INFINITY;
    const Vector3Spline spread(Vector3(inf, 0, 0), p1, p2, p3);
    // Infinity times a zero weight is not a number; a plain copy of p1 would have left 0 here.
    EXPECT_TRUE(std::isnan(spread.c0.x));
    EXPECT_FALSE(std::isfinite(spread.c3.x));
}

TEST(Vector3Spline, HermiteEndsAndTangents) {
    const Vector3 p0(1, 0, 0), p1(4, 2, 0), t0(0, 3, 0), t1(6, 0, 0);
    Vector3Spline hermite;
    hermite.SetupHermite(p0, p1, t0, t1);
    EXPECT_EQ(hermite.Evaluate(0.0f), p0);
    EXPECT_EQ(hermite.Evaluate(1.0f), p1);
    // The tangents are the end slopes as given, without the factor 0.5 used for neighbouring
    // points.
    EXPECT_EQ(hermite.Derivative(0.0f), t0);
    EXPECT_EQ(hermite.Derivative(1.0f), t1);
    EXPECT_EQ(hermite.Evaluate(NAN), p0);  // t that is not a number starts the curve
}

TEST(TransformSpline, EvaluatesRotationAndTranslation) {
    const Quaternion quarter(Vector3(0, 1, 0), 1.5707964f);
    const Transform x0(Quaternion::kIdentity, Vector3(-1, 0, 0));
    const Transform x1(Quaternion::kIdentity, Vector3(0, 0, 0));
    const Transform x2(quarter, Vector3(1, 0, 0));
    const Transform x3(quarter, Vector3(2, 0, 0));
    const TransformSpline spline(x0, x1, x2, x3);
    const Transform start = spline.Evaluate(0.0f);
    EXPECT_NEAR(start.mRot.w, 1.0f, 1e-6f);
    EXPECT_EQ(start.mTrans, Vector3(0, 0, 0));
    const Transform end = spline.Evaluate(1.0f);
    EXPECT_NEAR(end.mRot.y, quarter.y, 1e-6f);
    EXPECT_NEAR(end.mRot.w, quarter.w, 1e-6f);
    EXPECT_EQ(end.mTrans, Vector3(1, 0, 0));
    EXPECT_NEAR(spline.Evaluate(0.5f).mTrans.x, 0.5f, 1e-6f);  // evenly spaced points: a line
    EXPECT_EQ(spline.TranslationDerivative(0.0f), Vector3(1, 0, 0));
    // The rotation derivative is the cubic-derivative formula over the stored rotations.
    const Quaternion d = spline.RotationDerivative(0.0f);
    EXPECT_EQ(d, x2.mRot);
    const Quaternion d1 = spline.RotationDerivative(1.0f);
    // The stored rotations act as coefficients, x0 for the cube, x1 for the square and x2 for the
    // linear term, so w is 3 + 2 + 0.7071 and the result is not a unit quaternion.
    EXPECT_FLOAT_EQ(d1.w, 3.0f * 1.0f + 2.0f * 1.0f + quarter.w);
}
