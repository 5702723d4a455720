/*
 * Turns the planned deferred light entries of a frame into draw items inside passes that already
 * exist. DrawDeferredLights first waits for the frame's grid jobs, then plans both entry lists,
 * adds the depth copy and fills each drawing entry's pass in turn. Within a pass the sort keys run
 * from the light's stencil marks through the apply draw to an optional scratch-bit clear. The view
 * samplers are bound once and copied into each draw's parameter set, to which the light's own
 * shadow block and textures are added. A light that fails on the way is skipped, and the others
 * still draw.
 */
#include "render/lighting/deferred/DeferredLightRender.h"

#include <algorithm>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/console/ErrorMacros.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/DepthCopyDraw.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/LightType.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/Camera.h"

namespace deferredlightrender {

constexpr int32_t kNullEffect = 39;
constexpr int32_t kCopyEffect = 40;
// Variant key bit for effects that fetch linear depth. DrawDeferredLights takes it out again when
// the frame has no such target, and per light when the effect has no variant for it.
constexpr uint32_t kLinearDepthFetchKey = 0x40000;
constexpr int32_t kShadowBlock = 10;
constexpr int32_t kShadowMapSampler = 42, kProjectedMapSampler = 43;
constexpr int32_t kDepthSampler = 52, kLinearDepthSampler = 53, kGBuffer0Sampler = 56, kGBuffer1Sampler = 57;
constexpr int32_t kLinearDepthTarget = eRenderTargetID_LinearDepth;
constexpr int32_t kGBuffer0Target = 4, kGBuffer1Target = 5;
constexpr int32_t kFullScreenQuadState = 6;
constexpr int32_t kTileVertexFormat = 9;  // x, y, z, u, v
// Bounds both the membership flags and the stencil states, so groups from index 32 on are not
// looked at.
constexpr int32_t kMaxStencilDraws = 32;

// Passed to PlanDeferredLightDraws as its test for a shadow view with something to render. A null
// view, a view without pass 12 and an empty pass 12 all answer false.
bool HasCasterDraws(RenderView* view) {
    const RenderPass* pass = view != nullptr ? view->GetPass(12) : nullptr;
    return pass != nullptr && pass->HasItems();
}

// Walks both entry lists. Entries without a shadow view of their own are passed over, since a
// light may draw from its texture alone.
void DisableShadowViews(DeferredLightFrame& frame) {
    for (DeferredLightList* list : {&frame.mShadowEntries, &frame.mColorEntries})
        for (DeferredLightEntry* e = list->mpFirst; e != nullptr; e = e->mpNext)
            if (e->mpShadowView != nullptr)
                e->mpShadowView->mParams.mEnabled = 0;
}

// The samplers every apply draw reads of the view: the depth (its copy) always, the linear
// depth and G-buffer targets when the frame has them.
void BindViewSamplers(K3EffectParameters& set, LinearHeap& heap, const FrameRenderTargets& targets, int32_t depth) {
    // The depth binding takes its target from the caller, because it is the copy when one was made
    // and the depth buffer itself otherwise. The other three name fixed targets.
    const int32_t bindings[4][2] = {{kDepthSampler, depth},
                                    {kLinearDepthSampler, kLinearDepthTarget},
                                    {kGBuffer0Sampler, kGBuffer0Target},
                                    {kGBuffer1Sampler, kGBuffer1Target}};
    for (const auto& binding : bindings) {
        // The usage test leaves out the depth binding, so a draw has a depth source even when the
        // linear depth and G-buffer targets are absent from the frame.
        if (binding[1] < 0 || (binding[0] != kDepthSampler && !targets.IsUsed(binding[1])))
            continue;
        if (K3EffectParameterGroup* group = set.AddSingleParameter(heap, binding[0]))
            group->SetRenderTarget(binding[0], uint32_t(binding[1]));
    }
}

// The copy of the depth buffer the apply draws read: "FX_Copy" of the whole target.
bool AddDepthCopy(DeferredLightFrame& frame, const DeferredLightDrawInput& input, LinearHeap& heap) {
    // A false return is not fatal: the caller then binds the depth buffer in place of the copy.
    RenderPass* pass = frame.mpDepthCopyPass;
    K3EffectCacheVariant* copy =
        K3EffectCache::GetEffect(input.mpFrame, frame.mFrameNumber, kCopyEffect, 0, 0, input.mTechniqueLevel);
    K3GFXVertexState* quad = DefaultRenderResources::GetDefaultVertexState(kFullScreenQuadState, frame.mFrameNumber);
    if (pass == nullptr)
        return false;
    uint32_t extent[2] = {1, 1};
    input.mpTargets->GetSize(eRenderTargetID_DepthBuffer, 0, &extent[0], &extent[1]);
    return AddDepthBufferCopyDraw(*pass, *input.mpTargets, heap, extent[0], extent[1], copy, quad);
}

// Four vertices of a full-screen strip at projected depth `z`; null without room.
K3GFXVertexState* FullScreenAtDepth(RenderFrame* frame, float z) {
    // Without a frame there is no dynamic vertex memory to take from, and the caller then adds no
    // marks for the light.
    DynamicDrawBuffers buffers;
    if (frame == nullptr ||
        !AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &buffers, kTileVertexFormat, 4, false))
        return nullptr;
    // Five floats per vertex in strip order: bottom left, top left, bottom right, top right. v
    // runs against y, so the vertex at y = -1 has v = 1 and the one at y = 1 has v = 0.
    const float vertices[20] = {-1, -1, z, 0, 1, -1, 1, z, 0, 0, 1, -1, z, 1, 1, 1, 1, z, 1, 0};
    std::memcpy(buffers.mpVertexData, vertices, sizeof(vertices));
    return buffers.mpVertexState;
}

