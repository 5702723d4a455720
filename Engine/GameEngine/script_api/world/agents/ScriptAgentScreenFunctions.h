#pragma once
// The screen-position functions of the agent library: where an agent shows in the game view
// through its scene's camera (logical positions: x and y fractions of the view from its top
// left corner, z the depth in front of the camera), placing agents at screen positions and
// under the cursor, and the size factor at an agent's depth. Registered by the agent library.
struct lua_State;

namespace ScriptAgentScreenFunctions {

int AgentGetScreenPos(lua_State* L);
int AgentGetLogicalScreenPos(lua_State* L);
int AgentSetWorldPosFromLogicalScreenPos(lua_State* L);
int AgentGetSelectionScreenPos(lua_State* L);
int AgentSetWorldPosFromScreenPos(lua_State* L);
int AgentGetWorldPosFromScreenPos(lua_State* L);
int AgentSetWorldPosFromCursorPos(lua_State* L);
int AgentGetWorldPosFromCursorPos(lua_State* L);
int AgentGetPixelScale(lua_State* L);

}  // namespace ScriptAgentScreenFunctions
