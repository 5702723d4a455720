// A fixed screen on the Vulkan device (lavapipe): 2,000 sprites, 2,000 glyphs (20 texts of
// 100) and 500 debug shapes, built through the screen and debug draw calls, prepared and
// executed through the frame graph and presented, in ms a frame; beside the same draw items
// built once and only issued through the pass context each frame, which leaves the cost of the
// draw calls, the dynamic draw data and the graph.
// Run with VK_ICD_FILENAMES pointing at lavapipe's ICD file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gpu/VulkanDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/debug/DrawTestSupport.h"
#include "render/debug/ScreenDraw.h"
#include "render/device/RenderDevice.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/K3Texture.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"

namespace {

// Both benchmarks construct a Screen, which brings up the device, the draw services and a font,
// and skip themselves if it did not become ready. Screen::Build then records the same sprites,
// texts and shapes into whichever frame it is given. One benchmark makes, prepares, processes and
// executes a new frame in every iteration; the other does this work once before its loop and
// replays the finished draw list. The Screen lives outside the timed loop, so its set-up and
// tear-down are not measured.
constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSprites = 2000, kTexts = 20, kGlyphsPerText = 100, kShapes = 500;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The device, the draw services and a font of the printable ASCII codes on one page.
struct Screen {
    // Set only at the end of the constructor. Every early return leaves it false, and the
    // destructor then runs on a partly made Screen, which is why it tests the device and the font.
    bool mbReady = false;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Font* mpFont = nullptr;
    std::string mText;

