#include "render/lighting/shadow/ShadowScheduling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/console/ErrorMacros.h"
#include "core/math/vectors/Vector2.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderObjectInterface.h"
#include "render/draw/K3SortKey.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/LightType.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/shadow/LightTileView.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"

namespace {

constexpr float kGoboDegreesToRadians = 0.017453292f;

// What one light's scheduling works with.
struct LightScheduleContext {
    const ShadowScheduleInput& input;
    DeferredLightFrame& frame;
    LinearHeap& heap;
    bool ownTargets;
};

// Every visible object that casts shadows casts for every light (and every receiver receives
// from every light): the meshes keep no light groups, and their per-light group test answers
// false for every light, which would leave each light without casters.
bool IsCaster(const ShadowSceneObject& object) { return object.mbCastsShadows && object.mbVisible; }

int32_t CountCasters(const ShadowScheduleInput& input) {
    int32_t count = 0;
    for (int32_t i = 0; i < input.mObjectCount; ++i)
        count += IsCaster(input.mpObjects[i]) ? 1 : 0;
    return count;
}

const char* LightShadowName(const LightInstance& light) {
    return light.GetAgent() != nullptr ? light.GetAgent()->GetNameSymbol().AsCString() : Symbol().AsCString();
}

// A tile grid of the frame's view with the light's receivers.
LightTileGrid* BuildReceiverGrid(const LightScheduleContext& context) {
    LightTileGrid* grid = context.heap.New<LightTileGrid>();
    if (grid == nullptr || !grid->Init(*context.frame.mpTileView))
        return nullptr;
    for (int32_t i = 0; i < context.input.mObjectCount; ++i) {
        const ShadowSceneObject& object = context.input.mpObjects[i];
        if (object.mbReceivesShadows && object.mbVisible)
            grid->AddReceiver(object.mSphereCentre, object.mSphereRadius);
    }
    grid->BuildTileQuads();
    return grid;
}

void CreateShadowMapView(DeferredLightEntry& entry, const LightScheduleContext& context, Camera* camera, int32_t size,
                         const char* name, float stateB, uint8_t casterFlag) {
    FrameRenderTargets& targets = *context.input.mpTargets;
    entry.mShadowMap = context.ownTargets
                           ? DeclareShadowMap(targets, size, size, context.input.mShadowMapUsage, 1, name)
                           : context.frame.mpAtlas->Allocate(targets, size, size, context.input.mShadowMapUsage);
    if (!entry.mShadowMap.IsValid() || context.input.mpSceneView == nullptr)
        return;
    RenderViewParams params;
    params.mpCamera = camera;
    params.mWidthFraction = entry.mShadowMap.mUScale;
    params.mHeightFraction = entry.mShadowMap.mVScale;
    params.mXFraction = entry.mShadowMap.mUOffset;
    params.mYFraction = entry.mShadowMap.mVOffset;
    params.mBorder = kDeferredShadowMapBorder;
    params.mViewType = 1;
    params.mCasterFlag = casterFlag;
    params.mStateFlag = 1;
    RenderView* view = context.input.mpSceneView->CreateView(params);
    if (view == nullptr)
        return;
    view->SetName("ShadowMap %s", name);
    RenderPassParams pass;
    pass.mSlot = 12;
    pass.mKind = 2;
    pass.mTargets.SetDepth(entry.mShadowMap.mRenderTarget);
    pass.mStateA = 0.0f;
    pass.mStateB = stateB;
    view->AddPass(pass, targets);
    entry.mpShadowView = view;
}

void AddCasterShadows(const LightScheduleContext& context, LightInstance& light) {
    const ShadowScheduleInput& input = context.input;
    if (CountCasters(input) == 0)
        return;
    const bool point = light.mLightType == LightType::eLightType_PointShadows;
    const int32_t effect =
        input.mbHighQualityShadows ? eDeferredLightEffect_DirectionalShadowHigh : eDeferredLightEffect_DirectionalShadow;
    const int32_t size = GetDeferredShadowMapSize(input.mTechniqueLevel);
    const LightTileView& tiles = *context.frame.mpTileView;
    LightTileGrid* grid = BuildReceiverGrid(context);
    if (grid == nullptr)
        return;
    const char* name = LightShadowName(light);
    const Vector3 lightPosition = point ? light.GetPosition() : Vector3{};
    for (int32_t i = 0; i < input.mObjectCount; ++i) {
        ShadowSceneObject& caster = input.mpObjects[i];
        if (!IsCaster(caster))
            continue;
        ShadowCasterJob* job = context.heap.New<ShadowCasterJob>();
        ShadowGridResult* result = context.heap.New<ShadowGridResult>();
        DeferredLightEntry* entry = context.heap.New<DeferredLightEntry>();
        Camera* camera = context.heap.New<Camera>();
        KV_FAIL_COND_MSG(job == nullptr || result == nullptr || entry == nullptr || camera == nullptr,
                         "Shadow scheduling: no room on the frame heap for a caster");
        job->mCentre = caster.mBoxCentre;
        std::copy(caster.mBoxCorners, caster.mBoxCorners + 8, job->mCorners);
        Vector3 direction = light.GetDirection();
        if (point) {
            direction = job->mCentre - lightPosition;
            const float lengthSquared = direction.LengthSquared();
            direction *= lengthSquared < kNormalizeMinLengthSquared ? 1.0f : 1.0f / std::sqrt(lengthSquared);
        }
        job->mpResult = result;
        job->mPosition = lightPosition;
        if (result->Init(*grid, direction)) {
            // A point light's shadow widens away from it: a sweep along the one direction
            // through the box's centre would leave out the tiles at its sides.
            if (point)
                context.frame.mBatch.SchedulePointLitBox(job);
            else
                context.frame.mBatch.ScheduleSweptBox(job);
            ++context.frame.mJobCount;
        }
        entry->mpLight = &light;
        entry->mEffect = effect;
        entry->mShadowMapSize = size;
        FitCasterShadowCamera(*camera, size, direction, job->mCentre, job->mCorners);
        SetCasterShadowMatrix(*entry, light, *camera, size, kDeferredShadowMapBorder);
        CreateShadowMapView(*entry, context, camera, size, name, 0.0f, 0);
        if (entry->mpShadowView != nullptr && caster.mpViews != nullptr)
            AppendShadowViewToChain(context.heap, *caster.mpViews, entry->mpShadowView);
        InitShadowApplyState(entry->mApplyState);
        entry->mNearDepth = tiles.GetNearClip();
        entry->mFarDepth = tiles.GetFarClip();
        entry->mpGridResult = result;
        context.frame.mShadowEntries.Append(entry);
    }
}

void AddGoboLight(const LightScheduleContext& context, LightInstance& light) {
    K3Texture* texture = light.mhSpotTexture.operator->();
    if (texture == nullptr)
        return;  // the projected texture cannot be resolved: no entry this frame
    const bool color = light.mLightType == LightType::eLightType_GoboColor;
    const Vector3 direction = light.GetDirection();
    const float angle = light.mSpotOuterRadius * kGoboDegreesToRadians;
    LightTileGrid* grid = BuildReceiverGrid(context);
    ShadowCasterJob* job = context.heap.New<ShadowCasterJob>();
    ShadowGridResult* result = context.heap.New<ShadowGridResult>();
    DeferredLightEntry* entry = context.heap.New<DeferredLightEntry>();
    KV_FAIL_COND_MSG(grid == nullptr || job == nullptr || result == nullptr || entry == nullptr,
                     "Shadow scheduling: no room on the frame heap for a projected-texture light");
    const Transform& transform = light.GetWorldTransform();
    job->mRotation = transform.mRot;
    job->mPosition = transform.mTrans;
    job->mConeAngle = angle;
    job->mpResult = result;
    if (result->Init(*grid, direction)) {
        context.frame.mBatch.ScheduleCone(job);
        ++context.frame.mJobCount;
    }
    entry->mpLight = &light;
    entry->mEffect = color ? eDeferredLightEffect_ProjectedTextureColor : eDeferredLightEffect_ProjectedTextureShadow;
    entry->mpTexture = texture;
    entry->mShadowMapSize = int32_t(texture->mWidth);
    entry->mDirection = direction;
    BuildGoboProjection(entry->mShadowMatrix, transform, angle);
    if (color)
        ApplyGoboColorState(*entry, light.mSpotAlphaMode, light.mRenderLayer);
    else
        InitShadowApplyState(entry->mApplyState);
    entry->mNearDepth = context.frame.mpTileView->GetNearClip();
    entry->mFarDepth = context.frame.mpTileView->GetFarClip();
    entry->mpGridResult = result;
    (color ? context.frame.mColorEntries : context.frame.mShadowEntries).Append(entry);
}

void AddSceneShadowCascades(const LightScheduleContext& context, LightInstance& light) {
    const ShadowScheduleInput& input = context.input;
    Camera& viewer = *input.mpCamera;
    float splitNear[kMaxSceneShadowCascades + 1], splitFar[kMaxSceneShadowCascades + 1];
    const float farClip = std::min(light.mShadowMaxDistance, viewer.GetFarClip());
    const int32_t cascades = ComputeCascadeSplits(viewer.GetNearClip(), farClip, light.mShadowCascades, splitNear, splitFar);
    if (cascades == 0 || CountCasters(input) == 0)
        return;
    const int32_t effect =
        input.mbHighQualityShadows ? eDeferredLightEffect_DirectionalShadowHigh : eDeferredLightEffect_DirectionalShadow;
    const int32_t size = GetDeferredShadowMapSize(input.mTechniqueLevel);
    const Vector3 direction = light.GetDirection();
    LightTileGrid* grid = BuildReceiverGrid(context);
    ShadowGridResult* result = context.heap.New<ShadowGridResult>();
    KV_FAIL_COND_MSG(grid == nullptr || result == nullptr, "Shadow scheduling: no room on the frame heap for cascades");
    // The fade depth comes from the light's own distance, also when the splits were cut.
    const float splitDepth = viewer.GetDepthForDistance(light.mShadowMaxDistance);
    const bool resultReady = result->Init(*grid, direction);
    Vector3 boxMin{FLT_MAX, FLT_MAX, FLT_MAX}, boxMax{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < input.mObjectCount; ++i) {
        const ShadowSceneObject& caster = input.mpObjects[i];
        if (!IsCaster(caster))
            continue;
        for (const Vector3& c : caster.mBoxCorners) {
            boxMin = Vector3{std::min(boxMin.x, c.x), std::min(boxMin.y, c.y), std::min(boxMin.z, c.z)};
            boxMax = Vector3{std::max(boxMax.x, c.x), std::max(boxMax.y, c.y), std::max(boxMax.z, c.z)};
        }
        ShadowCasterJob* job = context.heap.New<ShadowCasterJob>();
        KV_FAIL_COND_MSG(job == nullptr, "Shadow scheduling: no room on the frame heap for a caster");
        job->mCentre = caster.mBoxCentre;
        std::copy(caster.mBoxCorners, caster.mBoxCorners + 8, job->mCorners);
        job->mpResult = result;
        if (resultReady) {
            context.frame.mBatch.ScheduleSweptBox(job);
            ++context.frame.mJobCount;
        }
    }
    const Vector3 centre = (boxMin + boxMax) * 0.5f;
    const Vector3 eye = centre - direction * ((boxMax - boxMin).Length() * 0.7f);
    const char* name = LightShadowName(light);
    for (int32_t i = cascades - 1; i >= 0; --i) {  // farthest first
        Camera* camera = context.heap.New<Camera>();
        KV_FAIL_COND_MSG(camera == nullptr, "Shadow scheduling: no room on the frame heap for a cascade camera");
        if (!FitCascadeShadowCamera(*camera, viewer, size, eye, centre, boxMin, boxMax, splitNear[i], splitFar[i]))
            continue;
        DeferredLightEntry* entry = context.heap.New<DeferredLightEntry>();
        KV_FAIL_COND_MSG(entry == nullptr, "Shadow scheduling: no room on the frame heap for a cascade");
        entry->mpLight = &light;
        entry->mEffect = effect;
        entry->mSplitDepth = splitDepth;
        entry->mShadowMapSize = size;
        SetCasterShadowMatrix(*entry, light, *camera, size, kDeferredShadowMapBorder);
        InitShadowApplyState(entry->mApplyState);
        CreateShadowMapView(*entry, context, camera, size, name, 1.0f, 1);
        if (entry->mpShadowView != nullptr) {
            for (int32_t k = 0; k < input.mObjectCount; ++k) {
                ShadowSceneObject& caster = input.mpObjects[k];
                if (IsCaster(caster) && caster.mpViews != nullptr)
                    AppendShadowViewToChain(context.heap, *caster.mpViews, entry->mpShadowView);
            }
        }
        entry->mNearDepth = splitNear[i];
        entry->mFarDepth = splitFar[i];
        entry->mpGridResult = result;
        entry->mbSecondPass = i != 0;
        context.frame.mShadowEntries.Append(entry);
    }
}

}  // namespace

