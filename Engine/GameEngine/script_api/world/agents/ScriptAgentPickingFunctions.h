#pragma once
// The picking and selection functions of the agent library: the agent under a screen position
// or the cursor, whether an agent lies under one, occlusion, overlap and containment of two
// agents' selection boxes, whether an agent is on screen, the distance from a screen position
// to an agent's outline, the box's centre and corners, and the "Game Selectable" switch. They
// work on the agents' selection modules; an agent without one answers false, nil or the zero
// vector. Registered by the agent library.
struct lua_State;

namespace ScriptAgentPickingFunctions {

int AgentAtCursorPos(lua_State* L);
int AgentIsUnderCursor(lua_State* L);
int AgentAtScreenPos(lua_State* L);
int AgentAtLogicalScreenPos(lua_State* L);
int AgentsAtLogicalScreenPos(lua_State* L);
int IsAgentAtLogicalScreenPos(lua_State* L);
int AgentSelectionIsOccluded(lua_State* L);
int AgentCollide(lua_State* L);
int AgentContaining(lua_State* L);
int AgentSetSelectable(lua_State* L);
int AgentDistanceToScreenPos(lua_State* L);
int AgentGetSelectionCenter(lua_State* L);
int AgentIsOnScreen(lua_State* L);
int AgentGetCorner(lua_State* L);

}  // namespace ScriptAgentPickingFunctions
