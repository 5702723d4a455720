/*
 * Creates, names, lists, sets up, attaches and destroys agents, each with a root node and its
 * property sets. Create links a new agent into a global list and a pending list and claims its
 * name; SetupPendingAgents later attaches the modules, runs the Lua set-up callbacks and then
 * resolves attachments between agents. The lists and name maps are shared by the whole program and
 * hold raw pointers, so an agent has to leave them before its memory goes. Several agents may
 * share a name, but one of them holds it for global lookups, chosen by scene priority. Location
 * changes are written as a property key, and a key callback then moves the node.
 */
#include "scene/world/Agent.h"
#include "scene/world/SaveLoadManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

#include <lua.hpp>

#include "app/prefs/ModulePropertySets.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/MetaLifecycles.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/types/PointerTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "scene/base/TypedMethodCallback.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"

namespace {

// The state shared by all agents: two intrusive lists threaded through the agents themselves, and
// two maps by name. None of it owns an agent; the destructor takes the agent out of each.
struct AgentLists {
    Agent* mpFirst = nullptr;
    Agent* mpLast = nullptr;
    int32_t mCount = 0;
    Agent* mpFirstPending = nullptr;
    Agent* mpLastPending = nullptr;
    int32_t mPendingCount = 0;
    // The name holders, by name Symbol.
    std::map<Symbol, Agent*> mHolders;
    // The listed agents by name Symbol, in list order.
    std::map<Symbol, std::vector<Agent*>> mByName;
    // Grows by one with each agent listed and is never reused, so comparing two agents' serials
    // gives their order in the list without walking it.
    uint64_t mLastListSerial = 0;
    uint64_t mRenameCount = 0;
    // True while SetupPendingAgents runs, so that a call made from inside a set-up returns at
    // once.
    bool mbSettingUp = false;
    Callbacks mDestroyedCallbacks;
};

// Built on the first call, so code that runs during static initialisation already finds
// constructed lists.
AgentLists& Lists() {
    static AgentLists sLists;
    return sLists;
}

constexpr const Symbol& kRuntimeVisible = kAgentRuntimeVisibleKey;
constexpr const Symbol& kStartVisibility = kSymSceneStartVisibility;
constexpr const Symbol& kLocationInfo = kSymSceneLocationInfo;
// Property-set flags of the agent's sets.
constexpr int32_t kTransientSetFlag = 0x80000;
constexpr int32_t kAgentSetFlag = 0x80;
constexpr int32_t kAgentSetFlags = 0x28280;
constexpr int32_t kRecordSceneSetFlag = 0x1;
constexpr int32_t kNotClassSetFlags = 0x8010000;
// Handle-record flags that keep a record from being unloaded.
constexpr uint32_t kKeepLoadedFlags = 0x10005;

PropertySet* GetAgentPropertiesOf(Agent* agent) {
    return agent->GetAgentProperties();
}

// A plain function for the script manager's function pointer. It gives up the Ptr, so the caller
// gets a bare pointer that does not keep the agent alive.
Agent* FindAgentByName(const Symbol& name) {
    return Agent::FindAgent(name).Get();
}

// "<agent>:<scene>" <kind>, quotation marks included.
String MakeSetName(const String& agent, const String& scene, const char* kind) {
    // The scene is part of the name so that agents of one name in two scenes get separate sets:
    // Max in street gives "Max:street" Runtime Properties.
    String name("\"");
    name += agent;
    name += ":";
    name += scene;
    name += "\" ";
    name += kind;
    // Known by its text, so that a console line about the set names the agent, not a number.
    SymbolTable::RegisterName(name.c_str());
    return name;
}

// The location of the runtime set (with parents); the default (no attachment, identity)
// when it holds none.
LocationInfo ReadLocation(PropertySet* set) {
    if (set != nullptr) {
        if (const LocationInfo* location = set->GetKeyValue<LocationInfo>(kLocationInfo))
            return *location;
    }
    return LocationInfo();
}

// Whether the transforms differ enough to move a node: a rotation component by more than
// 0.001, or a squared translation distance of at least 1e-12.
bool TransformDiffers(const Transform& a, const Transform& b) {
    // Compared component by component, so a quaternion and its negation count as different
    // although they turn a node the same way; the cost is one needless write.
    if (std::fabs(a.mRot.x - b.mRot.x) > 0.001f || std::fabs(a.mRot.y - b.mRot.y) > 0.001f ||
        std::fabs(a.mRot.z - b.mRot.z) > 0.001f || std::fabs(a.mRot.w - b.mRot.w) > 0.001f)
        return true;
    const Vector3 d = a.mTrans - b.mTrans;
    // Squared to spare the root: 1e-12 corresponds to a move of 1e-6 units.
    return d.x * d.x + d.y * d.y + d.z * d.z >= 1e-12f;
}

// Copies the location's transform into the node when it is not locked, invalidating it
// when its global transform was valid.
void PlaceNode(Node* node, const LocationInfo& location) {
    // A node with any static listener counts as locked and keeps its place whatever the location
    // says.
    if (node->GetStaticListenerCount() != 0 || !TransformDiffers(location.mInitialLocalTransform, node->GetLocalTransform()))
        return;
    node->SetLocalTransform(location.mInitialLocalTransform);
}

}  // namespace

