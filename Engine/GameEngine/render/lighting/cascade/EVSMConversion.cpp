/*
 * Lays out one or two compute passes that read a light's depth maps and write the converted
 * texels. The plan is worked out first from plain values, then the output pass's effect is
 * fetched, then a horizontal blur pass is added if the plan has a blur, and the output pass comes
 * last. The blur pass hands the output pass two things: the id of its intermediate target and the
 * advanced element index into the arguments buffer. A step that fails ends the conversion there,
 * and the result's pass count tells how far it came.
 */
#include "render/lighting/cascade/EVSMConversion.h"

#include <algorithm>
#include <cmath>

#include "render/core/RenderFrame.h"
#include "render/core/K3RenderResource.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"

// Works from its arguments alone, so a plan can be checked without a frame. A plan without blur
// keeps the defaults of its type: one pass, effect 107 and no second effect.
EVSMConversionPlan PlanEVSMConversion(bool hasFirstSource, bool hasSecondSource, int32_t resolution, float blurWidth,
                                      uint64_t features) {
    EVSMConversionPlan plan;
    // Rounds to the nearest level: 1.4 gives trunc(1.9) = 1 and 2.5 gives 3. Truncation leaves NaN
    // and infinity as they are, so the finite test below turns them into level 0 before the cast,
    // which is undefined for such values.
    const float level = std::trunc(blurWidth + 0.5f);
    plan.mBlurLevel = std::isfinite(level) ? int32_t(std::clamp(level, 0.0f, 4.0f)) : 0;
    plan.mFeatures = features;
    if (hasFirstSource && hasSecondSource)
        plan.mFeatures |= kEVSMFeatureTwoInputs;
    // Both bounds are inclusive: 244 is low, 245 and 504 are medium, and 505 sets neither bit.
    if (resolution <= 244)
        plan.mFeatures |= kEVSMFeatureLowResolution;
    else if (resolution <= 504)
        plan.mFeatures |= kEVSMFeatureMediumResolution;
    // Counts the parameters handed out, not the sources. With only the second source present it
    // gets 105, and entry 0 stays -1.
    int32_t next = 0;
    const int32_t parameters[2] = {kEVSMFirstSourceParameter, kEVSMSecondSourceParameter};
    if (hasFirstSource)
        plan.mSourceParameters[0] = parameters[next++];
    if (hasSecondSource)
        plan.mSourceParameters[1] = parameters[next++];
    if (plan.mBlurLevel >= 1) {
        plan.mPassCount = 2;
        // Level 3 gives effects 107 + 3 = 110 and 111 + 3 = 114.
        plan.mEffects[0] = eEVSMEffect_BlurHorizontalBase + plan.mBlurLevel;
        plan.mEffects[1] = eEVSMEffect_BlurVerticalBase + plan.mBlurLevel;
    }
    return plan;
}

