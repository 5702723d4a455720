#pragma once
// The cloud functions of the web-service script library (registered with its account functions
// in ScriptNetworkAPIFunctions.cpp, in the library's order): cloud locations synchronised with
// the "cloudsync" service, their conflicts, sizes, erasure and mounting, and JSON document
// uploads.
struct lua_State;

namespace ScriptNetworkAPICloudFunctions {
int NetworkAPICloudSyncUserData(lua_State* L);
int NetworkAPICloudSyncResolveLocationConflict(lua_State* L);
int NetworkAPICloudGetPatchPath(lua_State* L);
int NetworkAPICloudCancelAll(lua_State* L);
int NetworkAPICloudCheckLocalSize(lua_State* L);
int NetworkCloudErase(lua_State* L);
int NetworkAPICloudSyncContent(lua_State* L);
int NetworkAPICloudMountContent(lua_State* L);
int NetworkAPICloudMountAllContent(lua_State* L);
int NetworkResourceUploadJSON(lua_State* L);
}  // namespace ScriptNetworkAPICloudFunctions
