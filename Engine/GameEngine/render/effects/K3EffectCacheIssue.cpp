// Drawing and dispatching with effect variants, the information the post effects read, preloads
// and the render thread's per-frame step.
#include <algorithm>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "render/core/RenderThread.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/dx11/GFXPlatformShader.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/effects/K3EffectTypes.h"
#include "render/params/ParameterBindCache.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/texture/K3SamplerStateBlock.h"

namespace k3effectcacheissue {

// Id 70 tests word 2, bit 6. The four words cover ids 0 to 127 and nothing checks the range here,
// so callers must stay inside it.
bool InMask(const uint32_t mask[4], int32_t id) { return (mask[id >> 5] >> (id & 31)) & 1u; }

// Binds the item's parameters the pass reads: constant blocks from a parameter buffer or
// CPU data, textures with the default sampler state under the variant's overrides.
void BindParameters(GFXPlatformContext_DX11& context, const K3EffectParameters* parameters, const uint32_t mask[4],
                    const K3EffectCacheVariant& variant, uint32_t frameNumber) {
    if (!parameters)
        return;
    // An id is bound only when the pass's mask asks for it and the parameters provide it with a
    // non-null object. Skipped ids are not unbound here, so whatever the context held for them
    // stays.
    for (int32_t id = 0; id < kK3EffectParameterCount; ++id) {
        if (!InMask(mask, id) || !parameters->Provides(id))
            continue;
        const K3EffectParameterGroup* group = parameters->FindGroup(id);
        K3EffectParameterEntry found;
        if (group == nullptr || !group->FindEntry(id, &found) || found.mpObject == nullptr)
            continue;
        // Points at the local copy that FindEntry filled, so it is good for this iteration only.
        const K3EffectParameterEntry* entry = &found;
        switch (entry->mKind) {
        case eK3Parameter_Buffer: {
            const auto* buffer = static_cast<const K3EffectParameterBuffer*>(entry->mpObject);
            context.BindConstantBufferRange(id, buffer->mpPlatformBuffer, entry->mValue, K3EffectParameterTables::BoundRows(id));
            break;
        }
        case eK3Parameter_Data:
            // For a Data entry mValue is a count that is scaled by 4, so 16 uploads 64. For a
            // Buffer entry the same field goes unscaled into the range call above.
            context.UploadUniforms(id, entry->mpObject, uint32_t(entry->mValue) * 4u);
            break;
        case eK3Parameter_Texture: {
            auto* texture = static_cast<K3Texture*>(entry->mpObject);
            context.BindTexture(id, texture, ParameterBindCache::SamplerWordOf(entry->mSampler, texture, &variant, id),
                                frameNumber);
            break;
        }
        case eK3Parameter_Unordered:
            context.BindBuffer(id, static_cast<const GFXPlatformBuffer*>(entry->mpObject));
            break;
        default:
            break;  // render targets are bound by the frame graph
        }
    }
}

// Rounds up so that a partly filled group still runs: 100 threads in groups of 8 give (100 + 7) /
// 8 = 13. A group size of 0 gives 0 groups instead of a division by zero, and 0 threads also give
// 0.
uint32_t GroupsFor(uint32_t threads, uint32_t groupSize) {
    return groupSize == 0 ? 0 : (threads + groupSize - 1) / groupSize;
}

// The item's parameters through the frame execution's bind cache, when the context has one;
// else bound directly.
void Bind(DevicePassContext& context, const K3EffectParameters* parameters, const K3EffectParameters* passParameters,
          const uint32_t mask[4], const K3EffectCacheVariant& variant) {
    if (ParameterBindCache* cache = context.GetBindCache()) {
        cache->Apply(parameters, passParameters, mask, context.GetTargets(), &variant);
    } else {
        // The item's own values bound last win over the pass's.
        if (passParameters != nullptr)
            BindParameters(context.GetPlatformContext(), passParameters, mask, variant, context.GetFrameNumber());
        BindParameters(context.GetPlatformContext(), parameters, mask, variant, context.GetFrameNumber());
    }
}

}  // namespace k3effectcacheissue

