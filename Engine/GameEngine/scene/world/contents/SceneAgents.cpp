// A scene's agent records and the agents built from them: making records, building an agent
// with its chain of property sets, duplicating, queued destruction, renaming, and storing and
// restoring an agent's placement and visibility in its record.
#include <algorithm>

#include <lua.hpp>

#include "core/text/KeySymbols.h"
#include "core/text/SymbolTable.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Agent.h"
#include "scene/world/SaveLoadManager.h"
#include "scene/world/Scene.h"
#include "scene/world/contents/SceneUtilities.h"
#include "script/runtime/ScriptManager.h"

namespace {

constexpr const Symbol& kAgentsLocationInfo = kSymSceneLocationInfo;
constexpr const Symbol& kAgentsStartVisibility = kSymSceneStartVisibility;
constexpr const Symbol& kTransient = kSymSceneTransient;
constexpr const Symbol& kQualitySettings = kSymSceneQualitySettings;
constexpr const Symbol& kIdleAgentRemap = kSymIdleAgentRemap;
constexpr const Symbol& kAgentsRuntimeVisible = kAgentRuntimeVisibleKey;
// The older form of the location.
constexpr const Symbol& kStartPosition = kSymSceneStartPosition;
constexpr const Symbol& kStartQuaternion = kSymSceneStartQuaterion;
constexpr const Symbol& kAttached = kSymSceneAttached;
constexpr const Symbol& kAttachAgent = kSymSceneAttachAgent;
constexpr const Symbol& kAttachNode = kSymSceneAttachNode;

// Property-set flags.
constexpr int32_t kRecordSceneSet = 0x1;
// SetParentProps does not add a set with this flag as a parent; it adds that set's own parents in
// its place.
constexpr int32_t kStandsForParents = 0x2;
// Put on a runtime set by CreateAgent when the scene is kept out of save games or the record is
// transient.
constexpr int32_t kNotSaved = 0x200;
constexpr int32_t kNotClassSet = 0x8010000;

LocationInfo ReadLocation(PropertySet& set) {
    if (const LocationInfo* location = set.GetKeyValue<LocationInfo>(kAgentsLocationInfo))
        return *location;
    return LocationInfo();
}

template <class T>
T ReadOr(PropertySet& set, const Symbol& key, const T& fallback) {
    // A missing key gives the fallback. The value is returned as a copy, so the caller holds no
    // pointer into the set when keys are changed afterwards.
    const T* value = set.GetKeyValue<T>(key);
    return value != nullptr ? *value : fallback;
}

// Older scenes: the five keys of the old location become one "Scene: Location Info".
void ConvertOldLocation(PropertySet& sceneSet) {
    const Symbol oldKeys[] = {kStartPosition, kStartQuaternion, kAttached, kAttachAgent, kAttachNode};
    bool any = false;
    for (const Symbol& key : oldKeys)
        any = any || sceneSet.HasKey(key, true);
    // A location in the new form wins: the old keys are then left where they are and not read.
    if (!any || sceneSet.HasKey(kAgentsLocationInfo, false))
        return;
    // The old values are all read before the loop below removes their keys; the other way round
    // the fallbacks would be stored. The attachment names are taken over only when the attached
    // switch is on, so stale names of an unattached agent are dropped.
    LocationInfo location;
    location.mInitialLocalTransform.mTrans = ReadOr(sceneSet, kStartPosition, Vector3());
    location.mInitialLocalTransform.mRot = ReadOr(sceneSet, kStartQuaternion, Quaternion());
    if (ReadOr(sceneSet, kAttached, false)) {
        location.mAttachmentAgent = ReadOr(sceneSet, kAttachAgent, String());
        location.mAttachmentNode = ReadOr(sceneSet, kAttachNode, Symbol());
    }
    for (const Symbol& key : oldKeys)
        sceneSet.RemoveKey(key);
    sceneSet.SetKeyValue(kAgentsLocationInfo, location);
}

// The class sets among the parents of `set`, without record and other non-class sets.
std::vector<Handle<PropertySet>> ClassParentsOf(PropertySet& set) {
    // A parent whose object is not available cannot be tested and stays in the list, so callers
    // must check the handles they take from it, as DuplicateAgent does for the front one.
    std::vector<Handle<PropertySet>> list;
    for (const PropertySet::ParentInfo& parent : set.GetParentList()) {
        PropertySet* parentSet = parent.mhParent.GetObject();
        if (parentSet == nullptr || !parentSet->mPropertyFlags.Test(kNotClassSet))
            list.push_back(parent.mhParent);
    }
    return list;
}

}  // namespace

