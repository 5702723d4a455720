/*
 * Turns the game window's pointing devices into the cursor records that the debug screen drawing
 * reads, combining each device's position with one shared appearance. Install creates the single
 * instance and registers it, and Uninstall reverses both steps. The window is looked up again on
 * each call, so the source may outlive a window and simply reports no cursors without one.
 * DrawGameWindowMode works separately: it passes DrawCursors as a callback to the window's current
 * mode.
 */
#include "render/debug/GameWindowCursorSource.h"

#include <algorithm>
#include <memory>

#include "app/window/GameWindow.h"
#include "app/window/GameWindowMode.h"
#include "app/window/RenderContext.h"

namespace {

std::unique_ptr<GameWindowCursorSource> gpInstalled;

}  // namespace

int32_t GameWindowCursorSource::GetCursorCount() {
    GameWindow* window = GameWindow::Get();
    // A window that reports 0 devices still gives 1, which keeps cursor 0 available; only a
    // missing window gives 0.
    return window == nullptr ? 0 : std::max(window->GetCursorDeviceCount(), 1);
}

bool GameWindowCursorSource::GetCursor(int32_t index, ScreenCursor* pOut) {
    GameWindow* window = GameWindow::Get();
    // Tested before pOut is written, so a failed call leaves the caller's record unchanged.
    if (window == nullptr || index < 0 || index >= GetCursorCount())
        return false;
    const NativePoint position = window->GetCursorPos(index);
    pOut->mbShown = !window->IsSystemCursorVisible();
    pOut->mX = float(position.x);
    pOut->mY = float(position.y);
    pOut->mpTexture = mpTexture;
    pOut->mColor = mColor;
    pOut->mHotspotX = mHotspotX;
    pOut->mHotspotY = mHotspotY;
    pOut->mSize = mSize;
    return true;
}

void GameWindowCursorSource::SetHoverAgent(int32_t index, WeakPointerID* agent) {
    if (index < 0)
        return;
    // Grows on demand: index 2 on an empty list makes three entries, and GetHoverAgent returns
    // null for the two not yet set.
    if (size_t(index) >= mHoverAgents.size())
        mHoverAgents.resize(size_t(index) + 1);
    if (mHoverAgents[size_t(index)].Get() != agent)
        mHoverAgents[size_t(index)] = agent;
}

void GameWindowCursorSource::SetAppearance(K3Texture* texture, float size, const Color& color, float hotspotX,
                                           float hotspotY) {
    mpTexture = texture;
    mSize = size;
    mColor = color;
    mHotspotX = hotspotX;
    mHotspotY = hotspotY;
}

WeakPointerID* GameWindowCursorSource::GetHoverAgent(int32_t index) const {
    return index >= 0 && size_t(index) < mHoverAgents.size() ? mHoverAgents[size_t(index)].Get() : nullptr;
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
    // A source registered by someone else in the meantime stays. Unregistering comes before the
    // reset, or the drawing would keep a dangling pointer.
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
