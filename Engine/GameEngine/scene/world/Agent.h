#pragma once
// An agent: a named object of a scene. It owns one scene-graph node that places it in the
// world and sees its settings through a chain of property sets, searched from the leaf: the
// agent set ("<agent>:<scene>" Agent Properties), the transient set (never saved), the
// runtime set ("<agent>:<scene>" Runtime Properties) and the scene set of its record with
// the class and module sets that the scene file names.
//
// Every live agent is on the agent list in creation order; new agents wait on the pending
// list until they are set up. One agent per name holds the name: FindAgent answers it. Of
// two agents with the same name in scenes that qualify, the one whose scene has the greater
// agent priority holds it, the earlier one on a tie. Main thread only.
#include <cstdint>
#include <vector>

#include "containers/Set.h"
#include "core/callbacks/Callbacks.h"
#include "core/memory/ClassPool.h"
#include "core/memory/Prefetch.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/transforms/Transform.h"
#include "core/base/WeakPtr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"

class Scene;
struct AgentModuleSetupState;

// The key of an agent's current visibility, in its runtime set.
inline constexpr Symbol kAgentRuntimeVisibleKey{"Runtime: Visible"};

class Agent : public WeakPointerID {
    KV_POOLED_CLASS(Agent, "Agent")
public:
    // A new agent named `name` in `scene`, with its node, on the agent and pending lists; it
    // takes the name when its scene qualifies and outranks the current holder. With
    // `runSetupCallbacks` its set-up runs the scripts' agent set-up callbacks.
    static Ptr<Agent> Create(const String& name, Scene* scene, bool runSetupCallbacks);

    // The agent property set "<agent>:<scene>" Agent Properties in the handle cache: found or
    // made, emptied, marked as an agent set and kept from purging.
    static Handle<PropertySet> AcquireAgentProperties(const String& agentName, const String& sceneName);
    // Gives such a set back: forwarding dropped, emptied, purgeable, unloaded when it may be
    // and dropped from the cache when nothing else holds it. Empties `handle`.
    static void ReleaseAgentProperties(Handle<PropertySet>& handle);
    // "<agent>:<scene>" followed by " Agent Properties" or " Runtime Properties".
    static String MakeAgentPropertiesName(const String& agentName, const String& sceneName);
    static String MakeRuntimePropertiesName(const String& agentName, const String& sceneName);

    // The agent holding `name`, or null.
    static Ptr<Agent> FindAgent(const Symbol& name);
    // The listed agents named `name`, in list order (none: empty), from the index by name.
    static const std::vector<Agent*>& GetListedAgents(const Symbol& name);
    // The agent of `scene`'s record named `name`; else, with `global`, the name holder.
    static Ptr<Agent> FindAgentInScene(const Symbol& name, Scene* scene, bool global);

    Vector3 GetWorldPos() const { return mpNode->GetWorldPosition(); }
    Quaternion GetWorldRot() const { return mpNode->GetWorldRot(); }
    Transform GetWorldTransform() const { return mpNode->GetWorldTransform(); }
    // The joint `name` of the agent's own skeleton, else the node named `name` from the agent's
    // node (depth-first), or null.
    Ptr<Node> FindNode(const Symbol& name) const;

    // Stores the agent and runtime set handles (one lock each) and makes the agent set
    // forward its writes to the runtime set.
    void SetPropertySets(const Handle<PropertySet>& agentProperties, const Handle<PropertySet>& runtimeProperties);
    PropertySet* GetAgentProperties() const { return mhAgentProps.GetObject(); }
    const Handle<PropertySet>& GetAgentPropertiesHandle() const { return mhAgentProps; }
    PropertySet* GetRuntimeProperties() const { return mhRuntimeProps.GetObject(); }
    const Handle<PropertySet>& GetRuntimePropertiesHandle() const { return mhRuntimeProps; }
    PropertySet& GetTransientProperties() { return mAgentTransientProps; }
    // The transient set's handle (an anonymous record made on first request).
    Handle<PropertySet> GetTransientPropsHandle() { return mAgentTransientProps.GetHandle(); }
    // The first parent of the runtime set.
    Handle<PropertySet> GetSceneProperties() const;
    // The parents of the scene set that are class sets (none of the flags 0x8010000), as a
    // set and in parent order (the list keeps parents that cannot be loaded).
    Set<Handle<PropertySet>> GetClassProperties() const;
    std::vector<Handle<PropertySet>> GetClassPropertyList() const;
    // Breadth-first from the runtime set: the last set met that marks a record's scene set.
    Handle<PropertySet> GetSceneRecordProperties() const;

