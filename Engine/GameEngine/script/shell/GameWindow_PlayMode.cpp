/*
 * Turns native window messages into game input events and decides, per window mode, whether input
 * is enabled and whether the system cursor shows. In play mode, keys, mouse buttons and wheel are
 * translated and posted through PostInputEvent, mostly by way of PostAtCursor. In system message
 * mode input is off and just key releases are consumed. Both handlers return true with pResult set
 * to 1 for a message they consume, and false with pResult untouched otherwise.
 * GameWindowModes_Register has to run before the game mode can build either mode through MakeMode.
 */
#include "script/shell/GameWindow_PlayMode.h"

#include "app/window/GameWindow_PC.h"
#include "app/window/RenderContext.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/RawInput.h"
#include "window/WindowMessages.h"

namespace {

void SetSystemCursorVisible(bool visible) {
    if (GameWindow* window = GameWindow::Get())
        window->SetSystemCursorVisible(visible);
}

void SetCapture(bool capture) {
    if (GameWindow_PC* window = GameWindow_PC::GetPC())
        window->SetCapture(capture);
}

// Posts `code` at cursor 0's position in window fractions with the agent under it (picked in
// game-view pixels, so a letterbox does not shift the pick).
void PostAtCursor(int32_t code, int32_t kind) {
    GameWindow* window = GameWindow::Get();
    // Without a window there is no cursor position to convert, so the event is dropped.
    if (window == nullptr)
        return;
    NativePoint p = window->GetCursorPos(0);
    Vector2 n = GameWindow::PixelToNormalized(float(p.x), float(p.y));
    PostInputEvent(code, kind, n.x, n.y, GetAgentAtCursor(0, true), -1);
}

// Allocates a new mode on each call and leaves the pointer to the caller; a slot other than these
// two yields null.
GameWindowMode* MakeMode(int32_t slot) {
    if (slot == GameWindow_GameMode::ePlayMode)
        return new GameWindow_PlayMode();
    if (slot == GameWindow_GameMode::eSystemMessageMode)
        return new GameWindow_SystemMessageMode();
    return nullptr;
}

}  // namespace

void GameWindow_PlayMode::Enter() {
    InputMapper::SetInputEnabled(true);
    SetSystemCursorVisible(false);
}

// Undoes both settings made in Enter, so the two must stay mirrored.
void GameWindow_PlayMode::Leave() {
    InputMapper::SetInputEnabled(false);
    SetSystemCursorVisible(true);
}

void GameWindow_PlayMode::Draw(RenderContext* context) {
    if (context != nullptr)
        context->DrawCursors();
}

