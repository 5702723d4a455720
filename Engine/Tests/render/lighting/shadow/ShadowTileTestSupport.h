#pragma once
// A camera whose view space is world space (looking down -z), with a known field of view, for
// the tile grid and shadow grid tests.
#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "scene/world/Camera.h"

namespace shadow_tile_test {

// Near 1, far 100, aspect 2, a vertical view angle of about 90 degrees; world x, y are view
// x, y and world -z is depth.
inline void SetUpTileCamera(Camera& camera) {
    camera.SetHFOV(120.0f);
    Matrix4 world;  // turned half round y: +z of the camera row looks down world -z
    world.m[0][0] = -1.0f;
    world.m[2][2] = -1.0f;
    camera.SetWorldMatrix(world);
    camera.SetAspectRatio(2.0f);
    camera.SetNearClip(1.0f);
    camera.SetFarClip(100.0f);
}

// A world point at tiling position (x, y, depth).
inline Vector3 TilePoint(float x, float y, float depth) { return Vector3{x, y, -depth}; }

inline float TanHalfFov(const Camera& camera) { return std::tan(camera.GetVerticalFOV() * 0.5f); }

// Whether the result's footprint on a 20 x 10 grid of SetUpTileCamera's view holds the tiling
// point (x, y, depth).
inline bool FootprintHolds(const ShadowGridResult& result, const Camera& camera, float x, float y, float depth) {
    const float halfHeight = depth * TanHalfFov(camera), tile = 2 * halfHeight / 10;
    const float column = std::floor((x + 2 * halfHeight) / tile), row = std::floor((y + halfHeight) / tile);
    if (column < 0 || column >= 20 || row < 0 || row >= 10)
        return false;
    const ShadowGridResult::TileBounds& bounds = result.GetTileBounds(int32_t(column) + int32_t(row) * 20);
    const float fx = (x + 2 * halfHeight) / tile - column, fy = (y + halfHeight) / tile - row;
    return !bounds.IsEmpty() && bounds.mXMin <= fx && fx <= bounds.mXMax && bounds.mYMin <= fy && fy <= bounds.mYMax &&
           bounds.mDepthMin <= depth && depth <= bounds.mDepthMax;
}

}  // namespace shadow_tile_test
