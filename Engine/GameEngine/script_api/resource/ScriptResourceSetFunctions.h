#pragma once
// The script functions of resource sets (library 20) and of resource locations and archives
// (library 21), complete: the description scripts' functions of the script runtime join the
// queries, the set switches, the archive cache controls and the injection of a directory.
// Both take the places of the script runtime's own libraries at start-up.
#include <cstdint>

#include "core/text/Symbol.h"
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_ResourceSetsApi;
extern ScriptFunctionLibrary gScriptLibrary_ResourceLocationsApi;

namespace ScriptResourceSetFunctions {

constexpr int32_t kSetsLibraryNumber = 20;
constexpr int32_t kLocationsLibraryNumber = 21;

// The archive cache mode of a mode word ("mem" 0, "hddsync" 1, "hddasync" 2); -1 otherwise.
int32_t CacheModeOfWord(const char* word);
// The same for a mode word given as a name (a Symbol compares without regard to case).
int32_t CacheModeOfName(const Symbol& mode);

}  // namespace ScriptResourceSetFunctions
