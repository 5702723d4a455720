#pragma once
// The script functions of classic dialogs (library 13) built so far: running a dialog or a
// solo item and waiting for it, stopping it, whether it runs, its choices, and the dialog UI's
// new-choice, dialog begin and end, and exchange-begin callbacks.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ClassicDialogs;

namespace ScriptClassicDialogFunctions {
constexpr int32_t kLibraryNumber = 13;
}  // namespace ScriptClassicDialogFunctions
