/*
 * Keeps, for one drawn object and one light group, the short list of local lights that shade it,
 * and refills a light buffer when that list changes. Attach registers the record with the scene's
 * lighting data and marks it dirty. Update then gathers candidates from the frame's lighting,
 * sorts and cuts them, and compares them with the stored entries before it decides on a refill.
 * Invalidate and OnLightChanged make the next Update count as a change. The buffer is reference
 * counted, while the lights are plain pointers used only for identity.
 */
#include "render/lighting/K3LightEnvGroupInstance.h"

#include <algorithm>
#include <utility>

#include "render/core/RenderFrame.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace {

using LightCandidate = K3LightEnvGroupInstance::Candidate;

bool LightReaches(const FrameLightingData::LocalLight& light, const K3LightEnvGroupInstance::ObjectDescription& object,
                  int32_t tile) {
    // Without the restrict flag the tile is ignored and the sphere test alone decides.
    if (object.mbRestrictToTile && light.mTileIndex != tile)
        return false;
    const LightEnvParams& p = light.mParameters;
    return p.mType == LightEnvParams::eSpot
               ? LightEnvParams::SphereInSpotCone(object.mCentre, object.mRadius, p)
               : LightEnvParams::SphereInRange(object.mCentre, object.mRadius, p);
}

// Point lights before spot lights, each kind in its order (at most eight: an insertion sort).
void NonSpotLightsFirst(LightCandidate* candidates, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        const LightCandidate moving = candidates[i];
        int32_t j = i;
        // The strict comparison keeps lights of one kind in their order, so the ranking by key
        // survives within each kind: spot 9, point 7, spot 5, point 3 becomes point 7, point 3,
        // spot 9, spot 5.
        for (; j > 0 && candidates[j - 1].mSpot > moving.mSpot; --j)
            candidates[j] = candidates[j - 1];
        candidates[j] = moving;
    }
}

}  // namespace

// The member initialisers run first, so the assignment finds a null mpBuffer and has nothing to
// release.
K3LightEnvGroupInstance::K3LightEnvGroupInstance(const K3LightEnvGroupInstance& other) { *this = other; }

K3LightEnvGroupInstance& K3LightEnvGroupInstance::operator=(const K3LightEnvGroupInstance& other) {
    if (this == &other)
        return *this;
    // Taken before the old reference is dropped: when both records share one buffer the two steps
    // cancel out and its count never dips below where it began.
    if (other.mpBuffer != nullptr)
        K3GFXResource::ModifyRefCount(other.mpBuffer, 1);
    if (mpBuffer != nullptr)
        K3GFXResource::ModifyRefCount(mpBuffer, -1);
    mpPrev = other.mpPrev;
    mpNext = other.mpNext;
    mFlags = other.mFlags;
    mGroupIndex = other.mGroupIndex;
    for (int32_t i = 0; i < kMaxLights; ++i)
        mEntries[i] = other.mEntries[i];
    mEntryCount = other.mEntryCount;
    mDirtyFlags = other.mDirtyFlags;
    mpBuffer = other.mpBuffer;
    return *this;
}

// Does not leave the scene's list. A record still linked there must be detached first, or its
// neighbours would keep pointing at it.
K3LightEnvGroupInstance::~K3LightEnvGroupInstance() {
    ClearEntries();
    if (mpBuffer != nullptr)
        K3GFXResource::ModifyRefCount(mpBuffer, -1);
}

// Every level but 3 takes the 216 scalar size, so moving between those keeps the buffer, while
// going to or from 3 replaces it. The old buffer loses only this record's reference; copies that
// share it keep theirs.
void K3LightEnvGroupInstance::EnsureBuffer(int32_t level) {
    const uint32_t size = level == 3 ? kLowBlockScalars : kMedium2BlockScalars;
    if (mpBuffer != nullptr && mpBuffer->mSize == size)
        return;
    auto* buffer = new K3EffectParameterBuffer();
    K3GFXResource::ModifyRefCount(buffer, 1);
    if (mpBuffer != nullptr)
        K3GFXResource::ModifyRefCount(mpBuffer, -1);
    mpBuffer = buffer;
    SetParameterBufferLayout(buffer, size, eParameterBuffer_Streaming);
}

