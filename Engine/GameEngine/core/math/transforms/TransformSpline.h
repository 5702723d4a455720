#pragma once
// The uniform Catmull-Rom curve pieces of positions and transforms, shared by keyframed,
// compressed and skeleton-pose evaluation, location keys and particle paths. A segment runs
// from the second control value (t = 0) to the third (t = 1); the first and fourth shape it.
// Evaluation and derivatives clamp t to [0, 1]. The position cubic also carries the Hermite
// curves of walk paths (SetupHermite).
#include "core/math/vectors/Quaternion.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"

// The cubic coefficients of a position curve: c3 t^3 + c2 t^2 + c1 t + c0.
struct Vector3Spline {
    Vector3 c3;
    Vector3 c2;
    Vector3 c1;
    Vector3 c0;

    Vector3Spline() = default;
    Vector3Spline(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) { Setup(p0, p1, p2, p3); }

    // The coefficients through four points, each the full sum of four weighted points (zero
    // weights included, so a non-finite outer point spreads into every coefficient).
    void Setup(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3);
    // The cubic Hermite curve from p0 (t = 0) to p1 (t = 1) with tangents t0 and t1.
    void SetupHermite(const Vector3& p0, const Vector3& p1, const Vector3& t0, const Vector3& t1);
    Vector3 Evaluate(float t) const;
    // (3 c3 t + 2 c2) t + c1.
    Vector3 Derivative(float t) const;
};

// A curve through four transforms: the rotations blend by the pyramid of normalised blends,
// the translations follow a Vector3Spline.
class TransformSpline {
public:
    TransformSpline(const Transform& x0, const Transform& x1, const Transform& x2, const Transform& x3)
        : mRotations{x0.mRot, x1.mRot, x2.mRot, x3.mRot}, mTranslation(x0.mTrans, x1.mTrans, x2.mTrans, x3.mTrans) {}

    Transform Evaluate(float t) const { return {QuaternionCatmullRom(mRotations, t), mTranslation.Evaluate(t)}; }
    // The cubic-derivative formula applied to the four rotations as if they were the
    // coefficients: (3 q0 t + 2 q1) t + q2, not normalised.
    Quaternion RotationDerivative(float t) const;
    Vector3 TranslationDerivative(float t) const { return mTranslation.Derivative(t); }

    // The rotation curve through four rotations at t (clamped to [0, 1]): blends q0-q1 at
    // t + 1, q1-q2 at t and q2-q3 at t - 1, those pairwise at (t + 1) / 2 and t / 2, then
    // those two at t, each blend normalised along the shorter arc.
    static Quaternion QuaternionCatmullRom(const Quaternion (&rotations)[4], float t);

private:
    Quaternion mRotations[4];
    Vector3Spline mTranslation;
};

// t clamped to [0, 1]; a t that is not >= 0 (NaN included) becomes 0.
inline float ClampCurveParameter(float t) {
    if (!(t >= 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}
