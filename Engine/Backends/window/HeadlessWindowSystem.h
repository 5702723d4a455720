#pragma once
// The window layer without a display and without any library: each window is a record of
// what was asked of it, on a desktop of 1024x768. Nothing from outside ever arrives (no
// keys, no mouse, no focus, no controllers); the messages that SDL's dummy video driver sends
// back for the program's own requests arrive the same way here, so a game behaves alike on
// either: a new client size or a change of full screen reports the size (one pending size
// message at most, the latest), and a cursor warp reports the cursor's move. Message boxes
// go to standard error.
#include <string>

#include "window/WindowSystem.h"

class HeadlessWindowSystem final : public WindowSystem {
public:
    // The desktop size SDL's dummy video driver reports.
    static constexpr NativePoint kDesktopSize{1024, 768};
    // The longest WaitForEvents sleeps: nothing can arrive, and the caller's loop gets back
    // to its own checks (a quit signal) soon.
    static constexpr uint32_t kLongestWaitMilliseconds = 100;

    static HeadlessWindowSystem& Get();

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

    void SetCursorConfinement(void* window, const NativeRect* clientRect) override;
    void WarpCursor(void* window, int32_t x, int32_t y) override;
    NativePoint GetCursorPos() override;
    void SetCapture(bool on) override;
    void ShowCursor(bool show) override;
    bool IsCursorShown() override;
    bool ShowsWindows() override { return false; }
    bool ShowMessageBox(const char* title, const char* text) override;

    void PollMessages(std::vector<WindowMessageRecord>& pOutMessages) override;
    void WaitForEvents(uint32_t milliseconds) override;

private:
    // Queues the size message of a window whose client size is `size`.
    void ReportSize(NativePoint size);

    std::vector<WindowMessageRecord> mPending;
    uint32_t mNextId = 1;
    NativePoint mCursor;
    bool mbCursorShown = true;
};