// The light's stencil marks at the head of its pass, sorted from `firstKey` on. Returns how
// many were added.
int32_t AddLightGroupStencilDraws(RenderPass& pass, const DeferredLightDrawInput& input, const LightInstance* light,
                                  K3EffectCacheVariant* nullEffect, uint32_t frameNumber, float splitDepth,
                                  uint64_t firstKey) {
    bool member[kMaxStencilDraws] = {};
    // Clamping keeps the loop inside the fixed arrays and turns a negative count into no groups.
    const int32_t groups = std::clamp(input.mGroupCount, 0, kMaxStencilDraws);
    // A missing callback leaves each flag false, which makes the light a member of no group.
    for (int32_t i = 0; i < groups; ++i)
        member[i] = input.mpIsInGroup != nullptr && input.mpIsInGroup(input.mpGroupContext, i, light);
    K3RenderStateBlock states[kMaxStencilDraws];
    int32_t count = 0;
    // Starts at the split depth for the group marks. The drawn-pixels path below replaces it with
    // the depth that its own state was made for.
    float markDepth = splitDepth;
    // With group codes in the stencil the marks select pixels by group. Without them a single
    // state marks whatever was drawn, provided the light is in some group or the scene has none. A
    // light outside all of several groups gets no state on that path and so marks nothing.
    if (input.mbGroupStencilWritten) {
        count = BuildLightGroupStencilStates(states, kMaxStencilDraws, member, groups, input.mStencilGroups, splitDepth,
                                             input.mpGroupCodes);
    } else if (groups == 0 || std::find(member, member + groups, true) != member + groups) {
        states[count++] = MakeDrawnPixelsStencilState(splitDepth, &markDepth);
    }
    if (count == 0 || nullEffect == nullptr)
        return 0;
    // With a mark depth the quad stands there, so that only what lies nearer is marked.
    K3GFXVertexState* quad = markDepth > 0.0f
                                 ? FullScreenAtDepth(input.mpFrame, markDepth)
                                 : DefaultRenderResources::GetDefaultVertexState(kFullScreenQuadState, frameNumber);
    if (quad == nullptr)
        return 0;
    // The states keep the order they were built in, because each item's key is one above the last.
    // If the pass runs out of items, the marks added so far stay and their number is returned.
    for (int32_t i = 0; i < count; ++i) {
        K3RenderInst* item = pass.NewInst();
        if (item == nullptr)
            return i;
        item->mpVariant = nullEffect;
        item->mpVertexState = quad;
        item->SetVertexRange(0, 4);
        item->SetPrimitives(kDeferredLightTriangleStrip, 0, 2, 1);
        item->mRenderState = states[i];
        item->mSortKey = firstKey + uint64_t(i);
    }
    return count;
}

