#pragma once
// The script functions of script threads (start, wait, sleep, wake, kill, query).
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ScriptThreads;