// ---- Creation and lookup ----

Ptr<Agent> Agent::Create(const String& name, Scene* scene, bool runSetupCallbacks) {
    // Done before the first agent exists, so scripts can reach agents from the start; later calls
    // return at once.
    InstallScriptAccess();
    Agent* agent = new Agent();
    if (agent == nullptr)
        return nullptr;
    agent->mName = name;
    // Must be set before LinkAgentList, which files the agent in the name map under this symbol.
    agent->mNameSymbol = Symbol(name);
    agent->mpScene = scene;
    agent->mbRunSetupCallbacks = runSetupCallbacks;
    agent->mAgentTransientProps.mPropertyFlags.Set(kTransientSetFlag);
    agent->mpNode = Node::Create();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->SetName(agent->mNameSymbol);
    agent->LinkAgentList();
    agent->LinkPending();
    // Comes after LinkAgentList because an unlisted agent is refused a name. The claim may also
    // fail, when the scene does not qualify or another agent holds the name with equal or greater
    // priority; the agent is still created.
    agent->ClaimName();
    return agent;
}

String Agent::MakeAgentPropertiesName(const String& agentName, const String& sceneName) {
    return MakeSetName(agentName, sceneName, "Agent Properties");
}

String Agent::MakeRuntimePropertiesName(const String& agentName, const String& sceneName) {
    return MakeSetName(agentName, sceneName, "Runtime Properties");
}

// Finds or creates the set by its name and hands it out empty and protected from purging. Pair it
// with ReleaseAgentProperties, which lifts the protection again.
Handle<PropertySet> Agent::AcquireAgentProperties(const String& agentName, const String& sceneName) {
    bool created = false;
    Handle<PropertySet> handle =
        FindOrCreateCachedPropertySet(Symbol(MakeAgentPropertiesName(agentName, sceneName)), &created);
    PropertySet* set = handle.GetObject();
    if (set == nullptr)
        return handle;
    if (created)
        set->mPropertyFlags.Set(kAgentSetFlag);
    set->mPropertyFlags.Set(kAgentSetFlags);
    // The set may be one found in the cache under the same name, so whatever an earlier user left
    // in it is dropped.
    set->Clear(0);
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    return handle;
}

void Agent::ReleaseAgentProperties(Handle<PropertySet>& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return;
    if (PropertySet* set = static_cast<PropertySet*>(info->mpObject)) {
        // Takes off the link to the runtime set that SetPropertySets made.
        set->SetForward(HandleBase());
        set->Clear(0);
    }
    info->SetNonPurgable(false);
    HandleObjectCache* cache = HandleObjectCache::Get();
    // Unloads only a loaded record with no keep-loaded flag and no lock, so a set that someone
    // else still locks stays in memory.
    if (cache != nullptr && info->IsLoaded() && !info->HasFlags(kKeepLoadedFlags) && info->GetLockCount() == 0)
        cache->UnloadHandle(handle);
    // Tested after the unload attempt: a record left without an object is flushed from the cache,
    // while one that still has its object only loses this handle.
    const bool orphan = cache != nullptr && info->mpObject == nullptr;
    if (orphan) {
        cache->FlushHandle(handle);  // drops the record when only the cache held it
        return;
    }
    handle.Clear();
}

// Answers the holder of the name, not just any agent called so. An agent whose scene did not
// qualify when it claimed is not found here, though GetListedAgents has it.
Ptr<Agent> Agent::FindAgent(const Symbol& name) {
    auto& holders = Lists().mHolders;
    auto it = holders.find(name);
    return it != holders.end() ? it->second : nullptr;
}

// The result refers to the live list. Creating, renaming or destroying an agent of this name
// changes it, and the list itself is erased with its last agent, so copy it before doing any of
// these in a loop.
const std::vector<Agent*>& Agent::GetListedAgents(const Symbol& name) {
    static const std::vector<Agent*> sNone;
    const auto& byName = Lists().mByName;
    const auto named = byName.find(name);
    return named != byName.end() ? named->second : sNone;
}

Ptr<Agent> Agent::FindAgentInScene(const Symbol& name, Scene* scene, bool global) {
    if (scene != nullptr) {
        if (Scene::AgentInfo* info = scene->FindAgentInfo(name); info != nullptr && info->mpAgent)
            return info->mpAgent;
    }
    return global ? FindAgent(name) : nullptr;
}

// Has no effect on state: it only asks for the two fields to be brought into the processor cache
// ahead of use.
void Agent::PrefetchFrameFields() const {
    PrefetchForRead(&mpNode);
    PrefetchForRead(&mhRuntimeProps);
}

