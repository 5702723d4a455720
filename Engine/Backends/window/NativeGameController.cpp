/*
 * Reads one game controller through the SDL library that Sdl() returns. OpenFirst offers each
 * joystick to the caller's accept function and keeps the SDL handle of the one taken; ReadState
 * refreshes SDL's state and copies it out through two index tables; Close gives the handle back.
 * OpenFirst and AddMappings cope with SDL being absent, while Close and ReadState rely on it once
 * a handle exists.
 */
#include "window/NativeGameController.h"

#include <cstring>

#include "window/SdlLibrary.h"

namespace {

SDL_GameController* AsController(void* controller) { return static_cast<SDL_GameController*>(controller); }

// The order must match NativeControllerState::Axis, because ReadState uses one index for both:
// eLeftTrigger is 4, and kAxes[4] is the left trigger. A missing entry would still compile and
// become 0, which SDL takes for the left stick's X.
constexpr SDL_GameControllerAxis kAxes[NativeControllerState::kAxisCount] = {
    SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// Paired by index with NativeControllerState::Button in the same way, so a change to either order
// needs the other changed too.
constexpr SDL_GameControllerButton kButtons[NativeControllerState::kButtonCount] = {
    SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

// SDL when the window layer runs on it; null when it runs headless (no controller is ever
// found then) or SDL was never loaded.
const SdlLibrary* Sdl() { return SdlLibrary::GetIfLoaded(); }

bool IsXboxType(SDL_GameControllerType type) {
    return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

}  // namespace

NativeGameController::~NativeGameController() { Close(); }

bool NativeGameController::OpenFirst(AcceptFunction accept, void* user) {
    // The pad held before is given up even when no new one is taken.
    Close();
    const SdlLibrary* sdl = Sdl();
    if (sdl == nullptr || sdl->SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
        return false;
    int count = sdl->SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        NativeControllerDescription description;
        const char* name = sdl->SDL_JoystickNameForIndex(i);
        description.mpName = name != nullptr ? name : "";
        description.mbGamepad = sdl->SDL_IsGameController(i) == SDL_TRUE;
        description.mbXboxFamily = description.mbGamepad && IsXboxType(sdl->SDL_GameControllerTypeForIndex(i));
        description.mDeviceIndex = i;
        // The first accepted device ends the search: if it is unmapped or fails to open, the
        // answer is false and later devices are not tried.
        if (!accept(description, user))
            continue;
        // Only pads mapped onto the standard layout can be read.
        if (!description.mbGamepad)
            return false;
        mpController = sdl->SDL_GameControllerOpen(i);
        return mpController != nullptr;
    }
    return false;
}

void NativeGameController::Close() {
    // A controller is open only while SDL runs, so the library is there to close it.
    if (mpController != nullptr)
        Sdl()->SDL_GameControllerClose(AsController(mpController));
    // Clearing the handle makes a further Close, such as the destructor's, do nothing.
    mpController = nullptr;
}

bool NativeGameController::ReadState(NativeControllerState& pOutState) {
    if (mpController == nullptr)
        return false;
    const SdlLibrary* sdl = Sdl();
    sdl->SDL_GameControllerUpdate();
    SDL_GameController* controller = AsController(mpController);
    // The handle stays open here, so IsOpen remains true, and pOutState is left as it was.
    if (sdl->SDL_GameControllerGetAttached(controller) != SDL_TRUE)
        return false;
    for (int32_t a = 0; a < NativeControllerState::kAxisCount; ++a)
        pOutState.mAxes[a] = sdl->SDL_GameControllerGetAxis(controller, kAxes[a]);
    for (int32_t b = 0; b < NativeControllerState::kButtonCount; ++b)
        pOutState.mButtons[b] = sdl->SDL_GameControllerGetButton(controller, kButtons[b]) != 0 ? 1 : 0;
    return true;
}

int32_t NativeGameController::AddMappings(const char* mappingText) {
    if (mappingText == nullptr)
        return -1;
    const SdlLibrary* sdl = Sdl();
    if (sdl == nullptr)
        return 0;
    // SDL reads the text in place, so it must stay valid until this call returns; the 1 below
    // makes SDL free rw.
    SDL_RWops* rw = sdl->SDL_RWFromConstMem(mappingText, int(std::strlen(mappingText)));
    return rw != nullptr ? sdl->SDL_GameControllerAddMappingsFromRW(rw, 1) : -1;
}
