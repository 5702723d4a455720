#pragma once
// The music module: an agent whose property set inherits "module_sound_music_interface.prop"
// becomes its scene's music agent (the latest such agent of the scene; any one's destruction
// clears the name). Its "Sound Music - ..." keys choose the scene's music: the event by name
// (kind 4), else the legacy wave (kind 1), with its volume, fade time, looping and whether it
// may drift across scene loads; the music system plays it. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "sound/system/SoundSystem.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;

class SoundMusicInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_music_interface.prop";

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static Symbol GetSceneAgentName(const Scene& scene);
    static SoundMusicInterface* FindForScene(const Scene& scene);
    // The seven "Sound Music - ..." keys.
    static bool IsModuleKey(const Symbol& key);

    explicit SoundMusicInterface(Agent* agent);
    SoundMusicInterface(const SoundMusicInterface&) = delete;
    SoundMusicInterface& operator=(const SoundMusicInterface&) = delete;
    ~SoundMusicInterface();

    // Nothing while play is clear; the legacy wave when no event is named and it loads; else
    // the event by name.
    SoundSource GetSoundReference() const;
    bool UsesLegacyWav() const;
    Agent* GetAgent() const { return mpAgent; }
    float GetVolume() const { return mVolume; }
    float GetFadeTime() const { return mFadeTime; }
    bool IsLooping() const { return mbLooping; }
    bool IsDontDrift() const { return mbDontDrift; }

private:
    void OnEventNameChanged(const SoundEventName<0>& name);
    void OnWavFilenameChanged(const Handle<SoundData>& wave);
    void OnVolumeChanged(const float& volume) { mVolume = volume; }
    void OnFadeTimeChanged(const float& seconds) { mFadeTime = seconds; }
    void OnPlayChanged(const bool& play);
    void OnLoopingChanged(const bool& looping) { mbLooping = looping; }
    void OnDontDriftChanged(const bool& dontDrift) { mbDontDrift = dontDrift; }
    void Request(const SoundSource& source) const;

    Agent* mpAgent;
    SoundEventName<0> mEventName;
    Handle<SoundData> mhLegacyWave;
    float mVolume = 1.0f;
    float mFadeTime = 0.0f;
    bool mbPlay = false;
    bool mbLooping = false;
    bool mbDontDrift = false;
};

KV_META_CLASS_NAME(SoundMusicInterface)
KV_META_DECLARE_TYPE(SoundMusicInterface)
