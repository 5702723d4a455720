#pragma once
// The sound resources and values that scenes refer to, as the meta system knows them. The
// sound system that plays them joins them here.
//
// Stored layouts, in member order:
//   SoundReverbDefinition ("reverb")  mbEnabled (bool), then the floats mfRoomEffectLevel,
//       mfRoomEffectLevelHighFrequency, mfRoomEffectLevelLowFrequency, mfDecayTime,
//       mfDecayHighFrequencyRatio, mfReflections, mfReflectionsDelay, mfReverb, mfReverbDelay,
//       mfHighFrequencyReference, mfLowFrequencyReference, mfDiffusion, mfDensity
//   SoundReverbPreset                 mPreset (int32)
//   SoundBusSnapshot::Snapshot ("bussnapshot")  mfFadeTime (float), mBusVolumes
//       (Map<Symbol,float>) - the fade time is stored first although the object holds it last
//   SoundBusSnapshot::SnapshotSuite ("snapshotsuite")  mSnapshotMap
//       (Map<Symbol,Handle<SoundBusSnapshot::Snapshot>>)
//   SoundEventBankDummy ("bank")      nothing: a bank is found, never read through the meta
//       system (operation 25 only records where the bank file is)
//   SoundAmbience::AmbienceDefinition ("ambience")  mEvents (DCArray<SoundAmbience::EventContext>)
//   SoundAmbience::EventContext       mEventname (SoundEventName<0>), mPlayChance (float),
//       mSilentTimeRange, mPlayTimeRange, mVolumeRangedB, mVolumeFadeTimeRange (TRange<float>);
//       a new one plays at 100 percent, silent and playing for 10 to 15 seconds
// SoundReverbInterface and SoundListenerInterface are agent modules the meta system knows only
// as types (the scene reads them through scene/SceneAudio.h); SoundEventData holds a sound event's names,
// SoundEventSnapshotData a snapshot's.
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/math/numbers/TRange.h"
#include "core/sound/SoundReverbPreset.h"
#include "core/base/Ptr.h"
#include "resource/types/SoundEventName.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"

class Agent;
class ChoreResource;
class HandleObjectInfo;
class PropertySet;
class ResourceConcreteLocation;

namespace SoundBusSnapshot {

class Snapshot {
public:
    Map<Symbol, float> mBusVolumes;
    float mfFadeTime = 1.0f;
};

class SnapshotSuite {
public:
    Map<Symbol, Handle<Snapshot>> mSnapshotMap;
};

}  // namespace SoundBusSnapshot

namespace SoundAmbience {

// One event of an ambience: how likely each roll plays it (percent), how long it stays silent
// or plays before the next roll (seconds), its volume (dB) and how long a volume change fades.
class EventContext {
public:
    SoundEventName<0> mEventname;
    float mPlayChance = 100.0f;
    TRange<float> mSilentTimeRange{10.0f, 15.0f};
    TRange<float> mPlayTimeRange{10.0f, 15.0f};
    TRange<float> mVolumeRangedB;
    TRange<float> mVolumeFadeTimeRange;
};

// The events an ambience rolls for ("ambience").
class AmbienceDefinition {
public:
    DCArray<EventContext> mEvents;
};

}  // namespace SoundAmbience

// A set of name masks ("acol"): the names a bus assigns itself to. Carried, copied and saved
// unchanged; a copy takes no change callbacks.
class AssetCollection {
public:
    DCArray<String> mIncludeMasks;
    DCArray<String> mExcludeMasks;
    String mPreFilter;
};

namespace SoundBusSystem {

// One bus of a project's mix layout and its children by name (the "audiobus" resource's tree,
// sound/SoundBusResources.h).
class BusDescription {
public:
    Map<String, BusDescription> children;
    float fVolumedB = 0.0f;
    float fReverbWetLeveldB = 0.0f;
    float fLowPassFrequencyCutoff = 22000.0f;
    float fHighPassFrequencyCutoff = 0.0f;
    bool bEnableLowPass = false;
    bool bEnableHighPass = false;
    AssetCollection autoAssignPatternCollection;
};

}  // namespace SoundBusSystem

class SoundEventBankDummy {
public:
    SoundEventBankDummy() = default;
    SoundEventBankDummy(const Ptr<ResourceConcreteLocation>& location, const Symbol& name);
    SoundEventBankDummy(const SoundEventBankDummy& other);
    ~SoundEventBankDummy();

    Ptr<ResourceConcreteLocation> mpLocation;  // where the bank file was found
    Symbol mName;
};

// The reverb module of an agent: the reverb snapshot event its scene uses and its intensity.
// An agent whose property set inherits "module_sound_reverb_interface.prop" gets one and names
// itself the scene's reverb agent; the members follow the agent's keys (SoundInterfaceModules.cpp).
class SoundReverbInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_reverb_interface.prop";
    // "Sound Reverb - Snapshot" and "Sound Reverb - Intensity".
    static bool IsModuleKey(const Symbol& key);
    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void CreateForAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    SoundReverbInterface() = default;
    // Registers the setters on the agent's keys and takes the agent's values.
    explicit SoundReverbInterface(Agent* agent);
    SoundReverbInterface(const SoundReverbInterface&) = delete;
    SoundReverbInterface& operator=(const SoundReverbInterface&) = delete;
    // Clears the scene's reverb agent name (whichever agent it names) and the callbacks.
    ~SoundReverbInterface();

    void SetSnapshot(const SoundEventName<1>& snapshot);
    void SetIntensity(const float& intensity) { mIntensity = intensity; }

    Agent* mpAgent = nullptr;  // the agent owns the module
    SoundEventName<1> mSnapshot;
    float mIntensity = 1.0f;
};

