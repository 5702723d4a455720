/*
 * Owns the native window and decides what happens to each window message. ProcessWindowMessage is
 * the centre: it handles window management itself and passes the rest to the current mode, with
 * create and destroy messages sent by this class's own constructor and Destroy. The cached client
 * rectangle must be refreshed after each size change, since windowed callers read the cache rather
 * than the native window. Application activity and the engine hooks are shared by the whole
 * program, while the saved time scale belongs to the window.
 */
#include "app/window/GameWindow_WTL.h"

#include <cmath>

#include "app/window/DisplaySettings.h"
#include "app/window/GameWindowMode.h"
#include "app/movie/HLSMoviePlayer.h"
#include "app/input/InputCodes.h"
#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

GameWindow_WTL::Hooks gHooks;
// Kept outside the class instance, so IsApplicationActive can be asked while no window exists.
bool gbApplicationActive = false;

// Left, top, right, bottom: 1054 - 30 = 1024 wide and 606 - 30 = 576 high, the client size used
// when no "Window Size" is stored.
constexpr NativeRect kCreationRect{30, 30, 1054, 606};

Vector2 ReadWindowSize() {
    PropertySet* prefs = GameWindow_PC::GetPreferences();
    const Vector2* size = prefs != nullptr ? prefs->GetKeyValue<Vector2>(Symbol("Window Size"), true) : nullptr;
    // A missing size reads as (0, 0), which a caller cannot tell from a stored zero size.
    return size != nullptr ? *size : Vector2(0.0f, 0.0f);
}

}  // namespace

void GameWindow_WTL::SetHooks(const Hooks& hooks) { gHooks = hooks; }

const GameWindow_WTL::Hooks& GameWindow_WTL::GetHooks() { return gHooks; }

GameWindow_WTL::GameWindow_WTL() {
    // On failure the object exists without a native window: GetHandle answers null, and the
    // creator has to check for that.
    if (!NativeWindow::Startup() || !mNative.Create("Game Window", kCreationRect)) {
        ConsolePrintf("Game window: cannot create the window (%s)\n", NativeWindow::GetLastError());
        return;
    }
    int64_t result = 0;
    // Sent by hand, so the title is set along the same path as other window messages.
    ProcessWindowMessage(&mNative, WindowMessage::eCreate, 0, 0, result, 0);
    Vector2 size = ReadWindowSize();
    PropertySet* prefs = GetPreferences();
    // Asked separately because ReadWindowSize answers (0, 0) for a missing key, and that must
    // select the default size instead of a zero-sized client area.
    bool hasSize = prefs != nullptr && prefs->GetKeyValue<Vector2>(Symbol("Window Size"), true) != nullptr;
    if (hasSize)
        ResizeClient(int32_t(size.x), int32_t(size.y));
    else
        ResizeClient(kCreationRect.Width(), kCreationRect.Height());
    RefreshClientRect();
}

GameWindow_WTL::~GameWindow_WTL() { mNative.Destroy(); }

void GameWindow_WTL::RefreshClientRect() { mClientRect = mNative.GetClientRect(); }

NativeWindow* GameWindow_WTL::GetHandle() { return mNative.IsCreated() ? &mNative : nullptr; }

bool GameWindow_WTL::IsActive() { return mNative.IsCreated() && gbApplicationActive; }

NativeRect GameWindow_WTL::GetClientRect() {
    // The cached rectangle describes the windowed client area; in full screen the display
    // settings' size applies, with its origin at (0, 0).
    if (DisplaySettings::IsWindowed())
        return mClientRect;
    Vector2 size = DisplaySettings::GetFullscreenSize();
    return {0, 0, int32_t(size.x), int32_t(size.y)};
}

void GameWindow_WTL::ConfineCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    mNative.ConfineCursor({left, top, right, bottom});
}

