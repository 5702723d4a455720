#pragma once
// The script functions of the cursors (library 12): the game's cursor list (GameCursor) read
// and set by index (an optional last argument, 0 when absent; an index outside the list is
// reported on "ScriptError" and changes nothing), the window's confinement, and rays from the
// active camera through cursor positions.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Cursor;

namespace ScriptCursorFunctions {
constexpr int32_t kLibraryNumber = 12;
}  // namespace ScriptCursorFunctions
