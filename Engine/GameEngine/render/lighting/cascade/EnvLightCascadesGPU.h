#pragma once
// Cascaded shadow maps of a directional key light at technique level 0, placed on the GPU:
// one master camera fitted round the whole shadowed depth range, a compute pass (effect 105
// with the frame's depth reduction, else 106) that splits the range, fits each cascade's
// orthographic box inside the master camera's view and writes the cascades' records and the
// blur dispatches; the casters culled once against the master camera and drawn once, one
// instance a cascade, into a cascade atlas (one column a cascade); then each cascade's column
// converted to EVSM texels in its region of the shadow cache, blurred by the width the compute
// pass picked, and the regions' mips made again. The CPU reads nothing back. Main thread,
// while the frame is built; what is drawn lives on the frame heap, the two small GPU buffers
// of a light are kept from frame to frame while the light casts.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class Camera;
class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderView;
struct CascadeShadowState;
struct EnvLightShadowData;
struct GFXPlatformBuffer;
struct LightEnvParams;
struct SceneRenderObjectEntry;

struct EnvLightCascadeGPUFrame {
    FrameLightingData* mpRecord = nullptr;  // the casters, the level and the cache target
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpLightAssignment = nullptr;  // the main view's light-assignment view
    Camera* mpViewer = nullptr;
    SceneRenderObjectEntry* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    Vector3 mSceneMin, mSceneMax;
    float mMinDistance = 0.0f;  // the scene's shadow distances; 0 leaves the camera's
    float mMaxDistance = 0.0f;
    bool mbAutoDepthBounds = false;  // "LightEnv Shadow Auto Depth Bounds"
};

struct EnvLightCascadeGPUResult {
    bool mbShadowed = false;  // the light has its cache regions this frame
    int32_t mCascades = 0;
    int32_t mAtlas = -1;
    int32_t mPlacementEffect = -1;  // 105 or 106
    int32_t mConversions = 0;       // cascades converted (a soft light's with all four blur widths)
    RenderView* mpShadowView = nullptr;   // the instanced shadow view
    RenderView* mpConvertView = nullptr;  // "Convert EVSM <light>"
    const GFXPlatformBuffer* mpCascadeBuffer = nullptr;  // count x 7 elements of 24 bytes
    const GFXPlatformBuffer* mpIndirect = nullptr;       // count x 24 dispatch words
};

// The cascades' record of a cascade buffer, as the placement writes it (24-byte elements):
// elements 0-2 the world-to-cascade matrix's rows 0-1, 2-3, 4 ... as four float4 rows (x and y
// over the cascade's box in -1..1, z the depth in 0..1), then the cascade's near and far
// distance, the blur width and the box's half width; the rest spare.
constexpr uint32_t kEnvLightCascadeElements = 7;
constexpr uint32_t kEnvLightCascadeElementBytes = 24;
constexpr uint32_t kEnvLightCascadeDispatchWords = 24;  // 4 blur widths x 2 passes x 3 counts

// The cascades of `light` (turned to `direction`) at level 0, the regions kept in `state`,
// the regions and far distances into `out`. No shadow without a light-assignment view, a
// shadow cache or cascades of the light's quality, or when a region cannot be had.
EnvLightCascadeGPUResult RenderEnvLightCascadesGPU(const EnvLightCascadeGPUFrame& frame, const LightEnvParams& light,
                                                   const Vector3& direction, CascadeShadowState& state,
                                                   EnvLightShadowData& out, const char* name);

// The kept GPU buffers of every light go (renderer shutdown, tests); their count.
void ReleaseEnvLightCascadeBuffers();
int32_t GetEnvLightCascadeBufferCount();
