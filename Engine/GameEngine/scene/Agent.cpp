/*
 * Creates agents with their node and property sets, finds them by name, sets them up later and
 * tears them down. Every agent joins one global list and a list of those awaiting set-up, while a
 * map keeps a single holder for each name. Create fills these, SetupPendingAgents gives the
 * waiting agents their visibility and script callbacks, and the destructor takes the agent out of
 * all three. Property lookups run from the agent's own set through its transient set and the
 * runtime set to the scene's properties.
 */
#include "scene/Agent.h"
#include "scene/SaveLoadManager.h"

#include <climits>
#include <map>

#include <lua.hpp>

#include "core/DeferredCallQueue.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "resource/HandleObjectCache.h"
#include "script/ScriptManager.h"
#include "script/ScriptObjectBinding.h"
#include "scene/Scene.h"

namespace {

// The links live in the agents themselves and the map holds plain pointers, so an agent must leave
// all three before its memory goes.
struct AgentLists {
    Agent* mpFirst = nullptr;
    Agent* mpLast = nullptr;
    int32_t mCount = 0;
    Agent* mpFirstPending = nullptr;
    Agent* mpLastPending = nullptr;
    int32_t mPendingCount = 0;
    // The name holders, by name Symbol.
    std::map<Symbol, Agent*> mHolders;
    // Set while SetupPendingAgents walks the list, as the callbacks and deferred calls it runs
    // could call it again.
    bool mbSettingUp = false;
};

// Built at the first call, so it is ready even when used during static initialization.
AgentLists& Lists() {
    static AgentLists sLists;
    return sLists;
}

const Symbol kRuntimeVisible("Runtime: Visible");
const Symbol kStartVisibility("Scene: Start Visibility");
constexpr int32_t kTransientSetFlag = 0x80000;

PropertySet* GetAgentPropertiesOf(Agent* agent) {
    return agent->GetAgentProperties();
}

Agent* FindAgentByName(const Symbol& name) {
    return Agent::FindAgent(name).Get();
}

// "<agent>:<scene>" <kind>, quotation marks included.
Symbol SetName(const String& agent, const Scene* scene, const char* kind) {
    String name("\"");
    name += agent;
    name += ":";
    // Without a scene the colon stays: agent "Door" gives "Door:" inside the quotation marks.
    if (scene != nullptr)
        name += scene->mName;
    name += "\" ";
    name += kind;
    return Symbol(name);
}

Handle<PropertySet> MakeCachedSet(const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<PropertySet>();
    PropertySet* set = new PropertySet();
    Handle<PropertySet> handle(cache->GetTable().AddGeneratedObject(set, GetTypeDescription<PropertySet>(), true, &name));
    // The cache owns the new set only if the handle leads to exactly this object. The returned
    // handle may thus lead to another set or to none, which is why CreateWithProperties tests its
    // object.
    if (handle.GetHandleObjectInfo() == nullptr || handle.GetObject() != set)
        delete set;  // not taken (a record of that name existed, or no memory)
    return handle;
}

}  // namespace

// ---- Creation and lookup ----

Ptr<Agent> Agent::Create(const String& name, Scene* scene, bool runSetupCallbacks) {
    InstallScriptAccess();
    Agent* agent = new Agent();
    if (agent == nullptr)
        return nullptr;
    agent->mName = name;
    // The name symbol and scene must be in place before the node is named and before ClaimName,
    // which looks up the symbol and compares scene priorities.
    agent->mNameSymbol = Symbol(name);
    agent->mpScene = scene;
    agent->mbRunSetupCallbacks = runSetupCallbacks;
    agent->mAgentTransientProps.mPropertyFlags.Set(kTransientSetFlag);
    agent->mpNode = Node::Create();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->SetName(agent->mNameSymbol);
    agent->LinkAgentList();
    agent->LinkPending();
    agent->ClaimName();
    return agent;
}

