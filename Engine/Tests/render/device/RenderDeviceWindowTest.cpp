// The renderer's device and swap chain as the program makes them under a display: the device
// choice takes the Vulkan device, which presents to a window on an X server of the test's own.
#include <gtest/gtest.h>

#include "gpu/vulkan/VulkanDevice.h"
#include "gpu/vulkan/VulkanSurfaceSwapChain.h"
#include "render/device/GpuDeviceChoice.h"
#include "render/device/RenderDevice.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/XvfbServer.h"
#include "window/NativeWindow.h"

// Gives each test a private X server, a shown 160x90 window and the device factory the program
// uses. Tests create the device and swap chain themselves.
class RenderDeviceWindowTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(mServer.Start(800, 600, &why)) << why;
        // The variables must be in place before NativeWindow::Startup, because SDL picks its video
        // driver and display when it initialises.
        mEnvironment.Set("DISPLAY", mServer.GetDisplay());
        mEnvironment.Set("SDL_VIDEODRIVER", "x11");
        mEnvironment.Set("PLAYHOST_GPU", "vulkan");
        mEnvironment.Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");  // see VulkanWindowTest
        mEnvironment.Unset("WAYLAND_DISPLAY");
        // Ends any startup left from earlier in the process, so that the one below happens under
        // the environment just set.
        NativeWindow::Shutdown();
        ASSERT_TRUE(NativeWindow::Startup()) << NativeWindow::GetLastError();
        ASSERT_TRUE(mWindow.Create("Render device window test", NativeRect{0, 0, 160, 90}));
        mWindow.Show();
        RenderDevice::SetDeviceFactory(&GpuDeviceChoice::MakeDevice);
    }
    // Takes things down in reverse order of dependence: the swap chain presents to the window, so
    // the device goes first, then the window, then the window system. The server outlives them all
    // as a member.
    void TearDown() override {
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        mWindow.Destroy();
        NativeWindow::Shutdown();
    }

    // Uses EXPECT because a gtest ASSERT returns without a value and cannot stand in a function
    // that returns one. The device must exist when this is called.
    GpuTextureDesc DescOf(GpuTexture texture) {
        GpuTextureDesc desc;
        EXPECT_TRUE(RenderDevice::GetDevice()->GetTextureDesc(texture, &desc));
        return desc;
    }

    // Members are destroyed in reverse order of declaration, so the server stays first to be the
    // last one stopped.
    XvfbServer mServer;
    ScopedEnvironment mEnvironment;
    NativeWindow mWindow;
};

TEST_F(RenderDeviceWindowTest, ResizesRemakeTheChainWithBackBufferAndDepth) {
    ConsoleCapture console;
    ASSERT_TRUE(RenderDevice::CreateDevice());
    EXPECT_TRUE(console.Contains("presenting to the window"));
    ASSERT_TRUE(RenderDevice::CreateSwapChain(&mWindow, 160, 90));
    // The cast checks that the chain is the one that presents to a window; any other kind gives
    // null and ends the test here.
    auto* swapChain = dynamic_cast<VulkanSurfaceSwapChain*>(RenderDevice::GetSwapChain());
    ASSERT_NE(swapChain, nullptr);
    RenderDevice::Present();
    // Taken after the first present as the baseline, so that the count below covers the resizes
    // alone.
    const uint32_t chains = swapChain->GetSurfaceChainCount();
    const struct {
        // One step up and one step down from 160x90, so both growing and shrinking are covered.
        uint32_t mWidth, mHeight;
    } sizes[] = {{320, 180}, {240, 135}};
    for (const auto& size : sizes) {
        // The window changes first: on X11 a Vulkan surface takes its extent from the window, so a
        // chain remade before this would still have the old size.
        mWindow.SetClientSize(int32_t(size.mWidth), int32_t(size.mHeight));
        RenderDevice::ResizeBackBuffer(size.mWidth, size.mHeight);
        EXPECT_EQ(DescOf(RenderDevice::GetBackBufferTexture()).mWidth, size.mWidth);
        EXPECT_EQ(DescOf(RenderDevice::GetBackBufferTexture()).mHeight, size.mHeight);
        EXPECT_EQ(DescOf(RenderDevice::GetDepthTexture()).mWidth, size.mWidth);
        EXPECT_EQ(DescOf(RenderDevice::GetDepthTexture()).mHeight, size.mHeight);
        RenderDevice::Present();
        EXPECT_EQ(swapChain->GetSurfaceExtent().width, size.mWidth);
    }
    // Each of the two resizes remakes the surface chain exactly once. The presents are the one
    // before the loop plus one per size, 1 + 2 = 3.
    EXPECT_EQ(swapChain->GetSurfaceChainCount(), chains + 2);
    EXPECT_EQ(swapChain->GetPresentCount(), 3u);
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    EXPECT_FALSE(console.Contains("GPU: refused"));
}

