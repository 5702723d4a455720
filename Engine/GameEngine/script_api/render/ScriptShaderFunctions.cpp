#include "script_api/render/ScriptShaderFunctions.h"

#include <lua.hpp>

#include "containers/Map.h"
#include "containers/Set.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/effects/K3EffectCache.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/resource/ScriptResourceArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// Light groups and the look of an agent's textures. A light agent lights the agents whose
/// materials name one of its groups (`LightAddGroup`, `ShaderSetLightGroup`); the texture
/// functions change one texture of an agent's mesh: replace it (`ShaderSwapTexture`), hide it, or
/// set its per-texture keys. A texture is named by its name with or without ".d3dtx" ("wall" and
/// "wall.d3dtx" are one texture), or by its handle. Several functions are kept only so that
/// games written for other platforms run; their entries say so.
KV_SCRIPT_LIBRARY(gScriptLibrary_Shaders, nullptr);

namespace {

const Symbol kShaderLightGroupsKey("Light Groups");
const Symbol kShaderLightingGroupsKey("Render Lighting Groups");
const Symbol kShaderConstantAlphaKey("Render Constant Alpha");

RenderObject_Mesh* ShaderMeshOf(Agent* agent) {
    Node* node = agent != nullptr ? agent->GetNode() : nullptr;
    return node != nullptr ? node->GetObjData<RenderObject_Mesh>(Symbol()) : nullptr;
}

// The texture name a key is made of: text loses a ".d3dtx" that runs from its first "." to
// the end (so "wall.d3dtx" and "wall" give one key, "wall.png" another); anything else names
// a texture resource, whose own name without extension is taken when it loads, else the
// empty name. False, reported, for a name too long to form a key.
bool ShaderTextureName(lua_State* L, int index, const char* function, String* pOut) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        *pOut = String(text, length);
        const size_t dot = pOut->find('.');
        if (dot != String::npos && String(*pOut, dot).compare(".d3dtx") == 0)
            pOut->erase(dot);
    } else {
        const Handle<K3Texture> texture = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, index);
        const K3Texture* data = texture.GetHandleObjectInfo() != nullptr ? texture.GetObject() : nullptr;
        *pOut = data != nullptr ? String(data->mName).RemoveExtension() : String();
    }
    if (pOut->size() < ScriptShaderFunctions::kMaxTextureNameBytes)
        return true;
    ScriptManager::Report("ScriptError", "%s: a texture name of %d bytes is too long\n", function,
                          int(pOut->size()));
    return false;
}

// (agent, texture, value): the float key of the texture name and `suffix` in the agent's own
// properties.
int WriteTextureFloatKey(lua_State* L, const char* function, const char* suffix) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    String name;
    const bool named = ShaderTextureName(L, 2, function, &name);
    const float value = float(lua_tonumber(L, 3));
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (named && props != nullptr)
        props->SetKeyValue(Symbol(name + String(suffix)), value);
    return 0;
}

int luaShaderSetMoveU(lua_State* L) { return WriteTextureFloatKey(L, "ShaderSetMoveU", " - Move U"); }
int luaShaderSetMoveV(lua_State* L) { return WriteTextureFloatKey(L, "ShaderSetMoveV", " - Move V"); }
int luaShaderSetScaleU(lua_State* L) { return WriteTextureFloatKey(L, "ShaderSetScaleU", " - Scale U"); }
int luaShaderSetScaleV(lua_State* L) { return WriteTextureFloatKey(L, "ShaderSetScaleV", " - Scale V"); }
int luaShaderSetRotate(lua_State* L) { return WriteTextureFloatKey(L, "ShaderSetRotate", " - Rotate"); }

