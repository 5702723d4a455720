#pragma once
// A scene's lighting registry: the lists through which the scene's lighting modules make
// themselves known to the renderer, and the scene's baked light data.
//
// Lists, each intrusive (the links lie in the element, so registering never allocates),
// appended at the end and walked from first to last:
// - light probes, environment tiles, environments;
// - environment lights: point and spot lights by mobility (lists 0 Static, 1 Stationary,
//   2 Moveable), directional key lights (3), ambient and directional ambient lights (4); the
//   local light count is the length of lists 0 to 2 together. A light must leave before its
//   type or mobility changes and join again afterwards;
// - cinematic lights (5) and cinematic light rigs (6), which link through SceneLightingLink;
// - per light-environment group (0 to 5) the K3LightEnvGroupInstance records of lit objects,
//   which hear of every change of a light of their group.
//
// The scene makes its registry on first use (Scene::GetLightingData, through the hooks this
// file installs) and tears it down in each removal path after its agents; the teardown
// detaches whatever is still listed, records and modules alike, so no list outlives it.
// Main thread only.
#include <cstdint>

#include "core/text/Symbol.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/modules/LightEnvTypes.h"
#include "resource/handles/Handle.h"

class CinematicLight;
class CinematicLightRig;
class Environment;
class EnvironmentLight;
class EnvironmentTile;
class FrameLightingData;
class K3EffectParameterBuffer;
class K3Texture;
class LightProbe;
class LinearHeap;
class RenderView;
class Scene;
struct SceneRenderContext;

// The links of a module that takes part in one registry list, and the module they belong to.
struct SceneLightingLink {
    explicit SceneLightingLink(void* owner = nullptr) : mpOwner(owner) {}
    SceneLightingLink(const SceneLightingLink&) = delete;
    SceneLightingLink& operator=(const SceneLightingLink&) = delete;

    SceneLightingLink* mpPrev = nullptr;
    SceneLightingLink* mpNext = nullptr;
    void* mpOwner = nullptr;
};

class SceneLightingData {
public:
    // The light lists of environment lights, cinematic lights and rigs.
    enum LightList : int32_t {
        eList_Static = 0,
        eList_Stationary = 1,
        eList_Moveable = 2,
        eList_DirectionalKey = 3,
        eList_Ambient = 4,
        eList_CinematicLight = 5,
        eList_CinematicLightRig = 6,
        eList_Count = 7,
    };
    // One intrusive list: its length and its ends.
    struct List {
        int32_t mCount = 0;
        SceneLightingLink* mpFirst = nullptr;
        SceneLightingLink* mpLast = nullptr;

        void Append(SceneLightingLink* link);
        // False when the link is not in this list.
        bool Remove(SceneLightingLink* link);
        bool Contains(const SceneLightingLink* link) const;
    };

    // Binds the scene and reads its baked data ("LightEnv - Internal Data" of the scene agent).
    explicit SceneLightingData(Scene* scene);
    // Detaches every record and module still listed.
    ~SceneLightingData();
    SceneLightingData(const SceneLightingData&) = delete;
    SceneLightingData& operator=(const SceneLightingData&) = delete;

    // How many registries exist.
    static int32_t GetLiveCount();
    // Makes scenes make and destroy their registries through this class.
    static void InstallSceneHooks();

    // Environment lights, by their current type and mobility (see above). Adding notifies the
    // light's groups; removing a light that is in no list does nothing.
    void AddEnvironmentLight(EnvironmentLight* light);
    bool RemoveEnvironmentLight(EnvironmentLight* light);
    // Every record of each group 0 to 5 in the light's groups hears of the light's change.
    void NotifyLightChanged(EnvironmentLight* light);
    // The list a light of `type` and `mobility` belongs in; -1 for a type of no list.
    static int32_t GetLightListIndex(int32_t type, int32_t mobility);

    void AddEnvironmentTile(EnvironmentTile* tile);
    bool RemoveEnvironmentTile(EnvironmentTile* tile);
    void AddEnvironment(Environment* environment);
    bool RemoveEnvironment(Environment* environment);
    void AddLightProbe(LightProbe* probe);
    bool RemoveLightProbe(LightProbe* probe);
    // Cinematic lights and rigs, appended at the tail; found by their agents' names (the
    // first of the list with that name; null when none).
    void AddCinematicLight(CinematicLight* light);
    bool RemoveCinematicLight(CinematicLight* light);
    void AddCinematicLightRig(CinematicLightRig* rig);
    bool RemoveCinematicLightRig(CinematicLightRig* rig);
    CinematicLight* FindCinematicLight(const Symbol& agentName) const;
    CinematicLightRig* FindCinematicLightRig(const Symbol& agentName) const;

    // `record` joins (leaves) the list of the group it names; a record of no group, or one
    // not in the list, changes nothing.
    void AddObjectLightParameters(K3LightEnvGroupInstance* record);
    void RemoveObjectLightParameters(K3LightEnvGroupInstance* record);

    // The frame's light set-up of this scene: fills `record` (its header already set by the
    // frame builder) from the registry for the views and render objects of `scene`, with
    // scratch room on `heap`. Called once per lit scene per frame, main thread; false when
    // the scene gets no lighting this frame.
    bool SetupFrame(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);

    // Local lights or directional key lights are registered.
    bool HasLights() const { return mLocalLightCount != 0 || mLights[eList_DirectionalKey].mCount != 0; }
    // The debug dump of the scene's lights: visits the local lights that have a shadow state.
    void DumpLightInfo() const;