void K3LightEnvGroupInstance::ClearEntries() {
    for (uint32_t i = 0; i < mEntryCount && i < uint32_t(kMaxLights); ++i)
        mEntries[i] = LightEntry();
    mEntryCount = 0;
}

void K3LightEnvGroupInstance::Attach(SceneLightingData* data, int32_t group) {
    // Returns before the detach, so a group out of range leaves the record exactly as it was.
    if (group < 0 || group >= kGroupCount)
        return;
    if (IsAttached())
        Detach(data);
    // Set before registering, because the call below passes only the record and its list is chosen
    // by group.
    mGroupIndex = group;
    mDirtyFlags |= kDirtyLights;
    if (data != nullptr)
        data->AddObjectLightParameters(this);
}

void K3LightEnvGroupInstance::Detach(SceneLightingData* data) {
    // Runs for an unattached record too, so the list is empty after every call.
    ClearEntries();
    if (!IsAttached())
        return;
    // mGroupIndex must still name the old group during the removal, so it is reset only
    // afterwards.
    if (data != nullptr)
        data->RemoveObjectLightParameters(this);
    mGroupIndex = kNoGroup;
}

// The mark is needed besides the empty list: if the next choice is empty as well, both counts are
// 0 and only the mark makes Update report a change.
void K3LightEnvGroupInstance::Invalidate() {
    ClearEntries();
    mDirtyFlags |= kDirtyLights;
}

void K3LightEnvGroupInstance::OnLightChanged(int32_t lightType, const void* light) {
    switch (lightType) {
    case 2:  // directional key, ambient and directional ambient lights light every object
    case 3:
    case 4:
        Invalidate();
        return;
    case 0:  // point and spot lights matter only where they were chosen
    case 1:
        for (uint32_t i = 0; i < mEntryCount && i < uint32_t(kMaxLights); ++i)
            if (mEntries[i].mpLight == light) {
                Invalidate();
                return;
            }
        return;
    default:
        return;
    }
}

