#include "window/WindowSystem.h"

#include <cstdlib>

#include "window/HeadlessWindowSystem.h"
#include "window/SdlWindowSystem.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool WindowSystem::WantsSdl() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER"); }

WindowSystem& WindowSystem::Choose() {
    // Without a display SDL would only stand in with a driver that shows nothing; the
    // headless system does the same without loading SDL and the libraries it links.
    if (WantsSdl())
        return SdlWindowSystem::Get();
    return HeadlessWindowSystem::Get();
}
