#pragma once
// An idle handler of the main loop that ends it once the engine has run a given number of
// frames since Start (the --frames option; tests).
#include <cstdint>

#include "app/window/MessageLoop.h"

class FrameLimit final : public IdleHandler {
public:
    // Registers with the message loop; quits after `frames` frames counted from now.
    void Start(int32_t frames);
    // Unregisters.
    void Stop();
    void OnIdle() override;

    bool HasPostedQuit() const { return mbPosted; }

private:
    int32_t mFirstFrame = 0;
    int32_t mFrames = 0;
    bool mbPosted = false;
    bool mbRegistered = false;
};
