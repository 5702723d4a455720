#include "script/runtime/ScriptThreadFunctions.h"

#include <lua.hpp>

#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

/// Script threads: a script runs as a thread when it must wait (for a time, a frame, a chore, a dialog)
/// without stopping the game. ThreadStart runs a function as a new thread; inside it, Sleep,
/// WaitForNextFrame, WaitForCallbacks and the `...AndWait` functions suspend only that thread. Once per
/// frame the thread pass resumes, in the order they were started, the threads whose waits are over. The top
/// level of a script file runs outside any thread and cannot wait. Start with ThreadStart, Sleep and
/// ThreadKill.
KV_SCRIPT_LIBRARY(gScriptLibrary_ScriptThreads, nullptr);

namespace {

constexpr const char* kThreadFunctionsScriptError = "ScriptError";

// The thread named by argument `index`; null (reported) for anything that is no live thread.
// The setters then do nothing and answer nothing.
ScriptThread* ThreadArgument(lua_State* L, int index, const char* function) {
    ScriptThread* thread = ScriptManager::ToThread(L, index);
    if (thread == nullptr)
        ScriptManager::Report(kThreadFunctionsScriptError, "%s: thread expected, got %s\n", function, luaL_typename(L, index));
    return thread;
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
        return 0;
    thread->Pause();
    return 0;
}

int luaThreadWake(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadWake");
    if (thread == nullptr)
        return 0;
    thread->Unpause();
    return 0;
}

int luaReturnArguments(lua_State* L) {
    return lua_gettop(L);
}

int luaThreadKill(lua_State* L) {
    ScriptThread* thread = ThreadArgument(L, 1, "ThreadKill");
    if (thread == nullptr)
        return 0;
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
        return 0;
    thread->SetSleepAllowed(lua_toboolean(L, 2) != 0);
    return 0;
}

}  // namespace

/// ThreadStart(fn: function, ...) -> thread|nil
/// Runs `fn` with the further arguments as a new script thread, at once, until it first waits or ends; the
/// caller goes on after that. Answers the thread (a table; nil when no thread could be made), which the
/// Thread functions take until the thread pass after its end. A Lua error inside `fn` ends the thread
/// without a console line: wrap the body in pcall to see it.
/// Bad: a first argument that is no function reports "ThreadStart: function expected, got <type>" and answers
/// nothing (no value at all).
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadStart", luaThreadStart);
/// GetNumExecutingThreads() -> integer
/// The number of script threads that have not ended (paused and waiting ones count).
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "GetNumExecutingThreads", luaGetNumExecutingThreads);
/// GetCurrentThread() -> thread|nil
/// The thread the calling script runs in; nil outside a script thread.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "GetCurrentThread", luaGetCurrentThread);
/// Yield() -> nothing
/// Suspends the calling thread until the next thread pass (the next frame, or later in this pass for a thread
/// started during it by one that is not the newest thread). Outside a thread it does nothing and answers its
/// arguments.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "Yield", luaYield);
/// WaitForCallbacks() -> nothing
/// Suspends the calling thread until the engine has next delivered the pending key callbacks of property sets
/// (it does so between its frame steps), then resumes it at the following thread pass: after setting keys,
/// their callbacks have run when the call returns. It must run in a thread.
/// Bad: outside a thread it reports "WaitForCallbacks outside a script thread" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "WaitForCallbacks", luaWaitForCallbacks);
/// WaitForNextFrame() -> nothing
/// Suspends the calling thread until the next frame: a thread resumed in this frame's pass goes on in the
/// next one, never in the same pass. It must run in a thread.
/// Bad: outside a thread it reports "WaitForNextFrame outside a script thread" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "WaitForNextFrame", luaWaitForNextFrame);
/// Sleep(seconds: number) -> nothing
/// Suspends the calling thread for `seconds` of game time: each thread pass counts it down by the frame's
/// time and resumes the thread once it reaches 0, so Sleep(0) resumes at the next pass. Game time runs with
/// the time scale (SetTimeScale) and counts a frame longer than 0.1 seconds as 0.1, so a sleep lasts longer
/// in real time when the game is slowed or stalls. It must run in a thread.
/// Bad: outside a thread it returns at once without a message; a missing or non-number `seconds` sleeps 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "Sleep", luaSleep);
/// ThreadSleep(thread: thread) -> nothing
/// Pauses the thread: it is not resumed, even when its wait is over, until ThreadWake. Pauses count: two
/// ThreadSleep calls need two ThreadWake calls.
/// Bad: anything that is no live thread reports "ThreadSleep: thread expected, got <type>" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadSleep", luaThreadSleep);
/// ThreadWake(thread: thread) -> nothing
/// Takes back one ThreadSleep; at the last, a thread that has no wait left goes on at once, inside the call.
/// A wake of a thread that is not paused is counted too: the next ThreadSleep then only takes it back and
/// does not pause.
/// Bad: anything that is no live thread reports "ThreadWake: thread expected, got <type>" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadWake", luaThreadWake);
/// ThreadSleepAll(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged; threads are
/// paused one at a time with ThreadSleep.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadSleepAll", luaReturnArguments);
/// ThreadWakeAll(...) -> ...
/// Does nothing here; kept so that games that call it run. Answers its arguments unchanged; threads are
/// woken one at a time with ThreadWake.
/// Bad: none: the arguments are not read.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadWakeAll", luaReturnArguments);
/// ThreadKill(thread: thread) -> nothing
/// Ends the thread: its waits end and it is never resumed. A thread that kills itself runs on to its next
/// wait or its end; the thread table then no longer names a thread.
/// Bad: anything that is no thread (a thread's table too once the thread pass after its end has removed it)
/// reports "ThreadKill: thread expected, got <type>" and does nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadKill", luaThreadKill);
/// ThreadIsRunning(thread: thread, ...) -> bool
/// Whether any of the threads given has not ended (a paused or waiting thread is running).
/// Bad: nil, nothing, or values that are no threads count as ended threads: false, without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadIsRunning", luaThreadIsRunning);
/// ThreadIsSleeping(thread: thread) -> bool
/// Whether the thread is paused (ThreadSleep) or waiting (a sleep, a frame, a controller, a dialog, a
/// resource load).
/// Bad: anything that is no live thread answers false without a message.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadIsSleeping", luaThreadIsSleeping);
/// ThreadAllowSleep(thread: thread, allowed: bool) -> nothing
/// Marks whether the thread may yield; a thread marked false that calls Yield reports "A thread that may not
/// sleep yields" and still yields. Other waits do not check the mark.
/// Bad: anything that is no live thread reports "ThreadAllowSleep: thread expected, got <type>" and does
/// nothing; a missing `allowed` counts as false.
KV_SCRIPT_FUNCTION(gScriptLibrary_ScriptThreads, "ThreadAllowSleep", luaThreadAllowSleep);
