// The Vulkan device presenting to a real window: an X server of the test's own (Xvfb), SDL's
// X11 video driver and Mesa's software Vulkan driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "gpu/vulkan/VulkanSurfaceSwapChain.h"
#include "support/images/ImageComparison.h"
#include "support/host/ScopedEnvironment.h"
#include "support/host/XvfbServer.h"
#include "window/NativeWindow.h"
#include "window/VulkanWindowHost.h"

// DisplayModesListTheScreen looks for exactly this size among the reported modes.
constexpr int kVulkanWindowScreenWidth = 1024;
constexpr int kVulkanWindowScreenHeight = 768;
// Both sides are even, so the quadrant test splits the window into exact halves of 48 and 32
// pixels.
constexpr int kVulkanWindowWidth = 96;
constexpr int kVulkanWindowHeight = 64;

// The X server, SDL on it and one Vulkan device presenting to one window, for the whole suite.
class VulkanWindowTest : public ::testing::Test {
protected:
    // Failures are stored in sStartError rather than asserted here, and SetUp then reports them in
    // each test. An early return leaves the later pointers null.
    static void SetUpTestSuite() {
        sServer = new XvfbServer;
        sEnvironment = new ScopedEnvironment;
        std::string why;
        if (!sServer->Start(kVulkanWindowScreenWidth, kVulkanWindowScreenHeight, &why)) {
            sStartError = why;
            return;
        }
        // The variables have to be in place before NativeWindow::Startup, because SDL picks its
        // video driver and display when video starts.
        sEnvironment->Set("DISPLAY", sServer->GetDisplay());
        sEnvironment->Set("SDL_VIDEODRIVER", "x11");
        sEnvironment->Unset("WAYLAND_DISPLAY");
        sEnvironment->Unset("PLAYHOST_GPU");
        // No session bus: SDL's video start would connect to it, and the bus library keeps a
        // buffer only its own shutdown frees, which SDL never calls.
        sEnvironment->Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // A window layer left running by earlier tests would still be tied to the previous
        // environment, so it is shut down before the new start.
        NativeWindow::Shutdown();
        if (!NativeWindow::Startup()) {
            sStartError = std::string("the window layer does not start on Xvfb: ") + NativeWindow::GetLastError();
            return;
        }
        sHost = VulkanWindowHost::Get();
        if (sHost == nullptr) {
            sStartError = "the window layer on Xvfb has no Vulkan host";
            return;
        }
        sWindow = new NativeWindow;
        if (!sWindow->Create("Vulkan window test", NativeRect{0, 0, kVulkanWindowWidth, kVulkanWindowHeight})) {
            sStartError = std::string("no window: ") + NativeWindow::GetLastError();
            return;
        }
        sWindow->Show();
        VulkanDeviceOptions options;
        options.mpWindowHost = sHost;
        // The suite takes ownership from the unique_ptr; TearDownTestSuite deletes the device.
        sDevice = CreateVulkanGpuDevice(&why, options).release();
        if (sDevice == nullptr) {
            sStartError = "no Vulkan device: " + why;
            return;
        }
        // The log is a static object, so the address given to the device stays valid for as long
        // as the device lives.
        sDevice->SetMessageCallback(&GpuMessageLog::Receive, &sLog);
    }

    // Teardown runs in reverse order of construction: the device goes before the window it
    // presents to, the window before the window layer, and the X server last. Deleting a null
    // pointer does nothing, so this also works after a start that stopped halfway. sHost was
    // obtained, not created, and is only cleared.
    static void TearDownTestSuite() {
        delete sDevice;
        delete sWindow;
        NativeWindow::Shutdown();
        delete sEnvironment;
        delete sServer;
        sDevice = nullptr;
        sWindow = nullptr;
        sHost = nullptr;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, but TearDown still runs,
        // hence its null check.
        ASSERT_TRUE(sStartError.empty()) << sStartError;
        // The tests share one window, and the resize test leaves it at 320x200. Visibility and
        // size are restored before the swap chain takes its dimensions from the client area.
        sWindow->Show();
        sWindow->SetClientSize(kVulkanWindowWidth, kVulkanWindowHeight);
        mpSwapChain = MakeSwapChain(*sDevice, *sWindow);
        ASSERT_NE(mpSwapChain, nullptr) << (sLog.mLines.empty() ? "" : sLog.mLines.back());
        // Messages from creating the swap chain are dropped, so a test that checks for an empty
        // log judges its own calls.
        sLog.mLines.clear();
    }

