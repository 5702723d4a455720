/*
 * Runs the window layer on SDL2 through the function table SdlLibrary loads, and turns SDL's
 * events into window messages. Start fetches the table into mpSdl, and the window calls go through
 * it unchecked, so they need a Start that succeeded. PollMessages drains SDL's queue through
 * TranslateEvent, which picks a translation by event type and appends zero, one or more records to
 * the caller's vector, in event order.
 */
#include "window/SdlWindowSystem.h"

#include <cstring>

#include "window/SdlLibrary.h"
#include "window/VulkanWindowHost.h"

namespace {

SDL_Window* AsSdlWindow(void* window) { return static_cast<SDL_Window*>(window); }

void Append(std::vector<WindowMessageRecord>& out, uint32_t message, uint64_t wParam, int64_t lParam) {
    out.push_back(WindowMessageRecord{message, wParam, lParam});
}

void TranslateWindowEvent(const SDL_WindowEvent& e, std::vector<WindowMessageRecord>& out) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Append(out, WindowMessage::eActivateApp, 1, 0);
        Append(out, WindowMessage::eActivate, 1, 0);
        break;
    // The 0 in eActivateApp's wParam is what makes NoteHeldInput in NativeWindow.cpp forget all
    // held keys.
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Append(out, WindowMessage::eActivateApp, 0, 0);
        Append(out, WindowMessage::eActivate, 0, 0);
        break;
    // SDL sends this for the program's own resizes as well as the user's. SDL_WINDOWEVENT_RESIZED
    // can follow it for the same change and is left to the default case, so the change gives one
    // eSize.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Append(out, WindowMessage::eSize, 0, WindowMessage::PackPoint(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The platform reports a finished move only; it is also the end of the user's move.
        Append(out, WindowMessage::eMove, 0, WindowMessage::PackPoint(e.data1, e.data2));
        Append(out, WindowMessage::eExitSizeMove, 0, 0);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        Append(out, WindowMessage::eMouseLeave, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Append(out, WindowMessage::eClose, 0, 0);
        break;
    default:
        break;
    }
}

void TranslateKey(const SDL_KeyboardEvent& e, std::vector<WindowMessageRecord>& out) {
    int32_t vk = NativeKeyboard::ScancodeToVirtualKey(e.keysym.scancode);
    if (vk == 0)
        return;
    // Keys pressed while Alt is held (and Alt itself) are system keys.
    bool system = (e.keysym.mod & KMOD_ALT) != 0 || vk == 18;
    bool down = e.type == SDL_KEYDOWN;
    uint32_t message = down ? (system ? WindowMessage::eSysKeyDown : WindowMessage::eKeyDown)
                            : (system ? WindowMessage::eSysKeyUp : WindowMessage::eKeyUp);
    // An autorepeated press carries kRepeatBit in lParam; a first press and a release carry 0.
    Append(out, message, uint64_t(vk), e.repeat != 0 ? WindowMessage::kRepeatBit : 0);
}

// Typed text arrives as UTF-8: one Char message per character.
void TranslateText(const char* text, std::vector<WindowMessageRecord>& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps the lead byte's payload bits: a mask of 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
        // bytes. For C3 A9, 0xC3 & 0x1F is 3 and the loop makes (3 << 6) | 0x29 = 0xE9, one eChar.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        // Stops at the first byte that is not a continuation, the terminating zero included, so a
        // cut-off sequence cannot carry the scan past the end of the text.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
            c = (c << 6) | (*p & 0x3F);
        // A sequence that ended early still has extra above 0 and is dropped; the scan resumes at
        // the byte that broke it.
        if (extra == 0)
            Append(out, WindowMessage::eChar, c, 0);
    }
}

void TranslateButton(const SDL_MouseButtonEvent& e, std::vector<WindowMessageRecord>& out) {
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    int64_t at = WindowMessage::PackPoint(e.x, e.y);
    switch (e.button) {
    // By click count: 1 is eLButtonDown, 2 eLButtonDblClk, 3 eLButtonDown again, 4 eLButtonDblClk.
    // The test for at least 2 keeps a count of 0 from passing as even.
    case SDL_BUTTON_LEFT:
        // The second click of a pair is the double click; a third starts over.
        if (down)
            Append(out, e.clicks >= 2 && e.clicks % 2 == 0 ? WindowMessage::eLButtonDblClk : WindowMessage::eLButtonDown,
                   0, at);
        else
            Append(out, WindowMessage::eLButtonUp, 0, at);
        break;
    case SDL_BUTTON_RIGHT:
        Append(out, down ? WindowMessage::eRButtonDown : WindowMessage::eRButtonUp, 0, at);
        break;
    case SDL_BUTTON_MIDDLE:
        Append(out, down ? WindowMessage::eMButtonDown : WindowMessage::eMButtonUp, 0, at);
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        Append(out, down ? WindowMessage::eXButtonDown : WindowMessage::eXButtonUp, 0, at);
        break;
    default:
        break;
    }
}

