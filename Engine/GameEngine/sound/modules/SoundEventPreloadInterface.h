#pragma once
// The event preload module: an agent whose property set inherits
// "module_sound_event_preload_interface.prop" becomes its scene's preload agent (the latest
// such agent of the scene; any one's destruction clears the name) and keeps the sound-event
// folders to preload for the game ("Sound Event Preload - Common Folders") and for the scene
// ("Sound Event Preload - Scene Folders"). Each change of a list, the module's creation and its
// destruction tell the sound system that the preload lists changed. Main thread only.
#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class SoundEventPreloadInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_event_preload_interface.prop";
    // The game-wide preload set, written at start-up when the game data has none.
    static constexpr const char* kCommonFile = "common_sound_event_preload.prop";

    static void CreateModuleProps(PropertySet& set);
    // Writes the module set into `location`, and "common_sound_event_preload.prop" (no keys of
    // its own, the module set as its parent) unless a set of that name loads.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static Symbol GetSceneAgentName(const Scene& scene);
    static SoundEventPreloadInterface* FindForScene(const Scene& scene);
    // Appends the folder lists of every open scene's preload agent (scenes in list order): the
    // sound system sends them to its audio thread after a refresh request.
    static void CollectFolders(DCArray<String>* pCommon, DCArray<String>* pScene);
    // The two "Sound Event Preload - ..." keys.
    static bool IsModuleKey(const Symbol& key);

    explicit SoundEventPreloadInterface(Agent* agent);
    SoundEventPreloadInterface(const SoundEventPreloadInterface&) = delete;
    SoundEventPreloadInterface& operator=(const SoundEventPreloadInterface&) = delete;
    ~SoundEventPreloadInterface();

    const DCArray<String>& GetCommonFolders() const { return mCommonFolders; }
    const DCArray<String>& GetSceneFolders() const { return mSceneFolders; }

    void OnCommonFoldersChanged(const DCArray<String>& folders);
    void OnSceneFoldersChanged(const DCArray<String>& folders);

private:
    Ptr<Agent> mpAgent;
    DCArray<String> mCommonFolders;
    DCArray<String> mSceneFolders;
};

KV_META_CLASS_NAME(SoundEventPreloadInterface)
KV_META_DECLARE_TYPE(SoundEventPreloadInterface)
