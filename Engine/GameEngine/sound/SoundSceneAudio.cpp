/*
 * Connects the scenes to the sound system through a table of function pointers, so that scene code
 * can reach listener and reverb modules, banks and buses by way of hooks. SoundSceneAudio_Register
 * fills and installs that table, and also adds the type registration, the sound system's engine
 * steps and the sound modules. Bank changes go to the registry first, and on to the sound system
 * only while it is initialized.
 */
#include "sound/SoundSceneAudio.h"

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneAudio.h"
#include "scene/base/TypedMethodCallback.h"
#include "sound/SoundBankRegistry.h"
#include "sound/SoundBusResources.h"
#include "sound/SoundTypes.h"
#include "sound/modules/SoundModules.h"
#include "sound/system/SoundSystem.h"
#include "sound/system/SoundSystemEngineSteps.h"

namespace {

// Answers false and leaves both strings untouched when the node carries no listener module, so the
// caller can keep its own fallback. The node itself must not be null.
bool GetListenerNames(Node* node, String* pListener, String* pPlayerOrigin) {
    const SoundListenerInterface* module = node->GetObjData<SoundListenerInterface>(Symbol());
    if (module == nullptr)
        return false;
    *pListener = module->mListenerAgentName;
    *pPlayerOrigin = module->mPlayerOriginName;
    return true;
}

bool GetReverbEvent(Node* node, SoundEventNameBase* pOut) {
    const SoundReverbInterface* module = node->GetObjData<SoundReverbInterface>(Symbol());
    if (module == nullptr)
        return false;
    *pOut = module->mSnapshot;  // the names only: the kind stays the caller's
    return true;
}

// Taken only when the scene agent's sets hold the key, except the event banks, always taken.
template <class T>
void AddSceneKey(PropertySet& set, const char* key, Scene* scene, void (Scene::*method)(const T&), bool always) {
    // A set without "Scene Audio Reverb", for instance, gets no callback for that key, while
    // "Scene Audio Event Banks" gets one whether or not the key is there.
    if (always || set.GetKeyValuePtr(Symbol(key), true) != nullptr)
        set.AddKeyCallback(Symbol(key), new TypedMethodCallback<Scene, T>(scene, method));
}

void AddSoundKeys(Scene* scene, PropertySet& set) {
    AddSceneKey(set, "Scene Audio: Snapshot Suite", scene, &Scene::OnSnapshotSuiteChanged, false);
    AddSceneKey(set, "Scene Audio: Reverb Definition", scene, &Scene::OnReverbDefinitionChanged, false);
    AddSceneKey(set, "Scene Audio Reverb", scene, &Scene::OnReverbPresetKeyChanged, false);
    AddSceneKey(set, "Scene Audio Event Banks", scene, &Scene::OnEventBanksChanged, true);
}

// A scene's bank list is replaced: its banks are released, then the new ones requested, all
// by the scene's name.
void ResetSceneBanks(const Symbol& scene) {
    // The registry is updated even while the sound system is down; the unloading is then skipped,
    // not queued.
    SoundBankRegistry::ResetSceneBanks(scene);
    if (SoundSystem::IsInitialized())
        SoundSystem::UnloadAllEventBanks(scene);
}

void AddSceneBank(const Symbol& bank, const Symbol& scene) {
    // Must follow ResetSceneBanks when a list is replaced, or the reset would drop the banks just
    // added.
    SoundBankRegistry::AddSceneBank(bank, scene);
    if (SoundSystem::IsInitialized())
        SoundSystem::LoadEventBank(bank, scene);
}

// The scenes' bank lists, named by type in scene data, are built with the engine's types.
void RegisterSceneSoundTypes() {
    // The results are dropped on purpose: asking for a description is what gets it built.
    GetTypeDescription<FileName<SoundEventBankDummy>>();
    GetTypeDescription<DCArray<FileName<SoundEventBankDummy>>>();
    GetTypeDescription<AssetCollection>();
    GetTypeDescription<SoundBusSystem::BusHolder>();
    GetTypeDescription<SoundBankWaveMap>();
    GetTypeDescription<SoundEventBankMap>();
}

}  // namespace

void SoundSceneAudio_Register() {
    // Runs with the engine's step of this name, so it has to be added before the engine goes
    // through its initialize steps.
    GameEngine::GetInitializeSteps().Add("Meta_RegisterAllTypes", &RegisterSceneSoundTypes);
    SceneAudioHooks hooks;
    hooks.mpGetListenerNames = &GetListenerNames;
    hooks.mpGetReverbEvent = &GetReverbEvent;
    hooks.mpResetSceneBanks = &ResetSceneBanks;
    hooks.mpAddSceneBank = &AddSceneBank;
    hooks.mpAddSoundKeys = &AddSoundKeys;
    hooks.mpResetAudioBuses = &SoundSystem::ResetAudioBuses;
    // The table is handed over only when all six pointers are set.
    SceneAudioHooks::Install(hooks);
    // The same reset is given to the save and load code through a hook of its own, apart from the
    // scene's table.
    SaveLoadManager::SetResetSoundBusesHook(&SoundSystem::ResetAudioBuses);
    SoundSystem_RegisterEngineSteps();
    SoundModules_Register();
}
