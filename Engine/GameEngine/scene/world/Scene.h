#pragma once
// A scene ("scene"): a resource holding agent records and the settings of a place in the game.
// A loaded scene joins the game when it is added to the process-wide scene list (ordered by
// render priority), which creates its agents and locks its resource. Scripts ask for scenes to
// be opened (every other scene removed), added and removed; the per-frame update carries the
// requests out and announces them to the scripts through "EngineOnScenePreOpen",
// "EngineOnSceneOpenFinished" and "EngineOnSceneAddFinished". Main thread only.
//
// Scene.cpp: what a scene stores and its meta operations; SceneList.cpp: the scene list, the
// requests and the update; SceneAgents.cpp: agent records and agent creation;
// ScenePopulation.cpp: creating and closing a scene's agents, at once or step by step, and
// referenced scenes; SceneInstData.cpp: the scene agent's module.
//
// Stored layout of Scene, in member order (member flag 0x1: not written by the member pass):
//   mTimeScale (float, 0x1), mbActive (bool, 0x1), mbHidden (bool), mName (String),
//   mAgentList (LinkedList<Scene::AgentInfo,0>, 0x1), mReferencedScenes
//   (DCArray<HandleLock<Scene>>)
// The scene's operation 74 writes the agent list after the member pass, in one block: the
// int32 count, then each agent info's member pass (mpAgent is never written, then
// mAgentName (String) and mAgentSceneProps (PropertySet)).
//
// Scene::AgentQualitySettings: one Flags member "mFlags" whose bit 1 is "Exclude from Low
// Quality Builds". SceneInstData: a type with no members that only the meta system names.
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "containers/DCArray.h"
#include "containers/LinkedList.h"
#include "containers/Map.h"
#include "containers/Set.h"
#include <list>
#include <set>

#include "core/math/colour/Color.h"
#include "core/base/Flags.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Quaternion.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "core/base/WeakPtr.h"
#include "resource/types/SoundEventName.h"
#include "core/sound/SoundReverbPreset.h"
#include "resource/handles/FileName.h"
#include "resource/handles/Handle.h"
#include "resource/types/PreloadPackage.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

#include "app/prefs/ModulePropertySets.h"
#include "scene/lighting/LightGroup.h"
#include "scene/world/SceneRenderEntries.h"
#include "scene/world/SceneRenderSettings.h"
#include "script/runtime/PlaybackController.h"

class Agent;
class Camera;
class CameraLayer;
class RenderObjectInterface;
class RenderObject_Mesh;
class RenderObject_Viewport;
struct Sphere;
class SceneEffectsData;
class SceneLightingData;
class HandleObjectInfo;
class WalkBoxes;
class MetaStream;
class Node;
class Scene;
class SoundEventBankDummy;
struct lua_State;
namespace SoundBusSnapshot {
class SnapshotSuite;
}

// What a scene runs when its open or add finishes: a chunk of Lua text that the script gave
// itself, or a global function called by name with at most one string argument. Names and
// arguments travel as values and are never pasted into Lua text.
struct SceneScript {
    String mChunk;
    String mFunction;
    String mArgument;
    bool mbHasArgument = false;

    bool IsEmpty() const { return mChunk.empty() && mFunction.empty(); }
    // The chunk through the script runtime, or the function as a script thread; a function
    // text that is no plain name runs as the line it starts.
    void Run() const;
    // What a scene named `sceneFileName` runs by default: the function named like the file
    // without its extension.
    static SceneScript ForScene(const String& sceneFileName);
    // The script function's form: `text` is a chunk when it holds "(", else a function name,
    // called with `argument` when one is given.
    static SceneScript FromText(const String& text, const String* argument);
    // Whether `text` is a bare Lua name (letters, digits not first, "_").
    static bool IsPlainName(const String& text);
};

// A scene owns the clock of the controllers that play in it: its "Scene Time Scale" scales
// their time while the scene is active, and they stand still while it is not.
class Scene : public PlaybackClockOwner {
public:
    float GetPlaybackTimeFactor() const override { return mbActive ? mTimeScale : 0.0f; }

    // One agent of the scene as stored: its name and scene properties. The two links come
    // first, ahead of the members.
    class AgentInfo {
    public:
        AgentInfo();
        // Copies the members, sharing the source's runtime set and referenced scene (one more
        // reference each); the copy is linked nowhere.
        AgentInfo(const AgentInfo& other);
        AgentInfo& operator=(const AgentInfo&) = delete;
        virtual ~AgentInfo();

