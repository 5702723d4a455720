#pragma once
// The script libraries of the resource framer (script/framer/ResourceFramerFunctions.cpp
// defines them), declared below the runtime and the framer both: the runtime's fixed library
// order names them without reaching into the framer, which itself runs on the runtime.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Engine;
extern ScriptFunctionLibrary gScriptLibrary_Resources;
extern ScriptFunctionLibrary gScriptLibrary_ResourceSets;
extern ScriptFunctionLibrary gScriptLibrary_ResourceLocations;
