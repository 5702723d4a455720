/*
 * Casts one directional light's shadow by cutting the viewer's depth range into slices, drawing a
 * shadow map per slice and laying each map over the screen with a quad held at a chosen depth.
 * ApplyDeferredShadowCascades drives it: the ranges come first, then for each slice a camera, a
 * map, a pass and its draws. Depth test and stencil together choose the pixels, so no slice has to
 * test distances itself. One running sort key orders marks, shading and clears across the passes,
 * and it must only grow. The two helpers outside the anonymous namespace build a map input and a
 * target pass without any cascade state.
 */
#include "render/lighting/deferred/DeferredShadowCascades.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/cascade/EnvLightCascades.h"
#include "render/lighting/cached/LightShadowMaps.h"
#include "render/lighting/deferred/DeferredLightDraws.h"
#include "render/lighting/deferred/StencilMaskDraws.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace {

constexpr int32_t kCascadeNullEffect = 39;
constexpr int32_t kCascadeApplyEffect = 85, kCascadeApplyFadeEffect = 86;
constexpr int32_t kCascadeShadowBlock = 10;
constexpr int32_t kCascadeShadowMapParameter = 73;
constexpr int32_t kCascadeLinearDepthParameter = 53;
constexpr int32_t kCascadeQuadFormat = 9;  // x, y, z, u, v
constexpr float kCascadeEyeFactor = 0.7f;
constexpr float kCascadeBiasScale = 0.01f;
// Weight of the logarithmic split, which packs the near slices tightly; the remaining 0.4 goes to
// the even split.
constexpr float kCascadeSplitBlend = 0.6f;
constexpr uint32_t kStaticShadowBit = 0x20;

// Four vertices of a full-screen strip at projected depth `z`; null without room.
K3GFXVertexState* CascadeQuadAtDepth(RenderFrame* frame, float z) {
    DynamicDrawBuffers buffers;
    // The null test has to come first, because the next operand already calls through `frame`.
    if (frame == nullptr ||
        !AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &buffers, kCascadeQuadFormat, 4, false))
        return nullptr;
    // Five floats a vertex in strip order: bottom left, top left, bottom right, top right. v runs
    // against y, so the top edge reads v = 0.
    const float vertices[20] = {-1, -1, z, 0, 1, -1, 1, z, 0, 0, 1, -1, z, 1, 1, 1, 1, z, 1, 0};
    std::memcpy(buffers.mpVertexData, vertices, sizeof(vertices));
    return buffers.mpVertexState;
}

// A full-screen draw at projected depth `z`: no depth write, no culling.
bool MakeCascadeQuad(K3RenderInst& item, RenderFrame* frame, float z, uint64_t key) {
    item.mpVertexState = CascadeQuadAtDepth(frame, z);
    if (item.mpVertexState == nullptr)
        return false;
    item.SetVertexRange(0, 4);
    item.SetPrimitives(kDeferredLightTriangleStrip, 0, 2, 1);
    item.mSortKey = key;
    item.mRenderState = K3RenderStateBlock::GetDefault();
    item.mRenderState.SetValue(eRSF_CullMode, 0);
    item.mRenderState.SetValue(eRSF_DepthWrite, 0);
    // The comparison itself is left to the caller, which sets eRSF_DepthFunc for marking or for
    // shading.
    item.mRenderState.SetValue(eRSF_DepthTest, 1);
    return true;
}

// The cascade's casters into a map of its own: its target, or -1 without a caster.
int32_t RenderCascadeMap(const DeferredShadowCascadeInput& input, const LightEnvParams& light, Camera* camera,
                         const char* name) {
    ShadowCasterLists lists;
    Camera* const cameras[1] = {camera};
    // Static casters are requested only for a light of mobility eMoveable; otherwise the
    // collection is limited to the moveable ones.
    const bool includeStatic = light.mMobility == LightEnvParams::eMoveable;
    if (!CollectShadowCasters(*input.mpRecord, *input.mpHeap, lists, eShadowCasters_Moveable, light, 0, nullptr,
                              cameras, 1, includeStatic))
        return -1;
    uint32_t flags = 0;
    // The map input keeps pointers to the local `lists` and `cameras`, so it is built and used up
    // within this one call.
    return RenderShadowMapTarget(
        DeferredShadowMapInput(input, light.mGroups, lists, cameras, 1, kDeferredShadowCascadeResolution, name), flags);
}

