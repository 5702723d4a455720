/*
 * Plays the lip sync animations of an agent's voice lines, with one PhonemeAnimationData record
 * for each lip sync controller. PlayLine binds a record and brings in the current phoneme table;
 * Update lets the records follow their time and moves their fades on. A changed table normally
 * goes to each record as a switch from old to new. Between a start and an end text of "Style
 * Guide:Transition", the change becomes a blend weighted by the incoming and outgoing
 * contributions instead. The handlers share two flags and the previous and current table, so the
 * order in which keys change matters.
 */
#include "voice/lipsync/LipSync2.h"

#include "animation/Animation.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "app/prefs/PrefsSave.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

namespace {

const Symbol kLipSync2EnableKey("Enable LipSync 2.0");
const Symbol kLipSync2BuffersKey("Enable Lipsync Line Buffers");
const Symbol kLipSync2StartBufferKey("Lipsync Line Start Buffer");
const Symbol kLipSync2EndBufferKey("Lipsync Line End Buffer");
const Symbol kLipSync2ChoreEndKey("Chore End Lipsync Buffer Time");
const Symbol kLipSync2TableKey("Phoneme Table");
const Symbol kLipSync2PhonemeEnableKey("Phoneme Enable");
const Symbol kLipSync2IncomingKey("Style Guide:Incoming Contribution");
const Symbol kLipSync2OutgoingKey("Style Guide:Outgoing Contribution");
const Symbol kLipSync2TransitionKey("Style Guide:Transition");

// Looks the preference up at every call, so a changed setting counts from the next question on.
// Without a preference set or without the key the fallback answers.
template <class T>
T LipSync2Setting(const Symbol& key, T fallback) {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const T* value = prefs != nullptr ? prefs->GetKeyValue<T>(key, true) : nullptr;
    return value != nullptr ? *value : fallback;
}

void DescribeLipSync2(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &AgentModuleLifecycle<LipSync2>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(LipSync2, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mhPhonemeTable", KV_META_OFFSET_OF(LipSync2, mhPhonemeTable),
                GetTypeDescription<Handle<PhonemeTable>>());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<LipSync2>::Get() { return MetaBuildDescription<LipSync2>(&DescribeLipSync2); }

// ---- Settings ------------------------------------------------------------------------------

bool LipSync2::IsEnabled() { return LipSync2Setting<bool>(kLipSync2EnableKey, true); }
bool LipSync2::LineBuffersEnabled() { return LipSync2Setting<bool>(kLipSync2BuffersKey, false); }
float LipSync2::GetLineStartBuffer() { return LipSync2Setting<float>(kLipSync2StartBufferKey, 0.0f); }
float LipSync2::GetLineEndBuffer() { return LipSync2Setting<float>(kLipSync2EndBufferKey, 0.0f); }
float LipSync2::GetChoreEndBufferTime() { return LipSync2Setting<float>(kLipSync2ChoreEndKey, -1.0f); }

// These values repeat the fallbacks of the getters above; keep the two in step, or a project with
// the stored file would behave differently from one without it.
void LipSync2::CreateProjectDefaults(PropertySet& set) {
    set.SetKeyValue(kLipSync2EnableKey, true);
    set.SetKeyValue(kLipSync2BuffersKey, false);
    set.SetKeyValue(kLipSync2StartBufferKey, 0.0f);
    set.SetKeyValue(kLipSync2EndBufferKey, 0.0f);
    set.SetKeyValue(kLipSync2ChoreEndKey, -1.0f);
}

void LipSync2::WriteProjectDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateProjectDefaults(defaults);
    SavePropertySetToLocation(location, String(kProjectFile), &defaults);
}

// ---- Agent ---------------------------------------------------------------------------------

void LipSync2::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* module = new LipSync2();
    module->SetAgent(agent);
    // When the node does not take the module it is deleted here, and its destructor removes the
    // callbacks just registered.
    if (agent->GetNode()->AddObjData(module, Symbol()) == nullptr)
        delete module;
}

LipSync2* LipSync2::Find(Agent& agent) { return agent.GetNode()->GetObjData<LipSync2>(Symbol()); }

