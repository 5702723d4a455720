/*
 * Grows one bounding sphere to cover another by replacing, keeping or moving it.
 */
#include "core/math/shapes/Sphere.h"

Sphere& Sphere::Merge(const Sphere& other) {
    const float r = mRadius;
    const float otherRadius = other.mRadius;
    if (r == 0.0f)
        return *this = other;
    const Vector3 between = other.mCenter - mCenter;
    const float d = between.Length();
    if (d + r <= otherRadius * 1.0001f)
        return *this = other;
    if (otherRadius == 0.0f || d + otherRadius <= r * 1.0001f)
        return *this;
    // d is nonzero here. Centres 10 apart with radii 2 and 4 give t 0.6, radius 8.
    const float t = (otherRadius + d - r) * 0.5f / d;
    mCenter += between * t;
    mRadius = (d + r + otherRadius) * 0.5f;
    return *this;
}
