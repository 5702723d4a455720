#pragma once
// The script functions of agents (library 3): creating, copying, destroying, finding and
// renaming them, their scene, visibility, property sets and single keys, restoring their
// authored state and their destroy callbacks here; transforms, hierarchy, screen positions and
// the further property functions in their own files, all registered here in the library's
// order.
#include "script/base/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Agents;
