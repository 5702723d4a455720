/*
 * Sets up and plans the draws that apply deferred lights to a view. AddDeferredLightPasses handles
 * one entry list at a time and gives its entries their apply passes, while PlanDeferredLightDraws
 * walks both lists and decides which entries draw, with what shape and whether they need stencil
 * draws. The other functions supply tile geometry and stencil states. Passes shared between
 * entries are kept in DeferredLightFrame, and the stencil states write a single scratch bit, so
 * the group bits they test stay as they were.
 */
#include "render/lighting/deferred/DeferredLightDraws.h"

#include <algorithm>

#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Agent.h"
#include "render/lighting/shadow/ShadowGridResult.h"
#include "scene/world/Camera.h"

namespace {

// The fixed target "eRenderTargetID_Occlusion" the lights draw into in occlusion mode.
constexpr int32_t kDeferredLightOcclusionTarget = 10;
constexpr int32_t kDeferredLightDepthCopyUsage = 25;  // one float a texel
constexpr int32_t kDeferredLightMainSlot = 5;

// The pass that copies the depth buffer for the apply draws, once a frame, before them. It
// runs in a nested view, so that the view's own targets stay bound (and unflipped) round it.
void AddDepthCopyPass(FrameRenderTargets& targets, DeferredLightFrame& frame, RenderView& parent) {
    // The pass pointer doubles as the once-a-frame mark. It is set only at the last step, so when
    // a size, target or view cannot be had it stays null and a later call tries again.
    if (frame.mpDepthCopyPass != nullptr)
        return;
    uint32_t width = 0, height = 0;
    if (!targets.GetSize(eRenderTargetID_DepthBuffer, 0, &width, &height) || width == 0 || height == 0)
        return;
    frame.mDepthCopyTarget = targets.DeclareSized(width, height, kDeferredLightDepthCopyUsage, 0);
    if (frame.mDepthCopyTarget < 0)
        return;
    targets.SetDebugName(frame.mDepthCopyTarget, "Deferred Light Depth");
    RenderPassParams params(frame.mDepthCopyTarget);
    params.mSlot = 17;
    params.mKind = 2;
    params.mClearOnChange = 0;
    static constexpr uint8_t kNestedKeep[3] = {1, 1, 0};
    RenderView* view = parent.CreateSubViewLike(kNestedKeep);
    if (view == nullptr)
        return;
    view->SetName("Deferred Light Depth");
    frame.mpDepthCopyPass = view->AddPass(params, targets);
    if (frame.mpDepthCopyPass != nullptr)
        frame.mpDepthCopyPass->SetName("Deferred Light Depth");
}

}  // namespace

bool AddDeferredLightPasses(FrameRenderTargets& targets, DeferredLightFrame& frame, int32_t listIndex,
                            bool occlusionMode) {
    RenderView* view = frame.mpView;
    if (view == nullptr)
        return false;
    RenderPassParams params;
    params.mSlot = 17;
    params.mKind = 2;
    // Only list 0 needs targets of its own; for list 1 the params stay unused, as its entries take
    // the view's pass 6.
    if (listIndex == 0) {
        if (occlusionMode) {
            params.mTargets.Init(kDeferredLightOcclusionTarget);
            params.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
            params.mClearOnChange = 1;
            if (frame.mpClearOcclusionPass == nullptr) {
                // The clear starts from the apply passes' params, so it covers the same targets
                // they draw into, and it is added before them. Keeping it in the frame stops a
                // second call from clearing again.
                RenderPassParams clear = params;
                clear.mClearColorFlag = 1;
                frame.mpClearOcclusionPass = view->AddPass(clear, targets);
                if (frame.mpClearOcclusionPass != nullptr)
                    frame.mpClearOcclusionPass->SetName("Clear occlusion");
            }
        } else {
            // The lights darken what the view's main pass drew: the HDR image of a full view,
            // or the back buffer a plain view draws into.
            const RenderPass* main = view->GetPass(kDeferredLightMainSlot);
            const int32_t color = main != nullptr && main->mParams.mTargets.mColor[0].mID >= 0
                                      ? main->mParams.mTargets.mColor[0].mID
                                      : int32_t(eRenderTargetID_BackBufferHDR);
            params.mTargets.Init(color);
            params.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
            params.mClearOnChange = 0;
            params.mFirstUseHook = 1;
        }
        AddDepthCopyPass(targets, frame, *view);
    }
    DeferredLightList& list = listIndex == 0 ? frame.mShadowEntries : frame.mColorEntries;
    static constexpr uint8_t kNested[3] = {1, 1, 0};
    for (DeferredLightEntry* e = list.mpFirst; e != nullptr; e = e->mpNext) {
        // The shadow view is linked in before the entry's apply pass is added: nested in this view
        // in occlusion mode, otherwise placed in the scene's graph.
        if (e->mpShadowView != nullptr) {
            if (occlusionMode)
                view->AddSubView(kNested, e->mpShadowView);
            else if (view->mpScene != nullptr && view->mpScene->mpGraph != nullptr)
                view->mpScene->mpGraph->PrependView(e->mpShadowView);
        }
        if (listIndex == 1) {
            e->mpApplyPass = view->GetPass(6);
            continue;
        }
        e->mpApplyPass = view->AddPass(params, targets);
        if (e->mpApplyPass != nullptr) {
            const Agent* agent = e->mpLight != nullptr ? e->mpLight->GetAgent() : nullptr;
            e->mpApplyPass->SetName("Apply Deferred Light %s",
                                    agent != nullptr ? agent->GetNameSymbol().AsCString() : Symbol().AsCString());
        }
    }
    return true;
}

