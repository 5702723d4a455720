/*
 * Implements the parts of the desktop game window that need no knowledge of the concrete window
 * class: cursor access, stored position and title, and the reaction to changed window preferences.
 * Everything native goes through GetHandle, which a derived class supplies and which may be null.
 * Preferences are fetched through a replaceable function pointer at each use, so a missing set
 * turns reads into defaults and writes into no-ops. Cursor coordinates pass through ScalePoint in
 * both directions, so callers deal in back-buffer pixels only.
 */
#include "app/window/GameWindow_PC.h"

#include "app/window/DisplaySettings.h"
#include "app/window/MessageLoop.h"
#include "app/input/RawInput.h"
#include "core/math/shapes/Rect.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

GameWindow_PC::PreferencesSource gPreferencesSource = nullptr;

constexpr const char kDefaultWindowName[] = "Kelvane Games";

// A point between the window's client pixels and the back buffer's: a full-screen back buffer
// is shown stretched over the client area, whose size may differ (the desktop's). Unchanged
// while either size is unknown.
NativePoint ScalePoint(NativeWindow* native, int32_t x, int32_t y, bool toBackBuffer) {
    // With a 1920 x 1080 back buffer over a 960 x 540 client area both factors are 2: client point
    // (100, 50) becomes (200, 100), and the other direction divides it back. Results are truncated
    // to whole pixels, so a round trip may lose a pixel when the factors are not whole.
    const Vector2 buffer = DisplaySettings::GetBackBufferSize();
    const NativeRect client = native != nullptr ? native->GetClientRect() : NativeRect{};
    // Keeps both the factors and the divisions by them away from zero.
    if (buffer.x < 1.0f || buffer.y < 1.0f || client.Width() < 1 || client.Height() < 1)
        return {x, y};
    const float sx = buffer.x / float(client.Width()), sy = buffer.y / float(client.Height());
    if (toBackBuffer)
        return {int32_t(float(x) * sx), int32_t(float(y) * sy)};
    return {int32_t(float(x) / sx), int32_t(float(y) / sy)};
}

}  // namespace

// Null both when there is no game window and when the current one is of another kind.
GameWindow_PC* GameWindow_PC::GetPC() { return dynamic_cast<GameWindow_PC*>(GameWindow::Get()); }

void GameWindow_PC::SetPreferencesSource(PreferencesSource source) { gPreferencesSource = source; }

PropertySet* GameWindow_PC::GetPreferences() { return gPreferencesSource != nullptr ? gPreferencesSource() : nullptr; }

int32_t GameWindow_PC::GetCursorDeviceCount() { return 1; }

NativePoint GameWindow_PC::GetCursorPos(int32_t index) {
    if (index != 0)
        return {};
    // The virtual cursor is already kept in back-buffer pixels, so it is returned without scaling.
    if (!RawInput::GetJoystickMode()) {
        Vector2 v = RawInput::GetVirtualCursorPos();
        return {int32_t(v.x), int32_t(v.y)};
    }
    NativeWindow* native = GetHandle();
    if (native == nullptr)
        return {};
    const NativePoint at = native->GetCursorPos();
    return ScalePoint(native, at.x, at.y, true);
}

int32_t GameWindow_PC::GetCursorDeviceId(int32_t) { return 0; }

// Moves the virtual cursor and the system cursor together, whatever the joystick mode, so
// GetCursorPos reads about the same place after the mode changes. Only the system cursor needs
// converting back to client pixels. Ids that belong to no device are ignored.
void GameWindow_PC::SetCursorPos(int32_t cursorId, int32_t x, int32_t y) {
    int32_t device = FindCursorDevice(cursorId);
    if (device != 0)
        return;
    RawInput::SetVirtualCursorPos(float(x), float(y));
    if (NativeWindow* native = GetHandle()) {
        const NativePoint at = ScalePoint(native, x, y, false);
        native->WarpCursor(at.x, at.y);
    }
}

NativeRect GameWindow_PC::GetWindowRect() {
    NativeWindow* native = GetHandle();
    return native != nullptr ? native->GetWindowRect() : NativeRect{};
}

void GameWindow_PC::Show(int32_t showCommand) {
    NativeWindow* native = GetHandle();
    if (native == nullptr)
        return;
    // Any command other than eShowHide shows the window.
    if (showCommand == eShowHide)
        native->Hide();
    else
        native->Show();
}

void GameWindow_PC::SetCapture(bool) {}

void GameWindow_PC::OnWindowedChanged(bool) {}

// The quit message is only queued, so the caller's handler finishes before the loop sees it.
void GameWindow_PC::Quit() { MessageLoop::Get().Post(AppMessage{eAppMessage_Quit, 1, 0}); }

void GameWindow_PC::SaveWindowPosition() {
    PropertySet* prefs = GetPreferences();
    if (prefs == nullptr)
        return;
    NativePoint p = GetPosition();
    prefs->SetKeyValue(Symbol("Game Window Position"), Rect(p.x, p.y, 0, 0));
}

void GameWindow_PC::RestoreWindowPosition() {
    PropertySet* prefs = GetPreferences();
    if (prefs == nullptr)
        return;
    // Without a stored position the window stays where it is. Only left and top are used, as
    // SaveWindowPosition stores zeros for the other two.
    if (const Rect* stored = prefs->GetKeyValue<Rect>(Symbol("Game Window Position"), true))
        SetPosition(stored->left, stored->top);
}

String GameWindow_PC::GetGameWindowName() {
    if (PropertySet* prefs = GetPreferences())
        if (const String* name = prefs->GetKeyValue<String>(Symbol("Game Window Name"), true))
            return *name;
    return String(kDefaultWindowName);
}

// With one device whose id is 0, id 0 gives index 0 and any other id gives -1.
int32_t GameWindow_PC::FindCursorDevice(int32_t cursorId) {
    for (int32_t i = 0; i < GetCursorDeviceCount(); ++i)
        if (GetCursorDeviceId(i) == cursorId)
            return i;
    return -1;
}

void GameWindow_PC::OnWindowedPreferenceChanged(bool windowed) {
    // OnWindowedChanged takes the opposite sense, true for full screen, hence the negation.
    OnWindowedChanged(!windowed);
    DisplaySettings::SetWindowed(windowed);
}

void GameWindow_PC::OnWindowSizePreferenceChanged(const Vector2& size) {
    // In full screen the client area is left alone and the size is only recorded.
    if (DisplaySettings::IsWindowed())
        ResizeClient(int32_t(size.x), int32_t(size.y));
    DisplaySettings::SetWindowSize(size);
}
