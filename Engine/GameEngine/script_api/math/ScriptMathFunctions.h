#pragma once
// The script functions of vectors, quaternions and geometry: vector arithmetic (with InPlace
// forms that write into their first argument), Euler-angle conversions, rotation about an
// axis, and ray tests against planes and an agent's selection box. 32-bit float math, no state.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Math;

namespace ScriptMathFunctions {
constexpr int kLibraryNumber = 39;

}