    Screen() {
        // The factory has to be in place before CreateDevice asks for a device.
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        if (!RenderDevice::CreateDevice() || !RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight))
            return;
        mpServices = std::make_unique<drawtest::DrawServices>();
        if (!mpServices->mbPackageLoaded)
            return;
        mpFont = new Font;
        mpFont->mHeight = 16.0f;
        for (uint32_t code = 33; code < 127; ++code) {
            Font::GlyphInfo glyph;
            // The page is a grid of 16 columns and 8 rows, indexed by the character code. Code 65
            // is in column 1, row 4, which gives u = 0.0625 and v = 0.5. On the 128x128 page a
            // cell is 8x16 pixels.
            const float u = float(code % 16) / 16.0f, v = float(code / 16) / 8.0f;
            glyph.mGlyph = {u, u + 1.0f / 16.0f, v, v + 1.0f / 8.0f};
            glyph.mWidth = 8.0f;
            glyph.mHeight = 14.0f;
            glyph.mXAdvance = 9.0f;
            mpFont->mGlyphInfo[code] = glyph;
        }
        K3TextureCreateDesc desc;
        desc.mSurfaceFormat = eSurface_RGBA8;
        desc.mWidth = 128;
        desc.mHeight = 128;
        K3Texture* page = mpFont->mTexturePages.AddPage();
        if (page == nullptr || !page->Create(desc))
            return;
        // The text cycles through the 94 codes that have a glyph: index 93 gives code 126 and
        // index 94 starts again at 33.
        for (int32_t i = 0; i < kGlyphsPerText; ++i)
            mText.push_back(char(33 + i % 94));
        mbReady = true;
    }
    ~Screen() {
        // The context lets go of its bindings before the resources behind them are destroyed. The
        // font, the services and the pooled targets then go while the device still exists, and
        // Shutdown comes after them.
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        if (mpFont != nullptr)
            K3RenderResource::Destroy(mpFont);
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    // Everything is derived from the loop indexes, so each call records identical content and
    // iterations stay comparable.
    void Build(drawtest::DrawFrame& frame) {
        ScreenDrawParams params;
        params.mTargetWidth = kWidth;
        params.mTargetHeight = kHeight;
        for (int32_t i = 0; i < kSprites; ++i) {
            params.mColor = Color(float(i % 7) / 7.0f, 0.5f, 1.0f - float(i % 5) / 5.0f, 1.0f);
            // Sprites lie 50 to a row in 40 rows; the last one, index 1999, is at (0.98, 0.975).
            DrawSprite(frame.mpView, params, Vector2(float(i % 50) / 50.0f, float(i / 50) / 40.0f), Vector2(20, 14),
                       i % 3 == 0 ? 0.3f : 0.0f);
        }
        // The same params go on to the texts, which therefore keep the colour of the last sprite:
        // 4/7, 0.5, 0.2.
        params.mpFont = mpFont;
        for (int32_t t = 0; t < kTexts; ++t)
            DrawText(frame.mpView, params, Vector2(0.02f, float(t) / float(kTexts)), mText.data(), kGlyphsPerText);
        DebugDrawParams shape;
        for (int32_t i = 0; i < kShapes; ++i) {
            // Shapes lie 25 to a row in 20 rows, x from -1.2 to 1.2 and y from -1.0 to 0.9. As 25
            // is a multiple of 5, each column holds one kind of shape, and each kind occurs 100
            // times.
            shape.mWorld.MakeTranslation(Vector3(float(i % 25) * 0.1f - 1.2f, float(i / 25) * 0.1f - 1.0f, -0.5f));
            switch (i % 5) {
                case 0: DrawBox(frame.mpView, shape, 1, Vector3(-0.03f, -0.03f, 0), Vector3(0.03f, 0.03f, 0.01f)); break;
                case 1: DrawSphere(frame.mpView, shape, 1, 0.04f); break;
                case 2: DrawArc(frame.mpView, shape, 0, 0.04f, 0.0f, 270.0f); break;
                case 3: DrawAxis(frame.mpView, shape, 0.05f); break;
                default: DrawArrow(frame.mpView, shape, 0.05f); break;
            }
        }
    }
};

void Counters(benchmark::State& state) {
    // A text counts as one draw whatever its length, so the counter is 2000 + 20 + 500 = 2520.
    state.counters["draws"] = double(kSprites + kTexts + kShapes);
}

void BM_ScreenThroughDrawCalls(benchmark::State& state) {
    Screen screen;
    if (!screen.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    // One number is shared by the frame, its device context and the graph's execution, and moves
    // on only after the present.
    uint32_t frameNumber = 1;
    for (auto _ : state) {
        drawtest::DrawFrame frame(*screen.mpServices, kWidth, kHeight, true, nullptr, frameNumber);
        screen.Build(frame);
        frame.mGraph.Prepare(frame.mUses);
        frame.mpFrame->Process(nullptr, true);
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), frameNumber);
        frame.mGraph.Execute(device, nullptr, frameNumber);
        RenderDevice::GetSwapChain()->Present(0);
        ++frameNumber;
    }
    Counters(state);
}
BENCHMARK(BM_ScreenThroughDrawCalls)->Unit(benchmark::kMillisecond);

void BM_SameItemsIssuedStraight(benchmark::State& state) {
    Screen screen;
    if (!screen.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    // The frame owns the pass whose draws are replayed, so it has to outlive the loop.
    drawtest::DrawFrame frame(*screen.mpServices, kWidth, kHeight, true);
    screen.Build(frame);
    frame.mGraph.Prepare(frame.mUses);
    frame.mpFrame->Process(nullptr, true);
    for (auto _ : state) {
        GpuContext* context = RenderDevice::GetContext();
        const float black[4] = {0, 0, 0, 1};
        // The target is asked for in each iteration, so no view is kept across a present.
        const GpuTargetView target = RenderDevice::GetBackBufferTarget();
        context->ClearTarget(target, black);
        // The graph is not executed here, so clearing, binding the target and setting the viewport
        // are done by hand before the draws are issued.
        context->SetRenderTargets(1, &target, {});
        GpuViewport viewport;
        viewport.mWidth = float(kWidth);
        viewport.mHeight = float(kHeight);
        context->SetViewport(viewport);
        DevicePassContext pass(*GFXPlatformContext_DX11::Get());
        ExecutePassItems(frame.mpPass->mDraws, pass);
        RenderDevice::GetSwapChain()->Present(0);
    }
    Counters(state);
}
BENCHMARK(BM_SameItemsIssuedStraight)->Unit(benchmark::kMillisecond);

}  // namespace
