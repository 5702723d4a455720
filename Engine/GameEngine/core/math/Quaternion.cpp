/*
 * Builds, blends and converts rotation quaternions, and packs them into 32 bits. SetDirection
 * works through SetEuler, and GetEuler undoes SetEuler's axis order, so those formulas must change
 * together. Nlerp, SetEuler and Pack32 rely on Normalize, while Slerp and Unpack32 return what
 * they compute. Pack32 and Unpack32 must agree on the bit layout, the ring count and the scale of
 * w.
 */
#include "core/math/Quaternion.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kSlerpLinearThreshold = 1e-6f;
constexpr float kEulerPoleTest = 0.499f;
}  // namespace

// The axis must have unit length, since the result is not normalised here.
Quaternion::Quaternion(const Vector3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(angle * 0.5f);
}

void Quaternion::Normalize() {
    const float lengthSquared = LengthSquared();
    // Written as a negated test so that a NaN length also ends in the identity.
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
    // q and -q are the same rotation; flipping q1 when the dot product is negative makes the blend
    // take the shorter way.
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
    // For nearly equal rotations sinTheta approaches zero, so the linear weights stay. This also
    // keeps acos away from a cosine that rounding has pushed above 1.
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
    // The product qY * qZ * qX written out: the turn about X applies first, then Z, then Y.
    w = cz * cy * cx - sz * sy * sx;
    x = cz * cy * sx + sz * sy * cx;
    y = sz * cy * sx + cz * sy * cx;
    z = sz * cy * cx - cz * sy * sx;
    Normalize();
}

Vector3 Quaternion::GetEuler() const {
    const float s = LengthSquared();
    // For a unit quaternion this is half the sine of the Z angle. Scaling the limits by s lets
    // other lengths work too. The limit 0.499 is reached at about 86.4 degrees; beyond it X and Y
    // turn about nearly the same axis, so X is reported as 0 and Y takes the whole turn.
    const float test = x * y + z * w;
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
    // A direction that is not of unit length, or is NaN, leaves the quaternion unchanged.
    if (!(length >= 1.0f - 1e-6f && length <= 1.0f + 1e-6f))
        return;
    // A unit vector within the tolerance may carry |y| a hair above 1: keep asin defined.
    const float y = std::fmin(1.0f, std::fmax(-1.0f, direction.y));
    // Turns +Z onto the direction without roll: (1, 0, 0) gives a Y angle of 90 degrees.
    SetEuler(-std::asin(y), std::atan2(direction.x, direction.z), 0.0f);
}

namespace {

constexpr float kDegreesPerRadian = 57.295779513f;
constexpr float kRadiansPerDegree = 0.0174532925f;
// The largest index is 510 * 510 + 1020 = 261120, which fits the 18 bits kept for it.
constexpr int32_t kPackRings = 510;

// The sine series of the packed form, capped at 1.
float PackedSine(float x) {
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-0.166666567f + x2 * (0.0083322078f + x2 * -0.000195168948f)));
    return s > 1.0f ? 1.0f : s;
}

}  // namespace

// Bits 0 to 2 hold the signs of x, y and z, bits 3 to 13 hold w, and bits 14 to 31 the direction
// of the vector part.
uint32_t Quaternion::Pack32() const {
    Quaternion q = *this;
    q.Normalize();
    // With w never negative, its sign needs no bit and 1 - w stays within 0 to 1.
    if (q.w < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    uint32_t word = (q.x < 0.0f ? 1u : 0u) | (q.y < 0.0f ? 2u : 0u) | (q.z < 0.0f ? 4u : 0u);
    const float wLeft = 1.0f - q.w;
    // The square root gives finer steps near w = 1, where rotations are small. For w = 0.75 it
    // stores 1023, which unpacks to about 0.7502.
    const auto wq = static_cast<uint32_t>(std::sqrt(wLeft > 0.0f ? wLeft : 0.0f) * 2047.0f);
    Vector3 direction(std::fabs(q.x), std::fabs(q.y), std::fabs(q.z));
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    const float length = lengthSquared < 1e-20f ? 1.0f : std::sqrt(lengthSquared);
    direction = direction * (1.0f / length);
    int32_t ring = 0;
    int32_t position = 0;
    if (lengthSquared >= 1e-20f) {
        const float plane = std::fabs(std::atan2(direction.y, direction.x)) * kDegreesPerRadian;
        // Ring r owns the 2r + 1 indices from r * r up to r * r + 2r. A plane angle of 50 degrees
        // gives ring 510 - 283 = 227; an elevation of 30 degrees gives position 151, so the index
        // is 51529 + 151 = 51680.
        ring = kPackRings - static_cast<int32_t>(plane / 90.0f * static_cast<float>(kPackRings));
        const float z = direction.z > 1.0f ? 1.0f : direction.z;
        const float elevation = std::fabs(std::asin(z)) * kDegreesPerRadian;
        position = static_cast<int32_t>(elevation / 90.0f * static_cast<float>(2 * ring));
    }
    const auto index = static_cast<uint32_t>(ring * ring + position);
    return word | (wq & 0x7FFu) << 3 | (index & 0x3FFFFu) << 14;
}

Quaternion Quaternion::Unpack32(uint32_t word) {
    const uint32_t wq = (word >> 3) & 0x7FFu;
    if (wq == 0)
        return kIdentity;
    const float scaled = static_cast<float>(wq) * 0.000488519785f;
    const float w = 1.0f - scaled * scaled;
    const float length = std::sqrt(std::fmax(0.0f, 1.0f - w * w));
    const uint32_t index = word >> 14;
    // The position never exceeds twice the ring, so the index stays below the next square and the
    // floored root gives the ring back: 51680 yields 227, leaving position 151.
    const auto ring = static_cast<uint32_t>(std::floor(std::sqrt(static_cast<float>(index))));
    const uint32_t position = index - ring * ring;
    // This is Pack32's elevation, and polar below is its plane angle. Ring 0 has a single position
    // and would divide by zero.
    const float azimuth = 2.0f * static_cast<float>(ring) - 1e-6f >= 0.0f
                              ? static_cast<float>(position) / (2.0f * static_cast<float>(ring)) * 90.0f
                              : 0.0f;
    const float polar = static_cast<float>(kPackRings - static_cast<int32_t>(ring)) / kPackRings * 90.0f;
    const float sa = PackedSine(azimuth * kRadiansPerDegree);
    const float sp = PackedSine(polar * kRadiansPerDegree);
    const float ca = std::sqrt(std::fmax(0.0f, 1.0f - sa * sa));
    const float cp = std::sqrt(std::fmax(0.0f, 1.0f - sp * sp));
    // The vector part gets the length that makes the quaternion unit again, given w.
    Quaternion q(cp * ca * length, sp * ca * length, sa * length, w);
    if ((word & 1u) != 0)
        q.x = -q.x;
    if ((word & 2u) != 0)
        q.y = -q.y;
    if ((word & 4u) != 0)
        q.z = -q.z;
    return q;
}
