#pragma once
// The deferred shadows of point and spot lights at the lowest technique level: each light of
// the frame's deferred-light list (the lights the set-up gave a stationary layer) draws its
// casters into a 1024-square map of its own, then writes its shadow factor into the channel
// of the screen's light-shadow target its layer names, over its light volume (the renderer's
// sphere for a point light, its cone for a spot light). The volume's far faces first mark the
// light's pixels (stencil bit 7, kept to the light's groups); the near faces then shade them,
// or, with the camera inside the volume, the far faces without a depth test. A light with a
// static shadow texture applies it on the pixels that take static shadows (bit 5); a last
// draw clears bit 7 for the next light. Main thread, while the frame is built.
#include <cstdint>

struct DeferredShadowCascadeInput;

struct DeferredLocalLightResult {
    int32_t mLights = 0;       // lights that drew their volume
    int32_t mApplyDraws = 0;   // apply draws of dynamic and static maps
    uint64_t mNextSortKey = 0;
};

// Adds the passes "Apply Deferred Light <name>" for the record's deferred-light list into the
// input's view. With `clearTarget` the first pass clears the light-shadow target to lit (no
// directional light's cascade did).
DeferredLocalLightResult ApplyDeferredLights(const DeferredShadowCascadeInput& input, bool clearTarget);

// The camera's near plane reaches into the light's volume (radius x 1.05 round its position).
class Camera;
struct LightEnvParams;
bool IsCameraInsideLightVolume(Camera& viewer, const LightEnvParams& light);
