/*
 * Connects input mapper dispatch to Lua through one file-wide instance that keeps no state of its
 * own. A function name becomes a registry reference; a later call pushes the referenced value,
 * builds the event table above it and gives the function's stack slot to
 * ScriptManager::CallFunction. The main state is fetched anew in each lookup, release or call, and
 * without one these do nothing or return 0.
 */
#include "script/shell/ScriptInputMapperCalls.h"

#include <lua.hpp>

#include "app/input/AgentQueries.h"
#include "core/console/ConsoleBase.h"
#include "script/runtime/ScriptManager.h"

namespace {

ScriptInputMapperCalls gInstance;

// Expects the table on top of the stack. Pushing the name and the number moves it to -3, where
// lua_rawset finds it and pops both, so the table is on top again.
void SetNumberField(lua_State* L, ScriptManager::FieldName field, lua_Number value) {
    ScriptManager::PushFieldName(L, field);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

void PushEventTable(lua_State* L, const InputMapperCall& call) {
    lua_createtable(L, 0, 7);
    SetNumberField(L, ScriptManager::eField_code, lua_Number(call.mCode));
    SetNumberField(L, ScriptManager::eField_type, lua_Number(call.mType));
    SetNumberField(L, ScriptManager::eField_x, lua_Number(call.mX));
    SetNumberField(L, ScriptManager::eField_y, lua_Number(call.mY));
    SetNumberField(L, ScriptManager::eField_controller, lua_Number(call.mController));
    ScriptManager::PushFieldName(L, ScriptManager::eField_agent);
    // Something must stand above the field name or lua_rawset would take the wrong slots. Storing
    // nil leaves the field absent, which a script reads as nil.
    if (!AgentQueries::PushScriptObject(L, call.mpAgent))
        lua_pushnil(L);
    lua_rawset(L, -3);
    ScriptManager::PushFieldName(L, ScriptManager::eField_agentName);
    lua_pushstring(L, call.mAgentName.c_str());
    lua_rawset(L, -3);
}

}  // namespace

void ScriptInputMapperCalls::Install() { InputMapper::SetScriptCalls(&gInstance); }

void ScriptInputMapperCalls::Uninstall() { InputMapper::SetScriptCalls(nullptr); }

int32_t ScriptInputMapperCalls::LookUpGlobalFunction(const String& name) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return 0;
    lua_getglobal(L, name.c_str());
    if (!lua_isfunction(L, -1))
        ConsoleBase::Get().PrintfAt(kConsoleLevel_Plain, "ScriptOutput", "%s\n", name.c_str());
    // nil is popped by hand because luaL_ref would answer LUA_REFNIL, a negative number, where
    // callers get 0 for "no function".
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return 0;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void ScriptInputMapperCalls::ReleaseReference(int32_t reference) {
    lua_State* L = ScriptManager::GetState();
    if (L != nullptr && reference > 0)
        luaL_unref(L, LUA_REGISTRYINDEX, reference);
}

void ScriptInputMapperCalls::CallMappedFunction(int32_t reference, const InputMapperCall& call) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr || reference <= 0)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    const int function = lua_gettop(L);
    PushEventTable(L, call);
    // As a script thread, as every engine callback runs: the function may wait, and an error
    // ends its thread without a message; the other mappings still run.
    ScriptManager::CallFunction(L, function);
}

void ScriptInputMapperCalls::CallMappedHandler(int32_t handlerReference, const String& functionName,
                                               const InputMapperCall& call) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerReference);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // With the table at slot 5, the function is at 6, the table again as first argument at 7 and
    // the event at 8; the final lua_settop to 4 drops whatever is left.
    const int handler = lua_gettop(L);
    lua_getfield(L, handler, functionName.c_str());
    lua_pushvalue(L, handler);
    PushEventTable(L, call);
    // handler[functionName](handler, event) as a script thread; a table without the function
    // fails only its own call.
    ScriptManager::CallFunction(L, handler + 1);
    lua_settop(L, handler - 1);
}
