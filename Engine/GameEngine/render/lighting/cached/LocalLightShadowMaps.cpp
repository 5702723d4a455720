#include "render/lighting/cached/LocalLightShadowMaps.h"

#include <algorithm>
#include <new>

#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cached/LightShadowMaps.h"
#include "render/lighting/cascade/EVSMConversion.h"
#include "render/lighting/cached/ShadowMapRefresh.h"
#include "render/lighting/shadow/ShadowCasterLists.h"
#include "scene/world/Camera.h"

namespace {

// One light of a slice: its entry, its collected casters and its camera pointers.
struct SliceLight {
    int32_t mEntry = -1;
    ShadowCasterLists mLists;
    Camera* mCameras[kMaxShadowCameras] = {};
};

void CollectSliceLight(const LocalShadowMapFrame& frame, SliceLight& light) {
    FrameLightingData::LocalLight& entry = frame.mpRecord->GetLocalLight(light.mEntry);
    light.mLists = ShadowCasterLists();
    for (uint32_t i = 0; i < entry.mShadowCameraCount && i < uint32_t(kMaxShadowCameras); ++i)
        light.mCameras[i] = &entry.mpShadowCameras[i];
    CollectShadowCasters(*frame.mpRecord, *frame.mpHeap, light.mLists, entry.mParameters.mMobility,
                         entry.mParameters, entry.mTileIndex, entry.mpShadow, light.mCameras,
                         entry.mShadowCameraCount, true);
}

LightShadowMapInput SliceLightInput(const LocalShadowMapFrame& frame, SliceLight& light) {
    FrameLightingData::LocalLight& entry = frame.mpRecord->GetLocalLight(light.mEntry);
    LightShadowMapInput input;
    input.mpHeap = frame.mpHeap;
    input.mpFrame = frame.mpFrame;
    input.mpTargets = frame.mpTargets;
    input.mpParent = frame.mpParent;
    input.mpObjects = frame.mpObjects;
    input.mObjectCount = frame.mObjectCount;
    input.mTechniqueLevel = frame.mpRecord->GetTechniqueLevel();
    input.mbKeepStaticTexture = KeepsStaticShadowTexture(entry.mParameters.mMobility);
    input.mCoverage = entry.mCoverage;
    input.mGroupMask = entry.mParameters.mGroups;
    input.mpState = entry.mpShadow;
    input.mpLists = &light.mLists;
    input.mpCameras = light.mCameras;
    input.mCameraCount = entry.mShadowCameraCount;
    input.mResolution = entry.mpShadow->mResolution;
    input.mpRegion = &entry.mpShadow->mRegion;
    input.mCacheTarget = frame.mpRecord->mShadowCacheTarget;
    input.mbSeparateDepth = frame.mbSeparateDepth;
    input.mbKeepContents = true;  // the slice's clear comes first
    input.mpName = entry.mpName;
    return input;
}

// Clears slice `slice` of the cache before its maps are drawn again: depth to 1, or, for a
// colour cache, colour to 1.
bool AddSliceClear(const LocalShadowMapFrame& frame, int32_t slice) {
    RenderViewParams params = frame.mpParent->mParams;
    params.mViewType = 1;
    const uint8_t flags[3] = {1, 1, 0};  // push, pop at end
    RenderView* view = frame.mpParent->CreateSubView(flags, params);
    if (view == nullptr)
        return false;
    view->SetName("EnvLight Shadow Slice Clear %d", slice);
    RenderPassParams pass;
    pass.mSlot = 12;
    pass.mKind = 1;
    if (frame.mbSeparateDepth) {
        pass.mTargets.Init(frame.mpRecord->mShadowCacheTarget, 0, slice);
        pass.mOwnClearValues = 1;
        pass.mClearColorFlag = 1;
        for (float& c : pass.mClearColor)
            c = 1.0f;
    } else {
        pass.mTargets.Init(-1);
        pass.mTargets.SetDepth(frame.mpRecord->mShadowCacheTarget, 0, slice);
        pass.mClearDepthFlag = 1;
    }
    return view->AddPass(pass, *frame.mpTargets) != nullptr;
}

// Level 0: where a light's converted texels go: its region of the cache (the pass's own
// viewport in a target the cache's size), parameter 101 the cache at the region's slice.
bool LocalEVSMOutput(const LocalShadowMapFrame& frame, const ShadowCacheEntry& region, RenderPassParams& pass) {
    RenderPassParams* output = &pass;
    output->mOwnViewport = 1;
    output->mWidthFraction = output->mHeightFraction = region.mEdge;
    output->mXFraction = region.mU;
    output->mYFraction = region.mV;
    output->mSlot = 17;
    output->mKind = 2;
    output->mWidth = output->mHeight = EnvLightShadowCache::Get().GetSize();
    K3EffectParameterGroup* bound = output->mParams.AddSingleParameter(*frame.mpHeap, kEVSMOutputParameter);
    if (bound == nullptr ||
        !bound->SetWrittenRenderTargetView(kEVSMOutputParameter, uint32_t(frame.mpRecord->mShadowCacheTarget),
                                           K3EffectTargetView::Make(0, 1, region.mLayer)))
        return false;
    return true;
}

// Level 0, one slice: each light whose maps change draws them into frame targets of its own
// and converts them into its region; the slice's converted regions then get their mips. The
// other regions of the slice keep their texels, so nothing is cleared.
void RenderSliceEVSM(const LocalShadowMapFrame& frame, int32_t s, SliceLight* lights, uint32_t n,
                     LocalShadowMapResult& result) {
    FrameLightingData* record = frame.mpRecord;
    auto* rectangles = static_cast<float*>(frame.mpHeap->Alloc(int32_t(sizeof(float) * 4 * n), 16));
    if (rectangles == nullptr)
        return;
    int32_t converted = 0;
    for (uint32_t i = 0; i < n; ++i) {
        LightShadowState* state = record->GetLocalLight(lights[i].mEntry).mpShadow;
        const ShadowCacheEntry& region = state->mRegion;
        RenderPassParams output;
        if (!LocalEVSMOutput(frame, region, output))
            continue;
        // A tile new to the light may hold another light's texels: its maps convert again.
        if ((state->mSlotFlags & LightShadowState::kFlagFreshTile) != 0) {
            state->Invalidate(false);
            state->mSlotFlags &= ~LightShadowState::kFlagFreshTile;
            CollectSliceLight(frame, lights[i]);
        }
        LightShadowMapInput input = SliceLightInput(frame, lights[i]);
        input.mbKeepContents = false;
        input.mpEVSMOutput = &output;
        input.mBlurWidth = state->mFilter;
        input.mbEVSMToArray = true;
        input.mShadowUsage = EnvLightShadowCache::Get().GetKind();
        const LightShadowMapResult drawn = RenderLightShadowMap(input);
        result.mViews += drawn.mStaticViews + drawn.mDynamicViews + (drawn.mpConvertView != nullptr ? 1 : 0);
        if (drawn.mStaticViews + drawn.mDynamicViews > 0)
            ++result.mLightsDrawn;
        if (!drawn.mbRendered || drawn.mConversionPasses == 0)
            continue;
        const float rectangle[4] = {region.mU, region.mV, region.mEdge, region.mEdge};
        std::copy(rectangle, rectangle + 4, rectangles + 4 * converted++);
    }
    if (converted == 0)
        return;
    ++result.mSlicesDrawn;
    RenderViewParams params = frame.mpParent->mParams;
    const uint8_t flags[3] = {1, 1, 0};  // push, pop at end
    RenderView* mips = frame.mpParent->CreateSubView(flags, params);
    if (mips == nullptr)
        return;
    mips->SetName("EnvLight Shadow Mips %d", s);
    ++result.mViews;
    mips->GenerateRegionMips(*frame.mpTargets, record->mShadowCacheTarget, s, rectangles, converted, 0);
}

}  // namespace