namespace {

constexpr int32_t kEVSMPassSlot = 17, kEVSMPassKind = 2;
constexpr uint32_t kEVSMSecondPassArguments = 3;  // elements from the first pass's arguments

K3EffectCacheVariant* GetEVSMEffect(const EVSMConversionInput& input, int32_t type, uint64_t features) {
    const uint32_t frameNumber = input.mpFrame != nullptr ? input.mpFrame->GetFrameNumber() : 0u;
    // The 64-bit feature key travels in two arguments: the bits under the mask, and the bits from
    // kK3ProgramFeatureCount up, shifted down to fit 32 bits.
    return K3EffectCache::GetEffect(input.mpFrame, frameNumber, type, features & kK3ProgramFeatureMask,
                                    uint32_t(features >> kK3ProgramFeatureCount), input.mTechniqueLevel);
}

// Any kind but a texture is bound as a render target, so a missing source must be filtered out by
// the caller, as BindEVSMSources does by its parameter of -1.
bool BindEVSMSource(K3EffectParameters& set, LinearHeap& heap, int32_t id, const EVSMShadowSource& source) {
    K3EffectParameterGroup* group = set.AddSingleParameter(heap, id);
    if (group == nullptr)
        return false;
    return source.mKind == EVSMShadowSource::kTexture ? group->SetTexture(id, source.mpTexture)
                                                      : group->SetRenderTarget(id, uint32_t(source.mTarget));
}

// The depth sources on the parameters the plan gives them.
bool BindEVSMSources(K3EffectParameters& set, const EVSMConversionInput& input, const EVSMConversionPlan& plan,
                     RenderPass& pass) {
    for (int32_t i = 0; i < 2; ++i) {
        const EVSMShadowSource& source = input.mSources[i];
        if (plan.mSourceParameters[i] < 0)
            continue;
        if (!BindEVSMSource(set, *input.mpHeap, plan.mSourceParameters[i], source))
            return false;
        // A render target is released after this pass, its reader. A texture is marked as used by
        // the frame instead, which needs a frame.
        if (source.mKind == EVSMShadowSource::kRenderTarget)
            pass.AddReleaseTarget(*input.mpTargets, source.mTarget);
        else if (input.mpFrame != nullptr)
            K3RenderResource::MarkUsed(source.mpTexture, input.mpFrame);
    }
    return true;
}

// One dispatch over resolution x resolution texels, or indirect at element `index`.
K3ComputeInst* AddEVSMDispatch(RenderPass& pass, const K3EffectParameters& set, K3EffectCacheVariant* effect,
                               const EVSMConversionInput& input, uint32_t index) {
    K3ComputeInst* dispatch = pass.AddDispatch(set);
    if (dispatch == nullptr)
        return nullptr;
    dispatch->mpVariant = effect;
    dispatch->mPass = 0;
    dispatch->mThreadCount[0] = dispatch->mThreadCount[1] = uint32_t(input.mResolution);
    dispatch->mThreadCount[2] = 1;
    if (input.mpIndirect != nullptr) {
        dispatch->mpArguments = input.mpIndirect;
        // The index counts 4-byte elements while the offset is in bytes: element 6 lies at byte
        // 24.
        dispatch->mArgumentsOffset = 4 * index;
    }
    return dispatch;
}

// The shadow groups first, so that the pass's own bindings come after them in the chain.
bool StartEVSMParameters(K3EffectParameters& set, const EVSMConversionInput& input) {
    // Having no shadow groups counts as success and leaves the set empty; only a failed merge
    // gives false.
    return input.mpShadowParameters == nullptr || set.Merge(*input.mpHeap, *input.mpShadowParameters);
}

// The render targets the output pass's own group names (the output binding) are released
// after the pass.
void ReleaseEVSMOutputTargets(RenderPass& pass, const EVSMConversionInput& input) {
    // The walk ends at the first node without a group, and it looks only at the head group of each
    // node.
    for (const K3EffectParameters* node = &pass.mParams.mParams; node != nullptr && node->mpHead != nullptr;
         node = node->mpNext) {
        const K3EffectParameterGroup& group = *node->mpHead;
        for (int32_t i = 0; i < group.mEntryCount; ++i) {
            const int32_t kind = group.GetKind(i);
            if (kind == eK3Parameter_RenderTarget || kind == eK3Parameter_RenderTargetFlip)
                pass.AddReleaseTarget(*input.mpTargets, int32_t(group.GetEntry(i).mValue));
        }
    }
}

// The horizontal blur into a transient target of the resolution: its id, or -1.
int32_t AddEVSMBlurPass(const EVSMConversionInput& input, const EVSMConversionPlan& plan, uint32_t& index) {
    // Fetched before the target is declared and the pass added, so a missing variant leaves
    // neither behind.
    K3EffectCacheVariant* effect = GetEVSMEffect(input, plan.mEffects[0], plan.mFeatures);
    if (effect == nullptr)
        return -1;
    RenderTargetDescription description;
    description.mType = 1;
    description.mWidth = description.mHeight = uint32_t(input.mResolution);
    description.mUsage = input.mShadowUsage;
    const int32_t intermediate = input.mpTargets->Declare(description);
    if (intermediate < 0)
        return -1;
    RenderPassParams params;
    params.mSlot = kEVSMPassSlot;
    params.mKind = kEVSMPassKind;
    params.mClearOnChange = 0;
    params.mWidth = params.mHeight = input.mResolution;
    K3EffectParameterGroup* output = params.mParams.AddSingleParameter(*input.mpHeap, kEVSMOutputParameter);
    if (output == nullptr || !output->SetRenderTarget(kEVSMOutputParameter, uint32_t(intermediate), true))
        return -1;
    RenderPass* pass = input.mpView->AddPass(params, *input.mpTargets);
    if (pass == nullptr)
        return -1;
    pass->SetName("EVSM Pass 0");
    K3EffectParameters set;
    // The order matters: the shadow groups are merged before the sources are bound, and the
    // dispatch is added once the set is complete.
    if (!StartEVSMParameters(set, input) || !BindEVSMSources(set, input, plan, *pass) ||
        AddEVSMDispatch(*pass, set, effect, input, index) == nullptr)
        return -1;
    // The intermediate is released after the pass that reads it.
    if (input.mpIndirect != nullptr)
        index += kEVSMSecondPassArguments;
    return intermediate;
}

}  // namespace

