#pragma once
// The script functions of the game logic, the engine-wide property set of a game's story
// state: pointing it at another property set or an agent's, reading it and clearing it.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_GameLogic;

namespace ScriptGameLogicFunctions {
constexpr int kLibraryNumber = 33;
}
