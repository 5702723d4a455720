#pragma once
// A direction and distance in polar form: radius mR, polar angle mTheta and azimuth mPhi (in
// radians). The default is the unit radius with both angles 0.
#include "core/MetaTypeName.h"

struct Polar {
    float mR = 1.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    constexpr Polar() = default;
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}

    constexpr bool operator==(const Polar&) const = default;
};

KV_META_CLASS_NAME(Polar)
