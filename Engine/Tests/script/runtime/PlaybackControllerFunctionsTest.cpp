// The playback-controller script functions: names, play/pause/stop/loop through scripts, waits
// that end with the controller, and bad arguments reported without harm.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "meta/registration/MetaRegistration.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/ScriptTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Runs the playback-controller script functions against one real controller that both sides share:
// scripts reach it as the global `c`, the C++ checks through `mpController`. A test sends Lua
// chunks, moves time on with `Pass`, then reads the outcome from the script, the controller's
// flags or the captured console. Starting and finishing take a pass of their own, so the number
// and order of `Pass` calls matter as much as the seconds given.
class PlaybackControllerFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The type descriptions must exist before the controller is pushed, because `PushValue` is
        // handed the one for `PlaybackController`.
        Meta_RegisterAllTypes();
        mpController = new PlaybackController();
        ScriptManager::PushValue(L, mpController.Get(), GetTypeDescription<PlaybackController>());
        lua_setglobal(L, "c");
    }
    void TearDown() override {
        // The count of zero below holds only after the fixture's pointer, the script state with
        // its global `c`, and `StopAll` have each let go of the controller.
        mpController = nullptr;
        ScriptManager::Shutdown();
        PlaybackController::StopAll();
        EXPECT_EQ(PlaybackController::GetLiveCount(), 0);
    }
    // Controllers advance before the script threads are updated, so a thread waiting on a
    // controller can go on in the same pass that finishes it.
    static void Pass(float seconds) {
        PlaybackController::UpdateAll(seconds, seconds);
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    }

    ScopedScriptState mState;
    // Initialised after `mState`, in declaration order; placed above it, this would read the state
    // before the fixture had set it up.
    lua_State* L = ScriptManager::GetState();
    Ptr<PlaybackController> mpController;
};

}  // namespace

TEST_F(PlaybackControllerFunctionsTest, EveryNameIsRegistered) {
    for (const char* name :
         {"ControllerPlay", "ControllerPause", "ControllerStop", "ControllerWait", "ControllerFadeIn",
          "ControllerFadeOut", "ControllerFadeTo", "ControllerSetTimeScale", "ControllerKill", "ControllerGetLength",
          "ControllerSetLength", "ControllerIsPlaying", "ControllerIsPaused", "ControllerSetVolume",
          "ControllerSetSoundVolume", "ControllerSetLooping", "ControllerSetMirrored", "ControllerSetEndPause",
          "ControllerGetTime", "ControllerSetTime", "ControllerSetTimePercent", "ControllerGetContribution",
          "ControllerSetContribution", "ControllerDisableTimeSync", "ControllerSetVoice", "ControllerSetMusic",
          "ControllerSetAmbient", "ControllerSetLanguage", "ControllerSetName", "ControllerFind", "ControllerDrift",
          "ControllerSetPriority", "ControllerGetPriority", "ControllerSetScene", "ControllerGetChore",
          "ControllerGetParent"}) {
        lua_getglobal(L, name);
        // Asks for a C function, so a missing name (nil) and a function written in Lua both fail.
        EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
        lua_pop(L, 1);
    }
}

TEST_F(PlaybackControllerFunctionsTest, PlaysPausesStopsAndLoops) {
    RunChunk("ControllerSetLength(c, 2) ControllerSetLooping(c, true) ControllerPlay(c)");
    EXPECT_EQ(RunChunk("return ControllerIsPlaying(c)"), "true");
    Pass(0.01f);  // clears the pending start only
    RunChunk("ControllerSetTime(c, 1.9)");
    EXPECT_TRUE(mpController->mFlags.Test(ePlaybackTimeSetByScript));
    // 1.9 + 4.3 = 6.2 seconds on a length of 2 is three full loops with 0.2 left over. The earlier
    // short pass matters here, since a pass that meets a pending start does not advance the time.
    Pass(4.3f);
    EXPECT_NEAR(mpController->GetTime(), 0.2f, 1e-4f);
    EXPECT_EQ(mpController->GetLoops(), 3);
    EXPECT_EQ(RunChunk("return ControllerGetLength(c)"), "2");

    RunChunk("ControllerPause(c)");
    EXPECT_EQ(RunChunk("return ControllerIsPaused(c)"), "true");
    Pass(0.5f);
    EXPECT_NEAR(mpController->GetTime(), 0.2f, 1e-4f);  // paused: the time holds
    RunChunk("ControllerPlay(c)");
    EXPECT_EQ(RunChunk("return ControllerIsPaused(c)"), "false");
    RunChunk("ControllerStop(c)");
    EXPECT_EQ(RunChunk("return ControllerIsPlaying(c)"), "false");
    EXPECT_FALSE(mpController->IsActive());

    // The priority is an integer: 7.9 is cut to 7, not rounded to 8.
    RunChunk("ControllerSetContribution(c, 0.5) ControllerSetPriority(c, 7.9) ControllerSetName(c, 'music')");
    EXPECT_EQ(RunChunk("return ControllerGetContribution(c)"), "0.5");
    EXPECT_EQ(RunChunk("return ControllerGetPriority(c)"), "7");
    RunChunk("ControllerSetPriority(c, 1e12)");  // held to the int32 range
    EXPECT_EQ(mpController->GetPriority(), INT32_MAX);
    EXPECT_EQ(RunChunk("ControllerSetPriority(c, 7.9) return ControllerGetPriority(c)"), "7");
    EXPECT_EQ(RunChunk("return ControllerFind('music') == c"), "true");
    // A controller without a parent returns itself by default, and nil when the second argument is
    // false.
    EXPECT_EQ(RunChunk("return ControllerGetParent(c) == c and ControllerGetParent(c, false) == nil"), "true");
    struct Case { const char* setter; int32_t flag; } flags[] = {
        {"ControllerSetMirrored", ePlaybackMirrored}, {"ControllerSetEndPause", ePlaybackEndPause},
        {"ControllerDisableTimeSync", ePlaybackTimeSyncDisabled}, {"ControllerSetVoice", ePlaybackVoice},
        {"ControllerSetMusic", ePlaybackMusic}, {"ControllerSetAmbient", ePlaybackAmbient},
        {"ControllerDrift", ePlaybackKeepWithoutScript},
    };
    for (const Case& c : flags) {
        // Switched on first, so that the later check for a cleared flag cannot pass merely because
        // the flag was never set.
        RunChunk((std::string(c.setter) + "(c, true)").c_str());
        EXPECT_TRUE(mpController->mFlags.Test(c.flag)) << c.setter;
        RunChunk((std::string(c.setter) + "(c, false)").c_str());
        EXPECT_FALSE(mpController->mFlags.Test(c.flag)) << c.setter;
    }
}

