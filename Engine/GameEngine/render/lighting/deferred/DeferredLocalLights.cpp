/*
 * Shades the point and spot lights queued on the frame's lighting record by drawing each light's
 * volume into a shared target, one colour channel per light. For each light it renders the casters
 * into a shadow map, adds a pass, marks the pixels inside the volume with stencil bit 7, shades
 * them from the map and the static shadow texture, and then takes the mark away. One sort key runs
 * on through all lights, which keeps these steps in order. The marks must be gone before the next
 * light, because all lights use the same bit.
 */
#include "render/lighting/deferred/DeferredLocalLights.h"

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/debug/DebugDraw.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/cached/LightShadowMaps.h"
#include "render/lighting/deferred/DeferredLightDraws.h"
#include "render/lighting/deferred/DeferredShadowCascades.h"
#include "render/lighting/deferred/StencilMaskDraws.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "resource/handles/Handle.h"
#include "scene/world/Camera.h"

namespace {

constexpr int32_t kLocalApplyPoint = 79, kLocalApplySpot = 80;
constexpr int32_t kLocalStaticPoint = 81, kLocalStaticSpot = 82;
constexpr int32_t kLocalNullPoint = 83, kLocalNullSpot = 84;
constexpr int32_t kLocalObjectBlock = 3, kLocalShadowBlock = 10, kLocalSimpleBlock = 12;
constexpr int32_t kLocalShadowMapParameter = 73, kLocalLinearDepthParameter = 53;
constexpr int32_t kLocalMapResolution = 1024;
// Enlarges the drawn volume by 5 percent, so a radius of 10 reaches 10.5. The mesh placement and
// the camera-inside test must use the same factor, or the camera could stand inside the mesh while
// the test says it is outside.
constexpr float kLocalVolumeScale = 1.05f;
constexpr uint32_t kLocalPointFaceFlags = 0x1000;
constexpr uint32_t kLocalStaticShadowBit = 0x20;
// Comparison values for the state block's stencil and depth functions.
constexpr uint32_t kLocalFuncEqual = 2, kLocalFuncLessEqual = 3, kLocalFuncGreaterEqual = 6;
constexpr uint32_t kLocalOpZero = 1;
// Cull modes (1 culls back faces, 2 front faces); the volume meshes face inwards, so culling
// back faces keeps the faces away from the camera.
constexpr uint32_t kLocalCullNone = 0, kLocalCullBack = 1, kLocalCullFront = 2;

bool IsPoint(const LightEnvParams& light) { return light.mType == LightEnvParams::ePoint; }

// The light's own parameters in one group (the bind cache stops walking a chain at the first
// group that supplies nothing the draw needs): its volume's placement and shape, its shadow
// block and the linear depth, and the shadow map (target `map`, else `texture`) when given.
bool BindLocalLight(K3EffectParameters& set, const DeferredShadowCascadeInput& input,
                    const FrameLightingData::LocalLight& entry, int32_t map, K3Texture* texture) {
    const LightEnvParams& light = entry.mParameters;
    LinearHeap& heap = *input.mpHeap;
    RenderFrame* frame = input.mpFrame;
    const bool shadowMap = map >= 0 || texture != nullptr;
    // One bit per parameter, 32 to a word. Linear depth, parameter 53, is bit 21 of word 1, and
    // the shadow map, parameter 73, is bit 9 of word 2. The map's bit is set only when there is a
    // map to bind, so the group does not claim a parameter it leaves empty.
    uint32_t mask[4] = {(1u << kLocalObjectBlock) | (1u << kLocalShadowBlock) | (1u << kLocalSimpleBlock), 0, 0, 0};
    mask[kLocalLinearDepthParameter >> 5] |= 1u << (kLocalLinearDepthParameter & 31);
    if (shadowMap)
        mask[kLocalShadowMapParameter >> 5] |= 1u << (kLocalShadowMapParameter & 31);
    void* blocks[kK3EffectBufferParameterCount] = {};
    K3EffectParameterGroup* group =
        set.AddGroup(heap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr, blocks, mask);
    // All three blocks are written below, so a missing one ends the binding before anything is
    // filled.
    if (group == nullptr || blocks[kLocalObjectBlock] == nullptr || blocks[kLocalShadowBlock] == nullptr ||
        blocks[kLocalSimpleBlock] == nullptr)
        return false;
    const float reach = light.mRadius * kLocalVolumeScale;
    Matrix4 world;
    // A point light's mesh gets its size from the world matrix. A spot's matrix only turns and
    // moves it, and its size comes from the cone angle and reach in the simple block.
    if (IsPoint(light))
        world.SetScaleTranslation(Vector3(reach, reach, reach), light.mPosition);
    else
        world.SetRotationTranslation(light.mRotation, light.mPosition);
    BufferObject_Fill(blocks[kLocalObjectBlock], world, ObjectRecord());
    SimpleDrawRecord simple;
    simple.mColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    simple.mSegmentCount = 18;
    simple.mConeAngle = light.mSpotAngleOuter;
    simple.mExtra = reach;
    BufferSimple_Fill(blocks[kLocalSimpleBlock], simple);
    LightShadowParams params;
    params.mpCamera = input.mpViewer;
    // Copies at most four matrices, even if the light has more shadow cameras.
    for (int32_t i = 0; i < int32_t(entry.mShadowCameraCount) && i < 4; ++i)
        params.mShadowMatrices[i] = entry.mShadowMatrices[i];
    params.mLightPosition = light.mPosition;
    params.mLightRadius = light.mRadius;
    // Must describe the map that is bound: the static texture's own width, or the fixed size
    // RenderLocalMap renders at.
    params.mShadowMapResolution = texture != nullptr ? int32_t(texture->mWidth) : kLocalMapResolution;
    FillShadowBuffer(static_cast<uint32_t*>(blocks[kLocalShadowBlock]), params);
    if (!group->SetRenderTarget(kLocalLinearDepthParameter, uint32_t(eRenderTargetID_LinearDepth)))
        return false;
    // The callers pass a map or a texture, never both. If both came in, the texture would be
    // bound.
    if (texture != nullptr) {
        if (frame != nullptr)
            texture->MarkUsed(*frame);
        return group->SetTexture(kLocalShadowMapParameter, texture);
    }
    // With neither a map nor a texture this is a success, which is how the stencil marks and the
    // final clear bind their parameters.
    return !shadowMap || group->SetRenderTarget(kLocalShadowMapParameter, uint32_t(map));
}

// The light's casters into a map of its own (the point light's four faces in one): its target,
// or -1 without a caster.
int32_t RenderLocalMap(const DeferredShadowCascadeInput& input, FrameLightingData::LocalLight& entry) {
    // The result -1 means no map. The light is not dropped for it, since it may still shade from
    // its static texture.
    if (entry.mpShadowCameras == nullptr || entry.mShadowCameraCount == 0)
        return -1;
    Camera* cameras[kMaxShadowCameras] = {};
    // The pointers refer to cameras owned by the entry. The loop stops at the array's size, and
    // unused slots stay null.
    for (uint32_t i = 0; i < entry.mShadowCameraCount && i < uint32_t(kMaxShadowCameras); ++i)
        cameras[i] = &entry.mpShadowCameras[i];
    ShadowCasterLists lists;
    if (!CollectShadowCasters(*input.mpRecord, *input.mpHeap, lists, entry.mParameters.mMobility, entry.mParameters,
                              entry.mTileIndex, nullptr, cameras, entry.mShadowCameraCount, true))
        return -1;
    // Point lights ask for their faces to share one target, while a spot needs no extra flag.
    uint32_t flags = IsPoint(entry.mParameters) ? kLocalPointFaceFlags : 0u;
    return RenderShadowMapTarget(DeferredShadowMapInput(input, entry.mParameters.mGroups, lists, cameras,
                                                        entry.mShadowCameraCount, kLocalMapResolution, entry.mpName),
                                 flags);
}

RenderPass* AddLocalPass(const DeferredShadowCascadeInput& input, const char* name, int32_t map, bool clear) {
    // The map is handed to the pass along with the clear request, so it has to be rendered before
    // this call. A null pass goes back to the caller, which then skips the light.
    RenderPass* pass = AddLightShadowTargetPass(input, map, clear);
    if (pass != nullptr)
        pass->SetName("Apply Deferred Light %s", name);
    return pass;
}

// A draw of the light's volume from `templ` with `effect` and the test on bit 7 (and bit 5
// with a static `texture`); the shadow map is target `map`, else `texture`.
K3RenderInst* AddApplyDraw(RenderPass& pass, const K3RenderInst& templ, const DeferredShadowCascadeInput& input,
                           const FrameLightingData::LocalLight& entry, K3EffectCacheVariant* effect, int32_t map,
                           K3Texture* texture, uint64_t key) {
    K3EffectParameters set;
    // Binds a set of its own, because the shadow source differs between the map draw and the
    // static draw of the same light.
    if (!BindLocalLight(set, input, entry, map, texture))
        return nullptr;
    K3RenderInst* item = pass.NewInstWithParameters(set);
    if (item == nullptr)
        return nullptr;
    // Assigning the template overwrites the whole item, including its list link and parameters.
    // These three pointers are saved and put back: without the link the pass's list would be cut,
    // and without the parameters the draw would lose its shadow map.
    const K3EffectParameters* parameters = item->mpParameters;
    const K3EffectParameters* passParameters = item->mpPassParameters;
    K3RenderInst* next = item->mpNext;  // the pass's list
    *item = templ;
    item->mpNext = next;
    item->mpParameters = parameters;
    item->mpPassParameters = passParameters;
    item->mpVariant = effect;
    item->mSortKey = key;
    K3RenderStateBlock& s = item->mRenderState;
    s.SetValue(eRSF_StencilTest, 1);
    s.SetValue(eRSF_StencilFunc, kLocalFuncEqual);
    s.SetValue(eRSF_StencilReadMask, kDeferredLightScratchBit | kLocalStaticShadowBit);
    // Read through mask 0xA0, the map draw wants 0x80 and the static draw 0xA0, so no pixel passes
    // both. A marked pixel holding 0x83 goes to the map draw, and one holding 0xA3 to the static
    // draw.
    s.SetValue(eRSF_StencilRef, kDeferredLightScratchBit | (texture != nullptr ? kLocalStaticShadowBit : 0u));
    // Nothing is written, so the marks are still there for the light's second shading draw and for
    // the clear.
    s.SetValue(eRSF_StencilWriteMask, 0);
    return item;
}

// The static shadow texture the set-up found for the light, when it is loaded.
K3Texture* LocalStaticTexture(const FrameLightingData::LocalLight& entry) {
    // The entry stores the handle as an untyped pointer, which must point to a Handle<K3Texture>.
    // A null pointer means the light has no static texture.
    const auto* handle = static_cast<const Handle<K3Texture>*>(entry.mpStaticShadowTexture);
    return handle != nullptr ? handle->GetObject() : nullptr;
}

}  // namespace

