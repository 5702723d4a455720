#pragma once
// The game window's modes of the script side. The play mode turns keyboard and mouse
// messages into input events (positions in window fractions, the agent under the cursor on
// clicks and wheel turns, controller -1) and keeps the window's show-system-cursor flag up to
// date; the system-message mode turns input off while a system message has it and swallows
// key releases. Both are stateless; the window's mode holder owns one of each (their factory
// is installed by GameWindowModes_Register).
#include "app/window/GameWindowMode.h"

class GameWindow_PlayMode : public GameWindowMode {
public:
    // Input on, system cursor hidden over the game view.
    void Enter() override;
    // Input off, system cursor shown.
    void Leave() override;
    // Draws the game's cursors into the frame's context.
    void Draw(RenderContext* context) override;
    bool ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                              int64_t& pResult, uint32_t messageMapId) override;
};

class GameWindow_SystemMessageMode : public GameWindowMode {
public:
    void Enter() override;
    void Leave() override;
    // Draws nothing: no game cursors while a system message has the input.
    void Draw(RenderContext* context) override;
    // Key releases are handled (result 1); everything else falls through.
    bool ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                              int64_t& pResult, uint32_t messageMapId) override;
};

// Installs the factory of the two modes into the window's mode holder; call before the game
// window is created.
void GameWindowModes_Register();