TEST_F(PlaybackControllerFunctionsTest, AWaitingThreadResumesWhenTheControllerEnds) {
    RunChunk("ControllerSetLength(c, 0.5) ControllerPlay(c) "
             "ThreadStart(function() ControllerWait(c) waited = 'ended' end)");
    EXPECT_EQ(RunChunk("return tostring(waited)"), "nil");
    Pass(0.01f);
    // One second overruns the length of 0.5, yet the thread still waits, as the time is only held
    // at the end here.
    Pass(1.0f);  // reaches its end: the finish waits for the next pass
    EXPECT_EQ(RunChunk("return tostring(waited)"), "nil");
    Pass(0.01f);
    EXPECT_EQ(RunChunk("return tostring(waited)"), "ended");

    // A kill ends the wait of a looping controller; a stopped controller does not wait.
    RunChunk("ControllerSetLooping(c, true) ControllerPlay(c) "
             "ThreadStart(function() ControllerWait(c) killed = true end)");
    Pass(0.01f);
    // Three seconds cover the 0.5 length six times; looping never reaches a finish, so the wait
    // goes on.
    Pass(3.0f);
    EXPECT_EQ(RunChunk("return tostring(killed)"), "nil");
    RunChunk("ControllerKill(c)");
    // No `Pass` lies between the kill and this check: the waiting thread gets on without time
    // moving.
    EXPECT_EQ(RunChunk("return tostring(killed)"), "true");
    // `again` is already set when the same chunk returns, so the new thread ran at once and its
    // wait on the stopped controller did not suspend it.
    EXPECT_EQ(RunChunk("ThreadStart(function() ControllerWait(c) again = true end) return again"), "true");
}

TEST_F(PlaybackControllerFunctionsTest, BadArgumentsAreReportedAndHarmless) {
    {  // Nil is no controller, silently.
        ConsoleCapture console;
        // With nil the getters differ: the length comes back as nil, while the time is 0 and the
        // playing state false.
        EXPECT_EQ(RunChunk("ControllerPlay(nil) return tostring(ControllerGetLength(nil))"), "nil");
        EXPECT_EQ(RunChunk("return ControllerGetTime(nil) .. tostring(ControllerIsPlaying(nil))"), "0false");
        EXPECT_EQ(console.GetLineCount(), 0u);
    }
    {  // A string, a number or a plain table is reported.
        ConsoleCapture console;
        // The string 'c' matches the global's name but is not looked up as one. Three bad calls
        // give three console lines, and the time falls back to 0.
        EXPECT_EQ(RunChunk("ControllerPlay('c') ControllerSetLength(3, 1) return ControllerGetTime({})"), "0");
        EXPECT_EQ(console.GetLineCount(), 3u);
    }
    EXPECT_FALSE(mpController->mFlags.Test(ePlaybackPlaying));
    {  // Outside a thread nothing waits: the call says so and the script goes on.
        // The controller has to be playing, since a stopped one would not make the script wait in
        // the first place.
        RunChunk("ControllerPlay(c)");
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("ControllerWait(c) return 'on'"), "on");
        EXPECT_TRUE(console.Contains("ControllerWait outside a script thread does not wait"));
    }
}