// The light's shadow record for the apply draw.
LightShadowParams MakeShadowParams(const DeferredLightEntry& e, Camera* camera, bool occlusionMode) {
    // Collects what FillShadowBuffer needs for one light. An entry without a light still yields a
    // record with its matrix, viewport and gutter, but leaves the colour and intensity at their
    // defaults.
    LightShadowParams p;
    p.mpCamera = camera;
    p.mShadowMatrices[0] = e.mShadowMatrix;
    p.mLightDirection = e.mDirection;
    p.mShadowViewport[0] = e.mShadowMap.mUScale;
    p.mShadowViewport[1] = e.mShadowMap.mVScale;
    p.mShadowViewport[2] = e.mShadowMap.mUOffset;
    p.mShadowViewport[3] = e.mShadowMap.mVOffset;
    // An identity for the 2x2 part, (1, 0, 0, 1), which lights without a projected texture keep.
    // Projected lights overwrite it below.
    p.mTextureMatrixRow0[0] = 1.0f;
    p.mTextureMatrixRow0[3] = 1.0f;
    if (const LightInstance* light = e.mpLight) {
        p.mLightColor[0] = light->mEffectiveColor.r;
        p.mLightColor[1] = light->mEffectiveColor.g;
        p.mLightColor[2] = light->mEffectiveColor.b;
        p.mLightColor[3] = light->mSpotAlpha;
        p.mLightIntensity = light->mIntensity;
        const bool projected = light->mLightType == LightType::eLightType_GoboShadows ||
                               light->mLightType == LightType::eLightType_GoboColor;
        // Outside occlusion mode a light without a projected texture goes in at half intensity, so
        // 3.0 becomes 1.5. Projected lights keep the full value in both modes.
        if (!projected && !occlusionMode)
            p.mLightIntensity *= 0.5f;
        if (projected) {
            // The light's texture transform, then the cone's square (-1..1) onto the texture.
            TextureTransform2D transform;
            const auto put = [](float out[2], const Vector2& v) {
                out[0] = v.x;
                out[1] = v.y;
            };
            put(transform.mOffset, light->mSpotTextureTranslate);
            put(transform.mScale, light->mSpotTextureScale);
            put(transform.mShear, light->mSpotTextureShear);
            put(transform.mShearPivot, light->mSpotTextureShearOrigin);
            transform.mRotation = light->mSpotTextureRotate;
            put(transform.mRotationPivot, light->mSpotTextureRotateOrigin);
            // Applied after the light's own scale, shear and rotation. With scale and offset both
            // 0.5, a coordinate of -1 lands on 0, 0 on 0.5 and 1 on 1.
            transform.mPostOffset[0] = transform.mPostOffset[1] = 0.5f;
            transform.mPostScale[0] = transform.mPostScale[1] = 0.5f;
            float matrix[6];
            TextureTransform2D_Build(matrix, transform);
            // The built transform has six values: the first four fill row 0 and the last two go
            // into the start of row 1.
            std::copy(matrix, matrix + 4, p.mTextureMatrixRow0);
            std::copy(matrix + 4, matrix + 6, p.mTextureMatrixRow1);
        }
    }
    // The gutter is a grey: one level serves red, green and blue, while alpha has a value of its
    // own.
    for (int k = 0; k < 3; ++k)
        p.mGutterColor[k] = e.mGutterLevel;
    p.mGutterColor[3] = e.mGutterAlpha;
    p.mShadowMapResolution = e.mShadowMapSize;
    return p;
}

