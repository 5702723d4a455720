// A frame's passes execute their frame graph when drawn, on the renderer's device (headless
// here): drawn, and so presented, only when a pass bound the back buffer; the graph is reset.
#include <gtest/gtest.h>

#include "core/memory/LinearHeap.h"
#include "gpu/HeadlessDevice.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/target/FrameRenderTargets.h"

namespace {

std::unique_ptr<GpuDevice> MakeHeadlessDevice() { return std::make_unique<HeadlessDevice>(HeadlessDeviceOptions{}); }

}  // namespace

TEST(RenderFramePassesGraph, DrawnOnlyWhenThePassesClearedTheBackBuffer) {
    RenderDevice::SetDeviceFactory(&MakeHeadlessDevice);
    ASSERT_TRUE(RenderDevice::CreateDevice());
    ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, 64, 36));
    for (const bool backBuffer : {true, false}) {
        LinearHeap heap(64 * 1024);
        FrameRenderTargets uses(heap, 64, 36, 1.0f);
        RenderFrameGraph graph(heap, 1, nullptr);
        RenderView* view = graph.CreateView(graph.CreateEmptyScene(), RenderViewParams());
        RenderPassParams clear;
        clear.mBackBuffer = uint8_t(backBuffer);
        clear.mWidth = 64;
        clear.mHeight = 36;
        clear.mClearColorFlag = uint8_t(backBuffer);  // without: a pass with nothing to do
        view->AddPass(clear, uses);
        ASSERT_TRUE(graph.Prepare(uses));
        RenderFramePasses passes(heap, 1, nullptr, nullptr);
        passes.SetGraph(&graph);
        EXPECT_TRUE(passes.HasWork());
        RenderPresentRecord record;
        EXPECT_EQ(passes.Draw(&record, nullptr, 1), backBuffer);
        EXPECT_EQ(record.mValue, backBuffer ? 1u : 0u);
        EXPECT_EQ(passes.GetGraph(), nullptr);
        EXPECT_EQ(graph.GetViewCount(), 0);  // reset after execution
    }
    RenderDevice::Shutdown();
    RenderDevice::SetDeviceFactory(nullptr);
}
