#include "core/math/vectors/Polar.h"

#include <cmath>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

Polar Polar::FromVector3(const Vector3& v) {
    const float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
    const float r = lengthSquared < kNormalizeMinLengthSquared ? 1.0f : std::sqrt(lengthSquared);
    // asin of a ratio that rounding pushed past 1 would be NaN.
    const float sine = std::fmin(1.0f, std::fmax(-1.0f, v.y / r));
    return Polar(r, std::atan2(v.x / r, v.z / r), -std::asin(sine));
}

Vector3 Polar::ToVector3() const {
    // About +X: FromVector3 measures mPhi downwards, and Vector3::RotateByQuaternion turns
    // counter-clockwise, so this is the turn that gives FromVector3's vector back.
    Quaternion elevation(Vector3(1.0f, 0.0f, 0.0f), mPhi);
    elevation.Normalize();
    Quaternion heading(Vector3(0.0f, 1.0f, 0.0f), mTheta);
    heading.Normalize();
    Vector3 v(0.0f, 0.0f, mR);
    v.RotateByQuaternion(elevation);
    v.RotateByQuaternion(heading);
    return v;
}
