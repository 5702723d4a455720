#pragma once
// The script functions of meshes (library 32): the vertex count and material blend modes of
// a mesh resource, and the level-of-detail scale every mesh shares. Setting a mesh's blend
// mode or diffuse texture is not offered on this platform: those calls read their arguments
// and change nothing.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Meshes;

namespace ScriptMeshFunctions {
constexpr int32_t kLibraryNumber = 32;
}  // namespace ScriptMeshFunctions
