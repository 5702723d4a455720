#pragma once
// A scene's lighting registry, so far its per-object light lists: one list per
// light-environment group (0 to 5) of the K3LightEnvGroupInstance records that lit objects of
// the scene keep. Records link themselves in (the list never allocates) and walks go from the
// oldest to the newest. Tearing the registry down detaches every record still in it.
//
// Until scenes keep their registry themselves, the registries live in one table by scene: Get
// makes a scene's registry on demand, and ReleaseIfEmpty drops it once no record is left in
// it. Main thread only.
#include <cstdint>

#include "render/lighting/K3LightEnvGroupInstance.h"

class Scene;

class SceneLightingData {
public:
    explicit SceneLightingData(Scene* scene) : mpScene(scene) {}
    // Detaches every record still listed.
    ~SceneLightingData();
    SceneLightingData(const SceneLightingData&) = delete;
    SceneLightingData& operator=(const SceneLightingData&) = delete;

    // The registry of `scene`, made when missing with `create`; null for a null scene.
    static SceneLightingData* Get(Scene* scene, bool create);
    // Drops the registry of `scene` when no record is left in it.
    static void ReleaseIfEmpty(Scene* scene);
    // How many registries the table holds.
    static int32_t GetLiveCount();

    // `record` joins (leaves) the list of the group it names; a record of no group, or one
    // not in the list, changes nothing.
    void AddObjectLightParameters(K3LightEnvGroupInstance* record);
    void RemoveObjectLightParameters(K3LightEnvGroupInstance* record);

    Scene* GetScene() const { return mpScene; }
    // The records of `group`, oldest first; null when none (or no such group).
    K3LightEnvGroupInstance* GetFirstObjectLightParameters(int32_t group) const;
    int32_t GetObjectLightParameterCount(int32_t group) const;
    int32_t GetObjectLightParameterCount() const;

private:
    struct RecordList {
        int32_t mCount = 0;
        K3LightEnvGroupInstance* mpFirst = nullptr;
        K3LightEnvGroupInstance* mpLast = nullptr;
    };
    bool Contains(const RecordList& list, const K3LightEnvGroupInstance* record) const;

    Scene* mpScene = nullptr;
    RecordList mObjectLightParameters[K3LightEnvGroupInstance::kGroupCount];
};
