/*
 * Reads script arguments off the Lua stack and puts results back on it for functions called from
 * scripts. A caller converts its arguments first, because the fixed answers empty the stack before
 * they push. A callback goes from ToCallback, which fills a reference, to CallWithTrue, which runs
 * it. The number that an answer returns tells Lua how many values on top of the stack are results.
 */
#include "script_api/platform/ScriptPlatformArguments.h"

#include <lua.hpp>

#include "script/runtime/LuaReference.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

namespace ScriptPlatformArguments {

String ToText(lua_State* L, int index) {
    if (index > lua_gettop(L) || (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER))
        return String();
    size_t length = 0;
    // For a number, lua_tolstring changes the stack slot itself into a string. Taking the length
    // keeps text with embedded zeros whole.
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? String(text, length) : String();
}

bool ToFlag(lua_State* L, int index) {
    return index <= lua_gettop(L) && lua_toboolean(L, index) != 0;
}

bool ToCallback(lua_State* L, int index, const char* function, LuaReference* pOut) {
    *pOut = index <= lua_gettop(L) ? LuaReference::FromFunctionOrGlobalName(L, index) : LuaReference();
    if (pOut->IsSet() && !pOut->IsNil())
        return true;
    ScriptManager::Report("ScriptError", "%s: argument %d is neither a function nor a global function's name\n",
                          function, index);
    // The caller gets an empty reference and may carry on with it, as
    // PlatformMountExternalUserSpace does.
    pOut->ReleaseAndClear();
    return false;
}

int CallWithTrue(lua_State* L, const LuaReference& callback) {
    const int base = lua_gettop(L);
    callback.Push(L);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, base);
        return 0;
    }
    lua_pushboolean(L, 1);
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        ScriptManager::Report("ScriptError", "callback failed: %s\n", message != nullptr ? message : "(no message)");
        lua_settop(L, base);
        return 0;
    }
    // The call replaced function and argument with its results: base 1 and top 3 mean two results.
    return lua_gettop(L) - base;
}

int FinishOrWait(lua_State* L, int results) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread != nullptr && (thread->GetFlags() & ScriptThread::kWaitMask) != 0) {
        lua_settop(L, 0);
        return lua_yield(L, 0);
    }
    return results;
}

int AnswerNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int AnswerFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int AnswerTrue(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 1);
    return 1;
}

int AnswerNil(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int AnswerZero(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

int AnswerEmptyText(lua_State* L) {
    return AnswerText(L, "");
}

int AnswerEmptyTable(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    return 1;
}

// The stack is cleared first, so text must not point into a string that only the stack keeps
// alive.
int AnswerText(lua_State* L, const char* text) {
    lua_settop(L, 0);
    lua_pushstring(L, text);
    return 1;
}

}  // namespace ScriptPlatformArguments