    void TearDown() override {
        if (mpSwapChain != nullptr)
            mpSwapChain->Release();
    }

    // Gives null if the device returned another kind of swap chain, such as the offscreen one. The
    // caller releases the result.
    static VulkanSurfaceSwapChain* MakeSwapChain(GpuDevice& device, NativeWindow& window) {
        GpuSwapChainDesc desc;
        desc.mpNativeWindow = &window;
        desc.mWidth = uint32_t(window.GetClientRect().Width());
        desc.mHeight = uint32_t(window.GetClientRect().Height());
        return dynamic_cast<VulkanSurfaceSwapChain*>(device.CreateSwapChain(desc));
    }

    // Clears the back buffer to one colour.
    void ClearBackBuffer(const float color[4]) {
        GpuTexture back = mpSwapChain->GetBackBuffer();
        GpuTargetView target = sDevice->CreateTargetView(back, nullptr);
        sDevice->GetImmediateContext()->ClearTarget(target, color);
        // The view and the back buffer reference are both given back on every call; GetBackBuffer
        // is asked again each time, so no handle is kept across a resize.
        sDevice->Release(target);
        sDevice->Release(back);
    }

    GpuTextureDesc BackBufferDesc() {
        GpuTexture back = mpSwapChain->GetBackBuffer();
        GpuTextureDesc desc;
        sDevice->GetTextureDesc(back, &desc);
        sDevice->Release(back);
        return desc;
    }

    static XvfbServer* sServer;
    static ScopedEnvironment* sEnvironment;
    // Empty means that the suite started; SetUp tests this before touching the other statics.
    static std::string sStartError;
    static VulkanWindowHost* sHost;
    static NativeWindow* sWindow;
    static GpuDevice* sDevice;
    static GpuMessageLog sLog;
    // Made anew for each test, which is why tests can expect absolute present counts such as 60 or
    // 1.
    VulkanSurfaceSwapChain* mpSwapChain = nullptr;
};

XvfbServer* VulkanWindowTest::sServer = nullptr;
ScopedEnvironment* VulkanWindowTest::sEnvironment = nullptr;
std::string VulkanWindowTest::sStartError;
VulkanWindowHost* VulkanWindowTest::sHost = nullptr;
NativeWindow* VulkanWindowTest::sWindow = nullptr;
GpuDevice* VulkanWindowTest::sDevice = nullptr;
GpuMessageLog VulkanWindowTest::sLog;

TEST_F(VulkanWindowTest, PresentsSixtyFramesWithoutMessages) {
    for (int frame = 0; frame < 60; ++frame) {
        // Shade runs from 0 to 59/60, so successive frames differ; frame 30 clears to (0.5, 0.25,
        // 0.5, 1).
        const float shade = float(frame) / 60.0f;
        const float color[4] = {shade, 0.25f, 1.0f - shade, 1.0f};
        ClearBackBuffer(color);
        // The sync interval alternates between 0 and 1, so the run also covers switching between
        // them on every frame.
        ASSERT_EQ(mpSwapChain->Present(frame % 2), GpuResult::eOk) << "frame " << frame;
    }
    EXPECT_EQ(mpSwapChain->GetPresentCount(), 60u);
    EXPECT_EQ(mpSwapChain->GetSkippedPresentCount(), 0u);
    EXPECT_EQ(mpSwapChain->GetSurfaceFormat(), VK_FORMAT_B8G8R8A8_UNORM);
    // The streamed part of a gtest assertion is evaluated only on failure, so front() is not
    // called on an empty log.
    EXPECT_TRUE(sLog.mLines.empty()) << sLog.mLines.front();
}

