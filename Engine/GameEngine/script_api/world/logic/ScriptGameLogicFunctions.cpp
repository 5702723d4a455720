#include "script_api/world/logic/ScriptGameLogicFunctions.h"

#include <lua.hpp>

#include "app/prefs/GameLogicProperties.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

/// The game logic: one runtime property set, "runtime_game_logic.prop", where scripts, rules and dialogs
/// keep the values of the game's state (a chapter, what the player has found). Its own keys are saved with
/// the game; it inherits the defaults of one authored logic set, which GameLogicSet chooses (at start-up the
/// preference "Default Game Logic Properties" names it). Start with GameLogicGet and GameLogicSet.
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

/// GameLogicSet(logicSet: propertyset) -> nothing
/// Makes `logicSet` (".prop" is added to a name without an extension) the one set the game logic inherits
/// from. When it is the parent already nothing changes; otherwise the game logic is emptied first: its
/// parents and its own keys (the game's state) go, then the new set becomes its parent.
/// Bad: a value that names no property set (a bool, a table that is no set) reports "GameLogicSet: property
/// set expected, got <type>" and changes nothing; a name of a set that does not load empties the game logic
/// and gives it no parent.
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSet", luaGameLogicSet);
/// GameLogicSetAgent(agent: agent) -> nothing
/// Makes the agent's own property set the game logic in place of "runtime_game_logic.prop": from then on
/// GameLogicGet answers that set, and GameLogicSet and GameLogicClear work on it.
/// Bad: an agent that does not exist reports "GameLogicSetAgent: agent expected, got <type>" and changes
/// nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSetAgent", luaGameLogicSetAgent);
/// GameLogicGet() -> propertyset|nil
/// The game-logic property set; its keys read as fields (`GameLogicGet().Chapter`). Nil before the engine
/// has opened it.
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicGet", luaGameLogicGet);
/// GameLogicClear() -> nothing
/// Empties the game logic: removes its parent set and every key of its own, so every value of the game's
/// state is gone.
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicClear", luaGameLogicClear);
/// GameLogicSetChangedCallback(functionName: string) -> nothing
/// Does nothing here; kept so that games that call it run. Changes of the game logic reach scripts through
/// key callbacks of the set (PropertyAddKeyCallback) instead.
/// Bad: any argument is accepted and ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_GameLogic, "GameLogicSetChangedCallback", luaGameLogicSetChangedCallback);
