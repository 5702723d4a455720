#pragma once
// A two-segment rational curve y = (x c0 + c1) / (x c2 + c3), one set of coefficients below the
// split point and one from it on, clamped to [0, 1]. Built from a start a, a split b and an end
// d with two shape values, it passes through (a, 0), (b, k) and (d, 1). Lights use it for
// their colour and fall-off curves, one curve per channel.
#include <cfloat>
#include <cstdint>

#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

struct RationalCurveParams {
    float mStart = 0.0f;  // a0
    float mEnd = 1.0f;    // d0
    float mSplit = 0.5f;  // b0
    float mG = 0.0f;      // g0
    float mT = 1.0f;      // t0
    uint8_t mForm = 0;
};

// Five vectors of one component per channel, in the order of RationalCurveParams.
struct RationalCurveParams3 {
    Vector3 mStart;
    Vector3 mEnd;
    Vector3 mSplit;
    Vector3 mG;
    Vector3 mT;
    uint8_t mForms[3] = {0, 0, 0};
};

struct RationalCurve {
    static constexpr float kUnbuilt = FLT_MAX;

    float mCoefficients[2][4] = {};
    float mSplit = kUnbuilt;  // FLT_MAX: not built yet

    bool IsBuilt() const { return mSplit != kUnbuilt; }
    // Fills the coefficients from the parameters (see the .cpp for the two forms).
    void Build(const RationalCurveParams& params);
    // The curve at x, clamped to [0, 1].
    float Evaluate(float x) const;
    // Builds the curve first when it is not built.
    float EvaluateLazy(float x, const RationalCurveParams& params);

    static void Build3(RationalCurve curves[3], const RationalCurveParams3& params);
    // (f0(x), f1(y), f2(z), w).
    static Vector4 Evaluate3(const Vector4& colour, const RationalCurve curves[3]);
    static Vector4 Evaluate3Lazy(const Vector4& colour, const RationalCurveParams3& params, RationalCurve curves[3]);
};
