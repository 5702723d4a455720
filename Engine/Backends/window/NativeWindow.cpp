/*
 * Passes window, cursor and message calls on to the one window system Startup chose, which all
 * NativeWindow objects share through file-level state. Checks of mpWindow or IsStarted keep calls
 * from reaching gpSystem before Startup has chosen it. PollMessages joins the program's queued
 * messages with the platform's and updates the held-key set IsKeyHeld reads, so that set is only
 * as fresh as the last poll.
 */
#include "window/NativeWindow.h"

#include <bitset>
#include <cstdio>

#include "window/WindowSystem.h"

namespace {

int gStartResult = -1;               // -1 not tried, 0 running, 1 failed
WindowSystem* gpSystem = nullptr;    // the system the last Startup chose
std::vector<WindowMessageRecord> gQueuedMessages;  // QueueMessage's, for the next poll
std::bitset<256> gHeldKeys;          // virtual keys (and mouse buttons 1, 2, 4) the platform holds down

void SetHeld(uint64_t virtualKey, bool down) {
    // Codes of 256 and above are dropped, since bitset::set throws for a position out of range.
    if (virtualKey < gHeldKeys.size())
        gHeldKeys.set(size_t(virtualKey), down);
}

// Follows the keys and buttons through the platform's own messages (not the program's queued
// ones: those are input a script makes up, which no key on the keyboard holds). Leaving the
// application forgets them all, since their releases go to another window.
void NoteHeldInput(const WindowMessageRecord* begin, const WindowMessageRecord* end) {
    using namespace WindowMessage;
    for (const WindowMessageRecord* m = begin; m != end; ++m) {
        switch (m->mMessage) {
        // Plain and system forms count alike because the two halves of one press can differ: press
        // F with Alt held, let go of Alt, then of F, and eSysKeyDown is followed by eKeyUp.
        case eKeyDown: case eSysKeyDown: SetHeld(m->mWParam, true); break;
        case eKeyUp: case eSysKeyUp: SetHeld(m->mWParam, false); break;
        case eLButtonDown: case eLButtonDblClk: SetHeld(1, true); break;
        case eLButtonUp: SetHeld(1, false); break;
        case eRButtonDown: SetHeld(2, true); break;
        case eRButtonUp: SetHeld(2, false); break;
        case eMButtonDown: SetHeld(4, true); break;
        case eMButtonUp: SetHeld(4, false); break;
        case eActivateApp: if (m->mWParam == 0) gHeldKeys.reset(); break;
        default: break;
        }
    }
}

}  // namespace

bool NativeWindow::Startup() {
    // A known result, good or bad, is answered again without a new start; a failure therefore
    // sticks until Shutdown puts gStartResult back to -1.
    if (gStartResult >= 0)
        return gStartResult == 0;
    // Set before Start runs, so that GetLastError can ask this system why a start failed.
    gpSystem = &WindowSystem::Choose();
    gStartResult = gpSystem->Start() ? 0 : 1;
    return gStartResult == 0;
}

void NativeWindow::Shutdown() {
    // After a failed start there is nothing to stop; only the result is cleared, so that Startup
    // may try again.
    if (gStartResult == 0)
        gpSystem->Stop();
    gStartResult = -1;
    gHeldKeys.reset();
}

bool NativeWindow::IsStarted() { return gStartResult == 0; }

const char* NativeWindow::GetLastError() { return gpSystem != nullptr ? gpSystem->GetLastError() : ""; }

NativeWindow::~NativeWindow() { Destroy(); }

bool NativeWindow::Create(const char* title, const NativeRect& client) {
    // An object holds one window at most: the old one goes first, even when creating the new one
    // then fails.
    Destroy();
    if (!IsStarted())
        return false;
    mpWindow = gpSystem->CreateWindow(title, client);
    return mpWindow != nullptr;
}

void NativeWindow::Destroy() {
    // Only mpWindow is checked, not IsStarted, which is why windows must go before Shutdown stops
    // the system that made them.
    if (mpWindow != nullptr)
        gpSystem->DestroyWindow(mpWindow);
    mpWindow = nullptr;
}

uint32_t NativeWindow::GetId() const { return mpWindow != nullptr ? gpSystem->GetWindowId(mpWindow) : 0; }

void NativeWindow::Show() {
    if (mpWindow != nullptr)
        gpSystem->ShowWindow(mpWindow);
}

void NativeWindow::Hide() {
    if (mpWindow != nullptr)
        gpSystem->HideWindow(mpWindow);
}

bool NativeWindow::IsVisible() const { return mpWindow != nullptr && gpSystem->IsVisible(mpWindow); }

void NativeWindow::SetTitle(const char* utf8Title) {
    if (mpWindow != nullptr)
        gpSystem->SetTitle(mpWindow, utf8Title);
}

NativeRect NativeWindow::GetClientRect() const {
    if (mpWindow == nullptr)
        return {};
    NativePoint size = gpSystem->GetClientSize(mpWindow);
    return {0, 0, size.x, size.y};
}

void NativeWindow::SetClientSize(int32_t width, int32_t height) {
    if (mpWindow != nullptr && width > 0 && height > 0)
        gpSystem->SetClientSize(mpWindow, width, height);
}