// The apply draw's shadow block and map.
bool BindCascadeShadow(K3EffectParameters& set, const DeferredShadowCascadeInput& input, const LightEnvParams& light,
                       Camera& camera, int32_t map, float farDistance) {
    LinearHeap& heap = *input.mpHeap;
    // One bit per parameter block: block 10 gives 1 << 10 = 0x400 in the first word. AddGroup then
    // hands the block's memory back in `blocks` at the same index.
    const uint32_t mask[4] = {1u << kCascadeShadowBlock, 0, 0, 0};
    void* blocks[kK3EffectBufferParameterCount] = {};
    RenderFrame* frame = input.mpFrame;
    if (set.AddGroup(heap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr, blocks, mask) == nullptr ||
        blocks[kCascadeShadowBlock] == nullptr)
        return false;
    LightShadowParams params;
    params.mpCamera = input.mpViewer;
    params.mShadowMapResolution = kDeferredShadowCascadeResolution;
    params.mMaxDepth = farDistance;
    // The cascade has the whole map to itself, so the viewport scale is 1 and only matrix 0 is
    // filled.
    params.mShadowViewport[0] = params.mShadowViewport[1] = 1.0f;
    // A light bias of 0.2 reaches the matrix as 0.002.
    ShadowTextureMatrix_FromCameraNoBorder(params.mShadowMatrices[0], camera, light.mShadowDepthBias * kCascadeBiasScale);
    FillShadowBuffer(static_cast<uint32_t*>(blocks[kCascadeShadowBlock]), params);
    K3EffectParameterGroup* shadow = set.AddSingleParameter(heap, kCascadeShadowMapParameter);
    K3EffectParameterGroup* depth = set.AddSingleParameter(heap, kCascadeLinearDepthParameter);
    // Either group may be null when the heap cannot supply it; the caller then skips the cascade
    // rather than drawing with a map or depth unbound.
    return shadow != nullptr && shadow->SetRenderTarget(kCascadeShadowMapParameter, uint32_t(map)) &&
           depth != nullptr && depth->SetRenderTarget(kCascadeLinearDepthParameter, uint32_t(eRenderTargetID_LinearDepth));
}

// The cascade's pass into the light-shadow target; the light's first pass clears it to lit.
RenderPass* AddCascadePass(const DeferredShadowCascadeInput& input, const char* name, int32_t n, int32_t map,
                           bool first) {
    RenderPass* pass = AddLightShadowTargetPass(input, map, first);
    if (pass != nullptr)
        pass->SetName("Apply Deferred Shadow Cascade %s %d", name, n);
    return pass;
}

}  // namespace

LightShadowMapInput DeferredShadowMapInput(const DeferredShadowCascadeInput& input, uint32_t groups,
                                           const ShadowCasterLists& lists, Camera* const* cameras,
                                           uint32_t cameraCount, int32_t resolution, const char* name) {
    LightShadowMapInput map;
    map.mpHeap = input.mpHeap;
    map.mpFrame = input.mpFrame;
    map.mpTargets = input.mpTargets;
    map.mpParent = input.mpView;
    map.mpObjects = input.mpObjects;
    map.mObjectCount = input.mObjectCount;
    // The record is read without a test, so a caller must have ruled out a null one, as
    // ApplyDeferredShadowCascades does on entry.
    map.mTechniqueLevel = input.mpRecord->GetTechniqueLevel();
    map.mGroupMask = groups;
    // Lists and cameras are held by pointer and must outlive the returned input.
    map.mpLists = &lists;
    map.mpCameras = cameras;
    map.mCameraCount = cameraCount;
    map.mResolution = resolution;
    map.mpName = name;
    return map;
}

RenderPass* AddLightShadowTargetPass(const DeferredShadowCascadeInput& input, int32_t map, bool clearToLit) {
    RenderPassParams params;
    params.mSlot = 17;
    params.mKind = 2;
    params.mTargets.Init(kEnvLightShadowsTarget);
    params.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
    params.mClearOnChange = 0;
    // Just one pass may ask for this: a later clear would wipe the factors already written by
    // farther cascades or other lights.
    if (clearToLit) {
        params.mOwnClearValues = 1;
        params.mClearColorFlag = 1;
        for (float& c : params.mClearColor)
            c = 1.0f;
    }
    RenderPass* pass = input.mpView->AddPass(params, *input.mpTargets);
    if (pass == nullptr)
        return nullptr;
    pass->AddReleaseTarget(*input.mpTargets, eRenderTargetID_LinearDepth);
    if (map >= 0)
        pass->AddReleaseTarget(*input.mpTargets, map);
    return pass;
}

