#pragma once
// Game controllers through the platform's game-controller service (SDL2's game-controller API
// with its mapping database): every supported pad reads as one standard layout of two sticks,
// two analog triggers, a direction pad and fifteen buttons, whatever the device. Mappings of
// further pads come from the platform's built-in database, the SDL_GAMECONTROLLERCONFIG
// environment variable or AddMappings.
//
// Main thread only. NativeWindow::Startup starts the service when the window layer runs on
// SDL; headless, no controller is ever found.
#include <cstdint>

// What the layer knows of an attached controller before it is opened.
struct NativeControllerDescription {
    const char* mpName = "";      // the product name the platform reports
    bool mbGamepad = false;       // mapped onto the standard pad layout
    bool mbXboxFamily = false;    // the platform identifies an Xbox 360 or Xbox One pad
    int32_t mDeviceIndex = -1;
};

struct NativeControllerState {
    enum Axis : int32_t { eLeftX, eLeftY, eRightX, eRightY, eLeftTrigger, eRightTrigger, kAxisCount };
    enum Button : int32_t {
        eA, eB, eX, eY, eBack, eGuide, eStart, eLeftStick, eRightStick, eLeftShoulder, eRightShoulder,
        eDPadUp, eDPadDown, eDPadLeft, eDPadRight, kButtonCount
    };
    // Sticks -32768..32767 (down and right positive), triggers 0..32767.
    int16_t mAxes[kAxisCount] = {};
    // 1 pressed, 0 released.
    uint8_t mButtons[kButtonCount] = {};
};

class NativeGameController {
public:
    // Decides whether a described controller is taken; `user` is passed through.
    using AcceptFunction = bool (*)(const NativeControllerDescription& description, void* user);

    NativeGameController() = default;
    ~NativeGameController();
    NativeGameController(const NativeGameController&) = delete;
    NativeGameController& operator=(const NativeGameController&) = delete;

    // Describes the attached controllers in order and opens the first that `accept` takes.
    // False when none is taken or it cannot be opened.
    bool OpenFirst(AcceptFunction accept, void* user);
    void Close();
    bool IsOpen() const { return mpController != nullptr; }

    // Updates the platform's controller state and reads it. False when no controller is open
    // or it is detached (it reads again once it returns).
    bool ReadState(NativeControllerState& pOutState);

    // Adds controller mappings in the platform's text form (one per line). Answers how many
    // were added; -1 on a malformed text; 0 while the layer has not run on SDL (no controller
    // service, nothing to map).
    static int32_t AddMappings(const char* mappingText);

private:
    void* mpController = nullptr;
};
