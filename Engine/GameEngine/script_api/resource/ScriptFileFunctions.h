#pragma once
// The script functions of file names and files (library 50). Name functions work on the text
// alone; the others work through the resource system, so a script reaches only files that a
// registered location holds, named one file name at a time: a name with folders or ".." names
// no resource and does nothing. FileExistsGlobal alone asks the operating system, and only
// whether an entry exists. A copy is written to a temporary file beside its target and renamed
// over it once every byte arrived, so a failed copy leaves the target as it was.
#include <cstdint>

#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "script/base/ScriptFunctionLibrary.h"

class ResourceConcreteLocation;

extern ScriptFunctionLibrary gScriptLibrary_Files;

namespace ScriptFileFunctions {

constexpr int32_t kLibraryNumber = 50;

// Copies the resource `source` of the location holding it into a resource of that location
// named `destination` (one file name). False when nothing was copied; the target is unchanged.
bool CopyResource(const String& source, const String& destination);
// Copies the bytes of `source` in `from` into the resource `destination` (one file name) of
// `to` through a temporary file renamed over it; true onto itself. False when nothing was
// copied; the target is then unchanged.
bool CopyBytes(ResourceConcreteLocation& from, const Symbol& source, ResourceConcreteLocation& to,
               const String& destination);
// Forgets the running FileFindFirst search (tests and shutdown).
void ResetFileFind();

}  // namespace ScriptFileFunctions
