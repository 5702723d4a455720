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

#include "core/Callbacks.h"
#include "core/ClassPool.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/WeakPtr.h"
#include "meta/TypeDescription.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Node.h"

class Scene;

class Agent : public WeakPointerID {
    KV_POOLED_CLASS(Agent, "Agent")
public:
    // A new agent named `name` in `scene`, with its node, on the agent and pending lists; it
    // takes the name when its scene qualifies and outranks the current holder. With
    // `runSetupCallbacks` its set-up runs the scripts' agent set-up callbacks.
    static Ptr<Agent> Create(const String& name, Scene* scene, bool runSetupCallbacks);
    // Create, then the property-set chain over `sceneProperties` (the record's scene set):
    // the runtime and agent sets are made in the handle cache under their names.
    static Ptr<Agent> CreateWithProperties(const String& name, Scene* scene, const Handle<PropertySet>& sceneProperties,
                                           bool runSetupCallbacks);

    // The agent holding `name`, or null.
    static Ptr<Agent> FindAgent(const Symbol& name);
    // The agent named `name` in `scene`; with `global`, else the name holder.
    static Ptr<Agent> FindAgentInScene(const Symbol& name, Scene* scene, bool global);

    Vector3 GetWorldPos() const { return mpNode->GetWorldPosition(); }
    Quaternion GetWorldRot() const { return mpNode->GetWorldRot(); }
    Transform GetWorldTransform() const { return mpNode->GetWorldTransform(); }
    // The node named `name` below the agent's node (depth-first), or null.
    Ptr<Node> FindNode(const Symbol& name) const;

    // Stores the agent and runtime set handles (one lock each).
    void SetPropertySets(const Handle<PropertySet>& agentProperties, const Handle<PropertySet>& runtimeProperties);
    PropertySet* GetAgentProperties() const { return mhAgentProps.GetObject(); }
    const Handle<PropertySet>& GetAgentPropertiesHandle() const { return mhAgentProps; }
    PropertySet* GetRuntimeProperties() const { return mhRuntimeProps.GetObject(); }
    PropertySet& GetTransientProperties() { return mAgentTransientProps; }
    // The first parent of the runtime set.
    Handle<PropertySet> GetSceneProperties() const;

    // Renames the agent: the name passes to the best other agent of the old name, and this
    // agent takes the new name unless a holder of a higher-priority scene keeps it.
    void ApplyName(const String& name);
    // "Runtime: Visible" as hidden: stored, nothing else while nothing shows agents.
    void SetVisible(bool visible);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    // Writes "Runtime: Visible" from "Scene: Start Visibility" (default true) unless a value
    // exists already.
    void ApplyStartVisibility();

    // Sets up every pending agent whose scene qualifies: start visibility, visibility, the
    // set-up callbacks. Re-entry does nothing.
    static void SetupPendingAgents();
    void Setup();
    // Calls each script set-up function with the agent's script table, once per agent.
    void RunSetupCallbacks();
    void RerunSetupCallbacks();

    // Detaches the node (other agents' nodes below move to its parent), runs the destroy
    // callbacks, removes the modules, releases the script object and the property sets and
    // deletes the agent; clears `agent`.
    static void DestroyNow(Ptr<Agent>& agent);

    // The script wrapper of the agent, created when absent.
    void PushScriptObject(struct lua_State* L);

    const String& GetName() const { return mName; }
    const Symbol& GetNameSymbol() const { return mNameSymbol; }
    Node* GetNode() const { return mpNode.Get(); }
    Scene* GetScene() const { return mpScene; }
    bool IsHidden() const { return mbHidden; }
    int32_t GetScriptLockCount() const { return mScriptLockCount; }
    Callbacks& GetDestroyCallbacks() { return mDestroyCallbacks; }

    // The agent list, in creation order.
    static Agent* GetFirst();
    Agent* GetNext() const { return mpNextAgent; }
    static int32_t GetCount();
    static int32_t GetPendingCount();
    // Walks the agent list and gives every unheld name to its best agent.
    static void RebuildAgentSet();
    // Installs what script-object access needs of agents (done on first use of Create).
    static void InstallScriptAccess();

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
    void LinkPending();
    void UnlinkPending();
    // Gives up the name when holding it; the best other agent of that name takes it.
    void ReleaseName();
    // Takes the name when unheld or held by an agent of a lower-priority scene.
    void ClaimName();
    int32_t GetScenePriority() const;
    bool SceneQualifies() const;

    Agent* mpPrevAgent = nullptr;
    Agent* mpNextAgent = nullptr;
    Agent* mpPrevPending = nullptr;
    Agent* mpNextPending = nullptr;
    bool mbPending = false;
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
