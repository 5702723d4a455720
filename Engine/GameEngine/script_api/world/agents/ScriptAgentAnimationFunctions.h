#pragma once
// The agent library's animation-state functions: AgentResetSkeletonHomogenousInfo,
// AgentGetControllers and AgentGetPriorityOfHighestPriorityContoller (the names as scripts
// call them). Registered by the agent library (ScriptAgentFunctions.cpp). Main thread only.
struct lua_State;

namespace ScriptAgentAnimationFunctions {

// (agent, skeleton): the skeleton instance's joint rest data re-seated from the skeleton;
// the mesh rebuilds its per-mesh data before its next draw.
int AgentResetSkeletonHomogenousInfo(lua_State* L);
// (agent) -> the controllers applied to the agent at 1..n; empty without agent or manager.
int AgentGetControllers(lua_State* L);
// (agent) -> the highest priority among them; -2147483648 when there is none.
int AgentGetPriorityOfHighestPriorityContoller(lua_State* L);

}  // namespace ScriptAgentAnimationFunctions