NativeRect NativeWindow::GetWindowRect() const {
    if (mpWindow == nullptr)
        return {};
    NativePoint at = gpSystem->GetClientPosition(mpWindow);
    NativePoint size = gpSystem->GetClientSize(mpWindow);
    NativeRect borders = gpSystem->GetBorders(mpWindow);
    // With the client area at (100, 130), 800 x 600 large, and borders of 4 left, 30 top, 4 right
    // and 4 bottom this gives {96, 100, 904, 734}.
    return {at.x - borders.mLeft, at.y - borders.mTop, at.x + size.x + borders.mRight, at.y + size.y + borders.mBottom};
}

void NativeWindow::SetPosition(int32_t x, int32_t y) {
    if (mpWindow == nullptr)
        return;
    NativeRect borders = gpSystem->GetBorders(mpWindow);
    // The system places the client area, so the borders are added: with 4 left and 30 top, (96,
    // 100) puts the client area at (100, 130).
    gpSystem->SetClientPosition(mpWindow, x + borders.mLeft, y + borders.mTop);
}

NativePoint NativeWindow::ClientToScreen(NativePoint p) const {
    // Without a window the offset is (0, 0) and the point comes back unchanged.
    NativePoint at = mpWindow != nullptr ? gpSystem->GetClientPosition(mpWindow) : NativePoint{};
    return {p.x + at.x, p.y + at.y};
}

NativePoint NativeWindow::ScreenToClient(NativePoint p) const {
    NativePoint at = mpWindow != nullptr ? gpSystem->GetClientPosition(mpWindow) : NativePoint{};
    return {p.x - at.x, p.y - at.y};
}

void NativeWindow::SetFullscreenDesktop(bool on) {
    if (mpWindow != nullptr)
        gpSystem->SetFullscreenDesktop(mpWindow, on);
}

bool NativeWindow::IsFullscreenDesktop() const { return mpWindow != nullptr && gpSystem->IsFullscreenDesktop(mpWindow); }

NativePoint NativeWindow::GetDesktopSize() { return IsStarted() ? gpSystem->GetDesktopSize() : NativePoint{}; }

void NativeWindow::ConfineCursor(const NativeRect& clientRect) {
    if (mpWindow != nullptr)
        gpSystem->SetCursorConfinement(mpWindow, &clientRect);
}

void NativeWindow::ReleaseCursorConfinement() {
    if (mpWindow != nullptr)
        gpSystem->SetCursorConfinement(mpWindow, nullptr);
}

void NativeWindow::WarpCursor(int32_t x, int32_t y) {
    if (mpWindow != nullptr)
        gpSystem->WarpCursor(mpWindow, x, y);
}

NativePoint NativeWindow::GetCursorPos() const { return IsStarted() ? gpSystem->GetCursorPos() : NativePoint{}; }

void NativeWindow::SetCapture(bool on) {
    if (IsStarted())
        gpSystem->SetCapture(on);
}

void NativeWindow::ShowCursor(bool show) {
    if (IsStarted())
        gpSystem->ShowCursor(show);
}

bool NativeWindow::IsCursorShown() { return IsStarted() && gpSystem->IsCursorShown(); }

bool NativeWindow::ShowsWindows() { return IsStarted() && gpSystem->ShowsWindows(); }

bool NativeWindow::HasFocus() const { return mpWindow != nullptr && gpSystem->HasFocus(mpWindow); }

void NativeWindow::ShowMessageBox(const char* title, const char* text) {
    if (!IsStarted() || !gpSystem->ShowMessageBox(title, text))
        std::fprintf(stderr, "%s: %s\n", title, text);
}

void NativeWindow::QueueMessage(const WindowMessageRecord& message) {
    gQueuedMessages.push_back(message);
}

void NativeWindow::PollMessages(std::vector<WindowMessageRecord>& pOutMessages) {
    // Handed over before the IsStarted check, so queued messages arrive even when no system runs.
    pOutMessages.insert(pOutMessages.end(), gQueuedMessages.begin(), gQueuedMessages.end());
    gQueuedMessages.clear();
    if (!IsStarted())
        return;
    // Marks where the platform's messages begin: 3 entries already there and 2 queued give first =
    // 5, and NoteHeldInput skips those. An index is kept because the poll may reallocate the
    // vector, which would invalidate a pointer.
    size_t first = pOutMessages.size();
    gpSystem->PollMessages(pOutMessages);
    NoteHeldInput(pOutMessages.data() + first, pOutMessages.data() + pOutMessages.size());
}

bool NativeWindow::IsKeyHeld(int32_t virtualKey) {
    // Code 0 and codes outside the table are never held; the range tests come first because
    // bitset::test throws beyond 255.
    return IsStarted() && virtualKey > 0 && virtualKey < int32_t(gHeldKeys.size()) && gHeldKeys.test(size_t(virtualKey));
}

void NativeWindow::WaitForEvents(uint32_t milliseconds) {
    // A queued message is already due at the next poll, and the system's wait knows nothing of it,
    // so there is no blocking then.
    if (IsStarted() && gQueuedMessages.empty())
        gpSystem->WaitForEvents(milliseconds);
}
