/*
 * Checks a curve that rises from 0 at its start to 1 at its end over two segments joined at a
 * split, and that stays at those values outside the range. The tests build a curve before plain
 * Evaluate reads it, either with Build or through a first lazy call that is given the parameters.
 */
#include <gtest/gtest.h>

#include "render/geometry/RationalCurve.h"

TEST(RationalCurve, PassesThroughItsThreePointsInBothForms) {
    for (uint8_t form : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(form));
        RationalCurveParams params;
        params.mStart = 1.0f;
        params.mSplit = 2.0f;
        params.mEnd = 4.0f;
        params.mG = 0.3f;
        params.mT = 0.6f;
        params.mForm = form;
        RationalCurve curve;
        EXPECT_FALSE(curve.IsBuilt());
        // This call must come first: it builds the curve, and the Evaluate calls below take no
        // parameters.
        EXPECT_NEAR(curve.EvaluateLazy(1.0f, params), 0.0f, 1e-5f);
        EXPECT_TRUE(curve.IsBuilt());
        EXPECT_EQ(curve.mSplit, 2.0f);
        EXPECT_NEAR(curve.Evaluate(4.0f), 1.0f, 1e-5f);
        // Both segments meet at the split.
        EXPECT_NEAR(curve.Evaluate(2.0f), curve.Evaluate(1.99999f), 1e-3f);
        EXPECT_EQ(curve.Evaluate(0.0f), 0.0f) << "below the start";
        EXPECT_EQ(curve.Evaluate(10.0f), 1.0f) << "past the end (beyond the pole of form 1)";
        EXPECT_EQ(curve.Evaluate(-100.0f), 0.0f) << "far below the start";
        // One sample from each segment: 1.5 lies between start 1 and split 2, 3 between split and
        // end 4.
        EXPECT_LT(curve.Evaluate(1.5f), curve.Evaluate(3.0f));
    }
}

TEST(RationalCurve, ParametersOutOfOrderAreMovedApart) {
    RationalCurveParams params;
    params.mStart = -1.0f;  // becomes 0
    params.mSplit = -5.0f;  // becomes 0.001
    params.mEnd = 0.0f;     // becomes 0.002
    RationalCurve curve;
    curve.Build(params);
    // Each point ends up 0.001 above the one before it, so neither segment has zero width.
    EXPECT_FLOAT_EQ(curve.mSplit, 0.001f);
    EXPECT_NEAR(curve.Evaluate(0.002f), 1.0f, 1e-3f);
    EXPECT_EQ(curve.Evaluate(0.0f), 0.0f);
}

TEST(RationalCurve, ThreeChannelsEachWithItsCurve) {
    RationalCurveParams3 params;
    params.mStart = Vector3(0, 0, 0);
    params.mSplit = Vector3(0.5f, 0.2f, 0.5f);
    params.mEnd = Vector3(1, 1, 2);
    params.mG = Vector3(0, 0, 0);
    params.mT = Vector3(1, 1, 1);
    params.mForms[1] = 1;
    RationalCurve curves[3];
    const Vector4 out = RationalCurve::Evaluate3Lazy(Vector4(1, 1, 1, 0.25f), params, curves);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    // Input 1 is the end of x and y, but z ends at 2.
    EXPECT_LT(out.z, 1.0f);
    EXPECT_EQ(out.w, 0.25f);
    EXPECT_EQ(curves[1].mSplit, 0.2f);
}
