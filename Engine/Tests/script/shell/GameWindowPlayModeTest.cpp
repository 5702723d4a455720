// The game window's play and system-message modes with the dummy video driver: window
// messages become input events, the show-system-cursor flag follows the pointer, and the
// system-message mode holds input back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/input/AgentQueries.h"
#include "app/window/DisplaySettings.h"
#include "engine/GameEngine.h"
#include "app/window/GameWindowMode.h"
#include "app/window/RenderContext.h"
#include "app/services/EntryBox.h"
#include "app/window/GameWindowPlatformLayer.h"
#include "app/window/MessageLoop.h"
#include "app/window/GameWindow_WTL.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "core/base/WeakPtr.h"
#include "script/shell/GameWindow_PlayMode.h"
#include "support/engine/ConsoleCapture.h"
#include "window/WindowMessages.h"

namespace {

struct Queued {
    int32_t mKey;
    int32_t mType;
    float mX;
    float mY;
    bool mbAgent;
    bool operator==(const Queued&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Queued& q) {
    return out << "{" << q.mKey << ", " << q.mType << ", " << q.mX << ", " << q.mY << ", " << q.mbAgent << "}";
}

struct Door : WeakPointerID {};
Door gDoor;
WeakPointerID* PickDoor(int32_t, int32_t, bool, Scene*) { return &gDoor; }
// The door only at game-view pixel (150, 125).
WeakPointerID* PickDoorAt150(int32_t x, int32_t y, bool, Scene*) { return x == 150 && y == 125 ? &gDoor : nullptr; }

class PlayModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(NativeWindow::Startup());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        GameWindowModes_Register();
        PlatformInputMapper::CreateDefault();
        DisplaySettings::Reset();
        DisplaySettings::SetWindowSize(Vector2(1000.0f, 500.0f));
        MessageLoop::Get().Reset();
        PlatformLayer::Install(&mLayer);
        mServices.mPickAtScreenPos = &PickDoor;
        AgentQueries::Set(&mServices);
        mpWindow = new GameWindow_WTL();
        mpWindow->OnActivateApp(true);
        Take();
    }
    void TearDown() override {
        delete mpWindow;
        AgentQueries::Set(nullptr);
        GameWindow_GameMode::SetSubModeFactory(nullptr);
        PlatformInputMapper::Destroy();
        InputMapper::SetInputEnabled(false);
        InputMapper::UpdateAll();
        DisplaySettings::Reset();
        PlatformLayer::Install(nullptr);
        MessageLoop::Get().Reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The program's message pump over the window's platform layer.
    void Pump() {
        GameEngine::PumpMessages();
        GameEngine::SetQuitRequested(false);
    }
    std::vector<Queued> Take() {
        std::vector<Queued> out;
        const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetQueuedEvents();
        for (int32_t i = 0; i < queue.GetSize(); ++i)
            out.push_back({queue[i].mKey, queue[i].mType, queue[i].mX, queue[i].mY, queue[i].mAgent.Get() != nullptr});
        bool enabled = InputMapper::IsInputEnabled();
        InputMapper::SetInputEnabled(false);
        InputMapper::UpdateAll();
        InputMapper::SetInputEnabled(enabled);
        return out;
    }
    // Offers a message to the window as the pump does; answers whether it was handled.
    bool Offer(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
        return GameWindow_WTL::DeliverMessage({message, wParam, lParam});
    }
    GameWindow_GameMode* Modes() { return static_cast<GameWindow_GameMode*>(mpWindow->GetCurrentMode()); }

    GameWindowPlatformLayer mLayer;
    AgentQueries::Services mServices;
    GameWindow_WTL* mpWindow = nullptr;
};

TEST_F(PlayModeTest, EnteredOnCreation) {
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(mpWindow->IsSystemCursorVisible());
    EXPECT_EQ(Modes()->GetSubModeIndex(), GameWindow_GameMode::ePlayMode);
}

TEST_F(PlayModeTest, KeysFromThePlatformQueue) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_C;
    SDL_PushEvent(&e);
    e.key.repeat = 1;  // held down
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(Take(), (std::vector<Queued>{{67, 0, 0, 0, false}, {67, 1, 0, 0, false}}));
    // A repeat that does reach the mode is handled and queues nothing.
    EXPECT_TRUE(Offer(WindowMessage::eKeyDown, 67, WindowMessage::kRepeatBit));
    EXPECT_TRUE(Take().empty());
    // A key without engine code queues code 0.
    EXPECT_TRUE(Offer(WindowMessage::eKeyDown, 0x3A));
    EXPECT_EQ(Take(), (std::vector<Queued>{{0, 0, 0, 0, false}}));
}