        // The scene set loses its parents and takes `properties` as its only one, or, when
        // that set stands for its parents (flag 0x2), each of its parents in order.
        void SetParentProps(const Handle<PropertySet>& properties);
        // "Scene: Start Visibility" true, "Scene: Transient" false, a default location.
        void SetDefaultSceneProps();
        // "Scene: Transient" of the scene set with parents (false when absent).
        bool IsTransient();
        // Inherit (or stop inheriting) the scene sets of the same-named records of the
        // referenced scenes, level by level.
        void AttachReferenceProps();
        void DetachReferenceProps();
        void DetachReferencePropsFrom(int32_t depth);
        // After the agent was destroyed: empties a transient runtime set, and gives the set
        // back when it holds no game state.
        void ReleaseRuntimeProps(Scene* scene);

        AgentInfo* mpPrev = nullptr;
        AgentInfo* mpNext = nullptr;
        Ptr<Agent> mpAgent;
        String mAgentName;
        PropertySet mAgentSceneProps;
        // Not stored: the Symbol of mAgentName, recomputed after each read.
        Symbol mAgentNameSymbol;
        // The agent's runtime set, once made; the referenced scene the record was taken from.
        Handle<PropertySet> mhRuntimeProps;
        Handle<Scene> mhReferenceScene;
        // Not copied: the scene that files this record as the record of the agent it made
        // (found again when the agent is destroyed), and that agent.
        Scene* mpIndexScene = nullptr;
        const Agent* mpIndexedAgent = nullptr;
    };

    struct AgentQualitySettings {
        static constexpr int32_t kExcludeFromLowQualityBuilds = 1;
        Flags mFlags;
    };

    using AgentInfoList = LinkedList<AgentInfo, 0>;

    // A queued add and a queued removal.
    struct AddSceneInfo {
        ResourceAddress mAddress;
        SceneScript mScript;
        int32_t mAgentPriority = 1000;
        bool mbCallCallbacks = true;
        bool mbStepByStep = false;
    };
    struct RemoveSceneInfo {
        Symbol mName;
        bool mbStepByStep = false;
    };

    // States of a step-by-step open (0-4) and close (5-7).
    enum StepState : int32_t {
        eStep_Create = 0, eStep_Setup = 1, eStep_Finish = 2, eStep_Callbacks = 3, eStep_OpenDone = 4,
        eStep_Release = 5, eStep_Destroy = 6, eStep_CloseDone = 7,
    };

    static constexpr int32_t kDefaultAgentPriority = 1000;
    // How deep chains of referenced scenes are followed: scene files that reference each
    // other in a cycle stop there.
    static constexpr int32_t kMaxReferenceDepth = 32;
    // Bit 0 of the save flags.
    static constexpr uint32_t kExcludeFromSaveGames = 0x1;

    Scene();
    explicit Scene(const String& name, int32_t agentPriority = 0);
    // Copies the stored members; the agent infos are copied too, not shared.
    Scene(const Scene& other);
    Scene& operator=(const Scene&) = delete;
    // Removes the scene from the game, then deletes its records.
    ~Scene() override;

    // Agents of a scene take their names when it is active or not opening or closing step
    // by step.
    bool QualifiesForNames() const { return mbActive || !mbStepByStep; }

    // A handle on the record that operation 72 remembered (one more reference), or an empty one.
    void GetHandle(Handle<Scene>& out) const;

    // The agent info named `name`, or null.
    AgentInfo* FindAgentInfo(const Symbol& name) const;
    // Unlinks and deletes every agent info.
    void DeleteAllAgentInfos();

    // The agent-info list's two serialisation passes, run by the scene's operations 74 and 75.
    // The first reads or writes, in one block, the count and each info's operation 74; reading
    // appends the infos read (a count beyond the bytes of the block fails before anything is
    // allocated). Answers the first result other than 1, 3 when an info cannot be allocated.
    static int SerializeAgentList(AgentInfoList& list, MetaStream* stream);
    // Operation 75 of each info while they answer 1; true when the last answered 1.
    static bool SerializeAgentListFinish(AgentInfoList& list, void* pUserData);

