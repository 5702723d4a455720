#pragma once
// The engine's own script libraries: engine, timing and miscellany (16), debugging (37), SQL
// connection (38), engine callbacks (41) and profiler (55).
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_EngineApi;
extern ScriptFunctionLibrary gScriptLibrary_Debugging;
extern ScriptFunctionLibrary gScriptLibrary_SQL;
extern ScriptFunctionLibrary gScriptLibrary_EngineCallbacks;
extern ScriptFunctionLibrary gScriptLibrary_Profiler;