DeferredLightDrawShape GetDeferredLightDrawShape(int32_t tiles) {
    if (tiles <= 0)
        return DeferredLightDrawShape{};
    // A tile is a quad of two triangles and four vertices, and the last value is the highest
    // vertex index: 10 tiles give 20 triangles and index 39.
    return DeferredLightDrawShape{kDeferredLightTriangleList, 2 * tiles, 4 * tiles - 1};
}

// Writes a quad for each tile whose depth bounds overlap the given range. The buffer must hold
// maxTiles x 20 floats: four corners of x, y, depth, u and v.
int32_t WriteShadowTileQuads(float* pOutVertices, int32_t maxTiles, const ShadowGridResult& result, Camera& camera,
                             float nearDepth, float farDepth) {
    const int32_t columns = result.GetColumns(), rows = result.GetRows();
    int32_t written = 0;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const ShadowGridResult::TileBounds& t = result.GetTileBounds(c + r * columns);
            if (!(t.mDepthMin <= farDepth && t.mDepthMax >= nearDepth))
                continue;
            if (written >= maxTiles)
                return written;
            // The quad sits at the tile's nearest depth, or at nearDepth when the tile starts
            // before the range: bounds 3 to 12 with nearDepth 5 put it at 5.
            const float z = camera.GetDepthForDistance(std::max(t.mDepthMin, nearDepth));
            // Tile bounds are fractions of a tile: with 4 columns, column 1 and x = 0.5 give -1 +
            // 1.5 x 2 / 4 = -0.25 on screen and u = 1.5 / 4 = 0.375. Row 0 is at the bottom of the
            // screen, so v is flipped.
            auto left = [&](float x) { return -1.0f + (float(c) + x) * 2.0f / float(columns); };
            auto bottom = [&](float y) { return -1.0f + (float(r) + y) * 2.0f / float(rows); };
            auto u = [&](float x) { return (float(c) + x) / float(columns); };
            auto v = [&](float y) { return 1.0f - (float(r) + y) / float(rows); };
            const float corners[4][2] = {{t.mXMin, t.mYMin}, {t.mXMin, t.mYMax}, {t.mXMax, t.mYMax}, {t.mXMax, t.mYMin}};
            float* out = pOutVertices + size_t(written) * 20;
            for (const auto& corner : corners) {
                *out++ = left(corner[0]);
                *out++ = bottom(corner[1]);
                *out++ = z;
                *out++ = u(corner[0]);
                *out++ = v(corner[1]);
            }
            ++written;
        }
    }
    return written;
}

uint32_t GetGroupIdentifierReadMask(int32_t stencilGroups) {
    // The low b bits belong to groups with a bit of their own, and the rest up to the top bit hold
    // an identifier. With a top bit of 16, b = 2 gives 31 & ~3 = 28, and b = 5 gives 0, leaving no
    // room for identifiers.
    const int32_t b = std::clamp(stencilGroups, 0, 5);
    return (2u * kDeferredLightIdentifierTopBit - 1u) & ~((1u << b) - 1u);
}