TEST_F(VulkanWindowTest, SyncIntervalChoosesThePresentMode) {
    ASSERT_EQ(mpSwapChain->Present(1), GpuResult::eOk);
    EXPECT_EQ(mpSwapChain->GetPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
    ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
    // Which mode serves interval 0 depends on what the driver offers, so the test only rules out
    // FIFO, the mode that waits for vertical blank.
    EXPECT_NE(mpSwapChain->GetPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_TRUE(sLog.mLines.empty()) << sLog.mLines.front();
}

TEST_F(VulkanWindowTest, ResizesRemakeTheChainAndFollowTheWindow) {
    ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
    // The baseline is taken after a first present, so that only chains made by the resizes below
    // add to it.
    const uint32_t chains = mpSwapChain->GetSurfaceChainCount();
    const struct {
        int mWidth, mHeight;
    } sizes[] = {{200, 150}, {320, 200}};
    for (const auto& size : sizes) {
        sWindow->SetClientSize(size.mWidth, size.mHeight);
        // Zero for both sides means the window's current client size, as the back buffer checks
        // below confirm.
        ASSERT_EQ(mpSwapChain->ResizeBuffers(0, 0), GpuResult::eOk);
        const GpuTextureDesc back = BackBufferDesc();
        EXPECT_EQ(back.mWidth, uint32_t(size.mWidth));
        EXPECT_EQ(back.mHeight, uint32_t(size.mHeight));
        ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
        EXPECT_EQ(mpSwapChain->GetSurfaceExtent().width, uint32_t(size.mWidth));
        EXPECT_EQ(mpSwapChain->GetSurfaceExtent().height, uint32_t(size.mHeight));
    }
    // One new chain for each of the two sizes: the present that follows a resize must not cause
    // another rebuild.
    EXPECT_EQ(mpSwapChain->GetSurfaceChainCount(), chains + 2);
    EXPECT_TRUE(sLog.mLines.empty()) << sLog.mLines.front();
}

TEST_F(VulkanWindowTest, TheBlitKeepsTheQuadrantsColours) {
    // Four quadrants in the back buffer (red, green / blue, white): a blit that kept the
    // back buffer's byte order on the BGRA surface would swap red and blue.
    const uint32_t width = kVulkanWindowWidth, height = kVulkanWindowHeight;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            static const uint8_t kQuadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
            // The row half adds 2 and the column half adds 1. Pixel (50, 40) gives 2 + 1 = 3,
            // white; pixel (50, 10) gives 1, green.
            const uint8_t* color = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            // Four bytes per pixel in tightly packed rows: pixel (50, 40) starts at (40 * 96 + 50)
            // * 4 = 15560. The upload below passes the matching row pitch of width * 4, or 384
            // bytes.
            std::copy(color, color + 4, &pixels[(size_t(y) * width + x) * 4]);
        }
    GpuTexture back = mpSwapChain->GetBackBuffer();
    sDevice->GetImmediateContext()->UpdateSubresource(back, 0, nullptr, pixels.data(), width * 4, 0);
    sDevice->Release(back);
    // Capture is switched on before the present whose image is read back.
    mpSwapChain->SetCapture(true);
    ASSERT_EQ(mpSwapChain->Present(1), GpuResult::eOk);
    RgbaImage image;
    ASSERT_TRUE(mpSwapChain->ReadCapturedImage(&image.mPixels, &image.mWidth, &image.mHeight));
    ASSERT_EQ(image.mWidth, width);
    ASSERT_EQ(image.mHeight, height);
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "window-quadrants", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
    EXPECT_TRUE(sLog.mLines.empty()) << sLog.mLines.front();
}

TEST_F(VulkanWindowTest, AWindowThatShowsNothingSkipsThePresent) {
    ASSERT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
    // Without a window manager on Xvfb nothing minimises a window; a hidden one has no
    // drawable either.
    sWindow->Hide();
    // A skipped present still answers eOk; it shows up in the skipped count, while the present
    // count stays at 1.
    EXPECT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
    EXPECT_EQ(mpSwapChain->GetSkippedPresentCount(), 1u);
    EXPECT_EQ(mpSwapChain->GetPresentCount(), 1u);
    sWindow->Show();
    // The same swap chain presents again once the window is back, without being recreated or
    // resized by the caller.
    EXPECT_EQ(mpSwapChain->Present(0), GpuResult::eOk);
    EXPECT_EQ(mpSwapChain->GetPresentCount(), 2u);
    EXPECT_TRUE(sLog.mLines.empty()) << sLog.mLines.front();
}

TEST_F(VulkanWindowTest, DisplayModesListTheScreen) {
    std::vector<GpuDisplayMode> modes;
    ASSERT_TRUE(mpSwapChain->GetDisplayModes(GpuFormat::eBGRA8_UNorm, &modes));
    // Other modes may be listed too; one entry with the X server's screen size is enough.
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [](const GpuDisplayMode& mode) {
        return mode.mWidth == uint32_t(kVulkanWindowScreenWidth) && mode.mHeight == uint32_t(kVulkanWindowScreenHeight);
    }));
}

