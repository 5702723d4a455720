/*
 * Lets the GPU place the cascades: a compute dispatch gets the light's shadow block and writes a
 * cascade buffer and an indirect arguments buffer. One instanced view then draws the casters into
 * a depth atlas with a column for each cascade, and the conversions turn each column into texels
 * of its cache region, followed by the mips of those regions. The two buffers tie the steps
 * together, so the placement is added before the passes that read them. Buffers outlive the frame
 * in a list shared by all lights, while regions live in the light's cascade state.
 */
#include "render/lighting/cascade/EnvLightCascadesGPU.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectTypes.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/lighting/cascade/EnvLightCascades.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "scene/world/Camera.h"

namespace envlightcascadesgpu {

constexpr int32_t kAutoPlacementEffect = 105, kManualPlacementEffect = 106;
constexpr int32_t kShadowBlock = 10, kSimpleBlock = 12;
constexpr int32_t kIndirectParameter = 34, kDepthRangeParameter = 35, kCascadeBufferParameter = 39;
constexpr int32_t kComputeSlot = 3, kShadowMapSlot = 12;
constexpr int32_t kCascadeViewType = 4;
constexpr float kEyeDistance = 0.7f;   // of the scene's diagonal, back along the light
constexpr uint32_t kKeepFrames = 8;    // frames a light's buffers outlive its last use
constexpr float kHardSoftness = 0.000001f;  // a light this soft or harder converts unblurred
constexpr uint32_t kBlurWidths = 4;         // a soft light's conversions: blur widths 1 to 4
constexpr uint32_t kBlurDispatchWords = 6;  // a width's two passes' group counts
// Four widths of 6 words make 24 words for a cascade. ConvertCascade steps by both sizes, so a
// mismatch would make a conversion read the counts of another width or cascade.
static_assert(kBlurWidths * kBlurDispatchWords == kEnvLightCascadeDispatchWords, "a cascade's dispatch words");

// A light's two GPU buffers, kept while it casts.
struct CascadeBuffers {
    // The address of the light's cascade state, used only as a key for comparison and never
    // dereferenced.
    const void* mpOwner = nullptr;
    GFXPlatformBuffer* mpIndirect = nullptr;
    GFXPlatformBuffer* mpCascades = nullptr;
    uint32_t mCount = 0;
    uint32_t mLastFrame = 0;
};

// One list for all lights. Adding or removing an entry can move the others, so a pointer to an
// entry holds only until the list next changes.
std::vector<CascadeBuffers>& Buffers() {
    static std::vector<CascadeBuffers> buffers;
    return buffers;
}

// The entry itself stays in the list with null pointers, which GetBuffers takes as a sign to make
// the buffers again. A new entry also passes through here with both pointers still null.
void ReleaseBuffers(CascadeBuffers& entry) {
    ReleasePlatformBuffer(entry.mpIndirect);
    ReleasePlatformBuffer(entry.mpCascades);
    entry.mpIndirect = entry.mpCascades = nullptr;
}

GFXPlatformBuffer* MakeBuffer(uint32_t bytes, uint32_t flags) {
    GFXPlatformBufferDesc desc;
    desc.mUsage = 4;
    desc.mFlags = flags | eGFXBuffer_UnorderedAccess | eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    desc.mSize = bytes;
    // Starting from zeros means that group counts not yet written dispatch nothing. The array
    // holds bytes / 4 words, so the size must be a multiple of 4 for it to cover the whole buffer.
    std::vector<uint32_t> zeros(bytes / 4, 0u);
    desc.mpInitialData = zeros.data();
    return CreatePlatformBuffer(desc);
}

// The buffers of `owner` for `count` cascades (made again when the count changes); stale
// ones of other lights go.
CascadeBuffers* GetBuffers(const void* owner, uint32_t count, uint32_t frameNumber) {
    std::vector<CascadeBuffers>& all = Buffers();
    for (size_t i = 0; i < all.size();) {
        // Unsigned subtraction stays right when the frame number wraps: last used at 0xFFFFFFFE
        // and now at 7 gives an age of 9, which is stale, while an age of 8 is still kept. An age
        // of 0x80000000 or more means the number went backwards, and the entry is kept.
        const uint32_t age = frameNumber - all[i].mLastFrame;
        if (all[i].mpOwner != owner && age > kKeepFrames && age < 0x80000000u) {
            ReleaseBuffers(all[i]);
            // The last entry fills the gap, and i stays where it is so that the moved entry is
            // tested next.
            all[i] = all.back();
            all.pop_back();
        } else {
            ++i;
        }
    }
    auto at = std::find_if(all.begin(), all.end(), [&](const CascadeBuffers& b) { return b.mpOwner == owner; });
    if (at == all.end()) {
        all.push_back(CascadeBuffers{owner, nullptr, nullptr, 0, frameNumber});
        // Taken afresh because push_back may have moved the list and made the old iterator
        // invalid.
        at = all.end() - 1;
    }
    // A light going from 3 to 4 cascades gets new buffers, and so does one whose buffers could not
    // be made earlier. For 3 cascades the arguments take 3 x 24 x 4 = 288 bytes.
    if (at->mCount != count || at->mpIndirect == nullptr || at->mpCascades == nullptr) {
        ReleaseBuffers(*at);
        at->mpIndirect = MakeBuffer(count * kEnvLightCascadeDispatchWords * 4, eGFXBuffer_IndirectArgs);
        at->mpCascades = MakeBuffer(count * kEnvLightCascadeElements * kEnvLightCascadeElementBytes, 0);
        at->mCount = count;
    }
    at->mLastFrame = frameNumber;
    // When a buffer could not be made the caller gets null, but the entry remains and the next
    // call tries again.
    return at->mpIndirect != nullptr && at->mpCascades != nullptr ? &*at : nullptr;
}

// Regions 0 to count - 1 at `level`; false, every region freed, when one cannot be had.
bool AllocateCascadeRegions(CascadeShadowState& state, int32_t count, int32_t level) {
    state.ReleaseRegions(count);
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    for (int32_t i = 0; i < count; ++i) {
        // A result of 0 or less is a failure. Regions already taken are then given back, so a
        // light never holds only part of its cascades.
        if (cache.AllocateTile(state.mCascades[i], level) <= 0) {
            state.ReleaseRegions(0);
            return false;
        }
    }
    return true;
}

bool BindResource(K3EffectParameters& set, LinearHeap& heap, int32_t id, void* resource) {
    K3EffectParameterGroup* group = set.AddSingleParameter(heap, id);
    return group != nullptr && group->SetResource(id, resource);
}

// A constant block `id` of its own in `set`; its memory, or null.
void* AddBlock(K3EffectParameters& set, const EnvLightCascadeGPUFrame& frame, int32_t id) {
    // The mask has one bit for each block and only its first word is used, so the id must be below
    // 32. The blocks array receives the memory under the same id.
    const uint32_t mask[4] = {1u << id, 0, 0, 0};
    void* blocks[kK3EffectBufferParameterCount] = {};
    RenderFrame* renderFrame = frame.mpFrame;
    if (set.AddGroup(*frame.mpHeap, renderFrame, renderFrame != nullptr ? renderFrame->GetParameterLists() : nullptr,
                     blocks, mask) == nullptr)
        return nullptr;
    return blocks[id];
}

K3EffectCacheVariant* GetCascadeEffect(const EnvLightCascadeGPUFrame& frame, int32_t type, uint64_t features) {
    const uint32_t frameNumber = frame.mpFrame != nullptr ? frame.mpFrame->GetFrameNumber() : 0u;
    // The technique level is fixed at 0, the only one RenderEnvLightCascadesGPU accepts.
    return K3EffectCache::GetEffect(frame.mpFrame, frameNumber, type, features & kK3ProgramFeatureMask,
                                    uint32_t(features >> kK3ProgramFeatureCount), 0);
}

// The placement dispatch in the light-assignment view's compute pass (made when missing).
bool AddPlacementDispatch(const EnvLightCascadeGPUFrame& frame, const K3EffectParameters& shadow, CascadeBuffers& buffers,
                          int32_t count, int32_t effectType) {
    K3EffectCacheVariant* effect = GetCascadeEffect(frame, effectType, 0);
    RenderView& assignment = *frame.mpLightAssignment;
    // Looked up by slot so that lights share the pass: the first one creates it and later ones add
    // their dispatch to it.
    RenderPass* pass = assignment.GetPass(kComputeSlot);
    if (pass == nullptr) {
        RenderPassParams params;
        params.mSlot = kComputeSlot;
        params.mKind = GetRenderPassSlotKind(kComputeSlot);
        params.mClearOnChange = 0;
        if ((pass = assignment.AddPass(params, *frame.mpTargets)) == nullptr)
            return false;
        pass->SetName("Light Assignment Compute");
    }
    LinearHeap& heap = *frame.mpHeap;
    K3EffectParameters set;
    // The light's shadow groups are merged before the buffers are bound. The depth range is bound
    // only for the automatic effect; the manual one runs without it, so a frame that has none can
    // still be placed.
    if (effect == nullptr || !set.Merge(heap, shadow) ||
        !BindResource(set, heap, kIndirectParameter, buffers.mpIndirect) ||
        !BindResource(set, heap, kCascadeBufferParameter, buffers.mpCascades) ||
        (effectType == kAutoPlacementEffect &&
         !BindResource(set, heap, kDepthRangeParameter, frame.mpRecord->GetDepthRange())))
        return false;
    K3ComputeInst* dispatch = pass->AddDispatch(set);
    if (dispatch == nullptr)
        return false;
    dispatch->mpVariant = effect;
    // One thread for each cascade along x.
    dispatch->mThreadCount[0] = uint32_t(count);
    dispatch->mThreadCount[1] = dispatch->mThreadCount[2] = 1;
    return true;
}

// The instanced shadow view of the master camera into the atlas, and the casters it draws.
RenderView* AddCascadeShadowView(const EnvLightCascadeGPUFrame& frame, const LightEnvParams& light, Camera* master,
                                 CascadeBuffers& buffers, int32_t count, int32_t atlas, const char* name) {
    LinearHeap& heap = *frame.mpHeap;
    RenderViewParams params;
    params.mpCamera = master;
    params.mViewType = kCascadeViewType;
    params.mEnvLightGroupMask = light.mGroups;
    // Each caster is drawn through this one view with an instance for each cascade, instead of
    // through a view for each cascade as at the other technique levels.
    params.mInstanceCount = uint16_t(count);
    if (!BindResource(params.mParams, heap, kCascadeBufferParameter, buffers.mpCascades))
        return nullptr;
    const uint8_t flags[3] = {1, 1, 0};
    RenderView* view = frame.mpLightAssignment->CreateSubView(flags, params);
    if (view == nullptr)
        return nullptr;
    view->SetName("EnvLight Cascade Shadow View %s", name);
    RenderPassParams pass;
    pass.mSlot = kShadowMapSlot;
    pass.mKind = 1;
    pass.mClearDepthFlag = 1;
    pass.mOwnClearValues = 1;  // cleared to the far plane
    pass.mClearDepth = 1.0f;
    pass.mTargets.Init(-1);
    pass.mTargets.SetDepth(atlas);
    RenderPass* atlasPass = view->AddPass(pass, *frame.mpTargets);
    // The casters' programs read the cascades but not the camera: a chain's walk ends at the
    // first group that supplies nothing a program needs, and the camera's group heads the
    // pass's chain, so the cascades head it too (behind the scene's groups they went unbound).
    if (atlasPass == nullptr || !BindResource(atlasPass->mPassParams, heap, kCascadeBufferParameter, buffers.mpCascades))
        return nullptr;
    ShadowCasterLists lists;
    Camera* const cameras[1] = {master};
    // The view is returned even when no casters are collected. Its pass still clears the atlas to
    // the far plane, so the conversions have a defined map to read.
    if (CollectShadowCasters(*frame.mpRecord, heap, lists, eShadowCasters_Moveable, light, 0, nullptr, cameras, 1, true)) {
        RenderView* views[1] = {view};
        AddCastersToShadowViews(heap, frame.mpObjects, frame.mObjectCount, views, 1, nullptr, lists.mpNewDynamic,
                                lists.mNewDynamicCount, false);
    }
    return view;
}

// One cascade's conversions from its atlas column into its cache region: a hard light's one
// unblurred conversion over the region's texels; a soft light's four, one a blur width, each
// dispatched from the counts the placement wrote for it (only the width it picked covers the
// region, the others are empty). 1 when every conversion of the cascade was made, else 0.
int32_t ConvertCascade(const EnvLightCascadeGPUFrame& frame, const K3EffectParameters& shadow, RenderView& view,
                       const ShadowCacheEntry& region, int32_t cascade, int32_t edge, int32_t atlas, bool soft,
                       const GFXPlatformBuffer* indirect) {
    LinearHeap& heap = *frame.mpHeap;
    // A set of its own for each cascade, built on the light's shadow groups, because the simple
    // block added next differs from cascade to cascade.
    K3EffectParameters set;
    if (!set.Merge(heap, shadow))
        return 0;
    void* simple = AddBlock(set, frame, kSimpleBlock);
    if (simple == nullptr)
        return 0;
    SimpleDrawRecord record;
    record.mColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    record.mIndex = cascade;
    // The cascade's first texel column in the atlas: with an edge of 512, cascade 2 starts at
    // 1024. The bytes are copied rather than assigned so that no numeric conversion can change the
    // word.
    const int32_t column = cascade * edge;  // the word holds the integer itself
    std::memcpy(&record.mCopyOffset[0], &column, sizeof(column));
    BufferSimple_Fill(simple, record);
    RenderPassParams output;
    output.mOwnViewport = 1;  // the region, not the view's whole target: the shader writes at its corner
    // Position and size are fractions of the cache slice, whose full size in texels is given
    // below. A region with corner (0.5, 0) and edge 0.5 covers half the width and half the height,
    // starting at the middle column.
    output.mWidthFraction = output.mHeightFraction = region.mEdge;
    output.mXFraction = region.mU;
    output.mYFraction = region.mV;
    output.mWidth = output.mHeight = EnvLightShadowCache::Get().GetSize();
    K3EffectParameterGroup* bound = output.mParams.AddSingleParameter(heap, kEVSMOutputParameter);
    if (bound == nullptr ||
        !bound->SetWrittenRenderTargetView(kEVSMOutputParameter, uint32_t(frame.mpRecord->mShadowCacheTarget),
                                           K3EffectTargetView::Make(0, 1, region.mLayer)))
        return 0;
    EVSMConversionInput input;
    input.mpHeap = &heap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = frame.mpTargets;
    input.mpView = &view;
    // The only source, so the plan binds it to the first source parameter and leaves the two-input
    // feature off. Every cascade names the whole atlas here; the column in the simple block tells
    // them apart.
    input.mSources[0] = EVSMShadowSource{EVSMShadowSource::kRenderTarget, atlas, nullptr};
    input.mpOutput = &output;
    input.mpShadowParameters = &set;
    input.mResolution = edge;
    input.mFeatures = kEVSMFeatureTextureArray | kEVSMFeatureSDSM;
    input.mShadowUsage = EnvLightShadowCache::Get().GetKind();  // the blur's intermediate: the cache's texels
    // The blur width is still 0 and no arguments buffer is set, so a hard light gets a single
    // direct dispatch over edge x edge texels.
    if (!soft)
        return ConvertShadowMapsToEVSM(input).mPasses > 0 ? 1 : 0;
    input.mpIndirect = indirect;
    for (uint32_t width = 1; width <= kBlurWidths; ++width) {
        input.mBlurWidth = float(width);
        // Cascade 1 at width 3 starts at 24 + 12 = 36: its horizontal pass reads the counts at
        // element 36 and its vertical pass at 39. The placement must write the arguments in this
        // same layout.
        input.mIndirectIndex = kEnvLightCascadeDispatchWords * uint32_t(cascade) + kBlurDispatchWords * (width - 1);
        if (ConvertShadowMapsToEVSM(input).mPasses == 0)
            return 0;
    }
    return 1;
}

}  // namespace envlightcascadesgpu