K3RenderStateBlock MakeDrawnPixelsStencilState(float splitDepth, float* pMarkDepth) {
    K3RenderStateBlock s = K3RenderStateBlock::GetDefault();
    s.SetValue(eRSF_ColorWriteMask, 0);
    s.SetValue(eRSF_DepthWrite, 0);
    s.SetValue(eRSF_CullMode, 0);
    s.SetValue(eRSF_StencilTest, 1);
    s.SetValue(eRSF_StencilFunc, 7);  // always
    s.SetValue(eRSF_StencilPassOp, 2);
    s.SetValue(eRSF_StencilFailOp, 1);
    s.SetValue(eRSF_StencilDepthFailOp, 1);
    s.SetValue(eRSF_StencilRef, kDeferredLightScratchBit);
    s.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
    s.SetValue(eRSF_DepthTest, 1);
    // At the split the nearer pixels pass (greater or equal); at the far plane only those
    // something was drawn at (greater: the cleared depth is the far plane).
    s.SetValue(eRSF_DepthFunc, splitDepth > 0.0f ? 6u : 4u);
    // The depth at which the marking quad is to be drawn. With a split of 0.6 a pixel at 0.5 is
    // marked and one at 0.7 is not; without a split, a pixel still at the cleared 1.0 fails the
    // greater test.
    if (pMarkDepth != nullptr)
        *pMarkDepth = splitDepth > 0.0f ? splitDepth : 1.0f;
    return s;
}

namespace {

// Identifiers fit in bits b to 4: at most 31 of them.
constexpr int32_t kMaxGroupIdentifiers = 32;

}  // namespace

// Groups held as single bits share one draw, since one mask can test them together; an identifier
// must be compared as a whole and takes a draw of its own. With no member group the result is 0
// states.
int32_t BuildLightGroupStencilStates(K3RenderStateBlock* pOut, int32_t maxDraws, const bool* memberOf, int32_t groupCount,
                                     int32_t stencilGroups, float splitDepth, const uint32_t* codes) {
    K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    base.SetValue(eRSF_ColorWriteMask, 0);
    base.SetValue(eRSF_DepthWrite, 0);
    base.SetValue(eRSF_StencilTest, 1);
    base.SetValue(eRSF_StencilPassOp, 2);
    base.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
    base.SetValue(eRSF_CullMode, 0);  // the full-screen quad's winding does not matter
    if (splitDepth > 0.0f) {
        base.SetValue(eRSF_DepthTest, 1);
        base.SetValue(eRSF_DepthFunc, 6);
    }
    // Without codes the first b groups own bits 0 to b - 1, so b cannot exceed the group count;
    // with codes the given numbers already fix the layout.
    const int32_t b = std::clamp(codes != nullptr ? stencilGroups : std::min(groupCount, stencilGroups), 0, 5);
    int32_t count = 0;
    uint32_t mask = 0;
    if (codes != nullptr) {
        for (int32_t i = 0; i < groupCount; ++i)
            mask |= memberOf[i] && codes[i] < (1u << b) ? codes[i] : 0u;
    } else {
        for (int32_t i = 0; i < b; ++i)
            mask |= memberOf[i] ? 1u << i : 0u;
    }
    if (mask != 0 && count < maxDraws) {
        K3RenderStateBlock& s = pOut[count++];
        s = base;
        s.SetValue(eRSF_StencilFunc, 5);
        s.SetValue(eRSF_StencilReadMask, mask);
        s.SetValue(eRSF_StencilRef, kDeferredLightScratchBit);
        s.SetValue(eRSF_StencilFailOp, 1);
        s.SetValue(eRSF_StencilDepthFailOp, 1);
    }
    const uint32_t identifierMask = GetGroupIdentifierReadMask(b);
    uint32_t drawn[kMaxGroupIdentifiers] = {};
    int32_t drawnCount = 0;
    for (int32_t i = codes != nullptr ? 0 : b; i < groupCount && count < maxDraws; ++i) {
        if (!memberOf[i])
            continue;
        // Without codes the numbering starts at 1, so no group gets identifier 0. With b = 2,
        // group 2 gets 4 and group 8 gets 28; group 9 would get 32, which ends the loop when the
        // top bit is 16.
        const uint32_t identifier = codes != nullptr ? codes[i] : uint32_t(i - b + 1) << b;
        if (codes != nullptr) {
            if (identifier < (1u << b) || std::find(drawn, drawn + drawnCount, identifier) != drawn + drawnCount)
                continue;  // a bit of the mask, or an identifier already marked
            if (drawnCount < kMaxGroupIdentifiers) drawn[drawnCount++] = identifier;
        }
        if ((identifier & ~identifierMask) != 0)
            break;  // more groups than the identifier bits can tell apart
        const bool first = count == 0;
        K3RenderStateBlock& s = pOut[count++];
        s = base;
        s.SetValue(eRSF_StencilFunc, 2);
        s.SetValue(eRSF_StencilReadMask, identifierMask);
        s.SetValue(eRSF_StencilRef, identifier | kDeferredLightScratchBit);
        // Only the first state in the array sets the fail operations, so later draws do not treat
        // pixels outside their group as the first one does. The states therefore have to be used
        // in array order.
        if (first) {
            s.SetValue(eRSF_StencilFailOp, 1);
            s.SetValue(eRSF_StencilDepthFailOp, 1);
        }
    }
    return count;
}

