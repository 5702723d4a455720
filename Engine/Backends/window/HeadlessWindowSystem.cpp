/*
 * Keeps each window as a plain heap record and answers every request from it, so no display is
 * needed. Requests that change a size or warp the cursor append messages to one pending list
 * shared by all windows, and PollMessages hands that list to the caller and empties it. A window
 * pointer is the record itself, cast back without a check, so it must come from CreateWindow and
 * is dead after DestroyWindow. The shared list and cursor have no lock, so calls must not overlap
 * across threads.
 */
#include "window/HeadlessWindowSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// One window, as SDL's dummy driver keeps it: the client area's position and size (the
// window has no borders), and the windowed position to return to after full screen.
struct HeadlessWindow {
    uint32_t mId = 0;
    std::string mTitle;
    NativePoint mPosition;
    NativePoint mSize;
    NativePoint mWindowedPosition;
    NativeRect mConfinement;  // empty: none
    bool mbShown = false;
    bool mbFullscreen = false;
};

HeadlessWindow& AsWindow(void* window) { return *static_cast<HeadlessWindow*>(window); }

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

HeadlessWindowSystem& HeadlessWindowSystem::Get() {
    static HeadlessWindowSystem sSystem;
    return sSystem;
}

bool HeadlessWindowSystem::Start() {
    // A fresh start, as SDL's video service starts afresh: window numbers from 1, the cursor
    // shown at the origin, nothing pending.
    mPending.clear();
    mNextId = 1;
    mCursor = {};
    mbCursorShown = true;
    return true;
}

// Records of windows still open are not freed here or in Start; their owner must pass each one to
// DestroyWindow.
void HeadlessWindowSystem::Stop() { mPending.clear(); }

const char* HeadlessWindowSystem::GetLastError() { return ""; }

void* HeadlessWindowSystem::CreateWindow(const char* title, const NativeRect& client) {
    auto* window = new HeadlessWindow();
    window->mId = mNextId++;
    window->mTitle = title != nullptr ? title : "";
    window->mPosition = {client.mLeft, client.mTop};
    // At least 1x1, so that the cursor bounds in WarpCursor are never empty: a 0x0 request becomes
    // 1x1, whose only cursor position is 0,0.
    window->mSize = {std::max(client.Width(), 1), std::max(client.Height(), 1)};
    window->mWindowedPosition = window->mPosition;
    return window;
}

void HeadlessWindowSystem::DestroyWindow(void* window) { delete &AsWindow(window); }

uint32_t HeadlessWindowSystem::GetWindowId(void* window) { return AsWindow(window).mId; }

void HeadlessWindowSystem::ShowWindow(void* window) {
    HeadlessWindow& w = AsWindow(window);
    if (w.mbShown)
        return;
    w.mbShown = true;
    // A full-screen window covers the desktop once it shows.
    if (w.mbFullscreen) {
        w.mSize = kDesktopSize;
        ReportSize(w.mSize);
    }
}

void HeadlessWindowSystem::HideWindow(void* window) {
    HeadlessWindow& w = AsWindow(window);
    if (!w.mbShown)
        return;
    w.mbShown = false;
    if (w.mbFullscreen)
        ReportSize(w.mSize);
}

bool HeadlessWindowSystem::IsVisible(void* window) { return AsWindow(window).mbShown; }

bool HeadlessWindowSystem::HasFocus(void*) { return false; }

void HeadlessWindowSystem::SetTitle(void* window, const char* utf8Title) {
    AsWindow(window).mTitle = utf8Title != nullptr ? utf8Title : "";
}

NativePoint HeadlessWindowSystem::GetClientSize(void* window) { return AsWindow(window).mSize; }

void HeadlessWindowSystem::SetClientSize(void* window, int32_t width, int32_t height) {
    HeadlessWindow& w = AsWindow(window);
    // Full screen keeps the desktop's size; an unchanged size reports nothing.
    const NativePoint size{width, height};
    // A size below 1 is dropped here, unlike in CreateWindow, which raises it to 1.
    if (w.mbFullscreen || width < 1 || height < 1 || size == w.mSize)
        return;
    w.mSize = size;
    ReportSize(w.mSize);
}

NativePoint HeadlessWindowSystem::GetClientPosition(void* window) { return AsWindow(window).mPosition; }

void HeadlessWindowSystem::SetClientPosition(void* window, int32_t x, int32_t y) {
    HeadlessWindow& w = AsWindow(window);
    if (!w.mbFullscreen)
        w.mPosition = {x, y};
}