// The entry's own parameters: its shadow block, shadow map and projected texture.
bool BindLightParameters(K3EffectParameters& set, LinearHeap& heap, const DeferredLightDrawInput& input,
                         const DeferredLightEntry& e) {
    // Asks for one buffer parameter, the shadow block, by setting bit 10 of the first mask word.
    // AddGroup hands back the memory to write through the blocks array, so the entry for block 10
    // must be checked before it is filled.
    const uint32_t mask[4] = {1u << kShadowBlock, 0, 0, 0};
    void* blocks[kK3EffectBufferParameterCount] = {};
    RenderFrame* frame = input.mpFrame;
    if (set.AddGroup(heap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr, blocks, mask) == nullptr ||
        blocks[kShadowBlock] == nullptr)
        return false;
    FillShadowBuffer(static_cast<uint32_t*>(blocks[kShadowBlock]), MakeShadowParams(e, input.mpCamera, input.mbOcclusionMode));
    // A render target of -1 means the entry has no shadow map. The sampler is then left out and
    // the draw goes on, as an entry can also draw with just a projected texture.
    if (e.mShadowMap.mRenderTarget != -1)
        if (K3EffectParameterGroup* group = set.AddSingleParameter(heap, kShadowMapSampler))
            group->SetRenderTarget(kShadowMapSampler, uint32_t(e.mShadowMap.mRenderTarget));
    if (e.mpTexture != nullptr) {
        if (frame != nullptr)
            e.mpTexture->MarkUsed(*frame);
        if (K3EffectParameterGroup* group = set.AddSingleParameter(heap, kProjectedMapSampler))
            group->SetTexture(kProjectedMapSampler, e.mpTexture);
    }
    return true;
}

// The apply draw's geometry: the covered tiles' quads, or the full-screen quad without a grid
// result. False (nothing drawn) without vertex room.
bool SetApplyGeometry(K3RenderInst& item, const DeferredLightDrawInput& input, const DeferredLightDrawPlan& plan,
                      uint32_t frameNumber) {
    // Writes into the item it is given without touching the pass, so the caller can try the
    // geometry first and add draws only when it succeeds.
    const DeferredLightEntry& e = *plan.mpEntry;
    if (plan.mTiles <= 0) {
        item.mpVertexState = DefaultRenderResources::GetDefaultVertexState(kFullScreenQuadState, frameNumber);
        if (item.mpVertexState == nullptr)
            return false;
        item.SetVertexRange(0, 4);
        item.SetPrimitives(kDeferredLightTriangleStrip, 0, 2, 1);
        return true;
    }
    DynamicDrawBuffers buffers;
    RenderFrame* frame = input.mpFrame;
    // Room is taken for the planned number of tiles, four vertices each. A plan of 10 tiles asks
    // for 40 vertices.
    const uint32_t vertices = 4u * uint32_t(plan.mTiles);
    if (frame == nullptr || input.mpCamera == nullptr || e.mpGridResult == nullptr ||
        !AcquireDynamicDrawData(frame, frame->GetDynamicDrawData(), &buffers, kTileVertexFormat, vertices, true))
        return false;
    // The tile count caps the writer, so it cannot run past the room acquired above. It may write
    // fewer quads, because it tests each tile's depth range against the entry's near and far
    // depth.
    const int32_t written = WriteShadowTileQuads(static_cast<float*>(buffers.mpVertexData), plan.mTiles, *e.mpGridResult,
                                                 *input.mpCamera, e.mNearDepth, e.mFarDepth);
    if (written <= 0)
        return false;
    item.mpVertexState = buffers.mpVertexState;
    // Both ranges follow the quads really written and not the plan. With 7 of 10 tiles written, 28
    // vertices and 14 triangles are drawn and the unwritten vertices are never read.
    item.SetVertexRange(0, 4u * uint32_t(written));
    item.SetPrimitives(kDeferredLightTriangleList, 0, 2u * uint32_t(written), 1);
    return true;
}

}  // namespace deferredlightrender

// The context must be an array of LightGroup pointers. Null slots are allowed and count as not
// containing the light. The index has no upper check here, so mGroupCount must not exceed the
// array's length.
bool IsLightInGroupArray(const void* groups, int32_t group, const LightInstance* light) {
    const LightGroup* const* array = static_cast<const LightGroup* const*>(groups);
    return array != nullptr && group >= 0 && array[group] != nullptr && array[group]->HasLight(light);
}

uint32_t GetDeferredLightVariantKey(const DeferredLightDrawInput& input) {
    // Occlusion mode asks for the linear depth variant even when the feature is off. With sharp
    // shadows as well the key is 0x50000.
    uint32_t key = input.mbLinearDepthFeature || input.mbOcclusionMode ? deferredlightrender::kLinearDepthFetchKey : 0u;
    return key | (input.mbSharpShadows ? 0x10000u : 0u);
}

