// The game window over the native window layer with the dummy video driver: creation, the
// messages it handles itself (fed through the platform's event queue), the preferences it
// reads and writes, the time scale around activation, and the window-mode composite.
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "app/AppTestSupport.h"
#include "app/window/DisplaySettings.h"
#include "engine/GameEngine.h"
#include "app/window/GameWindowMode.h"
#include "app/window/GameWindowPlatformLayer.h"
#include "app/window/MessageLoop.h"
#include "app/window/GameWindow_WTL.h"
#include "core/time/FrameTimer.h"
#include "core/math/shapes/Rect.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// A sub-mode that records what reaches it.
struct RecordingMode : GameWindowMode {
    // Static, so the instances the factory makes write into one list in call order, which shows
    // calls across slots in sequence. It also outlives the instances and the test, so a test has
    // to clear it before it compares.
    static inline std::vector<std::string> sLog;
    // Counted in the destructor and kept outside the instances, so it can still be read after the
    // owner has deleted them.
    static inline int sDeleted = 0;
    explicit RecordingMode(int slot) : mSlot(slot) {}
    ~RecordingMode() override { ++sDeleted; }
    void Enter() override { sLog.push_back("enter" + std::to_string(mSlot)); }
    void Leave() override { sLog.push_back("leave" + std::to_string(mSlot)); }
    void Draw(RenderContext*) override { sLog.push_back("draw" + std::to_string(mSlot)); }
    // The entry holds slot, message and wParam in decimal: message 0x101 with wParam 7 in slot 2
    // gives "msg2 257 7". lParam is not recorded. Returning true reports every message as handled.
    bool ProcessWindowMessage(NativeWindow*, uint32_t message, uint64_t wParam, int64_t, int64_t& result,
                              uint32_t) override {
        sLog.push_back("msg" + std::to_string(mSlot) + " " + std::to_string(message) + " " + std::to_string(wParam));
        result = 1;
        return true;
    }
    int mSlot;
};

// Hands out a raw new object and keeps no pointer to it. The tests expect two deletions per
// composite, so ownership passes to the caller.
GameWindowMode* MakeRecordingMode(int32_t slot) { return new RecordingMode(slot); }

// The window is given the plain function TestPrefs, which cannot reach a fixture member, so the
// fixture publishes its set here. Setting this to null makes the window see no preferences at all.
PropertySet* gpTestPrefs = nullptr;
PropertySet* TestPrefs() { return gpTestPrefs; }

// The program's message pump over the window's platform layer; false once quit was asked for.
bool Pump() {
    // The quit flag is global to the engine. It is cleared before pumping so that an earlier
    // request is not reported as this pump's result, and again afterwards so that none leaks into
    // later code.
    GameEngine::SetQuitRequested(false);
    GameEngine::PumpMessages();
    bool quit = GameEngine::IsQuitRequested();
    GameEngine::SetQuitRequested(false);
    return !quit;
}