int32_t ComputeCascadeSplits(float nearClip, float farClip, int32_t count, float (&pOutNear)[kMaxSceneShadowCascades + 1],
                             float (&pOutFar)[kMaxSceneShadowCascades + 1]) {
    std::fill(pOutNear, pOutNear + kMaxSceneShadowCascades + 1, 0.0f);
    std::fill(pOutFar, pOutFar + kMaxSceneShadowCascades + 1, 0.0f);
    if (count < 1 || !(nearClip > 0.0f) || !(farClip > nearClip))
        return 0;  // no depth to split (a shadow distance of 0, say)
    // The split arrays have room for four cascades; a larger count from the light's settings
    // is taken as four rather than written past them.
    const int32_t n = std::min(count, kMaxSceneShadowCascades);
    pOutNear[0] = nearClip;
    for (int32_t i = 1; i < n; ++i) {
        const float t = float(i) / float(n);
        const float s = (1.0f - kCascadeSplitLambda) * (nearClip + (farClip - nearClip) * t) +
                        kCascadeSplitLambda * nearClip * std::pow(farClip / nearClip, t);
        pOutNear[i] = s;
        pOutFar[i - 1] = s * kCascadeSplitOverlap;
    }
    pOutFar[n - 1] = farClip;
    pOutNear[n] = farClip;
    pOutFar[n] = farClip;
    return n;
}