K3RenderStateBlock MakeStencilClearingState(const K3RenderStateBlock& applyState) {
    // Starting from the apply state keeps its stencil function, reference and read mask, so this
    // draw selects pixels by the same stencil test as the apply draw.
    K3RenderStateBlock state = applyState;
    state.SetValue(eRSF_ColorWriteMask, 0);
    state.SetValue(eRSF_StencilWriteMask, kDeferredLightScratchBit);
    state.SetValue(eRSF_StencilPassOp, 1);
    state.SetValue(eRSF_DepthTest, 1);
    state.SetValue(eRSF_DepthFunc, 3);
    return state;
}

// Each entry reached takes a plan, drawn or not, so plans stay in entry order with the shadow list
// first; entries past maxPlans get none.
int32_t PlanDeferredLightDraws(DeferredLightFrame& frame, bool (*hasCasterDraws)(RenderView* view),
                               DeferredLightDrawPlan* pOut, int32_t maxPlans, int32_t (&pDrawnPerList)[2]) {
    pDrawnPerList[0] = pDrawnPerList[1] = 0;
    int32_t count = 0;
    const LightInstance* lastLight = nullptr;
    for (DeferredLightList* list : {&frame.mShadowEntries, &frame.mColorEntries}) {
        for (DeferredLightEntry* e = list->mpFirst; e != nullptr && count < maxPlans; e = e->mpNext) {
            DeferredLightDrawPlan& plan = pOut[count++];
            plan = DeferredLightDrawPlan{};
            plan.mpEntry = e;
            const bool hasMap = e->mpShadowView != nullptr && hasCasterDraws != nullptr && hasCasterDraws(e->mpShadowView);
            // With neither a shadow map that has casters nor a texture there is nothing to apply,
            // so the shadow view is switched off as well. A null hasCasterDraws counts as no
            // casters.
            if (!hasMap && e->mpTexture == nullptr) {
                if (e->mpShadowView != nullptr)
                    e->mpShadowView->mParams.mEnabled = 0;
                continue;
            }
            if (e->mpGridResult != nullptr) {
                plan.mTiles = e->mpGridResult->CountTilesInDepthRange(e->mNearDepth, e->mFarDepth);
                if (plan.mTiles <= 0) {
                    if (e->mpShadowView != nullptr)
                        e->mpShadowView->mParams.mEnabled = 0;
                    continue;
                }
            }
            plan.mShape = GetDeferredLightDrawShape(plan.mTiles);
            plan.mbDraws = true;
            // Consecutive entries of one light share its stencil marks, so only the first that
            // draws asks for them. Skipped entries leave lastLight alone: if a light's first entry
            // is skipped, its second gets the stencil draws. The comparison also carries over from
            // the first list to the second.
            plan.mbStencilDraws = e->mpLight != lastLight;
            lastLight = e->mpLight;
            ++pDrawnPerList[e->mListIndex == 1 ? 1 : 0];
        }
    }
    return count;
}
