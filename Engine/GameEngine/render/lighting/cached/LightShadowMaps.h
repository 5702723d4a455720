#pragma once
// A light's cached shadow maps: the refresh rule of ShadowMapRefresh.h applied to the light's
// collected casters and kept state. The static map (drawn when a static caster comes or goes)
// goes into a target of its own, a texture the light keeps when it moves or changes; at
// technique levels 1 and 2 the dynamic map is drawn straight into the light's region of the
// shadow cache. At level 0 the dynamic map gets a transient 16-bit depth target too, and the
// maps drawn (or the kept static texture) are turned into EVSM texels through the caller's
// output pass. The state's key lists always name the casters of the maps that stand. Main
// thread, while the frame is built.
#include <cstdint>

class Camera;
class FrameRenderTargets;
class LightShadowState;
class LinearHeap;
class RenderFrame;
class RenderView;
struct RenderPassParams;
struct ShadowCacheEntry;
struct ShadowCasterLists;
struct SceneRenderObjectEntry;

struct LightShadowMapInput {
    LinearHeap* mpHeap = nullptr;
    RenderFrame* mpFrame = nullptr;  // marks a kept static texture used; may be none
    FrameRenderTargets* mpTargets = nullptr;
    RenderView* mpParent = nullptr;
    SceneRenderObjectEntry* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    int32_t mTechniqueLevel = 1;
    bool mbKeepStaticTexture = false;  // the light is not static
    float mCoverage = 0.0f;
    uint32_t mGroupMask = 0;
    LightShadowState* mpState = nullptr;  // none: only new dynamic casters draw, every frame
    const ShadowCasterLists* mpLists = nullptr;
    Camera* const* mpCameras = nullptr;
    uint32_t mCameraCount = 0;  // 1 for a spot light, 4 for a point light
    int32_t mResolution = 0;
    const ShadowCacheEntry* mpRegion = nullptr;  // the dynamic map's place in the cache
    int32_t mCacheTarget = -1;
    bool mbSeparateDepth = false;  // colour cache with a transient depth buffer
    bool mbKeepContents = false;   // the region's slice was cleared by an earlier map this frame
    const char* mpName = "";
    // Technique level 0: where the EVSM texels go (none: no conversion), the blur in texels,
    // whether the output is a slice of a texture array, the usage of the blur's intermediate
    // and the viewing camera the light's "BufferShadow" block is written for.
    const RenderPassParams* mpEVSMOutput = nullptr;
    float mBlurWidth = 0.0f;
    bool mbEVSMToArray = false;
    int32_t mShadowUsage = 0;
    Camera* mpViewer = nullptr;
};

struct LightShadowMapResult {
    bool mbRendered = false;
    int32_t mStaticTarget = -1;  // the static map's target when it was drawn this frame
    int32_t mStaticViews = 0;
    int32_t mDynamicViews = 0;
    int32_t mDynamicTarget = -1;       // level 0: the dynamic map's frame target when drawn
    RenderView* mpConvertView = nullptr;  // level 0: "Convert EVSM <name>" when converted
    int32_t mConversionPasses = 0;
};

LightShadowMapResult RenderLightShadowMap(const LightShadowMapInput& input);
// Whether RenderLightShadowMap would redraw the maps of `input` (its refresh decision).
bool LightShadowMapRedraws(const LightShadowMapInput& input);

// A map of its own for the lists' new dynamic casters (the deferred lights' and cascades'):
// a frame target of resolution² ("ShadowMap <name>"), drawn by "EnvLight Shadow View" views
// under the input's parent, one per camera. Answers the target, or -1 without such a caster.
// `renderFlags` goes to the views and comes back with what they added.
int32_t RenderShadowMapTarget(const LightShadowMapInput& input, uint32_t& renderFlags);
