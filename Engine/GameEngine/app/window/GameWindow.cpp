/*
 * Tracks the current window, owns its mode and converts between client pixels and fractions of the
 * window. Cursor queries read the pointer's client position from the derived window, shift it by
 * the game view's offset and hand it on to AgentQueries, which does the picking. The functions
 * taking logical positions go there directly and need no window.
 */
#include "app/window/GameWindow.h"

#include "app/input/AgentQueries.h"
#include "app/window/DisplaySettings.h"
#include "app/window/GameWindowMode.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"

namespace {
GameWindow* gpCurrent = nullptr;
}

GameWindow::GameWindow() {
    // Set before the mode is built, so sub-modes can reach this window through Get. The derived
    // part does not exist yet at that point: virtual calls made from Enter reach the base
    // versions, and the pure cursor functions must not be called.
    gpCurrent = this;
    mpOwnedMode = new GameWindow_GameMode();
    mpCurrentMode = mpOwnedMode;
    if (mpCurrentMode != nullptr)
        mpCurrentMode->Enter();
}

GameWindow::~GameWindow() { DropModes(); }

void GameWindow::DropModes() {
    // Cleared before the delete so that code run by a mode's destructor finds no current mode.
    // Leave is not called. A repeated call finds null pointers and changes nothing.
    mpCurrentMode = nullptr;
    delete mpOwnedMode;
    mpOwnedMode = nullptr;
    if (gpCurrent == this)
        gpCurrent = nullptr;
}

GameWindow* GameWindow::Get() { return gpCurrent; }

void GameWindow::ConfineCursorToRect(int32_t, int32_t, int32_t, int32_t) {}

void GameWindow::ConfineCursor(bool) {}

NativeWindow* GameWindow::GetHandle() { return nullptr; }

bool GameWindow::IsActive() { return true; }

NativeRect GameWindow::GetClientRect() { return mClientRect; }

void GameWindow::SetCursorPos(int32_t cursorId, int32_t x, int32_t y) {
    Vector2 n = PixelToNormalized(float(x), float(y));
    PostInputEvent(InputCode::eMouseMove, InputCode::ePressed, n.x, n.y, nullptr, cursorId);
}

int32_t GameWindow::GetCursorDeviceId(int32_t) { return 0; }

Vector2 GameWindow::GetCursorDeviceNormalizedPos(int32_t index) {
    NativePoint p = GetCursorPos(index);
    return PixelToNormalized(float(p.x), float(p.y));
}

// The window size pixels are measured against: the display settings' size, or the client
// rectangle's while no size is stored (a window opened at its default size).
static Vector2 PixelMeasureSize() {
    Vector2 size = DisplaySettings::GetWindowSize();
    if ((size.x < 1.0f || size.y < 1.0f) && gpCurrent != nullptr) {
        const NativeRect rect = gpCurrent->GetClientRect();
        size = Vector2(float(rect.Width()), float(rect.Height()));
    }
    return size;
}

Vector2 GameWindow::PixelToNormalized(float x, float y) {
    Vector2 size = PixelMeasureSize();
    // The zero test covers an empty client rectangle, which would otherwise be divided by. With a
    // size of 800 x 450, pixel (400, 225) gives (0.5, 0.5).
    if (gpCurrent == nullptr || size.x == 0.0f || size.y == 0.0f)
        return Vector2(0.0f, 0.0f);
    return Vector2(x / size.x, y / size.y);
}

NativePoint GameWindow::NormalizedToPixel(float fx, float fy) {
    if (gpCurrent == nullptr)
        return {};
    Vector2 size = PixelMeasureSize();
    // The product is cut, not rounded: at width 800, 0.999 gives 799, while 1.0 gives 800, one
    // past the last column.
    return {int32_t(size.x * fx), int32_t(size.y * fy)};
}

NativePoint GameWindow::NormalizedToClientPixel(float fx, float fy) {
    if (gpCurrent == nullptr)
        return {};
    NativeRect rect = gpCurrent->GetClientRect();
    return {int32_t(float(rect.Width()) * fx), int32_t(float(rect.Height()) * fy)};
}

WeakPointerID* GetAgentAtScreenPos(int32_t x, int32_t y, bool flag, Scene* scene) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr || !window->IsActive())
        return nullptr;
    return AgentQueries::PickAtScreenPos(x, y, flag, scene);
}

WeakPointerID* GetAgentAtCursor(int32_t cursorIndex, bool flag) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr || cursorIndex != 0)
        return nullptr;
    NativePoint p = window->GetCursorPos(0);
    Vector2 offset = DisplaySettings::GetGameViewOffset();
    // Picking counts from the game view's corner: with an offset of (0, 60), client point (400,
    // 300) becomes (400, 240).
    return GetAgentAtScreenPos(p.x - int32_t(offset.x), p.y - int32_t(offset.y), flag);
}

WeakPointerID* GetAgentAtLogicalScreenPos(float x, float y, bool flag, Scene* scene) {
    return AgentQueries::PickAtLogicalScreenPos(x, y, flag, scene);
}

std::vector<AgentQueries::Hit> GetAgentsAtLogicalScreenPos(float x, float y, Scene* scene) {
    return AgentQueries::CollectAtLogicalScreenPos(x, y, true, scene);
}

bool IsAgentAtScreenPos(WeakPointerID* agent, int32_t x, int32_t y) {
    return AgentQueries::IsAgentAtScreenPos(agent, x, y);
}

bool IsAgentAtLogicalScreenPos(WeakPointerID* agent, float x, float y) {
    return AgentQueries::IsAgentAtLogicalScreenPos(agent, x, y);
}

bool IsAgentUnderCursor(WeakPointerID* agent, int32_t cursorIndex) {
    GameWindow* window = GameWindow::Get();
    if (window == nullptr || cursorIndex != 0)
        return false;
    // Unlike GetAgentAtCursor, this path does not ask whether the window is active.
    const NativePoint p = window->GetCursorPos(0);
    const Vector2 offset = DisplaySettings::GetGameViewOffset();
    return IsAgentAtScreenPos(agent, p.x - int32_t(offset.x), p.y - int32_t(offset.y));
}
