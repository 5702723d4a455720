#pragma once
// Rotation quaternion: vector part x, y, z first, scalar w last; the identity is (0, 0, 0, 1).
// A rotation by angle a about unit axis n is (n sin(a/2), cos(a/2)), right-handed. The product
// a * b rotates by b first, then by a.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static const Quaternion kIdentity;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // Rotation by `angle` radians about the unit vector `axis`.
    Quaternion(const Vector3& axis, float angle);
    // The rotation of a rotation vector (axis times angle): FromRotationVector.
    explicit Quaternion(const Vector3& rotationVector);

    constexpr bool operator==(const Quaternion&) const = default;

    // Hamilton product with this on the left.
    constexpr Quaternion operator*(const Quaternion& b) const {
        return {w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y + y * b.w + z * b.x - x * b.z,
                w * b.z + z * b.w + x * b.y - y * b.x,
                w * b.w - x * b.x - y * b.y - z * b.z};
    }
    // this = this * b.
    constexpr Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }

    // Rotates v by this unit quaternion: t = 2 (xyz x v); v' = v + w t + xyz x t.
    constexpr Vector3 operator*(const Vector3& v) const {
        const Vector3 axis(x, y, z);
        const Vector3 t = Vector3::Cross(axis, v) * 2.0f;
        return v + t * w + Vector3::Cross(axis, t);
    }

    constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    constexpr float LengthSquared() const { return Dot(*this, *this); }

    // Divides all four components by the length; when the squared length is below 1e-20 the
    // quaternion becomes the identity.
    void Normalize();

    // Normalised linear blend: with s = 1 when dot(q1, q2) >= 0 and -1 otherwise,
    // out = normalise(s q1 + (q2 - s q1) t). t is not clamped. `out` may alias an input.
    static void Nlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);

    // Spherical blend along the shorter arc (`to` negated when the dot product is negative);
    // plain weights 1 - t and t when 1 - dot is at most 1e-6. The result is not normalised
    // and t is not clamped (t = 2 extrapolates). t = 0 gives `from` exactly. `out` may alias.
    static void Slerp(Quaternion& out, const Quaternion& from, const Quaternion& to, float t);

    // Sets the rotation qY * qZ * qX from angles in radians about X, Y and Z, normalised.
    void SetEuler(float angleX, float angleY, float angleZ);
    // The angles about X, Y and Z that SetEuler would take; at the poles (|xy + zw| above
    // 0.499 of the squared length) the answer is (0, +-2 atan2(x, w), +-pi/2).
    Vector3 GetEuler() const;

    // Sets the rotation that turns +Z to the unit direction d (yaw atan2(d.x, d.z), pitch
    // -asin(d.y), no roll). Leaves the quaternion unchanged when |d| is not within 1e-6 of 1.
    void SetDirection(const Vector3& direction);

    // The Z*Y*X convention: qZ(z) * qY(y) * qX(x), computed in double and normalised.
    void SetEulerZYX(float angleX, float angleY, float angleZ);
    // The angles SetEulerZYX would take; at the poles (|wy - zx| above 0.49999 of the squared
    // length) the answer is (2 atan2(x, w), +-pi/2, 0). A zero quaternion gives (0, 0, 0).
    Vector3 GetEulerZYX() const;
    // As SetDirection, through SetEulerZYX.
    void SetDirectionZYX(const Vector3& direction);

    // True when the length lies in [0.95, 1.05].
    bool IsNormalized() const;
    // True when `other` (or its negation, whichever is nearer) lies within a distance that
    // grows with `tolerance`: (0.0002618 tolerance)^2 above the squared distance.
    bool IsClose(const Quaternion& other, float tolerance) const;
    // True when a and b turn each of -X, +Y and +Z to directions at most 89 degrees apart.
    static bool IsSimilarOrientation(const Quaternion& a, const Quaternion& b);

    // The rotation's angle 2 acos(w) and unit axis; the axis of a rotation within 1e-6 of 0
    // (or of a full turn) is (1, 0, 0).
    void GetAxisAngle(Vector3& axis, float& angle) const;
    // Sets the rotation of axis times angle (the angle is the vector's length).
    void FromRotationVector(const Vector3& rotationVector);
    // Axis times angle; (0, 0, 0) when the vector part is shorter than 0.001.
    Vector3 ToRotationVector() const;
    // The shortest turn from unit vector a to unit vector b: the identity when a . b >= 1;
    // (a x b) / s with w = s / 2, s = sqrt(2 (1 + a . b)), normalised, while a . b >= -0.999999;
    // for opposite vectors a half turn about a x (1, 0, 0) (a x (0, 1, 0) when that is shorter
    // than 0.001) with w = -4.371139e-8.
    static Quaternion ShortestArcUnit(const Vector3& a, const Vector3& b);

    // Cubic blend between keys[1] and keys[2] (uniform Catmull-Rom from normalised blends);
    // t is clamped to [0, 1].
    static void CatmullRom(const Quaternion (&keys)[4], Quaternion& out, float t);

    // The rotation in one 32-bit word: bits 0-2 the signs of x, y and z, bits 3-13 w as
    // trunc(sqrt(1 - w) * 2047), bits 14-31 the direction of (|x|, |y|, |z|) as an index d^2 + p
    // on rings d = 0..510 (the angle in the xy plane) of 2d + 1 positions p (the elevation).
    // A normalised copy is packed, negated first when w < 0 (q and -q are one rotation); the
    // quaternion itself is left as it is, so that writing a value never changes the value.
    uint32_t Compress32() const;
    // The rotation of a packed word; a w field of 0 gives the identity.
    static Quaternion Decompress32(uint32_t word);
    // The rotation in one 64-bit word: bits 0-3 the signs of x, y, z and w, bits 4-15 w as
    // trunc(sqrt(1 - |w|) * 4095), bits 16-63 the direction of (|x|, |y|, |z|) as an index
    // d^2 + p on rings d = 0..65534 (the pitch) of 2d + 1 positions p (the yaw). q and -q give
    // different words.
    uint64_t Compress64() const;
    // The rotation of a 64-bit word, normalised; a w field of 0 gives (0, 0, 0, +-1).
    static Quaternion Decompress64(uint64_t word);
};

inline constexpr Quaternion Quaternion::kIdentity{};

// Quaternion::Slerp with its arguments in (from, to, t, out) order.
void QuatSlerp(const Quaternion& from, const Quaternion& to, float t, Quaternion& out);
