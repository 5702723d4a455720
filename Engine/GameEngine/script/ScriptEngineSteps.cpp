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

// Calls the global function `name` with `argument` as its one string argument, or with none
// when it is null; its results are dropped. False when there is no such function (or no state)
// or the call failed.
bool CallGlobal(const char* name, const char* argument) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return false;
    lua_getglobal(L, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (argument != nullptr)
        lua_pushstring(L, argument);
    if (lua_pcall(L, argument != nullptr ? 1 : 0, 0, 0) != LUA_OK) {
        ConsolePrintf("Script error in %s: %s\n", name, lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool CallGlobalFunction(const char* name) {
    return CallGlobal(name, nullptr);
}

}  // namespace

void ScriptEngineSteps_Register() {
    GameEngine::GetInitializeSteps().Add("ScriptManager::Initialize", &InitializeScripts);
    GameEngine::GetShutdownSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetGameBodyEndSteps().Add("ScriptManager::Shutdown", &ScriptManager::Shutdown);
    GameEngine::GetFrameHooks().mpCallGlobalScriptFunction = &CallGlobalFunction;
    GetEngineCommandHooks().mpCallScriptFunction = &CallGlobal;
}
