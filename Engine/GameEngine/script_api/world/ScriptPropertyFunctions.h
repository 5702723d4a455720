#pragma once
// The script functions of property sets: Lua callbacks on a set's keys.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Properties;
