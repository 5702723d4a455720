/*
 * Bridges the native window layer and the program's message loop, and owns the game window object
 * between creation and destruction. Native events are collected in mPending, offered to the entry
 * box, turned into AppMessage form by ToAppMessage and handed out one at a time. When the loop
 * dispatches one, ToWindowMessage undoes the conversion and GameWindow_WTL receives the original
 * number and parameters. Install has to come first, because it registers the layer and supplies
 * the preferences source that window creation reads.
 */
#include "app/window/GameWindowPlatformLayer.h"

#include <cstdio>
#include <vector>

#include "app/window/DisplaySettings.h"
#include "app/services/EntryBox.h"
#include "app/state/GameEngineState.h"
#include "app/window/GameWindow_WTL.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "window/NativeWindow.h"
#include "window/VulkanWindowHost.h"

namespace {

// Looked up again on every call, so preferences loaded after Install are found without registering
// the source again. Both the handle pointer and the object behind it can be null, and callers get
// null in either case.
PropertySet* EnginePreferences() {
    Handle<PropertySet>* prefs = GameEngine::GetPreferences();
    return prefs != nullptr ? prefs->GetObject() : nullptr;
}

// Messages whose numbers the message loop shares with the window messages.
bool SharesNumber(uint32_t message) {
    return (message >= WindowMessage::eKeyDown && message <= WindowMessage::eSysKeyUp) ||
           (message >= WindowMessage::eMouseMove && message <= WindowMessage::eXButtonUp);
}

}  // namespace

void GameWindowPlatformLayer::Install() {
    // The platform layer keeps this address, so the instance is a function static that lives until
    // the program exits.
    static GameWindowPlatformLayer sLayer;
    PlatformLayer::Install(&sLayer);
    GameWindow_PC::SetPreferencesSource(&EnginePreferences);
    GameEngine::GetFrameHooks().mpSetWindowed = &DisplaySettings::SetWindowed;
}

bool GameWindowPlatformLayer::CanStartWindowAndGpu() {
    if (NativeWindow::Startup())
        return true;
    std::fprintf(stderr, "Playhost: the window system cannot start (%s)\n", NativeWindow::GetLastError());
    return false;
}

bool GameWindowPlatformLayer::CreateGameWindow() {
    // A second call keeps the existing window and reports success.
    if (mpWindow != nullptr)
        return true;
    mpWindow = new GameWindow_WTL();
    // The constructor cannot return a failure, so a null handle is the sign that the native window
    // was not created. The object is dropped then, which means a non-null mpWindow started out
    // with a native window.
    if (mpWindow != nullptr && mpWindow->GetHandle() == nullptr) {
        delete mpWindow;
        mpWindow = nullptr;
    }
    mbHasWindow = mpWindow != nullptr;
    return mbHasWindow;
}

void GameWindowPlatformLayer::DestroyGameWindow() {
    if (mpWindow == nullptr)
        return;
    // Destroy deletes the object itself when it has no native window, so the delete that follows
    // depends on the native window still existing at this point.
    mpWindow->Destroy();
    delete mpWindow;
    mpWindow = nullptr;
    mbHasWindow = false;
    // Records still queued were meant for the window just destroyed; left in place, they would be
    // delivered to the next one.
    mPending.clear();
}

void GameWindowPlatformLayer::ShowGameWindow() {
    if (mpWindow != nullptr)
        mpWindow->Show(GameWindow_PC::eShowNormal);
}

bool GameWindowPlatformLayer::HasGameWindow() const { return mpWindow != nullptr; }

bool GameWindowPlatformLayer::IsGameWindowVisible() const { return mpWindow != nullptr && mpWindow->IsVisible(); }

bool GameWindowPlatformLayer::IsGameWindowActive() const { return mpWindow != nullptr && mpWindow->IsActive(); }

bool GameWindowPlatformLayer::IsApplicationActive() const { return GameWindow_WTL::IsApplicationActive(); }

bool GameWindowPlatformLayer::IsFramePacedByDisplay() const {
    return mpWindow != nullptr && VulkanWindowHost::Get() != nullptr;
}

