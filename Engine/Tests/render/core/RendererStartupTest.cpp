// The renderer's start-up sequence in the engine's initialisation, against the headless
// device: the fixed order, the first clear and viewport, and a second run that keeps the
// render thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window/DisplaySettings.h"
#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "app/services/MachineIdentity.h"
#include "engine/steps/RendererStartup.h"
#include "resource/handles/HandleObjectCache.h"
#include "core/jobs/JobScheduler.h"
#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/core/K3RenderStartup.h"
#include "render/core/RenderEngineSteps.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderFrameBuild.h"
#include "support/engine/ConsoleCapture.h"

namespace {

std::vector<std::string> gSteps;
void Observe(const EngineStepTable& table, const char* step, void*) {
    if (std::string(table.GetName()) == "K3Render::InitializeDefaults")
        gSteps.emplace_back(step);
}

// Registers the renderer's steps once for this process.
void RegisterRenderer() {
    static const bool sRegistered = [] {
        ConsoleCapture quiet;
        RenderEngineSteps_Register();
        return true;
    }();
    (void)sRegistered;
}

std::vector<GpuClearRecord> AllClears(const HeadlessDevice& device) {
    std::vector<GpuClearRecord> clears;
    for (const GpuFrameRecord& frame : device.GetFrames())
        clears.insert(clears.end(), frame.mClears.begin(), frame.mClears.end());
    const GpuFrameRecord current = device.GetCurrentFrame();
    clears.insert(clears.end(), current.mClears.begin(), current.mClears.end());
    return clears;
}

}  // namespace

