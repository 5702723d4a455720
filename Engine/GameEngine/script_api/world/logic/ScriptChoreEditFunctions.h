#pragma once
// The chore library's queries and edits of loaded chore resources: agents and their
// attachment settings, length and flags, the keys of an agent's property and blocking tracks,
// attachment keys, the random sound choice, the look-at constraint forced inside a playing
// chore, the base chore and the master cut. Edits act on the loaded chore, so every later
// play sees them until it is reloaded. Registered by the chore library
// (ScriptChoreFunctions.cpp), in its name table's order. Main thread only.
struct lua_State;

namespace ScriptChoreEditFunctions {

int ChoreGetAgents(lua_State* L);
int ChoreGetAgentNames(lua_State* L);
int ChoreGetLength(lua_State* L);
int ChoreSetLength(lua_State* L);
int ChoreGetAgentAttachment(lua_State* L);
int ChoreGetPropertyKeysAsStrings(lua_State* L);
int ChoreGetBlockingKeysTable(lua_State* L);
int ChoreRemoveAgent(lua_State* L);
int ChoreSetAttachmentAgent(lua_State* L);
int ChoreSetAttachmentPosition(lua_State* L);
int ChoreSetAttachmentRotation(lua_State* L);
int ChoreSetAttachmentQuaternion(lua_State* L);
int ChoreSetAttachmentPreserveWorldPos(lua_State* L);
int ChoreSetAttachmentLeaveAttached(lua_State* L);
int ChoreAddAttachmentKey(lua_State* L);
int ChoreResourceRemoveAnimatedValue(lua_State* L);
int ChoreAgentEnableRandomSFX(lua_State* L);
int ChoreForceLookAtConstraint(lua_State* L);
int ChoreGetResetNavCamsOnExit(lua_State* L);
int ChoreGetBackgroundFade(lua_State* L);
int ChoreGetBackgroundLoop(lua_State* L);
int ChoreGetEndPause(lua_State* L);
int ChoreGetBaseChore(lua_State* L);
int ChoreGetMasterCut(lua_State* L);
int ChoreGetCut(lua_State* L);

}  // namespace ScriptChoreEditFunctions
