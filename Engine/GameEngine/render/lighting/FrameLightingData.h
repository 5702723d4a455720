#pragma once
// One frame's lighting of a scene, as lit objects read it: per light-environment group (17,
// indexed by EnumK3LightEnvGroup; only groups 0 to 5 hold local lights) its directional key
// light and three lists of local point and spot lights by mobility (Static, Stationary,
// Moveable), linked through the entries' per-group links; the frame's local light entries
// with their sort keys, tiles and stationary layers; the tiles the frame names; and the map
// from the scene's stationary light numbers to this frame's entries. The frame's light
// set-up fills it (AddLocalLight, SetKeyLight, AddTile); objects choose their lights from it
// (K3LightEnvGroupInstance::Update). Fixed capacity, no allocation: a frame record.
#include <cstdint>

#include "render/lighting/LightEnvParams.h"

class FrameLightingData {
public:
    static constexpr int32_t kGroupCount = 17;
    static constexpr int32_t kLocalGroupCount = 6;  // groups 0 to 5
    static constexpr int32_t kMobilityCount = 3;
    static constexpr int32_t kMaxLocalLights = 128;
    static constexpr int32_t kMaxKeyLights = 6;
    static constexpr int32_t kMaxTiles = 32;
    static constexpr int32_t kMaxStationaryLights = 64;

    struct LocalLight {
        const void* mpLight = nullptr;
        LightEnvParams mParameters;
        // A shadow record is present, in use (flag bit 0) and has a resolution class.
        bool mbShadowed = false;
        int32_t mGoboIndex = -1;
        int32_t mTileIndex = 0;  // 0: no tile
        uint32_t mSortKey = 0;
        int32_t mStationaryLayer = -1;
        int32_t mNextInGroup[kLocalGroupCount] = {-1, -1, -1, -1, -1, -1};
    };
    struct KeyLight {
        const void* mpLight = nullptr;
        LightEnvParams mParameters;
    };
    struct Group {
        int32_t mKeyLight = -1;  // index into the key lights
        int32_t mListHeads[kMobilityCount] = {-1, -1, -1};
        uint32_t mListCounts[kMobilityCount] = {0, 0, 0};
        uint32_t mLocalLightCount = 0;
    };

    // An empty record for technique level `techniqueLevel` (0 High ... 3 Low).
    explicit FrameLightingData(int32_t techniqueLevel = 0) : mTechniqueLevel(techniqueLevel) {}

    // Appends a local light entry listed in each group 0 to 5 of `groupMask` under its
    // mobility (at the end of that list); the entry's index, or -1 when the record is full
    // or the mobility is not one of the three.
    int32_t AddLocalLight(const void* light, const LightEnvParams& parameters, uint32_t groupMask,
                          uint32_t sortKey, int32_t tileIndex = 0, int32_t stationaryLayer = -1);
    // The directional key light of `group` (0 to 16); false when the group or the record is
    // out of room.
    bool SetKeyLight(int32_t group, const void* light, const LightEnvParams& parameters);
    // The index (from 1) of `tile`, appended when new; 0 for a null tile, -1 when full.
    int32_t FindOrAddTile(const void* tile);
    // 0 for a null tile, the tile's index (from 1), or -1 when the frame does not name it.
    int32_t FindTile(const void* tile) const;
    // Maps the scene's stationary light `number` to local light entry `entry` this frame.
    void MapStationaryLight(int32_t number, int32_t entry);
    // The entry of stationary light `number`, -1 when unmapped or out of range.
    int32_t GetStationaryLightEntry(int32_t number) const;

    int32_t GetTechniqueLevel() const { return mTechniqueLevel; }
    const Group& GetGroup(int32_t group) const { return mGroups[group]; }
    const LocalLight& GetLocalLight(int32_t index) const { return mLocalLights[index]; }
    LocalLight& GetLocalLight(int32_t index) { return mLocalLights[index]; }
    int32_t GetLocalLightCount() const { return mLocalLightCount; }
    // The key light of `group`, null when it has none.
    const KeyLight* GetKeyLight(int32_t group) const;

private:
    int32_t mTechniqueLevel = 0;
    Group mGroups[kGroupCount];
    KeyLight mKeyLights[kMaxKeyLights];
    int32_t mKeyLightCount = 0;
    LocalLight mLocalLights[kMaxLocalLights];
    int32_t mLocalLightCount = 0;
    const void* mTiles[kMaxTiles] = {};  // entry 0 stands for no tile
    int32_t mTileCount = 1;
    int32_t mStationaryMap[kMaxStationaryLights] = {};
    int32_t mStationaryMapCount = 0;
};
