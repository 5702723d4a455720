#pragma once
// A camera whose view space is world space (looking down -z), with a known field of view, for
// the tile grid and shadow grid tests.
#include <cmath>

#include "core/math/transforms/Matrix4.h"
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

}  // namespace shadow_tile_test
