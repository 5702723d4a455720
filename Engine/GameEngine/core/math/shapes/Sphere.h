#pragma once
// Bounding sphere; zero by default. A radius of exactly 0 is an empty sphere: it encloses
// nothing, and merging it changes nothing.
#include "core/math/vectors/Vector3.h"

struct Sphere {
    Vector3 mCenter;
    float mRadius = 0.0f;

    // Grows this sphere in place to enclose `other` as well and returns it. An empty sphere,
    // or one inside the other within a relative tolerance of 0.0001 (d + r <= 1.0001 R), takes
    // the other; an empty other, or one inside this, changes nothing; otherwise the result is
    // the smallest sphere around both.
    Sphere& Merge(const Sphere& other);
};