// ---- Records ----

void Scene::AgentInfo::SetParentProps(const Handle<PropertySet>& properties) {
    // The old parents go first in any case, so an empty handle leaves the record without parents.
    mAgentSceneProps.ReleaseParentHooks(0);
    PropertySet* given = properties.GetObject();
    if (given == nullptr)
        return;
    if (!given->mPropertyFlags.Test(kStandsForParents)) {
        mAgentSceneProps.AddParent(properties, false, true, false, false);
        return;
    }
    // If the given set has the parents A and B, the record gets A and B directly and no link to
    // the set itself. A flagged set without parents leaves the record with none.
    for (const PropertySet::ParentInfo& parent : given->GetParentList())
        mAgentSceneProps.AddParent(parent.mhParent, false, true, false, false);
}

void Scene::AgentInfo::SetDefaultSceneProps() {
    mAgentSceneProps.SetKeyValue(kAgentsStartVisibility, true);
    mAgentSceneProps.SetKeyValue(kTransient, false);
    mAgentSceneProps.SetKeyValue(kAgentsLocationInfo, LocationInfo());
}

bool Scene::AgentInfo::IsTransient() {
    // A record without the key counts as not transient.
    const bool* transient = mAgentSceneProps.GetKeyValue<bool>(kTransient, true);
    return transient != nullptr && *transient;
}

Scene::AgentInfo* Scene::NewAgentInfo(const String& name) {
    // The caller owns the new record, which is not yet in the scene: it has no agent, no keys set
    // here and no place in the list until LinkAgentInfo. The name and its symbol must stay in
    // step, since lookups go by the symbol.
    auto* info = new AgentInfo();
    info->mAgentName = name;
    info->mAgentNameSymbol = Symbol(name);
    return info;
}

void Scene::LinkAgentInfo(AgentInfo* info) {
    // The list gives the order of records and the map the lookup by name. The map holds one record
    // per name, so linking a second one of the same name would hide the first; CreateAgentInfo
    // looks the name up beforehand.
    mAgentList.AddTail(info);
    mAgentInfosByName[info->mAgentNameSymbol] = info;
}

void Scene::UnlinkAgentInfo(AgentInfo* info) {
    auto found = mAgentInfosByName.find(info->mAgentNameSymbol);
    // The entry is erased only if it points to this record, so that a different record filed under
    // the same name stays reachable.
    if (found != mAgentInfosByName.end() && found->second == info)
        mAgentInfosByName.erase(found);
    // A cursor standing on this record moves on to the next one. That has to happen before the
    // removal, while mpNext still belongs to the list.
    if (mpInfoCursor == info)
        mpInfoCursor = info->mpNext;
    mAgentList.Remove(info);
}

Scene::AgentInfo* Scene::CreateAgentInfo(const String& name, const Handle<PropertySet>& properties,
                                         const Vector3& position, const Quaternion& rotation, bool transient,
                                         bool hidden, const Map<String, String>& idleRemap) {
    if (AgentInfo* existing = FindAgentInfo(Symbol(name))) {
        // A non-transient request for a known name changes nothing; its placement, parents and
        // visibility arguments are ignored. A transient request moves the record and replaces its
        // parents, but it too leaves the start visibility and the idle remap alone.
        if (!transient)
            return existing;
        if (const LocationInfo* location = existing->mAgentSceneProps.GetKeyValue<LocationInfo>(kAgentsLocationInfo)) {
            // Works on a copy so that the attachment agent and node survive; only the transform is
            // replaced.
            LocationInfo moved = *location;
            moved.mInitialLocalTransform = Transform(rotation, position);
            existing->mAgentSceneProps.SetKeyValue(kAgentsLocationInfo, moved);
        }
        existing->mAgentSceneProps.SetKeyValue(kTransient, true);
        existing->SetParentProps(properties);
        return existing;
    }
    AgentInfo* info = NewAgentInfo(name);
    // The defaults come first because the lines below overwrite them with the arguments. The
    // record is linked last, when its keys and parents are complete.
    info->SetDefaultSceneProps();
    LocationInfo location = ReadLocation(info->mAgentSceneProps);
    location.mInitialLocalTransform = Transform(rotation, position);
    info->mAgentSceneProps.SetKeyValue(kAgentsLocationInfo, location);
    info->mAgentSceneProps.SetKeyValue(kTransient, transient);
    info->mAgentSceneProps.SetKeyValue(kAgentsStartVisibility, !hidden);
    if (!idleRemap.empty())
        info->mAgentSceneProps.SetKeyValue(kIdleAgentRemap, idleRemap);
    info->mAgentSceneProps.SetKeyValue(kQualitySettings, AgentQualitySettings());
    info->SetParentProps(properties);
    LinkAgentInfo(info);
    return info;
}

