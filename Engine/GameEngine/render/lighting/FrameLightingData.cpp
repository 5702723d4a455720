/*
 * Keeps one frame's lights in fixed arrays and chains them into per-group lists by index, with -1
 * ending a list or meaning none. A local light enters either through AddLocalLight, which stores
 * and links it at once, or through AppendLocalLight followed by LinkLocalLight. Nothing here
 * removes an entry, so a returned index stays valid. Parameter lookups go from tile to index to
 * slot and fall back to the group's own set.
 */
#include "render/lighting/FrameLightingData.h"

namespace {

// Levels outside 0 to 3 take the quality of the nearest end: -1 gives 0 and 7 gives 2.
int32_t FrameLightQualityOfLevel(int32_t techniqueLevel) {
    if (techniqueLevel <= 0)
        return 0;
    return techniqueLevel >= 3 ? 2 : 1;
}

}  // namespace

FrameLightingData::FrameLightingData(int32_t techniqueLevel)
    : mTechniqueLevel(techniqueLevel), mLightQuality(FrameLightQualityOfLevel(techniqueLevel)) {
    mCasterBounds.SetEmpty();
}

// The mobility is not checked here; an entry with one out of range is stored, but LinkLocalLight
// will leave it out of the lists.
int32_t FrameLightingData::AppendLocalLight(const void* light, const LightEnvParams& parameters, uint32_t sortKey) {
    if (mLocalLightCount >= kMaxLocalLights)
        return -1;
    const int32_t index = mLocalLightCount++;
    LocalLight& entry = mLocalLights[index];
    entry = LocalLight();
    entry.mpLight = light;
    entry.mParameters = parameters;
    entry.mSortKey = sortKey;
    return index;
}

// Link an entry at most once per group: a second time would make the list loop back on itself and
// count the light twice. Linking 4 and then 2 gives 2, 4, -1.
void FrameLightingData::LinkLocalLight(int32_t index, uint32_t groupMask) {
    if (index < 0 || index >= mLocalLightCount)
        return;
    LocalLight& entry = mLocalLights[index];
    const int32_t mobility = entry.mParameters.mMobility;
    if (mobility < 0 || mobility >= kMobilityCount)
        return;
    for (int32_t g = 0; g < kLocalGroupCount; ++g) {
        if ((groupMask >> g & 1u) == 0)
            continue;
        Group& group = mGroups[g];
        // The old head must be saved in the entry before the next line overwrites it, or the rest
        // of the list is lost.
        entry.mNextInGroup[g] = group.mListHeads[mobility];
        group.mListHeads[mobility] = index;
        ++group.mListCounts[mobility];
        ++group.mLocalLightCount;
    }
}

// Stores the direction as given and attaches the entry to no group; the caller has to put the
// returned index in the group's mKeyLight.
int32_t FrameLightingData::AddKeyLight(const void* light, const LightEnvParams& parameters, const Vector3& direction) {
    if (mKeyLightCount >= kMaxKeyLights)
        return -1;
    mKeyLights[mKeyLightCount] = KeyLight{light, parameters, direction};
    return mKeyLightCount++;
}

void FrameLightingData::SetTileSlots(TileSlot* slots, int32_t capacity) {
    mpTileSlots = slots;
    // Zero capacity for a null block lets the range check in GetTileSlot cover the null case too.
    mTileSlotCapacity = slots != nullptr ? capacity : 0;
}

FrameLightingData::TileSlot* FrameLightingData::GetTileSlot(int32_t tile, int32_t group) {
    if (tile < 0 || tile >= mTileSlotCapacity || group < 0 || group >= kGroupCount)
        return nullptr;
    // Slots lie tile by tile, so tile 2, group 3 is slot 2 * 17 + 3 = 37.
    return &mpTileSlots[tile * kGroupCount + group];
}

const FrameLightingData::TileSlot* FrameLightingData::GetTileSlot(int32_t tile, int32_t group) const {
    return const_cast<FrameLightingData*>(this)->GetTileSlot(tile, group);
}