Ptr<Node> Agent::FindNode(const Symbol& name) const {
    // A joint of the agent's own skeleton first: the tree walk below meets the nodes of agents
    // attached before the skeleton was built (and their joints) ahead of it.
    if (Node* joint = const_cast<Agent*>(this)->FindJointNode(name))
        return joint;
    return mpNode->FindNode(name);
}

// Null means not attached: either no agent is named or the named one cannot be found. Once the
// agent is found there is always an answer, its root node if nothing closer matches.
Node* Agent::GetAttachNode(const LocationInfo& location, Scene* scene) {
    if (location.mAttachmentAgent.empty())
        return nullptr;
    const Symbol name(location.mAttachmentAgent);
    // An agent in a scene looks for its parent in that scene alone; one without a scene takes the
    // global holder of the name.
    Agent* agent = scene != nullptr ? FindAgentInScene(name, scene, false).Get() : FindAgent(name).Get();
    if (agent == nullptr)
        return nullptr;
    if (location.mAttachmentNode.IsEmpty() || location.mAttachmentNode == agent->GetNode()->GetName())
        return agent->GetNode();
    if (Node* joint = agent->FindJointNode(location.mAttachmentNode))
        return joint;
    // The named node is not a known joint, for instance because the skeleton is not built yet, so
    // the attachment falls back to the root.
    return agent->GetNode();
}

namespace {
// Null until a lookup is installed. Until then FindJointNode answers null, FindNode goes straight
// to the node tree, and GetAttachNode settles for the root node.
Agent::JointNodeLookup gAgentJointNodeLookup = nullptr;
}  // namespace

void Agent::SetJointNodeLookup(JointNodeLookup lookup) { gAgentJointNodeLookup = lookup; }

Node* Agent::FindJointNode(const Symbol& joint) {
    return gAgentJointNodeLookup != nullptr && mpNode != nullptr ? gAgentJointNodeLookup(*this, joint) : nullptr;
}

// ---- Names ----

int32_t Agent::GetScenePriority() const {
    // The lowest possible value, so an agent without a scene never takes a name from a holder, yet
    // can still claim a free one.
    return mpScene != nullptr ? mpScene->mAgentPriority : INT32_MIN;
}

bool Agent::SceneQualifies() const {
    return mpScene == nullptr || mpScene->QualifiesForNames();
}

// Takes the name if it is free or if this agent's scene has strictly greater priority. With a
// holder at 10, a claimant at 10 changes nothing and one at 20 replaces it.
void Agent::ClaimName() {
    if (!mbListed || !SceneQualifies())
        return;
    auto& holders = Lists().mHolders;
    auto it = holders.find(mNameSymbol);
    if (it == holders.end())
        holders.emplace(mNameSymbol, this);
    else if (it->second != this && GetScenePriority() > it->second->GetScenePriority())
        it->second = this;
}

// Hands the name to the best remaining agent, or frees it. It looks the holder up by mNameSymbol,
// so it must run before that changes; otherwise the map keeps a pointer under the old name.
void Agent::ReleaseName() {
    auto& holders = Lists().mHolders;
    auto it = holders.find(mNameSymbol);
    if (it == holders.end() || it->second != this)
        return;
    // The best other agent of the name: greatest priority, the later one on a tie.
    Agent* best = nullptr;
    static const std::vector<Agent*> sNone;
    auto& byName = Lists().mByName;
    auto named = byName.find(mNameSymbol);
    for (Agent* agent : named != byName.end() ? named->second : sNone) {
        // This agent may still be filed under the name at this point, so it has to be passed over
        // by hand.
        if (agent == this || agent->mNameSymbol != mNameSymbol || !agent->SceneQualifies())
            continue;
        // Equal priority replaces the earlier choice, unlike in ClaimName. Agents with priorities
        // 5, 10 and 10 in list order leave the third as holder.
        if (best == nullptr || agent->GetScenePriority() >= best->GetScenePriority())
            best = agent;
    }
    if (best != nullptr)
        it->second = best;
    else
        holders.erase(it);
}

// Lets every listed agent claim again in list order. Present holders keep their names unless an
// agent of greater priority asks.
void Agent::RebuildAgentSet() {
    ++Lists().mRenameCount;
    for (Agent* agent = GetFirst(); agent != nullptr; agent = agent->mpNextAgent)
        agent->ClaimName();
}

// A value unlike the one remembered means names may have changed in between. Creating or
// destroying an agent does not move it; GetLastListSerial shows new agents.
uint64_t Agent::GetRenameCount() {
    return Lists().mRenameCount;
}

void Agent::NoteSceneRenamed() {
    ++Lists().mRenameCount;
}

