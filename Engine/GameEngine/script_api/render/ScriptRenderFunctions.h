#pragma once
// The script functions of rendering (library 29). Built so far: the after-effect family, whose
// only state is the per-agent flag of the after-effect module, the effect preload packs', the
// quality and feature functions (ScriptRenderQualityFunctions) and the display functions
// (ScriptRenderDisplayFunctions); all are registered in ScriptRenderFunctions.cpp.
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Render;

namespace ScriptRenderFunctions {
constexpr int32_t kLibraryNumber = 29;
}  // namespace ScriptRenderFunctions