void TranslateWheel(const SDL_MouseWheelEvent& e, std::vector<WindowMessageRecord>& out) {
    // A flipped wheel reports y with the opposite sign, so negating it gives one direction
    // convention whatever the user's scroll setting.
    int32_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    if (notches == 0)
        return;
    int32_t delta = notches * 120;
    // The delta must fit the signed 16 bits it is packed into: 273 notches make 32760 and pass,
    // 274 make 32880 and are held at 32767.
    delta = delta > 32767 ? 32767 : (delta < -32768 ? -32768 : delta);
    // Bits 16 to 31 hold the signed delta: 120 gives 0x00780000 and -120 gives 0xFF880000. The
    // step through uint16_t keeps a negative sign from filling the bits above.
    uint64_t wParam = uint64_t(uint16_t(int16_t(delta))) << 16;
    Append(out, WindowMessage::eMouseWheel, wParam, WindowMessage::PackPoint(e.mouseX, e.mouseY));
}

void TranslateEvent(const SDL_Event& e, std::vector<WindowMessageRecord>& out) {
    switch (e.type) {
    case SDL_QUIT:
        Append(out, WindowMessage::eClose, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(e.key, out);
        break;
    case SDL_TEXTINPUT:
        TranslateText(e.text.text, out);
        break;
    case SDL_MOUSEMOTION:
        // The cursor shape is asked for before every move, as the desktop does.
        Append(out, WindowMessage::eSetCursor, 0, 0);
        Append(out, WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(e.button, out);
        break;
    case SDL_MOUSEWHEEL:
        TranslateWheel(e.wheel, out);
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        Append(out, WindowMessage::ePowerBroadcast, WindowMessage::eSuspend, 0);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        Append(out, WindowMessage::ePowerBroadcast, WindowMessage::eResumeSuspend, 0);
        break;
    default:
        break;
    }
}

}  // namespace

SdlWindowSystem& SdlWindowSystem::Get() {
    static SdlWindowSystem sSystem;
    return sSystem;
}

bool SdlWindowSystem::Start() {
    // Left null when the library cannot be loaded, which tells GetLastError to answer the load
    // error instead of SDL's own.
    mpSdl = SdlLibrary::Get();
    if (mpSdl == nullptr)
        return false;
    // Both hints go in before the services start. They let controller input arrive while the
    // window is in the background, and pass on the click that focuses the window as an ordinary
    // click.
    mpSdl->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    mpSdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (mpSdl->SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    // Controllers are optional: without the service no controller is ever found.
    mpSdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return true;
}

void SdlWindowSystem::Stop() {
    // Goes first, while SDL's video service is still running.
    VulkanWindowHost::Reset();
    mpSdl->SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

const char* SdlWindowSystem::GetLastError() {
    return mpSdl != nullptr ? mpSdl->SDL_GetError() : SdlLibrary::GetLoadError();
}

void* SdlWindowSystem::CreateWindow(const char* title, const NativeRect& client) {
    // Vulkan can present only to windows made for it.
    const Uint32 flags = SDL_WINDOW_HIDDEN | (VulkanWindowHost::Get() != nullptr ? SDL_WINDOW_VULKAN : 0);
    return mpSdl->SDL_CreateWindow(title, client.mLeft, client.mTop, client.Width(), client.Height(), flags);
}

void SdlWindowSystem::DestroyWindow(void* window) { mpSdl->SDL_DestroyWindow(AsSdlWindow(window)); }

uint32_t SdlWindowSystem::GetWindowId(void* window) { return mpSdl->SDL_GetWindowID(AsSdlWindow(window)); }

void SdlWindowSystem::ShowWindow(void* window) {
    mpSdl->SDL_ShowWindow(AsSdlWindow(window));
    mpSdl->SDL_RaiseWindow(AsSdlWindow(window));
}

void SdlWindowSystem::HideWindow(void* window) { mpSdl->SDL_HideWindow(AsSdlWindow(window)); }

bool SdlWindowSystem::IsVisible(void* window) {
    return (mpSdl->SDL_GetWindowFlags(AsSdlWindow(window)) & SDL_WINDOW_SHOWN) != 0;
}

bool SdlWindowSystem::HasFocus(void* window) {
    return (mpSdl->SDL_GetWindowFlags(AsSdlWindow(window)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SdlWindowSystem::SetTitle(void* window, const char* utf8Title) {
    mpSdl->SDL_SetWindowTitle(AsSdlWindow(window), utf8Title);
}

NativePoint SdlWindowSystem::GetClientSize(void* window) {
    int w = 0, h = 0;
    mpSdl->SDL_GetWindowSize(AsSdlWindow(window), &w, &h);
    return {w, h};
}

void SdlWindowSystem::SetClientSize(void* window, int32_t width, int32_t height) {
    mpSdl->SDL_SetWindowSize(AsSdlWindow(window), width, height);
}

NativePoint SdlWindowSystem::GetClientPosition(void* window) {
    int x = 0, y = 0;
    mpSdl->SDL_GetWindowPosition(AsSdlWindow(window), &x, &y);
    return {x, y};
}

void SdlWindowSystem::SetClientPosition(void* window, int32_t x, int32_t y) {
    mpSdl->SDL_SetWindowPosition(AsSdlWindow(window), x, y);
}

NativeRect SdlWindowSystem::GetBorders(void* window) {
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL hands the borders out as top, left, bottom, right; NativeRect goes left, top, right,
    // bottom. When SDL cannot tell them they count as 0, and the outer rectangle equals the client
    // area.
    if (mpSdl->SDL_GetWindowBordersSize(AsSdlWindow(window), &top, &left, &bottom, &right) != 0)
        return {};
    return {left, top, right, bottom};
}

void SdlWindowSystem::SetFullscreenDesktop(void* window, bool on) {
    mpSdl->SDL_SetWindowFullscreen(AsSdlWindow(window), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool SdlWindowSystem::IsFullscreenDesktop(void* window) {
    // The desktop flag has more than one bit and shares one with plain SDL_WINDOW_FULLSCREEN, so
    // the whole value is compared; a test for nonzero would accept plain fullscreen too.
    return (mpSdl->SDL_GetWindowFlags(AsSdlWindow(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
           SDL_WINDOW_FULLSCREEN_DESKTOP;
}

NativePoint SdlWindowSystem::GetDesktopSize() {
    SDL_DisplayMode mode{};
    // Display 0 is the one asked; a failed query gives {0, 0}.
    if (mpSdl->SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return {};
    return {mode.w, mode.h};
}

void SdlWindowSystem::SetCursorConfinement(void* window, const NativeRect* clientRect) {
    if (clientRect == nullptr) {
        mpSdl->SDL_SetWindowMouseRect(AsSdlWindow(window), nullptr);
        return;
    }
    // SDL_Rect takes a corner and a size, not two corners: {10, 20, 110, 70} becomes {10, 20, 100,
    // 50}.
    SDL_Rect rect{clientRect->mLeft, clientRect->mTop, clientRect->Width(), clientRect->Height()};
    mpSdl->SDL_SetWindowMouseRect(AsSdlWindow(window), &rect);
}

void SdlWindowSystem::WarpCursor(void* window, int32_t x, int32_t y) {
    mpSdl->SDL_WarpMouseInWindow(AsSdlWindow(window), x, y);
}

NativePoint SdlWindowSystem::GetCursorPos() {
    int x = 0, y = 0;
    mpSdl->SDL_GetMouseState(&x, &y);  // relative to the focus window, which is ours when it has focus
    return {x, y};
}

void SdlWindowSystem::SetCapture(bool on) { mpSdl->SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

void SdlWindowSystem::ShowCursor(bool show) { mpSdl->SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

bool SdlWindowSystem::IsCursorShown() { return mpSdl->SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

// The dummy and offscreen drivers draw nowhere.
bool SdlWindowSystem::ShowsWindows() {
    const char* driver = mpSdl->SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool SdlWindowSystem::ShowMessageBox(const char* title, const char* text) {
    return mpSdl->SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) == 0;
}

void SdlWindowSystem::PollMessages(std::vector<WindowMessageRecord>& pOutMessages) {
    SDL_Event e;
    while (mpSdl->SDL_PollEvent(&e) != 0)
        TranslateEvent(e, pOutMessages);
}

void SdlWindowSystem::WaitForEvents(uint32_t milliseconds) {
    // A null event pointer leaves the event in the queue for the next PollMessages. The cap keeps
    // the count positive as an int: 0xFFFFFFFF would otherwise become -1, which SDL takes as no
    // time limit.
    mpSdl->SDL_WaitEventTimeout(nullptr, int(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds));
}