const K3EffectParameters* FrameLightingData::GetGroupParameters(uint32_t* pFlags, const void* tile, int32_t group,
                                                                bool useTiles) const {
    if (group < 0 || group >= kGroupCount)
        return nullptr;
    const Group& entry = mGroups[group];
    // Merged before a set is chosen, so the caller gets the group's flags whichever set is
    // returned, and keeps the bits it already had.
    if (pFlags != nullptr)
        *pFlags |= entry.mFlagsB;
    if (!useTiles)
        return &entry.mNonTileParameters;
    // An unknown tile comes back as -1, which GetTileSlot turns into null, and so the main set is
    // used.
    const TileSlot* slot = GetTileSlot(FindTile(tile), group);
    return slot != nullptr ? &slot->mParameters : &entry.mMainParameters;
}

int32_t FrameLightingData::AddLocalLight(const void* light, const LightEnvParams& parameters,
                                         uint32_t groupMask, uint32_t sortKey, int32_t tileIndex,
                                         int32_t stationaryLayer) {
    const int32_t mobility = parameters.mMobility;
    // Checked before an entry is taken, so a refused light leaves the record unchanged.
    if (mLocalLightCount >= kMaxLocalLights || mobility < 0 || mobility >= kMobilityCount)
        return -1;
    const int32_t index = mLocalLightCount++;
    LocalLight& entry = mLocalLights[index];
    entry = LocalLight();
    entry.mpLight = light;
    entry.mParameters = parameters;
    entry.mSortKey = sortKey;
    entry.mTileIndex = tileIndex;
    entry.mStationaryLayer = stationaryLayer;
    for (int32_t g = 0; g < kLocalGroupCount; ++g) {
        if ((groupMask >> g & 1u) == 0)
            continue;
        Group& group = mGroups[g];
        // Following the address of the link rather than an index lets one write serve both an
        // empty list and the tail. Lists keep the order of the calls; the sort key is only stored.
        int32_t* link = &group.mListHeads[mobility];
        while (*link >= 0)
            link = &mLocalLights[*link].mNextInGroup[g];
        *link = index;
        ++group.mListCounts[mobility];
        ++group.mLocalLightCount;
    }
    return index;
}

bool FrameLightingData::SetKeyLight(int32_t group, const void* light, const LightEnvParams& parameters) {
    if (group < 0 || group >= kGroupCount)
        return false;
    int32_t& slot = mGroups[group].mKeyLight;
    // A group that already has a key light overwrites its entry, which works even when the table
    // is full, and changes the light for any other group holding the same index.
    if (slot < 0) {
        if (mKeyLightCount >= kMaxKeyLights)
            return false;
        slot = mKeyLightCount++;
    }
    // The light shines along its node's +z, as the scene's light set-up takes it.
    Vector3 direction = parameters.mRotation * Vector3{0.0f, 0.0f, 1.0f};
    direction.Normalize();
    mKeyLights[slot] = KeyLight{light, parameters, direction};
    return true;
}

const FrameLightingData::KeyLight* FrameLightingData::GetKeyLight(int32_t group) const {
    if (group < 0 || group >= kGroupCount || mGroups[group].mKeyLight < 0)
        return nullptr;
    return &mKeyLights[mGroups[group].mKeyLight];
}

int32_t FrameLightingData::FindTile(const void* tile) const {
    if (tile == nullptr)
        return 0;
    for (int32_t i = 1; i < mTileCount; ++i)
        if (mTiles[i] == tile)
            return i;
    return -1;
}

int32_t FrameLightingData::FindOrAddTile(const void* tile) {
    const int32_t found = FindTile(tile);
    if (found >= 0)
        return found;
    // The count starts at 1 for the null entry, so 31 distinct tiles fit.
    if (mTileCount >= kMaxTiles)
        return -1;
    mTiles[mTileCount] = tile;
    return mTileCount++;
}

void FrameLightingData::MapStationaryLight(int32_t number, int32_t entry) {
    if (number < 0 || number >= kMaxStationaryLights)
        return;
    // Numbers skipped on the way are marked unmapped, because the array starts as zeros and 0 is a
    // real entry. Mapping 3 first sets 0 to 3 to -1, then fills in 3.
    for (; mStationaryMapCount <= number; ++mStationaryMapCount)
        mStationaryMap[mStationaryMapCount] = -1;
    mStationaryMap[number] = entry;
}

int32_t FrameLightingData::GetStationaryLightEntry(int32_t number) const {
    return number >= 0 && number < mStationaryMapCount ? mStationaryMap[number] : -1;
}

