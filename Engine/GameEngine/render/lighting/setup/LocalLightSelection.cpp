// The frame's point and spot lights (SceneLightingData::SetupLocalLights): which the views
// see, the 128 that matter most, and what each kept light takes part in: its light groups,
// tiles, stationary shadow layer, shadow slot (at levels 1 and 2 a tile of the shadow cache
// sized by the light's shadow, listed by its cache slice), the light bounds and the groups'
// shadow stencil codes; the shadow cameras of the lights that draw a shadow; then the light
// array the High and Medium techniques draw with.
#include "render/lighting/modules/SceneLightingData.h"

#include <algorithm>
#include <cmath>

#include "core/memory/LinearHeap.h"
#include "core/text/Symbol.h"
#include "core/text/SymbolTable.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/packing/LightPacking.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "render/pool/K3EffectParameterBuffer.h"
#include "render/mesh/texture/K3Texture.h"
#include "scene/world/Agent.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kSelectionLocalGroups = FrameLightingData::kLocalGroupCount;
constexpr uint32_t kSelectionLocalGroupBits = (1u << kSelectionLocalGroups) - 1u;
constexpr int32_t kSelectionLayerCount = FrameLightingData::kStationaryLayerCount;
constexpr int32_t kSelectionShadowCacheSampler = 73;  // Sampler_sEVSMShadow0
constexpr int32_t kSelectionAtlasSampler = 74;        // Sampler_sEVSMShadow1
// The light array: five arrays of 128 four-word entries (two each for the shadow matrices).
constexpr uint32_t kSelectionLightDataWords = 3072;
constexpr uint32_t kSelectionArrayWords = 512;
constexpr float kSelectionDepthBiasScale = 0.01f;

// The stencil codes are five bits: bit 5 marks the static meshes.
constexpr int32_t kStencilCodeWidth = 5;
constexpr uint32_t kStencilCodeBits = (1u << kStencilCodeWidth) - 1;

// A layer code that needs more than the five bits (a scene with more than six shadow layers)
// would pass for another group's: such a group gets none.
uint32_t StencilCodeOf(const LightGroup& group) {
    const uint32_t code = group.GetShadowLayerCode();
    return code > kStencilCodeBits ? 0u : code;
}

void SelectionSetBit(uint32_t (&mask)[4], int32_t bit) { mask[bit >> 5] |= 1u << (bit & 31); }

const char* SelectionSceneName(const SceneRenderContext& scene) {
    return scene.mpScene != nullptr ? scene.mpScene->GetName().c_str() : scene.mSceneName.AsCString();
}