void GameWindow_WTL::ConfineCursor(bool on) {
    if (!on) {
        mNative.ReleaseCursorConfinement();
        return;
    }
    // The confinement follows the game view, not the whole client area. An offset of (160, 0) with
    // size 960 x 720 gives the rectangle 160, 0, 1120, 720. It is computed once here, so a later
    // change of the view needs another call.
    Vector2 offset = DisplaySettings::GetGameViewOffset();
    Vector2 size = DisplaySettings::GetGameViewSize();
    mNative.ConfineCursor({int32_t(offset.x), int32_t(offset.y), int32_t(offset.x + size.x), int32_t(offset.y + size.y)});
}

void GameWindow_WTL::Show(int32_t showCommand) {
    GameWindow_PC::Show(showCommand);
    // Activates the application directly, for platforms that report no focus. The flag test skips
    // this when the application is already active.
    if (showCommand != eShowHide && mNative.IsCreated() && !gbApplicationActive)
        OnActivateApp(true);
}

// Ends in one of two ownership states. Without a native window the object deletes itself and the
// caller must not touch it again; otherwise only the native window goes and the caller still has
// to delete the object.
void GameWindow_WTL::Destroy() {
    if (!mNative.IsCreated()) {
        delete this;
        return;
    }
    int64_t result = 0;
    // Comes before the native window is destroyed, so the modes are dropped while it still exists.
    ProcessWindowMessage(&mNative, WindowMessage::eDestroy, 0, 0, result, 0);
    mNative.Destroy();
}

NativePoint GameWindow_WTL::GetPosition() {
    NativeRect outer = mNative.GetWindowRect();
    return {outer.mLeft, outer.mTop};
}

void GameWindow_WTL::ResizeClient(int32_t width, int32_t height) {
    mNative.SetClientSize(width, height);
    // Refreshed at once, so GetClientRect is current without waiting for a size message to come
    // through the loop.
    RefreshClientRect();
}

void GameWindow_WTL::SetFocus() { mNative.Show(); }

void GameWindow_WTL::SetPosition(int32_t x, int32_t y) { mNative.SetPosition(x, y); }

void GameWindow_WTL::UpdateTitle() { mNative.SetTitle(GetGameWindowName().c_str()); }

void GameWindow_WTL::SetCapture(bool capture) { mNative.SetCapture(capture); }

bool GameWindow_WTL::ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                          int64_t& pResult, uint32_t messageMapId) {
    if (messageMapId != 0)
        return false;
    // Handled messages answer 1 unless their case sets 0, as close and the end of a move do.
    pResult = 1;
    switch (message) {
    case WindowMessage::eCreate:
        UpdateTitle();
        return true;
    case WindowMessage::eDestroy:
        DropModes();
        return true;
    case WindowMessage::eMove:
        return true;
    case WindowMessage::eSize:
        if (gHooks.mOnClientResized != nullptr)
            gHooks.mOnClientResized();
        RefreshClientRect();
        return true;
    case WindowMessage::eClose:
        // Only queues the quit message; the window itself stays up until it is torn down
        // elsewhere.
        Quit();
        pResult = 0;
        return true;
    case WindowMessage::eSetCursor:
        // Full screen: no cursor shape; windowed: left as it is.
        if (!DisplaySettings::IsWindowed())
            NativeWindow::ShowCursor(false);
        return true;
    case WindowMessage::eSysKeyDown:
        if (wParam == uint64_t(InputCode::eReturn)) {
            // The state to switch to, the opposite of the current one. It is stored when
            // preferences are loaded, but the switch below happens either way.
            bool windowed = !DisplaySettings::IsWindowed();
            if (PropertySet* prefs = GetPreferences())
                prefs->SetKeyValue(Symbol("Windowed"), windowed);
            // The preference's change callback does this once preferences report key changes;
            // asking twice is harmless (the switch happens only when the state differs).
            OnWindowedPreferenceChanged(windowed);
        } else if (wParam == uint64_t(InputCode::eF4)) {
            Quit();
        }
        // Every system key press counts as handled, so the current mode does not see any of them.
        return true;
    case WindowMessage::eActivateApp:
        OnActivateApp(wParam != 0);
        return true;
    case WindowMessage::eExitSizeMove:
        OnExitSizeMove();
        pResult = 0;
        return true;
    case WindowMessage::ePowerBroadcast:
        if (wParam == WindowMessage::eSuspend && gHooks.mSetPaused != nullptr)
            gHooks.mSetPaused(true);
        else if (wParam == WindowMessage::eResumeSuspend && gHooks.mSetPaused != nullptr)
            gHooks.mSetPaused(false);
        return true;
    default:
        break;
    }
    // From here the current mode decides both the result and the return value; without a mode the
    // message is unhandled with result 0.
    pResult = 0;
    return mpCurrentMode != nullptr &&
           mpCurrentMode->ProcessWindowMessage(window, message, wParam, lParam, pResult, 0);
}