// ShaderHideTexture(agent, texture, hide): the "- Visible" key holds the opposite of hide, and
// the agent's mesh stops (or starts again) drawing the materials that use the texture.
int luaShaderHideTexture(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    String name;
    const bool named = ShaderTextureName(L, 2, "ShaderHideTexture", &name);
    const bool visible = lua_toboolean(L, 3) == 0;
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (!named || props == nullptr)
        return 0;
    props->SetKeyValue(Symbol(name + String(" - Visible")), visible);
    if (RenderObject_Mesh* mesh = ShaderMeshOf(agent))
        mesh->UpdateHiddenTextures();  // the next draw leaves out the materials that use it
    return 0;
}

// LightAddGroup / LightRemoveGroup(agent, group): the set is written back only when it
// changes, so adding a present group or removing an absent one writes nothing.
int ChangeLightGroups(lua_State* L, bool add) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    // Read as text: nil or a table names the empty group, never "nil" or "table: 0x...".
    const Symbol group(ScriptResourceArguments::ToText(L, 2));
    lua_settop(L, 0);
    const Handle<PropertySet> scene = agent != nullptr ? agent->GetSceneProperties() : Handle<PropertySet>();
    PropertySet* props = scene.GetHandleObjectInfo() != nullptr ? scene.GetObject() : nullptr;
    if (props == nullptr)
        return 0;
    Set<Symbol> groups;
    if (const Set<Symbol>* found = props->GetKeyValue<Set<Symbol>>(kShaderLightGroupsKey, true))
        groups = *found;
    const bool present = groups.find(group) != groups.end();
    if (present == add)
        return 0;
    if (add)
        groups.insert(group);
    else
        groups.erase(group);
    props->SetKeyValue(kShaderLightGroupsKey, groups);
    return 0;
}

int luaLightAddGroup(lua_State* L) { return ChangeLightGroups(L, true); }
int luaLightRemoveGroup(lua_State* L) { return ChangeLightGroups(L, false); }

// ShaderSetLightGroup(agent, group [, inScene]): every material of the agent's mesh lit by
// the group. inScene is read only with exactly three arguments; false picks the agent's own
// properties instead of its scene properties.
int luaShaderSetLightGroup(lua_State* L) {
    const int count = lua_gettop(L);
    Agent* agent = ScriptManager::GetAgent(L, 1);
    // Read as text: nil or a table names the empty group, never "nil" or "table: 0x...".
    const Symbol group(ScriptResourceArguments::ToText(L, 2));
    const bool inScene = count == 3 ? lua_toboolean(L, 3) != 0 : true;
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = ShaderMeshOf(agent);
    if (mesh == nullptr)
        return 0;
    const Handle<PropertySet> chosen = inScene ? agent->GetSceneProperties() : agent->GetAgentPropertiesHandle();
    PropertySet* props = chosen.GetHandleObjectInfo() != nullptr ? chosen.GetObject() : nullptr;
    if (props == nullptr)
        return 0;
    Map<Symbol, Symbol> groups;
    if (const Map<Symbol, Symbol>* found = props->GetKeyValue<Map<Symbol, Symbol>>(kShaderLightingGroupsKey, true))
        groups = *found;
    const int32_t materials = mesh->GetNumMaterials(nullptr);
    for (int32_t i = 0; i < materials; ++i)
        if (const K3MaterialInstance* material = mesh->GetMaterial(nullptr, i))
            groups[material->mName] = group;
    props->SetKeyValue(kShaderLightingGroupsKey, groups);
    return 0;
}

// ShaderSwapTexture / ShaderOverrideTexture(agent, old, new): the mesh draws the new texture
// wherever its materials use the old one's resource.
int luaShaderSwapTexture(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Handle<K3Texture> old = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 2);
    const Handle<K3Texture> replacement = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 3);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = ShaderMeshOf(agent);
    if (mesh != nullptr && replacement.GetHandleObjectInfo() != nullptr && replacement.GetObject() != nullptr)
        mesh->SetTextureOverrideByName(old.GetObjectName(), replacement);
    return 0;
}