bool FitCascadeShadowCamera(Camera& camera, Camera& viewer, int32_t size, const Vector3& eye, const Vector3& target,
                            const Vector3& boxMin, const Vector3& boxMax, float sliceNear, float sliceFar) {
    Vector3 slice[8];
    viewer.GetFrustumCorners(sliceNear, sliceFar, slice);
    camera.SetPositionAndTarget(eye, target);
    const Matrix4& view = camera.GetViewMatrix();
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vector3& corner : slice) {
        const Vector3 p = view.TransformPoint(corner);
        const float v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], v[axis]);
            hi[axis] = std::max(hi[axis], v[axis]);
        }
    }
    Vector3 box[8];  // indexed by bits: 1 x, 2 y, 4 z
    float depthNear = FLT_MAX, depthFar = -FLT_MAX;
    for (int i = 0; i < 8; ++i) {
        box[i] = view.TransformPoint(
            Vector3{(i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y, (i & 4) ? boxMax.z : boxMin.z});
        depthNear = std::min(depthNear, -box[i].z);
        depthFar = std::max(depthFar, -box[i].z);
    }
    SnapBoxToGrid(lo, hi, size - 2 * kDeferredShadowMapBorder);
    if (!ClipBoxDepthRange(depthNear, depthFar, Vector2{lo[0], lo[1]}, Vector2{hi[0], hi[1]}, box))
        return false;
    camera.SetOrthographic(lo[0], hi[0], hi[1], lo[1], depthNear, depthFar);
    camera.SetNearClip(depthNear);
    camera.SetFarClip(depthFar);
    return true;
}