void Agent::SetName(const String& name) {
    if (mpScene == nullptr) {
        ApplyName(name);
        return;
    }
    // The scene's own agent shares its name with the scene, so renaming it goes through the scene
    // as a whole.
    if (mpScene->GetSceneAgent().Get() == this)
        mpScene->Rename(name);
    else
        mpScene->RenameAgent(mNameSymbol, name);
}

void Agent::ApplyName(const String& name) {
    ++Lists().mRenameCount;
    // Releasing and unfiling both search by the old symbol, so they come before it is replaced;
    // filing and claiming need the new one and come after.
    ReleaseName();
    const Symbol oldName = mNameSymbol;
    UnfileByName();
    mName = name;
    mNameSymbol = Symbol(name);
    FileByName();
    // GetAttachNode compares a location's node name with the root node's name, so the two must
    // change together.
    mpNode->SetName(mNameSymbol);
    ClaimName();
    RenameInAttachedLocations(mpNode.Get(), oldName);
}

void Agent::RenameInAttachedLocations(Node* start, const Symbol& oldName) {
    for (Node* child = start->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        Agent* other = child->GetAgent();
        // The agent's own nodes below its root are its skeleton's joints: agents attached to a
        // joint name this agent too.
        if (other == this)
            RenameInAttachedLocations(child, oldName);
        if (other == nullptr || other == this)
            continue;
        // The location is updated in the attached agent's scene set, the first parent of its
        // runtime set, not in the runtime set itself.
        Handle<PropertySet> sceneSet = other->GetSceneProperties();
        PropertySet* set = sceneSet.GetObject();
        if (set == nullptr)
            continue;
        LocationInfo location = ReadLocation(set);
        // The agent name always changes, the node name only if it meant the root. After renaming
        // Bob to Rob, a hat attached to node Bob names Rob twice, while one on joint head still
        // names head.
        location.mAttachmentAgent = mName;
        if (location.mAttachmentNode == oldName)
            location.mAttachmentNode = mNameSymbol;
        set->SetKeyValue(kLocationInfo, location);
    }
}

// ---- Lists ----

void Agent::LinkAgentList() {
    AgentLists& lists = Lists();
    mpPrevAgent = lists.mpLast;
    if (lists.mpLast != nullptr)
        lists.mpLast->mpNextAgent = this;
    else
        lists.mpFirst = this;
    lists.mpLast = this;
    ++lists.mCount;
    // Must be set before FileByName, which ignores an agent that is not listed.
    mbListed = true;
    mListSerial = ++lists.mLastListSerial;
    FileByName();
}

void Agent::UnlinkAgentList() {
    // Makes a second call harmless, as when the destructor runs after LeaveAgentList.
    if (!mbListed)
        return;
    AgentLists& lists = Lists();
    (mpPrevAgent != nullptr ? mpPrevAgent->mpNextAgent : lists.mpFirst) = mpNextAgent;
    (mpNextAgent != nullptr ? mpNextAgent->mpPrevAgent : lists.mpLast) = mpPrevAgent;
    mpPrevAgent = mpNextAgent = nullptr;
    --lists.mCount;
    // Must come before the flag is cleared, since UnfileByName does nothing for an unlisted agent.
    UnfileByName();
    mbListed = false;
}

void Agent::FileByName() {
    if (!mbListed)
        return;
    std::vector<Agent*>& named = Lists().mByName[mNameSymbol];
    // Keeps agents of one name in list order even after a rename. If serials 3 and 9 are filed and
    // agent 5 takes the name, it goes between them; a new agent has the greatest serial and lands
    // at the end.
    auto later = std::upper_bound(named.begin(), named.end(), mListSerial,
                                  [](uint64_t serial, const Agent* agent) { return serial < agent->mListSerial; });
    named.insert(later, this);
}

void Agent::UnfileByName() {
    if (!mbListed)
        return;
    auto& byName = Lists().mByName;
    auto named = byName.find(mNameSymbol);
    if (named == byName.end())
        return;
    std::erase(named->second, this);
    // Empty lists are removed, so the map has entries just for names in use.
    if (named->second.empty())
        byName.erase(named);
}

// Withdraws the agent from lookups and iteration without destroying it. It stays on the pending
// list if it was there, and it can no longer claim a name.
void Agent::LeaveAgentList() {
    ReleaseName();
    UnlinkAgentList();
}

void Agent::LinkPending() {
    AgentLists& lists = Lists();
    mpPrevPending = lists.mpLastPending;
    if (lists.mpLastPending != nullptr)
        lists.mpLastPending->mpNextPending = this;
    else
        lists.mpFirstPending = this;
    lists.mpLastPending = this;
    ++lists.mPendingCount;
    mbPending = true;
}

void Agent::UnlinkPending() {
    if (!mbPending)
        return;
    AgentLists& lists = Lists();
    (mpPrevPending != nullptr ? mpPrevPending->mpNextPending : lists.mpFirstPending) = mpNextPending;
    (mpNextPending != nullptr ? mpNextPending->mpPrevPending : lists.mpLastPending) = mpPrevPending;
    // The links are cleared, so a loop that unlinks as it goes must read the next agent first.
    mpPrevPending = mpNextPending = nullptr;
    --lists.mPendingCount;
    mbPending = false;
}

