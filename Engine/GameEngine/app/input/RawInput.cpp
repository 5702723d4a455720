/*
 * Polls one game controller and posts input events for what changed since the last poll.
 * PollJoystick reads the device, ProcessControllerState converts the reading by one of two
 * layouts, and PostSticks, PostButtons and PostHat compare the result with the last values kept in
 * gState. Analog events go straight to PostInputEvent, buttons and hat directions through the
 * platform input mapper. Polling has no effect until InitJoystick has opened a device;
 * InitJoystick also resets gState, so the mode, cursor position and limits must be set after it.
 */
#include "app/input/RawInput.h"

#include <cstring>

#include "app/window/GameWindow.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "core/console/ConsoleBase.h"
#include "core/time/FrameTimer.h"
#include "window/NativeGameController.h"

namespace {

constexpr float kByteScale = 0.003921569f;  // 1 / 255
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
constexpr int32_t kButtonBytes = 12;

// Button index -> platform code, by layout (0 = no button).
constexpr int32_t kXboxButtons[kButtonBytes] = {
    InputCode::eXboxA, InputCode::eXboxB, InputCode::eXboxX, InputCode::eXboxY, InputCode::eXboxL,
    InputCode::eXboxR, InputCode::eXboxBack, InputCode::eXboxStart, InputCode::eXboxLeftStick,
    InputCode::eXboxRightStick, 0, 0,
};
// The order must match the bytes ReadingFrom builds for this layout: index 1 is A here but B in
// the Xbox table. The triggers are buttons here, at indexes 6 and 7.
constexpr int32_t kLogitechButtons[kButtonBytes] = {
    InputCode::eXboxX, InputCode::eXboxA, InputCode::eXboxB, InputCode::eXboxY, InputCode::eXboxL,
    InputCode::eXboxR, InputCode::eXboxLeftTrigger, InputCode::eXboxRightTrigger, InputCode::eXboxBack,
    InputCode::eXboxStart, InputCode::eXboxLeftStick, InputCode::eXboxRightStick,
};

// The product names that select the Xbox layout.
constexpr const char* kXboxNames[] = {"XBOX 360 For Windows", "XUSB Gamepad", "Xbox One For Windows"};

// The open device, the settings and the values last handled; the mLast fields are what the next
// poll is compared with. The struct does not free mpDevice itself, so the device must be deleted
// before the struct is overwritten.
struct ControllerState {
    NativeGameController* mpDevice = nullptr;
    bool mbPresent = false;
    bool mbXbox = false;
    bool mbLogitech = false;
    bool mbJoystickMode = true;
    float mLeftDeadZone = RawInput::kDeadZone;
    float mRightDeadZone = RawInput::kDeadZone;
    Vector2 mVirtualCursor{640.0f, 480.0f};
    float mMinX = 0.0f, mMinY = 0.0f, mMaxX = 1280.0f, mMaxY = 960.0f;
    float mLastTrigger = 0.0f;
    Vector2 mLastLeft;
    Vector2 mLastRight;
    Vector2 mLastCursorSent;
    uint8_t mLastButtons[kButtonBytes] = {};
    uint32_t mLastHat = 0;
    float mLastAPressTime = -1.0f;
};

ControllerState gState;
FrameTimer* gpTimer = nullptr;

bool ContainsIgnoringCase(const char* text, const char* part) {
    size_t n = std::strlen(part);
    for (const char* p = text; *p != '\0'; ++p)
        if (strncasecmp(p, part, n) == 0)
            return true;
    return false;
}

// An axis value of 0..65535 as -1..1 through its top byte.
float AxisValue(int32_t value) { return (float(value >> 8) * kByteScale - 0.5f) * 2.0f; }

// Values within z of zero become 0 and the rest is stretched, so the result grows from 0 at the
// edge and still reaches 1: with z = 0.2, 0.6 gives 0.4 / 0.8 = 0.5. Without the stretch a stick
// would jump to z on leaving the zone.
float DeadZone(float a, float z) {
    if (a > z)
        return (a - z) / (1.0f - z);
    if (a < -z)
        return (a + z) / (1.0f - z);
    return 0.0f;
}

int32_t ToAxisRange(int32_t value) { return value < 0 ? 0 : (value > 65535 ? 65535 : value); }

// The controller's values in the device form the rules are written for: axes 0..65535 (lX,
// lY, lZ, lRx, lRy, lRz), button bytes with bit 7 for pressed, the hat in hundredths of
// degrees clockwise from up.
struct DeviceReading {
    int32_t mAxes[6] = {};
    uint8_t mButtons[kButtonBytes] = {};
    uint32_t mHat = kHatCentred;
};

// gState.mbLogitech decides which axes and bytes are filled, and ProcessControllerState picks its
// axes by the same flag, so the two must change together.
DeviceReading ReadingFrom(const NativeControllerState& s) {
    using S = NativeControllerState;
    DeviceReading r;
    r.mAxes[0] = int32_t(s.mAxes[S::eLeftX]) + 32768;
    r.mAxes[1] = int32_t(s.mAxes[S::eLeftY]) + 32768;
    if (gState.mbLogitech) {
        r.mAxes[2] = int32_t(s.mAxes[S::eRightX]) + 32768;
        r.mAxes[5] = int32_t(s.mAxes[S::eRightY]) + 32768;
        r.mAxes[3] = r.mAxes[4] = 32768;
    } else {
        // Both triggers share one axis: the left one raises it, the right one lowers it.
        r.mAxes[2] = ToAxisRange(32768 + int32_t(s.mAxes[S::eLeftTrigger]) - int32_t(s.mAxes[S::eRightTrigger]));
        r.mAxes[3] = int32_t(s.mAxes[S::eRightX]) + 32768;
        r.mAxes[4] = int32_t(s.mAxes[S::eRightY]) + 32768;
        r.mAxes[5] = 32768;
    }
    auto byte = [&](int32_t button) { return uint8_t(s.mButtons[button] != 0 ? 0x80 : 0); };
    // A trigger must read at least 16384 to count as a pressed button; lighter pulls leave the
    // byte at 0.
    auto triggerByte = [&](int32_t axis) { return uint8_t(s.mAxes[axis] > 16383 ? 0x80 : 0); };
    if (gState.mbLogitech) {
        const uint8_t bytes[kButtonBytes] = {
            byte(S::eX), byte(S::eA), byte(S::eB), byte(S::eY), byte(S::eLeftShoulder), byte(S::eRightShoulder),
            triggerByte(S::eLeftTrigger), triggerByte(S::eRightTrigger), byte(S::eBack), byte(S::eStart),
            byte(S::eLeftStick), byte(S::eRightStick),
        };
        std::memcpy(r.mButtons, bytes, sizeof(bytes));
    } else {
        const uint8_t bytes[kButtonBytes] = {
            byte(S::eA), byte(S::eB), byte(S::eX), byte(S::eY), byte(S::eLeftShoulder), byte(S::eRightShoulder),
            byte(S::eBack), byte(S::eStart), byte(S::eLeftStick), byte(S::eRightStick), 0, 0,
        };
        std::memcpy(r.mButtons, bytes, sizeof(bytes));
    }
    bool up = s.mButtons[S::eDPadUp] != 0, down = s.mButtons[S::eDPadDown] != 0;
    bool left = s.mButtons[S::eDPadLeft] != 0, right = s.mButtons[S::eDPadRight] != 0;
    // Opposite directions held together cancel: up, down and right give 9000, plain right, and all
    // four leave the hat centred.
    if (up && down)
        up = down = false;
    if (left && right)
        left = right = false;
    if (up)
        r.mHat = right ? 4500 : (left ? 31500 : 0);
    else if (down)
        r.mHat = right ? 13500 : (left ? 22500 : 18000);
    else if (right)
        r.mHat = 9000;
    else if (left)
        r.mHat = 27000;
    return r;
}

float GameTime() { return (gpTimer != nullptr ? *gpTimer : FrameTimer::Get()).GetGameTime(); }

Vector2 CursorFractions() {
    GameWindow* window = GameWindow::Get();
    return window != nullptr ? window->GetCursorDeviceNormalizedPos(0) : Vector2(0.0f, 0.0f);
}

void PostAnalog(int32_t code, float x, float y) {
    PostInputEvent(code, InputCode::ePressed, x, y, nullptr, -1);
}

void PostSticks(float trigger, float lx, float ly, float rx, float ry) {
    if (trigger != gState.mLastTrigger) {
        PostAnalog(InputCode::eTriggerMove, trigger, 0.0f);
        gState.mLastTrigger = trigger;
    }
    if (gState.mbJoystickMode) {
        if (lx != gState.mLastLeft.x || ly != gState.mLastLeft.y) {
            // The event carries y with its sign turned, while the stored value keeps the device's
            // sign, because the test above compares it with the unturned ly.
            PostAnalog(InputCode::eLeftStickMove, lx, -ly);
            gState.mLastLeft = Vector2(lx, ly);
        }
        if (rx != gState.mLastRight.x || ry != gState.mLastRight.y) {
            PostAnalog(InputCode::eRightStickMove, rx, -ry);
            gState.mLastRight = Vector2(rx, ry);
        }
        return;
    }
    // Cursor mode adds the left stick to a position at every poll, so a held stick keeps the
    // cursor moving and its speed follows the poll rate: 0.5 held for 10 polls moves it 40 units.
    // The right stick is not used.
    Vector2& c = gState.mVirtualCursor;
    c.x += lx * 8.0f;
    c.y += ly * 8.0f;
    if (c.x < gState.mMinX)
        c.x = gState.mMinX;
    if (c.y < gState.mMinY)
        c.y = gState.mMinY;
    if (c.x > gState.mMaxX)
        c.x = gState.mMaxX;
    if (c.y > gState.mMaxY)
        c.y = gState.mMaxY;
    // Once the cursor is held at a limit its position stops changing, so no more moves are posted.
    if (c.x != gState.mLastCursorSent.x || c.y != gState.mLastCursorSent.y) {
        gState.mLastCursorSent = c;
        PostAnalog(InputCode::eMouseMove, c.x, c.y);
    }
}

void PostButton(int32_t code, bool pressed) {
    Vector2 n = CursorFractions();
    WeakPointerID* agent = GetAgentAtCursor(0, true);
    if (code == InputCode::eXboxA && pressed) {
        float now = GameTime();
        // A second A press soon enough after the first posts a double click in place of the A
        // press; its release is still posted as usual. Setting the time back to -1 keeps a third
        // quick press from pairing with the first.
        if (!(now - gState.mLastAPressTime > RawInput::kDoublePressSeconds)) {
            PostInputEvent(InputCode::eMouseDoubleLeftButton, InputCode::eReleased, n.x, n.y, agent, -1);
            gState.mLastAPressTime = -1.0f;
            return;
        }
        gState.mLastAPressTime = now;
    }
    PostPlatformInputEvent(code, pressed ? InputCode::ePressed : InputCode::eReleased, n.x, n.y, agent, -1);
}

void PostButtons(const uint8_t (&buttons)[kButtonBytes]) {
    const int32_t* codes = gState.mbLogitech ? kLogitechButtons : kXboxButtons;
    for (int32_t i = 0; i < kButtonBytes; ++i) {
        if (codes[i] == 0 || buttons[i] == gState.mLastButtons[i])
            continue;
        // The byte is stored whatever becomes of the event. A button pressed while input is
        // disabled is therefore not posted again when input is enabled; only its release is.
        PostButton(codes[i], (buttons[i] & 0x80) != 0);
        gState.mLastButtons[i] = buttons[i];
    }
}

bool InSet(uint32_t hat, uint32_t a, uint32_t b, uint32_t c) { return hat == a || hat == b || hat == c; }

// Each direction covers three hat angles, so a diagonal holds two directions. Going from 0 to 4500
// keeps up and presses right; going on to 9000 releases up and keeps right. The centred value is
// in no set, so it releases whatever was held.
void PostHat(uint32_t hat) {
    if (hat == gState.mLastHat)
        return;
    struct Direction {
        int32_t mCode;
        uint32_t mA, mB, mC;
    };
    static constexpr Direction kDirections[] = {
        {InputCode::eXboxUp, 0, 4500, 31500},
        {InputCode::eXboxDown, 13500, 18000, 22500},
        {InputCode::eXboxRight, 4500, 9000, 13500},
        {InputCode::eXboxLeft, 22500, 27000, 31500},
    };
    for (const Direction& d : kDirections) {
        bool was = InSet(gState.mLastHat, d.mA, d.mB, d.mC);
        bool is = InSet(hat, d.mA, d.mB, d.mC);
        if (was == is)
            continue;
        Vector2 n = CursorFractions();
        PostPlatformInputEvent(d.mCode, is ? InputCode::ePressed : InputCode::eReleased, n.x, n.y,
                               GetAgentAtCursor(0, true), -1);
    }
    gState.mLastHat = hat;
}

bool AcceptInto(const NativeControllerDescription& description, void* user) {
    // Each device asked about overwrites the result, so InitJoystick ends up with the flags of the
    // last one asked about.
    RawInput::Acceptance acceptance = RawInput::AcceptController(description);
    *static_cast<RawInput::Acceptance*>(user) = acceptance;
    return acceptance.mbAccept;
}

}  // namespace