EVSMConversionResult ConvertShadowMapsToEVSM(const EVSMConversionInput& input) {
    EVSMConversionResult result;
    result.mNextIndirectIndex = input.mIndirectIndex;
    const bool first = input.mSources[0].IsPresent(), second = input.mSources[1].IsPresent();
    if ((!first && !second) || input.mpHeap == nullptr || input.mpTargets == nullptr || input.mpView == nullptr ||
        input.mpOutput == nullptr || input.mResolution <= 0)
        return result;
    EVSMConversionInput sources = input;  // the present sources first, as the plan binds them
    if (!first)
        sources.mSources[0] = EVSMShadowSource();
    if (!second)
        sources.mSources[1] = EVSMShadowSource();
    result.mPlan = PlanEVSMConversion(first, second, input.mResolution, input.mBlurWidth, input.mFeatures);
    const EVSMConversionPlan& plan = result.mPlan;
    uint32_t index = input.mIndirectIndex;
    // With a blur the output pass runs the vertical effect; the horizontal one belongs to
    // AddEVSMBlurPass. This effect is fetched before any pass exists, so a missing variant here
    // adds nothing to the view.
    const int32_t outputEffectType = plan.mPassCount == 2 ? plan.mEffects[1] : plan.mEffects[0];
    K3EffectCacheVariant* effect = GetEVSMEffect(input, outputEffectType, plan.mFeatures);
    if (effect == nullptr)
        return result;
    if (plan.mPassCount == 2) {
        if ((result.mIntermediate = AddEVSMBlurPass(sources, plan, index)) < 0)
            return result;
        ++result.mPasses;
    }
    // A copy, so the caller's output description stays unchanged and can serve several
    // conversions, as it does for the blur widths of a soft light.
    RenderPassParams params = *input.mpOutput;
    params.mSlot = kEVSMPassSlot;
    params.mKind = kEVSMPassKind;
    params.mClearOnChange = 0;
    RenderPass* pass = input.mpView->AddPass(params, *input.mpTargets);
    if (pass == nullptr)
        return result;
    pass->SetName("EVSM Pass 1");
    K3EffectParameters set;
    if (!StartEVSMParameters(set, input))
        return result;
    // After a blur this pass reads only the intermediate, on parameter 105; the depth maps were
    // consumed by the horizontal pass. Without a blur it reads the depth maps itself.
    if (plan.mPassCount == 2) {
        EVSMShadowSource blurred;
        blurred.mKind = EVSMShadowSource::kRenderTarget;
        blurred.mTarget = result.mIntermediate;
        if (!BindEVSMSource(set, *input.mpHeap, kEVSMFirstSourceParameter, blurred))
            return result;
        pass->AddReleaseTarget(*input.mpTargets, result.mIntermediate);
    } else if (!BindEVSMSources(set, sources, plan, *pass)) {
        return result;
    }
    if (AddEVSMDispatch(*pass, set, effect, input, index) == nullptr)
        return result;
    ReleaseEVSMOutputTargets(*pass, input);
    ++result.mPasses;
    // A blurred conversion thus uses 6 elements and an unblurred one 3. Starting at 12 with a
    // blur, the passes read at 12 and 15 and the next index is 18. Without an arguments buffer the
    // index comes back unchanged.
    if (input.mpIndirect != nullptr)
        index += kEVSMSecondPassArguments;
    result.mNextIndirectIndex = index;
    return result;
}
