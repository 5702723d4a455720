#pragma once
// The hierarchy functions of the agent library: attaching agents to agents and their joints,
// the parent agent and node, child agents, everything attached in an agent's node tree,
// ancestry and joint names, and the order of agents in their scene. Registered by the agent library.
struct lua_State;

namespace ScriptAgentHierarchyFunctions {

// Ancestry walks stop after this many levels (a hierarchy that loops back would not end).
inline constexpr int kMaxAncestorLevels = 4096;

int AgentAttach(lua_State* L);
int AgentAttachToNode(lua_State* L);
int AgentDetach(lua_State* L);
int AgentIsAncestor(lua_State* L);
int AgentGetParent(lua_State* L);
int AgentGetParentNode(lua_State* L);
int AgentHasChild(lua_State* L);
int AgentGetChild(lua_State* L);
int AgentGetChildren(lua_State* L);
int AgentGetAttachments(lua_State* L);
int AgentHasNode(lua_State* L);
// AgentInsert(agent, other): the agent's record moves just before the other's in the other
// agent's scene's agent order.
int AgentInsert(lua_State* L);

}  // namespace ScriptAgentHierarchyFunctions
