// Game controllers: the acceptance rule, the axes with their dead zone, the trigger, the
// double press of A, the direction pad, the virtual cursor, and a controller of the
// platform's virtual-device driver read through the native layer.
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/AppTestSupport.h"
#include "app/input/InputCodes.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "app/input/RawInput.h"
#include "support/engine/FakeFrameClock.h"
#include "window/NativeGameController.h"
#include "window/NativeWindow.h"

namespace {

using State = NativeControllerState;

struct Posted {
    int32_t mKey;
    int32_t mType;
    float mX;
    float mY;
    bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{" << p.mKey << ", " << p.mType << ", " << p.mX << ", " << p.mY << "}";
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformInputMapper::CreateDefault();
        InputMapper::SetInputEnabled(true);
        RawInput::ShutdownJoystick();
        RawInput::SetControllerLayout(true, true, false);
        RawInput::SetFrameTimer(&mTimer);
        // The first poll reports the centred pad and the resting trigger; start after it.
        Poll(State());
    }
    // Feeds one reading and answers the engine events it queued (and empties the queue).
    std::vector<Posted> Poll(const State& state) {
        RawInput::ProcessControllerState(state);
        return Take();
    }
    std::vector<Posted> Take() {
        std::vector<Posted> out;
        const DCArray<InputMapper::RawEvent>& queue = InputMapper::GetQueuedEvents();
        for (int32_t i = 0; i < queue.GetSize(); ++i)
            out.push_back({queue[i].mKey, queue[i].mType, queue[i].mX, queue[i].mY});
        InputMapper::SetInputEnabled(false);
        InputMapper::UpdateAll();  // discards the queue
        InputMapper::SetInputEnabled(true);
        return out;
    }
    // Advances game time by `ms` (at most 100 ms a frame count).
    void Advance(uint32_t ms) {
        mClock.Advance(ms);
        mTimer.Update();
    }

    apptest::InputStateScope mState;
    FakeFrameClock mClock;
    FrameTimer mTimer{mClock};
};

// A stick value whose top byte is `byte` (0..255) in the device range.
int16_t StickAtByte(int32_t byte) { return int16_t(byte * 256 - 32768); }

float Expected(int32_t byte) {
    float v = (float(byte) * 0.003921569f - 0.5f) * 2.0f;
    const float z = RawInput::kDeadZone;
    return v > z ? (v - z) / (1.0f - z) : (v < -z ? (v + z) / (1.0f - z) : 0.0f);
}

TEST(ControllerAcceptance, ProductNamesAndDeviceKinds) {
    const struct {
        const char* mpName;
        bool mbGamepad;
        bool mbXboxFamily;
        bool mbAccept, mbXbox, mbLogitech;
    } kCases[] = {
        {"Controller (xbox 360 for windows)", false, false, true, true, false},
        {"XUSB Gamepad (Controller)", false, false, true, true, false},
        {"Xbox One For Windows", false, false, true, true, false},
        {"Generic USB Gamepad", true, false, true, false, false},
        {"Logitech Extreme 3D", false, false, true, false, true},
        {"Flight Stick", false, false, false, false, false},
        // What a Linux pad reports: the name differs, the platform's identification selects Xbox.
        {"Xbox 360 Controller", true, true, true, true, false},
        {"PS4 Controller", true, false, true, false, false},
    };
    for (const auto& c : kCases) {
        NativeControllerDescription description;
        description.mpName = c.mpName;
        description.mbGamepad = c.mbGamepad;
        description.mbXboxFamily = c.mbXboxFamily;
        RawInput::Acceptance a = RawInput::AcceptController(description);
        EXPECT_EQ(a.mbAccept, c.mbAccept) << c.mpName;
        EXPECT_EQ(a.mbXbox, c.mbXbox) << c.mpName;
        EXPECT_EQ(a.mbLogitech, c.mbLogitech) << c.mpName;
    }
}

TEST_F(ControllerTest, FirstPollReportsTheCentredPad) {
    RawInput::ShutdownJoystick();
    RawInput::SetControllerLayout(true, true, false);
    std::vector<Posted> first = Poll(State());
    // The resting shared trigger axis reads one step off centre (no dead zone for it), and
    // the hat starts at "up", so the centred pad releases it.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].mKey, InputCode::eTriggerMove);
    EXPECT_EQ(first[1], (Posted{524, 1, 0.0f, 0.0f}));
    EXPECT_TRUE(Poll(State()).empty());  // a resting pad posts nothing
}

