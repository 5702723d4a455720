#pragma once
// The voice speaker module: an agent whose property set inherits "module_voicespeaker.prop"
// speaks dialog lines. The module keeps a reference (under the agent's name) on each dialog sound
// bank the agent's "Voice Speaker - Sound Banks" lists, for as long as it lists it, so the sound
// system keeps those banks and their wave maps loaded (the agent's lines are played from them
// and their lengths read from the wave maps); and it mirrors the agent's "Voice Speaker - Dialog Event"
// and "Voice Speaker - 3D Dialog Event", which the voice playback reads from the agent's
// properties when a line is spoken. It starts no playback. Main thread only.
#include "containers/Set.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/FileName.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundEventName.h"
#include "sound/SoundTypes.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;

class VoiceSpeaker {
public:
    static constexpr const char* kModuleFile = "module_voicespeaker.prop";
    using BankSet = Set<FileName<SoundEventBankDummy>>;

    static void CreateModuleProps(PropertySet& set);
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    VoiceSpeaker() = default;
    VoiceSpeaker(const VoiceSpeaker&) = delete;
    VoiceSpeaker& operator=(const VoiceSpeaker&) = delete;
    ~VoiceSpeaker();

    // Binds the module to `agent`: its three keys' callbacks registered and fired once, so the
    // banks it lists are referenced at once.
    void SetAgent(Agent* agent);

    void OnDialogEventChanged(const SoundEventName<2>& event);
    void On3DDialogEventChanged(const SoundEventName<2>& event);
    // Releases the banks no longer listed and references the new ones, each in set order.
    void OnSoundBanksChanged(const BankSet& banks);

    const SoundEventName<2>& GetDialogEvent() const { return mDialogEvent; }
    const SoundEventName<2>& Get3DDialogEvent() const { return m3DDialogEvent; }
    const BankSet& GetSoundBanks() const { return mSoundBanks; }

private:
    friend struct MetaTypeDescriptor<VoiceSpeaker>;  // the description names mpAgent

    Symbol OwnerName() const;

    Ptr<Agent> mpAgent;
    SoundEventName<2> mDialogEvent;
    SoundEventName<2> m3DDialogEvent;
    BankSet mSoundBanks;
};

KV_META_CLASS_NAME(VoiceSpeaker)
KV_META_DECLARE_TYPE(VoiceSpeaker)
