#include "render/lighting/FrameLightingData.h"

int32_t FrameLightingData::AddLocalLight(const void* light, const LightEnvParams& parameters,
                                         uint32_t groupMask, uint32_t sortKey, int32_t tileIndex,
                                         int32_t stationaryLayer) {
    const int32_t mobility = parameters.mMobility;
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
    if (slot < 0) {
        if (mKeyLightCount >= kMaxKeyLights)
            return false;
        slot = mKeyLightCount++;
    }
    mKeyLights[slot] = KeyLight{light, parameters};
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
    if (mTileCount >= kMaxTiles)
        return -1;
    mTiles[mTileCount] = tile;
    return mTileCount++;
}

void FrameLightingData::MapStationaryLight(int32_t number, int32_t entry) {
    if (number < 0 || number >= kMaxStationaryLights)
        return;
    for (; mStationaryMapCount <= number; ++mStationaryMapCount)
        mStationaryMap[mStationaryMapCount] = -1;
    mStationaryMap[number] = entry;
}

int32_t FrameLightingData::GetStationaryLightEntry(int32_t number) const {
    return number >= 0 && number < mStationaryMapCount ? mStationaryMap[number] : -1;
}
