/*
 * Runs Lua threads that sleep on work done by a pool worker, and checks when they resume and when
 * the handler behind them is deleted. A gate flag holds the worker inside its work until a test
 * opens it, and a live count shows whether handlers still exist. Tests start the wait from a
 * script chunk, drive thread passes with Frame, and open the gate when the work may end.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/threads/ThreadPool.h"
#include "script/runtime/ScriptManager.h"
#include "script/sleep/ScriptSleepHandlerThreaded.h"
#include "script/ScriptTestSupport.h"
#include "script/runtime/ScriptThread.h"

namespace {

// Atomic because the worker polls it while the test thread sets it.
std::atomic<bool> gGateOpen{false};
std::atomic<int> gLiveHandlers{0};

// Work that waits for the test to open the gate, then answers 42.
class GatedHandler final : public ScriptSleepHandlerThreaded {
public:
    GatedHandler() : ScriptSleepHandlerThreaded(ThreadPool::kHttpPool) { ++gLiveHandlers; }
    ~GatedHandler() override {
        // Deleted only once the work is over: never while the worker may still touch it.
        EXPECT_TRUE(IsWorkDone());
        --gLiveHandlers;
    }
    void DoWork() override {
        while (!gGateOpen.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        mResult = 42;
    }
    // Two values, so `local n, text = WaitForWork()` gets 42 and "done", which the first test
    // joins into "done42".
    void PushResults(lua_State* L) override {
        lua_pushinteger(L, mResult);
        lua_pushstring(L, "done");
    }
    int mResult = 0;
};

// Script function: starts a gated handler and waits on it.
int luaWaitForWork(lua_State* L) {
    auto* handler = new GatedHandler();
    handler->Start();
    ScriptManager::SleepOnHandler(L, handler);
    // Outside a script thread there is nothing to yield, so the call returns no results and the
    // handler is left as an orphan.
    if (ScriptManager::GetCurrentThread(L) == nullptr)
        return 0;
    return lua_yield(L, 0);
}

// Gives up after 5000 polls, so a stuck worker fails a later check instead of hanging. It runs no
// thread pass, so the handler is not deleted while it is polled.
void WaitForWorker(ScriptSleepHandlerThreaded* handler) {
    for (int i = 0; i < 5000 && !handler->IsWorkDone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs passes while it waits, because finished handlers are deleted during a pass.
void WaitUntilNoneLive() {
    for (int i = 0; i < 5000 && gLiveHandlers.load() != 0; ++i) {
        ScriptManager::UpdateThreads(ScriptManager::GetState());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ScriptSleepHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ThreadPool::Initialize());
        gGateOpen = false;
        lua_register(ScriptManager::GetState(), "WaitForWork", &luaWaitForWork);
        RunChunk("gResult = nil");
    }
    void TearDown() override {
        // The gate opens first, since a test that ended early may leave a worker looping in
        // DoWork. Handlers must be gone before the pool shuts down, and mState still holds the
        // script state open here.
        gGateOpen = true;
        WaitUntilNoneLive();
        ThreadPool::Shutdown();
    }
    static void Frame() { ScriptManager::UpdateThreads(ScriptManager::GetState()); }
    static GatedHandler* WaitingHandler() {
        ScriptThread* thread = ScriptThread::GetFirst();
        return thread != nullptr ? static_cast<GatedHandler*>(thread->GetSleepHandler()) : nullptr;
    }

    ScopedScriptState mState;
};

}  // namespace

TEST_F(ScriptSleepHandlerTest, AThreadWaitsAcrossFramesAndResumesWithTheResults) {
    RunChunk("ThreadStart(function() local n, text = WaitForWork() gResult = text .. n end)");
    GatedHandler* handler = WaitingHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(ScriptThread::GetFirst()->GetStatusString(), String("waiting on handler"));
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(RunChunk("return gResult"), "nil");
    }
    gGateOpen = true;
    WaitForWorker(handler);
    // Work finished between frames is seen at the next pass, not earlier.
    EXPECT_EQ(RunChunk("return gResult"), "nil");
    Frame();
    EXPECT_EQ(RunChunk("return gResult"), "done42");
    EXPECT_EQ(gLiveHandlers.load(), 0);
}

TEST_F(ScriptSleepHandlerTest, AKilledThreadLeavesItsHandlerUntilTheWorkEnds) {
    RunChunk("gThread = ThreadStart(function() local n = WaitForWork() gResult = n end)");
    GatedHandler* handler = WaitingHandler();
    ASSERT_NE(handler, nullptr);
    RunChunk("ThreadKill(gThread)");
    Frame();
    EXPECT_EQ(ScriptSleepHandler::GetOrphanCount(), 1);
    EXPECT_EQ(gLiveHandlers.load(), 1);  // still running on the worker: kept
    Frame();
    EXPECT_EQ(gLiveHandlers.load(), 1);
    gGateOpen = true;
    // The pointer is still good because no pass has run since the gate opened; the next Frame
    // deletes the handler.
    WaitForWorker(handler);
    Frame();
    EXPECT_EQ(ScriptSleepHandler::GetOrphanCount(), 0);
    EXPECT_EQ(gLiveHandlers.load(), 0);
    EXPECT_EQ(RunChunk("return gResult"), "nil");  // results never pushed
}

TEST_F(ScriptSleepHandlerTest, AHandlerOutsideAThreadIsDeletedOnlyAfterItsWork) {
    // Called from the main chunk, so the handler is an orphan at once, before a pass.
    RunChunk("WaitForWork()");
    EXPECT_EQ(ScriptSleepHandler::GetOrphanCount(), 1);
    Frame();
    EXPECT_EQ(gLiveHandlers.load(), 1);
    gGateOpen = true;
    WaitUntilNoneLive();
    EXPECT_EQ(ScriptSleepHandler::GetOrphanCount(), 0);
    EXPECT_EQ(gLiveHandlers.load(), 0);
}
