#pragma once
// The script functions of rollovers (library 22): the cursors' rolled-on and rolled-off
// callback names, forgetting what each cursor is over, an agent's rollover text, and switching
// an agent between its normal look and the look stored under its "Rollover" keys.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Rollovers;

namespace ScriptRolloverFunctions {
constexpr int32_t kLibraryNumber = 22;
}  // namespace ScriptRolloverFunctions
