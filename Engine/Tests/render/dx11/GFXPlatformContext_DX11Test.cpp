#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/threads/ThreadRegistry.h"
#include "gpu/HeadlessDevice.h"
#include "render/device/RenderDevice.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Completes every fence of `device` after a while unless the test ends first: a wait without a
// limit then ends too, and the test fails instead of hanging.
class FenceWatchdog {
public:
    explicit FenceWatchdog(HeadlessDevice& device)
        : mThread([this, &device] {
              std::unique_lock<std::mutex> guard(mLock);
              if (!mDone.wait_for(guard, std::chrono::seconds(20), [this] { return mbStopped; }))
                  device.CompleteAllFences();
          }) {}
    ~FenceWatchdog() {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mbStopped = true;
        }
        mDone.notify_one();
        mThread.join();
    }

private:
    std::mutex mLock;
    std::condition_variable mDone;
    bool mbStopped = false;
    std::thread mThread;
};

}  // namespace

// A GPU that stops finishing frames (the device not lost): the waits for it give up after the
// limit, once with a console line, and the ring of four queries stays whole.
TEST(GFXPlatformContext, WaitsForAGpuThatStopsFinishingFramesGiveUp) {
    ThreadRegistry::Initialize();
    HeadlessDevice device;
    device.SetFenceMode(HeadlessFenceMode::eManual);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    ASSERT_NE(context, nullptr);
    context->SetQueryWaitLimit(20);
    {
        ConsoleCapture console;
        FenceWatchdog watchdog(device);
        for (int i = 0; i < 4; ++i)
            context->EndFrame();
        EXPECT_EQ(context->GetOutstandingQueryCount(), 4);
        context->EndFrame();  // frame 5: no room within the limit, the oldest query goes
        EXPECT_EQ(context->GetOutstandingQueryCount(), 4);
        EXPECT_EQ(console.CountContaining("the GPU has not finished frame 1 after 20 ms"), 1);
        RenderDevice::WaitForGPU();  // shutdown's wait: frame 6, given up at once
        EXPECT_EQ(console.CountContaining("the GPU has not finished frame"), 1);
        EXPECT_EQ(GFXPlatformContext_DX11::GetLastCompletedFrame(), 0u);
    }
    device.CompleteAllFences();
    EXPECT_EQ(context->RetireFrames(0, false), 6u);
    EXPECT_EQ(context->GetOutstandingQueryCount(), 0);
    GFXPlatformContext_DX11::Destroy();
}
