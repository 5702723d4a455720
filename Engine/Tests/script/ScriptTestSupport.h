#pragma once
// Runs short chunks on the main script state and answers their first result as text.
#include <string>

#include <lua.hpp>

#include "script/runtime/ScriptManager.h"

// The chunk's first result through tostring, or "error: <message>" when it fails to load or
// run. The stack is left as it was.
inline std::string RunChunk(const char* chunk) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return "error: no state";
    const int top = lua_gettop(L);
    std::string result;
    if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        result = std::string("error: ") + (message != nullptr ? message : "(not a string)");
    } else {
        result = luaL_tolstring(L, -1, nullptr);
    }
    lua_settop(L, top);
    return result;
}

// A main state for the length of a test.
class ScopedScriptState {
public:
    ScopedScriptState() { ScriptManager::Initialize(false, false); }
    ~ScopedScriptState() { ScriptManager::Shutdown(); }
    ScopedScriptState(const ScopedScriptState&) = delete;
    ScopedScriptState& operator=(const ScopedScriptState&) = delete;
};