    // Script renaming: the scene agent renames its scene; others rename their record.
    void SetName(const String& name);
    // Renames the agent: the name passes to the best other agent of the old name, and this
    // agent takes the new name unless a holder of a higher-priority scene keeps it.
    void ApplyName(const String& name);
    // Key callback of "Runtime: Visible": stores the hidden flag; the scene agent hides or
    // shows its scene.
    void SetVisible(bool visible);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    // Told whenever an agent's hidden flag changes (the walk animator of the animation area
    // listens). One hook; null for none.
    using HiddenChangedHook = void (*)(Agent& agent, bool hidden);
    static void SetHiddenChangedHook(HiddenChangedHook hook);
    // Writes "Runtime: Visible" from "Scene: Start Visibility" (default true) unless a value
    // exists already.
    void ApplyStartVisibility();
    // Hides or shows the other agents attached below `start` (the agent's node by default).
    void SetAttachedAgentsHidden(bool hidden, Node* start = nullptr);

    // Attaches the agent to `node` (null: detaches it) through "Scene: Location Info" of the
    // runtime set; with `keepWorld` the agent stays where it is in the world.
    void SetAttachment(Node* node, bool keepWorld);
    void Detach(bool keepWorld) { SetAttachment(nullptr, keepWorld); }
    // Key callback of "Scene: Location Info": re-parents and places the node.
    void OnLocationInfoChanged(const LocationInfo& location);
    // The node that `location` names: the agent of that name (in `scene`'s records, or among
    // all agents without a scene), its joint of that name when it has one, else its node.
    static Node* GetAttachNode(const LocationInfo& location, Scene* scene);
    // The node of the agent's joint `joint`, its pose brought up to date for this frame; null
    // when the agent has no such joint. Skeletons live above this layer: the animation area
    // installs the lookup (SetJointNodeLookup) when it starts.
    Node* FindJointNode(const Symbol& joint);
    using JointNodeLookup = Node* (*)(Agent& agent, const Symbol& joint);
    static void SetJointNodeLookup(JointNodeLookup lookup);

    // Sets up every pending agent whose scene qualifies: start visibility, visibility, its
    // modules, the set-up callbacks; then each is attached where its location says.
    // Re-entry does nothing.
    static void SetupPendingAgents();
    // Start visibility, the visibility callback, the agent's key callbacks fired once; then
    // all modules and the set-up callbacks, or (incremental) the core modules only.
    void Setup(bool incremental, AgentModuleSetupState* state);
    // One staged step of the module set-up; true when done.
    bool SetupStep(AgentModuleSetupState& state);
    // The closing module pass of a staged set-up.
    void FinishSetup();
    // Re-adds the location callback and attaches the node where the location says.
    void ApplyLocation();
    // One step of releasing the agent's mesh during a staged close (the renderable module's
    // release step, AgentModuleAttach::ReleaseRenderableStep); true when done.
    bool ReleaseStep(int32_t step);
    // Calls each script set-up function with the agent's script table, once per agent.
    void RunSetupCallbacks();
    void RerunSetupCallbacks();

    // Detaches the node (other agents' nodes below move to its parent), runs the destroy
    // callbacks, removes the modules, releases the script object and the property sets and
    // deletes the agent; clears `agent`.
    static void DestroyNow(Ptr<Agent>& agent);
    // Removes every module and sets the agent up again at once.
    static void Reset(Ptr<Agent>& agent);
    // Callbacks called with (agent, type of Agent) for every agent destroyed.
    static Callbacks& GetAgentDestroyedCallbacks();

    // The script wrapper of the agent, created when absent.
    void PushScriptObject(struct lua_State* L);

    const String& GetName() const { return mName; }
    const Symbol& GetNameSymbol() const { return mNameSymbol; }
    Node* GetNode() const { return mpNode.Get(); }
    Scene* GetScene() const { return mpScene; }
    bool IsHidden() const { return mbHidden; }
    bool IsReferenced() const { return mbReferenced; }
    void SetReferenced(bool referenced) { mbReferenced = referenced; }
    int32_t GetScriptLockCount() const { return mScriptLockCount; }
    Callbacks& GetDestroyCallbacks() { return mDestroyCallbacks; }

