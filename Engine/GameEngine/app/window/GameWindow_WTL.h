#pragma once
// The concrete game window over the native window layer (the desktop build's frame window).
// It creates the native window hidden, handles the messages that concern the window itself
// (create, destroy, size, close, cursor shape, Alt+Enter and Alt+F4, activation, the end of a
// user move, power events) and gives every other message to the current window mode.
//
// Messages reach it through the program's message loop (GameWindowPlatformLayer), which
// drops auto-repeated key presses before they are delivered.
#include <cstdint>
#include <vector>

#include "app/window/GameWindow_PC.h"
#include "window/NativeWindow.h"

class GameWindow_WTL : public GameWindow_PC {
public:
    // Engine services above the shell that window messages drive; each may be null.
    struct Hooks {
        // Power suspend (true) and resume (false): the engine's pause.
        void (*mSetPaused)(bool paused) = nullptr;
        // The application lost (false) or regained (true) the front: movie players and the
        // sound system pause and resume.
        void (*mOnApplicationActive)(bool active) = nullptr;
        // The client area changed size: cameras recompute their projections.
        void (*mOnClientResized)() = nullptr;
    };
    // Each area sets its own hooks over the ones already set (GetHooks, change, SetHooks).
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();

    // Creates the native window hidden: title "Game Window" replaced by GetGameWindowName at
    // creation, client size from "Window Size" (1024 x 576 without it). When the native window
    // cannot be created, the handle stays null and the failure is printed.
    GameWindow_WTL();
    ~GameWindow_WTL() override;

    NativeWindow* GetHandle() override;
    bool IsActive() override;
    NativeRect GetClientRect() override;
    void ConfineCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void ConfineCursor(bool on) override;

    // Showing the window brings the application to the front, as the desktop does (a platform
    // that reports focus confirms it; the dummy driver reports none).
    void Show(int32_t showCommand) override;
    void Destroy() override;
    NativePoint GetPosition() override;
    void ResizeClient(int32_t width, int32_t height) override;
    void SetFocus() override;
    void SetPosition(int32_t x, int32_t y) override;
    void UpdateTitle() override;
    void SetCapture(bool capture) override;

    // Handles one message (see the class comment); false when not handled, with pResult the
    // value returned for a handled one. A message-map id other than 0 is never handled.
    bool ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                              int64_t& pResult, uint32_t messageMapId);
    // Activation of the application: freezes the time scale while inactive, restores it after.
    void OnActivateApp(bool active);
    // End of a user move or resize: stores the position and a changed client size.
    void OnExitSizeMove();

    // Whether the window is still visible (the frame driver's end-of-frame question).
    bool IsVisible();
    // The application-active flag (read by the main loop).
    static bool IsApplicationActive();
    // The engine time scale saved while inactive; -1 when nothing is saved.
    float GetSavedTimeScale() const { return mSavedTimeScale; }

    // Delivers one message to the current game window; answers whether it was handled.
    static bool DeliverMessage(const WindowMessageRecord& message);

private:
    void RefreshClientRect();

    NativeWindow mNative;
    float mSavedTimeScale = -1.0f;
};
