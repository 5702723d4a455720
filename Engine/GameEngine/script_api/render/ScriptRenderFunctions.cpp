#include "script_api/render/ScriptRenderFunctions.h"

#include <lua.hpp>

#include "scene/modules/AfterEffect.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Render, nullptr);

namespace {

// RenderSetAgentSelectableAE(agent, selectable): the flag of the agent's after-effect record,
// set directly (the "Selectable" key is not written); nothing without agent or record.
int luaRenderSetAgentSelectableAE(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    const bool selectable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (AfterEffect* effect = AfterEffect::FindForAgent(agent))
        effect->mSelectable = selectable;
    return 0;
}

// RenderSetSelectDimAmountAE(amount) and RenderAfterEffectsOnOff(on): nothing reads them.
int luaRenderIgnoredSetting(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetAgentSelectableAE", luaRenderSetAgentSelectableAE);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderSetSelectDimAmountAE", luaRenderIgnoredSetting);
KV_SCRIPT_FUNCTION(gScriptLibrary_Render, "RenderAfterEffectsOnOff", luaRenderIgnoredSetting);
