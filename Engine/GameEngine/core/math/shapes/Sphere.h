#pragma once
// Bounding sphere; zero by default.
#include "core/math/vectors/Vector3.h"

struct Sphere {
    Vector3 mCenter;
    float mRadius = 0.0f;
};
