#pragma once
// The script functions of shaders and light groups (library 24): the light groups a light
// agent belongs to, the light group of each of an agent's materials, per-texture scrolling,
// scaling, rotation and visibility keys, texture replacement on the agent's mesh, a constant
// alpha, and the console listing of the effect programs. Most write keys of the agent's
// property sets that the mesh render objects and the lights read.
#include <cstddef>
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Shaders;

namespace ScriptShaderFunctions {
constexpr int32_t kLibraryNumber = 24;
// Texture names of this many bytes or more form no key; the call is ignored with a report.
constexpr std::size_t kMaxTextureNameBytes = 1024;
}  // namespace ScriptShaderFunctions
