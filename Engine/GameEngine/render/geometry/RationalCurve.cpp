/*
 * Turns clamped shape parameters into one row of coefficients per segment, then evaluates x with
 * the row its side of the split selects. The split doubles as the built marker, so the lazy calls
 * build a curve once and ignore later parameters until Build or Build3 runs again.
 */
#include "render/geometry/RationalCurve.h"

#include <algorithm>

namespace {

void SetCurveRow(float* c, float c0, float c1, float c2, float c3) {
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
    c[3] = c3;
}

RationalCurveParams Channel(const RationalCurveParams3& params, int i) {
    auto at = [i](const Vector3& v) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
    RationalCurveParams out;
    out.mStart = at(params.mStart);
    out.mEnd = at(params.mEnd);
    out.mSplit = at(params.mSplit);
    out.mG = at(params.mG);
    out.mT = at(params.mT);
    out.mForm = params.mForms[i];
    return out;
}

}  // namespace

void RationalCurve::Build(const RationalCurveParams& params) {
    const float a = std::max(params.mStart, 0.0f);
    // Each point is pushed past the one before it, so neither segment has zero width: start 0.5,
    // split 0.2 and end 0.3 become 0.5, 0.501 and 0.502.
    const float b = std::max(params.mSplit, a + 0.001f);
    const float d = std::max(params.mEnd, b + 0.001f);
    // The 0.99 cap keeps 1 - f and 1 - g above zero, which the divisions for k rely on.
    const float f = std::clamp(1.0f - params.mT, 0.0f, 0.99f);
    const float g = std::clamp(params.mG, 0.0f, 0.99f);
    mSplit = b;
    if (params.mForm == 0) {
        // This k gives both rows the same slope at b, so the curve has no kink there. With a = 0,
        // b = 0.5, d = 1, f = 0.5 and g = 0 it is 0.25 / 0.75, a third.
        const float k = (b - a) * (1 - f) / ((b - a) * (1 - f) + (d - b) * (1 - g));
        SetCurveRow(mCoefficients[0], k * (1 - f), k * a * (f - 1), -f, b - (1 - f) * a);
        SetCurveRow(mCoefficients[1], k * g + 1 - k, k * d * (1 - g) - b, g, (1 - g) * d - b);
    } else {
        const float k = (b - a) * (1 - g) / ((d - b) * (1 - f) + (b - a) * (1 - g));
        SetCurveRow(mCoefficients[0], k, -k * a, f, (1 - f) * b - a);
        SetCurveRow(mCoefficients[1], (1 - k) * (1 - g) - k * g, k * d - (1 - g) * b, -g, d - (1 - g) * b);
    }
}

float RationalCurve::Evaluate(float x) const {
    // An unbuilt curve has zero coefficients and a split of FLT_MAX, so an ordinary x takes row 0
    // and yields 0.
    const bool second = x >= mSplit;
    const float* c = mCoefficients[second ? 1 : 0];
    // The denominator is positive from the start to the end; past a pole (far below the start
    // in form 0, beyond the end in form 1) the curve has left [start, end], so it is 0 or 1.
    const float denominator = x * c[2] + c[3];
    if (denominator <= 0.0f)
        return second ? 1.0f : 0.0f;
    return std::clamp((x * c[0] + c[1]) / denominator, 0.0f, 1.0f);
}

float RationalCurve::EvaluateLazy(float x, const RationalCurveParams& params) {
    if (!IsBuilt())
        Build(params);
    return Evaluate(x);
}

void RationalCurve::Build3(RationalCurve curves[3], const RationalCurveParams3& params) {
    for (int i = 0; i < 3; ++i)
        curves[i].Build(Channel(params, i));
}

Vector4 RationalCurve::Evaluate3(const Vector4& colour, const RationalCurve curves[3]) {
    return Vector4(curves[0].Evaluate(colour.x), curves[1].Evaluate(colour.y), curves[2].Evaluate(colour.z), colour.w);
}

Vector4 RationalCurve::Evaluate3Lazy(const Vector4& colour, const RationalCurveParams3& params,
                                     RationalCurve curves[3]) {
    for (int i = 0; i < 3; ++i) {
        if (!curves[i].IsBuilt())
            curves[i].Build(Channel(params, i));
    }
    return Evaluate3(colour, curves);
}