Agent* Agent::GetFirst() {
    return Lists().mpFirst;
}

Agent* Agent::GetLast() {
    return Lists().mpLast;
}

uint64_t Agent::GetLastListSerial() {
    return Lists().mLastListSerial;
}

int32_t Agent::GetCount() {
    return Lists().mCount;
}

int32_t Agent::GetPendingCount() {
    return Lists().mPendingCount;
}

Callbacks& Agent::GetAgentDestroyedCallbacks() {
    return Lists().mDestroyedCallbacks;
}

// ---- Property sets ----

void Agent::SetPropertySets(const Handle<PropertySet>& agentProperties, const Handle<PropertySet>& runtimeProperties) {
    mhAgentProps = agentProperties;
    mhRuntimeProps = runtimeProperties;
    if (PropertySet* agentSet = mhAgentProps.GetObject())
        agentSet->SetForward(runtimeProperties);
}

// Relies on the scene set being the first parent of the runtime set; a parent put in front of it
// would be taken for the scene set. The handle is empty if there is no runtime set or it has no
// parents.
Handle<PropertySet> Agent::GetSceneProperties() const {
    PropertySet* runtime = GetRuntimeProperties();
    if (runtime == nullptr || runtime->GetParentList().empty())
        return Handle<PropertySet>();
    return runtime->GetParentList().front().mhParent;
}

std::vector<Handle<PropertySet>> Agent::GetClassPropertyList() const {
    std::vector<Handle<PropertySet>> list;
    PropertySet* sceneSet = GetSceneProperties().GetObject();
    if (sceneSet == nullptr)
        return list;
    for (const PropertySet::ParentInfo& parent : sceneSet->GetParentList()) {
        PropertySet* set = parent.mhParent.GetObject();
        // A parent whose set is not available has no flags to test and is kept in the list;
        // GetClassProperties leaves such handles out.
        if (set == nullptr || !set->mPropertyFlags.Test(kNotClassSetFlags))
            list.push_back(parent.mhParent);
    }
    return list;
}

Set<Handle<PropertySet>> Agent::GetClassProperties() const {
    Set<Handle<PropertySet>> result;
    for (const Handle<PropertySet>& handle : GetClassPropertyList()) {
        if (handle.GetObject() != nullptr)
            result.insert(handle);
    }
    return result;
}

// Walks the runtime set and its ancestors breadth first and answers the last flagged set met, not
// the nearest. If the runtime set's parent A and A's parent B both carry the flag, the answer is
// B. The handle is empty if none does.
Handle<PropertySet> Agent::GetSceneRecordProperties() const {
    Handle<PropertySet> found;
    std::deque<Handle<PropertySet>> queue;
    std::vector<const PropertySet*> seen;
    queue.push_back(mhRuntimeProps);
    while (!queue.empty()) {
        Handle<PropertySet> handle = queue.front();
        queue.pop_front();
        PropertySet* set = handle.GetObject();
        if (set == nullptr)
            continue;
        bool visited = false;
        // A set reached through several parents is handled once, which also ends the walk if the
        // parents form a loop.
        for (const PropertySet* other : seen)
            visited = visited || other == set;
        if (visited)
            continue;
        seen.push_back(set);
        if (set->mPropertyFlags.Test(kRecordSceneSetFlag))
            found = handle;
        for (const PropertySet::ParentInfo& parent : set->GetParentList())
            queue.push_back(parent.mhParent);
    }
    return found;
}

// ---- Visibility ----

namespace {
Agent::HiddenChangedHook spHiddenChangedHook = nullptr;
}  // namespace

void Agent::SetHiddenChangedHook(HiddenChangedHook hook) {
    spHiddenChangedHook = hook;
}

void Agent::SetVisible(bool visible) {
    const bool hidden = !visible;
    if (hidden == mbHidden)
        return;
    // Stored before the scene and the hook are told, so a nested call asking for the same state
    // returns at once.
    mbHidden = hidden;
    if (mpScene != nullptr && mpScene->GetSceneAgent().Get() == this)
        mpScene->SetHidden(hidden);
    if (spHiddenChangedHook != nullptr)
        spHiddenChangedHook(*this, hidden);
}

// Fills in the runtime visibility only if the key is not there yet, so calling it again, as Setup
// does after SetupPendingAgents, leaves a value set meanwhile alone. Without a start value the
// agent is visible.
void Agent::ApplyStartVisibility() {
    PropertySet* runtime = GetRuntimeProperties();
    if (runtime == nullptr || runtime->HasKey(kRuntimeVisible, true))
        return;
    const bool* start = runtime->GetKeyValue<bool>(kStartVisibility);
    const bool visible = start != nullptr ? *start : true;
    runtime->SetKeyValue(kRuntimeVisible, &visible, GetTypeDescription<bool>(), true);
}