// Needs a live window, because the event is addressed with the id of the current one. The ASSERT
// leaves only this helper when it fails; the calling test goes on.
void PushWindowEvent(uint8_t event, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = GameWindow::Get()->GetHandle()->GetId();
    e.window.data1 = data1;
    e.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// Only scancode and modifiers are filled in; keysym.sym stays zero. The tests that expect a key
// code therefore depend on it being derived from the scancode.
void PushKey(bool down, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

class GameWindowTest : public ::testing::Test {
protected:
    // The mode factory, the layer and the preferences must be in place before Create(), since the
    // window enters its play slot and reads its size while it is constructed. If the first ASSERT
    // fails, gtest skips the test body but still runs TearDown.
    void SetUp() override {
        ASSERT_TRUE(NativeWindow::Startup()) << NativeWindow::GetLastError();
        // SDL's queue is shared by the whole process, so events left by an earlier test would
        // reach this one's first pump.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        RecordingMode::sLog.clear();
        RecordingMode::sDeleted = 0;
        GameWindow_GameMode::SetSubModeFactory(&MakeRecordingMode);
        DisplaySettings::Reset();
        MessageLoop::Get().Reset();
        PlatformLayer::Install(&mLayer);
        mPrefs = new PropertySet();
        gpTestPrefs = mPrefs;
        GameWindow_PC::SetPreferencesSource(&TestPrefs);
        FrameTimer::Get().SetTimeScale(1.0f);
    }
    void TearDown() override {
        // The window goes first, while the preferences, hooks and layer it may use still exist.
        // The pointer is null when a test made no window or already deleted it, and deleting null
        // does nothing.
        delete mpWindow;
        GameWindow_GameMode::SetSubModeFactory(nullptr);
        GameWindow_PC::SetPreferencesSource(nullptr);
        gpTestPrefs = nullptr;
        GameWindow_WTL::SetHooks({});
        // Freed only after the source and the global pointer are cleared, so nothing can look up a
        // deleted set.
        delete mPrefs;
        DisplaySettings::Reset();
        PlatformLayer::Install(nullptr);
        MessageLoop::Get().Reset();
        FrameTimer::Get().SetTimeScale(1.0f);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The fixture keeps the pointer and TearDown deletes it. Call it once per test, as a second
    // call would overwrite the only pointer to the first window.
    GameWindow_WTL* Create() {
        mpWindow = new GameWindow_WTL();
        return mpWindow;
    }
    // A key that was never stored counts as not windowed, the same as a stored false.
    bool Windowed() {
        const bool* value = mPrefs->GetKeyValue<bool>(Symbol("Windowed"));
        return value != nullptr && *value;
    }

    GameWindowPlatformLayer mLayer;
    PropertySet* mPrefs = nullptr;
    GameWindow_WTL* mpWindow = nullptr;
};

TEST_F(GameWindowTest, CreatedHiddenWithDefaultSizeAndTitle) {
    GameWindow_WTL* window = Create();
    ASSERT_NE(window->GetHandle(), nullptr);
    EXPECT_EQ(GameWindow::Get(), window);
    EXPECT_FALSE(window->IsVisible());
    NativeRect client = window->GetHandle()->GetClientRect();
    EXPECT_EQ(client.Width(), 1024);
    EXPECT_EQ(client.Height(), 576);
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(window->GetHandle()->GetId())), "Kelvane Games");
    // The play slot is current and entered once.
    EXPECT_EQ(RecordingMode::sLog, (std::vector<std::string>{"enter1"}));
    // Called directly rather than through the queue. Deactivation sets the global time scale to
    // zero, so the next line puts it back by hand before the window is shown.
    window->OnActivateApp(false);
    FrameTimer::Get().SetTimeScale(1.0f);
    window->Show(GameWindow_PC::eShowNormal);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(window->IsActive());
    delete mpWindow;
    // Without this, TearDown would delete the same window a second time.
    mpWindow = nullptr;
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_EQ(RecordingMode::sDeleted, 2);  // both sub-modes, once each
}

TEST_F(GameWindowTest, SizeAndTitleFromThePreferences) {
    // Set before Create(), because the size is applied during construction. The fractions are cut
    // off, not rounded: 800.7 by 600.2 gives 800 by 600, where rounding would give 801.
    mPrefs->SetKeyValue(Symbol("Window Size"), Vector2(800.7f, 600.2f));
    mPrefs->SetKeyValue(Symbol("Game Window Name"), String("Night Harbour"));
    GameWindow_WTL* window = Create();
    NativeRect client = window->GetHandle()->GetClientRect();
    EXPECT_EQ(client.Width(), 800);
    EXPECT_EQ(client.Height(), 600);
    EXPECT_STREQ(window->GetGameWindowName().c_str(), "Night Harbour");
    // Without preferences the name falls back.
    gpTestPrefs = nullptr;
    // The name is looked up through the source on each call, so clearing the pointer after
    // creation is enough to get the fallback.
    EXPECT_STREQ(window->GetGameWindowName().c_str(), "Kelvane Games");
}

TEST_F(GameWindowTest, CloseAndAltF4PostTheQuitMessage) {
    Create();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(Pump());
    EXPECT_NE(GameWindow::Get(), nullptr);  // closing does not destroy the window
    PushKey(true, SDL_SCANCODE_F4, KMOD_LALT);
    EXPECT_FALSE(Pump());
    // F4 without Alt is an ordinary key for the mode.
    PushKey(true, SDL_SCANCODE_F4);
    EXPECT_TRUE(Pump());
    // The entry reads slot 1, message 256 (eKeyDown), key code 115 for F4. Seeing it here shows
    // that the window passed the key on instead of turning it into a quit.
    EXPECT_EQ(RecordingMode::sLog.back(), "msg1 256 115");
    // The quit message carries exit code 1.
    mpWindow->Quit();
    AppMessage message;
    // Peek is used instead of Pump, because pumping would consume the message and leave only the
    // quit flag, not its parameter.
    ASSERT_TRUE(MessageLoop::Get().Peek(&message));
    EXPECT_EQ(message.mType, uint32_t(eAppMessage_Quit));
    EXPECT_EQ(message.mParam1, 1u);
}

TEST(GameWindowPlatformLayerTest, MessagesKeepTheirMeaningThroughTheLoop) {
    const uint32_t kMessages[] = {
        WindowMessage::eMove, WindowMessage::eSize, WindowMessage::eActivate, WindowMessage::eClose,
        WindowMessage::eActivateApp, WindowMessage::eSetCursor, WindowMessage::eKeyDown, WindowMessage::eSysKeyUp,
        WindowMessage::eMouseMove, WindowMessage::eLButtonDblClk, WindowMessage::eMouseWheel,
        WindowMessage::ePowerBroadcast, WindowMessage::eExitSizeMove, WindowMessage::eMouseLeave,
    };
    // insert().second is false for a value already present, so two window messages that share a
    // loop type fail here. Such a pair could not be told apart on the way back.
    std::set<uint32_t> loopTypes;
    for (uint32_t id : kMessages) {
        // The values 7 and the repeat bit are a payload that must survive the round trip
        // unchanged, along with the message id.
        AppMessage app = GameWindowPlatformLayer::ToAppMessage({id, 7, WindowMessage::kRepeatBit});
        EXPECT_NE(app.mType, uint32_t(eAppMessage_Quit));
        EXPECT_TRUE(loopTypes.insert(app.mType).second) << id;
        WindowMessageRecord back = GameWindowPlatformLayer::ToWindowMessage(app);
        EXPECT_EQ(back.mMessage, id);
        EXPECT_EQ(back.mWParam, 7u);
        EXPECT_EQ(back.mLParam, WindowMessage::kRepeatBit);
    }
    // Key messages are the loop's own, so its pump drops auto-repeated presses.
    EXPECT_EQ(GameWindowPlatformLayer::ToAppMessage({WindowMessage::eSysKeyDown, 13, 0}).mType,
              uint32_t(eAppMessage_SysKeyDown));
    // lParam crosses the conversion unchanged, so both sides must use the same bit for a repeat.
    // If they differed, the loop would test the wrong bit and let held keys through.
    EXPECT_EQ(AppMessage::kPreviousKeyStateBit, WindowMessage::kRepeatBit);
    EXPECT_EQ(GameWindowPlatformLayer::ToAppMessage({WindowMessage::eClose, 0, 0}).mType, uint32_t(eAppMessage_Close));
}

TEST_F(GameWindowTest, AltEnterTogglesOncePerPress) {
    GameWindow_WTL* window = Create();
    EXPECT_FALSE(DisplaySettings::IsWindowed());
    PushKey(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    // The repeat flag becomes the repeat bit in lParam, and the pump drops such presses before
    // they reach the window.
    PushKey(true, SDL_SCANCODE_RETURN, KMOD_LALT, true);  // held: auto-repeat
    PushKey(true, SDL_SCANCODE_RETURN, KMOD_LALT, true);
    EXPECT_TRUE(Pump());
    EXPECT_TRUE(Windowed());
    EXPECT_TRUE(DisplaySettings::IsWindowed());
    EXPECT_FALSE(window->GetHandle()->IsFullscreenDesktop());
    PushKey(false, SDL_SCANCODE_RETURN, KMOD_LALT);
    // After the release this is a fresh press without the repeat flag, so it toggles again, from
    // windowed back to full screen.
    PushKey(true, SDL_SCANCODE_RETURN, KMOD_LALT);
    Pump();
    EXPECT_FALSE(Windowed());
    EXPECT_FALSE(DisplaySettings::IsWindowed());
    EXPECT_TRUE(window->GetHandle()->IsFullscreenDesktop());
    // Full screen: the client rectangle is the full-screen size.
    DisplaySettings::SetFullscreenSize(Vector2(1920.0f, 1080.0f));
    EXPECT_EQ(window->GetClientRect(), (NativeRect{0, 0, 1920, 1080}));
    // The system-key release goes to the mode; the window acts on presses only.
    EXPECT_EQ(std::count(RecordingMode::sLog.begin(), RecordingMode::sLog.end(), "msg1 261 13"), 1);
}

// Held keys follow the platform's own key and button messages: both Shift keys hold Shift,
// a release lets go, input the program queues itself holds nothing, and leaving the
// application lets every key go (their releases go to another window).
TEST_F(GameWindowTest, HeldKeysFollowThePlatformsMessages) {
    Create();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // forget what earlier cases left held
    Pump();
    const PlatformLayer& layer = PlatformLayer::Get();
    PushKey(true, SDL_SCANCODE_A);
    PushKey(true, SDL_SCANCODE_RSHIFT);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.clicks = 1;
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    // Queued directly, without an SDL event behind it, so it is delivered as a message but must
    // not mark B as held.
    NativeWindow::QueueMessage({WindowMessage::eKeyDown, 'B', 0});
    Pump();
    EXPECT_TRUE(layer.IsKeyPressed('A'));
    // Only the right Shift was pressed, yet the common Shift code 16 reads as held. Code 1 on the
    // next line is the left mouse button.
    EXPECT_TRUE(layer.IsKeyPressed(16));
    EXPECT_TRUE(layer.IsKeyPressed(1));
    EXPECT_FALSE(layer.IsKeyPressed('B'));
    EXPECT_FALSE(layer.IsKeyPressed(2));
    // Codes outside the key range, below and above it, must answer false.
    EXPECT_FALSE(layer.IsKeyPressed(-1));
    EXPECT_FALSE(layer.IsKeyPressed(4096));
    PushKey(false, SDL_SCANCODE_A);
    Pump();
    EXPECT_FALSE(layer.IsKeyPressed('A'));
    EXPECT_TRUE(layer.IsKeyPressed(16));
    // Neither Shift nor the left button was released, so only the loss of focus can clear them.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(layer.IsKeyPressed(16));
    EXPECT_FALSE(layer.IsKeyPressed(1));
}

TEST_F(GameWindowTest, SetCursorHidesTheShapeOnlyInFullScreen) {
    Create();
    // Cursor visibility is global, so the test starts from a known state and shows the cursor
    // again at its end.
    NativeWindow::ShowCursor(true);
    DisplaySettings::SetWindowed(true);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 20;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_TRUE(NativeWindow::IsCursorShown());
    EXPECT_EQ(RecordingMode::sLog.back(), "msg1 512 0");  // the move itself goes to the mode
    DisplaySettings::SetWindowed(false);
    // SDL_PushEvent copies the event into the queue, so the same structure can be pushed again
    // after the first pump.
    SDL_PushEvent(&e);
    Pump();
    EXPECT_FALSE(NativeWindow::IsCursorShown());
    NativeWindow::ShowCursor(true);
}

TEST_F(GameWindowTest, TimeScaleIsFrozenWhileInactive) {
    Create();
    // Pairs of the scale before deactivation and the scale after reactivation. The restored value
    // is limited to 0 through 10: 12 comes back as 10 and -3 as 0, while 2.5 and both limits
    // return unchanged.
    const struct {
        float mScale;
        float mRestored;
    } kCases[] = {{2.5f, 2.5f}, {12.0f, 10.0f}, {-3.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 0.0f}};
    std::vector<bool> activeSeen;
    GameWindow_WTL::Hooks hooks;
    // The hook lambda captures nothing, so it reaches the local vector through a static pointer,
    // which is set anew on each run.
    static std::vector<bool>* sSeen = nullptr;
    sSeen = &activeSeen;
    hooks.mOnApplicationActive = [](bool active) { sSeen->push_back(active); };
    GameWindow_WTL::SetHooks(hooks);
    for (const auto& c : kCases) {
        FrameTimer::Get().SetTimeScale(c.mScale);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        Pump();
        EXPECT_FALSE(GameWindow_WTL::IsApplicationActive());
        EXPECT_EQ(FrameTimer::Get().GetTimeScale(), 0.0f);
        // The saved value is the raw one, for example 12; the limit is applied only when it is
        // restored.
        EXPECT_EQ(mpWindow->GetSavedTimeScale(), c.mScale);
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Pump();
        EXPECT_TRUE(GameWindow_WTL::IsApplicationActive());
        EXPECT_EQ(FrameTimer::Get().GetTimeScale(), c.mRestored) << c.mScale;
        // Once restored, the saved scale reads -1 again, so the next deactivation starts afresh.
        EXPECT_EQ(mpWindow->GetSavedTimeScale(), -1.0f);
    }
    // Five cases with one loss and one gain each make ten calls.
    EXPECT_EQ(activeSeen.size(), 10u);
    // Activation without a prior deactivation changes nothing.
    FrameTimer::Get().SetTimeScale(3.0f);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_EQ(FrameTimer::Get().GetTimeScale(), 3.0f);
    // Still ten: a focus gain while the application is already active does not call the hook.
    EXPECT_EQ(activeSeen.size(), 10u);
    // The mode sees the activation too.
    EXPECT_EQ(RecordingMode::sLog.back(), "msg1 6 1");
}

// A switch to a window without a stored "Window Size" sizes the client to the default window
// size, which the renderer's back buffer takes too (it is not shown stretched).
TEST_F(GameWindowTest, AWindowWithoutAStoredSizeTakesTheDefaultSize) {
    GameWindow_WTL* window = Create();
    DisplaySettings::SetWindowed(true);
    const Vector2 size = DisplaySettings::GetDefaultWindowSize();
    EXPECT_EQ(window->GetClientRect(), (NativeRect{0, 0, int32_t(size.x), int32_t(size.y)}));
}

TEST_F(GameWindowTest, UserMoveStoresPositionAndSize) {
    GameWindow_WTL* window = Create();
    DisplaySettings::SetWindowed(true);
    // The window at the size the player drags it to, before the platform tells of it.
    window->ResizeClient(1024, 576);
    // Drains the events caused by the setup, so that the key removed next is not written back by
    // them and the hook installed later does not count them.
    Pump();
    mPrefs->RemoveKey(Symbol("Window Size"));
    int resized = 0;
    static int* sResized = nullptr;
    sResized = &resized;
    GameWindow_WTL::Hooks hooks;
    hooks.mOnClientResized = [] { ++*sResized; };
    GameWindow_WTL::SetHooks(hooks);
    window->SetPosition(120, 80);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 576);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 120, 80);
    Pump();
    // The size event calls the hook once; the move event does not add to the count.
    EXPECT_EQ(resized, 1);
    const Rect* position = mPrefs->GetKeyValue<Rect>(Symbol("Game Window Position"));
    ASSERT_NE(position, nullptr);
    // The expected position is read back from the window instead of assuming the requested 120,
    // 80. Only left and top are stored; the other two parts of the Rect are 0.
    NativePoint at = window->GetPosition();
    EXPECT_EQ(*position, Rect(at.x, at.y, 0, 0));
    // No "Window Size" before: compared against (0, 0), so the size is written.
    const Vector2* size = mPrefs->GetKeyValue<Vector2>(Symbol("Window Size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(*size, Vector2(1024.0f, 576.0f));
    EXPECT_EQ(window->GetClientRect(), (NativeRect{0, 0, 1024, 576}));
    // Restoring moves the window back to the stored position.
    window->SetPosition(300, 300);
    window->RestoreWindowPosition();
    EXPECT_EQ(window->GetPosition(), at);
}

TEST_F(GameWindowTest, PowerEventsPauseTheEngine) {
    Create();
    static std::vector<bool> sPaused;
    // The static vector keeps its content if the test is repeated in one process, so it is emptied
    // first.
    sPaused.clear();
    GameWindow_WTL::Hooks hooks;
    hooks.mSetPaused = [](bool paused) { sPaused.push_back(paused); };
    GameWindow_WTL::SetHooks(hooks);
    SDL_Event e{};
    e.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&e);
    e.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(sPaused, (std::vector<bool>{true, false}));
}

TEST_F(GameWindowTest, DestroyDropsTheModesAndTheWindow) {
    GameWindow_WTL* window = Create();
    window->Destroy();
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_EQ(GameWindow::Get(), nullptr);
    EXPECT_EQ(window->GetCurrentMode(), nullptr);
    // The sub-modes are gone although the window object itself still exists; TearDown deletes that
    // later.
    EXPECT_EQ(RecordingMode::sDeleted, 2);
}

TEST(GameWindowModeTest, CompositeForwardsToTheCurrentSubMode) {
    RecordingMode::sLog.clear();
    RecordingMode::sDeleted = 0;
    GameWindow_GameMode::SetSubModeFactory(&MakeRecordingMode);
    {
        // The inner scope destroys the composite before the deletions are counted below.
        GameWindow_GameMode mode;
        EXPECT_TRUE(RecordingMode::sLog.empty());  // construction enters nothing
        mode.Enter();
        mode.SetSubMode(1);  // already current: neither leave nor enter
        mode.SetSubMode(2);
        mode.Draw(nullptr);
        int64_t result = 0;
        EXPECT_TRUE(mode.ProcessWindowMessage(nullptr, 0x101, 7, 0, result, 0));
        // Slot 0 holds no sub-mode here. Leaving slot 2 is logged but no enter follows, messages
        // come back unhandled, and the later Draw adds nothing to the log.
        mode.SetSubMode(0);
        EXPECT_FALSE(mode.ProcessWindowMessage(nullptr, 0x101, 7, 0, result, 0));
        EXPECT_EQ(mode.SpareHook1(1, 2, 3), 0);  // the current index when the slot is empty
        mode.Draw(nullptr);
        EXPECT_EQ(RecordingMode::sLog,
                  (std::vector<std::string>{"enter1", "leave1", "enter2", "draw2", "msg2 257 7", "leave2"}));
    }
    EXPECT_EQ(RecordingMode::sDeleted, 2);
    // The factory is a process-wide setting, so it is taken back for the tests that follow.
    GameWindow_GameMode::SetSubModeFactory(nullptr);
}

}  // namespace
