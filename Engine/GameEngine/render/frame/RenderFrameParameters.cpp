// The frame layer of a frame graph's parameters: what every scene, view and pass inherits.
#include <cstdint>

#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace renderframeparameters {

constexpr int32_t kNullEffectType = 39;  // "FX_Null"

// Sampler id and the frame target it reads (with its view variant).
struct FrameTargetSampler {
    int32_t mId;
    int32_t mTarget;
    uint32_t mVariant;
};

constexpr FrameTargetSampler kFrameTargets[] = {
    {52, eRenderTargetID_DepthBuffer, 0},
    {53, eRenderTargetID_LinearDepth, 0},
    {54, 8, 0},                            // alpha-mesh linear depth
    {55, eRenderTargetID_DepthBuffer, 2},  // the depth buffer's stencil view
    {56, 4, 0},                            // G-buffer 0
    {57, 5, 0},                            // G-buffer 1
    {58, 10, 0},                           // occlusion
    {59, 11, 0},                           // light-environment shadows
};

void Mark(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

}  // namespace renderframeparameters

bool RenderFrameGraph::BuildFrameParameters() {
    using namespace renderframeparameters;
    mpNullEffect = K3EffectCache::GetEffect(mpRenderFrame, mFrameNumber, kNullEffectType, 0, 0, -1);

    K3EffectTextureRecord slots[kK3EffectParameterCount - kK3EffectTextureParameterBase] = {};
    uint32_t mask[4] = {};
    for (const FrameTargetSampler& sampler : kFrameTargets) {
        K3EffectTextureRecord& record = slots[sampler.mId - kK3EffectTextureParameterBase];
        record.mKind = eK3Parameter_RenderTarget;
        record.mTargetId = uint32_t(sampler.mTarget);
        record.mViewVariant = sampler.mVariant;
        Mark(mask, sampler.mId);
    }
    // The lookup textures, loaded on first use; a missing one leaves its sampler to the defaults.
    const struct {
        int32_t mId;
        K3Texture* mpTexture;
    } lookups[] = {{77, DefaultRenderResources::GetRandomLookupTexture(mpRenderFrame)},
                   {78, DefaultRenderResources::GetTetrahedralLookupTexture(mpRenderFrame)}};
    for (const auto& lookup : lookups) {
        if (lookup.mpTexture == nullptr)
            continue;
        slots[lookup.mId - kK3EffectTextureParameterBase] = {eK3Parameter_Texture, 0, lookup.mpTexture, 0, 0};
        Mark(mask, lookup.mId);
    }
    mpFrameGroup = mFrameParams.AddGroupFromMask(mHeap, mask);
    if (mpFrameGroup == nullptr)
        return false;
    mpFrameGroup->SetParameters(slots);
    return true;
}
