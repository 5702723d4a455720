#pragma once
// The script functions of property sets (library 18): keys and their values, parent sets
// (which scripts call globals), importing keys between sets, the save-game flags, and the key
// callbacks of ScriptPropertyKeyCallbackFunctions, registered here in the library's order.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Properties;
