/*
 * Turns overlaps between selection volumes into Entered and Exited script calls, once a frame.
 * UpdateAll opens one broad-phase pass and calls Update on each trigger that still exists. Update
 * gathers nearby selectables, TestSelectable compares the present overlap with the recorded one
 * and updates the record, and CallCallback then runs the script function. Since a script may
 * destroy what is being tested, pointers are looked up again or compared with the live set after a
 * callback before they are used. The trigger list, the live set and the inside index are shared by
 * all triggers and must change together with each trigger's own links and inside list.
 */
#include "scene/modules/Trigger.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "core/math/colour/Color.h"
#include "core/base/WeakPtr.h"
#include "core/math/shapes/BoundingBox.h"
#include "meta/containers/ListDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "scene/base/TypedMethodCallback.h"
#include "scene/modules/TriggerBroadPhase.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"

#include <lua.hpp>

namespace {

// The same symbols serve the defaults in CreateModuleProps and the registrations in SetAgent, so a
// renamed key stays matched in both places.
const Symbol kTriggerEnteredKey("Trigger Entered Callback");
const Symbol kTriggerExitedKey("Trigger Exited Callback");
const Symbol kTriggerTargetKey("Trigger Target Name");
const Symbol kTriggerEnabledKey("Trigger Enabled");

// The list {count, head, tail} of every trigger, in creation order.
struct TriggerList {
    // Zero exactly when head and tail are both null; Link and Unlink are what change the three.
    int32_t mCount = 0;
    Trigger* mpHead = nullptr;
    Trigger* mpTail = nullptr;
};
// Initialised from constants alone, so a trigger constructed during another file's static
// initialisation already finds a valid empty list.
TriggerList gTriggers;
// The triggers on the list, for the callbacks' check that a crossing's trigger still exists.
// (Made once and never destroyed, as triggers may outlive the program's other statics.)
std::unordered_set<const Trigger*>& LiveTriggers() {
    static auto* sTriggers = new std::unordered_set<const Trigger*>();
    return *sTriggers;
}

// For each selectable, the triggers whose inside list holds it.
std::unordered_multimap<const Selectable*, Trigger*>& InsideIndex() {
    // Holds raw pointers. Each pair mirrors one entry of that trigger's mInside, so code that
    // changes one must change the other, or IsInside will disagree with the list.
    static auto* sIndex = new std::unordered_multimap<const Selectable*, Trigger*>();
    return *sIndex;
}

// Erases the single pair of this selectable and this trigger; pairs of other triggers under the
// same key stay. It returns right after the erase because the iterator is no longer valid.
void TriggerForgetInside(const Selectable* selectable, const Trigger* trigger) {
    auto [begin, end] = InsideIndex().equal_range(selectable);
    for (auto it = begin; it != end; ++it) {
        if (it->second == trigger) {
            InsideIndex().erase(it);
            return;
        }
    }
}

void DescribeTrigger(MetaClassDescription* desc) {
    // Static storage keeps the records in place after this function returns. Only the four values
    // set by properties are described, not the agent, the inside list or the links.
    static MetaMemberRecord sMembers[4];
    desc->mpLifecycle = &AgentModuleLifecycle<Trigger>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mEnteredCallback", KV_META_OFFSET_OF(Trigger, mEnteredCallback),
                GetTypeDescription<String>());
    members.Add(sMembers[1], "mExitedCallback", KV_META_OFFSET_OF(Trigger, mExitedCallback),
                GetTypeDescription<String>());
    members.Add(sMembers[2], "mTargetName", KV_META_OFFSET_OF(Trigger, mTargetName), GetTypeDescription<String>());
    members.Add(sMembers[3], "mbEnabled", KV_META_OFFSET_OF(Trigger, mbEnabled), GetTypeDescription<bool>());
}

// Whether `trigger` is still on the list with the agent it had (a trigger made in a destroyed
// one's place has another agent, or none yet). `trigger` is only compared until found.
bool TriggerAlive(const Trigger* trigger, const Agent* agent) {
    return LiveTriggers().count(trigger) != 0 && trigger->GetAgent() == agent;
}

