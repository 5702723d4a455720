#include "window/NativeWindow.h"

#include <SDL.h>

#include <cstdio>

namespace {

int gStartResult = -1;  // -1 not tried, 0 running, 1 failed

SDL_Window* AsWindow(void* window) { return static_cast<SDL_Window*>(window); }

// Key positions and the engine's virtual-key codes. Windows reports the generic Shift,
// Control and Alt codes in key messages, so both sides map to those.
struct KeyPair {
    int32_t mScancode;
    int32_t mVirtualKey;
};

constexpr KeyPair kKeyTable[] = {
    {SDL_SCANCODE_A, 'A'}, {SDL_SCANCODE_B, 'B'}, {SDL_SCANCODE_C, 'C'}, {SDL_SCANCODE_D, 'D'},
    {SDL_SCANCODE_E, 'E'}, {SDL_SCANCODE_F, 'F'}, {SDL_SCANCODE_G, 'G'}, {SDL_SCANCODE_H, 'H'},
    {SDL_SCANCODE_I, 'I'}, {SDL_SCANCODE_J, 'J'}, {SDL_SCANCODE_K, 'K'}, {SDL_SCANCODE_L, 'L'},
    {SDL_SCANCODE_M, 'M'}, {SDL_SCANCODE_N, 'N'}, {SDL_SCANCODE_O, 'O'}, {SDL_SCANCODE_P, 'P'},
    {SDL_SCANCODE_Q, 'Q'}, {SDL_SCANCODE_R, 'R'}, {SDL_SCANCODE_S, 'S'}, {SDL_SCANCODE_T, 'T'},
    {SDL_SCANCODE_U, 'U'}, {SDL_SCANCODE_V, 'V'}, {SDL_SCANCODE_W, 'W'}, {SDL_SCANCODE_X, 'X'},
    {SDL_SCANCODE_Y, 'Y'}, {SDL_SCANCODE_Z, 'Z'},
    {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'}, {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'}, {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'}, {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_NONUSHASH, 220},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_COMMA, 188}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114}, {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117}, {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120}, {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 122}, {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_END, 35}, {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_RIGHT, 39}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98}, {SDL_SCANCODE_KP_3, 99}, {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104}, {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_CLEAR, 12},
    {SDL_SCANCODE_LCTRL, 17}, {SDL_SCANCODE_RCTRL, 17}, {SDL_SCANCODE_LSHIFT, 16},
    {SDL_SCANCODE_RSHIFT, 16}, {SDL_SCANCODE_LALT, 18}, {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_AC_BACK, 166}, {SDL_SCANCODE_AC_FORWARD, 167}, {SDL_SCANCODE_AC_REFRESH, 168},
    {SDL_SCANCODE_AC_STOP, 169}, {SDL_SCANCODE_AC_SEARCH, 170}, {SDL_SCANCODE_AC_BOOKMARKS, 171},
    {SDL_SCANCODE_AC_HOME, 172}, {SDL_SCANCODE_MUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 175}, {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177},
    {SDL_SCANCODE_AUDIOSTOP, 178}, {SDL_SCANCODE_AUDIOPLAY, 179}, {SDL_SCANCODE_MAIL, 180},
    {SDL_SCANCODE_MEDIASELECT, 181},
};

void Append(std::vector<WindowMessageRecord>& out, uint32_t message, uint64_t wParam, int64_t lParam) {
    out.push_back(WindowMessageRecord{message, wParam, lParam});
}

void TranslateWindowEvent(const SDL_WindowEvent& e, std::vector<WindowMessageRecord>& out) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Append(out, WindowMessage::eActivateApp, 1, 0);
        Append(out, WindowMessage::eActivate, 1, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Append(out, WindowMessage::eActivateApp, 0, 0);
        Append(out, WindowMessage::eActivate, 0, 0);
        break;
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
    Append(out, message, uint64_t(vk), e.repeat != 0 ? WindowMessage::kRepeatBit : 0);
}

// Typed text arrives as UTF-8: one Char message per character.
void TranslateText(const char* text, std::vector<WindowMessageRecord>& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
            c = (c << 6) | (*p & 0x3F);
        if (extra == 0)
            Append(out, WindowMessage::eChar, c, 0);
    }
}

void TranslateButton(const SDL_MouseButtonEvent& e, std::vector<WindowMessageRecord>& out) {
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    int64_t at = WindowMessage::PackPoint(e.x, e.y);
    switch (e.button) {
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
    int32_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    if (notches == 0)
        return;
    int32_t delta = notches * 120;
    delta = delta > 32767 ? 32767 : (delta < -32768 ? -32768 : delta);
    uint64_t wParam = uint64_t(uint16_t(int16_t(delta))) << 16;
    Append(out, WindowMessage::eMouseWheel, wParam, WindowMessage::PackPoint(e.mouseX, e.mouseY));
}

}  // namespace

bool NativeWindow::Startup() {
    if (gStartResult >= 0)
        return gStartResult == 0;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        gStartResult = 1;
        return false;
    }
    // Controllers are optional: without the service no controller is ever found.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    gStartResult = 0;
    return true;
}