TEST(RendererStartup, RunsInOrderWithTheFirstClearAndTheRenderThread) {
    RegisterRenderer();
    gSteps.clear();
    EngineStepTable::SetObserver(&Observe, nullptr);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EngineStepTable::SetObserver(nullptr, nullptr);
    EXPECT_EQ(gSteps, (std::vector<std::string>{"K3Render::InitializeGpuCaps", "K3Render::ClearBackBuffer",
                                                 "K3Render::InitializeTechniques", "DefaultResources::Create",
                                                 "RenderFeatures::Create", "PostEffects::CreateTargets",
                                                 "RenderThread::Start", "RenderThread::Resume"}));
    EXPECT_TRUE(RenderThread::IsRunning());
    ASSERT_NE(K3RenderStartup::GetGpuCaps(), nullptr);

    auto* device = dynamic_cast<HeadlessDevice*>(RenderDevice::GetDevice());
    ASSERT_NE(device, nullptr);
    RenderThread::Flush();
    const std::vector<GpuClearRecord> clears = AllClears(*device);
    ASSERT_GE(clears.size(), 2u);
    // The first clears: the back buffer black, then depth 1.0 and stencil 0.
    EXPECT_EQ(clears[0].mView, RenderDevice::GetBackBufferTarget());
    for (float channel : clears[0].mColor)
        EXPECT_EQ(channel, 0.0f);
    EXPECT_EQ(clears[1].mView, RenderDevice::GetDepthTarget());
    EXPECT_EQ(clears[1].mDepthFlags, uint32_t(eGpuClear_Depth | eGpuClear_Stencil));
    EXPECT_EQ(clears[1].mDepth, 1.0f);
    EXPECT_EQ(clears[1].mStencil, 0);

    { // A second run keeps the render thread and the capability record.
        const K3RenderStartup::GpuCapsRecord* caps = K3RenderStartup::GetGpuCaps();
        RenderThread::Flush();
        gSteps.clear();
        EngineStepTable::SetObserver(&Observe, nullptr);
        RendererStartup::InitializeDefaults();
        EngineStepTable::SetObserver(nullptr, nullptr);
        EXPECT_EQ(gSteps.size(), 8u);
        EXPECT_TRUE(RenderThread::IsRunning());
        EXPECT_EQ(K3RenderStartup::GetGpuCaps(), caps); }

    // A pause and an opening text-entry box reach the render thread through the frame hook.
    ASSERT_NE(GameEngine::GetFrameHooks().mpFlushRenderThread, nullptr);
    GameEngine::GetFrameHooks().mpFlushRenderThread();

    { // The render thread asks the resource cache for room with the device's video budget and
      // keeps the window answering while the main thread waits for a frame; the cache's unload
      // of everything lets the render thread release what it holds; a paused pass hands the
      // current frame over and leaves the device to the render thread, which goes on drawing.
        const RenderThreadHooks& hooks = RenderThread::GetHooks();
        ASSERT_NE(hooks.mpGetVideoMemoryBudget, nullptr);
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        EXPECT_EQ(uint64_t(hooks.mpGetVideoMemoryBudget()), GFXPlatformContext_DX11::Get()->GetMemoryBudget());
        EXPECT_GT(hooks.mpGetVideoMemoryBudget(), 0);
        EXPECT_NE(hooks.mpMakeRoom, nullptr);
        EXPECT_NE(hooks.mpPumpMessages, nullptr);
        ASSERT_NE(GameEngine::GetFrameHooks().mpWaitRenderIdle, nullptr);
        ASSERT_TRUE(RenderThread::MainHoldsDevice());  // the flush above
        const uint32_t submitted = RenderThread::GetSubmittedFrameCounter();
        GameEngine::GetFrameHooks().mpWaitRenderIdle();
        EXPECT_EQ(RenderThread::GetSubmittedFrameCounter(), submitted + 1);
        EXPECT_FALSE(RenderThread::MainHoldsDevice());
        EXPECT_NE(HandleObjectCache::GetHooks().mpProcessDeferredReleases, nullptr); }

    // The machine's adapter description comes from the device.
    EXPECT_STREQ(MachineIdentity::GetGPUInfo().c_str(), "Playhost Headless Adapter 0MB (0MB dedicated)");
    GameEngine::Shutdown();
    EXPECT_FALSE(RenderThread::IsRunning());
    EXPECT_EQ(K3RenderStartup::GetGpuCaps(), nullptr);
    EXPECT_TRUE(MachineIdentity::GetGPUInfo().empty());
    EXPECT_EQ(RenderThread::GetHooks().mpMakeRoom, nullptr);
    EXPECT_EQ(RenderThread::GetHooks().mpPumpMessages, nullptr);
    EXPECT_EQ(HandleObjectCache::GetHooks().mpProcessDeferredReleases, nullptr);
}

TEST(RendererStartup, FirstViewportIsTheLetterboxedRenderArea) {
    const struct {
        int32_t mBack[2];
        int32_t mRender[2];
        PixelViewport mViewport;  // width, height, x, y
    } cases[] = {
        {{1920, 1080}, {1920, 1080}, {1920, 1080, 0, 0, 0.0f, 1.0f}},   // no letterbox
        {{1920, 1200}, {1920, 1080}, {1920, 1080, 0, 60, 0.0f, 1.0f}},  // bars above and below
        {{1600, 1080}, {1440, 1080}, {1440, 1080, 80, 0, 0.0f, 1.0f}},  // bars left and right
        {{1001, 701}, {1000, 700}, {1000, 700, 0, 0, 0.0f, 1.0f}},      // integer division
    };
    for (const auto& c : cases) {
        const PixelViewport v = RendererStartup::ComputeFirstViewport(c.mBack[0], c.mBack[1], c.mRender[0], c.mRender[1]);
        EXPECT_EQ(v.mOriginX, c.mViewport.mOriginX);
        EXPECT_EQ(v.mOriginY, c.mViewport.mOriginY);
        EXPECT_EQ(v.mWidth, c.mViewport.mWidth);
        EXPECT_EQ(v.mHeight, c.mViewport.mHeight);
        EXPECT_EQ(v.mMinDepth, 0.0f);
        EXPECT_EQ(v.mMaxDepth, 1.0f);
    }
    const RenderClearRequest clear = RendererStartup::GetFirstClear();
    EXPECT_TRUE(clear.mbClearColor && clear.mbClearDepth && clear.mbClearStencil);
    EXPECT_EQ(clear.mDepth, 1.0f);
    EXPECT_EQ(clear.mStencil, 0);
}