    // ---- The scene list, requests and the per-frame update ----------------------------------
    // Replaces the pending open (SceneOpen passes 1000).
    static void RequestOpen(const ResourceAddress& address, const SceneScript& script, int32_t agentPriority);
    // Calls the global "EngineOnScenePreOpen" with the scene file name as a string value.
    static void CallPreOpenCallback(const String& sceneFileName);
    // Queues an add unless one of the same address is queued.
    static void RequestAdd(const ResourceAddress& address, const SceneScript& script, int32_t agentPriority,
                           bool callCallbacks, bool stepByStep);
    static void RequestRemove(const Symbol& sceneName, bool stepByStep);
    // Once per frame: scene time, queued agent deletions, step-by-step work, then the
    // pending open, adds and removes.
    static void UpdateScenes();
    // Removes every scene of the scene list, after the hooks that areas above the scenes set
    // (thrown agents stop there).
    static void RemoveAll();
    // Adds a hook that RemoveAll runs first; a hook added twice runs once.
    static void AddRemoveAllHook(void (*hook)());
    // What opening a scene asks of the areas above the scenes, which install them (null
    // members do nothing): the effect cache's batch around the open, and, once the open's
    // scripts ran, the clearing of the subtitle texts recorded as shown and of the subtitle
    // sequences still open (a sequence whose end line never played would otherwise hold back
    // every later begin event).
    struct OpenHooks {
        void (*mpBeginEffectBatch)() = nullptr;
        void (*mpEndEffectBatch)() = nullptr;
        void (*mpClearShownSubtitles)() = nullptr;
        void (*mpClearSubtitleSequences)() = nullptr;
    };
    static OpenHooks& GetOpenHooks();
    // Takes the scene out of the game at once: its agents destroyed, its locks released.
    void Remove();
    void PrepareAdd(bool callCallbacks, bool stepByStep, const SceneScript& script);
    // Runs the add script and "EngineOnSceneAddFinished".
    void FinishAdd();
    // Finishes a step-by-step add at once.
    void CompleteStepAdd();
    // The first scene of the scene list that is not hidden; null when none.
    static Ptr<Scene> GetBottomScene();
    static bool IsActiveByName(const Symbol& name);
    static Ptr<Scene> FindActiveScene(const Symbol& name);
    // The scene list, ascending by render priority.
    static const std::vector<Scene*>& GetSceneList();
    // Scenes being added or removed step by step.
    static const std::vector<Scene*>& GetStepAddList();
    static const std::vector<Scene*>& GetStepRemoveList();
    static bool HasPendingOpen();
    // Fractions of the frame time that step-by-step adding and removing may use per frame,
    // clamped to [0, 0.999999].
    static void SetAsyncAddSpeed(float speed);
    static void SetAsyncRemoveSpeed(float speed);
    static float GetAsyncAddSpeed();
    static float GetAsyncRemoveSpeed();
    // The elapsed scene time registered under a serial number (null when no scene has it).
    static const float* FindElapsedTime(int32_t serialNumber);
    // While a scene is in the scene list its elapsed time is a time source (TimeSourceRegistry)
    // that preloads time their requests on; 0 when it publishes none.
    int32_t GetTimeSourceId() const { return mTimeSourceId; }
    // The bottom scene's time source id and time; false when it has none. Scene-timed dialog
    // preloads ask this.
    static bool GetBottomSceneTimeSource(int32_t* pId, float* pTime);

    const String& GetName() const { return mName; }
    // Renames the scene agent's record, then the scene.
    void Rename(const String& name);
    void CallAgentSetupCallbacks();
    void SetHidden(bool hidden) { mbHidden = hidden; }
    // Key callback of "Scene Render Priority": stores it and re-places an active scene.
    void SetRenderPriority(int32_t priority);
    int32_t GetRenderPriority() const { return mRenderPriority; }
    uint32_t& GetSaveFlags() { return mSaveFlags; }
    float GetElapsedTime() const { return mElapsedTime; }
    int32_t GetSerialNumber() const { return mSerialNumber; }
    bool IsRemoving() const { return mbRemoving; }
    int32_t GetStepState() const { return mStepState; }