// ShaderOverrideAllTextures(agent, texture): every texture of slot 0 replaced.
int luaShaderOverrideAllTextures(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const Handle<K3Texture> texture = ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 2);
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = ShaderMeshOf(agent);
    if (mesh != nullptr && texture.GetHandleObjectInfo() != nullptr && texture.GetObject() != nullptr)
        mesh->SetTextureOverrideByType(0, texture);
    return 0;
}

int luaShaderRestoreAllTextures(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    if (RenderObject_Mesh* mesh = ShaderMeshOf(agent))
        mesh->ClearTextureOverrides();
    return 0;
}

// ShaderSetAlphaBuffer(agent, alpha): written only for an agent with a mesh.
int luaShaderSetAlphaBuffer(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const float alpha = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props != nullptr && ShaderMeshOf(agent) != nullptr)
        props->SetKeyValue(kShaderConstantAlphaKey, alpha);
    return 0;
}

int luaShaderGetAverageAlphaBuffer(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, 1.0);
    return 1;
}

int luaShaderDoesNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// The functions kept for other platforms still read their arguments, so that a bad agent,
// vector or colour is reported as it would be there.
int luaShaderSetRenderScale(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    String name;
    (void)ShaderTextureName(L, 2, "ShaderSetRenderScale", &name);
    Vector3 scale;
    (void)ScriptManager::ReadVector3(L, 3, &scale);
    lua_settop(L, 0);
    return 0;
}

int luaShaderSetToonOutlineColor(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    String name;
    (void)ShaderTextureName(L, 2, "ShaderSetToonOutlineColor", &name);
    Color color;
    (void)ScriptManager::ToColor(L, 3, &color);
    lua_settop(L, 0);
    return 0;
}

int luaShaderOverrideAllToonOutlineColors(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    Color color;
    (void)ScriptManager::ToColor(L, 2, &color);
    lua_settop(L, 0);
    return 0;
}

int luaShaderReadsAgentOnly(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    lua_settop(L, 0);
    return 0;
}

int luaShaderOverrideLightMapTexture(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    (void)ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 2);
    (void)ScriptWorldArguments::ToResourceHandle<K3Texture>(L, 3);
    lua_settop(L, 0);
    return 0;
}

int luaShaderOverrideLightMapTextures(lua_State* L) {
    (void)ScriptManager::GetAgent(L, 1);
    (void)ScriptManager::ToString(L, 2);
    (void)ScriptManager::ToString(L, 3);
    lua_settop(L, 0);
    return 0;
}

// DbgListShaders([filter]): the effect programs whose names match the wildcard filter
// ("*" any run, "?" one character but ".", case ignored); all without a filter.
int luaDbgListShaders(lua_State* L) {
    const std::string filter = ScriptResourceArguments::ToText(L, 1).c_str();
    lua_settop(L, 0);
    K3EffectCache::PrintStatus(filter);
    return 0;
}

}  // namespace