LocalShadowMapResult RenderLocalLightShadowMaps(const LocalShadowMapFrame& frame) {
    LocalShadowMapResult result;
    FrameLightingData* record = frame.mpRecord;
    if (record == nullptr || frame.mpHeap == nullptr || frame.mpTargets == nullptr || frame.mpParent == nullptr ||
        record->mShadowCacheTarget < 0)
        return result;
    const bool evsm = record->GetTechniqueLevel() == 0;
    for (int32_t s = 0; s < FrameLightingData::kCacheSliceCount; ++s) {
        const uint32_t count = record->mSliceCounts[s];
        if (count == 0)
            continue;
        auto* lights = static_cast<SliceLight*>(frame.mpHeap->Alloc(int32_t(sizeof(SliceLight) * count), 16));
        if (lights == nullptr)
            return result;
        uint32_t n = 0;
        bool redraw = false;
        for (int32_t k = record->mSliceHeads[s]; k >= 0 && n < count; k = record->GetLocalLight(k).mNextInSlice) {
            SliceLight& light = *new (&lights[n++]) SliceLight();
            light.mEntry = k;
            CollectSliceLight(frame, light);
            const LightShadowState* state = record->GetLocalLight(k).mpShadow;
            redraw = redraw || (state->mSlotFlags & LightShadowState::kFlagFreshTile) != 0 ||
                     LightShadowMapRedraws(SliceLightInput(frame, light));
        }
        if (evsm) {
            RenderSliceEVSM(frame, s, lights, n, result);
            continue;
        }
        if (!redraw) {
            // Nothing is drawn, but each light still counts the frames its animated casters
            // went stale: that count brings their maps due at the coverage's rate.
            for (uint32_t i = 0; i < n; ++i)
                RenderLightShadowMap(SliceLightInput(frame, lights[i]));
            continue;
        }
        // The whole slice starts afresh: every light forgets its dynamic map and draws again.
        EnvLightShadowCache::Get().FreeUnusedInLayer(s);
        if (!AddSliceClear(frame, s))
            continue;
        ++result.mSlicesDrawn;
        ++result.mViews;
        for (uint32_t i = 0; i < n; ++i) {
            LightShadowState* state = record->GetLocalLight(lights[i].mEntry).mpShadow;
            state->Invalidate(false);
            state->mSlotFlags &= ~LightShadowState::kFlagFreshTile;
            CollectSliceLight(frame, lights[i]);
            const LightShadowMapResult drawn = RenderLightShadowMap(SliceLightInput(frame, lights[i]));
            result.mViews += drawn.mStaticViews + drawn.mDynamicViews;
            if (drawn.mDynamicViews > 0)
                ++result.mLightsDrawn;
        }
    }
    return result;
}
