#pragma once
// Cascaded shadow maps of a directional key light at technique levels 1 and 2: the light's
// depth range split on the CPU, one camera fitted round each cascade's slice of the viewing
// frustum, and each cascade drawn by the casters it touches straight into a whole slice of the
// shadow cache (cascade i into slice i). The frame's shadow record of the light says where
// each cascade lies, its texture matrix and its far distance. A slice used this frame by one
// light is not taken by another: a second directional light casts no shadow. Main thread,
// while the frame is built; everything drawn lives on the frame heap.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class Camera;
class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderView;
struct CascadeShadowState;
struct EnvLightShadowData;
struct LightEnvParams;
struct SceneRenderObjectEntry;

// What the cascades of one frame and view draw with.
struct EnvLightCascadeFrame {
    FrameLightingData* mpRecord = nullptr;  // the casters' records, the level and the cache target
    LinearHeap* mpHeap = nullptr;
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpParent = nullptr;  // the frame's environment-light shadow view
    Camera* mpViewer = nullptr;
    SceneRenderObjectEntry* mpObjects = nullptr;  // the scene's object entries
    int32_t mObjectCount = 0;
    Vector3 mSceneMin, mSceneMax;  // the box the cascade cameras are fitted to
    float mMinDistance = 0.0f;     // the scene's shadow distances; 0 leaves the camera's
    float mMaxDistance = 0.0f;
    bool mbSeparateDepth = false;  // colour cache slices with a transient depth buffer
};

struct EnvLightCascadeResult {
    bool mbShadowed = false;  // the light has its cache slices this frame
    int32_t mViews = 0;       // cascade shadow views made
};

constexpr int32_t kEnvLightCascadeResolution = 1024;

// The cascades of `light` (turned to `direction`) into `out`, the slices kept in `state`. No
// shadow (`out` with count 0 and every slot freed) when the light's quality has no cascades,
// the frame has no shadow cache, or a slice is in use this frame by another light.
EnvLightCascadeResult RenderEnvLightCascades(const EnvLightCascadeFrame& frame, const LightEnvParams& light,
                                             const Vector3& direction, CascadeShadowState& state,
                                             EnvLightShadowData& out, const char* name);