    // ---- Agent records and agents -----------------------------------------------------------
    AgentInfo* CreateAgentInfo(const String& name, const Handle<PropertySet>& properties, const Vector3& position,
                               const Quaternion& rotation, bool transient, bool hidden,
                               const Map<String, String>& idleRemap);
    AgentInfo* CreateAgentInfoDefault(const String& name, const Handle<PropertySet>& properties);
    // Destroys the agent of the record `name` (when created), then unlinks and deletes the
    // record; false when the scene has no such record.
    bool DeleteAgentInfo(const Symbol& name);
    // A record and its agent, set up on return; an existing agent of that record is returned.
    Ptr<Agent> AgentCreate(const String& name, const Handle<PropertySet>& properties, const Vector3& position,
                           const Quaternion& rotation, bool transient, bool hidden,
                           const Map<String, String>& idleRemap);
    // Builds the record's agent with its chain of property sets (not yet set up).
    void CreateAgent(AgentInfo* info, bool runSetupCallbacks);
    // A copy of `source` in this scene (see SceneAgents.cpp); null when it cannot be made.
    Ptr<Agent> DuplicateAgent(const Ptr<Agent>& source, const String& newName, const String& prefix,
                              bool withChildren, bool copyKeys, bool keepOtherParents, bool fromReference,
                              Node* attachNode, lua_State* L, int namingFunctionIndex);
    // Queues the agent for destruction at the next update.
    void DestroyAgent(const Ptr<Agent>& agent);
    void ProcessAgentDeletions();
    // An agent of this scene is being destroyed: no record, list or queue keeps it.
    void ForgetAgent(const Agent* agent);
    int32_t GetPendingDeletionCount() const { return static_cast<int32_t>(mPendingDeletions.size()); }
    void RenameAgent(const Symbol& oldName, const String& newName);
    Ptr<Agent> GetSceneAgent() const;
    Handle<PropertySet> GetAgentSceneProps(const Symbol& name);
    Handle<PropertySet> GetAgentRuntimeProps(const Symbol& name);
    void GetAgentNames(Set<String>& names) const;
    // Placement (bit 0x1) and visibility (bit 0x2) of an agent, into and out of its record.
    void StoreAgentState(const Ptr<Agent>& agent, uint32_t flags);
    void RestoreAgentState(const Ptr<Agent>& agent, uint32_t flags);
    void RestoreAllAgentStates(uint32_t flags);
    void MoveAgentInfoBefore(const String& name, const String& otherName);

    // ---- Particle effects -----------------------------------------------------------------
    // The scene's effects registry, made on first use (and when the scene opens) through the
    // installed SceneEffectsHooks; null without them. Destroyed in each removal path, after
    // the agents.
    SceneEffectsData* GetEffectsData();
    // Once per frame while not hidden: the registry's update with the scene's step
    // (mTimeScale x frame time while active, else 0). Nothing without a registry.
    void UpdateEffects(float frameTime);
    void DestroyEffectsData();

    // ---- Population ---------------------------------------------------------------------
    void CreateAgents();
    void OpenStep();
    void UpdateIncrementalOpen(float budgetSeconds);
    void FinishOpen();
    void BeginIncrementalClose();
    void CloseStep();
    void UpdateIncrementalClose(float budgetSeconds);
    void AddReferencedScene(const Handle<Scene>& scene);
    void LockReferencedScenes();
    void UnlockReferencedScenes();
    void CreateReferencedAgents();
    void CreateAgentsOfReferencedScene(const Handle<Scene>& scene);
    static void LinkReferenceChain(AgentInfo* info, const Handle<Scene>& scene, AgentInfo* target);
    void DetachAllReferenceProps();
    String GetPreloadPackageName() const;
    // The scene's preload package, loaded on demand; null when the game has none for it.
    PreloadPackage::RuntimeDataScene* GetLoadablePreloadPackage();

    // ---- Camera layers and the active camera (SceneCameras.cpp) --------------------------
    // Legacy layers: every push makes a new layer tagged `tag`, and a pop needs name and tag.
    // Otherwise a name has one layer, counting its pushes. Pushing "Chore" makes the scene
    // agent's "Active Camera" fill it. Returns the layer pushed or counted.
    CameraLayer* PushCameraLayer(const String& name, int64_t tag);
    // Removes the first matching layer (a counted layer only once its count is spent).
    void PopCameraLayer(const String& name, int64_t tag);
    void DestroyCameraLayers();
    // Newest first; the last is the base layer, named after the scene.
    const std::vector<CameraLayer*>& GetCameraLayers() const { return mCameraLayers; }
    // The layer created first (the base layer), or null.
    CameraLayer* GetFirstCameraLayer() const { return mCameraLayers.empty() ? nullptr : mCameraLayers.back(); }
    // The process-wide layer rule, from the preference "Legacy Chore Camera Layers" (true when
    // absent or not a bool), read when a scene is prepared for adding.
    static bool IsLegacyChoreCameraLayers();
    static void SetLegacyChoreCameraLayers(bool legacy);
    static void ReadLegacyChoreCameraLayersPreference();
    // Key callback of "Active Camera": "<layer>:<agent>" names the camera of the agent for the
    // layers of that name (non-legacy: always the "Chore" layers).
    void OnActiveCameraPropertyChanged(const String& value);
    // The base layer's camera stack: the only camera, one more on top, or one fewer.
    void ActivateCamera(Camera* camera);
    void PushCamera(Camera* camera);
    void PopCamera(Camera* camera);
    // The newest layer's live top camera (cached); null when none.
    Camera* GetActiveCamera();
    bool IsActiveCamera(const Camera* camera) const { return camera != nullptr && mActiveCamera.Get() == camera; }
    // Tells the old and new active cameras, marks the render objects and calls the scene's
    // camera-change script callbacks with the new camera's agent name.
    void OnActiveCameraChanged();
    // The frame of the latest camera cut, detected from the camera's movement against the
    // thresholds "Camera Cut Position Threshold" and "Camera Cut Rotation Threshold".
    int32_t UpdateCameraCut(Camera* camera, int32_t frame);
    // Whether the latest UpdateCameraCut found a cut in the frame it was given, for a scene that
    // sets one of the thresholds: with both at 0 every move counts as a cut, so such a scene
    // asks for no cut handling.
    bool IsCameraCutFrame() const;
    // The active camera's colour effect, copied into the scene.
    void SetCameraFXColorActive(bool active);
    void SetCameraFXColor(const Color& color);
    void SetCameraFXColorOpacity(float opacity);
    bool IsFXColorEnabled() const;
    Color GetFXColor() const;
    float GetFXColorOpacity() const;
    // Once per frame: the active camera and the cameras of the light entries keep their
    // matrices as the previous frame's, the light entries' frame state is reset, and the
    // render-dirty mask starts empty.
    void PrepareFrameCameras();
    // Once a frame that drew this scene has gone to the render thread: the active camera keeps
    // its matrices as the previous frame's, then the frame-end hook (the renderer's: the
    // scene's render textures end their frame) hears of it.
    void EndFrame();
    // Returns the hook it replaces. Null: only the camera's step.
    using FrameEndHook = void (*)(Scene& scene);
    static FrameEndHook SetFrameEndHook(FrameEndHook hook);