    // The agent list, in creation order.
    static Agent* GetFirst();
    Agent* GetNext() const { return mpNextAgent; }
    static Agent* GetLast();
    Agent* GetPrev() const { return mpPrevAgent; }
    // The agent's place in the list's order (larger for later agents), and the place of the
    // last agent listed so far (0: none yet): the agents listed since a moment are the list's
    // tail of larger places.
    uint64_t GetListSerial() const { return mListSerial; }
    static uint64_t GetLastListSerial();
    // Counts the changes after which an agent listed before may answer a name, or a scene
    // name, that it did not: agents and scenes renamed, the name holders given again.
    static uint64_t GetRenameCount();
    // A scene took a new name (counted by GetRenameCount).
    static void NoteSceneRenamed();
    // Asks the caches for what a frame's walks read of the agent first (its node and scene,
    // its runtime properties and hidden flag), a few agents ahead of its turn.
    void PrefetchFrameFields() const;
    // In a walk at `index` of a snapshot of `count` holders of an agent (`mpAgent`): asks for
    // the holder a few places ahead and for the agent of a nearer one, so that their misses
    // overlap the updates before them. Only while every holder of the snapshot lives: the
    // nearer one is read.
    template <class Holder>
    static void PrefetchWalkAhead(const Holder* const* list, int32_t index, int32_t count) {
        constexpr int32_t kFar = 8;
        constexpr int32_t kNear = 4;
        if (index + kFar < count)
            PrefetchForRead(&list[index + kFar]->mpAgent);
        if (index + kNear < count)
            if (const Agent* agent = list[index + kNear]->mpAgent.Get())
                agent->PrefetchFrameFields();
    }
    static int32_t GetCount();
    static int32_t GetPendingCount();
    // Takes the agent out of the agent list (a scene closing step by step) so that its name
    // can only pass to agents of other scenes.
    void LeaveAgentList();
    // Takes the agent out of the pending set-up list (a scene opening step by step sets it
    // up itself).
    void LeavePending() { UnlinkPending(); }
    // Walks the agent list and gives every unheld name to its best agent.
    static void RebuildAgentSet();
    // Installs what script-object access needs of agents (done on first use of Create).
    static void InstallScriptAccess();

    // The description lists the private members.
    friend struct MetaTypeDescriptor<Agent>;

    // The reference count behind Ptr<Agent> counts nothing: agents die by DestroyNow.
    friend void PtrModifyRefCount(Agent*, int) {}

    // Meta operations: 18 and 19 count the script wrappers, 24 gives "Agent: <name>".
    static int MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberRecord*, void*);
    static int MetaOperation_ScriptUnlock(void* object, MetaClassDescription*, MetaMemberRecord*, void*);
    static int MetaOperation_GetName(void* object, MetaClassDescription*, MetaMemberRecord*, void* userData);

private:
    Agent() = default;
    ~Agent() override;
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    void LinkAgentList();
    void UnlinkAgentList();
    // The listed agents of each name, in list order, for the choice of a name's next holder.
    void FileByName();
    void UnfileByName();
    void LinkPending();
    void UnlinkPending();
    // Gives up the name when holding it; the best other agent of that name takes it.
    void ReleaseName();
    // Takes the name when unheld or held by an agent of a lower-priority scene.
    void ClaimName();
    int32_t GetScenePriority() const;
    bool SceneQualifies() const;
    void OnVisibleChanged(const bool& visible) { SetVisible(visible); }
    void AddLocationCallback();
    // Rewrites "Scene: Location Info" of the agents attached below `start` after a rename.
    void RenameInAttachedLocations(Node* start, const Symbol& oldName);

    Agent* mpPrevAgent = nullptr;
    Agent* mpNextAgent = nullptr;
    Agent* mpPrevPending = nullptr;
    Agent* mpNextPending = nullptr;
    bool mbPending = false;
    bool mbListed = false;
    uint64_t mListSerial = 0;  // the list's order: larger for later agents
    Callbacks mDestroyCallbacks;
    String mName;
    Symbol mNameSymbol;
    Ptr<Node> mpNode;
    Scene* mpScene = nullptr;
    HandleLock<PropertySet> mhAgentProps;
    PropertySet mAgentTransientProps;
    HandleLock<PropertySet> mhRuntimeProps;
    bool mbHidden = false;
    bool mbReferenced = false;
    bool mbRunSetupCallbacks = false;
    int32_t mScriptLockCount = 0;
};

KV_META_CLASS_NAME(Agent)
KV_META_DECLARE_TYPE(Agent)
// Plain, non-owning pointers as the elements of working lists (List<Agent*>).
KV_META_DECLARE_TYPE(Agent*)
