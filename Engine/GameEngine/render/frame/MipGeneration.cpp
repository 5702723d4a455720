/*
 * Turns a mip chain into a row of passes, one for each level below the top, which share one draw
 * template. GenerateMips fills the template with the full-screen strip and GenerateArraySliceMips
 * with quads made from the regions; AddLevelPass then adds a pass and copies the template into its
 * draw. Levels are added from 1 upwards, and that order matters because each level is drawn from
 * the one before it. When a pass cannot be completed, the passes added so far stay in the view.
 */
#include "render/frame/MipGeneration.h"

#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/DynamicDrawData.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"

namespace mipgeneration {

constexpr int32_t kSourceParameter = 105;
constexpr int32_t kFullScreenQuadState = 6;
constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleStrip = 5;

// The draw every level copies: full-screen or the region quads; no program leaves it empty.
struct Template {
    K3EffectCacheVariant* mpVariant = nullptr;
    K3GFXVertexState* mpVertexState = nullptr;
    int32_t mPrimitive = kTriangleStrip;
    uint32_t mVertexCount = 0;
    uint32_t mPrimitiveCount = 0;
};

// The view may lack a scene or graph; the effect is then looked up with a null frame.
K3EffectCacheVariant* Program(const RenderView& view, int32_t effect, int32_t quality) {
    RenderFrame* frame = view.mpScene != nullptr && view.mpScene->mpGraph != nullptr
                             ? view.mpScene->mpGraph->GetRenderFrame()
                             : nullptr;
    return K3EffectCache::GetEffect(frame, view.mFrameNumber, effect, 0, 0, quality);
}

// With culling off, the full-screen strip and the region quads need not share a winding.
K3RenderStateBlock DrawState() {
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    state.SetValue(eRSF_CullMode, 0);
    state.SetValue(eRSF_DepthTest, 0);
    state.SetValue(eRSF_DepthWrite, 0);
    return state;
}

// One pass writing `mip` of `slice`, its draw reading `view` of the same target.
bool AddLevelPass(RenderView* view, FrameRenderTargets& uses, int32_t id, int32_t mip, int32_t slice, bool array,
                  const Template& draw) {
    // The mip must be at least 1: for 0 the unsigned mip - 1 would wrap to a huge level. The loops
    // of both callers start at 1.
    const uint32_t read = array ? K3EffectTargetView::Make(uint32_t(mip - 1), 1, uint32_t(slice))
                                : K3EffectTargetView::Make(uint32_t(mip - 1), 1);
    RenderPassParams params(-1);
    params.mTargets.SetColor(id, 0, mip, slice);  // slot 17, kind 2: the settings of a plain pass
    params.mClearOnChange = 0;  // the level outside the regions keeps what it holds
    RenderPass* pass = view->AddPass(params, uses);
    if (pass == nullptr)
        return false;
    if (array)
        pass->SetName("Generate Array %d Mip %d", slice, mip);
    else
        pass->SetName("Generate Mip %d", mip);
    pass->AddReleaseTarget(uses, id);  // the read of the level above counts as a use
    // An empty template still counts as success, with the pass and its use of the target already
    // in place.
    if (draw.mpVariant == nullptr || draw.mpVertexState == nullptr)
        return true;
    K3EffectParameters set;
    K3EffectParameterGroup* group = set.AddSingleParameter(*pass->mpHeap, kSourceParameter);
    if (group == nullptr || !group->SetRenderTargetView(kSourceParameter, uint32_t(id), read))
        return false;
    K3RenderInst* item = pass->NewInstWithParameters(set);
    if (item == nullptr)
        return false;
    item->mpVariant = draw.mpVariant;
    item->mpVertexState = draw.mpVertexState;
    item->mRenderState = DrawState();
    item->SetVertexRange(0, draw.mVertexCount);
    item->SetPrimitives(draw.mPrimitive, 0, draw.mPrimitiveCount, 1);
    return true;
}

// The mip count of a target, 0 when it cannot be described.
uint32_t MipCountOf(const FrameRenderTargets& uses, int32_t id) {
    RenderTargetDescription desc;
    if (!uses.Describe(id, &desc))
        return 0;
    // As 0 already means failure to the callers, a described target that reports no mips is taken
    // to have one.
    return desc.mMipCount > 0 ? desc.mMipCount : 1u;
}

// Writes to the template only on success. Each region takes 4 vertices and 2 triangles, so 3
// regions need 12 vertices and 6 triangles.
bool FillRegionQuads(RenderView& view, const MipRegion* regions, int32_t count, Template* pDraw) {
    RenderFrameGraph* graph = view.mpScene != nullptr ? view.mpScene->mpGraph : nullptr;
    RenderFrame* frame = graph != nullptr ? graph->GetRenderFrame() : nullptr;
    DynamicDrawBuffers buffers;
    // The order of the tests matters: a frame can only be found through a graph, so the frame test
    // also protects the use of the graph in the next call.
    if (regions == nullptr || count <= 0 || frame == nullptr ||
        !AcquireDynamicDrawData(frame, &graph->GetDynamicData(), &buffers, kMipRegionVertexFormat,
                                uint32_t(count) * 4u, true) ||
        buffers.mpVertexData == nullptr)
        return false;
    WriteMipRegionVertices(regions, count, static_cast<float*>(buffers.mpVertexData));
    pDraw->mpVertexState = buffers.mpVertexState;
    pDraw->mPrimitive = kTriangleList;
    pDraw->mVertexCount = uint32_t(count) * 4u;
    pDraw->mPrimitiveCount = uint32_t(count) * 2u;
    return true;
}

}  // namespace mipgeneration