bool K3LightEnvGroupInstance::Update(const FrameLightingData& lighting, const ObjectDescription& object,
                                     RenderFrame* frame) {
    const int32_t g = mGroupIndex;
    // Covers kNoGroup (-2) too; entries, flags and buffer stay untouched.
    if (g < 0 || g >= kGroupCount)
        return false;
    const FrameLightingData::Group& group = lighting.GetGroup(g);
    const int32_t level = lighting.GetTechniqueLevel();
    const int32_t tile = lighting.FindTile(object.mpTile);

    // Raw room: only the first n are written and read.
    alignas(LightCandidate) unsigned char room[sizeof(LightCandidate) * FrameLightingData::kMaxLocalLights];
    auto* candidates = reinterpret_cast<LightCandidate*>(room);
    // Bounds the writes into room. Once it is full, add drops further lights, and the Moveable
    // walk comes last, so its lights lose out first.
    const int32_t capacity = std::min<int32_t>(int32_t(group.mLocalLightCount), FrameLightingData::kMaxLocalLights);
    int32_t n = 0;
    const auto add = [&](int32_t entry) {
        if (n >= capacity)
            return;
        const FrameLightingData::LocalLight& light = lighting.GetLocalLight(entry);
        candidates[n++] = LightCandidate{entry, light.mParameters.mType == LightEnvParams::eSpot ? 1 : 0,
                                         light.mSortKey};
    };
    const auto walk = [&](int32_t mobility) {
        // A light holds one next link per group, so it can stand in the lists of several groups at
        // once. A negative index ends the walk.
        for (int32_t e = group.mListHeads[mobility]; e >= 0; e = lighting.GetLocalLight(e).mNextInGroup[g])
            if (LightReaches(lighting.GetLocalLight(e), object, tile))
                add(e);
    };
    if (!object.mbStatic) {
        walk(LightEnvParams::eStationary);
    } else if (object.mpStationaryLights != nullptr) {
        // Explicit lights are taken without a sphere test, and their tile must match whether or
        // not mbRestrictToTile is set.
        for (uint32_t i = 0; i < object.mStationaryLightCount; ++i) {
            const int32_t e = lighting.GetStationaryLightEntry(object.mpStationaryLights[i]);
            if (e >= 0 && lighting.GetLocalLight(e).mTileIndex == tile)
                add(e);
        }
    }
    walk(LightEnvParams::eMoveable);

    uint32_t flags = 0;
    bool truncated = false;
    if (n > 0) {
        // Equal keys end in no defined order, as the key alone decides.
        std::sort(candidates, candidates + n,
                  [](const LightCandidate& a, const LightCandidate& b) { return a.mSortKey > b.mSortKey; });
        // The cut comes before the search for a shadowed light, so one ranked below the limit
        // cannot lead: of 10 candidates at level 2, the last two are gone even if shadowed.
        const int32_t limit = level == 3 ? kMaxLightsLow : kMaxLights;
        truncated = n > limit;
        n = std::min(n, limit);
        if (level == 2) {
            int32_t shadowed = -1;
            for (int32_t i = 0; i < n && shadowed < 0; ++i) {
                const FrameLightingData::LocalLight& light = lighting.GetLocalLight(candidates[i].mEntry);
                if (candidates[i].mSpot != 0 ? light.mbShadowed || light.mGoboIndex >= 0 : light.mbShadowed) {
                    shadowed = i;
                    if (candidates[i].mSpot == 0)
                        flags |= kFlagShadowedPoint;
                }
            }
            if (shadowed >= 0) {
                flags |= kFlagShadowedFirst;
                // With point A, spot B and shadowed spot C in key order, the swap gives C, B, A
                // and sorting from the second place gives C, A, B. Place 0 must stay out of that
                // sort, or C would fall behind A.
                std::swap(candidates[0], candidates[shadowed]);
                NonSpotLightsFirst(candidates + 1, n - 1);
            } else {
                NonSpotLightsFirst(candidates, n);
            }
        }
    }

    // Must be read before mEntryCount is overwritten below, as it still holds the previous count
    // here.
    bool changed = (mDirtyFlags & kDirtyLights) != 0 || uint32_t(n) != mEntryCount;
    const FrameLightingData::KeyLight* key = lighting.GetKeyLight(g);
    bool contributes = key != nullptr && key->mParameters.Contributes();
    for (int32_t j = 0; j < n; ++j) {
        const FrameLightingData::LocalLight& light = lighting.GetLocalLight(candidates[j].mEntry);
        contributes = contributes || light.mParameters.Contributes();
        // Compared place by place, so the same lights in another order also count as a change.
        if (mEntries[j].mpLight != light.mpLight || mEntries[j].mStationaryLayer != light.mStationaryLayer) {
            mEntries[j] = LightEntry{light.mpLight, light.mStationaryLayer};
            changed = true;
        }
    }
    for (int32_t j = n; j < kMaxLights; ++j)
        mEntries[j] = LightEntry();

    if (!contributes)
        flags |= kFlagNoContribution;
    if (n > 0)
        flags |= kFlagHasLights;
    if (key != nullptr)
        flags |= kFlagKeyLight;
    // Written even when the list is unchanged, since shadowing and contribution are not recorded
    // in the entries.
    mFlags = flags;
    if (changed) {
        mDirtyFlags &= ~kDirtyLights;
        mEntryCount = uint32_t(n);
        if (level == 3 || level == 2)
            EnsureBuffer(level);
        // The truncation is known here; neither fill needs it.
        (void)truncated;
        if (level == 3)
            FillLow(lighting, frame, object.mCentre, object.mRadius, group.mAmbientSH, candidates, uint32_t(n),
                    key != nullptr ? &key->mParameters : nullptr);
        else if (level == 2)
            FillMedium2(lighting, frame, candidates, uint32_t(n), (flags & kFlagShadowedFirst) != 0);
    } else if (mpBuffer != nullptr && frame != nullptr) {
        // The contents are still valid, so only the buffer's use in this frame is recorded.
        mpBuffer->SetLastUsedFrame(frame->GetFrameNumber());
    }
    return changed;
}
