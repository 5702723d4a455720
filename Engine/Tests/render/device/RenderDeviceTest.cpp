/*
 * Runs RenderDevice's static interface against a headless GPU device, from creation through swap
 * chain, resize and present to shutdown. CreateDevice calls the factory the fixture installed,
 * which builds the device from sOptions and leaves its address in spDevice. Through that pointer
 * the tests make chosen creations or presents fail and inspect live objects, while outcomes are
 * read from RenderDevice and the captured console. RenderDevice is shared by all tests, so the
 * fixture shuts it down after each one.
 */
#include <gtest/gtest.h>

#include "gpu/HeadlessDevice.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The headless device each test's factory made last, to drive it from the test.
HeadlessDevice* spDevice = nullptr;
// Read when the factory runs, so a test has to fill it before RenderDevice::CreateDevice; later
// changes do not reach that device.
HeadlessDeviceOptions sOptions;

// The caller gets ownership; spDevice only observes and dangles once RenderDevice has let the
// device go.
std::unique_ptr<GpuDevice> MakeTestDevice() {
    auto device = std::make_unique<HeadlessDevice>(sOptions);
    spDevice = device.get();
    return device;
}

class RenderDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        sOptions = {};
        RenderDevice::SetDeviceFactory(&MakeTestDevice);
    }
    // The device goes while its factory is still installed, and spDevice is cleared last so that
    // no pointer to a dead device reaches the next test.
    void TearDown() override {
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        spDevice = nullptr;
    }
};

}  // namespace

TEST_F(RenderDeviceTest, CreatesTheHeadlessDeviceAndClassifiesItsAdapter) {
    sOptions.mAdapter = {"NVIDIA GeForce GTX 650M", kGpuVendorId_NVIDIA, 0x0FD5, 1ull << 30, false};
    ASSERT_TRUE(RenderDevice::CreateDevice());
    EXPECT_TRUE(RenderDevice::CreateDevice());  // once per run
    EXPECT_EQ(RenderDevice::GetGPUClass(), 45);
    EXPECT_EQ(RenderDevice::GetGPUVendor(), eGPUVendor_NVIDIA);
    EXPECT_STREQ(RenderDevice::GetAdapterName(), "NVIDIA GeForce GTX 650M");
    ASSERT_NE(RenderDevice::GetContext(), nullptr);
}

TEST_F(RenderDeviceTest, DeviceThatCannotBeCreatedIsReported) {
    // Replaces the fixture's factory, so MakeTestDevice never runs and spDevice stays null in this
    // test.
    RenderDevice::SetDeviceFactory([]() -> std::unique_ptr<GpuDevice> { return nullptr; });
    ConsoleCapture console;
    EXPECT_FALSE(RenderDevice::CreateDevice());
    EXPECT_TRUE(console.Contains("DirectX Error"));
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
    EXPECT_FALSE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
}

TEST_F(RenderDeviceTest, SwapChainWithBackBufferAndDepth) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    { // Creation is checked: a failure leaves no swap chain and says so.
        // Counting starts at this call: 1 is the swap chain itself, so nothing else has been made
        // when the failure comes.
        spDevice->FailNthCreation(1);
        ConsoleCapture console;
        EXPECT_FALSE(RenderDevice::CreateSwapChain(nullptr, 640, 360));
        EXPECT_TRUE(console.Contains("swap chain (640x360) could not be created"));
        EXPECT_EQ(RenderDevice::GetSwapChain(), nullptr);
        EXPECT_EQ(RenderDevice::GetCapabilitySet(), 0u);
    }
    { // The depth texture fails: nothing is kept.
        spDevice->FailNthCreation(4);  // swap chain, fence, target view, then the depth texture
        ConsoleCapture console;
        EXPECT_FALSE(RenderDevice::CreateSwapChain(nullptr, 640, 360));
        EXPECT_TRUE(console.Contains("back buffer of the swap chain could not be made"));
        // The back buffer already existed when the depth texture failed, so zero textures proves
        // it was released too. A chain left behind would make the next CreateSwapChain return
        // early as if it had succeeded.
        EXPECT_EQ(spDevice->GetLiveObjectCount(GpuObjectKind::eTexture), 0);
        EXPECT_EQ(spDevice->GetLiveObjectCount(GpuObjectKind::eSwapChain), 0);
    }
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 640, 360));
    EXPECT_TRUE(RenderDevice::CreateSwapChain(nullptr, 10, 10));  // one exists: nothing happens
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 640u);
    GpuTextureDesc depth;
    ASSERT_TRUE(spDevice->GetTextureDesc(RenderDevice::GetDepthTexture(), &depth));
    EXPECT_EQ(depth.mWidth, 640u);
    EXPECT_EQ(depth.mHeight, 360u);
    // The texture is typeless and the view supplies the depth type, which lets the same memory
    // also be viewed under another format.
    EXPECT_EQ(depth.mFormat, GpuFormat::eR24G8_Typeless);
    GpuViewDesc depthView;
    ASSERT_TRUE(spDevice->GetViewDesc(RenderDevice::GetDepthTarget(), &depthView));
    EXPECT_EQ(depthView.mFormat, GpuFormat::eD24_UNorm_S8_UInt);
    // Capabilities 0, 1, 2, 5, 6, 7, 8, 9, 13, 17, 18, 19, 20.
    EXPECT_EQ(RenderDevice::GetCapabilitySet(), 0x001E23E7u);
    // Capability n is bit n of the set: 13 is 0x2000, present in 0x001E23E7, while 3 is 0x8,
    // absent from the low digit 7.
    EXPECT_TRUE(RenderDevice::HasCapability(13));
    EXPECT_FALSE(RenderDevice::HasCapability(3));
}

