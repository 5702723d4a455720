#pragma once
// Per-frame scheduling of the game view's shadowed deferred lights. Every enabled light of a
// shadow-casting kind becomes one entry per caster ("Directional shadows", "Point shadows"),
// each with a shadow map in the frame's atlas (or a target of its own at technique level 0),
// a shadow view the casters are drawn into, a fitted orthographic camera, a shadow matrix
// and a shadow grid result whose tile footprint jobs compute behind one trigger. Projected-
// texture lights ("Gobo Shadows", "Gobo Color") get one entry with a cone job; "Directional
// scene shadows" lights one entry per cascade, all sharing one grid result. The deferred
// light passes turn the entries into draws after the frame's jobs have finished.
#include <cstdint>

#include "core/jobs/JobCompletionCounter.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector3.h"
#include "render/lighting/shadow/ShadowAtlas.h"
#include "render/lighting/shadow/ShadowGridJobs.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/K3RenderTargetConstantID.h"

class Camera;
class FrameRenderTargets;
class JobScheduler;
class K3Texture;
class LightInstance;
class LightTileView;
class LinearHeap;
class RenderPass;
class RenderScene;
class RenderView;
class ShadowGridResult;
struct RenderObjectViewList;

// Effect types of the apply draws.
enum DeferredLightEffect : int32_t {
    eDeferredLightEffect_DirectionalShadow = 75,
    eDeferredLightEffect_DirectionalShadowHigh = 76,
    eDeferredLightEffect_ProjectedTextureShadow = 77,
    eDeferredLightEffect_ProjectedTextureColor = 78,
};

struct DeferredLightEntry {
    DeferredLightEntry* mpPrev = nullptr;
    DeferredLightEntry* mpNext = nullptr;
    int32_t mListIndex = 0;  // 1: a coloured projected-texture light, drawn in "Main_Alpha"
    int32_t mEffect = 0;
    RenderView* mpShadowView = nullptr;
    RenderPass* mpApplyPass = nullptr;
    ShadowMapSlot mShadowMap;
    K3RenderStateBlock mApplyState;
    uint64_t mSortKey = 1;
    K3Texture* mpTexture = nullptr;
    Matrix4 mShadowMatrix;
    Vector3 mDirection;
    int32_t mShadowMapSize = 0;
    float mSplitDepth = -1.0f;  // cascades only
    float mGutterLevel = 0.0f;
    float mGutterAlpha = 0.0f;
    LightInstance* mpLight = nullptr;
    ShadowGridResult* mpGridResult = nullptr;
    float mNearDepth = 0.0f, mFarDepth = 0.0f;
    bool mbSecondPass = false;
};

struct DeferredLightList {
    int32_t mCount = 0;
    DeferredLightEntry* mpFirst = nullptr;
    DeferredLightEntry* mpLast = nullptr;

    void Append(DeferredLightEntry* entry);
};

// One frame's deferred lights. The counter counts the frame's grid jobs; wait on it before
// reading any grid result.
struct DeferredLightFrame {
    uint32_t mFrameNumber = 0;
    RenderView* mpView = nullptr;  // set when an entry was made
    RenderPass* mpClearOcclusionPass = nullptr;
    // The apply draws read the depth buffer through a copy made by this pass, since a pass
    // cannot sample the depth target it tests against.
    RenderPass* mpDepthCopyPass = nullptr;
    int32_t mDepthCopyTarget = -1;
    LightTileView* mpTileView = nullptr;
    ShadowAtlas* mpAtlas = nullptr;
    DeferredLightList mShadowEntries;
    DeferredLightList mColorEntries;
    JobCompletionCounter mCounter;
    ShadowGridBatch mBatch;
    int32_t mJobCount = 0;  // grid jobs scheduled this frame
};

// An object of the scene as shadows see it this frame.
struct ShadowSceneObject {
    Vector3 mBoxCentre;
    Vector3 mBoxCorners[8];  // world box, ConvexVolume's corner order
    Vector3 mSphereCentre;
    float mSphereRadius = 0.0f;
    bool mbVisible = true;
    bool mbCastsShadows = false;
    bool mbReceivesShadows = false;
    RenderObjectViewList* mpViews = nullptr;  // where its shadow views are listed
};