bool GetDeferredShadowCascadeRanges(float nearClip, float farClip, float (&pNear)[kDeferredShadowCascadeCount],
                                    float (&pFar)[kDeferredShadowCascadeCount]) {
    // Written as negations so that a NaN distance fails as well.
    if (!(nearClip > 0.0f) || !(farClip > nearClip))
        return false;
    float split[kDeferredShadowCascadeCount + 1] = {nearClip, 0.0f, 0.0f, farClip};
    for (int32_t i = 1; i < kDeferredShadowCascadeCount; ++i) {
        // Steps of a quarter, not a third: the inner splits fall at t = 0.25 and 0.5, and the last
        // cascade takes the whole remainder.
        const float t = float(i) * 0.25f;
        // For near 1 and far 16, split 1 is 0.6 x 2 + 0.4 x 4.75 = 3.1 and split 2 is 0.6 x 4 +
        // 0.4 x 8.5 = 5.8.
        split[i] = kCascadeSplitBlend * nearClip * std::pow(farClip / nearClip, t) +
                   (1.0f - kCascadeSplitBlend) * (nearClip + (farClip - nearClip) * t);
    }
    for (int32_t i = 0; i < kDeferredShadowCascadeCount; ++i) {
        pNear[i] = split[i];
        // Each inner far end reaches slightly past the next near end, so neighbouring slices
        // overlap: 3.1 becomes about 3.116. The last one stops exactly at the far distance.
        pFar[i] = i + 1 < kDeferredShadowCascadeCount ? split[i + 1] * kEnvLightCascadeOverlap : farClip;
    }
    return true;
}

