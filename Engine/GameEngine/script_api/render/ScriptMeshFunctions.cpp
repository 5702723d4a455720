#include "script_api/render/ScriptMeshFunctions.h"

#include <lua.hpp>

#include <cmath>

#include "core/console/ConsoleBase.h"
#include "render/material/MaterialPropertyAccessors.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Questions about mesh resources (".d3dmesh", added when a name has no extension): their vertex
/// count and their materials' blend modes, and the level-of-detail scale that every mesh shares.
/// Changing a mesh's blend mode or diffuse texture is not offered here: those calls change
/// nothing.
KV_SCRIPT_LIBRARY(gScriptLibrary_Meshes, nullptr);

namespace {

// The mesh named or held by the argument, loaded now; null when there is none.
D3DMesh* LoadMeshArgument(lua_State* L, int index) {
    return ScriptWorldArguments::ToResourceHandle<D3DMesh>(L, index).GetObject();
}

// MeshGetVertCount(mesh): the mesh's vertex count; 0 when it cannot be loaded.
int luaMeshGetVertCount(lua_State* L) {
    const D3DMesh* mesh = LoadMeshArgument(L, 1);
    lua_settop(L, 0);
    lua_pushinteger(L, mesh != nullptr ? lua_Integer(mesh->mMeshData.mVertexCount) : 0);
    return 1;
}

// MeshGetAlphaMode(mesh, index): the blend mode of the material at the 0-based index (0 when
// the material set or its key is missing); nil for an unloadable mesh or an index outside the
// material list.
int luaMeshGetAlphaMode(lua_State* L) {
    const Handle<D3DMesh> handle = ScriptWorldArguments::ToResourceHandle<D3DMesh>(L, 1);
    // Read as an integer (the fraction dropped); 0 for an index that is not a number.
    const lua_Number index = std::trunc(lua_tonumber(L, 2));
    lua_settop(L, 0);
    const D3DMesh* mesh = handle.GetObject();
    // Compared as a number first, so a huge or NaN index cannot wrap into range.
    const int32_t count = mesh != nullptr ? mesh->mMeshData.mMaterials.GetSize() : 0;
    if (!(index >= 0.0) || index >= lua_Number(count)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, GetMaterialBlendMode(mesh->mMeshData.mMaterials[int32_t(index)].mhMaterial));
    return 1;
}

// MeshSetAlphaMode(...): not offered here.
int luaMeshSetAlphaMode(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// MeshSetDiffuseTexture(mesh, texture): reads both as resources and changes nothing.
int luaMeshSetDiffuseTexture(lua_State* L) {
    (void)ScriptWorldArguments::ToResourceHandle<D3DMesh>(L, 1);
    (void)ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 2);
    lua_settop(L, 0);
    return 0;
}

// MeshGetDiffuseTexture(mesh): loads the mesh it names and answers nil.
int luaMeshGetDiffuseTexture(lua_State* L) {
    (void)LoadMeshArgument(L, 1);
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

// MeshSetGlobalLODScale(scale): the level-of-detail scale of every mesh, kept within [0, 1000]
// (a value that is not a number stores 0); the console line names the stored value.
int luaMeshSetGlobalLODScale(lua_State* L) {
    const float scale = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ConsolePrintf("Global LOD Scale is now %g\n", double(RenderObject_Mesh::SetGlobalLODScale(scale)));
    return 0;
}

}  // namespace

/// MeshGetVertCount(mesh: resource) -> integer
/// How many vertices the mesh has; it is loaded to ask.
/// Bad: a mesh that cannot be loaded gives 0, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshGetVertCount", luaMeshGetVertCount);
/// MeshGetAlphaMode(mesh: resource, material: integer) -> integer|nil
/// The blend mode number ("Material - Blend Mode") of the mesh's material at `material`, counted
/// from 0; 0 when the material does not set one.
/// Bad: a mesh that cannot be loaded, or an index outside its materials, gives nil; an index
/// that is not a number counts as 0, and a fraction is dropped (-0.5 counts as 0).
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshGetAlphaMode", luaMeshGetAlphaMode);
/// MeshSetAlphaMode(mesh: resource, material: integer, mode: integer) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshSetAlphaMode", luaMeshSetAlphaMode);
/// MeshSetDiffuseTexture(mesh: resource, texture: resource) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshSetDiffuseTexture", luaMeshSetDiffuseTexture);
/// MeshGetDiffuseTexture(mesh: resource) -> nil
/// Loads the mesh and gives nil: the diffuse texture is not offered here.
/// Bad: any argument gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshGetDiffuseTexture", luaMeshGetDiffuseTexture);
/// MeshSetGlobalLODScale(scale: number) -> nothing
/// Sets the level-of-detail scale every mesh shares (1 at start): above 1 meshes keep their
/// detailed levels farther away, below 1 they switch to simpler ones sooner. Prints "Global LOD
/// Scale is now <scale>" with the value stored.
/// Bad: a negative value or a non-number stores 0; 1000 or more stores 1000.
KV_SCRIPT_FUNCTION(gScriptLibrary_Meshes, "MeshSetGlobalLODScale", luaMeshSetGlobalLODScale);