NativeRect HeadlessWindowSystem::GetBorders(void*) { return {}; }

void HeadlessWindowSystem::SetFullscreenDesktop(void* window, bool on) {
    HeadlessWindow& w = AsWindow(window);
    // A repeated request must stop here: a second switch to full screen would save the full-screen
    // origin over the windowed position.
    if (on == w.mbFullscreen)
        return;
    w.mbFullscreen = on;
    if (on) {
        w.mWindowedPosition = w.mPosition;
        w.mPosition = {};
        // A hidden window keeps its size until ShowWindow gives it the desktop's, so the report
        // below then carries the old size.
        if (w.mbShown)
            w.mSize = kDesktopSize;
    } else {
        // The window returns to its place and keeps the size it had.
        w.mPosition = w.mWindowedPosition;
    }
    ReportSize(w.mSize);
}

bool HeadlessWindowSystem::IsFullscreenDesktop(void* window) { return AsWindow(window).mbFullscreen; }

NativePoint HeadlessWindowSystem::GetDesktopSize() { return kDesktopSize; }

void HeadlessWindowSystem::SetCursorConfinement(void* window, const NativeRect* clientRect) {
    AsWindow(window).mConfinement = clientRect != nullptr ? *clientRect : NativeRect{};
}

void HeadlessWindowSystem::WarpCursor(void* window, int32_t x, int32_t y) {
    const HeadlessWindow& w = AsWindow(window);
    // The cursor stays inside the client area, and inside the confinement where it overlaps it.
    NativeRect bounds{0, 0, w.mSize.x, w.mSize.y};
    const NativeRect& c = w.mConfinement;
    // Right and bottom are exclusive. With a 640x480 client and a confinement from 600,400 to
    // 800,600, the overlap runs from 600,400 to 640,480, and a warp to 700,100 ends at 639,400.
    NativeRect overlap{std::max(c.mLeft, 0), std::max(c.mTop, 0), std::min(c.mRight, bounds.mRight),
                       std::min(c.mBottom, bounds.mBottom)};
    // An empty confinement, or one wholly outside the client area, leaves the whole client area as
    // bounds; an empty overlap would give Clamp a high end below its low end.
    if (c.Width() > 0 && c.Height() > 0 && overlap.Width() > 0 && overlap.Height() > 0)
        bounds = overlap;
    mCursor = {Clamp(x, bounds.mLeft, bounds.mRight - 1), Clamp(y, bounds.mTop, bounds.mBottom - 1)};
    // Both messages are queued even when the cursor was already there, and the move carries the
    // clamped position, not the requested one.
    mPending.push_back({WindowMessage::eSetCursor, 0, 0});
    mPending.push_back({WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(mCursor.x, mCursor.y)});
}

NativePoint HeadlessWindowSystem::GetCursorPos() { return mCursor; }

void HeadlessWindowSystem::SetCapture(bool) {}

void HeadlessWindowSystem::ShowCursor(bool show) { mbCursorShown = show; }

bool HeadlessWindowSystem::IsCursorShown() { return mbCursorShown; }

bool HeadlessWindowSystem::ShowMessageBox(const char*, const char*) { return false; }

void HeadlessWindowSystem::PollMessages(std::vector<WindowMessageRecord>& pOutMessages) {
    // Appends behind whatever the caller's vector already holds; clearing it between polls is up
    // to the caller.
    pOutMessages.insert(pOutMessages.end(), mPending.begin(), mPending.end());
    mPending.clear();
}

void HeadlessWindowSystem::WaitForEvents(uint32_t milliseconds) {
    // A pending message ends the wait at once. Otherwise the sleep runs its full length: 16 sleeps
    // 16 ms, 5000 is cut to 100 ms.
    if (mPending.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, kLongestWaitMilliseconds)));
}

// The new message goes to the end of the list, not into the old one's place: a resize to 800x600,
// a warp and a resize to 640x480 are polled as the two cursor messages, then 640x480.
void HeadlessWindowSystem::ReportSize(NativePoint size) {
    // A newer size replaces one still pending, as SDL's queue does.
    std::erase_if(mPending, [](const WindowMessageRecord& m) { return m.mMessage == WindowMessage::eSize; });
    mPending.push_back({WindowMessage::eSize, 0, WindowMessage::PackPoint(size.x, size.y)});
}
