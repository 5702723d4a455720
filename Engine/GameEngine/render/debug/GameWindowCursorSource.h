#pragma once
// The game's cursors as DrawCursors reads them from the game window: one cursor per pointing
// device of the window (cursor 0 always), at the device's client position, shown while the
// window hides the system cursor (the game then draws its own). Every cursor takes one
// appearance, a newly made cursor's until set: no texture, size 24, white, hot-spot offset
// (1, 1). Each cursor keeps the agent last found under it as a weak reference.
//
// The renderer's start-up installs the one source as the screen drawing's cursor source and
// its stop removes it. Main thread only.
#include <cstdint>
#include <vector>

#include "core/base/WeakPtr.h"
#include "core/math/colour/Color.h"
#include "render/debug/ScreenDraw.h"

class K3Texture;
class RenderView;

class GameWindowCursorSource final : public ScreenCursorSource {
public:
    int32_t GetCursorCount() override;
    bool GetCursor(int32_t index, ScreenCursor* pOut) override;
    void SetHoverAgent(int32_t index, WeakPointerID* agent) override;

    // The appearance of every cursor; the caller keeps `texture` alive while it is set
    // (null: no texture, nothing is drawn).
    void SetAppearance(K3Texture* texture, float size, const Color& color, float hotspotX, float hotspotY);
    // The agent last found under cursor `index`, or null.
    WeakPointerID* GetHoverAgent(int32_t index) const;

    // Makes the one source and installs it for DrawCursors (again: nothing changes).
    static void Install();
    // Removes the source installed by Install and deletes it.
    static void Uninstall();
    // The installed source, or null.
    static GameWindowCursorSource* Get();

private:
    K3Texture* mpTexture = nullptr;
    float mSize = 24.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mHotspotX = 1.0f, mHotspotY = 1.0f;
    std::vector<WeakPtr<WeakPointerID>> mHoverAgents;
};

// The game window's current mode draws over a main view being built (the play mode draws the
// cursors, the system-message mode nothing); nothing without a game window.
void DrawGameWindowMode(RenderView* view);
