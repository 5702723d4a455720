#pragma once
// Input the window messages do not cover: the game controller. The first attached controller
// the acceptance rule takes is opened at start-up and polled once per frame: its buttons
// become platform codes of the Xbox 360 block, its direction pad the Xbox direction codes,
// its sticks and triggers analog events or, with joystick mode off, a virtual cursor.
//
// Controllers come through the native layer's game-controller service, which reads every
// supported pad in one standard layout; its values are brought into the 0..65535 axis range
// and the button order of the controller layouts below, so the engine's rules apply as they
// are. Several mice cannot be told apart on this platform: there is one mouse, the window's,
// and no raw mouse records (multi-cursor mode cannot be turned on).
//
// Main thread only.
#include <cstdint>

#include "core/math/vectors/Vector2.h"

class FrameTimer;
class NativeGameController;
struct NativeControllerDescription;
struct NativeControllerState;

class RawInput {
public:
    // The dead zone of both sticks: 9000 / 32767.
    static constexpr float kDeadZone = 0.27466658f;
    // A second A press within this many seconds of game time is a double press.
    static constexpr float kDoublePressSeconds = 0.35f;

    // What the acceptance rule made of a described controller.
    struct Acceptance {
        bool mbAccept = false;
        bool mbXbox = false;
        bool mbLogitech = false;
    };
    // The acceptance rule: an Xbox product name, or a gamepad, or a Logitech device.
    static Acceptance AcceptController(const NativeControllerDescription& description);

    // Opens the first accepted controller (start-up).
    static void InitJoystick();
    // Closes it and returns every controller value to its start state.
    static void ShutdownJoystick();
    // Raw mice are not available; kept for the start-up order.
    static void RegisterMouse();

    // Once per frame: posts the changes of the controller since the last poll.
    static void PollJoystick();
    // Polls with a given state (what PollJoystick does after reading the device).
    static void ProcessControllerState(const NativeControllerState& state);
    // Moves of raw mice; none exist here.
    static void PostMouseMoves();

    static bool HasJoystick();
    static bool IsJoystickXbox();
    static bool IsLogitechLayout();
    static void SetJoystickMode(bool on);
    static bool GetJoystickMode();
    static void SetCursorLimits(float minX, float minY, float maxX, float maxY);
    static void GetCursorLimits(float* pMinX, float* pMinY, float* pMaxX, float* pMaxY);
    static Vector2 GetVirtualCursorPos();
    static void SetVirtualCursorPos(float x, float y);
    // Multi-cursor mode (one cursor per mouse) is not available; always false.
    static bool IsMultiCursorMode();
    // The script switch for it: refused with a console message when asked to turn on.
    static void SetMultiCursorMode(bool on);
    // Raw mice seen so far (none here).
    static int32_t GetMouseCount();

    // The frame timer whose game time the double-press rule reads (the engine's by default).
    static void SetFrameTimer(FrameTimer* timer);
    // Treats the controller as present with the given layout (for a state fed through
    // ProcessControllerState without a device).
    static void SetControllerLayout(bool present, bool xbox, bool logitech);
};