#define PH_SHADER_FN(name, fn) KV_SCRIPT_FUNCTION(gScriptLibrary_Shaders, name, fn)
/// LightAddGroup(light: agent, group: string) -> nothing
/// Adds `group` to the light agent's "Light Groups" (in its scene properties), so that it lights
/// the materials of that group too. A group it has already changes nothing.
/// Bad: an agent that does not exist, or has no scene properties, does nothing, quietly; a number
/// group is its text, and a missing group (or any value that is not text) is the empty group.
PH_SHADER_FN("LightAddGroup", luaLightAddGroup);
/// LightRemoveGroup(light: agent, group: string) -> nothing
/// Removes `group` from the light agent's "Light Groups" (in its scene properties). A group it
/// does not have changes nothing.
/// Bad: an agent that does not exist, or has no scene properties, does nothing, quietly; a group
/// is read as in `LightAddGroup`.
PH_SHADER_FN("LightRemoveGroup", luaLightRemoveGroup);
/// ShaderSetLightGroup(agent: agent, group: string, [inScene: bool = true]) -> nothing
/// Makes every material of the agent's mesh lit by the light group `group`: its "Render Lighting
/// Groups" map is written in the agent's scene properties, or with `inScene` false in its own
/// property set (`inScene` is read only when exactly three arguments are given).
/// Bad: an agent that does not exist or has no mesh does nothing, quietly; a number group is its
/// text, and a missing group (or any value that is not text) is the empty group.
PH_SHADER_FN("ShaderSetLightGroup", luaShaderSetLightGroup);
/// ShaderSetMoveU(agent: agent, texture: string, value: number) -> nothing
/// Sets the agent's property "<texture> - Move U" to `value`: the texture's offset along U.
/// Bad: an agent that does not exist does nothing, quietly; a texture resource that does not load
/// gives the key " - Move U"; a name of 1024 bytes or more reports "ShaderSetMoveU: a texture name
/// of <n> bytes is too long" and writes nothing; a non-number value counts as 0.
PH_SHADER_FN("ShaderSetMoveU", luaShaderSetMoveU);
/// ShaderSetMoveV(agent: agent, texture: string, value: number) -> nothing
/// Sets the agent's property "<texture> - Move V" to `value`: the texture's offset along V.
/// Bad: as `ShaderSetMoveU`; a name that is too long reports "ShaderSetMoveV: a texture name of
/// <n> bytes is too long".
PH_SHADER_FN("ShaderSetMoveV", luaShaderSetMoveV);
/// ShaderSetScaleU(agent: agent, texture: string, value: number) -> nothing
/// Sets the agent's property "<texture> - Scale U" to `value`: the texture's scale along U.
/// Bad: as `ShaderSetMoveU`; a name that is too long reports "ShaderSetScaleU: a texture name of
/// <n> bytes is too long".
PH_SHADER_FN("ShaderSetScaleU", luaShaderSetScaleU);
/// ShaderSetScaleV(agent: agent, texture: string, value: number) -> nothing
/// Sets the agent's property "<texture> - Scale V" to `value`: the texture's scale along V.
/// Bad: as `ShaderSetMoveU`; a name that is too long reports "ShaderSetScaleV: a texture name of
/// <n> bytes is too long".
PH_SHADER_FN("ShaderSetScaleV", luaShaderSetScaleV);
/// ShaderSetRotate(agent: agent, texture: string, value: number) -> nothing
/// Sets the agent's property "<texture> - Rotate" to `value`: the texture's rotation.
/// Bad: as `ShaderSetMoveU`; a name that is too long reports "ShaderSetRotate: a texture name of
/// <n> bytes is too long".
PH_SHADER_FN("ShaderSetRotate", luaShaderSetRotate);
/// ShaderHideTexture(agent: agent, texture: string, hide: bool) -> nothing
/// Hides (`hide` true) or shows again the parts of the agent's mesh whose materials use the
/// texture, from the next frame; the agent's property "<texture> - Visible" holds the opposite of
/// `hide`.
/// Bad: an agent that does not exist does nothing, quietly; a missing `hide` counts as false and
/// shows; a name of 1024 bytes or more reports "ShaderHideTexture: a texture name of <n> bytes is
/// too long".
PH_SHADER_FN("ShaderHideTexture", luaShaderHideTexture);
/// ShaderSwapTexture(agent: agent, old: resource, new: resource) -> nothing
/// Makes the agent's mesh draw the texture `new` wherever its materials use `old` (names get
/// ".d3dtx" when they have no extension). `ShaderRestoreAllTextures` undoes it.
/// Bad: an agent that does not exist or has no mesh, or a `new` texture that cannot be loaded,
/// does nothing, quietly.
PH_SHADER_FN("ShaderSwapTexture", luaShaderSwapTexture);
/// ShaderOverrideTexture(agent: agent, old: resource, new: resource) -> nothing
/// The same as `ShaderSwapTexture`.
/// Bad: an agent that does not exist or has no mesh, or a `new` texture that cannot be loaded,
/// does nothing, quietly.
PH_SHADER_FN("ShaderOverrideTexture", luaShaderSwapTexture);
/// ShaderOverrideLightMapTextures(agent: agent, old: string, new: string) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderOverrideLightMapTextures", luaShaderOverrideLightMapTextures);
/// ShaderOverrideLightMapTexturesInScene(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderOverrideLightMapTexturesInScene", luaShaderDoesNothing);
/// ShaderOverrideLightMapTexture(agent: agent, old: resource, new: resource) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderOverrideLightMapTexture", luaShaderOverrideLightMapTexture);
/// ShaderSetAlphaBuffer(agent: agent, alpha: number) -> nothing
/// Sets the agent's property "Render Constant Alpha" to `alpha`: the one opacity its whole mesh
/// is drawn with, 0 transparent to 1 opaque; a negative value switches it off.
/// Bad: an agent that does not exist or has no mesh does nothing, quietly; a non-number counts as
/// 0.
PH_SHADER_FN("ShaderSetAlphaBuffer", luaShaderSetAlphaBuffer);
/// ShaderGetAverageAlphaBuffer(...) -> number
/// Always 1 here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderGetAverageAlphaBuffer", luaShaderGetAverageAlphaBuffer);
/// ShaderAdjustAlphaBuffer(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderAdjustAlphaBuffer", luaShaderDoesNothing);
/// ShaderSetRenderScale(agent: agent, texture: string, scale: vector) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are still read: a value that is not a vector is reported, and a texture name
/// of 1024 bytes or more reports "ShaderSetRenderScale: a texture name of <n> bytes is too long".
PH_SHADER_FN("ShaderSetRenderScale", luaShaderSetRenderScale);
/// ShaderSetToonOutlineColor(agent: agent, texture: string, color: color) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are still read: a value that is not a colour is reported, and a texture name
/// of 1024 bytes or more reports "ShaderSetToonOutlineColor: a texture name of <n> bytes is too
/// long".
PH_SHADER_FN("ShaderSetToonOutlineColor", luaShaderSetToonOutlineColor);
/// ShaderOverrideAllToonOutlineColors(agent: agent, color: color) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: the arguments are still read: a value that is not a colour is reported.
PH_SHADER_FN("ShaderOverrideAllToonOutlineColors", luaShaderOverrideAllToonOutlineColors);
/// ShaderRestoreAllToonOutlineColorsFromTable(agent: agent, ...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderRestoreAllToonOutlineColorsFromTable", luaShaderReadsAgentOnly);
/// ShaderOverrideAllTextures(agent: agent, texture: resource) -> nothing
/// Makes the agent's mesh draw `texture` in place of every one of its main (diffuse) textures.
/// `ShaderRestoreAllTextures` undoes it.
/// Bad: an agent that does not exist or has no mesh, or a texture that cannot be loaded, does
/// nothing, quietly.
PH_SHADER_FN("ShaderOverrideAllTextures", luaShaderOverrideAllTextures);
/// ShaderRestoreAllTextures(agent: agent) -> nothing
/// Removes every texture replacement of the agent's mesh (`ShaderSwapTexture`,
/// `ShaderOverrideAllTextures`), so its own textures are drawn again.
/// Bad: an agent that does not exist or has no mesh does nothing, quietly.
PH_SHADER_FN("ShaderRestoreAllTextures", luaShaderRestoreAllTextures);
/// ShaderRestoreAllTexturesFromTable(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
PH_SHADER_FN("ShaderRestoreAllTexturesFromTable", luaShaderDoesNothing);
/// DbgListShaders([filter: string]) -> nothing
/// Prints "Cache Status:" and the name of every compiled shader effect whose name matches
/// `filter` (`*` any run, `?` one character other than '.', case ignored); all without a filter.
/// Bad: a number is read as its text; nil, or another value that is not text, counts as no filter.
PH_SHADER_FN("DbgListShaders", luaDbgListShaders);
#undef PH_SHADER_FN