Ptr<Agent> Agent::CreateWithProperties(const String& name, Scene* scene, const Handle<PropertySet>& sceneProperties,
                                       bool runSetupCallbacks) {
    Ptr<Agent> agent = Create(name, scene, runSetupCallbacks);
    if (!agent)
        return agent;
    Handle<PropertySet> runtime = SaveLoadManager::GetRuntimeProperties(SetName(name, scene, "Runtime Properties"));
    Handle<PropertySet> props = MakeCachedSet(SetName(name, scene, "Agent Properties"));
    // The scene's properties are the last link of the chain. They are attached to the runtime set,
    // not to the agent's, so a value written at run time is found before the scene's.
    if (PropertySet* runtimeSet = runtime.GetObject(); runtimeSet != nullptr && sceneProperties.GetHandleObjectInfo())
        runtimeSet->AddParent(sceneProperties, false, true, false, false);
    agent->mAgentTransientProps.AddParent(runtime, false, true, false, false);
    if (PropertySet* agentSet = props.GetObject())
        agentSet->AddParent(agent->mAgentTransientProps.GetHandle(), false, true, false, false);
    agent->SetPropertySets(props, runtime);
    return agent;
}

Ptr<Agent> Agent::FindAgent(const Symbol& name) {
    auto& holders = Lists().mHolders;
    auto it = holders.find(name);
    return it != holders.end() ? it->second : nullptr;
}

Ptr<Agent> Agent::FindAgentInScene(const Symbol& name, Scene* scene, bool global) {
    if (scene != nullptr) {
        // Walks in creation order, so the earliest match wins, and it also finds agents that do
        // not hold their name. If the scene has no match, `global` allows the name's holder from
        // any scene.
        for (Agent* agent = GetFirst(); agent != nullptr; agent = agent->mpNextAgent) {
            if (agent->mpScene == scene && agent->mNameSymbol == name)
                return agent;
        }
    }
    return global ? FindAgent(name) : nullptr;
}

Ptr<Node> Agent::FindNode(const Symbol& name) const {
    return mpNode->FindNode(name);
}

// ---- Names ----

int32_t Agent::GetScenePriority() const {
    return mpScene != nullptr ? mpScene->mAgentPriority : 0;
}

bool Agent::SceneQualifies() const {
    // An agent without a scene can hold a name, with priority 0.
    return mpScene == nullptr || mpScene->QualifiesForNames();
}

void Agent::ClaimName() {
    if (!SceneQualifies())
        return;
    auto& holders = Lists().mHolders;
    auto it = holders.find(mNameSymbol);
    // A tie leaves the present holder: against priority 10, another 10 changes nothing and 20
    // takes over.
    if (it == holders.end())
        holders.emplace(mNameSymbol, this);
    else if (it->second != this && GetScenePriority() > it->second->GetScenePriority())
        it->second = this;
}

void Agent::ReleaseName() {
    auto& holders = Lists().mHolders;
    auto it = holders.find(mNameSymbol);
    // An agent that is not the holder has nothing to hand on. The map entry belongs to another
    // agent and must stay.
    if (it == holders.end() || it->second != this)
        return;
    // The best other agent of the name: greatest priority, the later one on a tie.
    Agent* best = nullptr;
    for (Agent* agent = GetFirst(); agent != nullptr; agent = agent->mpNextAgent) {
        // The agent itself is skipped because a rename calls this while it is still in the list;
        // the destructor has already unlinked it.
        if (agent == this || agent->mNameSymbol != mNameSymbol || !agent->SceneQualifies())
            continue;
        if (best == nullptr || agent->GetScenePriority() >= best->GetScenePriority())
            best = agent;
    }
    if (best != nullptr)
        it->second = best;
    else
        holders.erase(it);
}

void Agent::RebuildAgentSet() {
    // Names without a holder are filled and holders of lesser priority are replaced; no entry is
    // removed here.
    for (Agent* agent = GetFirst(); agent != nullptr; agent = agent->mpNextAgent)
        agent->ClaimName();
}

void Agent::ApplyName(const String& name) {
    // Must come before the symbol changes, since ReleaseName finds the entry by the old one.
    ReleaseName();
    mName = name;
    mNameSymbol = Symbol(name);
    mpNode->SetName(mNameSymbol);
    ClaimName();
}

// ---- Lists ----

void Agent::LinkAgentList() {
    AgentLists& lists = Lists();
    // Appending keeps the list in creation order, on which FindAgentInScene and the tie rule of
    // ReleaseName depend.
    mpPrevAgent = lists.mpLast;
    if (lists.mpLast != nullptr)
        lists.mpLast->mpNextAgent = this;
    else
        lists.mpFirst = this;
    lists.mpLast = this;
    ++lists.mCount;
}

