/*
 * Declares the window system that answers NativeWindow's calls with SDL2, behind the WindowSystem
 * interface. Start has to succeed before the window and cursor methods are called. The void*
 * window they take is a handle that CreateWindow gave out and DestroyWindow has not yet taken
 * back.
 */
#pragma once
// The window layer on SDL2's video, event and game-controller services (SdlLibrary), with
// SDL's events translated into the engine's window messages.
#include "window/WindowSystem.h"

// Only a pointer is needed here, so files that include this header are spared the SDL and Vulkan
// headers SdlLibrary.h pulls in.
struct SdlLibrary;

class SdlWindowSystem final : public WindowSystem {
public:
    static SdlWindowSystem& Get();

    bool Start() override;
    void Stop() override;
    const char* GetLastError() override;

    void* CreateWindow(const char* title, const NativeRect& client) override;
    void DestroyWindow(void* window) override;
    uint32_t GetWindowId(void* window) override;
    void ShowWindow(void* window) override;
    void HideWindow(void* window) override;
    bool IsVisible(void* window) override;
    bool HasFocus(void* window) override;
    void SetTitle(void* window, const char* utf8Title) override;

    NativePoint GetClientSize(void* window) override;
    void SetClientSize(void* window, int32_t width, int32_t height) override;
    NativePoint GetClientPosition(void* window) override;
    void SetClientPosition(void* window, int32_t x, int32_t y) override;
    NativeRect GetBorders(void* window) override;

    void SetFullscreenDesktop(void* window, bool on) override;
    bool IsFullscreenDesktop(void* window) override;
    NativePoint GetDesktopSize() override;

    // A null clientRect lifts the confinement.
    void SetCursorConfinement(void* window, const NativeRect* clientRect) override;
    void WarpCursor(void* window, int32_t x, int32_t y) override;
    NativePoint GetCursorPos() override;
    void SetCapture(bool on) override;
    void ShowCursor(bool show) override;
    bool IsCursorShown() override;
    bool ShowsWindows() override;
    bool ShowMessageBox(const char* title, const char* text) override;

    void PollMessages(std::vector<WindowMessageRecord>& pOutMessages) override;
    void WaitForEvents(uint32_t milliseconds) override;

private:
    // Kept through Stop, so GetLastError can still ask SDL afterwards.
    const SdlLibrary* mpSdl = nullptr;  // set by a Start that loaded the library
};
