/*
 * Watches an agent's feet and plays a sound when one lands. SetupAgent attaches a module to agents
 * that inherit the module's property set, and SetAgent ties each property key to a callback that
 * copies its value into the module. Each Update runs the foot monitors; a landing leads through
 * OnFootstep to MaterialUnder, which reads the ground material, and on to PlayFootstep, which
 * picks the sound. The banks hold both the sound lists and the place reached in each, so playing a
 * step changes them.
 */
#include "sound/footsteps/FootSteps.h"

#include "animation/walking/WalkAnimator.h"
#include "app/prefs/PrefsSave.h"
#include "core/time/FrameTimer.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundSystem.h"

namespace {

// The agent's own walk-box search: a foot's radius, no height window.
constexpr float kFootstepProbeRadius = 0.1f;
constexpr float kFootstepNoHeightWindow = -1.0f;

void DescribeFootstepBank(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    using Bank = FootSteps::FootstepBank;
    desc->mpLifecycle = &MetaStandardLifecycle<Bank>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mSounds", KV_META_OFFSET_OF(Bank, mSounds), GetTypeDescription<FootSteps::SoundList>());
    members.Add(sMembers[1], "mMaterialFootsteps", KV_META_OFFSET_OF(Bank, mMaterialFootsteps),
                GetTypeDescription<FootSteps::MaterialSounds>());
}

void FootstepsPreloadList(const FootSteps::SoundList& sounds) {
    for (const Handle<SoundData>& sound : sounds)
        if (SoundData* data = sound.GetObject())
            data->RequestLoad();
}

void FootstepsReleaseList(const FootSteps::SoundList& sounds) {
    // IsLoaded is asked before GetObject, so a sound that is not loaded is passed over instead of
    // being fetched just to be released.
    for (const Handle<SoundData>& sound : sounds)
        if (sound.IsLoaded())
            if (SoundData* data = sound.GetObject())
                data->ReleaseData();
}

}  // namespace