Scene::AgentInfo* Scene::CreateAgentInfoDefault(const String& name, const Handle<PropertySet>& properties) {
    return CreateAgentInfo(name, properties, Vector3(), Quaternion(), false, false, Map<String, String>());
}

// ---- Agents ----

Ptr<Agent> Scene::AgentCreate(const String& name, const Handle<PropertySet>& properties, const Vector3& position,
                              const Quaternion& rotation, bool transient, bool hidden,
                              const Map<String, String>& idleRemap) {
    AgentInfo* info = CreateAgentInfo(name, properties, position, rotation, transient, hidden, idleRemap);
    // A record that already has an agent gives that agent back instead of making a second one. The
    // result is null when the agent could not be made; the record then stays in the scene.
    if (!info->mpAgent)
        CreateAgent(info, true);
    Agent::SetupPendingAgents();
    return info->mpAgent;
}

void Scene::CreateAgent(AgentInfo* info, bool runSetupCallbacks) {
    Ptr<Agent> agent = Agent::Create(info->mAgentName, this, runSetupCallbacks);
    if (!agent)
        return;
    info->mpAgent = agent;
    // Must follow the assignment above, since IndexRecord files the record under info->mpAgent and
    // does nothing more when that is null.
    IndexRecord(info);
    PropertySet& sceneSet = info->mAgentSceneProps;
    sceneSet.mPropertyFlags.Set(kRecordSceneSet);
    Handle<PropertySet> agentProps = Agent::AcquireAgentProperties(info->mAgentName, mName);
    // The sets are chained from child to parent: agent properties, transient properties, runtime
    // properties, the record's scene properties, and above those the class sets given by
    // SetParentProps. If there is no runtime set, the link from the transient to the scene
    // properties is not made here.
    if (PropertySet* agentSet = agentProps.GetObject())
        agentSet->AddParent(agent->GetTransientPropsHandle(), false, true, false, false);
    // A runtime set that the record still holds is used again, which is how state kept by
    // ReleaseRuntimeProps reaches the next agent of the record.
    if (info->mhRuntimeProps.GetObject() == nullptr)
        info->mhRuntimeProps =
            SaveLoadManager::GetRuntimeProperties(
                SymbolTable::Named(Agent::MakeRuntimePropertiesName(info->mAgentName, mName).c_str()));
    PropertySet* runtime = info->mhRuntimeProps.GetObject();
    if (runtime != nullptr) {
        // The runtime set can have served an earlier agent, so its old parents are released before
        // the record's scene set becomes its parent.
        runtime->ReleaseParentHooks(0);
        agent->GetTransientProperties().AddParent(info->mhRuntimeProps, false, true, false, false);
        runtime->AddParent(sceneSet.GetHandle(), false, true, false, false);
    }
    if (info->mhReferenceScene.GetObject() != nullptr) {
        info->AttachReferenceProps();
        agent->SetReferenced(true);
    }
    // Has to run before the location is read further down, so that a record in the old form
    // already has the single location key by then.
    ConvertOldLocation(sceneSet);
    if (runtime != nullptr && ((mSaveFlags & kExcludeFromSaveGames) != 0 || info->IsTransient()))
        runtime->mPropertyFlags.Set(kNotSaved);
    agent->SetPropertySets(agentProps, info->mhRuntimeProps);
    if (runtime != nullptr) {
        if (const LocationInfo* location = runtime->GetKeyValue<LocationInfo>(kAgentsLocationInfo);
            location != nullptr && agent->GetNode()->GetStaticListenerCount() == 0)
            agent->GetNode()->SetLocalTransform(location->mInitialLocalTransform);
    }
    // The agent named like the scene is remembered as the scene agent. The comparison is by
    // symbol, as in the record lookup.
    if (info->mAgentNameSymbol == Symbol(mName))
        mpSceneAgent = agent.Get();
}

