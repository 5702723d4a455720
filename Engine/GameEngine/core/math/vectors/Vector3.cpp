/*
 * Holds the Vector3 operations that need a square root, a finiteness test or the full Quaternion
 * type; Normalize and SetLength share one minimum squared length below which no real length is
 * used.
 */
#include "core/math/vectors/Vector3.h"

#include <cmath>

#include "core/math/vectors/Quaternion.h"

float Vector3::Length() const { return std::sqrt(LengthSquared()); }

bool Vector3::IsValid() const {
    return std::isfinite(x) && std::fabs(x) < 1e30f && std::isfinite(y) && std::fabs(y) < 1e30f &&
           std::isfinite(z) && std::fabs(z) < 1e30f;
}

void Vector3::Normalize() {
    const float lengthSquared = LengthSquared();
    if (lengthSquared < kNormalizeMinLengthSquared)
        return;
    const float length = std::sqrt(lengthSquared);
    x /= length;
    y /= length;
    z /= length;
}

Vector3 Vector3::Normalized() const {
    Vector3 v = *this;
    v.Normalize();
    return v;
}

float Vector3::SetLength(float length) {
    const float lengthSquared = LengthSquared();
    // (0, 3, 4) set to length 10 has previous 5, so it is scaled by 2 to (0, 6, 8).
    const float previous = lengthSquared < kNormalizeMinLengthSquared ? 1.0f : std::sqrt(lengthSquared);
    *this *= length / previous;
    return previous;
}

Vector3& Vector3::RotateByQuaternion(const Quaternion& q) {
    *this = q * *this;
    return *this;
}
