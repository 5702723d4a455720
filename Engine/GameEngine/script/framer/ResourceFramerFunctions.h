#pragma once
// The script functions that description scripts and the assembly script call, in the
// libraries they belong to: engine (Print, IsToolBuild, IsToolBuildRaw), resources (address
// queries), resource sets and resource locations. The rest of each library joins it as its
// bindings are built.
#include "script/base/ResourceFramerLibraries.h"
#include "script/base/ScriptFunctionLibrary.h"
#include "core/text/String.h"
#include "resource/handles/Handle.h"

// The engine functions of this file, for the complete engine library of the script bindings,
// which takes this library's place at start-up.
namespace ResourceFramerFunctions {
int Print(lua_State* L);
int EngineQuit(lua_State* L);
int SetDoPostUpdateScriptCall(lua_State* L);
// The resource, resource-set and location functions of this file, for the complete libraries
// of the script bindings, which take these libraries' places at start-up.
int Load(lua_State* L);
int Unload(lua_State* L);
// The answers of Load and Unload for a resource already read from the arguments (`described`
// names it in the console lines), for bindings that read their arguments their own way.
int AnswerLoad(lua_State* L, HandleBase handle, const String& described);
int AnswerUnload(lua_State* L, HandleBase handle, const String& described);
int ResourceResolveAddressToConcreteLocationID(lua_State* L);
int ResourceAddressGetResourceName(lua_State* L);
int RegisterResourceDescriptionWithEngine(lua_State* L);
int ResourceSetCreate(lua_State* L);
int ResourceSetMapLocation(lua_State* L);
int ResourceSetEnable(lua_State* L);
int ResourceCreateConcreteDirectoryLocation(lua_State* L);
int ResourceCreateConcreteArchiveLocation(lua_State* L);
int ResourceCreateLogicalLocation(lua_State* L);
int ResourceExistsLogicalLocation(lua_State* L);
}  // namespace ResourceFramerFunctions
