/*
 * Keeps the window mode and sizes in file-wide variables that the game window and the renderer
 * consult. The size setters update the held value, copy it to the preferences and raise gbChanged,
 * which stays up until ClearChanged or Reset. Only a mode switch touches the native window; a new
 * window size is merely recorded and used at the next switch to windowed. ReadPreferences fills
 * the same variables without restyling or raising the flag.
 */
#include "app/window/DisplaySettings.h"

#include "app/window/GameWindow_PC.h"
#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "window/NativeWindow.h"

namespace {

bool gbWindowed = false;
// True while ToggleWindowed runs, so a SetWindowed call arising from the restyling returns without
// switching again.
bool gbSwitching = false;
bool gbChanged = false;
bool gbPrimaryDisplayRead = false;
Vector2 gWindowSize;
Vector2 gFullscreenSize;
DisplaySettings::GameViewSource gGameViewSource = nullptr;
DisplaySettings::BackBufferSource gBackBufferSource = nullptr;

bool Differs(const Vector2& a, const Vector2& b) {
    Vector2 d = a - b;
    // Compares squared lengths: widths 0.0005 apart give 0.00000025, below the limit, and count as
    // equal, so rounding noise causes no preference write.
    return d.x * d.x + d.y * d.y >= 1e-6f;
}

void WritePreference(const char* key, const Vector2& value) {
    if (PropertySet* prefs = GameWindow_PC::GetPreferences())
        prefs->SetKeyValue(Symbol(key), value);
}

// Restyles the native window for the current state.
void ApplyToWindow() {
    GameWindow_PC* window = GameWindow_PC::GetPC();
    NativeWindow* native = window != nullptr ? window->GetNativeWindow() : nullptr;
    if (native == nullptr)
        return;
    if (!gbWindowed) {
        native->SetFullscreenDesktop(true);
        return;
    }
    native->SetFullscreenDesktop(false);
    // Both sides must reach 1: a held size of 1280 x 0 counts as not stored, and the client area
    // becomes 800 x 450.
    const bool stored = gWindowSize.x >= 1.0f && gWindowSize.y >= 1.0f;
    const Vector2 size = stored ? gWindowSize : DisplaySettings::GetDefaultWindowSize();
    window->ResizeClient(int32_t(size.x), int32_t(size.y));
}

// A full screen without a stored size covers the primary display. Without a display (the
// headless layer, SDL's dummy driver) there is none to ask and the renderer's built-in
// 1920 x 1080 stays.
void ReadPrimaryDisplaySize() {
    // The flag is set only past this test, so a call made while no windows are shown does not use
    // up the one read.
    if (gbPrimaryDisplayRead || !NativeWindow::ShowsWindows())
        return;
    gbPrimaryDisplayRead = true;
    const NativePoint desktop = NativeWindow::GetDesktopSize();
    if (desktop.x >= 1 && desktop.y >= 1)
        gFullscreenSize = Vector2(float(desktop.x), float(desktop.y));
}

}  // namespace

bool DisplaySettings::IsWindowed() { return gbWindowed; }

void DisplaySettings::SetWindowed(bool windowed) {
    if (windowed != gbWindowed && !gbSwitching)
        ToggleWindowed(false);
}

void DisplaySettings::ToggleWindowed(bool writePreference) {
    gbSwitching = true;
    gbWindowed = !gbWindowed;
    // Reads gbWindowed, so the flip has to come first.
    ApplyToWindow();
    if (writePreference) {
        if (PropertySet* prefs = GameWindow_PC::GetPreferences())
            prefs->SetKeyValue(Symbol("Windowed"), gbWindowed);
    }
    gbChanged = true;
    gbSwitching = false;
}

Vector2 DisplaySettings::GetWindowSize() { return gWindowSize; }

Vector2 DisplaySettings::GetFullscreenSize() { return gFullscreenSize; }

void DisplaySettings::SetWindowSize(const Vector2& size) {
    if (!Differs(size, gWindowSize))
        return;
    gWindowSize = size;
    WritePreference("Window Size", size);
    gbChanged = true;
}

void DisplaySettings::SetFullscreenSize(const Vector2& size) {
    if (!Differs(size, gFullscreenSize))
        return;
    gFullscreenSize = size;
    WritePreference("Fullscreen Size", size);
    gbChanged = true;
}

void DisplaySettings::ReadPreferences() {
    // Runs before the preferences so that a stored "Fullscreen Size" replaces the desktop size,
    // and so that the desktop size is taken even without preferences.
    ReadPrimaryDisplaySize();
    PropertySet* prefs = GameWindow_PC::GetPreferences();
    if (prefs == nullptr)
        return;
    if (const Vector2* size = prefs->GetKeyValue<Vector2>(Symbol("Window Size"), true))
        gWindowSize = *size;
    if (const Vector2* size = prefs->GetKeyValue<Vector2>(Symbol("Fullscreen Size"), true))
        gFullscreenSize = *size;
    if (const bool* windowed = prefs->GetKeyValue<bool>(Symbol("Windowed"), true))
        gbWindowed = *windowed;
}

Vector2 DisplaySettings::GetGameViewOffset() {
    Vector2 offset, size;
    if (gGameViewSource == nullptr)
        return Vector2(0.0f, 0.0f);
    gGameViewSource(&offset, &size);
    return offset;
}

Vector2 DisplaySettings::GetGameViewSize() {
    Vector2 offset, size;
    // With no source the view fills whichever area the mode uses; the result is (0, 0) while that
    // size is not held.
    if (gGameViewSource == nullptr)
        return gbWindowed ? gWindowSize : gFullscreenSize;
    gGameViewSource(&offset, &size);
    return size;
}

void DisplaySettings::SetGameViewSource(GameViewSource source) { gGameViewSource = source; }

Vector2 DisplaySettings::GetBackBufferSize() {
    return gBackBufferSource != nullptr ? gBackBufferSource() : Vector2(0.0f, 0.0f);
}

void DisplaySettings::SetBackBufferSource(BackBufferSource source) { gBackBufferSource = source; }

bool DisplaySettings::HasChanged() { return gbChanged; }

void DisplaySettings::ClearChanged() { gbChanged = false; }

// Leaves the installed view and back buffer sources in place and does not restyle the window.
void DisplaySettings::Reset() {
    gbWindowed = false;
    gbSwitching = false;
    gbChanged = false;
    gWindowSize = Vector2();
    gFullscreenSize = Vector2();
}
