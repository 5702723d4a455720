#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "core/time/EngineFrameCounters.h"
#include "resource/propertyset/PropertySet.h"
#include "script/sleep/LuaResourceWaitHandler.h"
#include "script/runtime/ScriptManager.h"
#include "script/sleep/ScriptSleepHandler.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptThread.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/FakeFrameClock.h"

namespace {

// Frames of 0.1 s: each advances the frame number and the step, then runs the thread pass.
class ScriptThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptManager::SetFrameTimer(&mTimer);
        RunChunk("gLog = '' function Log(text) gLog = gLog .. text .. ' ' end");
    }
    void TearDown() override { ScriptManager::SetFrameTimer(nullptr); }

    void Frame() {
        EngineFrameCounters::AdvanceFrame();
        mClock.Advance(100);
        mTimer.Update();
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    }
    std::string Log() { return RunChunk("local l = gLog gLog = '' return l"); }
    // The thread of the script global `name` (a thread table), or null.
    static ScriptThread* ThreadOf(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        ScriptThread* thread = ScriptManager::ToThread(L, -1);
        lua_pop(L, 1);
        return thread;
    }

    ScopedScriptState mState;
    FakeFrameClock mClock;
    FrameTimer mTimer{mClock};
};

}  // namespace

TEST_F(ScriptThreadTest, ThreadsStartRunAndResumeOncePerPassInOrder) {
    RunChunk(R"lua(
        ThreadStart(function(name) Log(name .. '1') Yield() Log(name .. '2') WaitForNextFrame() Log(name .. '3') end, 'a')
        ThreadStart(function() Log('b1') Sleep(0) Log('b2') Sleep(0.25) Log('b3') end)
        Log('main')
    )lua");
    EXPECT_EQ(Log(), "a1 b1 main ");
    EXPECT_EQ(ScriptManager::GetNumLiveThreads(), 2);
    Frame();
    EXPECT_EQ(Log(), "a2 b2 ");
    Frame();
    EXPECT_EQ(Log(), "a3 ");  // b sleeps 0.25 s: 0.15 left
    Frame();
    EXPECT_EQ(Log(), "");     // 0.05 left
    Frame();
    EXPECT_EQ(Log(), "b3 ");
    EXPECT_EQ(ScriptThread::GetCount(), 0);  // ended threads are destroyed by the pass
}

TEST_F(ScriptThreadTest, WaitForNextFrameInsideThePassResumesOnlyNextFrame) {
    RunChunk("gT = ThreadStart(function() while true do Log('tick') WaitForNextFrame() end end)");
    EXPECT_EQ(Log(), "tick ");
    ScriptManager::UpdateThreads(ScriptManager::GetState());  // same frame: nothing
    EXPECT_EQ(Log(), "");
    Frame();
    Frame();
    EXPECT_EQ(Log(), "tick tick ");
    EXPECT_EQ(RunChunk("return ThreadIsSleeping(gT)"), "true");
    RunChunk("ThreadKill(gT)");
    EXPECT_EQ(RunChunk("return tostring(ThreadIsRunning(gT))"), "false");
    Frame();
    EXPECT_EQ(Log(), "");
    // The table keeps its coroutine but no longer names a thread.
    EXPECT_EQ(RunChunk("return type(gT[1]) .. tostring(gT[2])"), "threadnil");
}

TEST_F(ScriptThreadTest, SleepAndWakeCountPauses) {
    RunChunk("gT = ThreadStart(function() while true do Log('run') Yield() end end)");
    EXPECT_EQ(Log(), "run ");
    RunChunk("ThreadSleep(gT) ThreadSleep(gT)");
    Frame();
    EXPECT_EQ(Log(), "");
    RunChunk("ThreadWake(gT)");
    EXPECT_EQ(Log(), "");
    RunChunk("ThreadWake(gT)");  // count back to 0: resumed at once, inside the call
    EXPECT_EQ(Log(), "run ");
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "gT");
    ScriptThread* thread = ScriptManager::ToThread(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(thread, nullptr);
    // Waking a thread that is not paused leaves the count at -1; the next sleep brings it to 0.
    RunChunk("ThreadWake(gT)");
    EXPECT_EQ(thread->GetPauseCount(), -1);
    EXPECT_FALSE(thread->HasFlag(ScriptThread::eThreadPaused));
    RunChunk("ThreadSleep(gT)");
    EXPECT_EQ(thread->GetPauseCount(), 0);
    EXPECT_FALSE(thread->HasFlag(ScriptThread::eThreadPaused));
    Log();
    Frame();
    EXPECT_EQ(Log(), "run ");
    EXPECT_EQ(thread->GetStatusString(), String("yielded"));
}