// Needs the passes to exist already, since entries without an apply pass are skipped. The steps
// depend on each other: the plan reads grid results, so it follows the wait, and the samplers need
// to know whether the depth copy was made.
int32_t DrawDeferredLights(const DeferredLightDrawInput& input, DeferredLightFrame& frame) {
    using namespace deferredlightrender;
    RenderView* view = frame.mpView;
    if (view == nullptr || view->mpHeap == nullptr || input.mpTargets == nullptr)
        return 0;
    // With no jobs there is nothing to wait for, and entries that draw over the full screen still
    // go ahead.
    if (frame.mJobCount > 0 && !frame.mCounter.Wait(input.mWaitMilliseconds)) {
        // A result may still be written, or is incomplete: no light of this frame reads one.
        ConsolePrintf("Deferred lights: the shadow grid jobs of frame %u did not finish; no light drawn\n",
                      frame.mFrameNumber);
        DisableShadowViews(frame);
        return 0;
    }
    LinearHeap& heap = *view->mpHeap;
    const int32_t entries = frame.mShadowEntries.mCount + frame.mColorEntries.mCount;
    // The plans live on the view's heap and are not freed here. Asking for at least one keeps the
    // allocation from being zero bytes when both lists are empty.
    auto* plans = static_cast<DeferredLightDrawPlan*>(
        heap.Alloc(int32_t(sizeof(DeferredLightDrawPlan) * size_t(std::max(entries, 1))), alignof(DeferredLightDrawPlan)));
    KV_FAIL_COND_V_MSG(plans == nullptr, 0, "Deferred lights: no room on the frame heap for the plans");
    int32_t drawn[2] = {};
    const int32_t count = PlanDeferredLightDraws(frame, &HasCasterDraws, plans, entries, drawn);

    const uint32_t frameNumber = frame.mFrameNumber;
    K3EffectCacheVariant* nullEffect =
        K3EffectCache::GetEffect(input.mpFrame, frameNumber, kNullEffect, 0, 0, input.mTechniqueLevel);
    // Counts the entries that will reach a pass, so that no depth copy is added for a frame in
    // which no light draws.
    int32_t applyDraws = 0;
    for (int32_t i = 0; i < count; ++i)
        applyDraws += plans[i].mbDraws && plans[i].mpEntry->mpApplyPass != nullptr ? 1 : 0;
    const int32_t depth = applyDraws > 0 && AddDepthCopy(frame, input, heap) ? frame.mDepthCopyTarget
                                                                             : int32_t(eRenderTargetID_DepthBuffer);
    // Shared by the apply draws. Each one copies this set and adds its own groups to the copy,
    // which keeps one light's shadow map out of the next light's set.
    K3EffectParameters viewSamplers;
    BindViewSamplers(viewSamplers, heap, *input.mpTargets, depth);
    uint32_t key = GetDeferredLightVariantKey(input);
    // Linear depth is fetched only from a frame that has the target; otherwise the depth copy
    // serves (an unwritten target would place every pixel wrongly).
    if (!input.mpTargets->IsUsed(kLinearDepthTarget))
        key &= ~kLinearDepthFetchKey;
    // Makes just the first pass filled outside occlusion mode carry mFirstUseHook. In occlusion
    // mode no apply pass carries it.
    bool firstPending = !input.mbOcclusionMode;
    int32_t applied = 0;
    // The apply draws actually added per list: a planned light whose effect, parameters or
    // vertices failed draws nothing, and the occlusion target must still be cleared then.
    int32_t added[2] = {};
    for (int32_t i = 0; i < count; ++i) {
        const DeferredLightDrawPlan& plan = plans[i];
        DeferredLightEntry& e = *plan.mpEntry;
        if (!plan.mbDraws || e.mpApplyPass == nullptr)
            continue;
        RenderPass& pass = *e.mpApplyPass;
        // Without a variant that fetches linear depth, the one reading the depth copy serves.
        K3EffectCacheVariant* effect =
            K3EffectCache::GetEffect(input.mpFrame, frameNumber, e.mEffect, 0, key, input.mTechniqueLevel);
        if (effect == nullptr && (key & kLinearDepthFetchKey) != 0)
            effect = K3EffectCache::GetEffect(input.mpFrame, frameNumber, e.mEffect, 0, key & ~kLinearDepthFetchKey,
                                              input.mTechniqueLevel);
        K3EffectParameters set = viewSamplers;
        // A local item that holds the geometry until everything that can fail has been tried. A
        // failure therefore leaves neither stencil marks nor a draw in the pass.
        K3RenderInst geometry;
        if (effect == nullptr || !BindLightParameters(set, heap, input, e) ||
            !SetApplyGeometry(geometry, input, plan, frameNumber)) {
            // With no apply draw to read the map, its shadow view need not render.
            if (e.mpShadowView != nullptr)
                e.mpShadowView->mParams.mEnabled = 0;
            continue;
        }
        // The stencil marks sort just before the apply draw, in the order they were made.
        uint64_t applyKey = e.mSortKey;
        if (plan.mbStencilDraws) {
            const int32_t groups = std::clamp(input.mGroupCount, 0, kMaxStencilDraws);
            // Reserves one key per group below the apply draw. With key 100 and 3 groups the marks
            // start at 97.
            const uint64_t room = uint64_t(groups);
            // Keys are unsigned, so a small one is raised before the subtraction to keep it from
            // wrapping. Key 2 with 3 groups becomes 5, and the marks start at 2.
            if (applyKey < room)
                applyKey += room;
            AddLightGroupStencilDraws(pass, input, e.mpLight, nullEffect, frameNumber, e.mSplitDepth, applyKey - room);
        }
        pass.mParams.mFirstUseHook = firstPending ? 1 : 0;
        firstPending = false;
        if (input.mpTargets->IsUsed(kLinearDepthTarget))
            pass.AddReleaseTarget(*input.mpTargets, kLinearDepthTarget);
        if (input.mpTargets->IsUsed(kGBuffer0Target))
            pass.AddReleaseTarget(*input.mpTargets, kGBuffer0Target);
        if (e.mShadowMap.mRenderTarget != -1)
            pass.AddReleaseTarget(*input.mpTargets, e.mShadowMap.mRenderTarget);
        // Only a separate copy is listed. When the samplers fell back to the depth buffer itself,
        // nothing is added for it.
        if (depth != eRenderTargetID_DepthBuffer)
            pass.AddReleaseTarget(*input.mpTargets, depth);
        K3RenderInst* item = pass.NewInstWithParameters(set);
        if (item == nullptr)
            continue;
        // The geometry is copied field by field because assigning the whole local item would
        // overwrite the parameter pointers that NewInstWithParameters has just set.
        item->mpVariant = effect;
        item->mpVertexState = geometry.mpVertexState;
        item->SetVertexRange(geometry.mBaseVertex, geometry.mVertexCount);
        item->SetPrimitives(geometry.mPrimitiveType, geometry.mFirst, geometry.mPrimitiveCount, 1);
        item->mRenderState = e.mApplyState;
        item->mSortKey = applyKey;
        ++applied;
        // Counted only once the item exists, since the clear decision below relies on draws that
        // were really added.
        ++added[e.mListIndex == 1 ? 1 : 0];
        if (e.mbSecondPass && nullEffect != nullptr)
            if (K3RenderInst* clear = pass.AddInst(*item)) {
                // The clear shares the apply draw's parameters and geometry, so it covers the same
                // pixels. Its key is one higher because the apply draw has to test the scratch bit
                // before it is removed.
                clear->mpParameters = item->mpParameters;
                clear->mpPassParameters = item->mpPassParameters;
                clear->mpVariant = nullEffect;
                clear->mRenderState = MakeStencilClearingState(e.mApplyState);
                clear->mSortKey = applyKey + 1;
            }
    }
    // Uses the added counts and not the planned ones. If two list 0 lights were planned and both
    // lacked an effect, the count is 0 and the clear stays enabled. Draws of list 1 have no
    // influence on it.
    if (input.mbOcclusionMode && frame.mpClearOcclusionPass != nullptr)
        frame.mpClearOcclusionPass->mParams.mEnabled = IsClearOcclusionNeeded(added) ? 1 : 0;
    // Stencil marks and scratch-bit clears are not part of this number.
    return applied;
}