LipSync2::~LipSync2() {
    // Callbacks go first, so that no key change can reach a handler while the records are being
    // destroyed.
    Detach();
    mAnimationData.clear();
}

void LipSync2::Detach() {
    if (mpAgent)
        if (PropertySet* props = mpAgent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    mpAgent = nullptr;
}

// Picks the first style idle of the agent whose name lacks "-BODY"; later ones are not looked at.
// The handle stays empty when the agent map, the agent's entry or such a name is missing.
Handle<PropertySet> LipSync2::FacialStyleIdleProps(const String& agentName) {
    Handle<AgentMap> map = AgentMap::LoadGameAgentMap();
    const AgentMap* object = map.GetHandleObjectInfo() != nullptr ? map.GetObject() : nullptr;
    const AgentMap::AgentMapEntry* entry = object != nullptr ? object->FindEntry(agentName) : nullptr;
    Handle<PropertySet> props;
    if (entry == nullptr)
        return props;
    for (const String& name : entry->mazStyleIdles) {
        if (name.find("-BODY") != String::npos)
            continue;
        // Keeps what follows the last separator: "a/b!face.prop" is cut at index 3 and gives
        // "face.prop". A name without a separator is used whole.
        const size_t cut = name.find_last_of("!\\/");
        const String file = cut == String::npos ? name : name.substr(cut + 1);
        props.SetObject(Symbol(file.c_str()));
        break;
    }
    return props;
}

void LipSync2::SetAgent(Agent* agent) {
    Detach();
    mpAgent = agent;
    mhStyleIdleProps = agent != nullptr ? FacialStyleIdleProps(agent->GetName()) : Handle<PropertySet>();
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    using Self = LipSync2;
    props->AddKeyCallback(kLipSync2TableKey, MakeTypedMethodCallback(this, &Self::OnPhonemeTable));
    props->AddKeyCallback(kLipSync2PhonemeEnableKey, MakeTypedMethodCallback(this, &Self::OnPhonemeEnable));
    // The style keys live on the agent's own set, from 0, 0 and "".
    props->SetKeyValue(kLipSync2IncomingKey, 0.0f);
    props->SetKeyValue(kLipSync2OutgoingKey, 0.0f);
    props->SetKeyValue(kLipSync2TransitionKey, String());
    // Registered after the three keys have been reset, so the resets cannot reach these handlers
    // one by one; the closing call delivers the values together.
    props->AddKeyCallback(kLipSync2IncomingKey, MakeTypedMethodCallback(this, &Self::OnIncomingContribution));
    props->AddKeyCallback(kLipSync2OutgoingKey, MakeTypedMethodCallback(this, &Self::OnOutgoingContribution));
    props->AddKeyCallback(kLipSync2TransitionKey, MakeTypedMethodCallback(this, &Self::OnTransition));
    props->FireAllKeyCallbacks(this);
}

PhonemeAnimationData* LipSync2::FindLine(PlaybackController* lipSyncController) const {
    // The record remains owned by the map, and Update may erase it once its controller is gone, so
    // the pointer is not for keeping.
    auto found = mAnimationData.find(lipSyncController);
    return found != mAnimationData.end() ? found->second.get() : nullptr;
}

// ---- Lines ---------------------------------------------------------------------------------

void LipSync2::PlayLine(const Handle<Animation>& animation, const Ptr<PlaybackController>& lineController,
                        const Ptr<PlaybackController>& lipSyncController, const ChoreResourceContext& context) {
    if (animation.GetHandleObjectInfo() == nullptr || animation.GetObject() == nullptr || !lipSyncController)
        return;
    // Playing again with the same lip sync controller binds the existing record anew instead of
    // adding a second one.
    std::unique_ptr<PhonemeAnimationData>& record = mAnimationData[lipSyncController.Get()];
    if (!record)
        record = std::make_unique<PhonemeAnimationData>();
    lipSyncController->SetContribution(mbEnabled ? 1.0f : 0.0f);
    record->Bind(mpAgent, lineController, lipSyncController, animation, context.mpAgentInst, context.mpResource);
    // The empty handle stands for no outgoing table: a new line has nothing to fade from.
    record->SwitchTable(Handle<PhonemeTable>(), mhPhonemeTable);
}

void LipSync2::Update() {
    // Runs before the early return below, so lines keep to their time even while a transition
    // waits for its new table.
    for (auto& [controller, record] : mAnimationData)
        record->FollowLipSyncTime();
    if (mbTransitionPending && !mbTransitionBlending)
        return;  // the fades stand still until the transition ends or starts blending
    for (auto it = mAnimationData.begin(); it != mAnimationData.end();) {
        // Records without a controller are dropped here only, and so stay in the map while a
        // transition is waiting; other code that walks the records must expect them.
        if (!it->second->mpController) {
            it = mAnimationData.erase(it);
            continue;
        }
        if (mbTransitionPending)
            it->second->BlendTransition(mhPreviousPhonemeTable, mOutgoingContribution, mhPhonemeTable,
                                        mIncomingContribution);
        else
            it->second->AdvanceFades();
        ++it;
    }
}

// ---- Keys ----------------------------------------------------------------------------------

void LipSync2::OnPhonemeTable(const Handle<PhonemeTable>& table) {
    // An empty or unloadable table is ignored and the old one stays current, unlike in LipSync,
    // where it leaves no current table.
    if (table.GetHandleObjectInfo() == nullptr || table.GetObject() == nullptr || table == mhPhonemeTable)
        return;
    if (!mbTransitionPending) {
        for (auto& [controller, record] : mAnimationData)
            record->SwitchTable(mhPhonemeTable, table);
    } else {
        mbTransitionBlending = true;
        // Matters from the second table change within one transition. Going from A to B to C, the
        // first change makes A the previous table; the second switches A out, makes B the previous
        // one and blends from B to C.
        if (mhPreviousPhonemeTable.GetHandleObjectInfo() != nullptr && mhPreviousPhonemeTable.GetObject() != nullptr)
            for (auto& [controller, record] : mAnimationData)
                record->SwitchTable(mhPreviousPhonemeTable, Handle<PhonemeTable>());
        mhPreviousPhonemeTable = mhPhonemeTable;
        for (auto& [controller, record] : mAnimationData)
            record->BeginTransitionBlend(mhPreviousPhonemeTable, mOutgoingContribution, table, mIncomingContribution);
    }
    // Assigned last, because both branches still need the old table as the one to leave.
    mhPhonemeTable = table;
}

void LipSync2::OnPhonemeEnable(const bool& enabled) {
    if (enabled == mbEnabled)
        return;
    mbEnabled = enabled;
    // Lines started later take their contribution from mbEnabled in PlayLine.
    for (auto& [controller, record] : mAnimationData)
        if (record->mpController)
            record->mpController->SetContribution(enabled ? 1.0f : 0.0f);
}

void LipSync2::OnTransition(const String& text) {
    if (text == mTransition)
        return;
    if (text.find(":Start Transition") != String::npos) {
        mbTransitionPending = true;
        // EndTransition leaves this flag as it is, which has no effect while nothing is pending,
        // so each start has to clear it. Update then holds the fades until a new table arrives.
        mbTransitionBlending = false;
    } else if (text.find(":End Transition") != String::npos) {
        // The part before the first colon names the transition. After "sad:Start Transition", the
        // text "sad:End Transition" gives "sad", which the stored text contains, and the
        // transition ends; "happy:End Transition" would leave it pending.
        const String name = text.substr(0, text.find(':'));
        if (mTransition.find(name) != String::npos)
            EndTransition();
    }
    // Stored after the tests, since the end test compares with the text before this one.
    mTransition = text;
}

// Closes the transition in each record and puts the current table's controller, where a record has
// one, at the rest priority. Forgetting the previous table afterwards keeps the next transition
// from switching out a table that has already gone.
void LipSync2::EndTransition() {
    mbTransitionPending = false;
    for (auto& [controller, record] : mAnimationData) {
        record->EndTransition(mhPreviousPhonemeTable, mhPhonemeTable);
        if (PlaybackController* current = record->FindTableController(mhPhonemeTable))
            current->SetPriority(PhonemeAnimationData::kRestPriority);
    }
    mhPreviousPhonemeTable = Handle<PhonemeTable>();
}
