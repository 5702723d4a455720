#pragma once
// The script functions of textures and photos (library 36): whether a texture is mip-mapped,
// its filtering switch, and the pixel, collision and photo-album calls, which have fixed
// answers on this platform (no texture is read back, there is no album).
#include <cstddef>
#include <cstdint>

#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Textures;

namespace ScriptTextureFunctions {
constexpr int32_t kLibraryNumber = 36;
// Texture names of this many bytes or more are refused with a report.
constexpr size_t kMaxNameBytes = 1024;
}  // namespace ScriptTextureFunctions
