#pragma once
// The script functions of agents: creating, copying, destroying, finding and renaming them,
// their scene, restoring their authored state and their destroy callbacks.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Agents;
