#pragma once
// A direction and distance in polar form: radius mR, polar angle mTheta and azimuth mPhi (in
// radians). The default is the unit radius with both angles 0.
#include "core/text/MetaTypeName.h"

struct Vector3;

struct Polar {
    float mR = 1.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    constexpr Polar() = default;
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}

    constexpr bool operator==(const Polar&) const = default;

    // mR is the length (1 when the squared length is below 1e-20), mTheta the angle about +Y
    // from +Z, mPhi the elevation (positive below the horizon, as the engine measures it).
    static Polar FromVector3(const Vector3& v);
    // (0, 0, mR) turned by mPhi about +X, then by mTheta about +Y: the inverse of FromVector3.
    Vector3 ToVector3() const;
};

KV_META_CLASS_NAME(Polar)