    Scene* GetScene() const { return mpScene; }
    int32_t GetLocalLightCount() const { return mLocalLightCount; }
    const List& GetLightList(int32_t index) const { return mLights[index]; }
    const List& GetEnvironmentTiles() const { return mEnvironmentTiles; }
    const List& GetEnvironments() const { return mEnvironments; }
    const List& GetLightProbes() const { return mLightProbes; }
    // The elements of a list, first to last (the element of a link; see each module's class).
    static EnvironmentLight* GetLight(const SceneLightingLink* link);
    static Environment* GetEnvironment(const SceneLightingLink* link);
    static EnvironmentTile* GetTile(const SceneLightingLink* link);
    static LightProbe* GetProbe(const SceneLightingLink* link);
    static CinematicLight* GetCinematicLight(const SceneLightingLink* link);
    static CinematicLightRig* GetLightRig(const SceneLightingLink* link);
    // The records of `group`, oldest first; null when none (or no such group).
    K3LightEnvGroupInstance* GetFirstObjectLightParameters(int32_t group) const;
    int32_t GetObjectLightParameterCount(int32_t group) const;
    int32_t GetObjectLightParameterCount() const;

    // Baked data: the static shadow atlas per light quality (0 high, 1 medium, 2 low).
    const Handle<K3Texture>& GetStaticShadowAtlas(int32_t quality) const { return mhStaticShadowAtlas[quality]; }
    int32_t GetStationaryLightCount() const { return mStationaryLightCount; }
    int32_t GetBakeVersion() const { return mBakeVersion; }
    int32_t GetCachedLightQuality() const { return mCachedLightQuality; }
    // The light-environment blocks of the frames' groups and tiles, kept from frame to frame
    // and grown when a frame needs more; null before the first lit frame.
    K3EffectParameterBuffer* GetLightEnvBlocksBuffer() const { return mpLightEnvBlocks; }
    // The light array of the frames' local lights (High and Medium light quality), kept while
    // the quality stays; null before the first frame that needs one.
    K3EffectParameterBuffer* GetLightDataBuffer() const { return mpLightData; }

    // SetupFrame's steps, in order (SceneLightSetup.cpp, LocalLightSelection.cpp); each reads
    // what the earlier ones wrote into the record.
    void SetupViews(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    void SetupTables(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    void SetupShadowCasters(FrameLightingData& record, SceneRenderContext& scene);
    void SetupKeyLights(FrameLightingData& record, SceneRenderContext& scene);
    void SetupLocalLights(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    // The local light set-up's steps (LocalLightSelection.cpp): the lights of `list` (0 to 2,
    // its mobility) into the record's collection, seen ones at the front (counted in
    // `visible`), the others at the back (counted in `hidden`); then the sorted, limited
    // visible lights into the record's entries with their groups, tiles, layers, shadow
    // slots, bounds and the groups' shadow stencil codes.
    void CollectLocalLights(int32_t list, FrameLightingData& record, SceneRenderContext& scene, int32_t& visible,
                            int32_t& hidden);
    void AssignLocalLights(FrameLightingData& record, SceneRenderContext& scene, bool bakedLighting);
    // The light array of the visible local lights at High and Medium and its parameter set.
    void SetupLocalLightData(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    // The cascaded shadows of the shadowed directional key lights for the scene's main camera
    // (technique levels 0 to 2; DirectionalShadowSetup.cpp); at level 0 the first light's,
    // placed on the GPU.
    void SetupDirectionalShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    void SetupDirectionalShadowsGPU(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    // The shadow maps of the local lights with a cache slot, slice by slice (levels 1 and 2;
    // LocalShadowSetup.cpp).
    void SetupLocalShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    // Each rig of the frame's rig table, in table order, draws its shadow map (technique level
    // 0; RigShadowSetup.cpp).
    void SetupCinematicRigShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    void SetupCinematicRigShadow(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap,
                                 int32_t rigIndex);
    // The deferred shadows of the shadowed directional and local lights on a view with a
    // G-buffer (level 3; DeferredShadowSetup.cpp).
    void SetupDeferredShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);
    // The frame's "EnvLight Shadows" view with the scene's main camera, opened on the first
    // call (null without a main view or camera); ShowShadowView puts it first in the frame,
    // once.
    static RenderView* OpenShadowView(FrameLightingData& record, SceneRenderContext& scene);
    static void ShowShadowView(FrameLightingData& record);
    void SetupAmbientLights(FrameLightingData& record);
    void SetupEnvironments(FrameLightingData& record);
    bool SetupLightEnvBlocks(FrameLightingData& record, SceneRenderContext& scene);
    void SetupGroupParameters(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap);

private:
    struct RecordList {
        int32_t mCount = 0;
        K3LightEnvGroupInstance* mpFirst = nullptr;
        K3LightEnvGroupInstance* mpLast = nullptr;
    };
    bool Contains(const RecordList& list, const K3LightEnvGroupInstance* record) const;
    void ReadBakedData();

    Scene* mpScene = nullptr;
    Handle<K3Texture> mhStaticShadowAtlas[3];
    int32_t mStationaryLightCount = 0;
    int32_t mBakeVersion = 0;
    int32_t mCachedLightQuality = 3;  // no light-data buffer yet
    List mLightProbes;
    RecordList mObjectLightParameters[K3LightEnvGroupInstance::kGroupCount];
    List mEnvironmentTiles;
    List mEnvironments;
    List mLights[eList_Count];
    int32_t mLocalLightCount = 0;
    K3EffectParameterBuffer* mpLightEnvBlocks = nullptr;  // counted
    K3EffectParameterBuffer* mpLightData = nullptr;       // counted
};