void Agent::UnlinkAgentList() {
    AgentLists& lists = Lists();
    // No predecessor and not the head means the agent is not in the list, so a second call leaves
    // the links and the count alone.
    if (mpPrevAgent == nullptr && lists.mpFirst != this)
        return;
    (mpPrevAgent != nullptr ? mpPrevAgent->mpNextAgent : lists.mpFirst) = mpNextAgent;
    (mpNextAgent != nullptr ? mpNextAgent->mpPrevAgent : lists.mpLast) = mpPrevAgent;
    mpPrevAgent = mpNextAgent = nullptr;
    --lists.mCount;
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
    // Set-up may already have unlinked the agent by the time the destructor calls this.
    if (!mbPending)
        return;
    AgentLists& lists = Lists();
    (mpPrevPending != nullptr ? mpPrevPending->mpNextPending : lists.mpFirstPending) = mpNextPending;
    (mpNextPending != nullptr ? mpNextPending->mpPrevPending : lists.mpLastPending) = mpPrevPending;
    mpPrevPending = mpNextPending = nullptr;
    --lists.mPendingCount;
    mbPending = false;
}

Agent* Agent::GetFirst() {
    return Lists().mpFirst;
}

int32_t Agent::GetCount() {
    return Lists().mCount;
}

int32_t Agent::GetPendingCount() {
    return Lists().mPendingCount;
}

// ---- Property sets ----

void Agent::SetPropertySets(const Handle<PropertySet>& agentProperties, const Handle<PropertySet>& runtimeProperties) {
    mhAgentProps = agentProperties;
    mhRuntimeProps = runtimeProperties;
}

Handle<PropertySet> Agent::GetSceneProperties() const {
    PropertySet* runtime = GetRuntimeProperties();
    // The scene's properties are taken to be the first parent of the runtime set, so a parent
    // placed before them would be returned instead.
    if (runtime == nullptr || runtime->GetParentList().empty())
        return Handle<PropertySet>();
    return runtime->GetParentList().front().mhParent;
}

// ---- Visibility and set-up ----

void Agent::SetVisible(bool visible) {
    mbHidden = !visible;
}

void Agent::ApplyStartVisibility() {
    PropertySet* runtime = GetRuntimeProperties();
    // A visibility already recorded at run time wins over the scene's start value. Otherwise the
    // start value is written, or true when the scene gives none.
    if (runtime == nullptr || runtime->HasKey(kRuntimeVisible, true))
        return;
    const bool* start = runtime->GetKeyValue<bool>(kStartVisibility);
    const bool visible = start != nullptr ? *start : true;
    runtime->SetKeyValue(kRuntimeVisible, &visible, GetTypeDescription<bool>(), true);
}

void Agent::Setup() {
    // Needed for an agent created while the pending list is being worked through, which the first
    // pass of SetupPendingAgents missed. Where the key exists already it changes nothing.
    ApplyStartVisibility();
    if (PropertySet* props = GetAgentProperties()) {
        if (const bool* visible = props->GetKeyValue<bool>(kRuntimeVisible))
            SetVisible(*visible);
    }
    if (mbRunSetupCallbacks) {
        // The flag has two meanings: before set-up it says callbacks are wanted, afterwards that
        // they have run. It is cleared here because RunSetupCallbacks returns at once when it is
        // set, and sets it again itself.
        mbRunSetupCallbacks = false;
        RunSetupCallbacks();
    }
}

void Agent::SetupPendingAgents() {
    AgentLists& lists = Lists();
    if (lists.mbSettingUp || lists.mpFirstPending == nullptr)
        return;
    lists.mbSettingUp = true;
    // A separate pass, so that every agent waiting at this point has its start visibility before
    // the first script callback can look at it.
    for (Agent* agent = lists.mpFirstPending; agent != nullptr; agent = agent->mpNextPending)
        agent->ApplyStartVisibility();
    for (Agent* agent = lists.mpFirstPending; agent != nullptr;) {
        // Read before UnlinkPending clears the agent's links.
        Agent* next = agent->mpNextPending;
        // Agents whose scene does not qualify stay pending and are tried again at a later call.
        if (agent->SceneQualifies()) {
            agent->Setup();
            agent->UnlinkPending();
        }
        // Drained after each agent, so that calls queued by its set-up run before the next agent's
        // begins.
        if (DeferredCallQueue* queue = DeferredCallQueue::Get())
            queue->Drain(0);
        agent = next;
    }
    lists.mbSettingUp = false;
    SaveLoadManager::ApplyAgentInfo();  // saved placements of the agents that exist now
}

