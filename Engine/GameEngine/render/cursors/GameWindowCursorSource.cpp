/*
 * Feeds the game's cursor list to the screen drawing and passes hover results back to the cursors.
 * Install registers one object as the screen cursor source; the drawing then reads cursors from it
 * by index and reports the agent under each through SetHoverAgent. DrawGameWindowMode hands
 * DrawCursors as a callback to the window's current mode, so the mode decides whether cursors are
 * drawn.
 */
#include "render/cursors/GameWindowCursorSource.h"

#include <memory>

#include "app/window/GameWindow.h"
#include "app/window/GameWindowMode.h"
#include "app/window/RenderContext.h"
#include "render/cursors/GameCursor.h"
#include "render/device/RenderDevice.h"

namespace {

std::unique_ptr<GameWindowCursorSource> gpInstalled;

// Cursors are stored in the window's client pixels; the drawing and the picking work in the
// renderer's, which differ when the back buffer is not the size of the client area.
Vector2 ClientToRenderScale(GameWindow* window) {
    const NativeRect rect = window->GetClientRect();
    int32_t width = 0, height = 0;
    RenderDevice::GetWindowSize(&width, &height);
    // An empty client area would divide by zero and an unknown render size would pull every cursor
    // to 0, so the stored position is then used as it is.
    if (rect.Width() <= 0 || rect.Height() <= 0 || width <= 0 || height <= 0)
        return Vector2(1.0f, 1.0f);
    // A 1280 x 720 client area with a 1920 x 1080 renderer gives 1.5 on both axes: a cursor stored
    // at (640, 360) is drawn at (960, 540).
    return Vector2(float(width) / float(rect.Width()), float(height) / float(rect.Height()));
}

}  // namespace

int32_t GameWindowCursorSource::GetCursorCount() {
    return GameWindow::Get() == nullptr ? 0 : GameCursor::GetCount();
}

bool GameWindowCursorSource::GetCursor(int32_t index, ScreenCursor* pOut) {
    GameWindow* window = GameWindow::Get();
    const GameCursor* cursor = window != nullptr ? GameCursor::Get(index) : nullptr;
    // On failure pOut is left untouched, so the caller must look at the result first.
    if (cursor == nullptr)
        return false;
    pOut->mbShown = !window->IsSystemCursorVisible() && !cursor->IsHidden() && cursor->IsEnabled();
    const Vector2 scale = ClientToRenderScale(window);
    pOut->mX = float(cursor->GetX()) * scale.x;
    pOut->mY = float(cursor->GetY()) * scale.y;
    pOut->mpTexture = cursor->GetTextureObject();
    pOut->mColor = cursor->GetColor();
    // Only the position is converted; hotspot and size go out unscaled.
    pOut->mHotspotX = cursor->GetOffsetX();
    pOut->mHotspotY = cursor->GetOffsetY();
    pOut->mSize = cursor->GetSize();
    return true;
}

void GameWindowCursorSource::SetHoverAgent(int32_t index, WeakPointerID* agent) {
    if (GameCursor* cursor = GameCursor::Get(index))
        cursor->SetAgentUnder(agent);
}

void GameWindowCursorSource::Install() {
    if (gpInstalled != nullptr)
        return;
    gpInstalled = std::make_unique<GameWindowCursorSource>();
    SetScreenCursorSource(gpInstalled.get());
}

void GameWindowCursorSource::Uninstall() {
    if (gpInstalled == nullptr)
        return;
    // A source set by someone else since Install stays in place. Our own is unregistered before
    // the object is deleted, or the drawing would keep a dangling pointer.
    if (GetScreenCursorSource() == gpInstalled.get())
        SetScreenCursorSource(nullptr);
    gpInstalled.reset();
}

GameWindowCursorSource* GameWindowCursorSource::Get() { return gpInstalled.get(); }

void DrawGameWindowMode(RenderView* view) {
    GameWindow* window = GameWindow::Get();
    GameWindowMode* mode = window != nullptr ? window->GetCurrentMode() : nullptr;
    if (view == nullptr || mode == nullptr)
        return;
    RenderContext context(view, &DrawCursors);
    mode->Draw(&context);
}
