#pragma once
// The script functions of rendering (library 29). Built so far: the after-effect family, whose
// only state is the per-agent flag of the after-effect module, and the effect preload packs'.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Render;

namespace ScriptRenderFunctions {
constexpr int32_t kLibraryNumber = 29;
}  // namespace ScriptRenderFunctions
