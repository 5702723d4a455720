#pragma once
// The script functions of meshes (library 32). Built so far: MeshSetGlobalLODScale, the
// level-of-detail scale every mesh shares.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Meshes;

namespace ScriptMeshFunctions {
constexpr int32_t kLibraryNumber = 32;
}  // namespace ScriptMeshFunctions
