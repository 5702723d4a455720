#include "script_api/render/ScriptMeshFunctions.h"

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "render/mesh/RenderObject_Mesh.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Meshes, nullptr);

namespace {

// MeshSetGlobalLODScale(scale): the level-of-detail scale of every mesh, kept within [0, 1000]
// (a value that is not a number stores 0); the console line names the stored value.
int luaMeshSetGlobalLODScale(lua_State* L) {
    const float scale = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ConsolePrintf("Global LOD Scale is now %g\n", double(RenderObject_Mesh::SetGlobalLODScale(scale)));
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshSetGlobalLODScale", luaMeshSetGlobalLODScale);
