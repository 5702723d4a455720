#pragma once
// The text functions: scripts put text on agents and drive it. The setters write the agent's
// "Text ..." keys, which its text object follows; the queries and page functions ask the
// agent's text object itself, the legacy one when the agent has both. The text library, in
// the order of its name table.
#include "script/base/ScriptFunctionLibrary.h"

struct lua_State;

extern ScriptFunctionLibrary gScriptLibrary_Text;

namespace ScriptTextFunctions {

constexpr int kLibraryNumber = 26;

}  // namespace ScriptTextFunctions
