#pragma once
// The native window layer: the one top-level game window, its cursor and its message pump.
// Engine code sees plain rectangles and the engine's window messages (WindowMessages.h);
// only this layer knows the platform's window system. With a display (DISPLAY or
// WAYLAND_DISPLAY) or an SDL video driver named in SDL_VIDEODRIVER it runs on SDL2, loaded
// when it starts; tests name the driver "dummy" and feed input through SDL's event queue.
// Without either it runs headless and never loads SDL: the window is a record that answers
// as SDL's dummy driver does, no input ever arrives and no controller is found.
//
// Main thread only, like the window itself.
#include <cstdint>
#include <vector>

#include "window/WindowMessages.h"

struct NativeRect {
    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mRight = 0;
    int32_t mBottom = 0;

    int32_t Width() const { return mRight - mLeft; }
    int32_t Height() const { return mBottom - mTop; }
    bool operator==(const NativeRect&) const = default;
};

struct NativePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const NativePoint&) const = default;
};

class NativeWindow {
public:
    // Starts the platform's video, event and game-controller services once per process
    // (later calls answer the first result), on the window system the environment asks for.
    // False when the video service cannot start or SDL cannot be loaded (GetLastError says
    // why, naming the library).
    static bool Startup();
    // Stops them again (windows must be destroyed first).
    static void Shutdown();
    static bool IsStarted();
    // The platform's text for the last failure.
    static const char* GetLastError();

    NativeWindow() = default;
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Creates the window hidden, not resizable, with `title` and its client area at `client`
    // (screen coordinates). False when it cannot be created (GetLastError says why).
    bool Create(const char* title, const NativeRect& client);
    // Destroys the window; harmless when none exists.
    void Destroy();
    bool IsCreated() const { return mpWindow != nullptr; }
    // A number naming the window in the platform's events (0 when none exists).
    uint32_t GetId() const;
    // The platform's window (SDL's, or the headless record); null when none exists. For the
    // layers that present into the window (VulkanWindowHost).
    void* GetPlatformWindow() const { return mpWindow; }

    void Show();
    void Hide();
    bool IsVisible() const;
    void SetTitle(const char* utf8Title);

    // The client area, in client coordinates ({0, 0, width, height}).
    NativeRect GetClientRect() const;
    // Resizes the window so that its client area is width x height, without moving it.
    void SetClientSize(int32_t width, int32_t height);
    // The outer window rectangle (client area plus borders) in screen coordinates.
    NativeRect GetWindowRect() const;
    // Moves the outer window's top-left corner to (x, y) in screen coordinates.
    void SetPosition(int32_t x, int32_t y);
    // Client point <-> screen point.
    NativePoint ClientToScreen(NativePoint p) const;
    NativePoint ScreenToClient(NativePoint p) const;

    // Borderless window covering the desktop (true) or the normal window again (false).
    void SetFullscreenDesktop(bool on);
    bool IsFullscreenDesktop() const;
    // The desktop size of the display the window is on (of the first display without one).
    static NativePoint GetDesktopSize();

    // Keeps the mouse inside `clientRect` (client coordinates); ReleaseCursorConfinement ends it.
    void ConfineCursor(const NativeRect& clientRect);
    void ReleaseCursorConfinement();
    // Puts the mouse at a client position.
    void WarpCursor(int32_t x, int32_t y);
    // The mouse position in client coordinates (may lie outside the client area).
    NativePoint GetCursorPos() const;
    // Keeps mouse events coming while a button is held outside the window.
    void SetCapture(bool on);
    // Shows or hides the system cursor shape.
    static void ShowCursor(bool show);
    static bool IsCursorShown();
    // Whether the started window system shows windows to anyone (false before Startup, without
    // a display and on SDL's dummy or offscreen driver).
    static bool ShowsWindows();
    // Keyboard focus (the application is in front).
    bool HasFocus() const;
    // The user's choice of swapped primary and secondary mouse buttons (never on this platform).
    static bool AreMouseButtonsSwapped() { return false; }

    // Shows a modal message box; without a display the text goes to standard error.
    static void ShowMessageBox(const char* title, const char* text);

    // Takes every pending platform event and appends the engine messages it stands for, in
    // order. Events that carry no window message (controllers, text) are consumed.
    // Messages the program queued itself (QueueMessage) come first, in queue order.
    static void PollMessages(std::vector<WindowMessageRecord>& pOutMessages);
    // Queues a message of the program's own (input a script synthesises) for the next
    // PollMessages, as if the platform had sent it; it never leaves the program.
    static void QueueMessage(const WindowMessageRecord& message);
    // Whether the platform's messages so far leave the key of engine virtual-key code
    // `virtualKey` held down (1, 2 and 4: the left, right and middle mouse buttons). Follows the
    // messages PollMessages has taken; leaving the application releases every key.
    static bool IsKeyHeld(int32_t virtualKey);
    // Blocks until a platform event waits or `milliseconds` have passed.
    static void WaitForEvents(uint32_t milliseconds);

private:
    void* mpWindow = nullptr;  // the platform window
};

// Keyboard codes: the platform's key positions (USB usage numbers, which SDL's scancodes are)
// and the engine's virtual-key codes, through one table.
namespace NativeKeyboard {
// The virtual-key code of a key position; 0 for a position the engine has no code for.
int32_t ScancodeToVirtualKey(int32_t scancode);
// The first key position producing `virtualKey`; 0 when none does.
int32_t VirtualKeyToScancode(int32_t virtualKey);
}  // namespace NativeKeyboard