RawInput::Acceptance RawInput::AcceptController(const NativeControllerDescription& description) {
    Acceptance result;
    const char* name = description.mpName != nullptr ? description.mpName : "";
    for (const char* xboxName : kXboxNames)
        result.mbXbox = result.mbXbox || ContainsIgnoringCase(name, xboxName);
    // The platform names an Xbox pad differently ("Xbox 360 Controller"); its own
    // identification selects the same.
    result.mbXbox = result.mbXbox || description.mbXboxFamily;
    // The Logitech name counts only for a device that is neither an Xbox pad nor reported as a
    // gamepad. A Logitech pad reported as a gamepad is accepted with both flags false and is read
    // with the Xbox layout.
    if (!result.mbXbox && !description.mbGamepad) {
        result.mbLogitech = ContainsIgnoringCase(name, "Logitech");
        result.mbAccept = result.mbLogitech;
        return result;
    }
    result.mbAccept = true;
    return result;
}

void RawInput::InitJoystick() {
    ShutdownJoystick();
    NativeGameController* device = new NativeGameController();
    if (device == nullptr)
        return;
    Acceptance acceptance;
    if (!device->OpenFirst(&AcceptInto, &acceptance)) {
        delete device;
        return;
    }
    gState.mpDevice = device;
    gState.mbPresent = true;
    gState.mbXbox = acceptance.mbXbox;
    gState.mbLogitech = acceptance.mbLogitech;
}

