#pragma once
// The script functions of graph dialogs (library 47): switching the graph system on, starting
// a dialog at a node or a child and getting its instance id, waiting for it, pausing, resuming
// and stopping it, its choices and callbacks (ScriptDialogFunctions.cpp); navigation and
// evaluation (ScriptDialogNavigationFunctions.cpp); node contents and properties
// (ScriptDialogContentFunctions.cpp); the fixed answers of the editing interface and the
// run-time settings (ScriptDialogEditingFunctions.cpp).
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Dialogs;

namespace ScriptDialogFunctions {
constexpr int32_t kLibraryNumber = 47;
}  // namespace ScriptDialogFunctions