// The agent is described for tools (a shared pointer is never stored). Made only by its attach
// routine: a copy through the description would hold the agent's key callbacks without having
// registered them.
MetaClassDescription* MetaTypeDescriptor<FootSteps>::Get() {
    return MetaBuildDescription<FootSteps>([](MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        desc->mpLifecycle = &AgentModuleLifecycle<FootSteps>::kTable;
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(FootSteps, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    });
}

MetaClassDescription* MetaTypeDescriptor<FootSteps::FootstepBank>::Get() {
    return MetaBuildDescription<FootSteps::FootstepBank>(&DescribeFootstepBank);
}

// ---- Banks ---------------------------------------------------------------------------------

void FootSteps::FootstepBank::SetMaterialSounds(const MaterialSounds& sounds) {
    mMaterialFootsteps = sounds;
    // The indices are rebuilt with the same keys as the lists. PlayFootstep needs an entry in both
    // maps and otherwise falls back to the default list.
    mMaterialIndices.clear();
    for (const auto& entry : sounds)
        mMaterialIndices[entry.first] = 0;
}

void FootSteps::FootstepBank::Preload() const {
    FootstepsPreloadList(mSounds);
    for (const auto& entry : mMaterialFootsteps)
        FootstepsPreloadList(entry.second);
}

void FootSteps::FootstepBank::ReleasePreload() const {
    FootstepsReleaseList(mSounds);
    for (const auto& entry : mMaterialFootsteps)
        FootstepsReleaseList(entry.second);
}

// ---- Monitors ------------------------------------------------------------------------------

Vector3 FootSteps::RelativeFootPosition(Node& foot, const Agent& agent) {
    // Dividing by the agent's transform makes y the height above the agent's origin, whatever the
    // ground's level. For an unrotated, unscaled agent at y 10, a foot at 10.08 has a relative y
    // of 0.08.
    const Transform footWorld = foot.GetWorldTransform();
    const Transform agentWorld = agent.GetWorldTransform();
    return (footWorld / agentWorld).mTrans;
}

bool FootSteps::SceneMoves(const Agent& agent) {
    const Scene* scene = agent.GetScene();
    // No scene or an inactive one counts as rate 0, so the product is 0 and the test fails. At
    // time scale 1 a frame of 0.016 s passes easily.
    const float rate = scene != nullptr && scene->mbActive ? scene->mTimeScale : 0.0f;
    return rate * FrameTimer::Get().GetFrameTime() >= kStillFrameTime;
}

void FootSteps::FootStepMonitor::Init(Node* foot, const Agent& agent) {
    mpFootNode = foot;
    mLastRelativePosition = RelativeFootPosition(*foot, agent);
    mbFootDown = true;
}

// Uses two thresholds so that a foot trembling around one height does not sound repeatedly. With
// 0.05 and 0.075: a rise to 0.08 lifts the foot, 0.06 on the way down changes nothing, 0.04 lands
// it and returns true. Both comparisons are strict, so a foot exactly at a limit changes nothing.
bool FootSteps::FootStepMonitor::Update(const FootSteps& module) {
    const Agent* agent = module.GetAgent();
    // Returning early leaves mbFootDown as it is: a foot in the air when the scene stops can still
    // land once it moves again.
    if (agent == nullptr || !mpFootNode || !SceneMoves(*agent) || !module.WalkAllowsSteps())
        return false;
    const Vector3 relative = RelativeFootPosition(*mpFootNode, *agent);
    bool landed = false;
    // Two tests in turn: with a minimum above the maximum a foot between them lifts and lands
    // in one frame.
    if (mbFootDown && relative.y > mMaxHeight)
        mbFootDown = false;
    if (!mbFootDown && relative.y < mMinHeight) {
        mbFootDown = true;
        landed = true;
    }
    mLastRelativePosition = relative;
    return landed;
}

// Without the walk animator setting, or on an agent that has no walk animator, steps are allowed.
// An animator lacking a forward controller blocks them, as does a contribution below 0.9. It uses
// mpAgent unchecked, so the caller must have tested it, as the monitor's Update does.
bool FootSteps::WalkAllowsSteps() const {
    if (!mbUseWalkAnimator)
        return true;
    const WalkAnimator* walk = mpAgent->GetNode()->GetObjData<WalkAnimator>(Symbol());
    if (walk == nullptr)
        return true;
    return walk->mpForwardController && walk->mpForwardController->GetEffectiveContribution() >= kWalkingContribution;
}

// ---- The module ----------------------------------------------------------------------------

void FootSteps::CreateModuleProps(PropertySet& set) {
    set.SetKeyValue(kKeyFootNodes, DCArray<String>());
    set.SetKeyValue(kKeySoundFiles, SoundList());
    set.SetKeyValue(kKeyMaterialSoundFiles, MaterialSounds());
    // The members start with values of their own, for example 0.5 for mVolume, which hold until
    // the key's callback brings another.
    set.SetKeyValue(kKeyVolume, 0.9f);
    set.SetKeyValue(kKeyMinHeight, 0.05f);
    set.SetKeyValue(kKeyMaxHeight, 0.075f);
    set.SetKeyValue(kKeyUseWalkAnimator, true);
    set.SetKeyValue(kKeyPreload, false);
    set.SetKeyValue(kKeyBus, Symbol());
    set.SetKeyValue(kKeySelectedBank, Symbol());
    set.SetKeyValue(kKeyBanks, BankMap());
}

void FootSteps::CreateModuleProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

// Does nothing for an agent without properties or whose set does not have moduleSet as a parent.
void FootSteps::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new FootSteps();
    module->SetAgent(agent);
    // If the node does not take the module, it is deleted here, and its destructor removes the
    // callbacks SetAgent had registered.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

FootSteps::~FootSteps() {
    // The registered callbacks point at this object, so they must be gone from the property set
    // before it is destroyed.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
    // Tests mbPreloaded, not mbPreload: the setting may have been turned off after the sounds were
    // requested.
    if (mbPreloaded) {
        mOwnBank.ReleasePreload();
        for (const auto& entry : mBanks)
            entry.second.ReleasePreload();
    }
}

void FootSteps::SetAgent(Agent* agent) {
    // Set before the callbacks fire, since OnFootNodesChanged finds no nodes without an agent.
    mpAgent = agent;
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = FootSteps;
    props->AddKeyCallback(kKeySoundFiles, MakeTypedMethodCallback(this, &Self::OnSoundFilesChanged));
    props->AddKeyCallback(kKeyMaterialSoundFiles, MakeTypedMethodCallback(this, &Self::OnMaterialSoundFilesChanged));
    props->AddKeyCallback(kKeyVolume, MakeTypedMethodCallback(this, &Self::OnVolumeChanged));
    props->AddKeyCallback(kKeyMinHeight, MakeTypedMethodCallback(this, &Self::OnMinHeightChanged));
    props->AddKeyCallback(kKeyMaxHeight, MakeTypedMethodCallback(this, &Self::OnMaxHeightChanged));
    props->AddKeyCallback(kKeyUseWalkAnimator, MakeTypedMethodCallback(this, &Self::OnUseWalkAnimatorChanged));
    props->AddKeyCallback(kKeyPreload, MakeTypedMethodCallback(this, &Self::SetPreload));
    props->AddKeyCallback(kKeyFootNodes, MakeTypedMethodCallback(this, &Self::OnFootNodesChanged));
    props->AddKeyCallback(kKeyBus, MakeTypedMethodCallback(this, &Self::OnBusChanged));
    props->AddKeyCallback(kKeySelectedBank, MakeTypedMethodCallback(this, &Self::OnSelectedBankChanged));
    props->AddKeyCallback(kKeyBanks, MakeTypedMethodCallback(this, &Self::OnBanksChanged));
    // The handlers do not depend on the order of firing. Heights are stored in the module and
    // pushed to existing monitors, and a new list or bank map applies the current preload setting
    // again.
    props->FireAllKeyCallbacks(this);
}

void FootSteps::OnSoundFilesChanged(const SoundList& sounds) {
    // mDefaultIndex may now lie past the end of a shorter list; PlayFootstep checks it against the
    // size before use.
    mOwnBank.mSounds = sounds;  // the default list keeps its place
    SetPreload(mbPreload);
}

void FootSteps::OnMaterialSoundFilesChanged(const MaterialSounds& sounds) {
    mOwnBank.SetMaterialSounds(sounds);
    SetPreload(mbPreload);
}

void FootSteps::OnMinHeightChanged(const float& height) {
    mMinHeight = height;
    for (FootStepMonitor& monitor : mMonitors)
        monitor.mMinHeight = height;
}

void FootSteps::OnMaxHeightChanged(const float& height) {
    mMaxHeight = height;
    for (FootStepMonitor& monitor : mMonitors)
        monitor.mMaxHeight = height;
}

void FootSteps::OnFootNodesChanged(const DCArray<String>& names) {
    // Monitors are rebuilt from nothing, so feet start as down again. A name that matches no node
    // is skipped.
    mMonitors.clear();
    mFootNodeNames = names;
    if (!mpAgent)
        return;
    for (const String& name : names) {
        const Symbol symbol(name);
        Node* node = mpAgent->FindJointNode(symbol);
        // Declared outside the branch so that the found child stays referenced until Init has
        // stored it in the monitor.
        Ptr<Node> child;
        if (node == nullptr) {
            child = mpAgent->FindNode(symbol);
            node = child.Get();
        }
        if (node == nullptr)
            continue;
        FootStepMonitor& monitor = mMonitors.emplace_back();
        monitor.Init(node, *mpAgent);
        // New monitors take the module's heights, which may have arrived before the foot names
        // did.
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
    }
}

void FootSteps::OnBanksChanged(const BankMap& banks) {
    mBanks.clear();
    for (const auto& entry : banks) {
        FootstepBank& bank = mBanks[entry.first];
        bank.mSounds = entry.second.mSounds;
        // Goes through SetMaterialSounds instead of copying the whole bank, because the indices
        // are not part of the described data. Clearing mBanks first also means that each bank's
        // lists start again at their first sound.
        bank.SetMaterialSounds(entry.second.mMaterialFootsteps);
    }
    SetPreload(mbPreload);
}

void FootSteps::SetPreload(const bool& preload) {
    mbPreload = preload;
    // Turning the setting off releases nothing; the sounds are given back in the destructor.
    if (!preload)
        return;
    mOwnBank.Preload();
    for (const auto& entry : mBanks)
        entry.second.Preload();
    mbPreloaded = true;
}

void FootSteps::Update() {
    bool landed = false;
    for (FootStepMonitor& monitor : mMonitors)
        landed = monitor.Update(*this) || landed;  // every foot is updated
    // Two feet landing in the same frame make one sound.
    if (landed)
        OnFootstep();
}

// Returns a default-constructed material when there are no walk boxes, when the agent is not on
// them or when the triangle index is out of range.
SoundFootsteps::EnumMaterial FootSteps::MaterialUnder(const Agent& agent) {
    SoundFootsteps::EnumMaterial material;
    Scene* scene = agent.GetScene();
    WalkBoxes* boxes = scene != nullptr ? scene->mhFootstepWalkBoxes.GetObject() : nullptr;
    if (boxes == nullptr)
        return material;
    Vector3 onBoxes;
    if (!boxes->GetPosOnWalkBoxes(agent.GetWorldPos(), kFootstepProbeRadius, &onBoxes, false, kFootstepNoHeightWindow))
        return material;
    const int32_t tri = boxes->FindTri(onBoxes);
    if (tri >= 0 && tri < boxes->mTris.GetSize())
        material = boxes->mTris[tri].mFootstepMaterial;
    return material;
}

void FootSteps::OnFootstep() {
    if (mpAgent)
        PlayFootstep(mSelectedBank, MaterialUnder(*mpAgent));
}

// Finds the list for the bank and material, then plays its next loadable sound. Missing pieces are
// handled by calling itself with simpler arguments: an unknown bank becomes the agent's own bank,
// and a material without sounds becomes the default material. For example, an unknown selected
// bank with a material the own bank lacks goes to the own bank, back to the selected bank with the
// default material, and ends at the own bank's default list.
void FootSteps::PlayFootstep(const Symbol& bankName, const SoundFootsteps::EnumMaterial& material) {
    FootstepBank* bank = &mOwnBank;
    if (!bankName.IsEmpty()) {
        auto found = mBanks.find(bankName);
        if (found == mBanks.end())
            return PlayFootstep(Symbol(), material);
        bank = &found->second;
    }
    const bool isDefault = material.mVal == SoundFootsteps::EnumMaterial::kDefault;
    SoundList* list = &bank->mSounds;
    int32_t* index = &bank->mDefaultIndex;
    SoundFootsteps::EnumMaterial fallback;
    // The default material is the last resort, so an empty list here ends in silence and not in
    // another call.
    if (isDefault) {
        if (list->GetSize() == 0)
            return;
    } else {
        auto sounds = bank->mMaterialFootsteps.find(material);
        auto position = bank->mMaterialIndices.find(material);
        if (sounds == bank->mMaterialFootsteps.end() || sounds->second.GetSize() == 0 ||
            position == bank->mMaterialIndices.end())
            return PlayFootstep(mSelectedBank, fallback);
        list = &sounds->second;
        index = &position->second;
    }
    // With preloading off, the first step that reaches a list turns it on for all banks, so later
    // steps find their sounds requested already.
    if (!mbPreload)
        SetPreload(true);
    // Round robin over the list, passing over sounds that do not load; the place is kept.
    Handle<SoundData> chosen;
    const int32_t size = list->GetSize();
    for (int32_t tries = 0; chosen.GetObject() == nullptr; ++tries) {
        // Bounds the search when nothing loads: a list of 3 is tried 4 times, tries 0 to 3, before
        // giving up.
        if (tries > size) {
            chosen = Handle<SoundData>();
            break;
        }
        // Wraps at the time of use. In a list of 3, index 2 plays the last sound and becomes 3;
        // the next step sets it to 0. An index left over from a longer list is caught the same
        // way.
        if (*index >= size || *index < 0)
            *index = 0;
        chosen = (*list)[*index];
        ++*index;
    }
    if (chosen.GetObject() == nullptr) {
        // A material list in which no sound loads gives way to the default list; the isDefault
        // test keeps this from repeating.
        if (!isDefault)
            PlayFootstep(mSelectedBank, fallback);
        return;
    }
    SoundPlayParams params;
    params.mpOwnerObject = mpAgent ? mpAgent->GetScene() : nullptr;
    params.mBus = mBus;
    // The volume setting is handed over as the sound's contribution.
    params.mContribution = mVolume;
    params.mbAutoPlay = true;
    SoundSystem::PlayEvent(SoundSource(chosen, SoundSource::eKind_SoundData), params);  // plays out on its own
}
