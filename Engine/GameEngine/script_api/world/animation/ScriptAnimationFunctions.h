#pragma once
// The animation script functions (library 4). Of them, AnimationAddLuaEntry: a script-driven
// value made from a table, appended to an animation. Main thread only.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Animations;

namespace ScriptAnimationFunctions {
constexpr int kLibraryNumber = 4;
}