Ptr<Agent> Scene::DuplicateAgent(const Ptr<Agent>& source, const String& newName, const String& prefix,
                                 bool withChildren, bool copyKeys, bool keepOtherParents, bool fromReference,
                                 Node* attachNode, lua_State* L, int namingFunctionIndex) {
    if (!mbActive || !source)
        return nullptr;
    String name = newName;
    // The naming function gets the source's name as its one argument and returns one string. If
    // the call fails or gives an empty string, the name is made from the source's name and the
    // prefix below.
    if (name.empty() && L != nullptr && namingFunctionIndex != 0) {
        lua_pushvalue(L, namingFunctionIndex);
        lua_pushstring(L, source->GetName().c_str());
        if (ScriptManager::PCall(L, 1, 1)) {
            name = ScriptManager::ToString(L, -1);
            lua_pop(L, 1);
        }
    }
    if (name.empty())
        name = MakeUniqueAgentName(source->GetName(), prefix);
    if (Agent::FindAgent(Symbol(name)))
        return nullptr;

    std::vector<Handle<PropertySet>> parents = source->GetClassPropertyList();
    Handle<PropertySet> referenceSet;
    // For a referenced agent the class sets are taken from the first record scene set in its class
    // list, the kind CreateAgent marks with kRecordSceneSet. That set is remembered so that its
    // keys can be copied later.
    if (fromReference && source->IsReferenced()) {
        for (const Handle<PropertySet>& handle : parents) {
            PropertySet* set = handle.GetObject();
            if (set != nullptr && set->mPropertyFlags.Test(kRecordSceneSet)) {
                referenceSet = handle;
                parents = ClassParentsOf(*set);
                break;
            }
        }
    }
    if (parents.empty() || parents.front().GetObject() == nullptr)
        return nullptr;
    // The first class set goes through CreateAgentInfo and is copied out before the erase shifts
    // the list. A copy needs at least this one; without it no record is made.
    const Handle<PropertySet> first = parents.front();
    parents.erase(parents.begin());
    if (!keepOtherParents)
        parents.clear();

    // Under an attach node the source's local transform is kept, so the copy sits relative to its
    // new parent as the source does to its own. Without one, the world placement is used.
    Transform placement;
    if (attachNode != nullptr)
        placement = source->GetNode()->GetLocalTransform();
    else
        placement = Transform(source->GetWorldRot(), source->GetWorldPos());
    AgentInfo* info = CreateAgentInfo(name, first, placement.mTrans, placement.mRot, true, false, Map<String, String>());
    PropertySet& sceneSet = info->mAgentSceneProps;
    // The other parents can be added only after CreateAgentInfo, because SetParentProps releases
    // all parents before adding the first.
    for (const Handle<PropertySet>& parent : parents)
        sceneSet.AddParent(parent, false, true, false, false);
    if (copyKeys) {
        if (PropertySet* reference = referenceSet.GetObject())
            sceneSet.ImportFrom(*reference, false, false, Handle<PropertySet>(), true);
        if (PropertySet* sourceScene = source->GetSceneProperties().GetObject())
            sceneSet.ImportFrom(*sourceScene, false, false, Handle<PropertySet>(), true);
        // Set again because the imported keys may include the source's own value, and a duplicate
        // is to stay transient.
        sceneSet.SetKeyValue(kTransient, true);
    }
    LocationInfo location = ReadLocation(sceneSet);
    Agent* attachOwner = attachNode != nullptr ? attachNode->GetAgent() : nullptr;
    // Overwrites the attachment after the import, so that the source's attachment names do not
    // stay in the copy. Without an attach node both become empty.
    location.mAttachmentAgent = attachOwner != nullptr ? attachOwner->GetName() : String();
    location.mAttachmentNode = attachNode != nullptr ? attachNode->GetName() : Symbol();
    sceneSet.SetKeyValue(kAgentsLocationInfo, location);

    if (!info->mpAgent)
        CreateAgent(info, true);
    Agent::SetupPendingAgents();
    Ptr<Agent> copy = info->mpAgent;
    if (withChildren && copy) {
        for (Node* child = source->GetNode()->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            Agent* owner = child->GetAgent();
            // Child nodes of the source itself are skipped; those of other agents are duplicated
            // under the copy's node with generated names. Since withChildren is passed on, their
            // children follow in turn. A child that cannot be duplicated is left out and the
            // others go on.
            if (owner != nullptr && owner != source.Get())
                DuplicateAgent(owner, String(), prefix, withChildren, copyKeys, keepOtherParents, fromReference,
                               copy->GetNode(), L, namingFunctionIndex);
        }
    }
    return copy;
}

