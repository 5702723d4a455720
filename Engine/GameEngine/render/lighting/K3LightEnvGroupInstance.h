#pragma once
// The per-object lights of one light-environment group: at the lower techniques a lit object
// (a mesh, a particle bucket) is shaded by a short list of the point and spot lights that reach
// it, kept per group it uses. The record is registered with its scene's lighting data while it
// is attached to a group (0 to 5); -2 means attached to none. Invalidating it empties the list
// and marks it for rebuilding. Main thread only.
//
// A record stands in one list of the lighting data through its two links, which copies take
// as raw values: a linked record must not be moved or copied over.
#include <cstdint>

class SceneLightingData;

class K3LightEnvGroupInstance {
public:
    static constexpr int32_t kNoGroup = -2;
    static constexpr int32_t kGroupCount = 6;  // groups 0 to 5
    static constexpr int32_t kMaxLights = 8;
    static constexpr uint32_t kDirtyLights = 0x1;  // the list must be rebuilt

    struct LightEntry {
        const void* mpLight = nullptr;
        int32_t mStationaryLayer = -1;
    };

    K3LightEnvGroupInstance() = default;
    K3LightEnvGroupInstance(const K3LightEnvGroupInstance&) = default;
    K3LightEnvGroupInstance& operator=(const K3LightEnvGroupInstance&) = default;
    // Clears the entries (the lights are not owned).
    ~K3LightEnvGroupInstance() { ClearEntries(); }

    // Takes group `group` (0 to 5; anything else attaches to none), marks the list for
    // rebuilding and registers with `data` (when given) in that group's list.
    void Attach(SceneLightingData* data, int32_t group);
    // Empties the list and, when attached, leaves `data`'s list (when given) and the group.
    void Detach(SceneLightingData* data);
    // Empties the list and marks it for rebuilding (the object moved).
    void Invalidate();
    bool IsAttached() const { return mGroupIndex != kNoGroup; }

    K3LightEnvGroupInstance* mpPrev = nullptr;
    K3LightEnvGroupInstance* mpNext = nullptr;
    uint32_t mFlags = 0;
    int32_t mGroupIndex = kNoGroup;
    LightEntry mEntries[kMaxLights];
    uint32_t mEntryCount = 0;
    uint32_t mDirtyFlags = 0;

private:
    void ClearEntries();
};
