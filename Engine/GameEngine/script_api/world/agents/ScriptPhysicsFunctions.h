#pragma once
// The physics mover script functions (library 42): throwing agents to or through a point by
// time or speed, free motion from a velocity and an acceleration with optional bounces on the
// ground, stopping motions, reading a simulated position, and the done-moving callbacks.
// Main thread only.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Physics;

namespace ScriptPhysicsFunctions {
constexpr int kLibraryNumber = 42;
}