// The listener module of an agent: the agents that listen and that mark the player's origin.
// An agent whose property set inherits "module_sound_listener_interface.prop" gets one and
// names itself the scene's listener agent.
class SoundListenerInterface {
public:
    static constexpr const char* kModuleFile = "module_sound_listener_interface.prop";
    // "Sound Listener - Listener Agent", "... - Player Origin", "... - Max Move Distance
    // Before Lerp".
    static bool IsOwnKey(const Symbol& key);
    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    SoundListenerInterface() = default;
    explicit SoundListenerInterface(Agent* agent);
    SoundListenerInterface(const SoundListenerInterface&) = delete;
    SoundListenerInterface& operator=(const SoundListenerInterface&) = delete;
    ~SoundListenerInterface();

    void SetListenerAgentName(const String& name) { mListenerAgentName = name; }
    void SetPlayerOriginName(const String& name) { mPlayerOriginName = name; }
    void SetMaxMoveDistanceBeforeLerp(const float& distance) { mMaxMoveDistanceBeforeLerp = distance; }

    Agent* mpAgent = nullptr;
    String mListenerAgentName;
    String mPlayerOriginName;
    float mMaxMoveDistanceBeforeLerp = 0.0f;
};

// A Studio event as a resource: its name is the event key, and it needs no file (every name
// loads as event data). Chores play it as a sound element; scripts and modules turn a key into
// one with GetOrCreate. Main thread only.
class SoundEventData {
public:
    SoundEventData() = default;
    explicit SoundEventData(const Symbol& key) { SetName(key); }

    // The event data of `key`: the one the handle cache holds, else a new one entered there in
    // memory, never purged. Never fails.
    static Handle<SoundEventData> GetOrCreate(const Symbol& key);
    // The event a voice speaker speaks a line of `resource` with: empty unless the agent's set
    // inherits "module_voicespeaker.prop"; its "Voice Speaker - 3D Dialog Event" when the
    // resource plays in 3D on its chore agent and that is set, else "Voice Speaker - Dialog
    // Event".
    static Symbol GetVoiceSpeakerDialogEvent(const ChoreResource& resource, Agent& agent);
    // The names of a chore's control curves that are not event parameters ("time",
    // "contribution", "voice time", "voice contribution", "LangRes Volume", "Stop Trigger",
    // "LangRes Trigger").
    static bool IsReservedParameterName(const Symbol& name);
    // The operations that play it from a chore and answer its length (its description's).
    static void AddOperations(MetaClassDescription* desc);

    void SetName(const Symbol& key) {
        mEventName = key;
        mEventGuid = key;
    }
    // The cached length when known (above 0) and not forced; otherwise asked of the sound
    // system afresh and cached. 0 while no loaded bank has the event or sound is off.
    float GetLength(bool force);

    Symbol mEventName;  // the second key, equal to the event key
    Symbol mEventGuid;  // the event key
    float mCachedLength = 0.0f;
    int32_t mFlags = 0;
    HandleBase mhBank;
    // The record that holds this object, noted once its embedded handles are registered. Not
    // a counted reference: the record owns the object, and a reference back would keep both.
    HandleObjectInfo* mpOwnInfo = nullptr;
};

// A Studio snapshot as a resource: like event data, every name loads as one in memory and none
// is read from a file. A chore plays it as a sound element whose sounds stop at their window's
// end; its length is half a second. Main thread only.
class SoundEventSnapshotData {
public:
    SoundEventSnapshotData() = default;
    explicit SoundEventSnapshotData(const Symbol& name) { SetName(name); }

    // The snapshot of that name the handle cache holds, else a new one entered there in memory,
    // never purged. Never fails while the cache exists.
    static Handle<SoundEventSnapshotData> GetOrCreate(const Symbol& name);
    static void AddOperations(MetaClassDescription* desc);

    void SetName(const Symbol& name) {
        mName = name;
        mKey = name;
    }

    Symbol mName;
    Symbol mKey;  // derived from the name when it is assigned: the snapshot's event key
    int32_t mFlags = 0;
    HandleObjectInfo* mpOwnInfo = nullptr;  // as SoundEventData's
};

KV_META_STRUCT_NAME(SoundReverbDefinition)
KV_META_STRUCT_NAME(SoundReverbPreset)
KV_META_CLASS_NAME(SoundBusSnapshot::Snapshot)
KV_META_CLASS_NAME(SoundBusSnapshot::SnapshotSuite)
KV_META_CLASS_NAME(SoundEventBankDummy)
KV_META_CLASS_NAME(SoundReverbInterface)
KV_META_CLASS_NAME(SoundListenerInterface)
KV_META_CLASS_NAME(SoundEventData)
KV_META_CLASS_NAME(SoundEventSnapshotData)
KV_META_STRUCT_NAME(SoundAmbience::EventContext)
KV_META_STRUCT_NAME(SoundAmbience::AmbienceDefinition)
KV_META_DECLARE_TYPE(SoundReverbDefinition)
KV_META_DECLARE_TYPE(SoundReverbPreset)
KV_META_DECLARE_TYPE(SoundBusSnapshot::Snapshot)
KV_META_DECLARE_TYPE(SoundBusSnapshot::SnapshotSuite)
KV_META_DECLARE_TYPE(SoundEventBankDummy)
KV_META_DECLARE_TYPE(SoundReverbInterface)
KV_META_DECLARE_TYPE(SoundListenerInterface)
KV_META_DECLARE_TYPE(SoundEventData)
KV_META_DECLARE_TYPE(SoundEventSnapshotData)
KV_META_DECLARE_TYPE(SoundAmbience::EventContext)
KV_META_DECLARE_TYPE(SoundAmbience::AmbienceDefinition)