    // ---- Lights, light groups, render objects (SceneLights.cpp) -------------------------
    void AddLight(LightInstance* light);
    void RemoveLight(LightInstance* light);
    const std::vector<LightInstance*>& GetLights() const { return mLights; }
    const std::vector<LightGroup*>& GetLightGroups() const { return mLightGroups; }
    // The group named `name`, made at the end of the list with `create`; null otherwise.
    LightGroup* GetLightGroupInstance(const Symbol& name, bool create);
    void DeleteLightGroups();
    // Groups with equal sets of shadow-casting lights share a shadow layer; each group gets a
    // layer code: one-hot for the first layers, counted above them.
    void UpdateLightGroupChannels();
    bool HasShadowLayers();
    int32_t GetShadowLayerCount() const { return static_cast<int32_t>(mShadowLayers.size()); }
    int32_t GetShadowLayerOneHotCount() const { return mShadowLayerOneHotCount; }
    void SetLightsDirty() { mbLightsDirty = true; }
    // A light joined, left or changed its kind: the shadow layers are rebuilt when next asked.
    void MarkLightsChanged() { mbLightsDirty = true; }
    bool AreLightsDirty() const { return mbLightsDirty; }
    // The scene's lighting registry, made on first use through the installed
    // SceneLightingHooks; null without them. Destroyed in each removal path, after the agents.
    SceneLightingData* GetLightingData();
    // The lighting registry when it exists, without making it.
    SceneLightingData* PeekLightingData() const { return mpLightingData; }
    // Render-side answers from the render settings and the renderer's level and features:
    // NPR lines need "Generate NPR Lines", technique level 0 and the NPR-lines feature; the
    // baked light environment is used at every level but 0, and at 0 with "LightEnv Bake
    // Enabled" and the bake feature; the brush effect needs the brush feature and the brush
    // outline or depth of field switched on.
    bool IsNPRLinesActive() const;
    bool UsesBakedLightEnvironment() const;
    bool IsBrushEffectActive() const;
    float GetLightEnvShadowMomentBias() const { return mRenderSettings.mLightEnvShadowMomentBias; }
    float GetLightEnvShadowDepthBias() const { return mRenderSettings.mLightEnvShadowDepthBias; }
    void DestroyLightingData();
    // The one-hot count of shadow layer codes for `layerCount` layers.
    static int32_t ShadowLayerOneHotCount(int32_t layerCount);
    // Mode 2 at the head, mode 0 at the tail, mode 1 between them (arrival order).
    void AddRenderObject(RenderObjectInterface* object, int32_t mode);
    void RemoveRenderObject(RenderObjectInterface* object);
    const std::list<RenderObjectInterface*>& GetRenderObjects() const { return mRenderObjects; }
    // The viewports that show this scene through another camera, oldest first.
    // ---- Render registries (SceneRenderRegistries.cpp) ------------------------------------
    // The mesh render objects of the scene: a mesh joins when it is made for the scene and
    // leaves when it goes. Registering twice or removing a mesh not registered changes nothing.
    void SetMeshRegistered(RenderObject_Mesh* mesh, bool registered);
    const std::set<RenderObject_Mesh*>& GetMeshes() const { return mMeshes; }
    // How the scene learns a mesh's world bounding sphere (false when it has none). The
    // renderer, which owns meshes, installs it; returns the one it replaces.
    using MeshSphereQuery = bool (*)(RenderObject_Mesh* mesh, Sphere* pOut);
    static MeshSphereQuery SetMeshSphereQuery(MeshSphereQuery query);
    // The nearest and farthest view depth of the meshes whose bounding spheres are not wholly
    // outside one of the camera's six frustum planes: near starts at the camera's far clip and
    // far at -1, so a scene with no mesh in view answers (far clip, -1). Without a camera the
    // same with a far clip of 0.
    void ComputeMeshDepthRange(Camera* camera, float* pOutNear, float* pOutFar);
    // Per-agent and per-light render entries, appended at the tail and unlinked; an entry
    // already listed (or not listed, for removal) changes nothing.
    void AddRenderEntry(SceneRenderEntry* entry);
    void RemoveRenderEntry(SceneRenderEntry* entry);
    const SceneEntryList<SceneRenderEntry>& GetRenderEntries() const { return mRenderEntries; }
    // Render entries whose agent is not hidden.
    int32_t CountVisibleRenderEntries() const;
    void AddLightEntry(SceneLightEntry* entry);
    void RemoveLightEntry(SceneLightEntry* entry);
    const SceneEntryList<SceneLightEntry>& GetLightEntries() const { return mLightEntries; }
    // What the scene asks of the renderer for its render parameter buffer. The renderer
    // installs them; without them the scene has no buffer.
    struct RenderParameterBufferHooks {
        // A new buffer of `count` elements of `elementSize` bytes holding one reference; null
        // when the device refuses.
        void* (*mpCreate)(int32_t elementSize, int32_t count) = nullptr;
        // Writes the scene's values into the buffer through the render context.
        void (*mpFill)(void* buffer, void* renderContext, const Scene& scene) = nullptr;
        // Drops the scene's reference.
        void (*mpRelease)(void* buffer) = nullptr;
    };
    static void InstallRenderParameterBufferHooks(const RenderParameterBufferHooks& hooks);
    static constexpr int32_t kRenderParameterElementSize = 24;
    // The scene's render parameter buffer (one element of 24 bytes), made on first use and
    // filled through `renderContext` at every call. Null without the hooks or a device.
    void* GetRenderParameterBuffer(void* renderContext);
    void ReleaseRenderParameterBuffer();

