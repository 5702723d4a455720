#pragma once
// The property functions of the agent library beyond single keys of the agent's own set: the
// transient and class sets, writing the scene's set for the agent, moving key values between
// sets in bulk, parent tests, and the agent of the scene's camera. Registered by the agent
// library.
struct lua_State;

namespace ScriptAgentPropertyFunctions {

int AgentGetTransientProperties(lua_State* L);
int AgentGetClassProperties(lua_State* L);
int AgentSetSceneProperty(lua_State* L);
int AgentRemovePropertyKeyValues(lua_State* L);
int AgentImportPropertyKeyValues(lua_State* L);
int AgentImportAgentPropertyKeyValues(lua_State* L);
int AgentIsParentProperty(lua_State* L);
int AgentGetCamera(lua_State* L);

}  // namespace ScriptAgentPropertyFunctions