DeferredShadowCascadeResult ApplyDeferredShadowCascades(const DeferredShadowCascadeInput& input,
                                                        const LightEnvParams& light, const Vector3& direction,
                                                        const char* name) {
    DeferredShadowCascadeResult result;
    // Set before the early returns, so a light that draws nothing hands the caller's own key back.
    result.mNextSortKey = input.mFirstSortKey;
    if (light.mType != LightEnvParams::eDirectionalKey || light.mShadowType == 0 || input.mpRecord == nullptr ||
        input.mpHeap == nullptr || input.mpTargets == nullptr || input.mpView == nullptr || input.mpViewer == nullptr)
        return result;
    Camera& viewer = *input.mpViewer;
    float nearClip = 0.0f, farClip = 0.0f;
    // The viewer's far plane is cut to 40 first; a camera that sees 500 units still spreads its
    // cascades over 40 at most.
    GetEnvLightCascadeRange(viewer.GetNearClip(), std::min(viewer.GetFarClip(), kDeferredShadowMaxDistance), 3,
                            input.mMinDistance, input.mMaxDistance, &nearClip, &farClip);
    float nears[kDeferredShadowCascadeCount], fars[kDeferredShadowCascadeCount];
    if (!GetDeferredShadowCascadeRanges(nearClip, farClip, nears, fars))
        return result;
    const Vector3 centre = (input.mSceneMin + input.mSceneMax) * 0.5f;
    const Vector3 diagonal = input.mSceneMax - input.mSceneMin;
    const float size = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    // With a unit direction the eye stands 0.7 diagonals from the centre, while the box's corners
    // lie 0.5 away. A box with a diagonal of 10 puts the eye 7 units back, outside the box on the
    // light's side.
    const Vector3 eye = centre - direction * (size * kCascadeEyeFactor);
    const int32_t level = input.mpRecord->GetTechniqueLevel();
    const uint32_t frameNumber = input.mpFrame != nullptr ? input.mpFrame->GetFrameNumber() : 0u;
    K3EffectCacheVariant* nullEffect = K3EffectCache::GetEffect(input.mpFrame, frameNumber, kCascadeNullEffect, 0, 0, level);
    uint64_t key = input.mFirstSortKey;
    // Guards both the clear to lit and the stencil marks. It turns true only when the marks are
    // made, so if cascade 2 has no casters, cascade 1 takes over both jobs.
    bool marked = false;
    for (int32_t n = kDeferredShadowCascadeCount - 1; n >= 0; --n) {
        Camera* camera = CreateSliceShadowCamera(*input.mpHeap, viewer, eye, centre, input.mSceneMin, input.mSceneMax,
                                                 nears[n], fars[n]);
        if (camera == nullptr)
            continue;
        // The map comes before the pass, which needs its id to bind and release it. A slice
        // without casters adds no pass at all.
        const int32_t map = RenderCascadeMap(input, light, camera, name);
        if (map < 0)
            continue;
        K3EffectCacheVariant* effect = K3EffectCache::GetEffect(
            input.mpFrame, frameNumber, n == kDeferredShadowCascadeCount - 1 ? kCascadeApplyFadeEffect : kCascadeApplyEffect,
            0, 0, level);
        RenderPass* pass = AddCascadePass(input, name, n, map, !marked && input.mbClearTarget);
        if (pass == nullptr || effect == nullptr || nullEffect == nullptr)
            continue;
        if (!marked) {
            // Only pixels nearer than the shadow's far distance get the scratch bit.
            K3RenderInst templ;
            if (!MakeCascadeQuad(templ, input.mpFrame, viewer.GetDepthForDistance(farClip), key))
                continue;
            templ.mpVariant = nullEffect;
            templ.mRenderState.SetValue(eRSF_DepthFunc, 6);
            // The marks go into this pass alone; later cascades still find them because their
            // passes bind the same depth buffer. The returned key is the next free one, which puts
            // the shading after the marks.
            key = AddStencilMaskDraws(*input.mpRecord, *pass, templ, light.mGroups);
            marked = true;
        }
        K3EffectParameters set;
        K3RenderInst apply;
        // The quad stands at the slice's near distance, not its far one. Everything beyond that
        // depth qualifies, which is why the pixels of farther cascades must already have lost
        // their mark.
        if (!BindCascadeShadow(set, input, light, *camera, map, fars[n]) ||
            !MakeCascadeQuad(apply, input.mpFrame, viewer.GetDepthForDistance(nears[n]), key))
            continue;
        K3RenderStateBlock& s = apply.mRenderState;
        s.SetValue(eRSF_DepthFunc, 3);
        s.SetValue(eRSF_ColorWriteMask, 1);
        s.SetValue(eRSF_StencilTest, 1);
        s.SetValue(eRSF_StencilFunc, 2);
        // Reads bits 7 and 5 and wants only bit 7: a pixel of 0x83 gives 0x80 and is shaded, one
        // of 0xA3 gives 0xA0 and is left out. Pixels that take static shadows thus get nothing
        // from the cascades.
        s.SetValue(eRSF_StencilReadMask, kDeferredLightScratchBit | kStaticShadowBit);
        s.SetValue(eRSF_StencilRef, kDeferredLightScratchBit);
        s.SetValue(eRSF_StencilWriteMask, 0);
        K3RenderInst* item = pass->NewInstWithParameters(set);
        if (item == nullptr)
            continue;
        // Copied field by field, since assigning `apply` whole would overwrite the parameters just
        // given to `item`.
        item->mpVariant = effect;
        item->mpVertexState = apply.mpVertexState;
        item->SetVertexRange(0, 4);
        item->SetPrimitives(kDeferredLightTriangleStrip, 0, 2, 1);
        item->mRenderState = s;
        item->mSortKey = key++;
        ++result.mCascades;
        // No draw of this light reads the scratch bit after the nearest cascade, so no clear is
        // needed.
        if (n == 0)
            continue;
        // The pixels just shaded lose the scratch bit: nearer cascades leave them alone.
        if (K3RenderInst* clear = pass->AddInst(*item)) {
            // Sharing the apply draw's quad, depth test and stencil test makes the clear hit
            // exactly the pixels that were shaded.
            clear->mpParameters = item->mpParameters;
            clear->mpPassParameters = item->mpPassParameters;
            clear->mpVariant = nullEffect;
            clear->mRenderState.SetValue(eRSF_ColorWriteMask, 0);
            // Only bit 7 can be written, so the zero operation turns 0x83 into 0x03 and the group
            // bits survive.
            clear->mRenderState.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
            clear->mRenderState.SetValue(eRSF_StencilPassOp, 1);
            clear->mSortKey = key++;
        }
    }
    result.mNextSortKey = key;
    return result;
}