    void AddViewport(RenderObject_Viewport* viewport);
    void RemoveViewport(RenderObject_Viewport* viewport);
    const std::vector<RenderObject_Viewport*>& GetViewports() const { return mViewports; }
    void AdjustRenderFlagCount(int32_t index, bool set);
    bool HasRenderFlag(int32_t index) const;
    // The render objects whose bounds the automatic focus range considers: inserted (on) or
    // erased (off); render objects leave the set when they are destroyed.
    void SetAutoFocusObject(RenderObjectInterface* object, bool on);
    const std::vector<RenderObjectInterface*>& GetAutoFocusObjects() const { return mAutoFocusObjects; }
    // The automatic depth-of-field focus range for `camera`: the nearest and farthest depth in
    // front of it of the auto-focus objects' world bounds, the near depth no closer than the
    // camera's near clip. (0, 0) without a camera, without objects whose bounds the installed
    // query gives, or when all of them lie behind the camera.
    void GetAutoFocusRange(Camera* camera, float* pNear, float* pFar) const;
    // How the scene learns a render object's world bounds (its eight corners; false when it has
    // none). The renderer, which owns render objects, installs it; returns the one it replaces.
    using AutoFocusBoundsQuery = bool (*)(RenderObjectInterface* object, Vector3 (&pCorners)[8]);
    static AutoFocusBoundsQuery SetAutoFocusBoundsQuery(AutoFocusBoundsQuery query);
    // Pushes the bits of `mask` not yet pushed this frame to every render object, through the
    // dirty-mark handler (kind 2: a scene-wide change).
    void MarkRenderDirty(uint32_t mask);
    // How the scene marks one of its render objects dirty (object, bits, kind). The renderer,
    // which owns render objects, installs it; returns the handler it replaces.
    using RenderObjectDirtyHandler = void (*)(RenderObjectInterface* object, uint32_t bits, int32_t kind);
    static RenderObjectDirtyHandler SetRenderObjectDirtyHandler(RenderObjectDirtyHandler handler);
    uint32_t GetRenderDirtyMask() const { return mRenderDirtyMask; }
    static void MarkAllScenesRenderDirty(uint32_t mask);
    static void MarkAllSceneLightsDirty(uint32_t mask);
    // Has every agent of every scene build its dialog text again, through the hook the text
    // module installs (the texts live in the renderer, above the scene); returns the hook it
    // replaces. Without a hook nothing happens.
    using AgentTextRefreshHook = void (*)(Agent& agent);
    static AgentTextRefreshHook SetAgentTextRefreshHook(AgentTextRefreshHook hook);
    // What a higher area does once a scene has opened (the renderer's effect preload pack
    // starts recording the scene's effects); returns the hook it replaces. Null: nothing.
    using OpenedHook = void (*)(Scene& scene);
    static OpenedHook SetOpenedHook(OpenedHook hook);
    static void RefreshAllAgentTexts();
    // Key callback of "Scene Time Scale".
    void OnTimeScaleChanged(float scale);
    // The process-wide sound levels that the scene keys "Scene Audio: Master", "... Voice",
    // "... SFX", "... Music" and "... Ambient" set (1 until set; negative values are ignored).
    enum AudioLevel : int32_t { eAudioMaster, eAudioVoice, eAudioSFX, eAudioMusic, eAudioAmbient, eAudioLevelCount };
    static float GetAudioLevel(AudioLevel level);
    static void SetAudioLevel(AudioLevel level, float value);
    // The scene module's attach routine: a SceneInstData for the scene's own agent.
    static void AttachSceneInstData(Agent* agent, const Handle<PropertySet>& moduleSet);

