#pragma once
// The script functions of engine containers (arrays, lists, maps, sets and deques a script
// holds as script objects): counting, reading, naming, clearing, inserting, removing and
// setting elements, with the containers' change callbacks after each change; and the
// additions "find", "contains" and "getn" to the standard table library.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_TableAdditions;
extern ScriptFunctionLibrary gScriptLibrary_Containers;

namespace ScriptContainerFunctions {
constexpr int kTableLibraryNumber = 1;
constexpr int kLibraryNumber = 31;
}