TEST_F(ControllerTest, SticksWithDeadZone) {
    State s;
    s.mAxes[State::eLeftX] = int16_t(0.2f * 32767);  // inside the dead zone
    EXPECT_TRUE(Poll(s).empty());
    s.mAxes[State::eLeftX] = 32767;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{1024, 0, 1.0f, -0.0f}}));
    s.mAxes[State::eLeftX] = StickAtByte(191);  // about half way
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{1024, 0, Expected(191), -0.0f}}));
    EXPECT_NEAR(Expected(191), (0.5f - RawInput::kDeadZone) / (1.0f - RawInput::kDeadZone), 0.02f);
    // Up is negative on the device and positive in the event.
    s.mAxes[State::eLeftX] = 0;
    s.mAxes[State::eLeftY] = -32768;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{1024, 0, 0.0f, 1.0f}}));
    s.mAxes[State::eRightX] = -32768;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{1025, 0, -1.0f, -0.0f}}));
    // Right trigger pulled: the shared axis goes to its low end.
    s.mAxes[State::eRightTrigger] = 32767;
    std::vector<Posted> trigger = Poll(s);
    ASSERT_EQ(trigger.size(), 1u);
    EXPECT_EQ(trigger[0].mKey, 1026);
    EXPECT_NEAR(trigger[0].mX, 1.0f, 0.01f);
}

TEST_F(ControllerTest, DoublePressOfA) {
    State s;
    auto press = [&](bool down) {
        s.mButtons[State::eA] = down ? 1 : 0;
        return Poll(s);
    };
    Advance(1000);
    const std::vector<Posted> kDown{{512, 0, 0, 0}, {768, 0, 0, 0}};
    const std::vector<Posted> kUp{{512, 1, 0, 0}, {768, 1, 0, 0}};
    EXPECT_EQ(press(true), kDown);
    EXPECT_EQ(press(false), kUp);
    Advance(100);
    Advance(100);
    EXPECT_EQ(press(true), (std::vector<Posted>{{772, 1, 0, 0}}));  // within 0.35 s
    EXPECT_EQ(press(false), kUp);
    Advance(100);
    EXPECT_EQ(press(true), kDown);  // a third press starts over
    EXPECT_EQ(press(false), kUp);
    Advance(100);
    Advance(100);
    Advance(100);
    Advance(100);
    EXPECT_EQ(press(true), kDown);  // 0.4 s later: an ordinary press
}

TEST_F(ControllerTest, DirectionPadAsHat) {
    State s;
    s.mButtons[State::eDPadUp] = 1;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{524, 0, 0, 0}}));
    s.mButtons[State::eDPadRight] = 1;  // up-right: only right changes
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{526, 0, 0, 0}}));
    s.mButtons[State::eDPadUp] = 0;  // right: up leaves
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{524, 1, 0, 0}}));
    s.mButtons[State::eDPadRight] = 0;
    s.mButtons[State::eDPadDown] = 1;
    s.mButtons[State::eDPadLeft] = 1;  // down-left
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{525, 0, 0, 0}, {526, 1, 0, 0}, {527, 0, 0, 0}}));
}

TEST_F(ControllerTest, ButtonsByLayout) {
    State s;
    s.mButtons[State::eStart] = 1;
    s.mButtons[State::eRightStick] = 1;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{519, 0, 0, 0}, {523, 0, 0, 0}}));
    // The Logitech layout reports its triggers as buttons.
    RawInput::ShutdownJoystick();
    RawInput::SetControllerLayout(true, false, true);
    Poll(State());
    State t;
    t.mAxes[State::eLeftTrigger] = 32767;
    t.mButtons[State::eX] = 1;
    EXPECT_EQ(Poll(t), (std::vector<Posted>{{514, 0, 0, 0}, {520, 0, 0, 0}}));
    EXPECT_TRUE(RawInput::IsLogitechLayout());
    EXPECT_FALSE(RawInput::IsJoystickXbox());
}

TEST_F(ControllerTest, VirtualCursorStopsAtTheLimits) {
    RawInput::SetJoystickMode(false);
    RawInput::SetCursorLimits(0, 0, 660, 960);
    State s;
    // The first poll sends the cursor's start position (nothing was sent yet); at rest
    // nothing follows.
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{784, 0, 640.0f, 480.0f}}));
    EXPECT_TRUE(Poll(s).empty());
    s.mAxes[State::eLeftX] = 32767;
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{784, 0, 648.0f, 480.0f}}));
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{784, 0, 656.0f, 480.0f}}));
    EXPECT_EQ(Poll(s), (std::vector<Posted>{{784, 0, 660.0f, 480.0f}}));
    EXPECT_TRUE(Poll(s).empty());
    EXPECT_EQ(RawInput::GetVirtualCursorPos(), Vector2(660.0f, 480.0f));
}

// The native layer reads a pad of the platform's virtual-device driver through its mapping.
TEST_F(ControllerTest, VirtualDeviceThroughTheNativeLayer) {
    ASSERT_TRUE(NativeWindow::Startup());
    ASSERT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    RawInput::ShutdownJoystick();
    RawInput::InitJoystick();
    EXPECT_TRUE(RawInput::HasJoystick());
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(joystick, nullptr);
    RawInput::PollJoystick();
    Take();
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    RawInput::PollJoystick();
    EXPECT_EQ(Take(), (std::vector<Posted>{{1024, 0, 0.0f, 1.0f}, {513, 0, 0, 0}, {769, 0, 0, 0}}));
    // Detached: polls post nothing.
    RawInput::ShutdownJoystick();
    SDL_JoystickDetachVirtual(device);
}

}  // namespace