TEST_F(RenderDeviceWindowTest, APresentOnALostDeviceRaisesThePendingChange) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(&mWindow, 160, 90));
    RenderDevice::Present();
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    // The static cast relies on SetUp having forced the Vulkan device through PLAYHOST_GPU.
    static_cast<VulkanDevice*>(RenderDevice::GetDevice())->SimulateDeviceLost();
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    // Only the first present is counted; the one on the lost device leaves the count at 1.
    EXPECT_EQ(static_cast<VulkanSurfaceSwapChain*>(RenderDevice::GetSwapChain())->GetPresentCount(), 1u);
}

TEST_F(RenderDeviceWindowTest, DisplayResolutionsAreTheScreens) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(&mWindow, 160, 90));
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayResolutions(&modes);
    // An ASSERT, since the lines below index the first mode.
    ASSERT_GE(modes.GetSize(), 1);
    EXPECT_EQ(modes[0].x, 800.0f);
    EXPECT_EQ(modes[0].y, 600.0f);
    // Both values are read and overwritten. 790x610 is 10 too narrow and 10 too tall for the
    // 800x600 screen, so the nearest mode may be larger in one direction and smaller in the other.
    int32_t width = 790, height = 610;
    RenderDevice::FindNearestDisplayMode(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

// A surface that cannot be made leaves no swap chain, and the console says so.
TEST_F(RenderDeviceWindowTest, ASurfaceThatCannotBeMadeLeavesNoSwapChain) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    NativeWindow never;  // never created: it has no platform window
    ConsoleCapture console;
    EXPECT_FALSE(RenderDevice::CreateSwapChain(&never, 160, 90));
    EXPECT_TRUE(console.Contains("the window's surface cannot be made"));
    EXPECT_TRUE(console.Contains("swap chain (160x90) could not be created"));
    EXPECT_EQ(RenderDevice::GetSwapChain(), nullptr);
}

TEST(GpuDeviceChoiceTest, ReadsTheRequest) {
    const struct {
        const char* mpValue;
        bool mbKnown;
        GpuDeviceChoice::Request mRequest;
    } cases[] = {{nullptr, true, GpuDeviceChoice::Request::eAutomatic},
                 {"", true, GpuDeviceChoice::Request::eAutomatic},
                 {"vulkan", true, GpuDeviceChoice::Request::eVulkan},
                 {"headless", true, GpuDeviceChoice::Request::eHeadless},
                 {"Vulkan", false, GpuDeviceChoice::Request::eAutomatic},
                 {"d3d11", false, GpuDeviceChoice::Request::eAutomatic}};
    for (const auto& c : cases) {
        // Starts at a value that the automatic cases must overwrite. For "d3d11" the call returns
        // false and still changes the request from eVulkan to eAutomatic, so an unknown name
        // leaves a usable choice.
        GpuDeviceChoice::Request request = GpuDeviceChoice::Request::eVulkan;
        EXPECT_EQ(GpuDeviceChoice::ReadRequest(c.mpValue, &request), c.mbKnown) << (c.mpValue ? c.mpValue : "unset");
        EXPECT_EQ(request, c.mRequest) << (c.mpValue ? c.mpValue : "unset");
    }
}

// Without a driver the automatic choice falls back with one line naming what failed; a forced
// Vulkan device does not fall back.
TEST(GpuDeviceChoiceTest, FallsBackWithoutADriver) {
    ScopedEnvironment environment;
    // Points the Vulkan loader at a driver manifest that does not exist, so instance creation
    // fails even on a machine with a working driver. VK_DRIVER_FILES takes precedence over this
    // variable and therefore has to be unset.
    environment.Set("VK_ICD_FILENAMES", "/nonexistent/no-such-driver.json");
    environment.Unset("VK_DRIVER_FILES");
    std::string line;
    std::unique_ptr<GpuDevice> device = GpuDeviceChoice::MakeDevice(GpuDeviceChoice::Request::eAutomatic, &line);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetAdapterInfo().mDescription, "Playhost Headless Adapter");
    // Searching backwards from position 0 can match only at the start, so this checks the line's
    // prefix.
    EXPECT_EQ(line.rfind("GPU: no Vulkan device (vkCreateInstance failed", 0), 0u) << line;
    EXPECT_NE(line.find("drawing on the headless device"), std::string::npos) << line;
    // The same string is passed again and must now hold the message of this call, which returns
    // null instead of a headless device.
    EXPECT_EQ(GpuDeviceChoice::MakeDevice(GpuDeviceChoice::Request::eVulkan, &line), nullptr);
    EXPECT_NE(line.find("PLAYHOST_GPU=vulkan allows no other"), std::string::npos) << line;
    device = GpuDeviceChoice::MakeDevice(GpuDeviceChoice::Request::eHeadless, &line);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(line, "GPU: drawing on the headless device (PLAYHOST_GPU=headless)");
}