TEST_F(VulkanWindowTest, APresentAfterTheDeviceIsLostOnlyAnswersRemoved) {
    // A device of its own on a window of its own: the suite's device stays alive.
    NativeWindow window;
    ASSERT_TRUE(window.Create("Lost device", NativeRect{0, 0, 64, 64}));
    window.Show();
    VulkanDeviceOptions options;
    options.mpWindowHost = sHost;
    std::string why;
    // Declared after the window, so it is destroyed before the window it presents to.
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why, options);
    ASSERT_NE(device, nullptr) << why;
    VulkanSurfaceSwapChain* swapChain = MakeSwapChain(*device, window);
    ASSERT_NE(swapChain, nullptr);
    ASSERT_EQ(swapChain->Present(0), GpuResult::eOk);
    static_cast<VulkanDevice&>(*device).SimulateDeviceLost();
    EXPECT_EQ(swapChain->Present(0), GpuResult::eDeviceRemoved);
    // The first present is the one counted. The refused one adds to neither count, unlike a
    // present to a hidden window, which counts as skipped.
    EXPECT_EQ(swapChain->GetPresentCount(), 1u);
    EXPECT_EQ(swapChain->GetSkippedPresentCount(), 0u);
    // The swap chain is released while its device still exists.
    swapChain->Release();
}

// Without a window host (no display, SDL's dummy driver) a window gets the offscreen swap chain.
TEST(VulkanWindowlessTest, AWindowWithoutHostDrawsOffscreen) {
    std::string why;
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why);
    ASSERT_NE(device, nullptr) << why;
    // Any non-null address will do as the handle. It points to a plain int, so this path must not
    // use it as a NativeWindow.
    int notAWindow = 0;
    GpuSwapChainDesc desc;
    desc.mpNativeWindow = &notAWindow;
    desc.mWidth = 32;
    desc.mHeight = 16;
    GpuSwapChain* swapChain = device->CreateSwapChain(desc);
    ASSERT_NE(swapChain, nullptr);
    // A null cast result on a non-null swap chain shows that the device chose a type other than
    // the surface one.
    EXPECT_EQ(dynamic_cast<VulkanSurfaceSwapChain*>(swapChain), nullptr);
    EXPECT_EQ(swapChain->Present(1), GpuResult::eOk);
    swapChain->Release();
}
