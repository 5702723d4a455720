#include "script/ScriptEngineSteps.h"

#include <lua.hpp>

#include "app/EngineStepTable.h"
#include "app/GameEngine.h"
#include "app/GameEngineCommand.h"
#include "core/ConsoleBase.h"
#include "script/ScriptManager.h"

namespace {

void InitializeScripts() {
    ScriptManager::Initialize(false, true);
}

// Calls the global function `name` with no arguments; false when there is none (or no state).
bool CallGlobalFunction(const char* name) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return false;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        ConsolePrintf("Script error in %s: %s\n", name, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Calls the global function `name` with one string argument, its results dropped.
bool CallGlobalFunctionWithString(const char* name, const char* argument) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return false;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushstring(L, argument);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        ConsolePrintf("Script error in %s: %s\n", name, lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    return true;
}

}  // namespace

void ScriptEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("ScriptManager::Initialize", &InitializeScripts);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetGameBodyEndSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetFrameHooks().mpCallGlobalScriptFunction = &CallGlobalFunction;
    GetEngineCommandHooks().mpCallScriptFunction = &CallGlobalFunctionWithString;
}