TEST_F(ScriptThreadTest, ThreadsStartedDuringThePassRunInTheSamePass) {
    RunChunk(R"lua(
        ThreadStart(function()
            Yield()
            ThreadStart(function() Log('child') Yield() Log('child again') end)
            Log('parent')
        end)
        ThreadStart(function() Yield() Log('second') end)
    )lua");
    Frame();
    // The child ran at its start, then was reached later in the same pass and resumed again.
    EXPECT_EQ(Log(), "child parent second child again ");

    // A thread started by the last thread of the list lies beyond the successor the pass read
    // before that update: it is reached at the next pass, also when its starter ended there.
    RunChunk(R"lua(
        ThreadStart(function()
            Yield()
            ThreadStart(function() Log('late child') Yield() Log('late child again') end)
        end)
    )lua");
    Frame();
    EXPECT_EQ(Log(), "late child ");
    Frame();
    EXPECT_EQ(Log(), "late child again ");
}

TEST_F(ScriptThreadTest, ScriptCallsWithNoThreadAreReportedAndAnswerNothing) {
    ConsoleCapture console;
    EXPECT_EQ(RunChunk("return select('#', ThreadSleep(nil))"), "0");
    EXPECT_EQ(RunChunk("return select('#', ThreadWake({}))"), "0");
    EXPECT_EQ(RunChunk("return select('#', ThreadKill(42))"), "0");
    EXPECT_EQ(RunChunk("return select('#', ThreadAllowSleep('x', true))"), "0");
    EXPECT_EQ(console.CountContaining("thread expected"), 4);
    EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError");
    EXPECT_EQ(RunChunk("WaitForNextFrame() return 'on'"), "on");  // outside a thread: reported
    EXPECT_TRUE(console.Contains("WaitForNextFrame outside a script thread"));
    EXPECT_EQ(RunChunk("return ThreadIsRunning()"), "false");
    EXPECT_EQ(RunChunk("return tostring(ThreadStart(5))"), "error: [string \"return tostring(ThreadStart(5))\"]:1: bad argument #1 to 'tostring' (value expected)");
    EXPECT_EQ(RunChunk("return tostring(GetCurrentThread())"), "nil");
    EXPECT_EQ(RunChunk("return select('#', ThreadSleepAll(1, 2))"), "2");
}

TEST_F(ScriptThreadTest, ErrorsEndTheThreadAndStatusTexts) {
    RunChunk("gT = ThreadStart(function() Sleep(2) error2() end)");
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "gT");
    ScriptThread* thread = ScriptManager::ToThread(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetStatusString(), String("sleeping for 2.000000 seconds"));
    thread->Pause();
    EXPECT_EQ(thread->GetStatusString(), String("sleeping for 2.000000 seconds, paused (1)"));
    thread->Unpause();
    EXPECT_EQ(RunChunk("return GetNumExecutingThreads()"), "1");
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(ScriptThread::GetCount(), 0);
    EXPECT_EQ(RunChunk("return GetNumExecutingThreads()"), "0");
}

TEST_F(ScriptThreadTest, RunStringLinesMayWaitAsThreads) {
    ScriptManager::RunString(String("Log('before') WaitForNextFrame() Log('after')"));
    EXPECT_EQ(Log(), "before ");
    Frame();
    EXPECT_EQ(Log(), "after ");
    ScriptManager::Initialize(false, false);  // a new state kills what was left
    EXPECT_EQ(ScriptThread::GetCount(), 0);
}

TEST_F(ScriptThreadTest, AThreadStartedByAThreadLeavesItsStarterRunning) {
    RunChunk(R"lua(
        ThreadStart(function()
            local ok = pcall(function()
                ThreadStart(function() WaitForNextFrame() Log('inner') end)
                ThreadStart(function() Sleep(0.15) Log('slept') end)
                Log('outer1')
                WaitForNextFrame()
                Log('outer2')
                WaitForNextFrame()
                Log('outer3')
            end)
            Log(tostring(ok))
        end)
    )lua");
    EXPECT_EQ(Log(), "outer1 ");
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(Log(), "outer2 inner outer3 true slept ");
}

