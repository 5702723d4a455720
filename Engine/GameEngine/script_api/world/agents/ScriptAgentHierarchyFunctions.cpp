#include "script_api/world/agents/ScriptAgentHierarchyFunctions.h"

#include <lua.hpp>


#include "scene/world/Agent.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"

namespace {

int HierarchyNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// The keep-world flag: true unless argument `index` is given and false.
bool HierarchyKeepWorld(lua_State* L, int index) {
    return lua_gettop(L) < index || lua_toboolean(L, index) != 0;
}

// The first child node of the agent's root node owned by another agent.
Node* HierarchyFirstChild(Agent* agent) {
    for (Node* child = agent->GetNode()->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetAgent() != nullptr && child->GetAgent() != agent)
            return child;
    }
    return nullptr;
}

// The agent owning the node the agent's root node hangs from; null at the top.
Agent* HierarchyParentAgent(Agent* agent) {
    Node* parent = agent->GetNode() != nullptr ? agent->GetNode()->GetParent() : nullptr;
    return parent != nullptr ? parent->GetAgent() : nullptr;
}

}  // namespace

// AgentAttach(agent, parent agent, [keep world = true]).
int ScriptAgentHierarchyFunctions::AgentAttach(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentAttach");
    Agent* parent = ScriptAgentArguments::ToAgent(L, 2, "AgentAttach");
    const bool keepWorld = HierarchyKeepWorld(L, 3);
    lua_settop(L, 0);
    if (agent != nullptr && parent != nullptr && agent != parent)
        agent->SetAttachment(parent->GetNode(), keepWorld);
    return 0;
}

// AgentAttachToNode(agent, parent agent, node name, [keep world = true]): the node is a joint of
// the parent's skeleton, else a node of that name in the parent's node tree.
int ScriptAgentHierarchyFunctions::AgentAttachToNode(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentAttachToNode");
    Agent* parent = ScriptAgentArguments::ToAgent(L, 2, "AgentAttachToNode");
    const Symbol name = ScriptManager::ToSymbol(L, 3);
    const bool keepWorld = HierarchyKeepWorld(L, 4);
    const String described = ScriptManager::ToString(L, 3);
    lua_settop(L, 0);
    if (agent == nullptr || parent == nullptr || agent == parent)
        return 0;
    Node* node = parent->FindJointNode(name);
    Ptr<Node> found;
    if (node == nullptr) {
        found = parent->FindNode(name);
        node = found.Get();
    }
    if (node == nullptr) {
        ScriptManager::Report("ScriptError", "AgentAttachToNode: agent %s has no node %s\n", parent->GetName().c_str(),
                              described.c_str());
        return 0;
    }
    agent->SetAttachment(node, keepWorld);
    return 0;
}

// AgentDetach(agent, [keep world = true]).
int ScriptAgentHierarchyFunctions::AgentDetach(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentDetach");
    const bool keepWorld = HierarchyKeepWorld(L, 2);
    lua_settop(L, 0);
    if (agent != nullptr)
        agent->Detach(keepWorld);
    return 0;
}

// AgentIsAncestor(agent, other) -> whether `other` is a parent, grandparent... of the agent.
int ScriptAgentHierarchyFunctions::AgentIsAncestor(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentIsAncestor");
    Agent* other = ScriptAgentArguments::ToAgent(L, 2, "AgentIsAncestor");
    if (agent == nullptr || other == nullptr)
        return HierarchyNil(L);
    Agent* owner = HierarchyParentAgent(agent);
    for (int level = 0; owner != nullptr && owner != other && level < kMaxAncestorLevels; ++level)
        owner = HierarchyParentAgent(owner);
    return ScriptAgentArguments::AnswerBoolean(L, owner == other);
}

// AgentGetParent(agent) -> the agent owning the node the agent hangs from; nil at the top, and
// no value at all when that node belongs to no agent.
int ScriptAgentHierarchyFunctions::AgentGetParent(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetParent");
    Node* parent = agent != nullptr && agent->GetNode() != nullptr ? agent->GetNode()->GetParent() : nullptr;
    if (parent != nullptr && parent->GetAgent() == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    return ScriptAgentArguments::AnswerAgent(L, parent != nullptr ? parent->GetAgent() : nullptr);
}

// AgentGetParentNode(agent) -> the name (a Symbol) of the node the agent hangs from, or nil.
int ScriptAgentHierarchyFunctions::AgentGetParentNode(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetParentNode");
    Node* parent = agent != nullptr ? agent->GetNode()->GetParent() : nullptr;
    if (parent == nullptr)
        return HierarchyNil(L);
    lua_settop(L, 0);
    ScriptManager::PushSymbol(L, parent->GetName());
    return 1;
}

int ScriptAgentHierarchyFunctions::AgentHasChild(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentHasChild");
    if (agent == nullptr)
        return HierarchyNil(L);
    return ScriptAgentArguments::AnswerBoolean(L, HierarchyFirstChild(agent) != nullptr);
}

int ScriptAgentHierarchyFunctions::AgentGetChild(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetChild");
    Node* child = agent != nullptr ? HierarchyFirstChild(agent) : nullptr;
    return ScriptAgentArguments::AnswerAgent(L, child != nullptr ? child->GetAgent() : nullptr);
}

// AgentGetChildren(agent) -> the agents hanging from the agent's root node, in child order.
int ScriptAgentHierarchyFunctions::AgentGetChildren(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetChildren");
    if (agent == nullptr)
        return HierarchyNil(L);
    lua_settop(L, 0);
    lua_newtable(L);
    int index = 1;
    for (Node* child = agent->GetNode()->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetAgent() == nullptr || child->GetAgent() == agent)
            continue;
        child->GetAgent()->PushScriptObject(L);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// AgentGetAttachments(agent) -> every agent attached anywhere in the agent's own node tree
// (its joints included), breadth first: the walk appends the children of each of the agent's
// own nodes to a working list of nodes and gathers the agents of the others.
int ScriptAgentHierarchyFunctions::AgentGetAttachments(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentGetAttachments");
    if (agent == nullptr || agent->GetNode() == nullptr)
        return HierarchyNil(L);
    List<Node*> nodes;
    nodes.push_back(agent->GetNode());
    List<Agent*> attached;
    for (Node* node : nodes) {
        Agent* owner = node->GetAgent();
        if (owner == agent)
            node->AppendChildren(nodes);
        else if (owner != nullptr)
            attached.push_back(owner);
    }
    lua_settop(L, 0);
    lua_createtable(L, static_cast<int>(attached.size()), 0);
    int index = 1;
    for (Agent* other : attached) {
        other->PushScriptObject(L);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// AgentHasNode(agent, joint name) -> whether the agent's skeleton has the joint.
int ScriptAgentHierarchyFunctions::AgentHasNode(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentHasNode");
    const bool named = ScriptAgentArguments::IsJointName(L, 2);
    const Symbol name = named ? Symbol(lua_tostring(L, 2)) : Symbol();
    return ScriptAgentArguments::AnswerBoolean(L, agent != nullptr && named && agent->FindJointNode(name) != nullptr);
}

// AgentInsert(agent, other): nothing when either is missing or the other agent's scene holds
// no record of the agent's name.
int ScriptAgentHierarchyFunctions::AgentInsert(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentInsert");
    Agent* other = ScriptAgentArguments::ToAgent(L, 2, "AgentInsert");
    lua_settop(L, 0);
    if (agent != nullptr && other != nullptr && other->GetScene() != nullptr)
        other->GetScene()->MoveAgentInfoBefore(agent->GetName(), other->GetName());
    return 0;
}
