/*
 * Positions are reduced once to cubic coefficients, so a later evaluation costs only a few
 * multiplies and adds by Horner's rule. Rotations have no such coefficients: each evaluation runs
 * six normalised blends over the four quaternions. Each evaluator clamps t first, so a t outside
 * the segment gives the value or slope at its nearer end.
 */
#include "core/math/transforms/TransformSpline.h"

namespace {

// ((p0 w0 + p1 w1) + p2 w2) + p3 w3.
Vector3 Weighted(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float w0, float w1,
                 float w2, float w3) {
    return ((p0 * w0 + p1 * w1) + p2 * w2) + p3 * w3;
}

}  // namespace

void Vector3Spline::Setup(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    // At t = 1 the coefficients add up to p2 alone (p1 gets 1.5 - 2.5 + 0 + 1 = 0), and c1 = (p2 -
    // p0) / 2 is the slope at p1.
    c3 = Weighted(p0, p1, p2, p3, -0.5f, 1.5f, -1.5f, 0.5f);
    c2 = Weighted(p0, p1, p2, p3, 1.0f, -2.5f, 2.0f, -0.5f);
    c1 = Weighted(p0, p1, p2, p3, -0.5f, 0.0f, 0.5f, 0.0f);
    c0 = Weighted(p0, p1, p2, p3, 0.0f, 1.0f, 0.0f, 0.0f);
}

void Vector3Spline::SetupHermite(const Vector3& p0, const Vector3& p1, const Vector3& t0, const Vector3& t1) {
    c3 = p0 * 2.0f - p1 * 2.0f + t0 + t1;
    c2 = p0 * -3.0f + p1 * 3.0f - t0 * 2.0f - t1;
    c1 = t0;
    c0 = p0;
}

Vector3 Vector3Spline::Evaluate(float t) const {
    t = ClampCurveParameter(t);
    return ((c3 * t + c2) * t + c1) * t + c0;
}

Vector3 Vector3Spline::Derivative(float t) const {
    t = ClampCurveParameter(t);
    return (c3 * (3.0f * t) + c2 * 2.0f) * t + c1;
}

Quaternion TransformSpline::RotationDerivative(float t) const {
    t = ClampCurveParameter(t);
    const Quaternion& q0 = mRotations[0];
    const Quaternion& q1 = mRotations[1];
    const Quaternion& q2 = mRotations[2];
    auto component = [t](float a, float b, float c) { return (3.0f * a * t + 2.0f * b) * t + c; };
    return {component(q0.x, q1.x, q2.x), component(q0.y, q1.y, q2.y), component(q0.z, q1.z, q2.z),
            component(q0.w, q1.w, q2.w)};
}

Quaternion TransformSpline::QuaternionCatmullRom(const Quaternion (&p)[4], float t) {
    t = ClampCurveParameter(t);
    Quaternion a1, a2, a3, b1, b2, result;
    // For t in [0, 1] this weight runs from 1 to 2 and that of a3 from -1 to 0: both extrapolate,
    // so Nlerp must not clamp.
    Quaternion::Nlerp(a1, p[0], p[1], t + 1.0f);
    Quaternion::Nlerp(a2, p[1], p[2], t);
    Quaternion::Nlerp(a3, p[2], p[3], t - 1.0f);
    Quaternion::Nlerp(b1, a1, a2, t * 0.5f + 0.5f);
    Quaternion::Nlerp(b2, a2, a3, t * 0.5f);
    Quaternion::Nlerp(result, b1, b2, t);
    return result;
}