TEST_F(PlayModeTest, ClicksCarryPositionAndAgent) {
    mpWindow->GetHandle()->WarpCursor(250, 125);
    ASSERT_EQ(mpWindow->GetCursorPos(0), (NativePoint{250, 125}));
    Pump();  // the warp's own move
    Take();
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.clicks = 2;  // the second click of a pair
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_MIDDLE;
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(Take(), (std::vector<Queued>{
                          {816, 0, 0.25f, 0.25f, true}, {768, 0, 0.25f, 0.25f, true},
                          {816, 1, 0.25f, 0.25f, true}, {768, 1, 0.25f, 0.25f, true},
                          {772, 1, 0.25f, 0.25f, true},
                          {817, 0, 0.25f, 0.25f, true}, {769, 0, 0.25f, 0.25f, true},
                          {770, 1, 0.25f, 0.25f, true},
                      }));
}

// A letterbox 100 pixels wide on the left: the click picks in the game view's pixels, so the
// agent under the cursor is found; the event's position stays in window fractions.
TEST_F(PlayModeTest, ClicksPickInTheLetterboxedGameView) {
    mServices.mPickAtScreenPos = &PickDoorAt150;
    DisplaySettings::SetGameViewSource([](Vector2* pOffset, Vector2* pSize) {
        *pOffset = Vector2(100.0f, 0.0f);
        *pSize = Vector2(800.0f, 500.0f);
    });
    mpWindow->GetHandle()->WarpCursor(250, 125);
    Pump();
    Take();
    EXPECT_TRUE(Offer(WindowMessage::eRButtonDown));
    DisplaySettings::SetGameViewSource(nullptr);
    EXPECT_EQ(Take(), (std::vector<Queued>{{817, 0, 0.25f, 0.25f, true}, {769, 0, 0.25f, 0.25f, true}}));
}

TEST_F(PlayModeTest, WheelDirection) {
    EXPECT_TRUE(Offer(WindowMessage::eMouseWheel, 0));
    EXPECT_TRUE(Offer(WindowMessage::eMouseWheel, uint64_t(0x7FFF) << 16));
    EXPECT_TRUE(Offer(WindowMessage::eMouseWheel, uint64_t(120) << 16));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;  // towards the user
    SDL_PushEvent(&e);
    Pump();
    std::vector<Queued> events = Take();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].mKey, InputCode::eMouseWheelUp);
    EXPECT_EQ(events[1].mKey, InputCode::eMouseWheelDown);
    EXPECT_EQ(events[2].mKey, InputCode::eMouseWheelUp);
    EXPECT_EQ(events[3].mKey, InputCode::eMouseWheelDown);
    EXPECT_EQ(events[3].mType, 1);
}

TEST_F(PlayModeTest, PointerMovesAndLeaves) {
    mpWindow->SetSystemCursorVisible(true);
    EXPECT_TRUE(Offer(WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(500, -50)));
    EXPECT_EQ(Take(), (std::vector<Queued>{{784, 0, 0.5f, -0.1f, false}}));
    EXPECT_FALSE(mpWindow->IsSystemCursorVisible());
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(Take(), (std::vector<Queued>{{784, 1, 0, 0, false}}));
    EXPECT_TRUE(mpWindow->IsSystemCursorVisible());
    // While another application is in front, moves queue nothing and leave the flag alone.
    mpWindow->OnActivateApp(false);
    EXPECT_TRUE(Offer(WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(10, 10)));
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(mpWindow->IsSystemCursorVisible());
    // Activation hides the system cursor over the view again.
    EXPECT_TRUE(Offer(WindowMessage::eActivate, 1));
    EXPECT_FALSE(mpWindow->IsSystemCursorVisible());
    // Messages outside the table go on to the default processing.
    EXPECT_FALSE(Offer(WindowMessage::eXButtonDown));
}

