#include <gtest/gtest.h>

#include <lua.hpp>

#include "animation/chores/Chore.h"
#include "animation/procedural/AnimOrChore.h"
#include "dialog/language/LanguageResProxy.h"
#include "animation/chores/ChoreInst.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace script_chore_functions_test {

// A game with the cached chore "dance.chore" (length 3, no agents) and the chore bindings.
class ScriptChoreFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        auto* chore = new Chore();
        chore->mName = "dance.chore";
        chore->mLength = 3.0f;
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("dance.chore")), chore,
                                                                      GetTypeDescription<Chore>());
        ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        if (chore->GetHandleObjectInfo() == nullptr)
            chore->SetHandleObjectInfo(handle.GetHandleObjectInfo());  // as loading from a file does
    }
    void TearDown() override {
        Chore::SetDefaultAgentRemap(Map<String, String>());
        PlaybackController::StopAll();
        SceneTestGame::TearDown();
    }
};

// Values of the types the script runtime knows only through their forms: an animation-or-chore
// is its chore's handle (and is read back from one), a localized line's proxy is its text.
TEST_F(ScriptChoreFunctions, AnimOrChoreAndLineProxyValuesTakeTheirScriptForms) {
    lua_State* L = ScriptManager::GetState();
    const HandleBase dance = HandleObjectCache::Get()->GetHandle(ResourceAddress(Symbol("dance.chore")),
                                                                 GetTypeDescription<Chore>());
    AnimOrChore value;
    value.SetChore(dance);
    ScriptManager::PushValue(L, &value, GetTypeDescription<AnimOrChore>());
    lua_setglobal(L, "pushed");
    ScriptManager::PushHandle(L, dance);
    lua_setglobal(L, "dance");
    EXPECT_EQ(RunChunk("return tostring(rawequal(pushed, dance))"), "true");
    lua_getglobal(L, "dance");
    AnimOrChore read;
    EXPECT_TRUE(ScriptManager::ToValue(L, -1, &read, GetTypeDescription<AnimOrChore>()));
    lua_pop(L, 1);
    EXPECT_EQ(read.mhChore.GetHandleObjectInfo(), dance.GetHandleObjectInfo());
    EXPECT_EQ(read.mhAnim.GetHandleObjectInfo(), nullptr);

    const AnimOrChore empty;
    ScriptManager::PushValue(L, &empty, GetTypeDescription<AnimOrChore>());
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    const LanguageResProxy line;
    ScriptManager::PushValue(L, &line, GetTypeDescription<LanguageResProxy>());
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    lua_pop(L, 1);
}

TEST_F(ScriptChoreFunctions, ChorePlayReadsPriorityAndPairsAndAnswersNilWithoutAChore) {
    const int32_t live = PlaybackController::GetLiveCount();
    EXPECT_EQ(RunChunk("return tostring(ChorePlay('missing'))"), "nil");
    EXPECT_EQ(RunChunk("return tostring(ChorePlay(42))"), "nil");
    EXPECT_EQ(PlaybackController::GetLiveCount(), live);  // no controller made

    struct Case {
        const char* call;
        int32_t priority;
    };
    for (const Case& c : {Case{"ChorePlay('dance')", 100}, Case{"ChorePlay('dance', 7.9, 'A', 'B', 'C')", 7},
                          Case{"ChorePlay('dance.chore', -7.9)", -7}, Case{"ChorePlay('dance', -1e12)", INT32_MIN}}) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(RunChunk((std::string("return tostring(") + c.call + " ~= nil)").c_str()), "true");
        PlaybackController* controller = PlaybackController::FindNewest(Symbol("dance.chore"));
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetPriority(), c.priority);
        EXPECT_FLOAT_EQ(controller->GetLength(), 3.0f);
        EXPECT_FALSE(controller->mFlags.Test(ePlaybackLooping));
        EXPECT_TRUE(controller->IsPlaying());
        EXPECT_NE(controller->GetObjData<ChoreInst>(Symbol()), nullptr);
        controller->Stop();
    }
    // The controller answers its chore.
    EXPECT_EQ(RunChunk("local c = ChorePlay('dance') return tostring(ControllerGetChore(c) ~= nil)"), "true");
    EXPECT_EQ(RunChunk("return tostring(ControllerGetChore(ChorePlay('missing')))"), "nil");
}