// Lays the variant's sampler overrides over the base word. Texture slot n stands for parameter id
// n + 40, so slot 3 matches id 43 and the slots accepted reach id 116. Several bindings for one id
// are merged in list order, each onto the result of the one before. With no match the base comes
// back unchanged.
uint32_t K3EffectCache::GetSamplerWord(const K3EffectCacheVariant& variant, int32_t id, uint32_t base) {
    K3SamplerStateBlock sampler{base};
    for (const K3EffectPackBinding& binding : variant.mBindings)
        if (binding.mTextureSlot < 77 && int32_t(binding.mTextureSlot) + 40 == id)
            sampler = K3SamplerStateBlock::Merge(sampler, K3SamplerStateBlock{binding.mSamplerValues},
                                                 K3SamplerStateBlock{binding.mSamplerMask});
    return sampler.mData;
}

void K3EffectCache::IssueDraw(const K3RenderInst& item, DevicePassContext& context) {
    K3EffectCacheVariant* variant = item.mpVariant;
    if (!variant || item.mPass >= variant->mPasses.size())
        return;
    // Recorded before the checks on vertex state and creation state, so a use counts even when the
    // variant cannot draw yet. RecordUse can therefore receive a null vertex state, and it gets
    // the item's render state before the pass's values are merged in.
    if (K3EffectPreloadPack::IsRecording())
        RecordUse(*variant, item.mRenderState.mData.GetData(), item.mpVertexState);
    // The comparison relies on the order of the state values: everything up to eVariantCreating is
    // not drawable, and the item is dropped without waiting.
    if (!item.mpVertexState || variant->mState <= eVariantCreating)
        return;
    const K3EffectCachePass& pass = variant->mPasses[item.mPass];
    // The state alone does not prove that this pass has a program, because CreatePrograms stops at
    // the first failure and leaves the later passes without one.
    if (!pass.mpProgram || variant->mpProgram->mbCompute)
        return;
    // Fetched before anything is counted or bound, so an item without a layout leaves both the
    // counters and the context as they were.
    const GFXVertexBinding* layout = GetInputLayout(item.mpVertexState, pass.mpProgram, context.GetFrameNumber());
    if (!layout)
        return;
    GFXPlatformContext_DX11& platform = context.GetPlatformContext();
    DevicePassContext::Counters& counters = context.GetCounters();
    ++counters.mDraws;
    ParameterBindCache* cache = context.GetBindCache();
    // SetProgram has to run for each draw and before Bind, since the cache drops its record of
    // bound parameters at a program change. The platform's own bound program is compared as well,
    // and without a cache that comparison alone decides.
    const bool changed = cache != nullptr ? cache->SetProgram(pass.mpProgram, false) : false;
    if (changed || platform.GetBoundProgram() != pass.mpProgram) {
        platform.BindPlatformProgram(pass.mpProgram);
        ++counters.mProgramSwitches;
    }
    k3effectcacheissue::Bind(context, item.mpParameters, item.mpPassParameters, pass.mParameterMask, *variant);
    // The pass's three state words and their mask are merged with the item's state. The result is
    // a new block, so the item itself stays unchanged and can be issued again.
    K3RenderStateBlock values, mask;
    std::copy(pass.mRenderStateValues, pass.mRenderStateValues + 3, values.mData.begin());
    std::copy(pass.mRenderStateMask, pass.mRenderStateMask + 3, mask.mData.begin());
    const K3RenderStateBlock state = K3RenderStateBlock::Merge(item.mRenderState, values, mask);
    platform.ApplyRenderState(state.mData.GetData(), item.mScissor);
    GFXDrawItem draw;
    draw.mPrimitiveType = item.mPrimitiveType;
    draw.mPrimitiveCount = item.mPrimitiveCount;
    draw.mStart = item.mFirst;
    // Zero or a negative count means a plain, non-instanced item, which is still drawn once.
    draw.mInstanceCount = item.mInstanceCount > 0 ? item.mInstanceCount : 1;
    draw.mpVertex = layout;
    if (item.mpArguments != nullptr) {
        draw.mArguments = item.mpArguments->mBuffer;
        draw.mArgumentsOffset = item.mArgumentsOffset;
    }
    platform.Draw(draw);
    if (cache != nullptr)
        cache->FlipSampledTargets(context.GetTargets());
}

