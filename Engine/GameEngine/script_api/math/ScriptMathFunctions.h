#pragma once
// The script functions of vectors, quaternions and geometry: vector arithmetic (with InPlace
// forms that write into their first argument), Euler-angle conversions, rotation about an
// axis, and ray tests against planes and an agent's selection box. 32-bit float math, no state.
#include "script/ScriptFunctionLibrary.h"

struct BoundingBox;
struct Vector3;

extern ScriptFunctionLibrary gScriptLibrary_Math;

namespace ScriptMathFunctions {
constexpr int kLibraryNumber = 39;

// Where the segment from `origin` to `origin` + `direction` enters `box`: 0 when it starts
// inside (bounds included), 1 when only its end is inside, else the smallest fraction at
// which it crosses a face inside that face; negative when it misses the box.
float SegmentEntersBox(const BoundingBox& box, const Vector3& origin, const Vector3& direction);
}
