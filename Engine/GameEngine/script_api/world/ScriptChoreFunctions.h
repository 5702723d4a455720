#pragma once
// The script functions that play chores: ChorePlay, ChorePlayAndWait, ChoreGoToPauseAndKill
// and ChoreSetAgentRemap.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Chores;
