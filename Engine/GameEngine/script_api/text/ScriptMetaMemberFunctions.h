#pragma once
// The script functions that read and write any member of an engine object by its name
// through the object's type description (library 53): MetaDescribedObjectGetMember and
// MetaDescribedObjectSetMember. A script object of a resource handle stands for the resource
// (loaded on demand). Only the type's own member list is searched, by the exact name; a base
// part is found as "Baseclass_" + the base's name.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_MetaMembers;

namespace ScriptMetaMemberFunctions {
constexpr int32_t kLibraryNumber = 53;
}  // namespace ScriptMetaMemberFunctions
