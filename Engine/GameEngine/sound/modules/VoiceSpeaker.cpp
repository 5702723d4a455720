/*
 * Keeps the dialog sound banks that an agent lists referenced in step with its properties.
 * SetupAgent attaches a module to an agent that inherits the module's property set; SetAgent then
 * registers the callbacks and fires them once, so the first load takes the same path as a later
 * change. mSoundBanks records what is held at the moment: OnSoundBanksChanged compares each new
 * list with it, and the destructor releases what it still names.
 */
#include "sound/modules/VoiceSpeaker.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/prefs/PrefsSave.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "sound/system/SoundSystem.h"

namespace {

// The banks of `from` that `without` lacks, in set order.
std::vector<FileName<SoundEventBankDummy>> VoiceSpeakerDifference(const VoiceSpeaker::BankSet& from,
                                                                   const VoiceSpeaker::BankSet& without) {
    std::vector<FileName<SoundEventBankDummy>> out;
    // std::set_difference needs both ranges sorted in the same order, which iterating the sets
    // provides; an unsorted container here would give wrong differences.
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::back_inserter(out));
    return out;
}

}  // namespace

// The agent is described for tools and not stored. Made only by its attach routine: a copy
// through the description would release the agent's bank references a second time when it goes.
MetaClassDescription* MetaTypeDescriptor<VoiceSpeaker>::Get() {
    return MetaBuildDescription<VoiceSpeaker>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &AgentModuleLifecycle<VoiceSpeaker>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(VoiceSpeaker, mpAgent), GetTypeDescription<Ptr<PtrBase>>(),
                    kMetaMember_NotSerialized);
    });
}

void VoiceSpeaker::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kSymVoiceSpeakerDialogEvent, SoundEventName<2>());
    set.SetKeyValue(kSymVoiceSpeaker3DDialogEvent, SoundEventName<2>());
    set.SetKeyValue(kSymVoiceSpeakerSoundBanks, BankSet());
}

void VoiceSpeaker::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void VoiceSpeaker::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // An agent without properties, or whose properties do not inherit the module's set, gets no
    // module.
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new VoiceSpeaker();
    module->SetAgent(agent);
    // SetAgent has already referenced the banks and registered callbacks on the module. If the
    // node does not take it, deleting it undoes both through the destructor.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

VoiceSpeaker::~VoiceSpeaker() {
    // References are kept by owner name, so OwnerName must give the same name here as when the
    // banks were loaded; mpAgent must still be set.
    for (const FileName<SoundEventBankDummy>& bank : mSoundBanks)
        SoundSystem::UnloadDialogSoundBank(OwnerName(), bank.mFileName);
    if (mpAgent) {
        // The callbacks point at this object, so they must come off before it goes, or a later
        // property change would call into freed memory.
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
}

Symbol VoiceSpeaker::OwnerName() const { return mpAgent ? mpAgent->GetNameSymbol() : Symbol(); }

void VoiceSpeaker::SetAgent(Agent* agent) {
    // Set before the callbacks fire, because OnSoundBanksChanged takes the owner name from
    // mpAgent.
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = VoiceSpeaker;
    props->AddKeyCallback(kSymVoiceSpeakerDialogEvent, MakeTypedMethodCallback(this, &Self::OnDialogEventChanged));
    props->AddKeyCallback(kSymVoiceSpeaker3DDialogEvent, MakeTypedMethodCallback(this, &Self::On3DDialogEventChanged));
    props->AddKeyCallback(kSymVoiceSpeakerSoundBanks, MakeTypedMethodCallback(this, &Self::OnSoundBanksChanged));
    props->FireAllKeyCallbacks(this);
}

void VoiceSpeaker::OnDialogEventChanged(const SoundEventName<2>& event) { mDialogEvent = event; }

void VoiceSpeaker::On3DDialogEventChanged(const SoundEventName<2>& event) { m3DDialogEvent = event; }

// With {A, B} held and {B, C} listed, A is unloaded, C is loaded and B is not touched. Both
// differences need the old set, so mSoundBanks is replaced last.
void VoiceSpeaker::OnSoundBanksChanged(const BankSet& banks) {
    const Symbol owner = OwnerName();
    for (const FileName<SoundEventBankDummy>& bank : VoiceSpeakerDifference(mSoundBanks, banks))
        SoundSystem::UnloadDialogSoundBank(owner, bank.mFileName);
    for (const FileName<SoundEventBankDummy>& bank : VoiceSpeakerDifference(banks, mSoundBanks))
        SoundSystem::LoadDialogSoundBank(owner, bank.mFileName);
    mSoundBanks = banks;
}