    // ---- Sound settings (SceneAudio.cpp) ------------------------------------------------
    // Key callbacks. An agent name without a record, or a record without an agent, leaves
    // the listener or player origin null.
    void OnAudioListenerChanged(const String& agentName);
    void OnAudioPlayerOriginChanged(const String& agentName);
    void OnReverbDefinitionChanged(const Handle<SoundReverbDefinition>& definition);
    void OnSnapshotSuiteChanged(const Handle<SoundBusSnapshot::SnapshotSuite>& suite);
    // The process-wide reverb preset: a negative value keeps the current one. Answers the
    // preset in force.
    static int32_t OnReverbPresetChanged(int32_t preset);
    static int32_t GetReverbPreset();
    // The key callback of "Scene Audio Reverb".
    void OnReverbPresetKeyChanged(const SoundReverbPreset& preset) { OnReverbPresetChanged(preset.mPreset); }
    // The scene's event banks become exactly those of `banks`, in order, in the sound-bank
    // registry (nothing without the sound area's hooks).
    void OnEventBanksChanged(const DCArray<FileName<SoundEventBankDummy>>& banks);
    // Who listens: the active camera's override, the scene's listener, the listener module's
    // agent, the active camera's agent, else null.
    Ptr<Agent> GetAudioListenerAgent() const;
    // Where the player stands: the camera's override, the scene's setting, the listener
    // module's player origin, else null.
    Ptr<Agent> GetAudioPlayerOriginAgent() const;
    // The active camera's reverb override when it loads, else the scene's definition.
    Handle<SoundReverbDefinition> GetReverbDefinition() const;
    Handle<SoundBusSnapshot::SnapshotSuite> GetSnapshotSuite() const { return mhSnapshotSuite; }
    // The camera's snapshot override when it names an event, else the reverb module's names
    // (kind 1, empty without a module).
    SoundEventName<1> GetReverbSnapshotEvent() const;
    // The agents whose nodes carry the listener and reverb modules; empty names are not looked at.
    void SetListenerInterfaceAgentName(const Symbol& name) { mListenerInterfaceAgentName = name; }
    void SetReverbInterfaceAgentName(const Symbol& name) { mReverbInterfaceAgentName = name; }

    // Stored.
    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    String mName;
    AgentInfoList mAgentList;
    DCArray<HandleLock<Scene>> mReferencedScenes;

    // Not stored.
    // Which of two agents of the same name holds it: the one of the higher priority.
    int32_t mAgentPriority = 0;
    bool mbStepByStep = false;
    bool mbInputEnabled = true;
    bool mbPreloadable = true;
    int32_t mRenderLayer = 0;
    SceneRenderSettings mRenderSettings;
    HandleLock<WalkBoxes> mhWalkBoxes;
    HandleLock<WalkBoxes> mhFootstepWalkBoxes;
    std::vector<String> mCameraChangeCallbacks;
    Map<Symbol, AgentInfo*> mAgentInfosByName;
    Handle<PreloadPackage::RuntimeDataScene> mhPreloadData;
    HandleObjectInfo* mpHandleInfo = nullptr;
    Ptr<Agent> mpAudioListenerAgent;
    Ptr<Agent> mpAudioPlayerOriginAgent;
    Handle<SoundReverbDefinition> mhReverbDefinition;
    Handle<SoundBusSnapshot::SnapshotSuite> mhSnapshotSuite;
    Symbol mReverbInterfaceAgentName;
    Symbol mListenerInterfaceAgentName;