struct ShadowScheduleInput {
    LinearHeap* mpHeap = nullptr;
    Camera* mpCamera = nullptr;  // the game scene's active camera
    RenderScene* mpSceneView = nullptr;
    RenderView* mpView = nullptr;  // the game view the deferred light passes go into
    FrameRenderTargets* mpTargets = nullptr;
    JobScheduler* mpScheduler = nullptr;  // null: the grid jobs run at once
    ShadowSceneObject* mpObjects = nullptr;
    int32_t mObjectCount = 0;
    LightInstance* const* mpLights = nullptr;
    int32_t mLightCount = 0;
    uint32_t mFrameNumber = 0;
    int32_t mTechniqueLevel = 1;
    bool mbHighQualityShadows = false;  // render feature "shadowshq"
    // The maps' depth format: 24-bit, or 16-bit (eRenderTargetUsage_ShadowMap16) where depth
    // precision matters less than memory; both are sampled through comparison samplers.
    int32_t mShadowMapUsage = eRenderTargetUsage_ShadowMap24;
};

// Shadow maps are 1024 texels at technique level 0 and 512 at the others, with a border of
// one texel; the screen splits into 20 x 10 tiles.
constexpr int32_t kDeferredShadowMapBorder = 1;
constexpr int32_t kDeferredShadowTileColumns = 20, kDeferredShadowTileRows = 10;
int32_t GetDeferredShadowMapSize(int32_t techniqueLevel);

// The render features' say over shadows: false when "shadows" is off at the current level
// (nothing is to be scheduled); else the technique level and "shadowshq" (the five-tap apply
// effect) go into the input.
bool ReadShadowFeatures(ShadowScheduleInput& input);

// Builds the frame's entries, views and jobs (the jobs start before it returns). True when
// any entry was made; otherwise the parked jobs are dropped and the counter left idle.
bool ScheduleLightShadows(const ShadowScheduleInput& input, DeferredLightFrame& frame);

// Cascades of a "Directional scene shadows" light: at most four; a count below 1 makes none.
constexpr int32_t kMaxSceneShadowCascades = 4;
constexpr float kCascadeSplitLambda = 0.4f, kCascadeSplitOverlap = 1.005f;
// The view distances of `count` cascades between near and far (count clamped to at most
// four): cascade i covers pOutNear[i] to pOutFar[i], reaching 0.5 % into the next. Returns
// the number of cascades: 0 for a count below 1 or when far is not beyond a positive near.
int32_t ComputeCascadeSplits(float nearClip, float farClip, int32_t count, float (&pOutNear)[kMaxSceneShadowCascades + 1],
                             float (&pOutFar)[kMaxSceneShadowCascades + 1]);
// An orthographic camera at `eye` looking at `target` round the slice of `viewer`'s frustum,
// snapped to the map's texel grid, deep enough for the casters' box. False, leaving the
// projection untouched, when the slice and the casters do not meet.
bool FitCascadeShadowCamera(Camera& camera, Camera& viewer, int32_t size, const Vector3& eye, const Vector3& target,
                            const Vector3& boxMin, const Vector3& boxMax, float sliceNear, float sliceFar);

// Stencil test "not equal" against bit 7 (the apply draw runs where bit 7 is set), no
// culling, depth test less-or-equal.
void InitShadowApplyState(K3RenderStateBlock& state);
// A coloured projected-texture light's blending, colour mask, sort layer and gutter level
// for its alpha mode.
void ApplyGoboColorState(DeferredLightEntry& entry, int32_t alphaMode, int32_t renderLayer);
// An orthographic camera round one caster's box, looking along `direction`, snapped to the
// map's texel grid.
void FitCasterShadowCamera(Camera& camera, int32_t size, const Vector3& direction, const Vector3& centre,
                           const Vector3 (&corners)[8]);
// The entry's direction and world-to-shadow-map matrix from its camera, with the light's
// shadow bias over the camera's depth range.
void SetCasterShadowMatrix(DeferredLightEntry& entry, const LightInstance& light, Camera& camera, int32_t size,
                           int32_t border);
// World to a projected texture's space: the inverse of the light's transform, then a
// perspective of the cone angle (aspect 1, near 1, far 300).
void BuildGoboProjection(Matrix4& out, const Transform& lightTransform, float coneAngle);
