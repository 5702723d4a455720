/*
 * Default behaviour for running without a window system: making the window only sets the flag that
 * the window queries read, and polling finds nothing. Get chooses the layer at each call, so a
 * newly installed one is used from the next call on.
 */
#include "app/window/PlatformLayer.h"

#include <cstdio>

#include "os/threads/ThreadYield.h"

namespace {

PlatformLayer* spInstalled = nullptr;

}  // namespace

bool PlatformLayer::CreateGameWindow() {
    mbHasWindow = true;
    return true;
}

void PlatformLayer::DestroyGameWindow() {
    mbHasWindow = false;
}

void PlatformLayer::ShowGameWindow() {}

bool PlatformLayer::PollMessage(AppMessage*) {
    return false;
}

// No message source can end the wait early, so it is a plain sleep.
void PlatformLayer::WaitForMessage(uint32_t milliseconds) {
    SleepMilliseconds(milliseconds);
}

void PlatformLayer::DispatchMessage(const AppMessage&) {}

void PlatformLayer::ShowMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
}

bool PlatformLayer::GetCursorNormalizedPos(float*, float*) {
    return false;
}

void PlatformLayer::SetSystemCursorVisible(bool) {}

PlatformLayer& PlatformLayer::Get() {
    static PlatformLayer sHeadless;
    return spInstalled != nullptr ? *spInstalled : sHeadless;
}

void PlatformLayer::Install(PlatformLayer* layer) {
    spInstalled = layer;
}