TEST(RendererStartup, CapabilityFlagLimitsTheDeviceJobs) {
    EXPECT_FALSE(RendererStartup::ApplyWorkerLimit(1, 2));  // no scheduler yet
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    JobScheduler* scheduler = JobScheduler::Get();
    ASSERT_NE(scheduler, nullptr);
    const int32_t before = scheduler->GetDeviceJobLimit();
    EXPECT_FALSE(RendererStartup::ApplyWorkerLimit(0, 1));  // flag bit 0 clear: no limit
    EXPECT_EQ(scheduler->GetDeviceJobLimit(), before);
    EXPECT_TRUE(RendererStartup::ApplyWorkerLimit(1, 0));   // at least one
    EXPECT_EQ(scheduler->GetDeviceJobLimit(), 1);
    EXPECT_TRUE(RendererStartup::ApplyWorkerLimit(1, 1000));  // at most the scheduler allows
    EXPECT_EQ(scheduler->GetDeviceJobLimit(), scheduler->GetGroupCount());
    GameEngine::Shutdown();
}

// A display change is applied by the next render step, also while rendering is switched off
// or delayed: that step counts a rendered frame and hands no frame to the render thread; the
// step after it draws again.
TEST(RendererStartup, APendingDisplayChangeIsAppliedByTheNextRenderStepInsteadOfAFrame) {
    RegisterRenderer();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const uint32_t width = RenderDevice::GetBackBufferWidth();
    const Vector2 size = RenderDevice::GetFullscreenSize();
    struct Case {
        bool mbEnabled;
        int32_t mDelay;
    };
    for (const Case& test : {Case{false, 0}, Case{true, 2}, Case{true, 0}}) {
        SCOPED_TRACE(testing::Message() << test.mbEnabled << " " << test.mDelay);
        GameEngine::SetRenderingEnabled(test.mbEnabled);
        GameEngine::SetFrameDelay(test.mDelay);
        RenderDevice::SetFullscreenSize(Vector2(size.x + 64.0f, size.y));
        ASSERT_TRUE(RenderDevice::IsPendingChange());
        const int32_t rendered = GameEngine::GetRenderedFrameCount();
        const uint32_t submitted = RenderThread::GetSubmittedFrameCounter();
        EXPECT_TRUE(GameEngine::RenderStep());
        EXPECT_FALSE(RenderDevice::IsPendingChange());
        EXPECT_EQ(RenderDevice::GetBackBufferWidth(), width + 64u);
        EXPECT_EQ(GameEngine::GetRenderedFrameCount(), rendered + 1);
        EXPECT_EQ(RenderThread::GetSubmittedFrameCounter(), submitted);
        EXPECT_EQ(GameEngine::GetFrameDelay(), test.mDelay);
        RenderDevice::SetFullscreenSize(size);
        EXPECT_TRUE(GameEngine::RenderStep());
        EXPECT_EQ(RenderDevice::GetBackBufferWidth(), width);
    }
    GameEngine::SetFrameDelay(0);
    const uint32_t submitted = RenderThread::GetSubmittedFrameCounter();
    GameEngine::RenderStep();
    EXPECT_EQ(RenderThread::GetSubmittedFrameCounter(), submitted + 1);
    GameEngine::Shutdown();
}

