/*
 * Builds rotations from an axis and angle, Euler angles or a direction, blends them and reads
 * Euler angles back, all in radians. SetDirection goes through SetEuler; SetEuler and Nlerp end in
 * Normalize, while the axis constructor and Slerp store what they compute and so rely on unit
 * inputs.
 */
#include "core/Quaternion.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kSlerpLinearThreshold = 1e-6f;
constexpr float kEulerPoleTest = 0.499f;
}  // namespace

Quaternion::Quaternion(const Vector3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(angle * 0.5f);
}

void Quaternion::Normalize() {
    const float lengthSquared = LengthSquared();
    // The negated >= also catches a NaN length, which ends as the identity.
    if (!(lengthSquared >= kNormalizeMinLengthSquared)) {
        *this = kIdentity;
        return;
    }
    const float length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void Quaternion::Nlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t) {
    // q and -q are the same rotation, so flipping q1 on a negative dot product takes the shorter
    // arc.
    const float s = Dot(q1, q2) >= 0.0f ? 1.0f : -1.0f;
    const Quaternion a(q1.x * s, q1.y * s, q1.z * s, q1.w * s);
    out = Quaternion(a.x + (q2.x - a.x) * t, a.y + (q2.y - a.y) * t, a.z + (q2.z - a.z) * t,
                     a.w + (q2.w - a.w) * t);
    out.Normalize();
}

void Quaternion::Slerp(Quaternion& out, const Quaternion& from, const Quaternion& to, float t) {
    float cosine = Dot(from, to);
    Quaternion target = to;
    if (cosine < 0.0f) {
        cosine = -cosine;
        target = Quaternion(-to.x, -to.y, -to.z, -to.w);
    }
    float weightFrom = 1.0f - t;
    float weightTo = t;
    // Nearly equal inputs keep the linear weights: sinTheta would be close to 0, and a cosine
    // rounded above 1 would turn acos into NaN.
    if (1.0f - cosine > kSlerpLinearThreshold) {
        const float theta = std::acos(cosine);
        const float sinTheta = std::sin(theta);
        weightFrom = std::sin((1.0f - t) * theta) / sinTheta;
        weightTo = std::sin(t * theta) / sinTheta;
    }
    const Quaternion a = from;
    out = Quaternion(weightFrom * a.x + weightTo * target.x, weightFrom * a.y + weightTo * target.y,
                     weightFrom * a.z + weightTo * target.z, weightFrom * a.w + weightTo * target.w);
}

void QuatSlerp(const Quaternion& from, const Quaternion& to, float t, Quaternion& out) {
    Quaternion::Slerp(out, from, to, t);
}

void Quaternion::SetEuler(float angleX, float angleY, float angleZ) {
    const float cx = std::cos(angleX * 0.5f), sx = std::sin(angleX * 0.5f);
    const float cy = std::cos(angleY * 0.5f), sy = std::sin(angleY * 0.5f);
    const float cz = std::cos(angleZ * 0.5f), sz = std::sin(angleZ * 0.5f);
    // The product Y * Z * X: the X turn acts first, then Z, then Y. GetEuler inverts this order.
    w = cz * cy * cx - sz * sy * sx;
    x = cz * cy * sx + sz * sy * cx;
    y = sz * cy * sx + cz * sy * cx;
    z = sz * cy * cx - cz * sy * sx;
    Normalize();
}

Vector3 Quaternion::GetEuler() const {
    const float s = LengthSquared();
    const float test = x * y + z * w;
    // Near Z = 90 degrees X and Y turn about the same axis, so X is reported as 0 and Y carries
    // the whole turn. test / s is sin(Z) / 2, so 0.499 is reached at about 86.4 degrees.
    if (test > kEulerPoleTest * s)
        return {0.0f, 2.0f * std::atan2(x, w), kPi / 2.0f};
    if (test < -kEulerPoleTest * s)
        return {0.0f, -2.0f * std::atan2(x, w), -kPi / 2.0f};
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    return {std::atan2(2.0f * x * w - 2.0f * y * z, yy - xx - zz + ww),
            std::atan2(2.0f * y * w - 2.0f * x * z, xx - yy - zz + ww),
            std::asin(2.0f * test / s)};
}

void Quaternion::SetDirection(const Vector3& direction) {
    const float length = direction.Length();
    // A non-unit or NaN direction leaves the quaternion unchanged.
    if (!(length >= 1.0f - 1e-6f && length <= 1.0f + 1e-6f))
        return;
    // A unit vector within the tolerance may carry |y| a hair above 1: keep asin defined.
    const float y = std::fmin(1.0f, std::fmax(-1.0f, direction.y));
    // Turns +Z onto the direction: (1, 0, 0) gives Y = pi/2, (0, 1, 0) gives X = -pi/2.
    SetEuler(-std::asin(y), std::atan2(direction.x, direction.z), 0.0f);
}