// The output must have room for 16 floats per region. Clip space runs from -1 to 1 with y upwards
// while texture coordinates run from 0 to 1 with y downwards, hence the flipped sign for y. The
// region {0.5, 0, 0.5, 0.5} starts with the vertex (0, 1, 0.5, 0), and its third vertex is (1, 0,
// 1, 0.5).
void WriteMipRegionVertices(const MipRegion* regions, int32_t regionCount, float* pOut) {
    for (int32_t i = 0; i < regionCount; ++i) {
        const MipRegion& r = regions[i];
        const float x0 = r.mX, y0 = r.mY, x1 = r.mX + r.mWidth, y1 = r.mY + r.mHeight;
        const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners) {
            *pOut++ = 2.0f * c[0] - 1.0f;
            *pOut++ = 1.0f - 2.0f * c[1];
            *pOut++ = c[0];
            *pOut++ = c[1];
        }
    }
}

bool GenerateMips(RenderView* view, FrameRenderTargets& uses, int32_t id, int32_t quality) {
    using namespace mipgeneration;
    const uint32_t mips = MipCountOf(uses, id);
    if (view == nullptr || mips == 0)
        return false;
    if (mips <= 1)
        return true;
    Template draw;
    draw.mpVariant = Program(*view, kMakeMipLevelEffect, quality);
    draw.mpVertexState = DefaultRenderResources::GetDefaultVertexState(kFullScreenQuadState, view->mFrameNumber);
    draw.mVertexCount = 4;
    draw.mPrimitiveCount = 2;
    // A target with 4 levels gets three passes: 0 to 1, 1 to 2 and 2 to 3.
    for (uint32_t n = 1; n < mips; ++n)
        if (!AddLevelPass(view, uses, id, int32_t(n), 0, false, draw))
            return false;
    return true;
}

bool GenerateArraySliceMips(RenderView* view, FrameRenderTargets& uses, int32_t id, int32_t slice,
                            const MipRegion* regions, int32_t regionCount, int32_t quality) {
    using namespace mipgeneration;
    const uint32_t mips = MipCountOf(uses, id);
    // The slice must lie from 0 to kAllSlices - 1; the sign is tested first because the cast would
    // turn a negative slice into a large one.
    if (view == nullptr || mips == 0 || slice < 0 || uint32_t(slice) >= K3EffectTargetView::kAllSlices)
        return false;
    if (mips <= 1)
        return true;
    Template draw;
    draw.mpVariant = Program(*view, kMakeMipLevelArrayEffect, quality);
    // The null vertex state is what makes AddLevelPass stop before it creates a draw.
    if (!FillRegionQuads(*view, regions, regionCount, &draw))
        draw.mpVertexState = nullptr;
    for (uint32_t n = 1; n < mips; ++n)
        if (!AddLevelPass(view, uses, id, int32_t(n), slice, true, draw))
            return false;
    return true;
}
