// The Vulkan window host exists only where SDL presents with Vulkan: neither the headless
// window system nor SDL's dummy driver has one, and windows there are made as before. Each
// case runs in a child process, so this runner never loads SDL itself. (Presenting through
// the host on a real X server: tests_gpu, VulkanWindowTest.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "window/NativeWindow.h"
#include "window/VulkanWindowHost.h"

namespace {

// Exits 0 when the layer started without a host and made a window, 1 with a host, 2 when the
// start or the window failed.
[[noreturn]] void StartWithoutDisplay(const char* videoDriver) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (videoDriver != nullptr)
        setenv("SDL_VIDEODRIVER", videoDriver, 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    NativeWindow window;
    if (!NativeWindow::Startup() || !window.Create("Game Window", NativeRect{0, 0, 64, 64}))
        std::_Exit(2);
    std::_Exit(VulkanWindowHost::Get() != nullptr ? 1 : 0);
}

}  // namespace

TEST(VulkanWindowHostChoice, NoHostWithoutADisplay) {
    for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + (driver != nullptr ? driver : "(unset)"));
        EXPECT_EXIT(StartWithoutDisplay(driver), ::testing::ExitedWithCode(0), "");
    }
}