void DeferredLightList::Append(DeferredLightEntry* entry) {
    entry->mpPrev = mpLast;
    entry->mpNext = nullptr;
    if (mpLast != nullptr)
        mpLast->mpNext = entry;
    else
        mpFirst = entry;
    mpLast = entry;
    ++mCount;
}

int32_t GetDeferredShadowMapSize(int32_t techniqueLevel) { return techniqueLevel == 0 ? 1024 : 512; }

bool ReadShadowFeatures(ShadowScheduleInput& input) {
    if (!RenderFeatures::ShadowsEnabled())
        return false;
    input.mTechniqueLevel = RenderFeatures::GetTechniqueLevel();
    input.mbHighQualityShadows = RenderFeatures::IsEnabled(eRenderFeature_ShadowsHQ);
    return true;
}

bool ScheduleLightShadows(const ShadowScheduleInput& input, DeferredLightFrame& frame) {
    if (input.mpCamera == nullptr || input.mpHeap == nullptr || input.mpTargets == nullptr)
        return false;
    LinearHeap& heap = *input.mpHeap;
    frame.mFrameNumber = input.mFrameNumber;
    frame.mpAtlas = heap.New<ShadowAtlas>(heap, 1024, 0, 0);
    frame.mpTileView = heap.New<LightTileView>();
    KV_FAIL_COND_V_MSG(frame.mpAtlas == nullptr || frame.mpTileView == nullptr, false,
                       "Shadow scheduling: no room on the frame heap");
    frame.mpAtlas->SetPageCountWord(1);
    frame.mpAtlas->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (!frame.mpTileView->Build(heap, kDeferredShadowTileColumns, kDeferredShadowTileRows, *input.mpCamera))
        return false;
    frame.mBatch.Begin(input.mpScheduler, &frame.mCounter);
    const LightScheduleContext context{input, frame, heap, input.mTechniqueLevel == 0};
    for (int32_t i = 0; i < input.mLightCount; ++i) {
        LightInstance* light = input.mpLights[i];
        if (light == nullptr || !light->mbTurnedOn)
            continue;
        switch (light->mLightType) {
        case LightType::eLightType_DirectionalShadows:
        case LightType::eLightType_PointShadows:
            AddCasterShadows(context, *light);
            break;
        case LightType::eLightType_GoboShadows:
        case LightType::eLightType_GoboColor:
            AddGoboLight(context, *light);
            break;
        case LightType::eLightType_DirectionalSceneShadows:
            AddSceneShadowCascades(context, *light);
            break;
        default:
            break;  // other kinds cast no shadow
        }
    }
    if (frame.mShadowEntries.mCount + frame.mColorEntries.mCount > 0) {
        frame.mpView = input.mpView;
        frame.mBatch.Fire();
        return true;
    }
    frame.mBatch.Abandon();
    return false;
}

