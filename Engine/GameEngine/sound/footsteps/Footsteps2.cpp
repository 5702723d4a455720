/*
 * Turns the height of an agent's foot nodes into positioned sound events. SetupAgent attaches a
 * module to an agent, and SetAgent binds a callback to each module key and fires them, so the
 * property set fills the thresholds, banks and foot monitors. Update then checks each monitored
 * foot, and a landing goes through OnFootstep to PlayFootstep, which picks the event by bank and
 * material. Later key changes arrive through the same callbacks.
 */
#include "sound/footsteps/Footsteps2.h"

#include "app/prefs/PrefsSave.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/SoundTypes.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/system/SoundSystem.h"

namespace {

void DescribeFootsteps2(MetaClassDescription* desc) { desc->mpLifecycle = &AgentModuleLifecycle<Footsteps2>::kTable; }

void DescribeFootsteps2Bank(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    using Bank = Footsteps2::FootstepBank;
    desc->mpLifecycle = &MetaStandardLifecycle<Bank>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEventName", KV_META_OFFSET_OF(Bank, mEventName), GetTypeDescription<SoundEventName<0>>());
    members.Add(sMembers[1], "mMaterialMap", KV_META_OFFSET_OF(Bank, mMaterialMap),
                GetTypeDescription<Map<SoundFootsteps::EnumMaterial, SoundEventName<0>>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Footsteps2>::Get() {
    return MetaBuildDescription<Footsteps2>(&DescribeFootsteps2);
}

MetaClassDescription* MetaTypeDescriptor<Footsteps2::FootstepBank>::Get() {
    return MetaBuildDescription<Footsteps2::FootstepBank>(&DescribeFootsteps2Bank);
}

// Each default has the type its callback takes, and the three floats repeat the initial values of
// the members, so the two places must change together.
void Footsteps2::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kKeyMinHeight, 0.05f);
    set.SetKeyValue(kKeyMaxHeight, 0.075f);
    set.SetKeyValue(kKeyVolume, 1.0f);
    set.SetKeyValue(kKeySelectedBank, Symbol());
    set.SetKeyValue(kKeyFootNodes, DCArray<Symbol>());
    set.SetKeyValue(kKeyDefaultBank, FootstepBank());
    set.SetKeyValue(kKeyBanks, BankMap());
}

void Footsteps2::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void Footsteps2::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new Footsteps2();
    module->SetAgent(agent);
    // The callbacks are bound by now. When the node refuses the module it is still owned here, and
    // its destructor unbinds them again.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

// The callbacks refer to this object, so one left on the agent's properties would be called on
// freed memory.
Footsteps2::~Footsteps2() {
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
}

void Footsteps2::SetAgent(Agent* agent) {
    // Set before the callbacks fire, because OnFootNodesChanged looks its nodes up through mpAgent
    // and makes no monitors without it.
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = Footsteps2;
    props->AddKeyCallback(kKeyMinHeight, MakeTypedMethodCallback(this, &Self::OnMinHeightChanged));
    props->AddKeyCallback(kKeyMaxHeight, MakeTypedMethodCallback(this, &Self::OnMaxHeightChanged));
    props->AddKeyCallback(kKeyVolume, MakeTypedMethodCallback(this, &Self::OnVolumeChanged));
    props->AddKeyCallback(kKeySelectedBank, MakeTypedMethodCallback(this, &Self::OnSelectedBankChanged));
    props->AddKeyCallback(kKeyFootNodes, MakeTypedMethodCallback(this, &Self::OnFootNodesChanged));
    props->AddKeyCallback(kKeyDefaultBank, MakeTypedMethodCallback(this, &Self::OnDefaultBankChanged));
    props->AddKeyCallback(kKeyBanks, MakeTypedMethodCallback(this, &Self::OnBanksChanged));
    props->FireAllKeyCallbacks(this);
}

void Footsteps2::OnFootNodesChanged(const DCArray<Symbol>& names) {
    mFootNodeNames = names;
    // Every foot starts again as down and has to lift before it can sound. A name that matches
    // neither a joint nor a node is skipped, and a name listed twice gives two monitors, so two
    // sounds per landing.
    mMonitors.clear();
    if (!mpAgent)
        return;
    for (const Symbol& name : names) {
        Ptr<Node> node(mpAgent->FindJointNode(name));
        if (!node)
            node = mpAgent->FindNode(name);
        if (node)
            mMonitors.push_back({node, true});
    }
}

void Footsteps2::Update() {
    // Indexed, with the size read again each turn, since a step's play may change mMonitors and
    // invalidate iterators.
    for (size_t i = 0; i < mMonitors.size(); ++i)
        UpdateMonitor(mMonitors[i]);
}

void Footsteps2::UpdateMonitor(FootMonitor& monitor) {
    if (!mpAgent || !monitor.mpFootNode || !FootSteps::SceneMoves(*mpAgent))
        return;
    // The gap between the thresholds keeps a foot that hovers near one height from sounding
    // repeatedly. With 0.05 and 0.075, a foot lifts at 0.08, stays lifted at 0.06, lands and plays
    // at 0.04, and is still down at 0.07.
    const float height = FootSteps::RelativeFootPosition(*monitor.mpFootNode, *mpAgent).y;
    // As for the other footsteps: the lift and the landing are tested in turn.
    if (monitor.mbFootDown && height > mMaxHeight)
        monitor.mbFootDown = false;
    if (!monitor.mbFootDown && height < mMinHeight) {
        // Stored before the play, after which `monitor` may no longer refer to a live element.
        monitor.mbFootDown = true;
        Ptr<Node> foot = monitor.mpFootNode;  // the play may change the monitors
        OnFootstep(foot->GetWorldPosition());
    }
}

void Footsteps2::OnFootstep(const Vector3& position) {
    if (mpAgent)
        PlayFootstep(position, mSelectedBank, FootSteps::MaterialUnder(*mpAgent));
}

// Falls back by calling itself with one argument replaced. If the selected bank X is not in mBanks
// and the default bank does not list material m, the calls run (X, m), (no bank, m), (X, default),
// (no bank, default) and end at mDefaultBank.mEventName. The default material has no further
// material to try, which ends the chain.
void Footsteps2::PlayFootstep(const Vector3& position, const Symbol& bankName,
                              const SoundFootsteps::EnumMaterial& material) {
    const FootstepBank* bank = &mDefaultBank;
    if (!bankName.IsEmpty()) {
        auto found = mBanks.find(bankName);
        if (found == mBanks.end())
            return PlayFootstep(position, Symbol(), material);
        bank = &found->second;
    }
    const bool isDefault = material.mVal == SoundFootsteps::EnumMaterial::kDefault;
    const SoundFootsteps::EnumMaterial fallback;
    const SoundEventName<0>* event = &bank->mEventName;
    if (!isDefault) {
        auto entry = bank->mMaterialMap.find(material);
        if (entry == bank->mMaterialMap.end())
            return PlayFootstep(position, mSelectedBank, fallback);
        event = &entry->second;
    }
    if (event->mEventGuid.IsEmpty())
        return;  // an empty entry silences the material: no fall-back
    const Handle<SoundEventData> data = SoundEventData::GetOrCreate(event->mEventGuid);
    // Missing event data counts like an unlisted material: the default event is tried instead, and
    // if that is missing too the step stays silent.
    if (data.GetObject() == nullptr) {
        if (!isDefault)
            PlayFootstep(position, mSelectedBank, fallback);
        return;
    }
    SoundPlayParams params;
    params.mpOwnerObject = mpAgent ? mpAgent->GetScene() : nullptr;
    params.mExplicitPosition = position;
    params.mUsePosition = 1;
    params.mPlayIn3d = 1;
    params.mContribution = mVolume;
    params.mbAutoPlay = true;
    SoundSystem::PlayEvent(SoundSource(data, SoundSource::eKind_EventData), params);  // plays out on its own
}
