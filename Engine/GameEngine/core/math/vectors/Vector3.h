#pragma once
// Three-component float vector: positions, directions and scales. All math is single
// precision. Up is +Y and forward is +Z.

struct Quaternion;

// Squared length below which a vector or quaternion is too short to normalise.
constexpr float kNormalizeMinLengthSquared = 1e-20f;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    constexpr Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3&) const = default;

    static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Right-handed cross product.
    static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    constexpr float LengthSquared() const { return Dot(*this, *this); }
    float Length() const;

    // Divides by the length when the squared length is at least 1e-20; a shorter vector (a
    // zero vector included) is left unchanged.
    void Normalize();
    Vector3 Normalized() const;

    // Scales the vector to `length` and returns its previous length. A squared length below
    // 1e-20 counts as length 1 (and is what is returned), so a zero vector stays zero.
    float SetLength(float length);

    // Each component finite and below 1e30 in magnitude, tested x, y, z in order.
    bool IsValid() const;

    // Rotates in place by a unit quaternion (no normalisation of q):
    // t = 2 (q.xyz x v); v' = v + q.w t + q.xyz x t.
    Vector3& RotateByQuaternion(const Quaternion& q);
};