bool GameWindowPlatformLayer::PollMessage(AppMessage* pOutMessage) {
    // The native layer is polled only once the previous batch is used up, which keeps messages in
    // arrival order across calls.
    if (mPending.empty()) {
        std::vector<WindowMessageRecord> messages;
        NativeWindow::PollMessages(messages);
        mPending.insert(mPending.end(), messages.begin(), messages.end());
    }
    // An open entry box takes the keyboard: those messages never reach the game.
    while (!mPending.empty() && EntryBox::PreTranslateMessage(mPending.front()))
        mPending.pop_front();
    // Also reached when the entry box took the whole batch; newer native events are then picked up
    // by the next call.
    if (mPending.empty())
        return false;
    *pOutMessage = ToAppMessage(mPending.front());
    mPending.pop_front();
    return true;
}

bool GameWindowPlatformLayer::IsKeyPressed(int32_t keyCode) const { return NativeWindow::IsKeyHeld(keyCode); }

void GameWindowPlatformLayer::WaitForMessage(uint32_t milliseconds) {
    // With records already queued, waiting would delay work that is ready to be handed out.
    if (mPending.empty())
        NativeWindow::WaitForEvents(milliseconds);
}

void GameWindowPlatformLayer::DispatchMessage(const AppMessage& message) {
    // Quit is a kind of the loop's own with no window message behind it, so it is not converted or
    // delivered.
    if (message.mType != eAppMessage_Quit)
        GameWindow_WTL::DeliverMessage(ToWindowMessage(message));
}

void GameWindowPlatformLayer::ShowMessageBox(const char* text, const char* caption) {
    NativeWindow::ShowMessageBox(caption, text);
}

// Gives the cursor as a fraction of the game view. With the view at offset (100, 50) and size 1280
// x 720, a cursor at (740, 410) gives (0.5, 0.5). Nothing is clamped: a cursor outside the view
// yields values below 0 or above 1. On false the outputs are left unwritten.
bool GameWindowPlatformLayer::GetCursorNormalizedPos(float* pOutX, float* pOutY) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr)
        return false;
    NativePoint p = window->GetCursorPos(0);
    Vector2 offset = DisplaySettings::GetGameViewOffset();
    Vector2 size = DisplaySettings::GetGameViewSize();
    // An empty view would make the divisions below divide by zero.
    if (size.x <= 0.0f || size.y <= 0.0f)
        return false;
    *pOutX = (float(p.x) - offset.x) / size.x;
    *pOutY = (float(p.y) - offset.y) / size.y;
    return true;
}

void GameWindowPlatformLayer::SetSystemCursorVisible(bool visible) { NativeWindow::ShowCursor(visible); }

bool GameWindowPlatformLayer::GetShowSystemCursor() const {
    GameWindow* window = GameWindow::Get();
    // Without a game window nothing hides the cursor, so it counts as visible.
    return window == nullptr || window->IsSystemCursorVisible();
}

AppMessage GameWindowPlatformLayer::ToAppMessage(const WindowMessageRecord& message) {
    // The default for messages without a kind of their own: eMove, for instance, travels as
    // eAppMessage_User + eMove, which keeps it apart from the loop's own kinds.
    uint32_t type = eAppMessage_User + message.mMessage;
    if (message.mMessage == WindowMessage::eClose)
        type = eAppMessage_Close;
    else if (message.mMessage == WindowMessage::eActivate)
        type = eAppMessage_Activate;
    else if (message.mMessage == WindowMessage::eSize)
        type = eAppMessage_Size;
    else if (SharesNumber(message.mMessage))
        type = message.mMessage;
    return AppMessage{type, message.mWParam, message.mLParam};
}

// Exact inverse of ToAppMessage, so a change to one mapping needs the same change in the other.
// Shared key and mouse numbers match no branch and pass unchanged, which requires them to stay
// below eAppMessage_User.
WindowMessageRecord GameWindowPlatformLayer::ToWindowMessage(const AppMessage& message) {
    uint32_t id = message.mType;
    if (id == eAppMessage_Close)
        id = WindowMessage::eClose;
    else if (id == eAppMessage_Activate)
        id = WindowMessage::eActivate;
    else if (id == eAppMessage_Size)
        id = WindowMessage::eSize;
    else if (id >= eAppMessage_User)
        id -= eAppMessage_User;
    return WindowMessageRecord{id, message.mParam1, message.mParam2};
}