void NativeWindow::Shutdown() {
    if (gStartResult == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    gStartResult = -1;
}

bool NativeWindow::IsStarted() { return gStartResult == 0; }

const char* NativeWindow::GetLastError() { return SDL_GetError(); }

NativeWindow::~NativeWindow() { Destroy(); }

bool NativeWindow::Create(const char* title, const NativeRect& client) {
    Destroy();
    if (!IsStarted())
        return false;
    mpWindow = SDL_CreateWindow(title, client.mLeft, client.mTop, client.Width(), client.Height(), SDL_WINDOW_HIDDEN);
    return mpWindow != nullptr;
}

void NativeWindow::Destroy() {
    if (mpWindow != nullptr)
        SDL_DestroyWindow(AsWindow(mpWindow));
    mpWindow = nullptr;
}

uint32_t NativeWindow::GetId() const { return mpWindow != nullptr ? SDL_GetWindowID(AsWindow(mpWindow)) : 0; }

void NativeWindow::Show() {
    if (mpWindow != nullptr) {
        SDL_ShowWindow(AsWindow(mpWindow));
        SDL_RaiseWindow(AsWindow(mpWindow));
    }
}

void NativeWindow::Hide() {
    if (mpWindow != nullptr)
        SDL_HideWindow(AsWindow(mpWindow));
}

bool NativeWindow::IsVisible() const {
    return mpWindow != nullptr && (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_SHOWN) != 0;
}

void NativeWindow::SetTitle(const char* utf8Title) {
    if (mpWindow != nullptr)
        SDL_SetWindowTitle(AsWindow(mpWindow), utf8Title);
}

NativeRect NativeWindow::GetClientRect() const {
    if (mpWindow == nullptr)
        return {};
    int w = 0, h = 0;
    SDL_GetWindowSize(AsWindow(mpWindow), &w, &h);
    return {0, 0, w, h};
}

void NativeWindow::SetClientSize(int32_t width, int32_t height) {
    if (mpWindow != nullptr && width > 0 && height > 0)
        SDL_SetWindowSize(AsWindow(mpWindow), width, height);
}

NativeRect NativeWindow::GetWindowRect() const {
    if (mpWindow == nullptr)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(AsWindow(mpWindow), &x, &y);
    SDL_GetWindowSize(AsWindow(mpWindow), &w, &h);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(AsWindow(mpWindow), &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    return {x - left, y - top, x + w + right, y + h + bottom};
}

void NativeWindow::SetPosition(int32_t x, int32_t y) {
    if (mpWindow == nullptr)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(AsWindow(mpWindow), &top, &left, &bottom, &right) != 0)
        top = left = 0;
    SDL_SetWindowPosition(AsWindow(mpWindow), x + left, y + top);
}

NativePoint NativeWindow::ClientToScreen(NativePoint p) const {
    int x = 0, y = 0;
    if (mpWindow != nullptr)
        SDL_GetWindowPosition(AsWindow(mpWindow), &x, &y);
    return {p.x + x, p.y + y};
}

NativePoint NativeWindow::ScreenToClient(NativePoint p) const {
    int x = 0, y = 0;
    if (mpWindow != nullptr)
        SDL_GetWindowPosition(AsWindow(mpWindow), &x, &y);
    return {p.x - x, p.y - y};
}

void NativeWindow::SetFullscreenDesktop(bool on) {
    if (mpWindow != nullptr)
        SDL_SetWindowFullscreen(AsWindow(mpWindow), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool NativeWindow::IsFullscreenDesktop() const {
    return mpWindow != nullptr &&
           (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

NativePoint NativeWindow::GetDesktopSize() {
    SDL_DisplayMode mode{};
    if (!IsStarted() || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return {};
    return {mode.w, mode.h};
}

void NativeWindow::ConfineCursor(const NativeRect& clientRect) {
    if (mpWindow == nullptr)
        return;
    SDL_Rect rect{clientRect.mLeft, clientRect.mTop, clientRect.Width(), clientRect.Height()};
    SDL_SetWindowMouseRect(AsWindow(mpWindow), &rect);
}

void NativeWindow::ReleaseCursorConfinement() {
    if (mpWindow != nullptr)
        SDL_SetWindowMouseRect(AsWindow(mpWindow), nullptr);
}

void NativeWindow::WarpCursor(int32_t x, int32_t y) {
    if (mpWindow != nullptr)
        SDL_WarpMouseInWindow(AsWindow(mpWindow), x, y);
}

NativePoint NativeWindow::GetCursorPos() const {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);  // relative to the focus window, which is ours when it has focus
    return {x, y};
}

void NativeWindow::SetCapture(bool on) {
    if (IsStarted())
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void NativeWindow::ShowCursor(bool show) {
    if (IsStarted())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool NativeWindow::IsCursorShown() { return IsStarted() && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

bool NativeWindow::HasFocus() const {
    return mpWindow != nullptr && (SDL_GetWindowFlags(AsWindow(mpWindow)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void NativeWindow::ShowMessageBox(const char* title, const char* text) {
    if (!IsStarted() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", title, text);
}

void NativeWindow::PollMessages(std::vector<WindowMessageRecord>& pOutMessages) {
    if (!IsStarted())
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        switch (e.type) {
        case SDL_QUIT:
            Append(pOutMessages, WindowMessage::eClose, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(e.window, pOutMessages);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(e.key, pOutMessages);
            break;
        case SDL_TEXTINPUT:
            TranslateText(e.text.text, pOutMessages);
            break;
        case SDL_MOUSEMOTION:
            // The cursor shape is asked for before every move, as the desktop does.
            Append(pOutMessages, WindowMessage::eSetCursor, 0, 0);
            Append(pOutMessages, WindowMessage::eMouseMove, 0, WindowMessage::PackPoint(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(e.button, pOutMessages);
            break;
        case SDL_MOUSEWHEEL:
            TranslateWheel(e.wheel, pOutMessages);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            Append(pOutMessages, WindowMessage::ePowerBroadcast, WindowMessage::eSuspend, 0);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            Append(pOutMessages, WindowMessage::ePowerBroadcast, WindowMessage::eResumeSuspend, 0);
            break;
        default:
            break;
        }
    }
}

void NativeWindow::WaitForEvents(uint32_t milliseconds) {
    if (IsStarted())
        SDL_WaitEventTimeout(nullptr, int(milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : milliseconds));
}

int32_t NativeKeyboard::ScancodeToVirtualKey(int32_t scancode) {
    for (const KeyPair& pair : kKeyTable)
        if (pair.mScancode == scancode)
            return pair.mVirtualKey;
    return 0;
}

int32_t NativeKeyboard::VirtualKeyToScancode(int32_t virtualKey) {
    for (const KeyPair& pair : kKeyTable)
        if (pair.mVirtualKey == virtualKey)
            return pair.mScancode;
    return 0;
}
