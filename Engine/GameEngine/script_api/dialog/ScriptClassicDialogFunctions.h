#pragma once
// The script functions of classic dialogs (library 13): running, continuing, waiting for and
// stopping dialogs and solo items, their branches, state and controllers, the dialog UI's
// callbacks, the choices, solo items, exchanges and texts, and the behaviour switches. A
// wait outside a script thread, and a callback name that holds no function, are script errors.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ClassicDialogs;

namespace ScriptClassicDialogFunctions {
constexpr int32_t kLibraryNumber = 13;
}  // namespace ScriptClassicDialogFunctions