// Leaving the front saves the time scale and sets it to 0; returning restores it. A scale of 1 is
// saved as 1 and comes back as 1, after which the saved value is -1 again to mark that nothing is
// held.
void GameWindow_WTL::OnActivateApp(bool active) {
    gbApplicationActive = active;
    // Movies pause while the application is inactive (one pause reason, paired).
    static bool sbMoviesPaused = false;
    // Acts only on a real change. While movies are running, activation compares true with true and
    // does nothing; deactivation compares false with true and pauses them, and a repeated
    // deactivation then finds them already paused.
    if (active != !sbMoviesPaused) {
        sbMoviesPaused = !active;
        if (active)
            HLSMovieEntry::ResumeAll();
        else
            HLSMovieEntry::PauseAll();
    }
    FrameTimer& timer = FrameTimer::Get();
    if (!active) {
        mSavedTimeScale = timer.GetTimeScale();
        timer.SetTimeScale(0.0f);
        if (gHooks.mOnApplicationActive != nullptr)
            gHooks.mOnApplicationActive(false);
        return;
    }
    // Nothing was saved, as on the first activation after start: the timer keeps its scale and the
    // activation hook is not called.
    if (mSavedTimeScale == -1.0f)
        return;
    float x = mSavedTimeScale;
    // Written as a negated comparison because every comparison with a NaN is false, so a plain x <
    // 0 would let it through.
    if (!(x >= 0.0f))
        x = 0.0f;  // below 0, or not a number
    // Caps the restored scale: a saved 25 comes back as 10.
    timer.SetTimeScale(x >= 10.0f ? 10.0f : x);
    mSavedTimeScale = -1.0f;
    if (gHooks.mOnApplicationActive != nullptr)
        gHooks.mOnApplicationActive(true);
}

void GameWindow_WTL::OnExitSizeMove() {
    if (GetPreferences() == nullptr)
        return;
    SaveWindowPosition();
    RefreshClientRect();
    Vector2 stored = ReadWindowSize();
    float width = float(mClientRect.Width());
    float height = float(mClientRect.Height());
    // A pure move leaves the size equal and records nothing. Stretching a stored 1280 x 720 to
    // 1300 x 740 records the new size, and so does a missing "Window Size", which reads as (0, 0).
    if (stored.x != width || stored.y != height)
        DisplaySettings::SetWindowSize(Vector2(width, height));
}

bool GameWindow_WTL::IsVisible() { return mNative.IsVisible(); }

bool GameWindow_WTL::IsApplicationActive() { return gbApplicationActive; }

bool GameWindow_WTL::DeliverMessage(const WindowMessageRecord& message) {
    GameWindow_WTL* window = dynamic_cast<GameWindow_WTL*>(GameWindow::Get());
    // With no game window, or one of another class, the message is dropped and reported as
    // unhandled.
    if (window == nullptr)
        return false;
    int64_t result = 0;
    return window->ProcessWindowMessage(window->GetHandle(), message.mMessage, message.mWParam, message.mLParam,
                                        result, 0);
}
