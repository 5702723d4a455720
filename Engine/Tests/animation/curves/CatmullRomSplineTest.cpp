// CatmullRomSpline: the power-form coefficients of four points worked out by hand, the ends
// and tangents of the segment, and its agreement with the scalar coefficients of the animated
// values.
#include <gtest/gtest.h>

#include "animation/curves/CatmullRomSpline.h"
#include "containers/ValueInterpolation.h"

TEST(CatmullRomSpline, CoefficientsEndsAndTangents) {
    const Vector3 p0(0, 0, 0), p1(1, 2, 0), p2(3, 2, 1), p3(4, 0, 5);
    CatmullRomSpline curve;
    curve.Set(p0, p1, p2, p3);
    // a = -0.5 P0 + 1.5 P1 - 1.5 P2 + 0.5 P3, b = P0 - 2.5 P1 + 2 P2 - 0.5 P3,
    // c = (P2 - P0) / 2, d = P1.
    EXPECT_EQ(curve.a, Vector3(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(curve.b, Vector3(1.5f, -1.0f, -0.5f));
    EXPECT_EQ(curve.c, Vector3(1.5f, 1.0f, 0.5f));
    EXPECT_EQ(curve.d, p1);
    EXPECT_EQ(curve.Evaluate(0.0f), p1);
    EXPECT_EQ(curve.Evaluate(1.0f), p2);
    // The midpoint (-P0 + 9 P1 + 9 P2 - P3) / 16.
    EXPECT_EQ(curve.Evaluate(0.5f), Vector3(32.0f / 16.0f, 36.0f / 16.0f, 4.0f / 16.0f));
    // Each component is the scalar curve of the animated values.
    const auto y = CatmullRomCoefficients(p0.y, p1.y, p2.y, p3.y);
    EXPECT_EQ(curve.Evaluate(0.3f).y, EvaluateCubic(y, 0.3f));
}
