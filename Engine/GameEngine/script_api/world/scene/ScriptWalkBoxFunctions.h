#pragma once
// The script functions of walk boxes: where a click lands on them, snapping and checking
// positions, switching triangles off and on (one by one or around an agent) and moving a
// vertex. Triangle and vertex indices are bounded: one outside its array changes nothing.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_WalkBoxes;

namespace ScriptWalkBoxFunctions {
constexpr int kLibraryNumber = 28;
}
