#pragma once
// The script functions that play graph dialogs (library 47): switching the graph system on,
// starting a dialog at a node or a child and getting its instance id, waiting for it, asking
// whether it runs, stopping it, and the dialog and node callbacks. The choices, evaluation and
// inspection functions join the library later.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Dialogs;

namespace ScriptDialogFunctions {
constexpr int32_t kLibraryNumber = 47;
}  // namespace ScriptDialogFunctions