// The shell switches the display without the renderer ("FullScreen", Alt+Enter and the
// "Windowed" and "Window Size" preferences go to the display settings): the next frame's back
// buffer has the window's size in a window and the full-screen size again back in full screen.
TEST(RendererStartup, TheShellsDisplaySwitchesReachTheBackBuffer) {
    RegisterRenderer();
    DisplaySettings::Reset();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_FALSE(DisplaySettings::IsWindowed());
    const uint32_t width = RenderDevice::GetBackBufferWidth();
    DisplaySettings::SetWindowSize(Vector2(320.0f, 180.0f));
    EXPECT_TRUE(GameEngine::RenderStep());
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), width);  // full screen keeps its size
    DisplaySettings::ToggleWindowed(false);
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    EXPECT_TRUE(GameEngine::RenderStep());
    EXPECT_FALSE(RenderDevice::IsPendingChange());
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), 320u);
    EXPECT_EQ(RenderDevice::GetBackBufferHeight(), 180u);
    int32_t w = 0, h = 0;
    RenderDevice::GetWindowSize(&w, &h);
    EXPECT_EQ(w, 320);
    DisplaySettings::ToggleWindowed(false);
    EXPECT_TRUE(GameEngine::RenderStep());
    EXPECT_EQ(RenderDevice::GetBackBufferWidth(), width);
    GameEngine::Shutdown();
    DisplaySettings::Reset();
}

namespace {

std::unique_ptr<GpuDevice> MakeStartupVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The device loses itself: the headless one at its next present, the Vulkan one at once (as a
// failed wait marks it).
void LoseDevice(GpuDevice* device) {
    if (auto* headless = dynamic_cast<HeadlessDevice*>(device))
        headless->FailNextPresent(GpuResult::eDeviceRemoved);
    else if (auto* vulkan = dynamic_cast<VulkanDevice*>(device))
        vulkan->SimulateDeviceLost();
}

}  // namespace

// A lost device is made again by the next render step, on the headless device (removed at
// present) and on the Vulkan device (marked lost): every object the renderer kept on the old
// device is released first (its leak report is empty), and the frames after draw on the new
// device, which refuses nothing (no id of the old device reaches it).
TEST(RendererStartup, ALostDeviceIsMadeAgainForTheNextFrame) {
    RegisterRenderer();
    for (const bool vulkan : {false, true}) {
        SCOPED_TRACE(vulkan ? "vulkan" : "headless");
        RenderDevice::SetDeviceFactory(vulkan ? &MakeStartupVulkanDevice : nullptr);
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        GpuDevice* lost = RenderDevice::GetDevice();
        ASSERT_NE(lost, nullptr);
        EXPECT_TRUE(BuildEngineFrame());
        {
            // The render step after the loss is seen (at once, or once the frame is presented)
            // makes the new device.
            ConsoleCapture console;
            // A device marked lost still runs what it was given: the driver finishes it first.
            RenderThread::Flush();
            RenderDevice::WaitForGPU();
            RenderThread::ReleaseDevice();
            LoseDevice(lost);
            for (int i = 0; i < 4 && !console.Contains("making a new one"); ++i) {
                GameEngine::RenderStep();
                RenderThread::Flush();
                RenderThread::ReleaseDevice();
            }
            EXPECT_TRUE(console.Contains("the graphics device was lost; making a new one"));
            EXPECT_FALSE(console.Contains("GPU: live object"));
            EXPECT_FALSE(console.Contains("still alive as the Vulkan device goes"));
        }
        GpuDevice* made = RenderDevice::GetDevice();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetStatus(), GpuResult::eOk);
        EXPECT_FALSE(RenderDevice::IsPendingChange());
        {
            ConsoleCapture console;
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(BuildEngineFrame());
            RenderThread::Flush();
            EXPECT_FALSE(console.Contains("refused")) << console.GetLines().front().mText;
            EXPECT_FALSE(console.Contains("not alive"));
        }
        if (auto* headless = dynamic_cast<HeadlessDevice*>(made)) {
            EXPECT_GE(headless->GetPresentCount(), 3u);
            EXPECT_EQ(headless->GetRefusedCount(), 0);
        }
        RenderThread::ReleaseDevice();
        GameEngine::Shutdown();
    }
    RenderDevice::SetDeviceFactory(nullptr);
}