TEST_F(RenderDeviceTest, ResizeAndPresentResults) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 320, 200));
    const GpuTexture before = RenderDevice::GetBackBufferTexture();
    EXPECT_EQ(RenderDevice::ResizeBackBuffer(320, 200), 0);  // same size: buffers kept
    EXPECT_EQ(RenderDevice::GetBackBufferTexture(), before);
    EXPECT_EQ(RenderDevice::ResizeBackBuffer(1024, 768), 0);
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1024u);
    GpuTextureDesc desc;
    ASSERT_TRUE(spDevice->GetTextureDesc(RenderDevice::GetBackBufferTexture(), &desc));
    EXPECT_EQ(desc.mWidth, 1024u);
    EXPECT_EQ(desc.mHeight, 768u);
    ASSERT_TRUE(spDevice->GetTextureDesc(RenderDevice::GetDepthTexture(), &desc));
    EXPECT_EQ(desc.mWidth, 1024u);
    EXPECT_FALSE(spDevice->IsAlive(before));
    // One back buffer and one depth texture: a resize that forgot to release the old depth texture
    // would give 3.
    EXPECT_EQ(spDevice->GetLiveObjectCount(GpuObjectKind::eTexture), 2);
    { // A resize the swap chain refuses (someone else holds the back buffer) keeps the size.
        const GpuTexture held = RenderDevice::GetBackBufferTexture();
        // The additional reference is what makes the swap chain refuse. It has to be released
        // below, or the texture would outlive the chain.
        spDevice->AddRef(held);
        ConsoleCapture console;
        // A refused resize returns 0 just like a successful one, so only the console and the
        // unchanged sizes tell them apart. Depth must stay at 1024 too, to keep matching the back
        // buffer.
        EXPECT_EQ(RenderDevice::ResizeBackBuffer(800, 600), 0);
        EXPECT_TRUE(console.Contains("could not be resized to 800x600"));
        EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 1024u);
        ASSERT_TRUE(spDevice->GetTextureDesc(RenderDevice::GetDepthTexture(), &desc));
        EXPECT_EQ(desc.mWidth, 1024u);
        spDevice->Release(held);
    }
    { // Presents without a window; a removed device only raises the pending change.
        RenderDevice::Present();
        EXPECT_EQ(spDevice->GetPresentCount(), 1u);
        EXPECT_EQ(spDevice->GetLastFrame().mSyncInterval, 1u);
        EXPECT_FALSE(RenderDevice::IsPendingChange());
        spDevice->FailNextPresent(GpuResult::eDeviceRemoved);
        RenderDevice::Present();
        EXPECT_TRUE(RenderDevice::IsPendingChange());
        // The device is still there after the removal: Present itself neither destroys nor remakes
        // it.
        EXPECT_NE(RenderDevice::GetDevice(), nullptr);
    }
}

TEST_F(RenderDeviceTest, ShutdownLeavesNothingAlive) {
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 64));
    ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
    RenderDevice::WaitForGPU();
    // No frame has been presented in this test, yet after the wait the last completed frame is 1.
    EXPECT_EQ(GFXPlatformContext_DX11::GetLastCompletedFrame(), 1u);
    { // A texture left alive is reported as the device goes.
        GpuTextureDesc desc;
        desc.mFormat = GpuFormat::eRGBA8_UNorm;
        desc.mBindFlags = eGpuBind_ShaderResource;
        // Made directly on the device, so RenderDevice does not know the texture and cannot
        // release it.
        ASSERT_TRUE(spDevice->CreateTexture(desc, nullptr));
        ConsoleCapture console;
        EXPECT_TRUE(RenderDevice::Shutdown());
        // Exactly one line means that RenderDevice's own back buffer, depth texture and views were
        // gone before the device reported. The leak does not turn Shutdown's result to false, and
        // TearDown calls Shutdown again on the empty state.
        EXPECT_EQ(console.CountContaining("GPU: live object"), 1);
        EXPECT_TRUE(console.Contains("texture #"));
    }
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
    EXPECT_EQ(GFXPlatformContext_DX11::Get(), nullptr);
    EXPECT_EQ(RenderDevice::GetCapabilitySet(), 0u);
}