// Hides or shows the agents attached below, at any depth, but not this agent itself. A null start
// means the root node.
void Agent::SetAttachedAgentsHidden(bool hidden, Node* start) {
    if (start == nullptr)
        start = mpNode.Get();
    for (Node* node = start->GetFirstChild(); node != nullptr; node = node->GetNextSibling()) {
        Agent* owner = node->GetAgent();
        if (owner != nullptr && owner != this) {
            if (owner->mbHidden != hidden) {
                // Changed before the property is written, so a callback set off by the write that
                // asks for the same state finds nothing to do.
                owner->SetVisible(!hidden);
                if (PropertySet* runtime = owner->GetRuntimeProperties())
                    runtime->SetKeyValue(kRuntimeVisible, !hidden);
            }
            // Goes on even when this agent already had the wanted state, as those attached to it
            // may differ.
            owner->SetAttachedAgentsHidden(hidden, nullptr);
        } else if (owner == this) {
            // The node is one of this agent's own joints, which can carry attached agents too.
            SetAttachedAgentsHidden(hidden, node);
        }
    }
}

// ---- Attachment ----

void Agent::SetAttachment(Node* node, bool keepWorld) {
    PropertySet* runtime = GetRuntimeProperties();
    if (runtime == nullptr)
        return;
    // Only the location is written here; moving the node to its new parent is left to
    // OnLocationInfoChanged.
    LocationInfo location = ReadLocation(runtime);
    Agent* owner = node != nullptr ? node->GetAgent() : nullptr;
    location.mAttachmentAgent = owner != nullptr ? owner->GetName() : String();
    location.mAttachmentNode = node != nullptr ? node->GetName() : Symbol();
    if (keepWorld) {
        const Transform world = mpNode->GetWorldTransform();
        // The local transform that leaves the agent where it stands. Without rotation, an agent at
        // (5,0,0) attached to a node at (2,0,0) gets (3,0,0). Without keepWorld the stored local
        // transform stays and is read relative to the new parent.
        location.mInitialLocalTransform = node != nullptr ? world / node->GetWorldTransform() : world;
    }
    runtime->SetKeyValue(kLocationInfo, location);
    runtime->FlushCallbacks(true);
}

void Agent::OnLocationInfoChanged(const LocationInfo& location) {
    Node* attachNode = GetAttachNode(location, mpScene);
    Node* node = mpNode.Get();
    if (attachNode != node->GetParent()) {
        if (attachNode != nullptr)
            node->AttachTo(attachNode, false, false);
        else
            node->Detach(false, false);
    }
    // Placed after the parent is settled, because the transform is relative to it.
    PlaceNode(node, location);
}

void Agent::AddLocationCallback() {
    PropertySet* props = GetAgentProperties();
    if (props == nullptr)
        return;
    // A temporary used just to match and remove an equal callback, so repeated calls leave one
    // registered instead of adding another each time.
    TypedMethodCallback<Agent, LocationInfo> probe(this, &Agent::OnLocationInfoChanged);
    props->RemoveKeyCallback(kLocationInfo, &probe);
    props->AddKeyCallback(kLocationInfo, new TypedMethodCallback<Agent, LocationInfo>(this, &Agent::OnLocationInfoChanged));
}

void Agent::ApplyLocation() {
    AddLocationCallback();
    const LocationInfo location = ReadLocation(GetRuntimeProperties());
    // Sets the parent and nothing else: the local transform is not applied, and without an
    // attachment the present parent stays.
    if (Node* attachNode = GetAttachNode(location, mpScene))
        mpNode->SetParent(attachNode);
}

// ---- Set-up ----

void Agent::Setup(bool incremental, AgentModuleSetupState* state) {
    // Comes before the callbacks are fired below, so the visibility callback already has a value
    // to work with.
    ApplyStartVisibility();
    PropertySet* props = GetAgentProperties();
    if (props != nullptr) {
        TypedMethodCallback<Agent, bool> probe(this, &Agent::OnVisibleChanged);
        if (!props->HasKeyCallback(kRuntimeVisible, &probe))
            props->AddKeyCallback(kRuntimeVisible, new TypedMethodCallback<Agent, bool>(this, &Agent::OnVisibleChanged));
        props->FireAllKeyCallbacks(this);
    }
    // The full way attaches all modules at once and runs the script callbacks. The incremental way
    // resets the state and attaches the core modules; SetupStep and FinishSetup do the rest, and
    // no script callback runs here.
    if (!incremental) {
        if (props != nullptr)
            AgentModuleAttach::AttachAll(this, *props);
        if (mbRunSetupCallbacks) {
            // RunSetupCallbacks takes a set flag to mean that the callbacks have run, so it is
            // cleared first; the call sets it again.
            mbRunSetupCallbacks = false;
            RunSetupCallbacks();
        }
        return;
    }
    if (state != nullptr)
        *state = AgentModuleSetupState();
    if (props != nullptr)
        AgentModuleAttach::AttachCoreModules(this, *props);
}

