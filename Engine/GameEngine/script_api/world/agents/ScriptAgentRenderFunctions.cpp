/*
 * Two script calls that reach an agent's rendering from different sides: one rewrites a map in its
 * property set, the other reads its mesh object and materials. Both fetch the agent before
 * clearing the Lua stack, and a missing agent ends in no change or in false.
 */
#include "script_api/world/agents/ScriptAgentRenderFunctions.h"

#include <lua.hpp>

#include "meta/containers/ContainerDescriptions.h"
#include "render/material/MaterialPropertyAccessors.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/data/D3DMesh.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"

namespace ScriptAgentRenderFunctions {

int AgentSetLightingForAllTextures(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentSetLightingForAllTextures");
    // Read as text: a number is its text, anything else (nil included) the empty name.
    const char* text = lua_tolstring(L, 2, nullptr);
    // The symbol must be built before the stack is cleared, since Lua guarantees the text pointer
    // only while its value is on the stack.
    const Symbol group(text != nullptr ? text : "");
    lua_settop(L, 0);
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    if (props == nullptr)
        return 0;
    const Symbol key("Render Lighting Groups");
    const Map<Symbol, Symbol>* found = props->GetKeyValue<Map<Symbol, Symbol>>(key, true);
    if (found == nullptr)
        return 0;
    // The lookup also searches parents, so the map found may be one that other sets inherit;
    // editing a copy leaves it as it was. Keys stay and only values change: {a: x, b: y} with
    // group g becomes {a: g, b: g}.
    Map<Symbol, Symbol> groups = *found;
    for (auto& entry : groups)
        entry.second = group;
    props->SetKeyValue(key, groups);
    return 0;
}

int AgentHasAlphaBlendedTexture(lua_State* L) {
    Agent* agent = ScriptAgentArguments::ToAgent(L, 1, "AgentHasAlphaBlendedTexture");
    lua_settop(L, 0);
    RenderObject_Mesh* mesh = agent != nullptr && agent->GetNode() != nullptr
                                  ? agent->GetNode()->GetObjData<RenderObject_Mesh>(Symbol())
                                  : nullptr;
    bool blended = mesh != nullptr && mesh->mbForceAsAlpha;
    // The force flag settles the answer alone, so materials are scanned only without it.
    if (mesh != nullptr && !blended) {
        Handle<D3DMesh> main = mesh->GetMainMesh();
        const D3DMesh* data = main.GetHandleObjectInfo() != nullptr ? main.GetObject() : nullptr;
        // An absent mesh resource counts as zero materials, which skips the loop and leaves the
        // answer false.
        const int count = data != nullptr ? data->mMeshData.mMaterials.GetSize() : 0;
        for (int i = 0; i < count && !blended; ++i)
            blended = GetMaterialBlendMode(data->mMeshData.mMaterials[i].mhMaterial) == 1;
    }
    lua_pushboolean(L, blended ? 1 : 0);
    return 1;
}

}  // namespace ScriptAgentRenderFunctions