// The fraction of a view a light's projected rectangle covers.
float SelectionScreenArea(const Vector3& a, const Vector3& b) {
    const float u0 = std::clamp((a.x + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float u1 = std::clamp((b.x + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float v0 = std::clamp(0.5f - a.y * 0.5f, 0.0f, 1.0f);
    const float v1 = std::clamp(0.5f - b.y * 0.5f, 0.0f, 1.0f);
    return std::abs(v1 - v0) * std::abs(u1 - u0);
}

// Which views see the light and how much of the most covered one it fills.
uint32_t SelectionViewMask(const LightEnvParams& light, const FrameLightingData& record, float* pCoverage) {
    uint32_t mask = 0;
    float coverage = 0.0f;
    for (int32_t i = 0; i < record.mViewCount; ++i) {
        const FrameLightingData::View& view = record.mpViews[i];
        bool outside = false;
        for (const Vector4& p : view.mPlanes)
            outside = outside || p.x * light.mPosition.x + p.y * light.mPosition.y + p.z * light.mPosition.z + p.w <
                                     -light.mRadius;
        if (outside)
            continue;
        Vector3 low{0.0f, 0.0f, 0.0f};
        Vector3 high{0.0f, 0.0f, 0.0f};
        if (light.mType == LightEnvParams::ePoint)
            light.GetPointScreenBounds(low, high, view.mView, view.mProjection, view.mNearClip);
        else if (light.mType == LightEnvParams::eSpot)
            light.GetSpotScreenBounds(low, high, view.mView, view.mProjection, view.mNearClip);
        mask |= 1u << i;
        coverage = std::max(coverage, SelectionScreenArea(low, high));
    }
    *pCoverage = coverage;
    return mask;
}

// The area a light's shadow covers: a point light's sphere, a spot light's cone base.
float SelectionShadowArea(const LightEnvParams& light) {
    const float r = light.mRadius;
    if (light.mType == LightEnvParams::ePoint)
        return 12.566371f * r * r;
    if (light.mType == LightEnvParams::eSpot) {
        const float base = r * std::tan(light.mSpotAngleOuter * 0.5f);
        return 3.14159265f * base * base;
    }
    return 0.0f;
}

// Levels 0 to 2: a tile of the shadow cache for a shadowed light, of the level its shadow's
// size asks for (its own kept while it stays that level): at level 0 by the light's own
// "EnvLight - Shadow Quality", below by the frame's light quality. `pMoved` tells when the
// tile is new or not the one the light drew into before; the resolution is the tile's edge,
// and at level 0 the blur width grows with the light's softness and the texels per unit of
// its shadow. False without a tile.
bool SelectionPlaceShadow(LightShadowState& shadow, const LightEnvParams& light, int32_t quality, int32_t level,
                          bool* pMoved) {
    EnvLightShadowCache& cache = EnvLightShadowCache::Get();
    const ShadowCacheEntry before = shadow.mRegion;
    const float area = SelectionShadowArea(light);
    const float wanted = ShadowResolutionForArea(level == 0 ? light.mShadowQuality : quality, area);
    const int32_t edge = cache.AllocateTile(shadow.mRegion, cache.GetLevelForEdge(int32_t(wanted)));
    if (edge <= 0)
        return false;
    const ShadowCacheEntry& after = shadow.mRegion;
    const float filter =
        level == 0 && area > 0.0f ? light.mShadowSoftness * 0.5f * float(edge) / std::sqrt(area) : 0.0f;
    *pMoved = !before.HasTile() || before.mLayer != after.mLayer || before.mU != after.mU || before.mV != after.mV ||
              before.mEdge != after.mEdge || shadow.mResolution != uint16_t(edge) || shadow.mFilter != filter;
    shadow.mResolution = uint16_t(edge);
    shadow.mFilter = filter;
    return true;
}

// Technique Low: a light without a baked layer takes the first of the four stationary layers
// whose groups it does not share and where no light already listed could light the same
// point; false when none fits.
bool SelectionAssignLayer(FrameLightingData& record, int32_t k) {
    FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
    if (entry.mStationaryLayer >= 0)
        return true;
    for (int32_t l = 0; l < kSelectionLayerCount; ++l) {
        FrameLightingData::StationaryLayer& layer = record.mStationaryLayers[l];
        if ((layer.mGroupMask & entry.mParameters.mGroups) != 0)
            continue;
        bool conflict = false;
        for (int32_t at = layer.mHead; at >= 0 && !conflict; at = record.GetLocalLight(at).mNextInLayer)
            conflict = record.GetLocalLight(at).mParameters.Overlaps(entry.mParameters);
        if (conflict)
            continue;
        entry.mNextInLayer = layer.mHead;
        layer.mHead = k;
        entry.mStationaryLayer = l;
        return true;
    }
    return false;
}

// The shadow cameras and texture matrices of the lights that draw a shadow this frame: those
// with a cache slot (levels 0 to 2) and the deferred lights' requests (level 3). The maps of
// level 0 take no depth bias: their exponential variance read needs none.
void SelectionShadowCameras(FrameLightingData& record, LinearHeap& heap) {
    const int32_t level = record.GetTechniqueLevel();
    for (int32_t k = 0; k < record.GetLocalLightCount(); ++k) {
        FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
        const bool wanted = level == 3 ? entry.mStationaryLayer >= 0 && entry.mpShadow != nullptr &&
                                             (entry.mpShadow->mSlotFlags & LightShadowState::kFlagHasSlot) != 0
                                       : entry.mbShadowed;
        if (!wanted)
            continue;
        const LightEnvParams& light = entry.mParameters;
        const float bias = level == 0 ? 0.0f : light.mShadowDepthBias * kSelectionDepthBiasScale;
        entry.mpShadowCameras = CreateLocalLightShadowCameras(heap, entry.mShadowMatrices, light, bias, level);
        entry.mShadowCameraCount = entry.mpShadowCameras == nullptr ? 0u : light.mType == LightEnvParams::ePoint ? 4u : 1u;
        if (entry.mpShadowCameras == nullptr)
            entry.mbShadowed = false;
    }
}

}  // namespace

// E. The visible point and spot lights, most important first, at most 128.
void SceneLightingData::SetupLocalLights(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    const bool baked = scene.mbBakedLighting;
    if (mStationaryLightCount > 0)
        record.MapStationaryLight(std::min(mStationaryLightCount, FrameLightingData::kMaxStationaryLights) - 1, -1);
    record.mCandidateCapacity = 0;
    record.mpCandidates = nullptr;
    const int32_t capacity = mLocalLightCount - (baked ? mLights[eList_Static].mCount : 0);
    if (capacity > 0) {
        record.mpCandidates = static_cast<FrameLightingData::Candidate*>(
            heap.Alloc(int32_t(sizeof(FrameLightingData::Candidate)) * capacity, 16));
        if (record.mpCandidates != nullptr) {
            record.mCandidateCapacity = capacity;
            for (int32_t i = 0; i < capacity; ++i)
                new (&record.mpCandidates[i]) FrameLightingData::Candidate();
        }
    }
    int32_t visible = 0;
    int32_t hidden = 0;
    for (int32_t list = baked ? eList_Stationary : eList_Static; list <= eList_Moveable; ++list)
        CollectLocalLights(list, record, scene, visible, hidden);

    // Equal keys end in no defined order, as the key alone decides.
    std::sort(record.mpCandidates, record.mpCandidates + visible,
              [](const FrameLightingData::Candidate& a, const FrameLightingData::Candidate& b) {
                  return a.mSortKey > b.mSortKey;
              });
    const int32_t level = record.GetTechniqueLevel();
    const int32_t limit = level >= 0 && level <= 3 ? FrameLightingData::kMaxLocalLights : 0;
    if (visible > limit) {
        // A notice keyed by the channel: recorded once, not a console line every frame.
        SymbolTable::NotifyKeyed(1, Symbol("EnvLightOverflow"),
                                 "Scene '%s' has %d lights visible; only %d may be displayed per frame",
                                 SelectionSceneName(scene), visible, limit);
        hidden += visible - limit;
        visible = limit;
    }
    record.mHiddenLightCount = hidden;
    for (int32_t i = 0; i < visible; ++i) {
        const FrameLightingData::Candidate& c = record.mpCandidates[i];
        record.AppendLocalLight(c.mpLight, *c.mpParameters, c.mSortKey);
    }
    AssignLocalLights(record, scene, baked);
    SelectionShadowCameras(record, heap);
    SetupLocalLightData(record, scene, heap);
}

void SceneLightingData::SetupLocalLightData(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    const int32_t quality = record.GetLightQuality();
    const int32_t level = record.GetTechniqueLevel();
    // BufferLightEnvData_High for High quality, BufferLightEnvData_Medium for Medium; none at Low.
    const int32_t declaration = quality == 0 ? 15 : quality == 1 ? 16 : -1;
    if (mpLightData == nullptr || mCachedLightQuality != quality) {
        if (mpLightData != nullptr)
            K3GFXResource::ModifyRefCount(mpLightData, -1);
        mpLightData = nullptr;
        mCachedLightQuality = quality;
        if (declaration >= 0) {
            mpLightData = new K3EffectParameterBuffer();
            K3GFXResource::ModifyRefCount(mpLightData, 1);
            SetParameterBufferLayout(mpLightData, kSelectionLightDataWords, eParameterBuffer_Streaming);
        }
    }

    RenderFrame* frame = scene.GetMainViewFrame();
    record.mpLightData = nullptr;
    // Medium2 keeps the Medium buffer without writing it: its objects carry their own lights.
    if ((level == 0 || level == 1) && mpLightData != nullptr && frame != nullptr)
        record.mpLightData =
            static_cast<uint32_t*>(frame->QueueBufferUpload(mpLightData, 0, kSelectionLightDataWords * 4u, declaration));
    if (record.mpLightData != nullptr) {
        ForwardLightArrays arrays;
        arrays.mpPositions = record.mpLightData;
        arrays.mpDirections = record.mpLightData + kSelectionArrayWords;
        arrays.mpColours = record.mpLightData + 2 * kSelectionArrayWords;
        arrays.mpShadowViewports = record.mpLightData + 3 * kSelectionArrayWords;
        arrays.mpShadowMatrices = record.mpLightData + 4 * kSelectionArrayWords;
        const Vector3 extent = record.mLightBoundsMax - record.mLightBoundsMin;
        const Vector3 positionScale = extent * (1.0f / 65535.0f);
        for (int32_t k = 0; k < record.GetLocalLightCount(); ++k) {
            const FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
            LocalLightShadowInput shadow;
            // Shadow matrices only for a light with a slot this frame.
            if (entry.mbShadowed) {
                const ShadowCacheEntry& region = entry.mpShadow->mRegion;
                shadow.mpMatrices = entry.mShadowMatrices;
                shadow.mHasRegion = true;
                shadow.mRegionScale = region.mEdge;
                shadow.mRegionOffsetX = region.mU;
                shadow.mRegionOffsetY = region.mV;
                shadow.mRegionSlice = region.mLayer;
            }
            shadow.mShadowLayer = entry.mStationaryLayer >= 0 ? uint32_t(entry.mStationaryLayer) : 0xFFu;
            shadow.mStaticShadowMapIndex = entry.mStaticShadowMapIndex;
            PackLocalLight(arrays, uint32_t(k), level, entry.mParameters, shadow, positionScale, record.mLightBoundsMin);
        }
    }

    // The static shadow atlas of Medium and Medium2, when the bake left one.
    K3Texture* atlas = nullptr;
    if ((level == 1 || level == 2) && quality >= 0 && quality < 3)
        atlas = mhStaticShadowAtlas[quality].GetObject();
    const bool cache = record.mShadowCacheTarget != -1;
    if (declaration < 0 && !cache && atlas == nullptr)
        return;
    uint32_t mask[4] = {};
    if (declaration >= 0)
        SelectionSetBit(mask, declaration);
    if (cache)
        SelectionSetBit(mask, kSelectionShadowCacheSampler);
    if (atlas != nullptr)
        SelectionSetBit(mask, kSelectionAtlasSampler);
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    if (group == nullptr || !record.mLightDataParameters.AddGroupWithMask(heap, group, mask))
        return;
    if (declaration >= 0)
        group->SetBuffer(declaration, mpLightData, 0);
    if (cache)
        group->SetRenderTarget(kSelectionShadowCacheSampler, uint32_t(record.mShadowCacheTarget));
    if (atlas != nullptr) {
        if (frame != nullptr)
            atlas->MarkUsed(*frame);
        group->SetTexture(kSelectionAtlasSampler, atlas);
    }
}

void SceneLightingData::CollectLocalLights(int32_t list, FrameLightingData& record, SceneRenderContext& scene,
                                           int32_t& visible, int32_t& hidden) {
    const int32_t quality = record.GetLightQuality();
    const bool baked = scene.mbBakedLighting;
    for (const SceneLightingLink* at = mLights[list].mpFirst; at != nullptr; at = at->mpNext) {
        if (visible + hidden >= record.mCandidateCapacity)
            return;
        EnvironmentLight* light = GetLight(at);
        const LightEnvParams& params = light->GetParams();
        LightShadowState* shadow = record.mbShadowsOn ? light->GetLightShadowState() : nullptr;
        float coverage = 0.0f;
        const uint32_t views = params.IsActive(quality, !baked) && record.mViewCount > 0
                                   ? SelectionViewMask(params, record, &coverage)
                                   : 0u;
        if (views == 0) {
            FrameLightingData::Candidate& back = record.mpCandidates[record.mCandidateCapacity - 1 - hidden++];
            back = FrameLightingData::Candidate();
            back.mpLight = light;
            back.mpParameters = &params;
            back.mpShadow = shadow;
            continue;
        }
        FrameLightingData::Candidate& c = record.mpCandidates[visible++];
        c.mpLight = light;
        c.mpParameters = &params;
        c.mpShadow = shadow;
        c.mCoverage = coverage;
        c.mViewMask = views;
        c.mSortKey = params.GetSortKey();
        c.mStaticShadowMapIndex = int32_t(light->GetInternalData().mEntryForQuality[quality].mStaticShadowMapIndex);
        c.mTileIndex = 0;
        if (light->GetTile() != nullptr && list != eList_Moveable)
            c.mTileIndex = std::max(record.FindOrAddTile(light->GetTile()), 0);
    }
}

void SceneLightingData::AssignLocalLights(FrameLightingData& record, SceneRenderContext& scene, bool bakedLighting) {
    const int32_t quality = record.GetLightQuality();
    const int32_t level = record.GetTechniqueLevel();
    const int32_t count = record.GetLocalLightCount();

    // Groups whose directional key light casts a shadow.
    uint32_t shadowed = 0;
    for (int32_t g = 0; g < kSelectionLocalGroups; ++g) {
        const FrameLightingData::KeyLight* key = record.GetKeyLight(g);
        if (key != nullptr && key->mParameters.mShadowType != EnumK3LightEnvShadowType::eNone)
            shadowed |= 1u << g;
    }
    // At the lowest level a shadowed key light's cascades write the light-shadow target's first
    // channel, and its weight goes into the objects' first shadow terms: layer 0 is held for
    // those groups, so their local lights take the other three.
    if (level == 3)
        record.mStationaryLayers[0].mGroupMask |= shadowed;

    // The entries' own fields, then the baked stationary layers (only the four layers exist).
    for (int32_t k = 0; k < count; ++k) {
        const FrameLightingData::Candidate& c = record.mpCandidates[k];
        FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
        entry.mTileIndex = c.mTileIndex;
        entry.mViewMask = c.mViewMask;
        entry.mCoverage = c.mCoverage;
        entry.mStaticShadowMapIndex = c.mStaticShadowMapIndex;
        entry.mpShadow = c.mpShadow;
        const auto* owner = static_cast<const EnvironmentLight*>(c.mpLight);
        entry.mpName = owner->GetAgent() != nullptr ? owner->GetAgent()->GetName().c_str() : owner->GetAgentName().AsCString();
        const K3LightEnvInternalData& internal = owner->GetInternalData();
        const uint32_t layer = internal.mEntryForQuality[quality].mShadowLayer;
        if (entry.mParameters.mMobility == LightEnvParams::eStationary && layer < uint32_t(kSelectionLayerCount)) {
            entry.mNextInLayer = record.mStationaryLayers[layer].mHead;
            record.mStationaryLayers[layer].mHead = k;
            entry.mStationaryLayer = int32_t(layer);
        }
    }

    BoundingBox bounds;
    bounds.SetEmpty();
    for (int32_t k = 0; k < count; ++k) {
        FrameLightingData::LocalLight& entry = record.GetLocalLight(k);
        const LightEnvParams& params = entry.mParameters;
        EnvironmentLight* light = const_cast<EnvironmentLight*>(static_cast<const EnvironmentLight*>(entry.mpLight));
        const K3LightEnvInternalData& internal = light->GetInternalData();
        bounds.AddPoint(params.mPosition);
        // A negative or unmapped stationary number names no entry.
        if (params.mMobility == LightEnvParams::eStationary && internal.mStationaryLightIndex >= 0 &&
            internal.mStationaryLightIndex < mStationaryLightCount)
            record.MapStationaryLight(internal.mStationaryLightIndex, k);
        // Gobo textures and shadow projections come with the render view's gobo list and the
        // shadow passes.

        LightShadowState* shadow = entry.mpShadow;
        const bool usableBefore = shadow != nullptr && (shadow->mSlotFlags & LightShadowState::kFlagShadowed) != 0;
        if (shadow != nullptr) {
            const bool dynamicAllowed =
                !(params.mMobility == LightEnvParams::eStationary && bakedLighting && level != 0);
            bool granted = false;
            if (level >= 0 && level <= 2) {
                bool moved = false;
                granted = dynamicAllowed && record.mShadowCacheTarget >= 0 &&
                          SelectionPlaceShadow(*shadow, params, quality, level, &moved);
                if (granted && moved) {
                    // A new or moved tile holds nothing of this light yet, though it may hold
                    // what another light drew there.
                    NotifyLightChanged(light);
                    shadow->Invalidate(true);
                    shadow->mSlotFlags |= LightShadowState::kFlagFreshTile;
                }
            } else if (level == 3) {
                // The deferred lights draw a map of their own each frame.
                granted = dynamicAllowed;
            }
            if (granted)
                shadow->mSlotFlags |= LightShadowState::kFlagHasSlot;
            else
                shadow->mSlotFlags &= ~LightShadowState::kFlagHasSlot;
            if (level == 3) {
                const Handle<K3Texture>& baked = internal.mEntryForQuality[quality].mhStaticShadowTexture;
                const bool hasBaked = baked.GetHandleObjectInfo() != nullptr;
                if ((granted || hasBaked) && SelectionAssignLayer(record, k)) {
                    entry.mpStaticShadowTexture = hasBaked ? &baked : nullptr;
                    entry.mNextRequest = record.mShadowRequestHead;
                    record.mShadowRequestHead = k;
                    ++record.mShadowRequestCount;
                }
            } else if (granted) {
                const int32_t slice = shadow->mRegion.mLayer;
                shadow->mDynamicLayer = uint8_t(slice);
                entry.mNextInSlice = record.mSliceHeads[slice];
                record.mSliceHeads[slice] = k;
                ++record.mSliceCounts[slice];
                ++record.mShadowedLightCount;
            } else {
                shadow->mDynamicLayer = LightShadowState::kNoResolutionClass;
            }
        }
        entry.mbShadowed = shadow != nullptr && shadow->HasUsableSlot();
        if (entry.mbShadowed != usableBefore)
            NotifyLightChanged(light);
        if (shadow != nullptr)
            shadow->mSlotFlags = entry.mbShadowed ? shadow->mSlotFlags | LightShadowState::kFlagShadowed
                                                  : shadow->mSlotFlags & ~LightShadowState::kFlagShadowed;

        const uint32_t groups = params.mGroups & kSelectionLocalGroupBits;
        for (int32_t g = 0; g < kSelectionLocalGroups; ++g) {
            if ((groups >> g & 1u) == 0)
                continue;
            if (FrameLightingData::TileSlot* slot = record.GetTileSlot(entry.mTileIndex, g))
                SelectionSetBit(slot->mLightMask, k);
            FrameLightingData::Group& group = record.GetGroup(g);
            if (params.mMobility != LightEnvParams::eStatic)
                SelectionSetBit(group.mLightMask, k);
            if (entry.mStationaryLayer >= 0)
                shadowed |= 1u << g;
            if (params.Contributes())
                group.mFlagsA |= FrameLightingData::kFlagAContributes;
        }
        record.LinkLocalLight(k, groups);
    }

    // Each maximum at least its minimum + 1e-6, so the inverse extents stay finite.
    if (count > 0) {
        record.mLightBoundsMin = bounds.mMin;
        record.mLightBoundsMax = {std::max(bounds.mMax.x, bounds.mMin.x + 1e-6f), std::max(bounds.mMax.y, bounds.mMin.y + 1e-6f),
                                  std::max(bounds.mMax.z, bounds.mMin.z + 1e-6f)};
    } else {
        record.mLightBoundsMin = {0.0f, 0.0f, 0.0f};
        record.mLightBoundsMax = {1e-6f, 1e-6f, 1e-6f};
    }
    const Vector3 extent = record.mLightBoundsMax - record.mLightBoundsMin;
    record.mLightInverseExtent = {1.0f / extent.x, 1.0f / extent.y, 1.0f / extent.z};
    record.mLightOffset = {-record.mLightBoundsMin.x / extent.x, -record.mLightBoundsMin.y / extent.y,
                           -record.mLightBoundsMin.z / extent.z};

    // Shadow stencil codes: five bits, one-hot while five or fewer groups draw shadows; with
    // six, i one-hot codes and then multiples of 2^i, the largest i with i + 2^(5 - i) - 1
    // codes enough for them.
    int32_t shadowedCount = 0;
    for (int32_t g = 0; g < kSelectionLocalGroups; ++g)
        shadowedCount += int32_t(shadowed >> g & 1u);
    int32_t oneHot = 5;
    while (oneHot > 0 && oneHot + (1 << (5 - oneHot)) - 1 < shadowedCount)
        --oneHot;
    int32_t l = 0;
    for (int32_t g = 0; g < kSelectionLocalGroups; ++g) {
        FrameLightingData::Group& group = record.GetGroup(g);
        if ((shadowed >> g & 1u) == 0)
            continue;
        group.mShadowGroupIndex = l;
        group.mShadowStencilCode = l < oneHot ? 1 << l : (l - oneHot + 1) << oneHot;
        ++l;
    }
    record.mShadowedGroupMask = shadowed;
    record.mShadowOneHotCount = oneHot;
    // Once the scene's light groups cast shadows, their layer codes are the stencil codes: the
    // meshes of group g write those of the scene's group g, and the deferred lights test them.
    if (scene.mpScene != nullptr && scene.mpScene->HasShadowLayers()) {
        const std::vector<LightGroup*>& sceneGroups = scene.mpScene->GetLightGroups();
        for (int32_t g = 0; g < kSelectionLocalGroups && g < int32_t(sceneGroups.size()); ++g)
            record.GetGroup(g).mShadowStencilCode = int32_t(StencilCodeOf(*sceneGroups[size_t(g)]));
        record.mShadowOneHotCount = std::min(scene.mpScene->GetShadowLayerOneHotCount(), kStencilCodeWidth);
    }
    // The local shadow maps are drawn by SetupLocalShadows (levels 1 and 2) and the deferred
    // lights (level 3).
}
