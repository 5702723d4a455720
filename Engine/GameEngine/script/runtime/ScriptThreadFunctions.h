#pragma once
// The script functions of script threads (start, wait, sleep, wake, kill, query).
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ScriptThreads;