    friend void PtrModifyRefCount(Scene*, int) {}

private:
    // The agent of this scene's record named `name`; null without a record or agent.
    Ptr<Agent> RecordAgent(const Symbol& name) const;
    AgentInfo* NewAgentInfo(const String& name);
    void LinkAgentInfo(AgentInfo* info);
    void UnlinkAgentInfo(AgentInfo* info);
    void JoinSceneList();
    void LeaveSceneList();
    static void OpenPending();
    void DestroyRecordAgent(AgentInfo* info);
    void IndexRecord(AgentInfo* info);
    void UnindexRecord(AgentInfo* info);
    static void LinkReferenceChainTo(AgentInfo* info, const Handle<Scene>& scene, AgentInfo* target, int32_t depth);
    void RegisterSerialNumber();
    void PublishTimeSource();
    void WithdrawTimeSource();
    static std::vector<Scene*>& StepAddList();
    static std::vector<Scene*>& StepRemoveList();
    void UnregisterSerialNumber();

    float mElapsedTime = 0.0f;
    int32_t mSerialNumber = 0;
    // The elapsed time as readers of the time source see it, and its id there (0: none).
    std::atomic<float> mPublishedTime{0.0f};
    int32_t mTimeSourceId = 0;
    bool mbRemoving = false;
    uint32_t mSaveFlags = 0;
    int32_t mRenderPriority = 0;
    Agent* mpSceneAgent = nullptr;
    SceneEffectsData* mpEffectsData = nullptr;  // owned, through the effects hooks
    SceneLightingData* mpLightingData = nullptr;  // owned, through the lighting hooks
    std::vector<Ptr<Agent>> mPendingDeletions;
    std::unordered_set<const Agent*> mPendingDeletionSet;  // the same agents, to look up
    // Each agent made for a record, and that record.
    std::unordered_map<const Agent*, AgentInfo*> mRecordByAgent;
    std::vector<CameraLayer*> mCameraLayers;
    WeakPtr<Camera> mActiveCamera;
    Vector3 mCameraCutPosition;
    Vector3 mCameraCutForward;
    int32_t mCameraCutFrame = 0;
    int32_t mCameraCutCheckedFrame = -1;
    bool mbCameraFXColorActive = false;
    Color mCameraFXColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mCameraFXColorOpacity = 0.0f;
    std::vector<LightInstance*> mLights;
    std::vector<LightGroup*> mLightGroups;
    std::vector<ShadowLayer> mShadowLayers;
    int32_t mShadowLayerOneHotCount = 0;
    std::list<RenderObjectInterface*> mRenderObjects;
    std::list<RenderObjectInterface*>::iterator mRenderObjectMark = mRenderObjects.end();
    std::vector<RenderObject_Viewport*> mViewports;
    std::vector<RenderObjectInterface*> mAutoFocusObjects;  // a set, in insertion order
    int32_t mRenderFlagCounts[2] = {0, 0};
    uint32_t mRenderDirtyMask = 0;
    bool mbLightsDirty = false;
    std::set<RenderObject_Mesh*> mMeshes;
    SceneEntryList<SceneRenderEntry> mRenderEntries;
    SceneEntryList<SceneLightEntry> mLightEntries;
    void* mpRenderParameterBuffer = nullptr;  // one reference, through the hooks

    // How the scene is being added or removed.
    bool mbCallCallbacks = false;
    bool mbSetupPending = false;
    int32_t mStepState = 0;
    AgentInfo* mpInfoCursor = nullptr;
    size_t mAgentCursor = 0;
    std::vector<Ptr<Agent>> mIncrementalAgents;
    AgentModuleSetupState mSetupState;
    SceneScript mAddScript;
    int32_t mStepCount = 0;
};

// Key of an agent's scene properties that marks an agent as not to be kept when the scene is read.
constexpr const char* kSceneTransientKey = "Scene: Transient";

KV_META_CLASS_NAME(Scene)
KV_META_CLASS_NAME(Scene::AgentInfo)
KV_META_STRUCT_NAME(Scene::AgentQualitySettings)
KV_META_DECLARE_TYPE(Scene)
KV_META_DECLARE_TYPE(Scene::AgentInfo)
KV_META_DECLARE_TYPE(Scene::AgentQualitySettings)
KV_META_DECLARE_TYPE(Scene::AgentInfoList)

#include "scene/world/SceneInstData.h"