bool Agent::SetupStep(AgentModuleSetupState& state) {
    PropertySet* props = GetAgentProperties();
    // An agent without properties has nothing to step through and answers true at once.
    return props == nullptr || AgentModuleAttach::StepRenderable(this, *props, state);
}

void Agent::FinishSetup() {
    if (PropertySet* props = GetAgentProperties())
        AgentModuleAttach::AttachRemainingModules(this, *props);
}

bool Agent::ReleaseStep(int32_t step) {
    return AgentModuleAttach::ReleaseRenderableStep(this, step);
}

void Agent::SetupPendingAgents() {
    AgentLists& lists = Lists();
    if (lists.mbSettingUp || lists.mpFirstPending == nullptr)
        return;
    lists.mbSettingUp = true;
    // A pass of its own, so that scripts run by the first agent's set-up already find the start
    // visibility of the later ones.
    for (Agent* agent = lists.mpFirstPending; agent != nullptr; agent = agent->mpNextPending)
        agent->ApplyStartVisibility();
    // Holds references so that these agents last until the attachment pass below.
    std::vector<Ptr<Agent>> done;
    for (Agent* agent = lists.mpFirstPending; agent != nullptr;) {
        // Read now because UnlinkPending clears the link.
        Agent* next = agent->mpNextPending;
        // An agent whose scene does not qualify stays pending for a later call, but still gets its
        // location callback below.
        if (agent->SceneQualifies()) {
            agent->Setup(false, nullptr);
            agent->UnlinkPending();
            done.push_back(agent);
        }
        if (DeferredCallQueue* queue = DeferredCallQueue::Get())
            queue->Drain(0);
        agent->AddLocationCallback();
        agent = next;
    }
    // Attached only after the whole loop, so an agent can find a joint that another agent's set-up
    // built, whichever of them came first in the list.
    for (const Ptr<Agent>& agent : done) {
        const LocationInfo location = ReadLocation(agent->GetRuntimeProperties());
        if (Node* attachNode = GetAttachNode(location, agent->mpScene))
            agent->mpNode->SetParent(attachNode);
    }
    PropertySet::FlushPendingCallbacks();
    lists.mbSettingUp = false;
    SaveLoadManager::ApplyAgentInfo();  // saved placements of the agents that exist now
}

void Agent::RunSetupCallbacks() {
    lua_State* L = ScriptManager::GetState();
    if (mbRunSetupCallbacks || mpScene == nullptr || L == nullptr)
        return;
    // Set before the scripts run, so a callback that leads back here does not start them again.
    mbRunSetupCallbacks = true;
    // A copy, so callbacks that register others do not disturb the loop.
    const DCArray<int> references = ScriptManager::GetAgentSetupCallbacks();
    for (int reference : references) {
        if (reference == -1)
            continue;
        // The stack height is restored after each callback, so whatever the call leaves behind
        // does not pile up.
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        PushScriptObject(L);
        ScriptManager::PCall(L, 1, 0);
        lua_settop(L, top);
    }
}

void Agent::RerunSetupCallbacks() {
    if (!mbRunSetupCallbacks)
        return;
    // Cleared to get past the check in RunSetupCallbacks. An agent whose flag is not set is left
    // alone.
    mbRunSetupCallbacks = false;
    RunSetupCallbacks();
}

void Agent::PushScriptObject(lua_State* L) {
    ScriptManager::GetOrCreateScriptObject(this, GetTypeDescription<Agent>())->PushTable(L);
}

// ---- Destruction ----

void Agent::DestroyNow(Ptr<Agent>& agent) {
    Agent* doomed = agent.Get();
    // The caller's reference is dropped first, as the object is deleted directly at the end and
    // the Ptr must not touch it afterwards.
    agent = nullptr;
    if (doomed == nullptr)
        return;
    if (doomed->mpScene != nullptr)
        doomed->mpScene->ForgetAgent(doomed);
    doomed->mpNode->DetachChildren(true);
    doomed->mpNode->Detach(true, true);
    // Listeners are called once the node is detached but while the name, properties and node data
    // still exist. The global ones come before the agent's own.
    Lists().mDestroyedCallbacks.Call(doomed, GetTypeDescription<Agent>());
    doomed->mDestroyCallbacks.Call(doomed, GetTypeDescription<Agent>());
    doomed->mpNode->RemoveAllObjData();
    PlaybackController::ProcessPendingAll();
    // Scripts still hold the agent, so its binding is destroyed before it can refer to deleted
    // memory.
    if (doomed->mScriptLockCount > 0) {
        if (ScriptObject* binding = ScriptObject::Find(doomed))
            ScriptManager::DestroyScriptObject(binding);
    }
    if (PropertySet* props = doomed->mhAgentProps.GetObject())
        props->RemoveCallbackFromKeys(doomed, Symbol());
    // The copy keeps the record reachable while the member gives up its lock; with that lock still
    // counted, ReleaseAgentProperties would not unload the set.
    Handle<PropertySet> agentSet(doomed->mhAgentProps);
    doomed->mhAgentProps.Clear();
    ReleaseAgentProperties(agentSet);
    delete doomed;
}

