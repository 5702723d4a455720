// PostEffect::DepthReduction: a chain of compute passes that reduces a depth target to one
// texel for the passes that read the scene's depth range.
#include "core/memory/LinearHeap.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/post/PostEffect.h"
#include "render/target/FrameRenderTargets.h"

namespace posteffectdepthreduction {

constexpr int32_t kInput = 105;
// Bound by the first pass only, next to the regular input, to give its effect target 3 as well.
constexpr int32_t kDepth = 106;
constexpr int32_t kOutput = 101;
// Takes the caller's resource in the last pass, in place of the output target the other passes
// bind.
constexpr int32_t kResource = 35;
constexpr int32_t kDepthBuffer = 3;

// Rounds up so that a partly filled group at the edge is still dispatched: 1080 texels in groups
// of 16 give 68, not 67. The group size must not be 0.
uint32_t Groups(uint32_t size, uint32_t group) { return (size + group - 1) / group; }

// An output of -1 marks the last pass, which has no colour target and writes the resource instead.
// The caller must pass the size of the input being read, not of the output.
bool AddReductionPass(RenderView* view, PostEffectContext& context, K3EffectCacheVariant* variant, int32_t step,
                      int32_t input, int32_t output, void* resource, uint32_t readWidth, uint32_t readHeight) {
    RenderPassParams p(-1);
    if (output >= 0) p.mTargets.SetColor(output, 0);
    p.mClearOnChange = 0;
    RenderPass* pass = view->AddPass(p, *context.mpUses);
    if (pass == nullptr) return false;
    pass->SetName("ComputeDepthReduction Pass%d", step);
    LinearHeap& heap = *view->mpHeap;
    K3EffectParameters set;
    K3EffectParameterGroup* in = set.AddSingleParameter(heap, kInput);
    if (in == nullptr || !in->SetRenderTarget(kInput, uint32_t(input))) return false;
    // Holds the input until this pass has read it. The output is not released here; the next step
    // does that when it reads it.
    pass->AddReleaseTarget(*context.mpUses, input);
    if (step == 0) {
        K3EffectParameterGroup* depth = set.AddSingleParameter(heap, kDepth);
        if (depth == nullptr || !depth->SetRenderTarget(kDepth, uint32_t(kDepthBuffer))) return false;
        pass->AddReleaseTarget(*context.mpUses, kDepthBuffer);
    }
    K3EffectParameterGroup* out = set.AddSingleParameter(heap, output >= 0 ? kOutput : kResource);
    if (out == nullptr) return false;
    // The last argument marks the target as written by the shader rather than sampled.
    if (output >= 0 ? !out->SetRenderTarget(kOutput, uint32_t(output), true) : !out->SetResource(kResource, resource))
        return false;
    K3ComputeInst* dispatch = pass->AddDispatch(set);
    if (dispatch == nullptr) return false;
    dispatch->mpVariant = variant;
    dispatch->mPass = 0;
    // The issuer divides the threads by the group size: the reading size gives the groups.
    dispatch->mThreadCount[0] = readWidth;
    dispatch->mThreadCount[1] = readHeight;
    dispatch->mThreadCount[2] = 1;
    return true;
}

}  // namespace posteffectdepthreduction

// With groups of 16 x 16 a 1920 x 1080 source gives 120 x 68, then 8 x 5, then 1 x 1, so the count
// is 3. On -1 the steps planned up to then may already be in the output array.
int32_t PostEffect::PlanDepthReduction(uint32_t width, uint32_t height, uint32_t groupWidth, uint32_t groupHeight,
                                       PostEffectReductionStep* pOut) {
    using namespace posteffectdepthreduction;
    int32_t count = 0;
    while (width > 1 || height > 1) {
        // A group size of 0, or one that leaves the size as it is, would loop for ever.
        if (groupWidth == 0 || groupHeight == 0 || count >= kMaxReductionSteps) return -1;
        // An axis that has reached 1 stays there while the other goes on shrinking.
        const uint32_t w = width > 1 ? Groups(width, groupWidth) : 1;
        const uint32_t h = height > 1 ? Groups(height, groupHeight) : 1;
        // One shrinking axis is enough to continue. Groups of 1 x 16 take 100 x 100 to 100 x 7 and
        // 100 x 1, and only the next round, where neither axis shrinks, is refused.
        if (w >= width && h >= height) return -1;
        width = w > 0 ? w : 1;
        height = h > 0 ? h : 1;
        pOut[count++] = PostEffectReductionStep{width, height};
    }
    return count;
}

bool PostEffect::DepthReduction(RenderView* view, PostEffectContext& context, void* resource, int32_t* pTarget) {
    using namespace posteffectdepthreduction;
    if (view == nullptr || view->mpHeap == nullptr || context.mpUses == nullptr || pTarget == nullptr) return false;
    FrameRenderTargets& uses = *context.mpUses;
    RenderTargetDescription source;
    if (!uses.Describe(*pTarget, &source)) return false;
    K3EffectCacheVariant* effects[3] = {};
    const int32_t types[3] = {kReductionFirst, kReductionMiddle, kReductionLast};
    // All three effects are looked up before the view is created, even if the plan needs fewer, so
    // a missing one adds nothing to the frame.
    for (int32_t i = 0; i < 3; ++i) {
        effects[i] = K3EffectCache::GetEffect(context.mpFrame, context.mFrameNumber, types[i], 0, 0, -1);
        if (effects[i] == nullptr) return false;
    }
    uint32_t mask[4] = {};
    uint32_t group[3] = {};
    // The first effect's group size plans every step, so the middle and last effects must use the
    // same size, or their dispatches would not match the planned targets.
    if (!K3EffectCache::GetPassInfo(effects[0], 0, mask, group)) return false;
    PostEffectReductionStep steps[kMaxReductionSteps];
    const int32_t count = PlanDepthReduction(source.mWidth, source.mHeight, group[0], group[1], steps);
    if (count < 0) return false;
    const uint8_t flags[3] = {1, 1, 0};
    RenderView* reduction = view->CreateSubViewLike(flags);
    if (reduction == nullptr) return false;
    reduction->SetName("ComputeDepthReduction");
    int32_t input = *pTarget;
    uint32_t readWidth = source.mWidth, readHeight = source.mHeight;
    for (int32_t step = 0; step < count; ++step) {
        const bool last = step + 1 == count;
        int32_t output = -1;
        // Only passes before the last need a target of their own, sized to the groups they
        // dispatch.
        if (!last) {
            RenderTargetDescription desc;
            desc.mWidth = steps[step].mWidth;
            desc.mHeight = steps[step].mHeight;
            desc.mUsage = kReductionFormat;
            output = uses.Declare(desc);
            if (output < 0) return false;
            uses.SetDebugName(output, "DepthReduction Target%d", step);
        }
        // The last step is tested first, so a plan of a single step runs the effect that writes
        // the resource.
        K3EffectCacheVariant* variant = last ? effects[2] : step == 0 ? effects[0] : effects[1];
        if (!AddReductionPass(reduction, context, variant, step, input, output, resource, readWidth, readHeight))
            return false;
        // The caller's target moves on only after its pass was added. After a full run it names
        // the target the last pass read, and after a failure part way the last one whose pass went
        // in.
        if (!last) {
            input = output;
            *pTarget = output;
        }
        // The next pass reads what this one wrote, so its thread count comes from this step's
        // size.
        readWidth = steps[step].mWidth;
        readHeight = steps[step].mHeight;
    }
    return true;
}