void InitShadowApplyState(K3RenderStateBlock& state) {
    state.SetValue(eRSF_StencilTest, 1);
    state.SetValue(eRSF_StencilFunc, 5);
    state.SetValue(eRSF_StencilReadMask, 128);
    state.SetValue(eRSF_StencilRef, 0);
    state.SetValue(eRSF_StencilWriteMask, 0);
    state.SetValue(eRSF_CullMode, 0);
    state.SetValue(eRSF_DepthTest, 1);
    state.SetValue(eRSF_DepthFunc, 3);
}

void ApplyGoboColorState(DeferredLightEntry& entry, int32_t alphaMode, int32_t renderLayer) {
    InitShadowApplyState(entry.mApplyState);
    entry.mApplyState.InitForBlendMode(alphaMode, false);
    entry.mGutterLevel = alphaMode == 6 || alphaMode == 13 || alphaMode == 14 ? 1.0f : 0.0f;
    entry.mApplyState.SetValue(eRSF_ColorWriteMask, alphaMode != 0 && alphaMode != 3 ? 7u : 15u);
    int32_t layer = 0;
    if (alphaMode == 1 || (alphaMode >= 5 && alphaMode <= 9))
        layer = 2;
    else if (alphaMode >= 2 && alphaMode <= 14)
        layer = 1;
    entry.mSortKey = MakeSortKeyNoDepth(layer, renderLayer, 0);
}

void FitCasterShadowCamera(Camera& camera, int32_t size, const Vector3& direction, const Vector3& centre,
                           const Vector3 (&corners)[8]) {
    const float d = 0.7f * (corners[0] - corners[7]).Length();
    camera.SetPositionAndTarget(centre - direction * d, centre);
    const Matrix4& view = camera.GetViewMatrix();
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vector3& corner : corners) {
        const Vector3 p = view.TransformPoint(corner);
        const float v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], v[axis]);
            hi[axis] = std::max(hi[axis], v[axis]);
        }
    }
    SnapBoxToGrid(lo, hi, size - 2 * kDeferredShadowMapBorder);
    camera.SetOrthographic(lo[0], hi[0], hi[1], lo[1], -hi[2], -lo[2]);
    camera.SetNearClip(-hi[2]);
    camera.SetFarClip(-lo[2]);
}

void SetCasterShadowMatrix(DeferredLightEntry& entry, const LightInstance& light, Camera& camera, int32_t size,
                           int32_t border) {
    const float range = camera.GetFarClip() - camera.GetNearClip();
    const float bias = range > 0.0f ? std::max(light.mShadowBias / range, 0.0f) : 0.0f;
    const Matrix4& world = camera.GetWorldMatrix();
    entry.mDirection = Vector3{world.m[2][0], world.m[2][1], world.m[2][2]};
    ShadowTextureMatrix_FromCamera(entry.mShadowMatrix, camera, bias, size, border);
}

void BuildGoboProjection(Matrix4& out, const Transform& lightTransform, float coneAngle) {
    const Transform inverse = lightTransform.Inverse();
    Matrix4 placement;
    placement.SetRotationTranslation(inverse.mRot, inverse.mTrans);
    // The light shines along its +z: the projection looks that way (w = the distance along
    // it), so that what lies before the light lands in the picture, not what lies behind.
    Matrix4 projection;
    projection.SetPerspectiveFovLH(coneAngle, 1.0f, 1.0f, 300.0f);
    out = placement * projection;
}
