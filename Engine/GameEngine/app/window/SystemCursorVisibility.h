#pragma once
// Whether the system's mouse pointer shows over the game window: the main loop hides it while
// the pointer is over an active game window that draws its own cursors, and an opened entry
// box shows it again. Main thread only.
namespace GameEngine {

// Shows or hides the system cursor; answers the new state.
bool SetSystemCursorVisible(bool visible);
bool IsSystemCursorVisible();

}  // namespace GameEngine
