#pragma once
// The script functions of cameras: choosing the camera a scene looks through (activate, push,
// pop), the field of view, logical screen positions, and the keys the navigation camera reads.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Cameras;

namespace ScriptCameraFunctions {
constexpr int kLibraryNumber = 10;
}
