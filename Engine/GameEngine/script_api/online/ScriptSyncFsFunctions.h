#pragma once
// The script functions of the file sync service: refresh a named file system in the
// background (with a completion and a progress function named by the script), cancel the
// running transfers, ask for a file system's size and erase one.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_SyncFs;

namespace ScriptSyncFsFunctions {
constexpr int kLibraryNumber = 57;
}