EnvLightCascadeGPUResult RenderEnvLightCascadesGPU(const EnvLightCascadeGPUFrame& frame, const LightEnvParams& light,
                                                   const Vector3& direction, CascadeShadowState& state,
                                                   EnvLightShadowData& out, const char* name) {
    using namespace envlightcascadesgpu;
    EnvLightCascadeGPUResult result;
    // Cleared first, so a light turned away by the tests below leaves a record with count 0.
    out = EnvLightShadowData();
    int32_t count = 0;
    float blend = 0.0f;
    if (frame.mpRecord == nullptr || frame.mpRecord->GetTechniqueLevel() != 0 || frame.mpHeap == nullptr ||
        frame.mpTargets == nullptr || frame.mpLightAssignment == nullptr || frame.mpViewer == nullptr ||
        frame.mpRecord->mShadowCacheTarget < 0 || !GetEnvLightCascadeQuality(light.mShadowQuality, &count, &blend))
        return result;
    const int32_t level = light.mShadowQuality == 2 ? 0 : 1;  // High: whole slices, else quarters
    // The last step before the camera is made, because it changes the cache; from here on a
    // failure to get the camera or the buffers has to free the regions again.
    if (!AllocateCascadeRegions(state, count, level))
        return result;
    Camera& viewer = *frame.mpViewer;
    float nearClip = 0.0f, farClip = 0.0f;
    // Passing level 0 leaves out the limit of 40 units, so the range reaches the camera's far clip
    // unless the scene's maximum distance shortens it.
    GetEnvLightCascadeRange(viewer.GetNearClip(), viewer.GetFarClip(), 0, frame.mMinDistance, frame.mMaxDistance,
                            &nearClip, &farClip);
    const Vector3 centre = (frame.mSceneMin + frame.mSceneMax) * 0.5f;
    const Vector3 diagonal = frame.mSceneMax - frame.mSceneMin;
    const float size = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    const Vector3 eye = centre - direction * (size * kEyeDistance);
    // Fitted to the whole depth range rather than to one cascade, since the split into cascades
    // happens later on the GPU.
    Camera* master = CreateSliceShadowCamera(*frame.mpHeap, viewer, eye, centre, frame.mSceneMin, frame.mSceneMax,
                                             nearClip, farClip);
    const uint32_t frameNumber = frame.mpFrame != nullptr ? frame.mpFrame->GetFrameNumber() : 0u;
    // The buffers are keyed by the address of the state, so the state must stay at the same
    // address between frames for them to be found again.
    CascadeBuffers* buffers = master != nullptr ? GetBuffers(&state, uint32_t(count), frameNumber) : nullptr;
    if (buffers == nullptr) {
        state.ReleaseRegions(0);
        return result;
    }
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    const int32_t edge = cache.GetTileEdge(level);
    // The record the light-environment block is written from: regions and the CPU split's
    // far distances (the shaders take the placed ones from the cascade buffer).
    const EnvLightCascadeSplits splits = ComputeEnvLightCascadeSplits(light.mShadowQuality, nearClip, farClip);
    out.mCount = uint32_t(count);
    // Goes over every slot so that unused ones hold defined values as well, with a negative far
    // distance as their mark.
    for (int32_t i = 0; i < CascadeShadowState::kCascadeCount; ++i) {
        const ShadowCacheEntry& slot = state.mCascades[i];
        out.mRegions[i].mOffsetX = slot.mU;
        out.mRegions[i].mOffsetY = slot.mV;
        out.mRegions[i].mScale = slot.mEdge;
        out.mRegions[i].mSlice = slot.mLayer;
        out.mCascadeFar[i] = i < splits.mCount ? splits.mFar[i] : -viewer.GetFarClip();
    }
    // Filled in before the passes are laid out, so an early return further down still hands these
    // values back.
    result.mbShadowed = true;
    result.mCascades = count;
    result.mpCascadeBuffer = buffers->mpCascades;
    result.mpIndirect = buffers->mpIndirect;

    // The light's shadow block: the placement's inputs, read by every pass here.
    K3EffectParameters shadow;
    void* block = AddBlock(shadow, frame, kShadowBlock);
    if (block == nullptr)
        return result;
    LightShadowParams params;
    params.mpCamera = &viewer;
    // The edge of one cascade's tile, not the width of the atlas.
    params.mShadowMapResolution = edge;
    // The master camera gives the view matrix, while the viewer set above stays the block's
    // camera.
    params.mShadowViewMatrix = master->GetViewMatrix();
    params.mSceneMin = frame.mSceneMin;
    params.mSceneMax = frame.mSceneMax;
    params.mSoftness = light.mShadowSoftness;
    params.mCascadeSplitLambda = blend;
    params.mMinDepth = nearClip;
    params.mMaxDepth = farClip;
    params.mCascadeCount = count;
    params.mLightDirection = direction;
    // The block is filled before the first merge of this set, which the placement and each
    // conversion build on.
    FillShadowBuffer(static_cast<uint32_t*>(block), params);
    // The automatic effect needs both the frame's wish and a depth range to read; otherwise the
    // manual effect is used, with the minimum and maximum depth from the block.
    const bool automatic = frame.mbAutoDepthBounds && frame.mpRecord->GetDepthRange() != nullptr;
    result.mPlacementEffect = automatic ? kAutoPlacementEffect : kManualPlacementEffect;
    if (!AddPlacementDispatch(frame, shadow, *buffers, count, result.mPlacementEffect))
        return result;

    RenderTargetDescription description;
    description.mType = 2;
    // The cascades lie side by side in one row: 4 cascades with an edge of 1024 make an atlas of
    // 4096 x 1024.
    description.mWidth = uint32_t(edge * count);
    description.mHeight = uint32_t(edge);
    description.mUsage = eRenderTargetUsage_Depth16;
    if ((result.mAtlas = frame.mpTargets->Declare(description)) < 0)
        return result;
    frame.mpTargets->SetDebugName(result.mAtlas, "Dynamic ShadowMap %s", name);
    if ((result.mpShadowView = AddCascadeShadowView(frame, light, master, *buffers, count, result.mAtlas, name)) == nullptr)
        return result;

    RenderViewParams convertParams;
    convertParams.mpCamera = &viewer;
    const uint8_t flags[3] = {1, 1, 0};
    RenderView* convert = frame.mpLightAssignment->CreateSubView(flags, convertParams);
    if (convert == nullptr)
        return result;
    convert->SetName("Convert EVSM %s", name);
    result.mpConvertView = convert;
    // Decides between one conversion for each cascade and one for each of the four blur widths.
    // Softness 0 is hard; 0.5 is soft.
    const bool soft = light.mShadowSoftness > kHardSoftness;
    // The outer loop goes by slice because mips are generated for one slice at a time, with the
    // rectangles of all its regions in a single call. Cascades that share a slice are therefore
    // converted together first.
    for (int32_t slice = 0; slice < cache.GetLayerCount(); ++slice) {
        float rectangles[4 * CascadeShadowState::kCascadeCount];
        int32_t rectangleCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            const ShadowCacheEntry& region = state.mCascades[i];
            if (region.mLayer != slice)
                continue;
            result.mConversions += ConvertCascade(frame, shadow, *convert, region, i, edge, result.mAtlas, soft,
                                                  buffers->mpIndirect);
            const float rectangle[4] = {region.mU, region.mV, region.mEdge, region.mEdge};
            // Four floats for each region, appended in turn: the second one starts at index 4. The
            // array has room for every cascade, even if all of them lie in one slice.
            std::copy(rectangle, rectangle + 4, rectangles + 4 * rectangleCount++);
        }
        // Comes after the slice's conversions, since the mips are made from the texels they write.
        // Slices without a region of this light are left alone.
        if (rectangleCount > 0)
            convert->GenerateRegionMips(*frame.mpTargets, frame.mpRecord->mShadowCacheTarget, slice, rectangles,
                                        rectangleCount, 0);
    }
    return result;
}

void ReleaseEnvLightCascadeBuffers() {
    // The entries hold plain pointers, so clearing the list alone would not release the buffers;
    // each one is released first.
    for (envlightcascadesgpu::CascadeBuffers& entry : envlightcascadesgpu::Buffers())
        envlightcascadesgpu::ReleaseBuffers(entry);
    envlightcascadesgpu::Buffers().clear();
}

// Counts lights, not buffers: an entry stands for a pair, and it is counted even when its buffers
// could not be made.
int32_t GetEnvLightCascadeBufferCount() { return int32_t(envlightcascadesgpu::Buffers().size()); }
