#include "script_api/world/logic/ScriptGameLogicFunctions.h"

#include <lua.hpp>

#include "app/prefs/GameLogicProperties.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_GameLogic, nullptr);

namespace {

// GameLogicSet(set): the set becomes the game logic's one parent, unless it already is one.
int luaGameLogicSet(lua_State* L) {
    const Handle<PropertySet> logic = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 1);
    if (logic.GetHandleObjectInfo() == nullptr)
        ScriptManager::Report("ScriptError", "GameLogicSet: property set expected, got %s\n", luaL_typename(L, 1));
    lua_settop(L, 0);
    if (logic.GetHandleObjectInfo() != nullptr)
        GameEngine::SetGameLogic(logic);
    return 0;
}

// GameLogicSetAgent(agent): the agent's own property set becomes the game logic.
int luaGameLogicSetAgent(lua_State* L) {
    Agent* agent = ScriptManager::GetAgent(L, 1);
    if (agent == nullptr)
        ScriptManager::Report("ScriptError", "GameLogicSetAgent: agent expected, got %s\n", luaL_typename(L, 1));
    lua_settop(L, 0);
    if (agent != nullptr)
        GameEngine::SetGameLogicFromAgentProps(agent->GetAgentPropertiesHandle());
    return 0;
}

int luaGameLogicGet(lua_State* L) {
    lua_settop(L, 0);
    ScriptManager::PushHandle(L, GameEngine::GetGameLogicProps());
    return 1;
}

int luaGameLogicClear(lua_State* L) {
    lua_settop(L, 0);
    GameEngine::ClearGameLogic();
    return 0;
}

// Accepted for old scripts; changes of the game logic reach them through key callbacks.
int luaGameLogicSetChangedCallback(lua_State* L) {
    const String name = lua_type(L, 1) == LUA_TSTRING ? String(lua_tostring(L, 1)) : String();
    lua_settop(L, 0);
    GameEngine::SetGameLogicChangedCallback(name);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSet", luaGameLogicSet);
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSetAgent", luaGameLogicSetAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicGet", luaGameLogicGet);
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicClear", luaGameLogicClear);
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSetChangedCallback", luaGameLogicSetChangedCallback);
