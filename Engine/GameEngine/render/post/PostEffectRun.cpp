// PostEffect::Run: one pass description of the graph becomes passes of a view, after the
// producers of its inputs.
#include <cstring>

#include "core/math/colour/Color.h"
#include "core/memory/LinearHeap.h"
#include "render/debug/DebugDraw.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/draw/K3RenderInst.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Scene.h"

namespace posteffectrun {

struct TargetParameter {
    int32_t mTarget;
    int32_t mParameter;
};

constexpr TargetParameter kTargetParameters[] = {
    {0, 50},  {1, 51},  {3, 52},  {7, 53},  {8, 54},  {4, 56},  {5, 57},  {10, 58}, {11, 59}, {27, 60},
    {28, 61}, {29, 62}, {30, 63}, {31, 64}, {32, 65}, {33, 66}, {34, 67}, {35, 68}, {36, 69}, {37, 70},
};

constexpr int32_t kSimpleBlock = 12;

// The variant key bit of "VAR_SHARP_SHADOWS": every post effect of a scene with "FX Sharp
// Shadows Enabled" asks for it (effects that do not take it lose it in the lookup).
constexpr uint32_t kSharpShadowsVariant = 0x10000;

uint32_t SceneVariantKey(const RenderView& view) {
    const Scene* scene = view.GetGameScene();
    return scene != nullptr && scene->mRenderSettings.mbFXSharpShadowsEnabled ? kSharpShadowsVariant : 0u;
}

bool Uses(const uint32_t mask[4], int32_t id) { return id >= 0 && id < 128 && ((mask[id >> 5] >> (id & 31)) & 1u); }

// A read counts as a use of its target, released after the pass, so a pooled target stays
// until its last reader.
bool BindTarget(K3EffectParameters& set, RenderPass& pass, FrameRenderTargets& uses, int32_t parameter,
                int32_t target, bool written) {
    K3EffectParameterGroup* group = set.AddSingleParameter(*pass.mpHeap, parameter);
    if (group == nullptr || !group->SetRenderTarget(parameter, uint32_t(target), written)) return false;
    if (!written) pass.AddReleaseTarget(uses, target);
    return true;
}

// The copy block of the simple effects: the whole of the first input, so a copy takes every
// texel of its source whatever its size.
bool BindCopyBlock(K3EffectParameters& set, LinearHeap& heap, const FrameRenderTargets& uses, int32_t source) {
    const K3EffectParameterSlot* slot = K3EffectParameterTables::GetSlot(kSimpleBlock);
    if (slot == nullptr || slot->mSize == 0) return false;
    auto* block = static_cast<float*>(heap.Alloc(int32_t(slot->mSize * 4), 16));
    if (block == nullptr) return false;
    std::memset(block, 0, slot->mSize * 4);
    uint32_t size[2] = {1, 1};
    uses.GetSize(source, 0, &size[0], &size[1]);
    if (const K3EffectParameterMember* member = K3EffectParameterTables::FindMember(kSimpleBlock, "sCopySize"))
        std::memcpy(block + member->mOffset, size, sizeof(size));
    K3EffectParameterGroup* group = set.AddSingleParameter(heap, kSimpleBlock);
    return group != nullptr && group->SetData(kSimpleBlock, block, slot->mSize);
}

// The parameters of one pass: outputs and inputs the effect reads, compute outputs as written
// targets, then the standard targets it samples.
bool BindPassParameters(K3EffectParameters& set, RenderPass& pass, FrameRenderTargets& uses,
                        const PostEffectPassDesc& desc, const uint32_t mask[4], bool compute) {
    bool ok = true;
    for (int32_t k = 0; k < desc.mInputCount; ++k)
        if (Uses(mask, PostEffect::kInputParameter + k))
            ok = ok && BindTarget(set, pass, uses, PostEffect::kInputParameter + k, desc.mInputs[k].mTarget, false);
    if (compute)
        for (int32_t k = 0; k < desc.mColorOutputCount; ++k)
            if (Uses(mask, PostEffect::kOutputParameter + k))
                ok = ok && BindTarget(set, pass, uses, PostEffect::kOutputParameter + k, desc.mColorOutputs[k], true);
    for (const TargetParameter& entry : kTargetParameters)
        if (Uses(mask, entry.mParameter))
            ok = ok && BindTarget(set, pass, uses, entry.mParameter, entry.mTarget, false);
    if (Uses(mask, kSimpleBlock) && desc.mInputCount > 0)
        ok = ok && BindCopyBlock(set, *pass.mpHeap, uses, desc.mInputs[0].mTarget);
    return ok;
}

// The lookup textures the effect asks for, in a group of their own.
bool BindLookups(K3EffectParameters& set, LinearHeap& heap, const uint32_t mask[4], RenderFrame* frame) {
    const uint32_t requirements = DefaultRenderResources::GetLookupRequirements(mask);
    if (requirements == 0) return true;
    uint32_t lookups[4] = {};
    for (int32_t id = 75; id <= 77; ++id)
        if (Uses(mask, id)) lookups[id >> 5] |= 1u << (id & 31);
    K3EffectParameterGroup* group = set.AddGroupFromMask(heap, lookups);
    if (group == nullptr) return false;
    DefaultRenderResources::BindLookupTextures(*group, requirements, frame);
    return true;
}

RenderPassParams MakePassParams(const PostEffectPassDesc& desc, bool toBackBuffer) {
    RenderPassParams p(-1);
    if (toBackBuffer) {
        p.mBackBuffer = 1;
        float rect[4];
        RenderDevice::GetGameViewRect(rect);
        p.mOwnViewport = 1;
        p.mWidthFraction = rect[0];
        p.mHeightFraction = rect[1];
        p.mXFraction = rect[2];
        p.mYFraction = rect[3];
        Color background;
        RenderDevice::GetBackgroundColor(&background);
        p.mClearColor[0] = background.r;
        p.mClearColor[1] = background.g;
        p.mClearColor[2] = background.b;
        p.mClearColor[3] = background.a;
        p.mClearColorFlag = 1;
        p.mClearOnChange = 0;
        p.mOwnClearValues = 1;
        return p;
    }
    for (int32_t k = 0; k < desc.mColorOutputCount; ++k) p.mTargets.SetColor(desc.mColorOutputs[k], k);
    p.mTargets.SetDepth(desc.mDepthOutput);
    std::memcpy(p.mClearColor, desc.mClear.mColor, sizeof(p.mClearColor));
    p.mClearDepth = desc.mClear.mDepth;
    p.mClearStencil = desc.mClear.mStencil;
    p.mClearColorFlag = desc.mClear.mbClearColor ? 1 : 0;
    p.mClearDepthFlag = desc.mClear.mbClearDepth ? 1 : 0;
    p.mClearStencilFlag = desc.mClear.mbClearStencil ? 1 : 0;
    p.mOwnClearValues = 1;
    p.mClearOnChange = 0;  // only the description's clears: a pass may add to what is there
    return p;
}

bool RunWithRunner(void* user, int32_t index, uint64_t mask) {
    auto* runner = static_cast<PostEffect::ViewRunner*>(user);
    PostEffectPassParams params = runner->mParams;
    params.mVariantMask = mask;
    // Only the chain's final composite reaches the back buffer: the blurs run in front of it
    // write their own targets (else a depth-of-field blur drew over the back buffer).
    if (index != ePostEffectPass_PostColor)
        params.mbBackBuffer = 0;
    return PostEffect::Run(runner->mpView, *runner->mpContext, index, params);
}

void OpenRunnerView(void* user, const char* name) {
    auto* runner = static_cast<PostEffect::ViewRunner*>(user);
    const uint8_t flags[3] = {1, 1, 0};
    RenderView* view = runner->mpView != nullptr ? runner->mpView->CreateSubViewLike(flags) : nullptr;
    if (view == nullptr) return;
    view->SetName("%s", name);
    runner->mpView = view;
}

// The passes whose producers are being run, innermost last. The table's wiring has cycles
// through the HDR image (the glow reads the motion blur's image, which reads the glow's): a
// producer already on the walk fails its input instead of running again, forever.
struct ProducerWalk {
    int32_t mIndices[kPostEffectPassCount];
    int32_t mDepth = 0;
};

ProducerWalk& Walk() {
    static thread_local ProducerWalk walk;
    return walk;
}

bool OnWalk(int32_t index) {
    const ProducerWalk& walk = Walk();
    for (int32_t i = 0; i < walk.mDepth; ++i)
        if (walk.mIndices[i] == index)
            return true;
    return false;
}

// Runs the producers of the inputs no pass of this frame has written yet, with `index` on
// the walk while they run.
bool RunProducers(RenderView* view, PostEffectContext& context, int32_t index, const PostEffectPassDesc& desc,
                  const uint32_t mask[4], const PostEffectPassParams& params) {
    ProducerWalk& walk = Walk();
    if (walk.mDepth >= kPostEffectPassCount)
        return false;
    walk.mIndices[walk.mDepth++] = index;
    bool ok = true;
    for (int32_t k = 0; k < desc.mInputCount && ok; ++k) {
        const PostEffectInput& input = desc.mInputs[k];
        if (!Uses(mask, PostEffect::kInputParameter + k) || context.mpUses->IsUsed(input.mTarget))
            continue;
        PostEffectPassParams producer;
        producer.mVariantMask = params.mVariantMask;
        producer.mPassValue = params.mPassValue;
        producer.mbLinkedView = params.mbLinkedView;
        producer.mbStart = params.mbStart;
        ok = !OnWalk(input.mProducer) && PostEffect::Run(view, context, input.mProducer, producer);
    }
    --walk.mDepth;
    return ok;
}

}  // namespace posteffectrun

