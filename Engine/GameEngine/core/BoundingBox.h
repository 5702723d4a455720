#pragma once
// Axis-aligned box given by its minimum and maximum corners; zero by default.
#include "core/Vector3.h"

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;
};