// Puts the joystick mode, cursor position and limits back to their defaults as well. gpTimer lies
// outside gState and is kept.
void RawInput::ShutdownJoystick() {
    delete gState.mpDevice;
    gState = ControllerState();
}

void RawInput::RegisterMouse() {}

void RawInput::PollJoystick() {
    if (gState.mpDevice == nullptr)
        return;
    NativeControllerState state;
    if (!gState.mpDevice->ReadState(state))
        return;  // detached: nothing this frame; it reads again once it returns
    ProcessControllerState(state);
}

// Uses the layout flags but not the device, so a state can be passed in directly after
// SetControllerLayout.
void RawInput::ProcessControllerState(const NativeControllerState& state) {
    DeviceReading r = ReadingFrom(state);
    float leftX = AxisValue(r.mAxes[0]);
    float leftY = AxisValue(r.mAxes[1]);
    float trigger = 0.0f, rightX = 0.0f, rightY = 0.0f;
    if (gState.mbLogitech) {
        rightX = AxisValue(r.mAxes[2]);
        rightY = AxisValue(r.mAxes[5]);
    } else {
        // The factor is negative because the right trigger lowers the shared axis: fully pulled at
        // 32767 it leaves 1, top byte 0, giving 1, while the left one gives -1. Both pulled
        // equally cancel out.
        trigger = (float(r.mAxes[2] >> 8) * kByteScale - 0.5f) * -2.0f;
        rightX = AxisValue(r.mAxes[3]);
        rightY = AxisValue(r.mAxes[4]);
    }
    // A centred axis of 32768 has top byte 128, which gives about 0.004 and not 0; the dead zones
    // remove that. The trigger has no dead zone and rests at about -0.004.
    PostSticks(trigger, DeadZone(leftX, gState.mLeftDeadZone), DeadZone(leftY, gState.mLeftDeadZone),
               DeadZone(rightX, gState.mRightDeadZone), DeadZone(rightY, gState.mRightDeadZone));
    PostButtons(r.mButtons);
    PostHat(r.mHat);
}

