#pragma once
// The game window: the one top-level window the renderer draws into and from which all
// keyboard and mouse messages arrive. Three layers: GameWindow, the platform-neutral base
// that owns the current window mode and answers the engine's questions (handle, activity,
// client rectangle, pointing devices); GameWindow_PC, the desktop layer with window
// management and the cursor devices; GameWindow_WTL, the concrete window over the native
// window layer, which handles a few messages itself and hands the rest to the current mode.
//
// Exactly one game window exists at a time; Get answers it (null when none). Main thread only.
#include <cstdint>

#include <vector>

#include "app/input/AgentQueries.h"
#include "core/math/vectors/Vector2.h"
#include "window/NativeWindow.h"

class GameWindowMode;
class NativeWindow;
class Scene;
class WeakPointerID;

class GameWindow {
public:
    GameWindow();
    virtual ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The current game window, or null.
    static GameWindow* Get();

    // Confines the system cursor to a client rectangle; nothing in the base.
    virtual void ConfineCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Confines the system cursor to the game view (true) or releases it; nothing in the base.
    virtual void ConfineCursor(bool on);
    // The native window, or null.
    virtual NativeWindow* GetHandle();
    virtual bool IsActive();
    virtual NativeRect GetClientRect();
    // Moves cursor `cursorId` to a client position; the base posts a "Mouse Move" there.
    virtual void SetCursorPos(int32_t cursorId, int32_t x, int32_t y);
    virtual int32_t GetCursorDeviceCount() = 0;
    // Client position of pointing device `index`.
    virtual NativePoint GetCursorPos(int32_t index) = 0;
    virtual int32_t GetCursorDeviceId(int32_t index);

    // GetCursorPos converted to window fractions.
    Vector2 GetCursorDeviceNormalizedPos(int32_t index);

    // Pixel -> window fractions and back (window size from the display settings); (0, 0) when
    // no game window exists.
    static Vector2 PixelToNormalized(float x, float y);
    static NativePoint NormalizedToPixel(float fx, float fy);
    static NativePoint NormalizedToClientPixel(float fx, float fy);

    GameWindowMode* GetCurrentMode() const { return mpCurrentMode; }
    // Whether the main loop shows the system cursor over the game view.
    bool IsSystemCursorVisible() const { return mbSystemCursorVisible; }
    void SetSystemCursorVisible(bool visible) { mbSystemCursorVisible = visible; }

protected:
    // Forgets the current mode, deletes the owned one and stops being the current window.
    void DropModes();

    GameWindowMode* mpCurrentMode = nullptr;
    GameWindowMode* mpOwnedMode = nullptr;
    NativeRect mClientRect;
    bool mbSystemCursorVisible = true;
};

// Picking through the scene's selectable agents (AgentQueries). `flag`: game-selectable
// agents only; `scene` null looks in every scene.
// The agent under a game-view pixel: null without game window, while the window is not
// active, or when nothing is hit.
WeakPointerID* GetAgentAtScreenPos(int32_t x, int32_t y, bool flag, Scene* scene = nullptr);
// The agent under cursor `cursorIndex` (only cursor 0, the window's pointer, exists here).
WeakPointerID* GetAgentAtCursor(int32_t cursorIndex, bool flag);
// The best agent at a logical position of the game view (0 to 1), window or not.
WeakPointerID* GetAgentAtLogicalScreenPos(float x, float y, bool flag, Scene* scene);
// Every game-selectable agent at a logical position with its distance, nearest first.
std::vector<AgentQueries::Hit> GetAgentsAtLogicalScreenPos(float x, float y, Scene* scene);
// Whether the agent's selectable lies under the position; false when it has none.
bool IsAgentAtScreenPos(WeakPointerID* agent, int32_t x, int32_t y);
bool IsAgentAtLogicalScreenPos(WeakPointerID* agent, float x, float y);
// Whether the agent lies under cursor `cursorIndex`; false for an unknown cursor.
bool IsAgentUnderCursor(WeakPointerID* agent, int32_t cursorIndex);
