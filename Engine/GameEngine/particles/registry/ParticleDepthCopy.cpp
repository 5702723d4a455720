#include "particles/registry/ParticleDepthCopy.h"

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/DepthCopyDraw.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace {

constexpr int32_t kParticleDepthCopyEffect = 40;  // "FX_Copy"
constexpr int32_t kParticleDepthCopyQuad = 6;     // the full-screen quad's vertex state
constexpr int32_t kParticleDepthCopyUsage = 25;   // one float a texel
constexpr int32_t kParticleBlendedPass = 6;
constexpr int32_t kParticleLowResolutionPass = 9;
constexpr int32_t kParticleQuarterDepthTarget = 13;  // "eRenderTargetID_DepthBufferQuarter"
constexpr uint32_t kParticleOpaquePasses = (1u << 3) | (1u << 4) | (1u << 5);  // the main passes before it

}  // namespace

namespace {

// A nested view just before `before` of `view` that clears `copy` to the far plane and, once
// an opaque pass has drawn, copies the depth buffer (of `width` x `height`) into it; `before`
// keeps the copy until it is done. False when a pass, the program or the heap is missing.
bool AddParticleDepthCopyView(RenderView& view, RenderPass& before, FrameRenderTargets& targets, RenderFrame* frame,
                              LinearHeap& heap, int32_t copy, uint32_t width, uint32_t height, const char* name) {
    const uint32_t frameNumber = frame != nullptr ? frame->GetFrameNumber() : 0;
    K3EffectCacheVariant* copyProgram = K3EffectCache::GetEffect(frame, frameNumber, kParticleDepthCopyEffect, 0, 0,
                                                                 RenderFeatures::GetTechniqueLevel());
    K3GFXVertexState* quad = DefaultRenderResources::GetDefaultVertexState(kParticleDepthCopyQuad, frameNumber);
    if (copyProgram == nullptr || quad == nullptr)
        return false;
    // Nested, so that the view's own targets stay bound round it.
    static constexpr uint8_t kParticleDepthCopyNested[3] = {1, 1, 0};
    RenderView* nested = view.CreateSubViewLikeBefore(kParticleDepthCopyNested, &before);
    if (nested == nullptr)
        return false;
    nested->SetName(name);
    // The copy starts at the far plane: the view's depth buffer is bound and cleared only by
    // the first of its passes that has draws, so it is copied only after an opaque pass ran.
    RenderPassParams clear(copy);
    clear.mSlot = 17;
    clear.mKind = 2;
    clear.mClearOnChange = 0;
    clear.mClearColorFlag = 1;
    clear.mOwnClearValues = 1;
    for (float& c : clear.mClearColor)
        c = 1.0f;
    RenderPass* cleared = nested->AddPass(clear, targets);
    RenderPassParams params(copy);
    params.mSlot = 17;
    params.mKind = 2;
    params.mClearOnChange = 0;
    params.mRequireAnySlot = kParticleOpaquePasses;
    RenderPass* pass = cleared != nullptr ? nested->AddPass(params, targets) : nullptr;
    if (pass == nullptr)
        return false;
    cleared->SetName("Particle Depth Clear");
    pass->SetName(name);
    if (!AddDepthBufferCopyDraw(*pass, targets, heap, width, height, copyProgram, quad))
        return false;
    // The pass that reads the copy keeps its texture until it is done.
    before.AddReleaseTarget(targets, copy);
    return true;
}

}  // namespace

int32_t AddParticleDepthCopy(RenderView& view, FrameRenderTargets& targets, RenderFrame* frame, LinearHeap& heap) {
    RenderPass* blended = view.GetPass(kParticleBlendedPass);
    uint32_t width = 0, height = 0;
    if (blended == nullptr || !targets.GetSize(eRenderTargetID_DepthBuffer, 0, &width, &height) || width == 0 ||
        height == 0)
        return -1;
    if (K3EffectCache::GetEffect(frame, frame != nullptr ? frame->GetFrameNumber() : 0, kParticleDepthCopyEffect, 0, 0,
                                 RenderFeatures::GetTechniqueLevel()) == nullptr)
        return -1;
    const int32_t copy = targets.DeclareSized(width, height, kParticleDepthCopyUsage, 0);
    if (copy < 0)
        return -1;
    targets.SetDebugName(copy, "Particle Depth");
    return AddParticleDepthCopyView(view, *blended, targets, frame, heap, copy, width, height, "Particle Depth") ? copy
                                                                                                              : -1;
}

int32_t AddParticleQuarterDepth(RenderView& view, FrameRenderTargets& targets, RenderFrame* frame, LinearHeap& heap) {
    RenderPass* lowResolution = view.GetPass(kParticleLowResolutionPass);
    uint32_t width = 0, height = 0;
    if (lowResolution == nullptr || !targets.GetSize(eRenderTargetID_DepthBuffer, 0, &width, &height) || width == 0 ||
        height == 0)
        return -1;
    const int32_t quarter = kParticleQuarterDepthTarget;
    return AddParticleDepthCopyView(view, *lowResolution, targets, frame, heap, quarter, width, height,
                                    "Particle Quarter Depth")
               ? quarter
               : -1;
}