void RawInput::PostMouseMoves() {}

// Stays true while an opened device is detached, since a failed read leaves gState as it is.
bool RawInput::HasJoystick() { return gState.mbPresent; }

bool RawInput::IsJoystickXbox() { return gState.mbPresent && gState.mbXbox; }

bool RawInput::IsLogitechLayout() { return gState.mbLogitech; }

// The last stick values are not updated in cursor mode, so after switching back the first poll
// posts any stick that differs from what joystick mode last posted.
void RawInput::SetJoystickMode(bool on) { gState.mbJoystickMode = on; }

bool RawInput::GetJoystickMode() { return gState.mbJoystickMode; }

// The cursor is not moved here; PostSticks brings it inside the new limits at the next poll in
// cursor mode.
void RawInput::SetCursorLimits(float minX, float minY, float maxX, float maxY) {
    gState.mMinX = minX;
    gState.mMinY = minY;
    gState.mMaxX = maxX;
    gState.mMaxY = maxY;
}

void RawInput::GetCursorLimits(float* pMinX, float* pMinY, float* pMaxX, float* pMaxY) {
    *pMinX = gState.mMinX;
    *pMinY = gState.mMinY;
    *pMaxX = gState.mMaxX;
    *pMaxY = gState.mMaxY;
}

Vector2 RawInput::GetVirtualCursorPos() { return gState.mVirtualCursor; }

// The position is neither clamped nor posted here. The next poll in cursor mode does both, posting
// only if the result differs from the last position sent.
void RawInput::SetVirtualCursorPos(float x, float y) { gState.mVirtualCursor = Vector2(x, y); }

bool RawInput::IsMultiCursorMode() { return false; }

void RawInput::SetMultiCursorMode(bool on) {
    if (on)
        ConsolePrintf("Several mice cannot be told apart on this platform: one cursor only\n");
}

int32_t RawInput::GetMouseCount() { return 0; }

// The timer is not owned and must outlive its use here; null goes back to FrameTimer::Get(). It
// times the double press of A.
void RawInput::SetFrameTimer(FrameTimer* timer) { gpTimer = timer; }

void RawInput::SetControllerLayout(bool present, bool xbox, bool logitech) {
    gState.mbPresent = present;
    gState.mbXbox = xbox;
    gState.mbLogitech = logitech;
}