// Answers whether a dispatch was issued. False covers a null variant, a pass index out of range, a
// creation that is not finished, a graphics variant and a missing shader. A zero thread count
// still answers true, with 0 groups passed on.
bool K3EffectCache::IssueDispatch(const K3ComputeInst& item, DevicePassContext& context) {
    K3EffectCacheVariant* variant = item.mpVariant;
    if (!variant || item.mPass >= variant->mPasses.size() || variant->mState <= eVariantCreating ||
        !variant->mpProgram->mbCompute)
        return false;
    const K3EffectCachePass& pass = variant->mPasses[item.mPass];
    // Compute passes get no joined program from CreatePrograms, so the shader in slot 0 is used
    // directly.
    const GFXPlatformShader* shader = pass.mpShaders[0] ? pass.mpShaders[0]->mpPlatformShader : nullptr;
    if (!shader)
        return false;
    GFXPlatformContext_DX11& platform = context.GetPlatformContext();
    DevicePassContext::Counters& counters = context.GetCounters();
    ++counters.mDispatches;
    // Binding a compute program unbinds every view on the platform context, while the bind
    // cache forgets what it bound only at a program change: so the program is bound only then.
    // Bound again for each dispatch, a second dispatch of one program ran with the textures and
    // unordered views that the cache saw as bound and skipped, unbound.
    ParameterBindCache* cache = context.GetBindCache();
    // Without a cache the program is bound every time. That is harmless because Bind then sets all
    // the parameters directly, after the program.
    const bool changed = cache != nullptr ? cache->SetProgram(shader, true) : true;
    if (changed || platform.GetBoundCompute() != shader) {
        platform.BindPlatformComputeProgram(shader);
        ++counters.mProgramSwitches;
    }
    k3effectcacheissue::Bind(context, item.mpParameters, item.mpPassParameters, pass.mParameterMask, *variant);
    // With an argument buffer the item's thread counts are ignored. Otherwise they become group
    // counts per axis: 1920 x 1080 x 1 threads in groups of 8 x 8 x 1 give 240 x 135 x 1.
    if (item.mpArguments) {
        platform.DispatchIndirect(item.mpArguments->mBuffer, item.mArgumentsOffset);
    } else {
        using k3effectcacheissue::GroupsFor;
        platform.Dispatch(GroupsFor(item.mThreadCount[0], pass.mThreadGroup[0]),
                          GroupsFor(item.mThreadCount[1], pass.mThreadGroup[1]),
                          GroupsFor(item.mThreadCount[2], pass.mThreadGroup[2]));
    }
    if (cache != nullptr)
        cache->FlipSampledTargets(context.GetTargets());
    return true;
}

// Blocks until the variant's creation has ended, giving up the device first so that it is not held
// during the wait. The result of the wait is not looked at, so true means only that the variant
// was not null. On false the outputs are left untouched.
bool K3EffectCache::GetEffectInfo(K3EffectCacheVariant* variant, uint32_t parameterMask[4], uint32_t* pPassCount) {
    if (!variant)
        return false;
    RenderThread::ReleaseDevice();
    variant->mCreation.Wait();
    std::copy(variant->mParameterMask, variant->mParameterMask + 4, parameterMask);
    *pPassCount = uint32_t(variant->mPasses.size());
    return true;
}