// ---- Destruction ----

void Scene::DestroyAgent(const Ptr<Agent>& agent) {
    if (mbRemoving || !agent)
        return;
    // The set tells whether the agent is already queued, so two requests for one agent leave a
    // single entry in the list.
    if (mPendingDeletionSet.insert(agent.Get()).second)
        mPendingDeletions.push_back(agent);
}

void Scene::ProcessAgentDeletions() {
    std::vector<Ptr<Agent>> queue;
    // The queue is moved to a local list, because destroying an agent can queue others or, through
    // ForgetAgent, erase entries from the member list. Requests made meanwhile wait for the next
    // call.
    queue.swap(mPendingDeletions);
    mPendingDeletionSet.clear();
    for (Ptr<Agent>& agent : queue) {
        AgentInfo* info = FindAgentInfo(agent->GetNameSymbol());
        // The name may have no record, or one that holds another agent. In that case the agent
        // alone is destroyed and the record stays.
        if (info == nullptr || info->mpAgent != agent) {
            Agent::DestroyNow(agent);
            continue;
        }
        // Unlinked first, so that a lookup by name during the destruction no longer finds the
        // record; deleted last, because DestroyRecordAgent still works on it.
        UnlinkAgentInfo(info);
        DestroyRecordAgent(info);
        delete info;
    }
}

bool Scene::DeleteAgentInfo(const Symbol& name) {
    AgentInfo* info = FindAgentInfo(name);
    if (info == nullptr)
        return false;
    // Unlike DestroyAgent, this acts at once and also removes a record that has no agent.
    UnlinkAgentInfo(info);
    DestroyRecordAgent(info);
    delete info;
    return true;
}

void Scene::IndexRecord(AgentInfo* info) {
    // Drops the record's former entry first, so a record whose agent is gone ends up unfiled.
    UnindexRecord(info);
    if (info->mpAgent == nullptr)
        return;
    // An agent is made for one record; a record that made another before is filed anew.
    auto [it, added] = mRecordByAgent.emplace(info->mpAgent.Get(), info);
    // The record filed before loses its back links too. Otherwise its own UnindexRecord would
    // later go looking for an entry that is no longer its own.
    if (!added) {
        it->second->mpIndexScene = nullptr;
        it->second->mpIndexedAgent = nullptr;
        it->second = info;
    }
    info->mpIndexScene = this;
    // Kept beside mpAgent because ForgetAgent and DestroyRecordAgent clear mpAgent while the entry
    // still has to be found by its key.
    info->mpIndexedAgent = info->mpAgent.Get();
}

void Scene::UnindexRecord(AgentInfo* info) {
    if (info->mpIndexScene != this)
        return;
    auto it = mRecordByAgent.find(info->mpIndexedAgent);
    if (it != mRecordByAgent.end() && it->second == info)
        mRecordByAgent.erase(it);
    info->mpIndexScene = nullptr;
    info->mpIndexedAgent = nullptr;
}

void Scene::ForgetAgent(const Agent* agent) {
    // Only the record that made the agent holds it.
    if (auto it = mRecordByAgent.find(agent); it != mRecordByAgent.end()) {
        AgentInfo* info = it->second;
        // The record may have been given another agent since it was filed; that one must not be
        // cleared. UnindexRecord works from the stored key, so it can follow the clearing.
        if (info->mpAgent.Get() == agent)
            info->mpAgent = nullptr;
        UnindexRecord(info);
    }
    if (mpSceneAgent == agent)
        mpSceneAgent = nullptr;
    if (mpAudioListenerAgent.Get() == agent)
        mpAudioListenerAgent = nullptr;
    if (mpAudioPlayerOriginAgent.Get() == agent)
        mpAudioPlayerOriginAgent = nullptr;
    mIncrementalAgents.erase(std::remove(mIncrementalAgents.begin(), mIncrementalAgents.end(), agent),
                             mIncrementalAgents.end());
    // The set answers whether the agent is queued at all, which spares the search through the list
    // when it is not.
    if (mPendingDeletionSet.erase(agent) != 0)
        mPendingDeletions.erase(std::remove(mPendingDeletions.begin(), mPendingDeletions.end(), agent),
                                mPendingDeletions.end());
}

