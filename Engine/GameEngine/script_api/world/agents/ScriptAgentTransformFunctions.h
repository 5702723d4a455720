#pragma once
// The transform functions of the agent library: local and world positions and rotations of an
// agent's node (or of a joint of its skeleton), turns, facing a point and conversions between
// the agent's frame and the world. Angles are degrees. Registered by the agent library.
struct lua_State;

namespace ScriptAgentTransformFunctions {

int AgentGetPos(lua_State* L);
int AgentSetPos(lua_State* L);
int AgentGetRot(lua_State* L);
int AgentGetQuat(lua_State* L);
int AgentSetRot(lua_State* L);
int AgentSetRotFromQuat(lua_State* L);
int AgentIncYRot(lua_State* L);
int AgentIncRot(lua_State* L);
int AgentGetForwardVec(lua_State* L);
int AgentGetRightVec(lua_State* L);
int AgentGetWorldRot(lua_State* L);
int AgentGetWorldRotQuat(lua_State* L);
int AgentSetWorldRot(lua_State* L);
int AgentSetWorldRotFromQuat(lua_State* L);
int AgentSetWorldPos(lua_State* L);
int AgentFacePos(lua_State* L);
int AgentDistanceToAgent(lua_State* L);
int AgentLocalToWorld(lua_State* L);
int AgentWorldToLocal(lua_State* L);
int AgentRotateToWorld(lua_State* L);
int AgentRotateToLocal(lua_State* L);
int AgentGetAnglesTo(lua_State* L);
int AgentTurnTowards(lua_State* L);

}  // namespace ScriptAgentTransformFunctions
