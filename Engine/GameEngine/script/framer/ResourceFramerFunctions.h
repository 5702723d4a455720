#pragma once
// The script functions that description scripts and the assembly script call, in the
// libraries they belong to: engine (Print, IsToolBuild, IsToolBuildRaw), resources (address
// queries), resource sets and resource locations. The rest of each library joins it as its
// bindings are built.
#include "script/ScriptFunctionLibrary.h"

extern ScriptFunctionLibrary gScriptLibrary_Engine;
extern ScriptFunctionLibrary gScriptLibrary_Resources;
extern ScriptFunctionLibrary gScriptLibrary_ResourceSets;
extern ScriptFunctionLibrary gScriptLibrary_ResourceLocations;