// A null agent or an agent without a scene counts as inactive.
bool TriggerSceneActive(const Agent* agent) {
    const Scene* scene = agent != nullptr ? agent->GetScene() : nullptr;
    return scene != nullptr && scene->mbActive;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Trigger>::Get() {
    return MetaBuildDescription<Trigger>(&DescribeTrigger);
}

// ---- The trigger ----------------------------------------------------------------------------

Trigger::Trigger() {
    Link();
}

Trigger::Trigger(const Trigger& other)
    : mEnteredCallback(other.mEnteredCallback),
      mExitedCallback(other.mExitedCallback),
      mTargetName(other.mTargetName),
      mbEnabled(other.mbEnabled),
      mpAgent(other.mpAgent),
      mInside(other.mInside) {
    // The copied inside list needs index pairs of its own. Without them IsInside would answer
    // false for the copy, and a selectable still overlapping would be entered and listed a second
    // time.
    for (const Ptr<Selectable>& member : mInside)
        InsideIndex().emplace(member.Get(), this);
    Link();
}

Trigger::~Trigger() {
    // The registered callbacks are bound to this object, so a property change after destruction
    // would call into freed memory if they stayed.
    if (Agent* agent = mpAgent.Get()) {
        if (PropertySet* props = agent->GetAgentProperties())
            props->RemoveCallbackFromKeys(this, Symbol());
    }
    Unlink();
    // The index pairs go before the list is cleared, because the list is what tells which pairs
    // exist. A pair left behind would make InsideHolders return a destroyed trigger.
    for (const Ptr<Selectable>& member : mInside)
        TriggerForgetInside(member.Get(), this);
    mInside.clear();
    mpAgent = nullptr;
}

void Trigger::Link() {
    // On an empty list the old tail is null, so this trigger becomes both head and tail; otherwise
    // it follows the old tail.
    mpPrev = gTriggers.mpTail;
    mpNext = nullptr;
    if (gTriggers.mpTail != nullptr)
        gTriggers.mpTail->mpNext = this;
    else
        gTriggers.mpHead = this;
    gTriggers.mpTail = this;
    ++gTriggers.mCount;
    LiveTriggers().insert(this);
}

void Trigger::Unlink() {
    // Without a predecessor the trigger is either the head or not linked at all, and the latter
    // returns before the count is touched, so a repeated call changes nothing. Taking B out of A,
    // B, C joins A to C and lowers the count from 3 to 2.
    if (mpPrev != nullptr)
        mpPrev->mpNext = mpNext;
    else if (gTriggers.mpHead == this)
        gTriggers.mpHead = mpNext;
    else
        return;  // not on the list
    if (mpNext != nullptr)
        mpNext->mpPrev = mpPrev;
    else
        gTriggers.mpTail = mpPrev;
    mpPrev = nullptr;
    mpNext = nullptr;
    --gTriggers.mCount;
    LiveTriggers().erase(this);
}

void Trigger::SetAgent(Agent* agent) {
    mpAgent = agent;
    // Without a property set the agent is still stored, but the trigger keeps the values it has:
    // for a new one, enabled with empty names.
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return;
    props->AddKeyCallback(kTriggerEnteredKey, MakeTypedMethodCallback(this, &Trigger::OnEnteredCallback));
    props->AddKeyCallback(kTriggerExitedKey, MakeTypedMethodCallback(this, &Trigger::OnExitedCallback));
    props->AddKeyCallback(kTriggerTargetKey, MakeTypedMethodCallback(this, &Trigger::OnTargetName));
    props->AddKeyCallback(kTriggerEnabledKey, MakeTypedMethodCallback(this, &Trigger::OnEnabled));
    // Comes after the four registrations, since firing them is what loads the current property
    // values into the members.
    props->FireAllKeyCallbacks(this);
}

bool Trigger::Update() {
    Agent* agent = mpAgent.Get();
    // A disabled trigger, or one in an inactive scene, leaves its inside list as it is and runs no
    // Exited callback. When testing resumes, the first test compares against that kept list.
    if (!mbEnabled || !TriggerSceneActive(agent))
        return true;
    const Selectable* own = Selectable::FindForAgent(agent);
    if (own == nullptr)
        return true;
    if (!mTargetName.empty()) {
        Ptr<Agent> target = Agent::FindAgentInScene(Symbol(mTargetName.c_str()), agent->GetScene(), false);
        Selectable* candidate = Selectable::FindForAgent(target.Get());
        // A target that is absent or has no selectable is not a crossing: the inside list stays
        // unchanged and no callback runs.
        if (candidate == nullptr)
            return true;
        const int crossing = TestSelectable(*own, *candidate);
        if (crossing != 0) {
            CallCallback(*candidate, crossing > 0);
            TriggerBroadPhase::Get().Refresh();
        }
        // The callback may have destroyed this trigger, so only its address and the saved agent
        // pointer are compared here, and no member is read.
        return TriggerAlive(this, agent);
    }
    // Only the selectables the broad phase finds near can overlap, or leave; in list order.
    TriggerBroadPhase& phase = TriggerBroadPhase::Get();
    // UpdateAll normally holds the pass open for all triggers. Only a direct call opens one here,
    // and only the opener closes it, or the remaining triggers would lose the shared pass.
    const bool ownPass = !phase.IsOpen();
    if (ownPass)
        phase.Open();
    // The inside list is passed along because a selectable that has moved far away is no longer
    // near, yet must still be tested for its Exited crossing. These raw pointers are used only
    // until the first callback.
    const std::vector<Selectable*> candidates = phase.Gather(*own, mInside);
    bool alive = true;
    // After a callback the rest of the selectable list is walked itself: the callback may
    // have moved, hidden, made or destroyed agents, selectables and triggers, which the pass
    // did not see. Across a callback the tested selectable and the next are held weakly.
    bool walking = false;
    Selectable* next = nullptr;
    for (size_t i = 0;;) {
        Selectable* candidate = nullptr;
        // With candidates S2, S5, S9 and a crossing at S5, S9 is not taken from this vector: the
        // loop goes on with whatever follows S5 in the selectable list. The walk advances before
        // testing, so a skipped candidate cannot stall it.
        if (!walking && i < candidates.size())
            candidate = candidates[i++];
        else if (walking && next != nullptr)
            candidate = std::exchange(next, next->GetNext());
        else
            break;
        const Agent* other = candidate->GetAgent();
        // The walk after a callback covers selectables of every scene and may reach the trigger's
        // own, so both are filtered out here.
        if (candidate == own || other == nullptr || other->GetScene() != agent->GetScene())
            continue;
        const int crossing = TestSelectable(*own, *candidate);
        if (crossing == 0)
            continue;
        // Both weak pointers must be taken before the callback, while the candidate and its
        // successor are known to exist.
        const WeakPtr<Selectable> tested(candidate);
        const WeakPtr<Selectable> following(candidate->GetNext());
        CallCallback(*candidate, crossing > 0);
        phase.Refresh();
        // The trigger is checked first, because the agent may be looked into only if the trigger
        // still exists with it. The own selectable is fetched again since the callback may have
        // removed it; in that case testing stops but the trigger still counts as alive.
        if (!(alive = TriggerAlive(this, agent)) || (own = Selectable::FindForAgent(agent)) == nullptr)
            break;
        walking = true;
        // If the tested selectable survived, its present successor is used, which takes in changes
        // to the list. If it was destroyed, the successor noted earlier is used, and if that is
        // gone too, the null ends the walk.
        next = tested.Get() != nullptr ? tested.Get()->GetNext() : following.Get();
    }
    // Reached even when the trigger was destroyed, so it uses only locals.
    if (ownPass)
        phase.Close();
    return alive;
}

// Compares recorded with present overlap: not inside and overlapping gives 1, inside and not
// overlapping gives -1, and agreement gives 0. The record is updated before the caller runs the
// callback, so one crossing is reported once even if the callback leads to another test.
int Trigger::TestSelectable(const Selectable& own, Selectable& candidate) {
    const bool inside = IsInside(&candidate);
    Agent* self = own.GetAgent();
    Agent* other = candidate.GetAgent();
    // A hidden agent, or one without a node, counts as not overlapping, so a selectable recorded
    // as inside leaves when its agent is hidden.
    if (self != nullptr && other != nullptr && !other->IsHidden() && self->GetNode() != nullptr &&
        other->GetNode() != nullptr) {
        const Transform& ownPlace = self->GetNode()->GetWorldTransform();
        const Transform& otherPlace = other->GetNode()->GetWorldTransform();
        if (BoundingBox::IntersectsTransformed(own.GetBoundingBox(), ownPlace, candidate.GetBoundingBox(),
                                               otherPlace)) {
            if (inside)
                return 0;
            mInside.push_back(Ptr<Selectable>(&candidate));
            InsideIndex().emplace(&candidate, this);
            return 1;
        }
    }
    if (!inside)
        return 0;
    RemoveFromInside(&candidate);
    return -1;
}

void Trigger::CallCallback(Selectable& candidate, bool entered) {
    Agent* self = mpAgent.Get();
    Agent* other = candidate.GetAgent();
    lua_State* L = ScriptManager::GetState();
    if (self == nullptr || other == nullptr || L == nullptr)
        return;
    const String& named = entered ? mEnteredCallback : mExitedCallback;
    if (named.empty()) {
        // With agent "Box" entering the trigger of agent "Door" the name is "BoxEnteredDoor", and
        // on leaving "BoxExitedDoor". A function that does not exist is skipped.
        const String fallback = other->GetName() + (entered ? "Entered" : "Exited") + self->GetName();
        if (ScriptManager::IsGlobalFunction(fallback))
            ScriptManager::CallGlobalFunctionProtected(fallback);
        return;
    }
    if (!ScriptManager::IsGlobalFunction(named))
        return;
    const int top = lua_gettop(L);
    int function = 0;
    if (!ScriptManager::PushGlobalFunction(L, named, &function))
        return;
    // The arguments are pushed in the order the script receives them: the crossing agent first,
    // then the trigger's agent.
    if (mTargetName.empty())
        other->PushScriptObject(L);
    self->PushScriptObject(L);
    ScriptManager::CallFunctionProtected(L, function);
    // Restores the stack height from before the push, so results or leftovers do not pile up over
    // many crossings. Nothing of the trigger is read after the call, as the script may have
    // destroyed it.
    lua_settop(L, top);
}

// Stops at the first match, which suffices because TestSelectable adds a selectable only when it
// is not yet inside. After the erase the pointer serves only as a key for the index.
bool Trigger::RemoveFromInside(const Selectable* selectable) {
    for (auto it = mInside.begin(); it != mInside.end(); ++it) {
        if (it->Get() == selectable) {
            mInside.erase(it);
            TriggerForgetInside(selectable, this);
            return true;
        }
    }
    return false;
}

bool Trigger::IsInside(const Selectable* selectable) const {
    // Through the index: a trigger may hold thousands, a selectable is inside few triggers.
    auto [begin, end] = InsideIndex().equal_range(selectable);
    for (auto it = begin; it != end; ++it)
        if (it->second == this)
            return true;
    return false;
}

Trigger* Trigger::GetFirst() {
    return gTriggers.mpHead;
}

int32_t Trigger::GetCount() {
    return gTriggers.mCount;
}

Trigger* Trigger::FindForAgent(const Agent* agent) {
    if (agent == nullptr || agent->GetNode() == nullptr)
        return nullptr;
    return agent->GetNode()->GetObjData<Trigger>(Symbol());
}

void Trigger::OnSelectableRemoved(const Selectable* selectable) {
    // InsideHolders returns a copy, which matters because each removal erases from the index the
    // holders were read from.
    for (Trigger* trigger : InsideHolders(selectable))
        trigger->RemoveFromInside(selectable);
}

std::vector<Trigger*> Trigger::InsideHolders(const Selectable* selectable) {
    std::vector<Trigger*> holders;
    auto [begin, end] = InsideIndex().equal_range(selectable);
    for (auto it = begin; it != end; ++it)
        holders.push_back(it->second);
    return holders;
}

// ---- The module -----------------------------------------------------------------------------

namespace TriggerModule {

void CreateModuleProps(PropertySet& set) {
    // Keeps trigger volumes out of picks that ask for game-selectable modules only.
    set.SetKeyValue(Symbol("Game Selectable"), false);
    set.SetKeyValue(Symbol("Selection Color"), Color(1.0f, 0.25f, 0.25f, 1.0f));
    // With the minimum below, the default box is 1 wide, 0.25 high and 1 deep, standing on the
    // agent's origin rather than centred on it in height.
    set.SetKeyValue(Symbol("Extents Max"), Vector3(0.5f, 0.25f, 0.5f));
    set.SetKeyValue(Symbol("Extents Min"), Vector3(-0.5f, 0.0f, -0.5f));
    set.SetKeyValue(kTriggerEnteredKey, String());
    set.SetKeyValue(kTriggerExitedKey, String());
    set.SetKeyValue(kTriggerTargetKey, String());
    set.SetKeyValue(kTriggerEnabledKey, true);
    // Inheriting the selectable module is what gives the agent its volume. Without one, Update
    // finds no own selectable and tests nothing.
    Handle<PropertySet> parent;
    parent.SetObjectByName(Selectable::kModuleFile);
    set.AddParent(parent, false, false, false, false);
}

void CreateDefaultProperties(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateModuleProps(defaults);
    SavePropertySetToLocation(location, String(kModuleFile), &defaults);
}

void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr || agent->GetNode() == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* trigger = new Trigger();
    // When the node does not take the trigger, it is still owned here and is deleted, which also
    // takes it off the list its constructor joined. SetAgent comes only after success, so a
    // refused trigger never registers callbacks.
    if (agent->GetNode()->AddObjData(trigger, Symbol()) == nullptr) {
        delete trigger;
        return;
    }
    trigger->SetAgent(agent);
}

void OnAgentRemoved(Agent* agent) {
    const Selectable* selectable = Selectable::FindForAgent(agent);
    if (selectable == nullptr)
        return;
    // The agent's own trigger is passed over; only triggers of other agents drop the selectable.
    for (Trigger* trigger : Trigger::InsideHolders(selectable))
        if (trigger->GetAgent() != agent)
            trigger->RemoveFromInside(selectable);
}

void ResetAll() {
    // Each removal shortens the list by one, so the inner loop ends. The triggers stay linked, and
    // a selectable that still overlaps at a later test enters anew.
    for (Trigger* trigger = Trigger::GetFirst(); trigger != nullptr; trigger = trigger->GetNext())
        while (!trigger->GetInside().empty())
            trigger->RemoveFromInside(trigger->GetInside().begin()->Get());
}

void UpdateAll() {
    // Callbacks may destroy triggers (and make new ones, tested from the next frame): the
    // list is walked over a copy, each trigger tested only while it still exists.
    std::vector<std::pair<Trigger*, const Agent*>> triggers;
    triggers.reserve(size_t(Trigger::GetCount()));
    for (Trigger* trigger = Trigger::GetFirst(); trigger != nullptr; trigger = trigger->GetNext())
        triggers.emplace_back(trigger, trigger->GetAgent());
    TriggerBroadPhase& phase = TriggerBroadPhase::Get();
    phase.Open();
    // The saved agent is compared, not dereferenced, so a trigger destroyed by an earlier callback
    // is skipped.
    for (const auto& [trigger, agent] : triggers)
        if (TriggerAlive(trigger, agent))
            trigger->Update();
    phase.Close();
}

void RegisterEngineSteps() {
    // First in the periodic step: after the style idles, before the periodic objects.
    GameEngine::GetFrameSteps().AddFirst("Periodic::UpdateAll", &UpdateAll);
    // Empties the inside lists when all scenes are removed, so their pointers do not keep
    // referring to selectables of those scenes.
    Scene::AddRemoveAllHook(&ResetAll);
    AgentModuleAttach::SetRoutine(kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &AttachToAgent);
}

}  // namespace TriggerModule

bool IsPointInPolygon2D(int32_t count, const Vector3* vertices, const Vector3& point) {
    bool inside = false;
    if (count <= 0 || vertices == nullptr)
        return false;
    // Starting j at the last vertex includes the closing edge; afterwards j trails i by one.
    for (int32_t i = 0, j = count - 1; i < count; j = i++) {
        const Vector3& a = vertices[i];
        const Vector3& b = vertices[j];
        // Counts edges crossed by a ray towards positive x. For the square (0,0), (4,0), (4,4),
        // (0,4), the point (1,2) crosses only the edge at x = 4 and is inside, while (5,2) crosses
        // none. The first condition rejects horizontal edges, so the division never has a zero
        // divisor.
        if ((point.y < a.y) != (point.y < b.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}
