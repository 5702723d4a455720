#pragma once
// The script functions of property sets: setting keys (new ones too) and Lua callbacks on keys.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Properties;
