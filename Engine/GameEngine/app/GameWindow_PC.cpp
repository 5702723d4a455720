/*
 * Implements the game window over a native window that may be absent, in which case native queries
 * give zeros and native actions are skipped. The preferences pointer and the pending quit message
 * are shared by the whole process, not held per window. One cursor device exists, with index 0 and
 * id 0, and the window's position and name are read from the preferences when these are set.
 */
#include "app/GameWindow_PC.h"

#include "app/DisplaySettings.h"
#include "app/RawInput.h"
#include "core/Rect.h"
#include "core/Symbol.h"
#include "meta/CoreValueTypes.h"
#include "meta/IntrinsicTypes.h"
#include "resource/PropertySet.h"

namespace {

PropertySet* gpPreferences = nullptr;
bool gbQuitPosted = false;
int32_t gQuitExitCode = 0;

constexpr const char kDefaultWindowName[] = "Kelvane Games";

}  // namespace

// The cast gives null when there is no current window or it is of another type.
GameWindow_PC* GameWindow_PC::GetPC() { return dynamic_cast<GameWindow_PC*>(GameWindow::Get()); }

void GameWindow_PC::SetPreferences(PropertySet* preferences) { gpPreferences = preferences; }

PropertySet* GameWindow_PC::GetPreferences() { return gpPreferences; }

// The message stays posted until ClearQuitMessage; a second post before then replaces the exit
// code.
void GameWindow_PC::PostQuitMessage(int32_t exitCode) {
    gbQuitPosted = true;
    gQuitExitCode = exitCode;
}

bool GameWindow_PC::IsQuitPosted() { return gbQuitPosted; }

int32_t GameWindow_PC::GetQuitExitCode() { return gQuitExitCode; }

void GameWindow_PC::ClearQuitMessage() {
    gbQuitPosted = false;
    gQuitExitCode = 0;
}

int32_t GameWindow_PC::GetCursorDeviceCount() { return 1; }

NativePoint GameWindow_PC::GetCursorPos(int32_t index) {
    if (index != 0)
        return {};
    // Outside joystick mode the position is the virtual cursor's, cut toward zero: 10.9 becomes
    // 10.
    if (!RawInput::GetJoystickMode()) {
        Vector2 v = RawInput::GetVirtualCursorPos();
        return {int32_t(v.x), int32_t(v.y)};
    }
    NativeWindow* native = GetHandle();
    return native != nullptr ? native->GetCursorPos() : NativePoint{};
}

int32_t GameWindow_PC::GetCursorDeviceId(int32_t) { return 0; }

void GameWindow_PC::SetCursorPos(int32_t cursorId, int32_t x, int32_t y) {
    // Id 0 finds device 0 and other ids give -1, so only cursor 0 can be moved.
    int32_t device = FindCursorDevice(cursorId);
    if (device != 0)
        return;
    // Both positions are set because GetCursorPos reads one or the other, depending on joystick
    // mode.
    RawInput::SetVirtualCursorPos(float(x), float(y));
    if (NativeWindow* native = GetHandle())
        native->WarpCursor(x, y);
}

NativeRect GameWindow_PC::GetWindowRect() {
    NativeWindow* native = GetHandle();
    return native != nullptr ? native->GetWindowRect() : NativeRect{};
}

void GameWindow_PC::Show(int32_t showCommand) {
    NativeWindow* native = GetHandle();
    if (native == nullptr)
        return;
    if (showCommand == eShowHide)
        native->Hide();
    else
        native->Show();
}

void GameWindow_PC::SetCapture(bool) {}

void GameWindow_PC::OnWindowedChanged(bool) {}

void GameWindow_PC::Quit() { PostQuitMessage(1); }

void GameWindow_PC::SaveWindowPosition() {
    if (gpPreferences == nullptr)
        return;
    NativePoint p = GetPosition();
    // Only the corner is kept: a window at 120, 80 is stored as left 120, top 80 and two zeros,
    // and RestoreWindowPosition reads just left and top.
    gpPreferences->SetKeyValue(Symbol("Game Window Position"), Rect(p.x, p.y, 0, 0));
}

void GameWindow_PC::RestoreWindowPosition() {
    if (gpPreferences == nullptr)
        return;
    // With no stored value the window stays where it is.
    if (const Rect* stored = gpPreferences->GetKeyValue<Rect>(Symbol("Game Window Position"), true))
        SetPosition(stored->left, stored->top);
}

String GameWindow_PC::GetGameWindowName() {
    if (gpPreferences != nullptr)
        if (const String* name = gpPreferences->GetKeyValue<String>(Symbol("Game Window Name"), true))
            return *name;
    return String(kDefaultWindowName);
}

int32_t GameWindow_PC::FindCursorDevice(int32_t cursorId) {
    for (int32_t i = 0; i < GetCursorDeviceCount(); ++i)
        if (GetCursorDeviceId(i) == cursorId)
            return i;
    return -1;
}

void GameWindow_PC::OnWindowedPreferenceChanged(bool windowed) {
    OnWindowedChanged(!windowed);
    DisplaySettings::SetWindowed(windowed);
}

void GameWindow_PC::OnWindowSizePreferenceChanged(const Vector2& size) {
    // The client area is resized at once only in windowed mode; the setting is recorded in both
    // modes.
    if (DisplaySettings::IsWindowed())
        ResizeClient(int32_t(size.x), int32_t(size.y));
    DisplaySettings::SetWindowSize(size);
}