bool K3EffectCache::GetPassInfo(K3EffectCacheVariant* variant, uint32_t passIndex, uint32_t parameterMask[4],
                                uint32_t threadGroup[3]) {
    if (!variant || passIndex >= variant->mPasses.size())
        return false;
    RenderThread::ReleaseDevice();
    variant->mCreation.Wait();
    const K3EffectCachePass& pass = variant->mPasses[passIndex];
    std::copy(pass.mParameterMask, pass.mParameterMask + 4, parameterMask);
    // The thread group is optional and written only for compute variants. For a graphics variant
    // the caller's array keeps its old values.
    if (variant->mpProgram->mbCompute && threadGroup)
        std::copy(pass.mThreadGroup, pass.mThreadGroup + 3, threadGroup);
    return true;
}

int32_t K3EffectCache::WaitForEffect(K3EffectCacheVariant* variant) {
    return variant ? variant->mCreation.Wait() : -1;
}

// Returns a handle only when this very call started the creation. An empty handle can mean no
// cache, an unknown effect, or a creation already started or finished, so it does not tell a
// caller that the effect is ready.
JobHandleBase K3EffectCache::PreloadEffect(int32_t effectType, uint64_t features, uint64_t materialKey,
                                           const uint32_t* /*renderState*/, const K3EffectCacheLayoutDesc* /*layout*/,
                                           float deadline, int32_t priority) {
    K3EffectCache* cache = Get();
    if (!cache)
        return JobHandleBase();
    // Preloads always take the current technique level, whatever the request.
    K3EffectCacheProgram* program =
        cache->LookupProgram(effectType, features, materialKey, K3EffectTypes::GetCurrentLevel(), false);
    K3EffectCacheVariant* variant = nullptr;
    if (program) {
        CriticalSectionGuard guard(cache->mVariantLock);
        // The feature bits above the first kK3ProgramFeatureCount pick the variant within the
        // program. If that count were 8, features 0x305 would ask for variant 3.
        variant = cache->LookupVariant(program, uint32_t(features >> kK3ProgramFeatureCount));
        if (variant && cache->mbPreloadMarking)
            variant->mPreloadMark = cache->mPreloadGeneration;
    }
    if (!variant) {
        char name[128];
        K3EffectTypes::BuildEffectName(name, sizeof(name), effectType, features, -1, materialKey, false, "");
        ConsolePrintf("*** Trying to preload missing effect \"%s\"\n", name);
        return JobHandleBase();
    }
    // The lock was let go after the lookup, so the state is tested only now, under the same guard
    // that covers StartCreation. Two preloads of one variant thus cannot both find it loaded and
    // start it twice.
    CriticalSectionGuard guard(cache->mVariantLock);
    if (variant->mState != eVariantLoaded) {
        // Under way (or done): hurried, and no handle, since this preload started nothing.
        variant->mCreation.Hurry(priority, deadline);
        return JobHandleBase();
    }
    cache->StartCreation(variant, deadline, priority);
    // A vertex layout to build ahead needs a platform that makes input layouts in advance
    // (capability 10), which this one is not: the handle is the creation's own.
    return variant->mCreation.AcquireHandle();
}

void K3EffectCache::ReleaseAllPrograms() {
    K3EffectCache* cache = Get();
    if (!cache)
        return;
    // The flush comes before the lock and the releases, so that render work already queued is done
    // with the objects about to go.
    RenderThread::Flush();
    CriticalSectionGuard guard(cache->mVariantLock);
    // Takes the head of the ready list until it is empty, which ends only because Unlink removes
    // each variant. They go back to eVariantLoaded, the state from which PreloadEffect can start
    // creation again.
    while (K3EffectCacheVariant* variant = cache->mLists[eVariantReady].mpFirst) {
        // CreatePrograms calls FinishCreation before its job has set a result, so a variant can be
        // ready while that job is still ending. The wait covers this gap.
        variant->mCreation.Wait();
        cache->Unlink(variant);
        cache->ReleaseGpuObjects(variant);
        cache->Append(variant, eVariantLoaded);
    }
}

// The work of one call is bounded by kEvictPerFrame, so a large backlog is spread over several
// frames.
void K3EffectCache::FrameListener(uint32_t retiredFrame, uint32_t completedGpuFrame) {
    Evict(retiredFrame, completedGpuFrame, kEvictPerFrame);
}