TEST_F(PlayModeTest, SystemMessageModeHoldsInputBack) {
    Modes()->SetSubMode(GameWindow_GameMode::eSystemMessageMode);
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    EXPECT_TRUE(mpWindow->IsSystemCursorVisible());
    EXPECT_TRUE(Offer(WindowMessage::eKeyUp, 65));  // swallowed
    EXPECT_FALSE(Offer(WindowMessage::eKeyDown, 65));
    EXPECT_FALSE(Offer(WindowMessage::eLButtonDown));
    EXPECT_TRUE(Take().empty());
    int64_t result = 0;
    EXPECT_FALSE(Modes()->GetSubMode(2)->ProcessWindowMessage(nullptr, WindowMessage::eKeyUp, 65, 0, result, 1));
    Modes()->SetSubMode(GameWindow_GameMode::ePlayMode);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(mpWindow->IsSystemCursorVisible());
}

// The play mode draws the game's cursors through the frame's context; the system-message mode
// draws none.
TEST_F(PlayModeTest, OnlyThePlayModeDrawsCursors) {
    static int sDraws = 0;
    sDraws = 0;
    int stand = 0;
    RenderContext context(reinterpret_cast<RenderView*>(&stand), [](RenderView*) { ++sDraws; });
    mpWindow->GetCurrentMode()->Draw(&context);
    EXPECT_EQ(sDraws, 1);
    Modes()->SetSubMode(GameWindow_GameMode::eSystemMessageMode);
    mpWindow->GetCurrentMode()->Draw(&context);
    EXPECT_EQ(sDraws, 1);
    Modes()->SetSubMode(GameWindow_GameMode::ePlayMode);
    RenderContext noView(nullptr, [](RenderView*) { ++sDraws; });
    mpWindow->GetCurrentMode()->Draw(&noView);
    EXPECT_EQ(sDraws, 1);
}

void PushKey(SDL_Scancode code, bool release = true) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
    if (!release)
        return;
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
}

// An open entry box takes the window's typing: text, Tab and Enter confirm it with what was
// typed, Escape cancels and keeps the last results; the game receives none of these keys and
// no secret reaches the console.
TEST_F(PlayModeTest, AnOpenEntryBoxTakesTheWindowsTyping) {
    ConsoleCapture console;
    EXPECT_FALSE(NativeWindow::ShowsWindows());  // SDL's dummy driver draws nowhere
    EntryBox::SetPresenter([](EntryBox&) {});
    PasswordDlg::Create(false, "", "");
    PushText("ana@example.org");
    PushKey(SDL_SCANCODE_TAB);
    PushText("hunter2");
    PushKey(SDL_SCANCODE_RETURN, false);
    Pump();
    EXPECT_EQ(PasswordDlg::GetState(), EntryBox::eState_Confirmed);
    EXPECT_STREQ(PasswordDlg::GetEmail().c_str(), "ana@example.org");
    EXPECT_STREQ(PasswordDlg::TakePassword().c_str(), "hunter2");
    EXPECT_TRUE(Take().empty());

    GenericDlg::Create("kept", "");
    ASSERT_EQ(GenericDlg::GetState(), EntryBox::eState_Open);
    PushText("more");
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Pump();
    EXPECT_EQ(GenericDlg::GetState(), EntryBox::eState_Closed);
    EXPECT_TRUE(GenericDlg::GetText().empty());  // never confirmed: no results
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(console.Contains("hunter2"));
    PasswordDlg::ResetResults();
    GenericDlg::ResetResults();
    EntryBox::SetPresenter(nullptr);
}

}  // namespace
