#pragma once
// The script functions that play chores: ChorePlay, ChorePlayAndWait, ChoreGoToPauseAndKill
// and ChoreSetAgentRemap.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Chores;

class PlaybackController;
struct lua_State;

// ControllerGetChore's answer: the handle of the chore `controller` plays, pushed; false (and
// nothing pushed) when it plays none.
bool ScriptChoreFunctions_PushChoreOf(lua_State* L, PlaybackController* controller);
