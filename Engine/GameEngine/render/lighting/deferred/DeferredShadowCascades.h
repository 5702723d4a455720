#pragma once
// The deferred shadow of a directional light at the lowest technique level, where meshes do
// not sample shadow maps: three cascades over the viewing camera's depth range, each drawn
// into a 1024-square map of its own, then applied by a full-screen draw into the red channel
// of the screen's light-shadow target ("eRenderTargetID_EnvLightShadows"). The draws stay on
// the light's groups through the stencil marks, and on pixels nearer than the shadow's far
// distance. Cascades are applied far to near; after a farther one its pixels lose the scratch
// bit, so a nearer cascade leaves them alone. Main thread, while the frame is built.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

class Camera;
class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderPass;
class RenderView;
struct LightShadowMapInput;
struct ShadowCasterLists;
struct LightEnvParams;
struct SceneRenderObjectEntry;

struct DeferredShadowCascadeInput {
    FrameLightingData* mpRecord = nullptr;  // the casters, the groups' stencil codes, the level
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;  // the full-screen quads' vertices and the effects
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpView = nullptr;  // the view's light-assignment view
    Camera* mpViewer = nullptr;
    SceneRenderObjectEntry* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    Vector3 mSceneMin, mSceneMax;  // the box the cascade cameras are fitted to
    float mMinDistance = 0.0f;     // the scene's shadow distances; 0 leaves the camera's
    float mMaxDistance = 0.0f;
    uint64_t mFirstSortKey = 0;
    bool mbClearTarget = true;  // the first pass drawn clears the light-shadow target to lit
};

// The fixed target the lights' shadow factors go into ("eRenderTargetID_EnvLightShadows").
constexpr int32_t kEnvLightShadowsTarget = 11;
constexpr int32_t kDeferredShadowCascadeCount = 3;
constexpr int32_t kDeferredShadowCascadeResolution = 1024;
constexpr float kDeferredShadowMaxDistance = 40.0f;

struct DeferredShadowCascadeResult {
    int32_t mCascades = 0;  // cascades applied
    uint64_t mNextSortKey = 0;
};

// The cascade ranges: [s0, s1 x 1.005], [s1, s2 x 1.005], [s2, far], with s0 = near and
// s_i = 0.6 x near x (far / near)^(i / 4) + 0.4 x (near + (far - near) x i / 4). False for
// a range that is not positive and increasing.
bool GetDeferredShadowCascadeRanges(float nearClip, float farClip, float (&pNear)[kDeferredShadowCascadeCount],
                                    float (&pFar)[kDeferredShadowCascadeCount]);

// The map input of a deferred light's own shadow map: `input`'s frame, view and objects, the
// caster `lists` seen by `cameras`, drawn for `groups` at `resolution`.
LightShadowMapInput DeferredShadowMapInput(const DeferredShadowCascadeInput& input, uint32_t groups,
                                           const ShadowCasterLists& lists, Camera* const* cameras,
                                           uint32_t cameraCount, int32_t resolution, const char* name);

// A pass of `input`'s view drawing into the light-shadow target over the scene's depth, which
// releases the linear depth (and `map`, when not -1) after it; `clearToLit` clears the target
// to 1 first. Null when the view refuses it.
RenderPass* AddLightShadowTargetPass(const DeferredShadowCascadeInput& input, int32_t map, bool clearToLit);

// Adds the passes "Apply Deferred Shadow Cascade <name> <n>" for a shadowed directional
// light (nothing for one without shadow): per cascade with casters its map, its apply draw
// (cascade 2 with the fading effect) and, beyond cascade 0, the draw clearing the scratch
// bit; the first cascade drawn also marks the light's pixels.
DeferredShadowCascadeResult ApplyDeferredShadowCascades(const DeferredShadowCascadeInput& input,
                                                        const LightEnvParams& light, const Vector3& direction,
                                                        const char* name);
