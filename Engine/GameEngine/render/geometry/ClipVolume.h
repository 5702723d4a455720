#pragma once
// A convex volume of up to eight planes (a point p is inside when n · p + d ≥ 0 for every
// plane), with the routines that fill it from a box swept along a direction or from a square
// pyramid, and that clip a box by it to bound what lies inside. Lights use it to find which
// boxes they can reach.
//
// Box corners are numbered by the signs of their coordinates about the box centre:
// 0 (-,-,-) 1 (-,-,+) 2 (-,+,+) 3 (-,+,-) 4 (+,-,-) 5 (+,-,+) 6 (+,+,+) 7 (+,+,-).
#include <cstdint>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

struct ClipVolume {
    static constexpr int32_t kMaxPlanes = 8;

    Vector4 mPlanes[kMaxPlanes];  // normal x, y, z and d
    int32_t mPlaneCount = 0;

    void Clear() { mPlaneCount = 0; }
    // Appends one plane per silhouette edge of the box seen along `direction`: the plane
    // through the edge that contains the direction (scaled by `scale`), facing inwards. Planes
    // past the eighth are dropped.
    void AddBoxSweepPlanes(const Vector3 corners[8], const Vector3& direction, float scale);
    // Exactly four planes through the origin bounding the square pyramid
    // |x| ≤ z tan(angle / 2), |y| ≤ z tan(angle / 2), carried into place by `transform`.
    void SetPyramid(const Transform& transform, float angle);
    // Clips the box by every plane; true when some of it lies inside, with `pOutBounds` the
    // bounding box of that part. False leaves `pOutBounds` empty (minimum above maximum).
    bool ClipBoxBounds(const Vector3 corners[8], BoundingBox* pOutBounds) const;
};
