#pragma once
// The display state the game window reads and asks to change: windowed or full screen, the
// window's client size, the full-screen size and the game view inside the window. The renderer
// configures its buffers from the same state when it arrives; until then the game view is the
// whole client area (no letterbox).
//
// Size changes are written into the preferences ("Window Size", "Fullscreen Size", see
// GameWindow_PC::GetPreferences); the switch between windowed and full screen restyles the
// current game window (a borderless window covering the desktop, or the normal window with
// its client area at "Window Size"). Main thread only.
#include <cstdint>

#include "core/math/vectors/Vector2.h"

class DisplaySettings {
public:
    // Windowed (true) or full screen; starts full screen.
    static bool IsWindowed();
    // Switches when `windowed` differs from the current state (re-entry guarded) without
    // writing the preference; the display then counts as changed.
    static void SetWindowed(bool windowed);
    // Flips the state, restyles the window and, with writePreference, stores "Windowed".
    static void ToggleWindowed(bool writePreference);

    static Vector2 GetWindowSize();
    static Vector2 GetFullscreenSize();
    // The window's client size while no "Window Size" is held: the window and the renderer's
    // back buffer both take it, so a window without a stored size is not drawn stretched.
    static Vector2 GetDefaultWindowSize() { return Vector2(800.0f, 450.0f); }
    // Stores a size differing from the held one by a squared distance of at least 1e-6,
    // writes it into its preference and marks the display as changed.
    static void SetWindowSize(const Vector2& size);
    static void SetFullscreenSize(const Vector2& size);

    // Takes "Windowed", "Window Size" and "Fullscreen Size" from the preferences (searching
    // their parents), each only when present with its type, without writing them back. The
    // first call, before any preference, makes the primary display's desktop size the
    // full-screen size, when a display shows windows.
    static void ReadPreferences();

    // The game view inside the client area: its offset and size in pixels. The renderer
    // installs the letterboxed view; until then it is the whole client area.
    static Vector2 GetGameViewOffset();
    static Vector2 GetGameViewSize();
    using GameViewSource = void (*)(Vector2* pOffset, Vector2* pSize);
    static void SetGameViewSource(GameViewSource source);

    // The back buffer's size in pixels, which the game view and the cursors measure in (a
    // full-screen back buffer need not match the window it is shown in). The renderer
    // installs its source; until then (0, 0).
    static Vector2 GetBackBufferSize();
    using BackBufferSource = Vector2 (*)();
    static void SetBackBufferSource(BackBufferSource source);

    // Whether the display changed since the last ClearChanged (the renderer resizes then).
    static bool HasChanged();
    static void ClearChanged();
    // Back to the start state (full screen, sizes 0); for engine restarts and tests.
    static void Reset();
};