void Agent::RunSetupCallbacks() {
    lua_State* L = ScriptManager::GetState();
    if (mbRunSetupCallbacks || mpScene == nullptr || L == nullptr)
        return;
    // Set before the calls, so that a callback that leads back here does not start the round
    // again. Without a scene or a Lua state it stays clear, and RerunSetupCallbacks then does
    // nothing.
    mbRunSetupCallbacks = true;
    for (int reference : ScriptManager::GetAgentSetupCallbacks()) {
        if (reference == -1)
            continue;
        // The stack height is restored after each callback, whatever the call left behind. The
        // function is pushed first, then the agent as its one argument.
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        PushScriptObject(L);
        ScriptManager::PCall(L, 1, 0);
        lua_settop(L, top);
    }
}

void Agent::RerunSetupCallbacks() {
    // Only agents whose callbacks have run, or are still wanted, get past this test.
    if (!mbRunSetupCallbacks)
        return;
    mbRunSetupCallbacks = false;
    RunSetupCallbacks();
}

void Agent::PushScriptObject(lua_State* L) {
    ScriptManager::GetOrCreateScriptObject(this, GetTypeDescription<Agent>())->PushTable(L);
}

// ---- Destruction ----

void Agent::DestroyNow(Ptr<Agent>& agent) {
    Agent* doomed = agent.Get();
    // The caller's pointer is emptied first; the plain pointer carries the agent through the rest.
    agent = nullptr;
    if (doomed == nullptr)
        return;
    doomed->mpNode->DetachChildren(true);
    doomed->mpNode->Detach(true, true);
    // Called while the agent still has its name, node and property sets, so the callbacks can read
    // them. The node is already out of the hierarchy by then.
    doomed->mDestroyCallbacks.Call(doomed, GetTypeDescription<Agent>());
    doomed->mpNode->RemoveAllObjData();
    // A positive count means scripts are still attached. Their object is destroyed before the
    // agent, or it would refer to freed memory.
    if (doomed->mScriptLockCount > 0) {
        if (ScriptObjectBinding* binding = ScriptObjectBinding::Find(doomed))
            ScriptManager::DestroyScriptObject(binding);
    }
    doomed->mhAgentProps.Clear();
    delete doomed;
}

Agent::~Agent() {
    // DestroyNow has done this already; here it covers an agent deleted in another way.
    if (mpNode)
        mpNode->RemoveAllObjData();
    UnlinkAgentList();
    UnlinkPending();
    ReleaseName();
    mhRuntimeProps.Clear();
    mhAgentProps.Clear();
    mpScene = nullptr;
    if (mpNode) {
        // The node may be held elsewhere and outlive the agent, so its back pointer is cleared
        // before the reference is dropped.
        mpNode->SetAgent(nullptr);
        mpNode = nullptr;
    }
}

// ---- Script access and the type description ----

void Agent::InstallScriptAccess() {
    static bool sInstalled = false;
    // Create calls this for every agent, but the access functions are handed to the script manager
    // once.
    if (sInstalled)
        return;
    ScriptManager::AgentAccess access;
    access.mpAgentType = GetTypeDescription<Agent>();
    access.mpGetProperties = &GetAgentPropertiesOf;
    access.mpFindAgent = &FindAgentByName;
    ScriptManager::SetAgentAccess(&access);
    sInstalled = true;
}

// Counts script attachments; the detach operation takes one off, and DestroyNow reads the total to
// decide whether a script object has to go.
int Agent::MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    ++static_cast<Agent*>(object)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int Agent::MetaOperation_ScriptUnlock(void* object, MetaClassDescription*, MetaMemberRecord*, void*) {
    --static_cast<Agent*>(object)->mScriptLockCount;
    return eMetaOp_Succeed;
}

int Agent::MetaOperation_GetName(void* object, MetaClassDescription*, MetaMemberRecord*, void* userData) {
    *static_cast<String*>(userData) = String("Agent: ") + static_cast<Agent*>(object)->mName;
    return eMetaOp_Succeed;
}

MetaClassDescription* MetaTypeDescriptor<Agent>::Get() {
    return MetaBuildDescription<Agent>([](MetaClassDescription* desc) {
        static MetaOperationEntry sOps[3];
        MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &Agent::MetaOperation_ScriptLock);
        MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &Agent::MetaOperation_ScriptUnlock);
        MetaAddOperation(desc, sOps[2], eMetaOperation_GetName, &Agent::MetaOperation_GetName);
    });
}