TEST_F(ScriptChoreFunctions, AgentRemapAndGoToPauseAndKill) {
    RunChunk("ChoreSetAgentRemap('A', 'B', 'C', 'D')");
    ASSERT_EQ(Chore::GetDefaultAgentRemap().size(), 2u);
    EXPECT_EQ(Chore::GetDefaultAgentRemap().find("A")->second, String("B"));
    RunChunk("ChoreSetAgentRemap('A', 'B', 'C')");  // an odd count empties it
    EXPECT_TRUE(Chore::GetDefaultAgentRemap().empty());
    RunChunk("ChoreSetAgentRemap('A', 'B') ChoreSetAgentRemap()");
    EXPECT_TRUE(Chore::GetDefaultAgentRemap().empty());

    RunChunk("ChoreGoToPauseAndKill('missing', 1)");
    RunChunk("ChoreGoToPauseAndKill('dance', 1.5)");
    PlaybackController* controller = PlaybackController::FindNewest(Symbol("dance.chore"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetPriority(), 9999999);
    EXPECT_FLOAT_EQ(controller->GetTime(), 1.5f);
    EXPECT_TRUE(controller->mFlags.Test(ePlaybackPendingFinish));
}

// ChorePlayAndWait plays as ChorePlay and holds the calling thread until the controller ends
// (the update after it reached its length), then resumes it with no values. Without a chore it
// returns at once and makes no controller; outside a script thread the yield fails.
TEST_F(ScriptChoreFunctions, ChorePlayAndWaitHoldsTheThreadUntilTheChoreEnds) {
    const auto pass = [](float seconds) {
        PlaybackController::UpdateAll(seconds, seconds);
        ScriptManager::UpdateThreads(ScriptManager::GetState());
    };
    const int32_t live = PlaybackController::GetLiveCount();
    RunChunk("ThreadStart(function() missing = select('#', ChorePlayAndWait('missing')) end)");
    EXPECT_EQ(RunChunk("return tostring(missing)"), "0");
    EXPECT_EQ(PlaybackController::GetLiveCount(), live);

    RunChunk("ThreadStart(function() danced = select('#', ChorePlayAndWait('dance', 7, 'A', 'B')) end)");
    PlaybackController* controller = PlaybackController::FindNewest(Symbol("dance.chore"));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetPriority(), 7);
    EXPECT_TRUE(controller->IsPlaying());
    struct Step {
        float mSeconds;
        const char* mpDanced;
    };
    const Step steps[] = {{0.01f, "nil"}, {2.0f, "nil"}, {1.5f, "nil"}, {0.01f, "0"}};  // length 3
    for (const Step& step : steps) {
        pass(step.mSeconds);
        EXPECT_EQ(RunChunk("return tostring(danced)"), step.mpDanced) << step.mSeconds;
    }

    {  // The main state is no script thread: the chore plays, nothing waits, the script goes on.
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("ChorePlayAndWait('dance') return 'on'"), "on");
        EXPECT_TRUE(console.Contains("ChorePlayAndWait outside a script thread does not wait"));
    }
    PlaybackController* played = PlaybackController::FindNewest(Symbol("dance.chore"));
    ASSERT_NE(played, nullptr);
    EXPECT_TRUE(played->IsPlaying());
    EXPECT_EQ(played->GetTime(), 0.0f);
}

// A controller given a scene runs on the scene's clock: the scene's time scale times its own,
// and not at all while the scene is inactive. A scene that cannot be found changes nothing.
TEST_F(ScriptChoreFunctions, ControllerSetScenePutsTheControllerOnTheScenesClock) {
    auto* town = new Scene("town");
    town->mTimeScale = 2.0f;
    town->mbActive = true;
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("town.scene")), town,
                                                                  GetTypeDescription<Scene>());
    ASSERT_NE(handle.GetHandleObjectInfo(), nullptr);
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    RunChunk("gDance = ChorePlay('dance') ControllerSetTimeScale(gDance, 0.5) ControllerSetScene(gDance, 'town')");
    RunChunk("gOwn = ChorePlay('dance') ControllerSetScene(gOwn, 'nowhere')");
    PlaybackController::UpdateAll(0.01f, 0.01f);  // clears the pending starts
    RunChunk("ControllerSetTime(gDance, 0) ControllerSetTime(gOwn, 0)");
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(RunChunk("return ControllerGetTime(gDance)"), "0.5");  // 0.5 s x 2 x 0.5
    EXPECT_EQ(RunChunk("return ControllerGetTime(gOwn)"), "0.5");
    town->mbActive = false;
    PlaybackController::UpdateAll(0.5f, 0.5f);
    EXPECT_EQ(RunChunk("return ControllerGetTime(gDance)"), "0.5");
    EXPECT_EQ(RunChunk("return ControllerGetTime(gOwn)"), "1");
}

}  // namespace script_chore_functions_test
