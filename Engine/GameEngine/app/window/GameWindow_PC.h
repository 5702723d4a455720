#pragma once
// The desktop layer of the game window: window management, the window preferences and the
// pointing devices (the system cursor, or the controller-driven virtual cursor while joystick
// mode is off). Only one mouse exists on this platform: the cursor device count is 1. The
// system cursor's positions are read and set in back-buffer pixels (the window's client
// pixels scaled by the back buffer's size over the client area's), the space the game view
// and the game's cursors measure in.
//
// Window preferences live in the preferences property set that the preferences source
// answers (null while the preferences are not loaded: every access is then skipped). Reads
// search the set's parents; writes go into the set itself.
#include <cstdint>

#include "app/window/GameWindow.h"
#include "core/text/String.h"

class PropertySet;

class GameWindow_PC : public GameWindow {
public:
    // The show command of Show.
    enum : int32_t { eShowHide = 0, eShowNormal = 1 };

    // The current game window as a desktop window, or null.
    static GameWindow_PC* GetPC();

    // Where the preferences come from (null: none are loaded).
    using PreferencesSource = PropertySet* (*)();
    static void SetPreferencesSource(PreferencesSource source);
    static PropertySet* GetPreferences();

    int32_t GetCursorDeviceCount() override;
    NativePoint GetCursorPos(int32_t index) override;
    int32_t GetCursorDeviceId(int32_t index) override;
    void SetCursorPos(int32_t cursorId, int32_t x, int32_t y) override;

    // The outer window rectangle in screen coordinates.
    virtual NativeRect GetWindowRect();
    virtual void Show(int32_t showCommand);
    // Destroys the native window; a window without one deletes itself.
    virtual void Destroy() = 0;
    // Left and top of the outer window rectangle.
    virtual NativePoint GetPosition() = 0;
    // Resizes the window so that its client area is width x height.
    virtual void ResizeClient(int32_t width, int32_t height) = 0;
    virtual void SetFocus() = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    // Sets the window title from GetGameWindowName.
    virtual void UpdateTitle() = 0;
    virtual void SetCapture(bool capture);
    virtual void OnWindowedChanged(bool fullscreen);
    // Posts the quit message (exit code 1) to the program's message loop.
    virtual void Quit();

    // The native window (GetHandle).
    NativeWindow* GetNativeWindow() { return GetHandle(); }

    // Stores {x, y, 0, 0} of GetPosition under "Game Window Position".
    void SaveWindowPosition();
    // Moves the window to the stored "Game Window Position" (left, top), when there is one.
    void RestoreWindowPosition();
    // "Game Window Name" from the preferences, or "Kelvane Games".
    String GetGameWindowName();
    // The first device index whose cursor id is `cursorId`; -1 when none.
    int32_t FindCursorDevice(int32_t cursorId);

    // What the change of "Windowed" does (called by the preference's key callback): tells
    // the window, then asks the display settings for the new state.
    void OnWindowedPreferenceChanged(bool windowed);
    // What the change of "Window Size" does: resizes the client area while windowed, then
    // records the size.
    void OnWindowSizePreferenceChanged(const Vector2& size);
};
