#pragma once
// The engine library's walk-animator functions: AgentGetWalkAnimatorIdleController,
// AgentGetWalkAnimatorForwardController, AgentGetForwardAnimVelocity,
// AgentSetWalkAnimatorPrevPos, WalkAnimatorUseCurrentPriorities,
// WalkAnimatorUsePrioritiesVer2 and AgentGetLookAtPosition. Registered by the engine library
// (ScriptEngineLibrary.cpp).
struct lua_State;

namespace ScriptWalkAnimatorFunctions {

// The walk animator's idle (forward) controller as its script table; nil without an agent, a
// walk animator or the controller.
int AgentGetWalkAnimatorIdleController(lua_State* L);
int AgentGetWalkAnimatorForwardController(lua_State* L);
// The length of the walk animator's forward animation velocity; 0 without one.
int AgentGetForwardAnimVelocity(lua_State* L);
// Overwrites the last sampled position (a teleport is then not read as walking).
int AgentSetWalkAnimatorPrevPos(lua_State* L);
// The world position of the skeleton's additional node that "Look-at Target Node Name" names
// ("LookHere" when the key holds no text), made when missing; nil without the key or a
// skeleton.
int AgentGetLookAtPosition(lua_State* L);
// Both echo their arguments.
int WalkAnimatorUseCurrentPriorities(lua_State* L);
int WalkAnimatorUsePrioritiesVer2(lua_State* L);

}  // namespace ScriptWalkAnimatorFunctions
