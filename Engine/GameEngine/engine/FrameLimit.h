#pragma once
// An idle handler of the main loop that ends it once the engine has run a given number of
// frames since Start (the --frames option; tests), or once every frame capture asked for is
// written (--quit-after-captures).
#include <cstdint>

#include "app/window/MessageLoop.h"

class FrameLimit final : public IdleHandler {
public:
    // Registers with the message loop; quits after `frames` frames counted from now.
    // `frames` 0: no limit of frames. `pCapturesPending` (the program's frame captures): also
    // quits once it answers false.
    void Start(int32_t frames, bool (*pCapturesPending)() = nullptr);
    // Unregisters.
    void Stop();
    void OnIdle() override;

    bool HasPostedQuit() const { return mbPosted; }

private:
    int32_t mFirstFrame = 0;
    int32_t mFrames = 0;
    bool (*mpCapturesPending)() = nullptr;
    bool mbPosted = false;
    bool mbRegistered = false;
};
