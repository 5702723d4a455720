#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "online/syncfs/SyncFsTestWorld.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The script world with the file-sync functions over the "synchfs" fake.
class ScriptSyncFsFunctionsTest : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        mWorld.Start();
        mName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RunChunk("gCalls = '' function OnDone(ok, err) gCalls = gCalls .. tostring(ok) .. ':' .. err .. ';' end "
                 "function OnProgress(f, done, total) gProgress = done .. '/' .. total end");
    }
    void TearDown() override {
        mWorld.Stop();
        SceneTestGame::TearDown();
    }
    static void Pump() {
        SyncFs::Manager::Get().Update();
        ScriptManager::RunQueuedCalls(ScriptManager::GetState());
    }
    bool Settle() {
        return SyncFsTestWorld::WaitFor(
            [] { return !SyncFs::Manager::Get().IsBusy() && SyncFs::Manager::Get().GetQueuedCount() == 0; }, &Pump);
    }
    std::string Quoted(const std::string& suffix = std::string()) const { return "'" + mName + suffix + "'"; }

    SyncFsTestWorld mWorld;
    std::string mName;
};

}  // namespace

TEST_F(ScriptSyncFsFunctionsTest, RefreshesReportThroughTheNamedFunctions) {
    mWorld.mSync.SetManifest(mName, mWorld.mSync.ManifestOf({{"a.txt", "alpha"}}), "e1");
    RunChunk(("SyncFsAsync(" + Quoted() + ", 'OnDone', 'OnProgress')").c_str());
    ASSERT_TRUE(Settle());
    Pump();
    EXPECT_EQ(RunChunk("return gCalls"), "true:;");
    EXPECT_EQ(RunChunk(("return SyncFsSize(" + Quoted() + ")").c_str()), "5");
    // The other name of the same request; nothing new is a success.
    RunChunk(("SyncFsRefreshAsync(" + Quoted() + ", 'OnDone')").c_str());
    ASSERT_TRUE(Settle());
    Pump();
    EXPECT_EQ(RunChunk("return gCalls"), "true:;true:;");
    // Only a name: refreshed without a call.
    RunChunk(("SyncFsAsync(" + Quoted() + ")").c_str());
    ASSERT_TRUE(Settle());
    Pump();
    EXPECT_EQ(RunChunk("return gCalls"), "true:;true:;");
    // Cancel, then a new request: queuing clears the flag, so it runs.
    mWorld.mSync.SetManifest(mName, mWorld.mSync.ManifestOf({{"b.txt", "beta"}}), "e2");
    RunChunk("SyncFsCancel()");
    EXPECT_TRUE(SyncFs::Manager::IsCancelled());
    RunChunk(("SyncFsAsync(" + Quoted() + ", 'OnDone')").c_str());
    EXPECT_FALSE(SyncFs::Manager::IsCancelled());
    ASSERT_TRUE(Settle());
    Pump();
    EXPECT_EQ(RunChunk("return gCalls"), "true:;true:;true:;");
    EXPECT_EQ(RunChunk(("return SyncFsSize(" + Quoted() + ")").c_str()), "4");

    RunChunk(("SyncFsErase(" + Quoted() + ")").c_str());
    EXPECT_EQ(RunChunk(("return SyncFsSize(" + Quoted() + ")").c_str()), "0");
    EXPECT_EQ(RunChunk(("return SyncFsSize(" + Quoted("Never") + ")").c_str()), "0");
    EXPECT_EQ(RunChunk(("return SyncFsLoad(" + Quoted() + ")").c_str()), "nil");
}

TEST_F(ScriptSyncFsFunctionsTest, MissingOrWrongArgumentsAreScriptErrors) {
    ConsoleCapture console;
    const char* calls[] = {"SyncFsAsync()", "SyncFsRefreshAsync({})", "SyncFsErase()", "SyncFsErase(nil)"};
    for (const char* call : calls) {
        console.Clear();
        EXPECT_EQ(RunChunk(call), "nil") << call;
        EXPECT_TRUE(console.Contains("must name")) << call;
    }
    EXPECT_EQ(SyncFs::Manager::Get().GetQueuedCount(), 0u);
    // A callback that is no text counts as none: the refresh is still queued, and calls nothing.
    mWorld.mSync.SetManifest(mName, mWorld.mSync.ManifestOf({{"a.txt", "alpha"}}), "e1");
    for (const char* call : {"SyncFsAsync(%s, {})", "SyncFsRefreshAsync(%s, 'OnDone', true)"}) {
        console.Clear();
        char chunk[256];
        std::snprintf(chunk, sizeof(chunk), call, Quoted().c_str());
        EXPECT_EQ(RunChunk(chunk), "nil") << call;
        EXPECT_TRUE(console.Contains("must name a global function")) << call;
        ASSERT_TRUE(Settle()) << call;
        Pump();
    }
    EXPECT_EQ(RunChunk("return gCalls"), "true:;");
    EXPECT_EQ(RunChunk(("return SyncFsSize(" + Quoted() + ")").c_str()), "5");
    EXPECT_EQ(RunChunk("return SyncFsSize()"), "0");
    EXPECT_EQ(RunChunk("return SyncFsSize('../up')"), "0");
    EXPECT_EQ(RunChunk("return SyncFsLoad()"), "nil");
    EXPECT_EQ(RunChunk("return SyncFsCancel(1, 2)"), "nil");
}
