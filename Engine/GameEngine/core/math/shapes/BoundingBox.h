#pragma once
// Axis-aligned box given by its minimum and maximum corners; zero by default.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;

    // Grows the box to hold `p`: each minimum takes the smaller coordinate, each maximum the
    // larger.
    void Extend(const Vector3& p) {
        mMin = {p.x < mMin.x ? p.x : mMin.x, p.y < mMin.y ? p.y : mMin.y, p.z < mMin.z ? p.z : mMin.z};
        mMax = {p.x > mMax.x ? p.x : mMax.x, p.y > mMax.y ? p.y : mMax.y, p.z > mMax.z ? p.z : mMax.z};
    }

    // Outcode of a point: bit 4 when x < min.x, 8 when x > max.x, 2 when y < min.y, 1 when
    // y > max.y, 0x10 when z < min.z, 0x20 when z > max.z; 0 inside (boundary included).
    uint32_t GetOutcode(const Vector3& p) const;

    // Whether the segment a-b meets one of the faces that `code` selects (outcode bits: the
    // exclusive-or of the two ends' outcodes) inside that face's rectangle, edges included.
    bool SegmentCrossesFaces(const Vector3& a, const Vector3& b, uint32_t code) const;

    // Whether the triangle a, b, c touches the box: outcodes first, then the triangle's edges
    // against the faces, then the box's four main diagonals against the triangle.
    bool IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const;
};