int32_t PostEffect::GetTargetParameter(int32_t target) {
    for (const posteffectrun::TargetParameter& entry : posteffectrun::kTargetParameters)
        if (entry.mTarget == target) return entry.mParameter;
    return -1;
}

PostEffectRunner PostEffect::ViewRunner::Get() {
    PostEffectRunner runner;
    runner.mpRun = &posteffectrun::RunWithRunner;
    runner.mpOpenView = &posteffectrun::OpenRunnerView;
    runner.mpUser = this;
    return runner;
}

bool PostEffect::Run(RenderView* view, PostEffectContext& context, int32_t index, const PostEffectPassParams& params) {
    using namespace posteffectrun;
    const PostEffectPassDesc* desc = GetPostEffectPass(index);
    if (desc == nullptr || view == nullptr || view->mpHeap == nullptr || context.mpUses == nullptr) return false;
    FrameRenderTargets& uses = *context.mpUses;
    const uint64_t features = params.mVariantMask & kK3ProgramFeatureMask;
    const auto variantKey = uint32_t(params.mVariantMask >> kK3ProgramFeatureCount) | SceneVariantKey(*view);
    K3EffectCacheVariant* variant =
        K3EffectCache::GetEffect(context.mpFrame, context.mFrameNumber, desc->mEffect, features, variantKey, -1);
    uint32_t mask[4] = {};
    uint32_t passCount = 0;
    if (variant == nullptr || !K3EffectCache::GetEffectInfo(variant, mask, &passCount)) return false;
    const char* name = K3EffectTypes::GetName(desc->mEffect);
    if (params.mbLinkedView || params.mbSubView) {
        const uint8_t flags[3] = {1, 1, uint8_t(params.mbLinkedView ? 0 : 1)};
        RenderView* sub = view->CreateSubViewLike(flags);
        if (sub == nullptr) return false;
        sub->SetName("Post Effect \"%s\"", name);
        view = sub;
    }
    // Producers first, for inputs no pass of this frame has written yet.
    if (!RunProducers(view, context, index, *desc, mask, params)) return false;
    const bool compute = K3EffectTypes::Get(desc->mEffect) != nullptr &&
                         K3EffectTypes::Get(desc->mEffect)->mKind == eK3EffectKind_Compute;
    for (uint32_t j = 0; j < passCount; ++j) {
        const bool toBackBuffer = params.mbBackBuffer && j + 1 == passCount;
        RenderPassParams p = MakePassParams(*desc, toBackBuffer);
        p.mMarkerId = int32_t(params.mPassValue);
        // The draw flag: a pass that writes the target it reads draws into a fresh copy.
        p.mFlipSameTargets = uint8_t((j == 0 ? desc->mbFirstDraw : desc->mbLaterDraw) ? 1 : 0);
        p.mFirstUseHook = uint8_t(j == 0 && params.mbStart ? 1 : 0);
        RenderPass* pass = view->AddPass(p, uses);
        if (pass == nullptr) return false;
        pass->SetName("Post Effect \"%s\", pass %u", name, j);
        K3EffectParameters set;
        if (!BindPassParameters(set, *pass, uses, *desc, mask, compute) ||
            !BindLookups(set, *pass->mpHeap, mask, context.mpFrame))
            return false;
        if (compute) {
            K3ComputeInst* dispatch = pass->AddDispatch(set);
            if (dispatch == nullptr) return false;
            dispatch->mpVariant = variant;
            dispatch->mPass = uint8_t(j);
            uses.GetSetSize(p.mTargets, &dispatch->mThreadCount[0], &dispatch->mThreadCount[1]);
            dispatch->mThreadCount[2] = 1;
            continue;
        }
        K3RenderInst* item = pass->NewInstWithParameters(set);
        if (item == nullptr) return false;
        item->mpVariant = variant;
        item->mPass = uint8_t(j);
        item->mRenderState = desc->mRenderState;
        SetFullScreenQuad(item, context.mFrameNumber);
    }
    return true;
}
