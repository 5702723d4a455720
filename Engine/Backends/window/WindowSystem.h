#pragma once
// What the native window layer runs on, chosen each time it starts: SDL2 when a display exists
// or a video driver is asked for by name (SDL_VIDEODRIVER), else the layer's own headless
// window system, which needs no library at all. NativeWindow forwards to the chosen one;
// windows are the system's own records behind NativeWindow's opaque pointer.
//
// Main thread only, like the window layer.
#include <cstdint>
#include <vector>

#include "window/NativeWindow.h"

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The system NativeWindow::Startup takes for the current environment.
    static WindowSystem& Choose();
    // Whether the environment names a display or an SDL video driver (an empty value counts
    // as unset).
    static bool WantsSdl();

    // Starts the system's services; false when it cannot (GetLastError says why).
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual const char* GetLastError() = 0;

    // Creates a hidden window; null when it cannot.
    virtual void* CreateWindow(const char* title, const NativeRect& client) = 0;
    virtual void DestroyWindow(void* window) = 0;
    virtual uint32_t GetWindowId(void* window) = 0;
    virtual void ShowWindow(void* window) = 0;
    virtual void HideWindow(void* window) = 0;
    virtual bool IsVisible(void* window) = 0;
    virtual bool HasFocus(void* window) = 0;
    virtual void SetTitle(void* window, const char* utf8Title) = 0;

    // The client area's size and its top-left corner in screen coordinates.
    virtual NativePoint GetClientSize(void* window) = 0;
    virtual void SetClientSize(void* window, int32_t width, int32_t height) = 0;
    virtual NativePoint GetClientPosition(void* window) = 0;
    virtual void SetClientPosition(void* window, int32_t x, int32_t y) = 0;
    // The border widths around the client area (mLeft, mTop, mRight, mBottom); zero when the
    // system does not know them.
    virtual NativeRect GetBorders(void* window) = 0;

    virtual void SetFullscreenDesktop(void* window, bool on) = 0;
    virtual bool IsFullscreenDesktop(void* window) = 0;
    virtual NativePoint GetDesktopSize() = 0;

    // Keeps the mouse inside `clientRect`; null ends it.
    virtual void SetCursorConfinement(void* window, const NativeRect* clientRect) = 0;
    virtual void WarpCursor(void* window, int32_t x, int32_t y) = 0;
    virtual NativePoint GetCursorPos() = 0;
    virtual void SetCapture(bool on) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual bool IsCursorShown() = 0;
    // False when no box could be shown.
    virtual bool ShowMessageBox(const char* title, const char* text) = 0;
    // Whether a window can be seen at all (false without a display or on a video driver
    // that draws nowhere).
    virtual bool ShowsWindows() = 0;

    virtual void PollMessages(std::vector<WindowMessageRecord>& pOutMessages) = 0;
    virtual void WaitForEvents(uint32_t milliseconds) = 0;
};