TEST_F(ScriptThreadTest, APausedThreadWokenWithValuesGetsThemAfterItsUnpause) {
    // A generic wait (as a completion on the main thread uses it), ended while paused.
    RunChunk("gT = ThreadStart(function() local a, b, c = coroutine.yield() Log(tostring(a) .. tostring(b) .. tostring(c)) end)");
    lua_State* L = ScriptManager::GetState();
    ScriptThread* thread = ThreadOf("gT");
    ASSERT_NE(thread, nullptr);
    thread->SetWaiting();
    RunChunk("ThreadSleep(gT)");
    const int top = lua_gettop(L);
    lua_pushstring(L, "done");
    lua_pushnil(L);
    lua_pushinteger(L, 7);
    thread->Wake(L, 3);
    EXPECT_EQ(lua_gettop(L), top);  // taken
    Frame();
    EXPECT_EQ(Log(), "");  // still paused
    RunChunk("ThreadWake(gT)");
    EXPECT_EQ(Log(), "");  // the values wait for the next pass
    Frame();
    EXPECT_EQ(Log(), "donenil7 ");

    { // A stopped thread takes nothing and is never resumed.
        RunChunk("gU = ThreadStart(function() coroutine.yield() Log('woke') end)");
        ScriptThread* stopped = ThreadOf("gU");
        ASSERT_NE(stopped, nullptr);
        stopped->SetWaiting();
        RunChunk("ThreadSleep(gU) ThreadKill(gU)");
        lua_pushinteger(L, 1);
        stopped->Wake(L, 1);
        EXPECT_EQ(lua_gettop(L), top);
        Frame();
        EXPECT_EQ(Log(), "");
    }
    { // Values held for a thread that is killed before its unpause are let go with it.
        RunChunk("gV = ThreadStart(function() coroutine.yield() end)");
        ScriptThread* held = ThreadOf("gV");
        ASSERT_NE(held, nullptr);
        held->SetWaiting();
        RunChunk("ThreadSleep(gV)");
        lua_newtable(L);
        held->Wake(L, 1);
        RunChunk("ThreadKill(gV)");
        Frame();
        EXPECT_EQ(ScriptSleepHandler::GetOrphanCount(), 0);
    }
}

namespace {

// WaitForCallbacks as the engine-state library registers it: the thread waits for the next
// property-callback delivery pass.
int luaTestWaitForCallbacks(lua_State* L) {
    if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
        thread->SleepUntilCallbacks();
    return lua_yield(L, 0);
}

// A resource wait on a handle: finished at its first poll when nothing loads.
int luaTestWaitForResource(lua_State* L) {
    auto* handler = new LuaResourceWaitHandler();
    handler->AddResource(HandleBase());  // an empty handle is not waited on
    ScriptManager::SleepOnHandler(L, handler);
    return lua_yield(L, 0);
}

}  // namespace

TEST_F(ScriptThreadTest, CallbackWaitsResumeAtTheFirstDeliveryPassAfterTheCall) {
    lua_register(ScriptManager::GetState(), "WaitForCallbacks", &luaTestWaitForCallbacks);
    RunChunk("gT = ThreadStart(function() Log('before') WaitForCallbacks() Log('after') end)");
    EXPECT_EQ(Log(), "before ");
    ScriptThread* thread = ThreadOf("gT");
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->HasFlag(ScriptThread::eThreadWaitingForCallbacks));
    EXPECT_EQ(std::string(thread->GetStatusString().c_str()), "waiting for callbacks");
    Frame();
    Frame();
    EXPECT_EQ(Log(), "");  // frames alone do not end the wait
    PropertySet::FlushPendingCallbacks();
    Frame();
    EXPECT_EQ(Log(), "after ");

    { // A killed thread ends its wait and is never resumed.
        RunChunk("gU = ThreadStart(function() WaitForCallbacks() Log('resumed') end)");
        RunChunk("ThreadKill(gU)");
        PropertySet::FlushPendingCallbacks();
        Frame();
        EXPECT_EQ(Log(), "");
    }
}

TEST_F(ScriptThreadTest, ResourceWaitsFinishWhenNothingLoadsAndWhenAbandoned) {
    lua_register(ScriptManager::GetState(), "WaitForResource", &luaTestWaitForResource);
    RunChunk("gT = ThreadStart(function() WaitForResource() Log('loaded') end)");
    EXPECT_EQ(Log(), "");
    Frame();
    EXPECT_EQ(Log(), "loaded ");

    LuaResourceWaitHandler abandoned;
    EXPECT_EQ(abandoned.GetResourceCount(), 0);
    abandoned.Abandon();
    EXPECT_TRUE(abandoned.IsFinished());  // nothing waits on the loads any more
}
