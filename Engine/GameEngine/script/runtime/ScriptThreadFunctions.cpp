#include "script/runtime/ScriptThreadFunctions.h"

#include <lua.hpp>

#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_ScriptThreads, nullptr);

namespace {

constexpr const char* kThreadFunctionsScriptError = "ScriptError";

// The thread named by argument `index`; null (reported) for anything that is no live thread.
ScriptThread* ThreadArgument(lua_State* L, int index, const char* function) {
    ScriptThread* thread = ScriptManager::ToThread(L, index);
    if (thread == nullptr)
        ScriptManager::Report(kThreadFunctionsScriptError, "%s: thread expected, got %s\n", function, luaL_typename(L, index));
    return thread;
}

// What a call naming no thread answers: nil, after the report.
int NilResult(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

int luaThreadStart(lua_State* L) {
    if (!lua_isfunction(L, 1)) {
        ScriptManager::Report(kThreadFunctionsScriptError, "ThreadStart: function expected, got %s\n", luaL_typename(L, 1));
        return 0;
    }
    ScriptThread* thread = ScriptManager::StartThread(L, 1, 0);
    lua_settop(L, 0);
    if (thread == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushThread(thread, L);
    return 1;
}

int luaGetNumExecutingThreads(lua_State* L) {
    lua_pushinteger(L, ScriptManager::GetNumLiveThreads());
    return 1;
}

int luaGetCurrentThread(lua_State* L) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread != nullptr)
        ScriptManager::PushThread(thread, L);
    else
        lua_pushnil(L);
    return lua_gettop(L);
}

int luaYield(lua_State* L) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread == nullptr)
        return lua_gettop(L);
    thread->CheckSleepAllowed(L);
    return lua_yield(L, 0);
}

int luaWaitForNextFrame(lua_State* L) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread == nullptr) {
        ScriptManager::Report(kThreadFunctionsScriptError, "WaitForNextFrame outside a script thread\n");
        return 0;
    }
    thread->SleepUntilNextFrame();
    return lua_yield(L, 0);
}

// WaitForCallbacks(): resumes at the first script update after the next property-callback
// delivery pass.
int luaWaitForCallbacks(lua_State* L) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread == nullptr) {
        ScriptManager::Report(kThreadFunctionsScriptError, "WaitForCallbacks outside a script thread\n");
        return 0;
    }
    lua_settop(L, 0);
    thread->SleepUntilCallbacks();
    return lua_yield(L, 0);
}

int luaSleep(lua_State* L) {
    ScriptThread* thread = ScriptManager::GetCurrentThread(L);
    if (thread == nullptr)
        return 0;
    thread->SleepForTime(static_cast<float>(lua_tonumberx(L, 1, nullptr)));
    return lua_yield(L, 0);
}

int luaThreadSleep(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadSleep");
    if (thread == nullptr)
        return NilResult(L);
    thread->Pause();
    return 0;
}

int luaThreadWake(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadWake");
    if (thread == nullptr)
        return NilResult(L);
    thread->Unpause();
    return 0;
}

int luaReturnArguments(lua_State* L) {
    return lua_gettop(L);
}

int luaThreadKill(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadKill");
    if (thread == nullptr)
        return NilResult(L);
    thread->Kill();
    return 0;
}

int luaThreadIsRunning(lua_State* L) {
    bool running = false;
    if (!lua_isnoneornil(L, 1)) {
        for (int i = 1; i <= lua_gettop(L) && !running; ++i) {
            ScriptThread* thread = ScriptManager::ToThread(L, i);
            running = thread != nullptr && !thread->IsStopped();
        }
    }
    lua_pushboolean(L, running);
    return 1;
}

int luaThreadIsSleeping(lua_State* L) {
    ScriptThread* thread = ScriptManager::ToThread(L, 1);
    lua_pushboolean(L, thread != nullptr && thread->HasFlag(0x7F2));
    return 1;
}

int luaThreadAllowSleep(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadAllowSleep");
    if (thread == nullptr)
        return NilResult(L);
    thread->SetSleepAllowed(lua_toboolean(L, 2) != 0);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadStart", luaThreadStart);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "GetNumExecutingThreads", luaGetNumExecutingThreads);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "GetCurrentThread", luaGetCurrentThread);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "Yield", luaYield);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "WaitForCallbacks", luaWaitForCallbacks);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "WaitForNextFrame", luaWaitForNextFrame);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "Sleep", luaSleep);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadSleep", luaThreadSleep);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadWake", luaThreadWake);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadSleepAll", luaReturnArguments);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadWakeAll", luaReturnArguments);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadKill", luaThreadKill);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadIsRunning", luaThreadIsRunning);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadIsSleeping", luaThreadIsSleeping);
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadAllowSleep", luaThreadAllowSleep);
