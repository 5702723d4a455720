// Rollover tracking of the input mapper: "Mouse Rollover" as the agent under cursor 0
// changes, and the rollover a newly active mapper receives.
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/AppTestSupport.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindowMode.h"
#include "app/window/GameWindow_WTL.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "core/time/FrameTimer.h"

using apptest::AgentPickScope;
using apptest::FakeAgent;

namespace {

using Log = std::vector<std::string>;

class RolloverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NativeWindow::Startup());
        DisplaySettings::Reset();
        DisplaySettings::SetWindowSize(Vector2(400.0f, 200.0f));
        mTimeScale = FrameTimer::Get().GetTimeScale();
        mpWindow = new GameWindow_WTL();
        mpWindow->OnActivateApp(true);
        mpWindow->GetHandle()->WarpCursor(100, 50);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        InputMapper::SetInputEnabled(true);
        mCalls.Define("Over");
        mCalls.Define("Out");
    }
    void TearDown() override {
        InputMapper::ShutdownAll();
        // A case puts another application in front, which freezes the frame timer's time
        // scale until the window is active again: it is made active before it goes, so the
        // scale comes back and later tests' frames have game time.
        mpWindow->OnActivateApp(true);
        EXPECT_EQ(FrameTimer::Get().GetTimeScale(), mTimeScale);
        delete mpWindow;
        DisplaySettings::Reset();
    }
    void MapRollover(InputMapper& mapper) {
        InputMapper::AddMapping(&mapper, InputCode::eMouseRollover, 0, "Over", -1);
        InputMapper::AddMapping(&mapper, InputCode::eMouseRollover, 1, "Out", -1);
    }
    Log Calls() {
        Log calls;
        for (const std::string& line : mCalls.mLog)
            if (line.rfind("lookup", 0) != 0)
                calls.push_back(line);
        mCalls.mLog.clear();
        return calls;
    }

    apptest::InputStateScope mState;
    AgentPickScope mPick;
    apptest::RecordingScriptCalls mCalls;
    GameWindow_WTL* mpWindow = nullptr;
    float mTimeScale = 1.0f;
};

TEST_F(RolloverTest, FollowsTheAgentUnderTheCursor) {
    InputMapper mapper;
    MapRollover(mapper);
    InputMapper::SetActive(&mapper, true);
    FakeAgent door("Door"), crate("Crate");
    InputMapper::UpdateAll();
    EXPECT_TRUE(Calls().empty());
    AgentPickScope::sPicked = &door;
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Over 800/0 c-1 @Door"}));
    EXPECT_EQ(AgentPickScope::sLastX, 100);  // picked at cursor 0's game-view position
    EXPECT_EQ(AgentPickScope::sLastY, 50);
    EXPECT_EQ(mCalls.mCalls.back().mX, 0.25f);
    EXPECT_EQ(mCalls.mCalls.back().mY, 0.25f);
    InputMapper::UpdateAll();
    EXPECT_TRUE(Calls().empty());  // unchanged
    AgentPickScope::sPicked = &crate;
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Out 800/1 c-1 @Door", "Over 800/0 c-1 @Crate"}));
    AgentPickScope::sPicked = nullptr;
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Out 800/1 c-1 @Crate"}));
    // Nothing is picked while another application is in front.
    AgentPickScope::sPicked = &door;
    mpWindow->OnActivateApp(false);
    InputMapper::UpdateAll();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RolloverTest, NewlyActiveMapperLearnsWhatIsUnderThePointer) {
    InputMapper first, late;
    MapRollover(first);
    MapRollover(late);
    InputMapper::AddMapping(&first, 65, 0, "Wake", -1);
    mCalls.Define("Wake");
    InputMapper::SetActive(&first, true);
    FakeAgent door("Door");
    AgentPickScope::sPicked = &door;
    mCalls.mOnCall = [&](const std::string& function, const InputMapperCall&) {
        if (function == "Wake")
            InputMapper::SetActive(&late, true);
    };
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Over 800/0 c-1 @Door"}));
    PostInputEvent(65, 0, 0, 0, nullptr, -1);
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Wake 65/0 c-1"}));  // the late mapper misses the rest of the frame
    InputMapper::UpdateAll();
    EXPECT_EQ(Calls(), (Log{"Over 800/0 c-1 @Door"}));  // for the late mapper only
}

}  // namespace
