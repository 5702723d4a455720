/*
 * Draws the shadow maps of one light for the current frame. RenderLightShadowMap turns the caster
 * counts and the light's state into a refresh decision, draws the static map, then the dynamic
 * one, and at level 0 converts the outcome to EVSM texels. The state is shared by these steps, so
 * the order counts: stale parts are invalidated before views are filled, keys are sorted
 * afterwards and the skipped count is stored last. LightShadowMapRedraws asks for the same
 * decision without drawing, while RenderShadowMapTarget works without state or decision.
 */
#include "render/lighting/cached/LightShadowMaps.h"

#include <algorithm>
#include <new>

#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/lighting/cached/ShadowMapRefresh.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"

namespace {

constexpr uint32_t kCachedMultiFaceFlag = 0x1000;  // several faces at level 2
constexpr int32_t kCachedShadowBlock = 10;         // "BufferShadow"
constexpr int32_t kCachedEVSMViewType = 3;         // the shadow views of level 0

// Needs mpLists, which both callers test first. Without a state the key counts, animated flag and
// skipped count keep their defaults, and mbHasState stays unset so that the decision does not
// compare against them.
ShadowMapRefreshInput CachedRefreshInput(const LightShadowMapInput& input) {
    const ShadowCasterLists& lists = *input.mpLists;
    ShadowMapRefreshInput refresh;
    refresh.mNewStatic = lists.mNewStaticCount;
    refresh.mCachedStatic = lists.mCachedStaticCount;
    refresh.mNewDynamic = lists.mNewDynamicCount;
    refresh.mCachedDynamic = lists.mCachedDynamicCount;
    refresh.mCoverage = input.mCoverage;
    if (const LightShadowState* state = input.mpState) {
        refresh.mbHasState = true;
        refresh.mStaticKeys = uint32_t(state->mStaticKeys.GetSize());
        refresh.mDynamicKeys = uint32_t(state->mDynamicKeys.GetSize());
        refresh.mbAnimated = (state->mDynamicFlags & LightShadowState::kFlagAnimatedCaster) != 0;
        refresh.mSkipped = state->mSkippedFrames;
    }
    return refresh;
}

// Ascending and in place; called once per map, after both of its caster lists have been handed to
// the views.
void SortCachedKeys(DCArray<uint64_t>& keys) { std::sort(keys.begin(), keys.end()); }

// The static map's target: a texture of the light's own when it keeps one, else the frame's.
int32_t DeclareCachedStaticTarget(const LightShadowMapInput& input) {
    RenderTargetDescription description;
    description.mType = 2;
    // The clamp comes before the cast: a resolution of -1 would otherwise become a width of
    // 4294967295, and 0 an empty target.
    description.mWidth = description.mHeight = uint32_t(std::max(input.mResolution, 1));
    description.mUsage = eRenderTargetUsage_Depth16;
    int32_t id = -1;
    if (input.mbKeepStaticTexture && input.mpState != nullptr) {
        auto* texture = new (std::nothrow) K3Texture();
        if (texture == nullptr)
            return -1;
        // The state holds the texture from here on, which is how CachedStaticSource finds the map
        // again in later frames when only the dynamic casters changed.
        input.mpState->mpStaticShadowTexture = texture;
        id = input.mpTargets->DeclareForTexture(input.mpFrame, texture, description);
    } else {
        id = input.mpTargets->Declare(description);
    }
    if (id >= 0)
        input.mpTargets->SetDebugName(id, "Static ShadowMap %s", input.mpName);
    return id;
}

// Level 0: the dynamic map's frame target, like the static one's.
int32_t DeclareCachedDynamicTarget(const LightShadowMapInput& input) {
    RenderTargetDescription description;
    description.mType = 2;
    description.mWidth = description.mHeight = uint32_t(std::max(input.mResolution, 1));
    description.mUsage = eRenderTargetUsage_Depth16;
    // No texture is kept for this map, so each redraw has to draw the new and the cached dynamic
    // casters together.
    const int32_t id = input.mpTargets->Declare(description);
    if (id >= 0)
        input.mpTargets->SetDebugName(id, "Dynamic ShadowMap %s", input.mpName);
    return id;
}

// The static map the conversion reads: the one drawn this frame, else the light's kept texture.
EVSMShadowSource CachedStaticSource(const LightShadowMapInput& input, const LightShadowMapResult& result) {
    // A target that was declared but got no views has nothing drawn into it, so it does not count
    // as a source.
    if (result.mStaticTarget >= 0 && result.mStaticViews > 0)
        return EVSMShadowSource{EVSMShadowSource::kRenderTarget, result.mStaticTarget, nullptr};
    K3Texture* kept = input.mpState != nullptr ? static_cast<K3Texture*>(input.mpState->mpStaticShadowTexture) : nullptr;
    if (kept == nullptr)
        return EVSMShadowSource();
    // This can run twice in one frame, for the emptyEVSM test and again for the conversion, so
    // marking has to stand being repeated.
    if (input.mpFrame != nullptr)
        kept->MarkUsed(*input.mpFrame);
    return EVSMShadowSource{EVSMShadowSource::kTexture, -1, kept};
}

// Level 0: the light's maps turned into exponential variance texels in its region, from a
// "Convert EVSM <name>" view of the first camera under the parent; its "BufferShadow" block
// gives the map's resolution and the blur width.
void ConvertCachedMaps(const LightShadowMapInput& input, LightShadowMapResult& result) {
    // Slot 0 is the static map and slot 1 the dynamic one. Either may be absent; the conversion is
    // given up only when both are.
    const EVSMShadowSource sources[2] = {
        CachedStaticSource(input, result),
        EVSMShadowSource{result.mDynamicTarget >= 0 ? EVSMShadowSource::kRenderTarget : EVSMShadowSource::kNone,
                         result.mDynamicTarget, nullptr}};
    if (!sources[0].IsPresent() && !sources[1].IsPresent())
        return;
    K3EffectParameters shadow;
    // The same number serves as bit and index: block 10 gives the mask 1 << 10 = 0x400, and its
    // memory is then looked up in blocks[10].
    const uint32_t mask[4] = {1u << kCachedShadowBlock, 0, 0, 0};
    void* blocks[kK3EffectBufferParameterCount] = {};
    RenderFrame* frame = input.mpFrame;
    // Giving up here leaves mConversionPasses at 0, which RenderSliceEVSM reads as a region that
    // was not converted and needs no mips.
    if (shadow.AddGroup(*input.mpHeap, frame, frame != nullptr ? frame->GetParameterLists() : nullptr, blocks, mask) ==
            nullptr ||
        blocks[kCachedShadowBlock] == nullptr)
        return;
    LightShadowParams params;
    // Two cameras are in play: the block is written for the viewing camera, or the parent's when
    // there is none, while the view made below uses the light's first shadow camera.
    params.mpCamera = input.mpViewer != nullptr ? input.mpViewer : input.mpParent->mParams.mpCamera;
    params.mShadowMapResolution = input.mResolution;
    params.mFilterRadius = input.mBlurWidth;
    FillShadowBuffer(static_cast<uint32_t*>(blocks[kCachedShadowBlock]), params);
    RenderViewParams viewParams;
    viewParams.mpCamera = input.mCameraCount > 0 ? input.mpCameras[0] : nullptr;
    const uint8_t flags[3] = {1, 1, 0};  // push, pop at end
    RenderView* view = input.mpParent->CreateSubView(flags, viewParams);
    if (view == nullptr)
        return;
    view->SetName("Convert EVSM %s", input.mpName);
    EVSMConversionInput conversion;
    conversion.mpHeap = input.mpHeap;
    conversion.mpFrame = frame;
    conversion.mpTargets = input.mpTargets;
    conversion.mpView = view;
    conversion.mSources[0] = sources[0];
    conversion.mSources[1] = sources[1];
    conversion.mpOutput = input.mpEVSMOutput;
    conversion.mpShadowParameters = &shadow;
    conversion.mResolution = input.mResolution;
    conversion.mBlurWidth = input.mBlurWidth;
    conversion.mFeatures = input.mbEVSMToArray ? kEVSMFeatureTextureArray : 0;
    conversion.mShadowUsage = input.mShadowUsage;
    conversion.mTechniqueLevel = 0;
    // Set before converting, so the view is counted by the caller even if the conversion then adds
    // no pass.
    result.mpConvertView = view;
    result.mConversionPasses = ConvertShadowMapsToEVSM(conversion).mPasses;
}

// Makes the views for the light's cameras and puts both caster lists into the same views, so one
// map holds new and cached casters together. The views do not depend on the lists: with two empty
// lists they are still made, which the empty level 0 map relies on. Answers the number of views, 0
// on failure.
int32_t AddCachedViews(const LightShadowMapInput& input, ShadowViewSetup& setup, const ShadowCasterEntry* first,
                       uint32_t firstCount, const ShadowCasterEntry* second, uint32_t secondCount, bool isStatic) {
    RenderView* views[kMaxShadowCameras] = {};
    const int32_t made =
        CreateShadowViews(views, *input.mpTargets, *input.mpParent, setup, input.mpCameras, input.mCameraCount);
    if (made <= 0)
        return 0;
    AddCastersToShadowViews(*input.mpHeap, input.mpObjects, input.mObjectCount, views, uint32_t(made), input.mpState,
                            first, firstCount, isStatic);
    AddCastersToShadowViews(*input.mpHeap, input.mpObjects, input.mObjectCount, views, uint32_t(made), input.mpState,
                            second, secondCount, isStatic);
    return made;
}

}  // namespace