// Compares depth along the view axis only. The view looks down negative z, so -p.z is the distance
// ahead. With near clip 0.1 and radius 10, a light 10.4 ahead gives 10.4 - 10.5 = -0.1 and counts
// as inside, while one 12 ahead gives 1.5 and does not. Lights beside or behind the camera can
// also count as inside, and a spot is treated as if it reached equally far in all directions.
bool IsCameraInsideLightVolume(Camera& viewer, const LightEnvParams& light) {
    const Vector3 p = viewer.GetViewMatrix().TransformPoint(light.mPosition);
    return viewer.GetNearClip() > -p.z - light.mRadius * kLocalVolumeScale;
}

DeferredLocalLightResult ApplyDeferredLights(const DeferredShadowCascadeInput& input, bool clearTarget) {
    DeferredLocalLightResult result;
    result.mNextSortKey = input.mFirstSortKey;
    FrameLightingData* record = input.mpRecord;
    if (record == nullptr || input.mpHeap == nullptr || input.mpTargets == nullptr || input.mpView == nullptr ||
        input.mpViewer == nullptr)
        return result;
    const int32_t level = record->GetTechniqueLevel();
    const uint32_t frameNumber = input.mpFrame != nullptr ? input.mpFrame->GetFrameNumber() : 0u;
    // Runs on across the lights and is not reset, so one light's clear sorts before the next
    // light's marks.
    uint64_t key = input.mFirstSortKey;
    bool clear = clearTarget;
    // The queue is linked by index, and a negative index ends it.
    for (int32_t k = record->mShadowRequestHead; k >= 0; k = record->GetLocalLight(k).mNextRequest) {
        FrameLightingData::LocalLight& entry = record->GetLocalLight(k);
        const LightEnvParams& light = entry.mParameters;
        // A light needs a stationary layer, because the layer picks the channel it shades into.
        if ((!IsPoint(light) && light.mType != LightEnvParams::eSpot) || entry.mStationaryLayer < 0)
            continue;
        const bool point = IsPoint(light);
        const int32_t map = RenderLocalMap(input, entry);
        K3Texture* texture = LocalStaticTexture(entry);
        K3EffectCacheVariant* nullEffect = K3EffectCache::GetEffect(input.mpFrame, frameNumber,
                                                                    point ? kLocalNullPoint : kLocalNullSpot, 0, 0, level);
        K3EffectParameters set;
        // Bound without a shadow map, since the marks and the clear need only the volume's
        // placement and shape.
        if (nullEffect == nullptr || !BindLocalLight(set, input, entry, -1, nullptr))
            continue;
        RenderPass* pass = AddLocalPass(input, entry.mpName, map, clear);
        if (pass == nullptr)
            continue;
        // Dropped only once a pass exists. Lights skipped before this point leave the request
        // standing for the first one that gets a pass.
        clear = false;
        ++result.mLights;
        // The template: the light's volume, depth tested, no depth written.
        K3RenderInst templ;
        if (point)
            SetPointLightVolume(&templ, frameNumber);
        else
            SetSpotLightVolume(&templ, frameNumber);
        templ.mRenderState = K3RenderStateBlock::GetDefault();
        templ.mRenderState.SetValue(eRSF_DepthWrite, 0);
        templ.mRenderState.SetValue(eRSF_DepthTest, 1);
        // The set is local to this turn of the loop, while the draws keep a pointer to it. The
        // copy on the heap outlives the loop.
        const K3EffectParameters* own = input.mpHeap->New<K3EffectParameters>(set);
        if (own == nullptr)
            continue;
        templ.mpParameters = own;
        templ.mpPassParameters = &pass->mPassParams;
        // The marks: the far faces in front of which a surface lies.
        K3RenderInst mark = templ;
        mark.mpVariant = nullEffect;
        mark.mSortKey = key;
        mark.mRenderState.SetValue(eRSF_DepthFunc, kLocalFuncGreaterEqual);
        mark.mRenderState.SetValue(eRSF_CullMode, kLocalCullBack);
        // Returns the next free key, so the shading draws sort after however many marks the
        // light's groups needed.
        key = AddStencilMaskDraws(*record, *pass, mark, light.mGroups);
        // The shading: near faces in front of the surface, or inside the volume every far face.
        K3RenderInst shade = templ;
        // The lowest two bits of the layer choose the channel: layer 0 writes mask 1, layer 2 mask
        // 4, and layer 5 wraps to mask 2.
        shade.mRenderState.SetValue(eRSF_ColorWriteMask, 1u << (uint32_t(entry.mStationaryLayer) & 3u));
        shade.mRenderState.SetValue(eRSF_DepthFunc, kLocalFuncLessEqual);
        shade.mRenderState.SetValue(eRSF_CullMode, kLocalCullFront);
        if (IsCameraInsideLightVolume(*input.mpViewer, light)) {
            // From inside, the near faces lie behind the camera or are cut by the near plane and
            // cannot cover the pixels. The far faces are drawn without a depth test in their
            // place, and the stencil marks alone limit the shading.
            shade.mRenderState.SetValue(eRSF_DepthTest, 0);
            shade.mRenderState.SetValue(eRSF_CullMode, kLocalCullBack);
        }
        // A light may have a map, a static texture or both. The key moves on only when a draw was
        // really added.
        if (map >= 0) {
            K3EffectCacheVariant* effect = K3EffectCache::GetEffect(input.mpFrame, frameNumber,
                                                                    point ? kLocalApplyPoint : kLocalApplySpot, 0, 0, level);
            if (effect != nullptr && AddApplyDraw(*pass, shade, input, entry, effect, map, nullptr, key) != nullptr) {
                ++key;
                ++result.mApplyDraws;
            }
        }
        if (texture != nullptr) {
            K3EffectCacheVariant* effect = K3EffectCache::GetEffect(input.mpFrame, frameNumber,
                                                                    point ? kLocalStaticPoint : kLocalStaticSpot, 0, 0, level);
            if (effect != nullptr && AddApplyDraw(*pass, shade, input, entry, effect, -1, texture, key) != nullptr) {
                ++key;
                ++result.mApplyDraws;
            }
        }
        // Bit 7 goes before the next light.
        K3RenderInst last = templ;
        last.mpVariant = nullEffect;
        last.mSortKey = key++;
        K3RenderStateBlock& s = last.mRenderState;
        s.SetValue(eRSF_CullMode, kLocalCullNone);
        s.SetValue(eRSF_ColorWriteMask, 0);
        s.SetValue(eRSF_StencilTest, 1);
        s.SetValue(eRSF_StencilFunc, kLocalFuncEqual);
        s.SetValue(eRSF_StencilReadMask, kDeferredLightScratchBit);
        s.SetValue(eRSF_StencilRef, kDeferredLightScratchBit);
        s.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
        s.SetValue(eRSF_StencilPassOp, kLocalOpZero);
        // The added copy is pointed at the same parameters as the marks, so the clear uses the
        // same volume.
        if (K3RenderInst* added = pass->AddInst(last)) {
            added->mpParameters = templ.mpParameters;
            added->mpPassParameters = templ.mpPassParameters;
        }
    }
    // Lets the caller carry on numbering after these draws. On the early return above it equals
    // the first key that was passed in.
    result.mNextSortKey = key;
    return result;
}
