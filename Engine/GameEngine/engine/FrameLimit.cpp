/*
 * Remembers the frame count at the start and, on the first idle pass that meets a limit, raises
 * the engine's quit flag once.
 */
#include "engine/FrameLimit.h"

#include "engine/GameEngine.h"
#include "core/time/FrameTimer.h"

void FrameLimit::Start(int32_t frames, bool (*pCapturesPending)()) {
    mFirstFrame = FrameTimer::Get().GetFrameCount();
    mFrames = frames;
    mpCapturesPending = pCapturesPending;
    mbPosted = false;
    if (!mbRegistered)
        MessageLoop::Get().AddIdleHandler(this);
    mbRegistered = true;
}

void FrameLimit::Stop() {
    if (mbRegistered)
        MessageLoop::Get().RemoveIdleHandler(this);
    mbRegistered = false;
}

void FrameLimit::OnIdle() {
    if (mbPosted)
        return;
    // Started at frame 100 with a limit of 5, this turns true at 105; a limit of 0 leaves only the
    // capture test.
    const bool limitReached = mFrames > 0 && FrameTimer::Get().GetFrameCount() - mFirstFrame >= mFrames;
    if (!limitReached && !(mpCapturesPending != nullptr && !mpCapturesPending()))
        return;
    // The quit flag, not the quit message: the loop ends after this pass, before another frame.
    mbPosted = true;
    GameEngine::SetQuitRequested(true);
}