// With a required pointer missing the default result comes back and the state is left as it was,
// its skipped count included.
LightShadowMapResult RenderLightShadowMap(const LightShadowMapInput& input) {
    LightShadowMapResult result;
    if (input.mpLists == nullptr || input.mpTargets == nullptr || input.mpParent == nullptr || input.mpHeap == nullptr)
        return result;
    const ShadowCasterLists& lists = *input.mpLists;
    LightShadowState* state = input.mpState;
    // For example, 5 static keys against 4 cached and 0 new static casters means one has gone: 4
    // != 5 asks for a reset and a static redraw with the remaining 4.
    const ShadowMapRefresh refresh = DecideShadowMapRefresh(CachedRefreshInput(input));
    // A light with 4 cameras gets 0x1000 at level 2 but 0 at levels 0 and 1; a light with one
    // camera gets 0 at every level.
    const uint32_t flags = input.mCameraCount > 1 && input.mTechniqueLevel == 2 ? kCachedMultiFaceFlag : 0;
    const bool evsm = input.mTechniqueLevel == 0;
    const int32_t viewType = evsm ? kCachedEVSMViewType : 1;
    // Has to come before the static map: declaring its target may put a new texture into the
    // state, and a later reset would hit what belongs to the new map.
    if (refresh.mbResetState && state != nullptr)
        state->Invalidate(true);
    // If the target cannot be declared, mStaticTarget stays negative and only the static map is
    // skipped; the dynamic part below still runs.
    if (refresh.mbDrawStatic && (result.mStaticTarget = DeclareCachedStaticTarget(input)) >= 0) {
        ShadowViewSetup setup;
        setup.mViewType = viewType;
        setup.mRenderFlags = flags;
        setup.mGroupMask = input.mGroupMask;
        setup.mResolution = input.mResolution;
        setup.mTarget = result.mStaticTarget;
        setup.mpLabel = "EnvLight Static Shadow View";
        setup.mpLightName = input.mpName;
        result.mStaticViews = AddCachedViews(input, setup, lists.mpNewStatic, lists.mNewStaticCount,
                                             lists.mpCachedStatic, lists.mCachedStaticCount, true);
        if (state != nullptr)
            SortCachedKeys(state->mStaticKeys);
    }
    // Done even when no dynamic caster is left to draw. With 2 old keys and 0 casters, keys left
    // in place would differ from the count again next frame and ask for a redraw each time.
    if (refresh.mbDynamicChosen && state != nullptr)
        state->Invalidate(false);
    // At level 0 a light left with no caster at all still draws an empty dynamic map, so that
    // its region converts to lit instead of keeping the shadow of casters that went.
    const bool emptyEVSM = evsm && refresh.mbDynamicChosen && input.mpEVSMOutput != nullptr &&
                           !CachedStaticSource(input, result).IsPresent();
    if (evsm && (refresh.mbDrawDynamic || emptyEVSM)) {
        ShadowViewSetup setup;
        setup.mViewType = viewType;
        setup.mRenderFlags = flags;
        setup.mGroupMask = input.mGroupMask;
        setup.mResolution = input.mResolution;
        setup.mTarget = DeclareCachedDynamicTarget(input);
        setup.mpLabel = "EnvLight Dynamic Shadow View";
        setup.mpLightName = input.mpName;
        // Matches the decision, which counts cached dynamic casters only when there is a state.
        const ShadowCasterEntry* cached = state != nullptr ? lists.mpCachedDynamic : nullptr;
        const uint32_t cachedCount = state != nullptr ? lists.mCachedDynamicCount : 0;
        // On failure mDynamicTarget stays -1, so the conversion sees no dynamic source and works
        // from the static map alone, if there is one.
        if (setup.mTarget >= 0) {
            result.mDynamicTarget = setup.mTarget;
            result.mDynamicViews = AddCachedViews(input, setup, lists.mpNewDynamic, lists.mNewDynamicCount, cached,
                                                  cachedCount, false);
        }
        if (state != nullptr)
            SortCachedKeys(state->mDynamicKeys);
    } else if (refresh.mbDrawDynamic && !evsm && input.mpRegion != nullptr && input.mCacheTarget >= 0) {
        ShadowViewSetup setup;
        setup.mRenderFlags = flags;
        setup.mGroupMask = input.mGroupMask;
        // The region is given in fractions of the cache: mU 0.5 and mEdge 0.25 in a cache 4096
        // wide start the map at texel 2048 and make it 1024 wide.
        setup.mOffset[0] = input.mpRegion->mU;
        setup.mOffset[1] = input.mpRegion->mV;
        setup.mScale = input.mpRegion->mEdge;
        setup.mResolution = input.mResolution;
        setup.mTarget = input.mCacheTarget;
        setup.mSlice = input.mpRegion->mLayer;
        setup.mbSeparateDepth = input.mbSeparateDepth;
        // Lights share a slice, so a clear by a later light would wipe the maps drawn before it.
        setup.mbKeepContents = input.mbKeepContents;
        setup.mpLabel = "EnvLight Dynamic Shadow View";
        setup.mpLightName = input.mpName;
        const ShadowCasterEntry* cached = state != nullptr ? lists.mpCachedDynamic : nullptr;
        const uint32_t cachedCount = state != nullptr ? lists.mCachedDynamicCount : 0;
        result.mDynamicViews = AddCachedViews(input, setup, lists.mpNewDynamic, lists.mNewDynamicCount, cached,
                                              cachedCount, false);
        if (state != nullptr)
            SortCachedKeys(state->mDynamicKeys);
    }
    // Tests the decision, not the views drawn. When the last dynamic caster leaves a light with a
    // kept static texture, no map is drawn, yet converting that texture again removes the old
    // dynamic shadow.
    if (evsm && refresh.mbRendered && input.mpEVSMOutput != nullptr)
        ConvertCachedMaps(input, result);
    // Stored even when nothing was drawn, since that is how the wait of animated casters grows
    // from frame to frame.
    if (state != nullptr)
        state->mSkippedFrames = refresh.mSkipped;
    // This is the decision, so it can be true although a target or view failed; the view counts
    // tell what was really made.
    result.mbRendered = refresh.mbRendered;
    return result;
}