void Scene::DestroyRecordAgent(AgentInfo* info) {
    if (!info->mpAgent)
        return;
    if (mpSceneAgent == info->mpAgent.Get())
        mpSceneAgent = nullptr;
    // The local pointer carries the agent on to DestroyNow after the record has let go of it. The
    // runtime set is released last, since what happens to it depends on whether something still
    // locks it.
    Ptr<Agent> agent = info->mpAgent;
    info->mpAgent = nullptr;
    Agent::DestroyNow(agent);
    info->ReleaseRuntimeProps(this);
}

void Scene::AgentInfo::ReleaseRuntimeProps(Scene* scene) {
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (runtime == nullptr)
        return;
    const bool transient = IsTransient();
    if (transient)
        runtime->ClearKeys(true);
    runtime->ReleaseParentHooks(0);
    // While something else locks the set, the record keeps its handle and the set stays, though
    // its parents are already released and a transient record's keys are cleared.
    if (mhRuntimeProps.GetHandleObjectInfo()->GetLockCount() != 0)
        return;
    const bool excluded = scene != nullptr && (scene->GetSaveFlags() & kExcludeFromSaveGames) != 0;
    if (!transient && !excluded) {
        // Keys equal to what the record says hold no game state.
        runtime->AddParent(mAgentSceneProps.GetHandle(), false, true, false, false);
        runtime->RemoveKeysMatchingParents();
        runtime->ReleaseParentHooks(0);
        // What is left is kept, unless it is only the visibility the record starts with. (An
        // empty set holds no state either and goes too.)
        if (runtime->GetKeyMapSize() > 1)
            return;
        if (runtime->GetKeyMapSize() == 1) {
            // With a start visibility of true, a lone runtime visibility of true is dropped, while
            // false is kept as a change made in play. A lone key of another name gives null here
            // and is kept as well.
            const bool* visible = runtime->GetKeyValue<bool>(kAgentsRuntimeVisible, false);
            if (visible == nullptr || *visible != ReadOr(mAgentSceneProps, kAgentsStartVisibility, true))
                return;
        }
    }
    runtime->ClearKeys(true);
    // The handle is copied because the member is cleared before the set is given back.
    Handle<PropertySet> handle = mhRuntimeProps;
    mhRuntimeProps.Clear();
    SaveLoadManager::ReleaseRuntimeProperties(handle);
}

// ---- Names and lookups ----

void Scene::RenameAgent(const Symbol& oldName, const String& newName) {
    AgentInfo* info = FindAgentInfo(oldName);
    if (info == nullptr)
        return;
    // The old entry must go while the record still has its old symbol; after the next lines it
    // could no longer be found from the record.
    mAgentInfosByName.erase(info->mAgentNameSymbol);
    info->mAgentName = newName;
    info->mAgentNameSymbol = Symbol(newName);
    mAgentInfosByName[info->mAgentNameSymbol] = info;
    // The runtime set is stored under a name made from the agent's and the scene's names, and
    // CreateAgent looks it up by such a name, so it is renamed along with the agent.
    if (info->mhRuntimeProps.GetHandleObjectInfo() != nullptr) {
        ResourceAddress address;
        info->mhRuntimeProps.GetObjectAddress(&address);
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            cache->RenameResource(address, Symbol(Agent::MakeRuntimePropertiesName(newName, mName)));
    }
    if (info->mpAgent)
        info->mpAgent->ApplyName(newName);
}

void Scene::Rename(const String& name) {
    // Comes before mName changes, because the scene agent's record is found by the old name.
    // Afterwards both names agree again, which GetSceneAgent relies on.
    RenameAgent(Symbol(mName), name);
    mName = name;
    Agent::NoteSceneRenamed();  // saved placements find agents by their scene's name
}

Ptr<Agent> Scene::GetSceneAgent() const {
    AgentInfo* info = FindAgentInfo(Symbol(mName));
    return info != nullptr ? info->mpAgent : nullptr;
}

