// Which window system the layer starts on, by the environment: SDL for a display or a video
// driver asked for by name, the headless system (SDL never loaded) otherwise. Each case starts
// the layer in a child process, so this runner never loads SDL itself. And SDL missing or
// incomplete: a clean failure that names it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "window/NativeWindow.h"
#include "window/SdlLibrary.h"

namespace {

struct ChoiceCase {
    const char* mpDisplay;  // null: unset
    const char* mpWaylandDisplay;
    const char* mpVideoDriver;
    bool mbSdl;
};

void SetOrUnset(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Exits 1 when starting the layer loaded SDL, 0 when it did not (2 when a headless start failed).
[[noreturn]] void StartAndReport(const ChoiceCase& c) {
    SetOrUnset("DISPLAY", c.mpDisplay);
    SetOrUnset("WAYLAND_DISPLAY", c.mpWaylandDisplay);
    SetOrUnset("SDL_VIDEODRIVER", c.mpVideoDriver);
    const bool started = NativeWindow::Startup();
    void* sdl = dlopen(SdlLibrary::kFileName, RTLD_NOW | RTLD_NOLOAD);
    const bool loaded = sdl != nullptr && SdlLibrary::GetIfLoaded() != nullptr;
    std::_Exit(loaded ? 1 : (started ? 0 : 2));
}

TEST(WindowSystemChoice, FollowsTheEnvironment) {
    const ChoiceCase cases[] = {
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},  // empty counts as unset
        {nullptr, nullptr, "dummy", true},
        {":99", nullptr, nullptr, true},
        {nullptr, "wayland-99", nullptr, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.mpDisplay ? c.mpDisplay : "(unset)") + " WAYLAND_DISPLAY=" +
                     (c.mpWaylandDisplay ? c.mpWaylandDisplay : "(unset)") +
                     " SDL_VIDEODRIVER=" + (c.mpVideoDriver ? c.mpVideoDriver : "(unset)"));
        EXPECT_EXIT(StartAndReport(c), ::testing::ExitedWithCode(c.mbSdl ? 1 : 0), "");
    }
}

TEST(SdlLibraryLoad, MissingOrIncompleteLibraryFailsCleanly) {
    {  // No such library.
        SdlLibrary library;
        std::string error;
        EXPECT_FALSE(SdlLibrary::Load("libplayhost-no-such-sdl.so.0", library, error));
        EXPECT_NE(error.find("libplayhost-no-such-sdl.so.0 cannot be loaded ("), std::string::npos) << error;
        EXPECT_EQ(library.SDL_GetError, nullptr);
    }
    {  // A library without SDL's functions: the first one missing is named, nothing is kept.
        SdlLibrary library;
        std::string error;
        EXPECT_FALSE(SdlLibrary::Load("libc.so.6", library, error));
        EXPECT_EQ(error, "libc.so.6 lacks SDL_GetError (SDL 2.0.18 or later is needed)");
        EXPECT_EQ(library.SDL_CreateWindow, nullptr);
    }
    EXPECT_EQ(SdlLibrary::GetIfLoaded(), nullptr);
    EXPECT_STREQ(SdlLibrary::GetLoadError(), "");
}

}  // namespace
