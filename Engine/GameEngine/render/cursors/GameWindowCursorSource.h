#pragma once
// The game's cursors (GameCursor) as DrawCursors reads them: each cursor of the list at its
// stored window position, shown while the game window hides the system cursor (the game then
// draws its own) and the cursor is neither hidden nor disabled, with its own appearance. A
// change of the agent DrawCursors finds under a cursor rolls the cursor off the old agent and
// onto the new one (GameCursor::SetAgentUnder).
//
// The renderer's start-up installs the one source as the screen drawing's cursor source and
// its stop removes it. Main thread only.
#include <cstdint>

#include "render/screen/ScreenDraw.h"

class RenderView;

class GameWindowCursorSource final : public ScreenCursorSource {
public:
    // The list's count; 0 without a game window.
    int32_t GetCursorCount() override;
    bool GetCursor(int32_t index, ScreenCursor* pOut) override;
    void SetHoverAgent(int32_t index, WeakPointerID* agent) override;

    // Makes the one source and installs it for DrawCursors (again: nothing changes).
    static void Install();
    // Removes the source installed by Install and deletes it.
    static void Uninstall();
    // The installed source, or null.
    static GameWindowCursorSource* Get();
};

// The game window's current mode draws over a main view being built (the play mode draws the
// cursors where the input step last moved them, the system-message mode nothing); nothing
// without a game window.
void DrawGameWindowMode(RenderView* view);
