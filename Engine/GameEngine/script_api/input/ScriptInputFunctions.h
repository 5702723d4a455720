#pragma once
// The input library: input code names, the devices there are, and the scripts' side of input
// mappers (their activation, handler tables, event mappings and queued synthetic events).
// A mapper argument is a resource name (".imap" added when it has no extension), a Symbol or
// the mapper's script object; anything that names no loadable mapper makes the function do
// nothing and answer nil or false.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Input;

namespace ScriptInputFunctions {

// The library's place in the registration order.
constexpr int32_t kLibraryNumber = 14;

// The controller index of a queued event when the script gives none.
constexpr int32_t kDefaultQueuedController = 4;

}  // namespace ScriptInputFunctions
