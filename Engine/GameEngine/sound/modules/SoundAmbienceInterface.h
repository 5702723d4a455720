#pragma once
// The ambience module: an agent whose property set inherits
// "module_sound_ambience_interface.prop" becomes its scene's ambience agent (the latest such
// agent of the scene; any one's destruction clears the name). Its "Sound Ambience - ..." keys
// choose the scene's looping background: the definition (kind 5), else the legacy wave (kind
// 1); the ambience system plays it. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystem.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class SoundAmbienceInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_ambience_interface.prop";

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    // The scene's ambience agent's name (empty when none), and its module.
    static Symbol GetSceneAgentName(const Scene& scene);
    static SoundAmbienceInterface* FindForScene(const Scene& scene);
    // "Sound Ambience - Definition", "... - Volume" and "... - Play" (not the legacy wave key).
    static bool IsModuleKey(const Symbol& key);

    explicit SoundAmbienceInterface(Agent* agent);
    SoundAmbienceInterface(const SoundAmbienceInterface&) = delete;
    SoundAmbienceInterface& operator=(const SoundAmbienceInterface&) = delete;
    ~SoundAmbienceInterface();

    // What plays now: nothing while play is clear; the definition when it loads, else the
    // legacy wave.
    SoundSource GetSoundReference() const;
    // The definition is empty or does not load, and the legacy wave loads.
    bool UsesLegacyWav() const;
    float GetVolume() const { return mVolume; }

private:
    void OnDefinitionChanged(const Handle<SoundAmbience::AmbienceDefinition>& definition);
    void OnWavFilenameChanged(const Handle<SoundData>& wave);
    void OnVolumeChanged(const float& volume) { mVolume = volume; }
    void OnPlayChanged(const bool& play);
    void Request(const SoundSource& source) const;

    Agent* mpAgent;  // the agent owns the module
    Handle<SoundAmbience::AmbienceDefinition> mhDefinition;
    Handle<SoundData> mhLegacyWave;
    float mVolume = 1.0f;
    bool mbPlay = false;
};

KV_META_CLASS_NAME(SoundAmbienceInterface)
KV_META_DECLARE_TYPE(SoundAmbienceInterface)