// Builds the modules anew on the same agent; name, property sets and attached agents stay. The
// set-up callbacks run again if the flag is set.
void Agent::Reset(Ptr<Agent>& agent) {
    if (!agent)
        return;
    agent->mpNode->RemoveAllObjData();
    agent->Setup(false, nullptr);
}

Agent::~Agent() {
    if (mpNode)
        mpNode->RemoveAllObjData();
    // Repeats steps DestroyNow may have done in part, so an agent deleted another way also leaves
    // no pointer in the shared lists.
    ReleaseName();
    UnlinkAgentList();
    UnlinkPending();
    if (PropertySet* runtime = mhRuntimeProps.GetObject())
        runtime->RemoveCallbackFromKeys(this, Symbol());
    mhRuntimeProps.Clear();
    mAgentTransientProps.Clear(0);
    mhAgentProps.Clear();
    mpScene = nullptr;
    if (mpNode) {
        // The node is reference counted and can outlive the agent, so its pointer back is cleared.
        mpNode->SetAgent(nullptr);
        mpNode = nullptr;
    }
    mDestroyCallbacks.Clear();
}

// ---- Script access and the type description ----

void Agent::InstallScriptAccess() {
    static bool sInstalled = false;
    if (sInstalled)
        return;
    ScriptManager::AgentAccess access;
    access.mpAgentType = GetTypeDescription<Agent>();
    access.mpGetProperties = &GetAgentPropertiesOf;
    access.mpFindAgent = &FindAgentByName;
    ScriptManager::SetAgentAccess(&access);
    sInstalled = true;
}

// Counts script attachments; DestroyNow looks for a binding only while the count is above zero.
int Agent::MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    ++static_cast<Agent*>(object)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int Agent::MetaOperation_ScriptUnlock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    --static_cast<Agent*>(object)->mScriptLockCount;
    return eMetaOp_Succeed;
}

// The caller passes a String in userData and gets, for example, Agent: Max.
int Agent::MetaOperation_GetName(void* object, MetaClassDescription*, MetaMemberRecord*, void* userData) {
    *static_cast<String*>(userData) = String("Agent: ") + static_cast<Agent*>(object)->mName;
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<Agent*>::Get() {
    return MetaBuildDescription<Agent*>(nullptr);
}

MetaClassDescription* MetaTypeDescriptor<Agent>::Get() {
    return MetaBuildDescription<Agent>([](MetaClassDescription* desc) {
        // Static because the description goes on using these entries after this function returns.
        // The sizes match the entries added below, so a new member or operation needs a larger
        // array.
        static MetaOperationEntry sOps[3];
        static MetaMemberRecord m[10];
        desc->mpLifecycle = &MetaOwnerMadeLifecycle::kTable;  // agents are made by scenes
        MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &Agent::MetaOperation_ScriptLock);
        MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &Agent::MetaOperation_ScriptUnlock);
        MetaAddOperation(desc, sOps[2], eMetaOperation_GetName, &Agent::MetaOperation_GetName);
        using T = Agent;
        MetaMemberList l(desc);
        const auto Pointer = GetTypeDescription<Ptr<PtrBase>>();
        const auto Lock = GetTypeDescription<HandleLock<PropertySet>>();
        l.Add(m[0], "mName", KV_META_OFFSET_OF(T, mName), GetTypeDescription<String>());
        l.Add(m[1], "mNameSymbol", KV_META_OFFSET_OF(T, mNameSymbol), GetTypeDescription<Symbol>());
        l.Add(m[2], "mpNode", KV_META_OFFSET_OF(T, mpNode), Pointer);
        l.Add(m[3], "mpScene", KV_META_OFFSET_OF(T, mpScene), Pointer);
        l.Add(m[4], "mhAgentProps", KV_META_OFFSET_OF(T, mhAgentProps), Lock);
        l.Add(m[5], "mAgentTransientProps", KV_META_OFFSET_OF(T, mAgentTransientProps), GetTypeDescription<PropertySet>());
        l.Add(m[6], "mhRuntimeProps", KV_META_OFFSET_OF(T, mhRuntimeProps), Lock);
        l.Add(m[7], "mbHidden", KV_META_OFFSET_OF(T, mbHidden), GetTypeDescription<bool>());
        l.Add(m[8], "mbReferenced", KV_META_OFFSET_OF(T, mbReferenced), GetTypeDescription<bool>());
        l.Add(m[9], "mScriptLockCount", KV_META_OFFSET_OF(T, mScriptLockCount), GetTypeDescription<int>());
    });
}