Handle<PropertySet> Scene::GetAgentSceneProps(const Symbol& name) {
    AgentInfo* info = FindAgentInfo(name);
    return info != nullptr ? info->mAgentSceneProps.GetHandle() : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentRuntimeProps(const Symbol& name) {
    AgentInfo* info = FindAgentInfo(name);
    return info != nullptr ? info->mhRuntimeProps : Handle<PropertySet>();
}

void Scene::GetAgentNames(Set<String>& names) const {
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext)
        names.insert(info->mAgentName);
}

void Scene::CallAgentSetupCallbacks() {
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        if (info->mpAgent)
            info->mpAgent->RunSetupCallbacks();
    }
}

// ---- Store and restore ----

void Scene::StoreAgentState(const Ptr<Agent>& agent, uint32_t flags) {
    AgentInfo* info = agent ? FindAgentInfo(agent->GetNameSymbol()) : nullptr;
    if (info == nullptr)
        return;
    PropertySet* target = &info->mAgentSceneProps;
    // Any of the top four bits redirects the target to the first parent of the record's set; with
    // no parents the target stays the record itself.
    if ((flags & 0xF0000000u) != 0 && !target->GetParentList().empty())
        target = target->GetParentList().front().mhParent.GetObject();
    if (target == nullptr)
        return;
    if ((flags & 0x1u) != 0) {
        target->GetLocalKeyInfo(kAgentsLocationInfo);
        if (PropertySet* runtime = info->mhRuntimeProps.GetObject()) {
            if (const LocationInfo* location = runtime->GetKeyValue<LocationInfo>(kAgentsLocationInfo)) {
                // Starts from the runtime location, so the attachment stays as it is in play, and
                // replaces just the transform with the node's present one.
                LocationInfo stored = *location;
                stored.mInitialLocalTransform = agent->GetNode()->GetLocalTransform();
                info->mAgentSceneProps.SetKeyValue(kAgentsLocationInfo, stored);
            }
        }
    }
    if ((flags & 0x2u) != 0) {
        target->GetLocalKeyInfo(kAgentsStartVisibility);
        target->SetKeyValue(kAgentsStartVisibility, !agent->IsHidden());
    }
}

void Scene::RestoreAgentState(const Ptr<Agent>& agent, uint32_t flags) {
    AgentInfo* info = agent ? FindAgentInfo(agent->GetNameSymbol()) : nullptr;
    if (info == nullptr)
        return;
    // True exactly when one of the top four bits is set, for example for 0x10000001. The values
    // are then read from the record of the same name in the reference scene, while they are still
    // written to the given agent.
    if (flags > 0x0FFFFFFFu) {
        Scene* reference = info->mhReferenceScene.GetObject();
        if (reference == nullptr)
            return;
        info = reference->FindAgentInfo(agent->GetNameSymbol());
        if (info == nullptr)
            return;
    }
    if ((flags & 0x1u) != 0) {
        if (PropertySet* runtime = agent->GetRuntimeProperties()) {
            runtime->SetKeyValue(kAgentsLocationInfo, ReadLocation(info->mAgentSceneProps));
            runtime->FlushCallbacks(true);
        }
    }
    if ((flags & 0x2u) != 0) {
        // The start visibility becomes the runtime visibility; a record without the key counts as
        // visible.
        if (PropertySet* props = agent->GetAgentProperties())
            props->SetKeyValue(kAgentsRuntimeVisible, ReadOr(info->mAgentSceneProps, kAgentsStartVisibility, true));
    }
}

void Scene::RestoreAllAgentStates(uint32_t flags) {
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        if (info->mpAgent)
            RestoreAgentState(info->mpAgent, flags);
    }
}

void Scene::MoveAgentInfoBefore(const String& name, const String& otherName) {
    AgentInfo* info = FindAgentInfo(Symbol(name));
    if (info == nullptr)
        return;
    AgentInfo* other = mAgentList.GetFirst();
    while (other != nullptr && other->mAgentName != otherName)
        other = other->mpNext;
    if (other == nullptr || other == info)
        return;
    // Only the order changes: with A, B, C, moving C before A gives C, A, B. The name map is not
    // touched, so the record is taken straight out of the list and not through UnlinkAgentInfo.
    mAgentList.Remove(info);
    mAgentList.InsertBefore(info, other);
}
