#pragma once
// The event emitter module: an agent whose property set inherits
// "module_soundevent_emitter.prop" plays its "Sound Event Emitter - Event Name" at the agent
// while "Sound Event Emitter - Play" is set (or, for older data without an event, its legacy
// wave, which alone takes the legacy 3D and stream keys). Every other float key of the agent,
// own or inherited, reaches the playing event as the event parameter of that name, and a
// change of such a key is sent without a restart. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "resource/types/SoundEventName.h"
#include "sound/modules/SoundGenericPlaybackModuleInstance.h"

class ResourceConcreteLocation;

class SoundEventEmitterInstance : public SoundGenericPlaybackModuleInstance<SoundEventEmitterInstance> {
public:
    static constexpr const char* kModuleFile = "module_soundevent_emitter.prop";

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    explicit SoundEventEmitterInstance(Agent* agent);

    // The event (kind 2) when its key is set, else the legacy wave (kind 1).
    SoundSource GetSoundReference();
    void PreparePlayParams(SoundPlayParams* pParams) const;
    void ApplyPlaybackParams(const Playback& playback);
    // Sends the agent's float keys (but the module's own, the reverb and listener modules'
    // and non-float keys) to the channel as event parameters, and follows each such key.
    void ForwardEventParameters(int32_t channelId);
    // A forwarded key changed: the playbacks get the values again in the next pass.
    void OnParameterKeyChanged(const float&) { MarkPending(1); }

    const SoundEventNameBase& GetEventName() const { return mEventName; }

private:
    void OnEventName(const SoundEventName<0>& name) { SetEventName(mEventName, name); }
    void OnLegacyWave(const Handle<SoundData>& sound) { SetSoundHandle(mhLegacyWave, sound); }
    void OnPlayIn3d(const bool& in3d) { SetBool(mbPlayIn3d, in3d, 2); }
    void OnStream(const bool& stream) { SetBool(mbStream, stream, 2); }
    void OnMinDistance(const float& distance) { SetFloat(mMinDistance, distance, 1); }
    void OnMaxDistance(const float& distance) { SetFloat(mMaxDistance, distance, 1); }
    void OnVolume(const float& volume) { SetFloat(mVolume, volume, 1); }
    void OnLooping(const bool& loop) { SetBool(mbLoop, loop, 2); }
    void OnPlay(const bool& play) { SetBool(mbPlay, play, 2); }
    void OnShowSpheres(const bool&) {}
    bool LegacyWaveLoads() const;

    SoundEventName<0> mEventName;
    Handle<SoundData> mhLegacyWave;
    bool mbPlayIn3d = false;
    bool mbStream = false;
    float mMinDistance = 5.0f;
    float mMaxDistance = 10.0f;
};

KV_META_CLASS_NAME(SoundEventEmitterInstance)
KV_META_DECLARE_TYPE(SoundEventEmitterInstance)
