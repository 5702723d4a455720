/*
 * Builds one full-screen draw in steps that can each fail: find the parameter slots by name, fill
 * a constant block on the heap, wrap the block and the depth buffer in parameter groups, then add
 * the item to the pass. The pass is first touched once the parameters are complete, so an earlier
 * failure leaves it as it was.
 */
#include "render/frame/DepthCopyDraw.h"

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace {

constexpr uint32_t kDepthCopyTriangleStrip = 5;

}  // namespace

bool AddDepthBufferCopyDraw(RenderPass& pass, FrameRenderTargets& targets, LinearHeap& heap, uint32_t width,
                            uint32_t height, K3EffectCacheVariant* copy, K3GFXVertexState* quad) {
    const int32_t simple = K3EffectParameterTables::FindSlot("BufferSimple");
    const int32_t source = K3EffectParameterTables::FindSlot("Sampler_sRenderTargetMap");
    const K3EffectParameterSlot* slot = simple >= 0 ? K3EffectParameterTables::GetSlot(simple) : nullptr;
    const K3EffectParameterMember* size =
        slot != nullptr ? K3EffectParameterTables::FindMember(simple, "sCopySize") : nullptr;
    if (size == nullptr || source < 0 || copy == nullptr || quad == nullptr)
        return false;
    // mSize and mOffset count 32-bit words, hence the 4 for the byte sizes here and in the memset,
    // while SetData takes the word count.
    auto* block = static_cast<uint32_t*>(heap.Alloc(int32_t(slot->mSize * 4), 16));
    if (block == nullptr)
        return false;
    std::memset(block, 0, slot->mSize * 4);
    const uint32_t extent[2] = {width, height};
    // Width and height are stored as two unsigned integers, not as floats.
    std::memcpy(block + size->mOffset, extent, sizeof(extent));
    K3EffectParameters set;
    K3EffectParameterGroup* data = set.AddSingleParameter(heap, simple);
    K3EffectParameterGroup* texture = set.AddSingleParameter(heap, source);
    if (data == nullptr || texture == nullptr || !data->SetData(simple, block, slot->mSize) ||
        !texture->SetRenderTarget(source, uint32_t(eRenderTargetID_DepthBuffer)))
        return false;
    pass.AddReleaseTarget(targets, eRenderTargetID_DepthBuffer);
    // The item receives its own copy of the set, so the local one may end with this function.
    K3RenderInst* item = pass.NewInstWithParameters(set);
    if (item == nullptr)
        return false;
    item->mpVariant = copy;
    item->mpVertexState = quad;
    item->SetVertexRange(0, 4);
    // A strip of 4 vertices gives 4 - 2 = 2 triangles.
    item->SetPrimitives(kDepthCopyTriangleStrip, 0, 2, 1);
    item->mRenderState = K3RenderStateBlock::GetDefault();
    item->mRenderState.SetValue(eRSF_CullMode, 0);
    item->mRenderState.SetValue(eRSF_DepthTest, 0);
    item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    return true;
}
