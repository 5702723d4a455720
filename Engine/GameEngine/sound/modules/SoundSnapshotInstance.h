#pragma once
// The snapshot module: an agent whose property set inherits "module_soundsnapshot.prop" holds
// its "Sound Snapshot - Snapshot Event" active while "Sound Snapshot - Active" is set, at the
// contribution "Sound Snapshot - Intensity". A snapshot loops until it is switched off. Main
// thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundEventName.h"
#include "sound/modules/SoundGenericPlaybackModuleInstance.h"

class ResourceConcreteLocation;

class SoundSnapshotInstance : public SoundGenericPlaybackModuleInstance<SoundSnapshotInstance> {
public:
    static constexpr const char* kModuleFile = "module_soundsnapshot.prop";

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    explicit SoundSnapshotInstance(Agent* agent);

    // The snapshot resource of the event's key (kind 3), or nothing without a key.
    SoundSource GetSoundReference();
    void PreparePlayParams(SoundPlayParams*) const {}
    void ApplyPlaybackParams(const Playback&) const {}

    const SoundEventNameBase& GetSnapshotEvent() const { return mSnapshotEvent; }

private:
    void OnSnapshotEvent(const SoundEventName<1>& name) { SetEventName(mSnapshotEvent, name); }
    void OnIntensity(const float& intensity) { SetFloat(mVolume, intensity, 1); }
    void OnActive(const bool& active) { SetBool(mbPlay, active, 2); }

    SoundEventName<1> mSnapshotEvent;
};

KV_META_CLASS_NAME(SoundSnapshotInstance)
KV_META_DECLARE_TYPE(SoundSnapshotInstance)
