#pragma once
// What the engine shell asks of the window system and the GPU: whether they can start, the
// game window's state, the source of window-system messages, message boxes and the system
// cursor. The window layer installs its own implementation before the engine starts; the
// default is headless: the window and GPU always "start", the game window counts as visible
// and active once made, no platform message ever arrives, and message boxes go to standard
// error.
#include <cstdint>

#include "app/window/AppMessage.h"

class PlatformLayer {
public:
    PlatformLayer() = default;
    PlatformLayer(const PlatformLayer&) = delete;
    PlatformLayer& operator=(const PlatformLayer&) = delete;
    virtual ~PlatformLayer() = default;

    // Whether the window and GPU layers can start on this machine. Checked once by the
    // program's entry before anything else starts.
    virtual bool CanStartWindowAndGpu() { return true; }

    // The game window: made by the engine's initialisation (false when it cannot be made),
    // shown by the game body, destroyed at shutdown unless a restart follows.
    virtual bool CreateGameWindow();
    virtual void DestroyGameWindow();
    virtual void ShowGameWindow();
    virtual bool HasGameWindow() const { return mbHasWindow; }
    virtual bool IsGameWindowVisible() const { return mbHasWindow; }
    virtual bool IsGameWindowActive() const { return mbHasWindow; }
    // Whether the application counts as active (the window layer follows activation).
    virtual bool IsApplicationActive() const { return true; }
    // Whether showing a frame waits for the display (vertical sync), which then paces the main
    // loop. Without (no window, or one no display shows) the loop paces itself.
    virtual bool IsFramePacedByDisplay() const { return false; }

    // Takes the next window-system message, translated; false when none is waiting.
    virtual bool PollMessage(AppMessage* pOutMessage);
    // Blocks until a window-system message may be waiting, at most `milliseconds`.
    virtual void WaitForMessage(uint32_t milliseconds);
    // Hands a message no filter took to its window.
    virtual void DispatchMessage(const AppMessage& message);

    // Shows a message box with `text` and `caption` (headless: both to standard error).
    virtual void ShowMessageBox(const char* text, const char* caption);

    // The position of cursor 0 over the game view in 0..1 (false when unknown), and the
    // system cursor's display.
    virtual bool GetCursorNormalizedPos(float* pOutX, float* pOutY);
    virtual void SetSystemCursorVisible(bool visible);
    // Whether the game window wants the system cursor over its view.
    virtual bool GetShowSystemCursor() const { return true; }

    // Whether the key of the engine key code `keyCode` is held down now (headless: never).
    virtual bool IsKeyPressed(int32_t keyCode) const { (void)keyCode; return false; }
    // The size of the primary display in pixels (headless: 1024 by 768, as the dummy video
    // driver reports).
    virtual void GetPrimaryDisplaySize(int32_t* pOutWidth, int32_t* pOutHeight) const {
        *pOutWidth = 1024;
        *pOutHeight = 768;
    }

    // The layer in use: the installed one, else the headless one.
    static PlatformLayer& Get();
    // Installs `layer` (null restores the headless layer). The caller keeps ownership.
    static void Install(PlatformLayer* layer);

protected:
    bool mbHasWindow = false;
};
