#pragma once
// The script functions of resources (library 19): create, load (now, asynchronously, or while
// the script thread waits), unload, revert, save, copy and delete resources, and ask which
// resources exist, where they live and what they are called. The complete library takes the
// place of the script runtime's own, which holds only what description scripts need.
//
// Names reach only resources of registered locations: text is parsed by the resource system's
// address rules and a new file is created only under one plain file name, so a copy, a delete
// or a create never leaves the game's and the user's folders. A copy goes through a temporary
// file renamed over its target.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ResourcesApi;

namespace ScriptResourceFunctions {

constexpr int32_t kLibraryNumber = 19;

// The priority LoadAsync queues for a script's priority: clamped to -1..1.
int32_t ClampPriority(int64_t priority);

}  // namespace ScriptResourceFunctions