// Changes neither the state nor its skipped count, so it can be asked before RenderLightShadowMap
// without altering that call's outcome.
bool LightShadowMapRedraws(const LightShadowMapInput& input) {
    if (input.mpLists == nullptr)
        return false;
    const ShadowMapRefresh refresh = DecideShadowMapRefresh(CachedRefreshInput(input));
    return refresh.mbDynamicChosen || refresh.mbResetState;
}

int32_t RenderShadowMapTarget(const LightShadowMapInput& input, uint32_t& renderFlags) {
    // These early exits leave renderFlags as the caller passed them.
    if (input.mpLists == nullptr || input.mpLists->mNewDynamicCount == 0 || input.mpTargets == nullptr ||
        input.mpParent == nullptr || input.mpHeap == nullptr)
        return -1;
    RenderTargetDescription description;
    description.mType = 2;
    description.mWidth = description.mHeight = uint32_t(std::max(input.mResolution, 1));
    description.mUsage = eRenderTargetUsage_ShadowMap16;
    const int32_t id = input.mpTargets->Declare(description);
    if (id < 0)
        return -1;
    input.mpTargets->SetDebugName(id, "ShadowMap %s", input.mpName);
    ShadowViewSetup setup;
    setup.mViewType = 1;
    setup.mRenderFlags = renderFlags;
    setup.mGroupMask = input.mGroupMask;
    setup.mResolution = input.mResolution;
    setup.mTarget = id;
    setup.mpLabel = "EnvLight Shadow View";
    setup.mpLightName = input.mpName;
    RenderView* views[kMaxShadowCameras] = {};
    // The count is limited to the number of slots in views.
    const int32_t made = CreateShadowViews(views, *input.mpTargets, *input.mpParent, setup, input.mpCameras,
                                           std::min<uint32_t>(input.mCameraCount, kMaxShadowCameras));
    // Copied back before the test, so the caller gets the flags even when no view was made.
    renderFlags = setup.mRenderFlags;
    if (made <= 0)
        return -1;
    // The null state keeps this map out of the caching: no light state is touched, and the map is
    // drawn on each call.
    AddCastersToShadowViews(*input.mpHeap, input.mpObjects, input.mObjectCount, views, uint32_t(made), nullptr,
                            input.mpLists->mpNewDynamic, input.mpLists->mNewDynamicCount, false);
    return id;
}