bool GameWindow_PlayMode::ProcessWindowMessage(NativeWindow*, uint32_t message, uint64_t wParam, int64_t lParam,
                                               int64_t& pResult, uint32_t messageMapId) {
    if (messageMapId != 0)
        return false;
    // While several cursors are on, mouse input arrives through raw input only.
    bool singleCursor = !RawInput::IsMultiCursorMode();
    switch (message) {
    case WindowMessage::eActivate:
        // A nonzero wParam means the window is being activated, not deactivated.
        if (wParam != 0)
            SetSystemCursorVisible(false);
        break;
    case WindowMessage::eInput:
        break;  // raw input of several mice does not exist on this platform
    case WindowMessage::eKeyDown:
        // Auto-repeat of a held key is filtered out here, so holding it posts one press; the
        // release needs no such test.
        if ((lParam & WindowMessage::kRepeatBit) == 0)
            PostInputEvent(VirtualKeyToInputCode(int32_t(wParam)), InputCode::ePressed, 0.0f, 0.0f, nullptr, -1);
        break;
    case WindowMessage::eKeyUp:
        PostInputEvent(VirtualKeyToInputCode(int32_t(wParam)), InputCode::eReleased, 0.0f, 0.0f, nullptr, -1);
        break;
    case WindowMessage::eMouseMove: {
        GameWindow* window = GameWindow::Get();
        // Leaving the switch here still reports the message as handled, though no event is posted.
        if (!singleCursor || window == nullptr || !window->IsActive())
            break;
        Vector2 n = GameWindow::PixelToNormalized(float(WindowMessage::PointX(lParam)),
                                                  float(WindowMessage::PointY(lParam)));
        PostInputEvent(InputCode::eMouseMove, InputCode::ePressed, n.x, n.y, nullptr, -1);
        // The native layer always reports the pointer leaving; no request is needed.
        SetSystemCursorVisible(false);
        break;
    }
    case WindowMessage::eLButtonDown:
        if (singleCursor) {
            // Capture is held from press to release, so a drag that leaves the window still
            // delivers the button-up that ends it.
            SetCapture(true);
            PostAtCursor(InputCode::eLeftClick, InputCode::ePressed);
        }
        break;
    case WindowMessage::eLButtonUp:
        if (singleCursor) {
            SetCapture(false);
            PostAtCursor(InputCode::eLeftClick, InputCode::eReleased);
        }
        break;
    case WindowMessage::eLButtonDblClk:
        if (singleCursor) {
            // A double-click message stands in for the second button-down, so capture is taken
            // again; the button-up that follows releases it.
            SetCapture(true);
            PostAtCursor(InputCode::eMouseDoubleLeftButton, InputCode::eReleased);
        }
        break;
    case WindowMessage::eRButtonDown:
    case WindowMessage::eRButtonUp:
        if (singleCursor)
            PostAtCursor(InputCode::eRightClick,
                         message == WindowMessage::eRButtonDown ? InputCode::ePressed : InputCode::eReleased);
        break;
    case WindowMessage::eMButtonDown:
    case WindowMessage::eMButtonUp:
        if (singleCursor)
            PostAtCursor(InputCode::eMouseMiddleButton,
                         message == WindowMessage::eMButtonDown ? InputCode::ePressed : InputCode::eReleased);
        break;
    case WindowMessage::eMouseWheel:
        if (singleCursor) {
            // The wheel delta is a signed value in the high word, read here as unsigned. One notch
            // up, 120, is 0x0078 and falls below 0x7FFF; one notch down, -120, becomes 0xFF88 and
            // lands above it.
            uint16_t delta = uint16_t((wParam >> 16) & 0xFFFF);
            PostAtCursor(delta < 0x7FFF ? InputCode::eMouseWheelUp : InputCode::eMouseWheelDown, InputCode::eReleased);
        }
        break;
    case WindowMessage::eMouseLeave:
        if (singleCursor) {
            // A mouse-move code with the released kind signals that the pointer left; the zero
            // position carries no location.
            PostInputEvent(InputCode::eMouseMove, InputCode::eReleased, 0.0f, 0.0f, nullptr, -1);
            SetSystemCursorVisible(true);
        }
        break;
    default:
        return false;
    }
    // Reached by every listed message, including mouse messages ignored while several cursors are
    // on.
    pResult = 1;
    return true;
}

// Leaves the system cursor alone, since play mode's Leave already shows it.
void GameWindow_SystemMessageMode::Enter() { InputMapper::SetInputEnabled(false); }

void GameWindow_SystemMessageMode::Leave() { InputMapper::SetInputEnabled(true); }

// A system message has the input: the game draws no cursors over it.
void GameWindow_SystemMessageMode::Draw(RenderContext*) {}

bool GameWindow_SystemMessageMode::ProcessWindowMessage(NativeWindow*, uint32_t message, uint64_t, int64_t,
                                                        int64_t& pResult, uint32_t messageMapId) {
    // Key releases are swallowed without posting an event; everything else is left unhandled.
    if (messageMapId != 0 || message != WindowMessage::eKeyUp)
        return false;
    pResult = 1;
    return true;
}

void GameWindowModes_Register() { GameWindow_GameMode::SetSubModeFactory(&MakeMode); }
