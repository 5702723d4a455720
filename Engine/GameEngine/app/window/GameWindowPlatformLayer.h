#pragma once
// The platform layer of the desktop program: the game window over the native window layer.
// The native layer's messages become the message loop's messages (the shared window
// messages keep their numbers; close, activation and size take the loop's own kinds; the rest
// travel above eAppMessage_User) and are handed back to the game window when dispatched.
//
// Install makes it the program's platform layer, takes the preferences from the engine and
// lets the frame driver switch between windowed and full screen through the display settings.
#include <deque>

#include "app/window/PlatformLayer.h"
#include "window/WindowMessages.h"

class GameWindow_WTL;

class GameWindowPlatformLayer : public PlatformLayer {
public:
    // Installs the one instance (before the engine starts).
    static void Install();

    bool CanStartWindowAndGpu() override;
    bool CreateGameWindow() override;
    void DestroyGameWindow() override;
    void ShowGameWindow() override;
    bool HasGameWindow() const override;
    bool IsGameWindowVisible() const override;
    bool IsGameWindowActive() const override;
    bool IsApplicationActive() const override;
    // Only a window the display shows through a Vulkan swap chain (an SDL window with a Vulkan
    // host) waits for the display; the headless window system and SDL's dummy driver do not.
    bool IsFramePacedByDisplay() const override;
    bool PollMessage(AppMessage* pOutMessage) override;
    void WaitForMessage(uint32_t milliseconds) override;
    void DispatchMessage(const AppMessage& message) override;
    void ShowMessageBox(const char* text, const char* caption) override;
    bool GetCursorNormalizedPos(float* pOutX, float* pOutY) override;
    void SetSystemCursorVisible(bool visible) override;
    bool GetShowSystemCursor() const override;
    // Keys and mouse buttons as the window's messages leave them.
    bool IsKeyPressed(int32_t keyCode) const override;

    // The message loop's form of a window message and back.
    static AppMessage ToAppMessage(const WindowMessageRecord& message);
    static WindowMessageRecord ToWindowMessage(const AppMessage& message);

private:
    GameWindow_WTL* mpWindow = nullptr;
    std::deque<WindowMessageRecord> mPending;
};
