// A fixed screen on the Vulkan device (lavapipe): 2,000 sprites, 2,000 glyphs (20 texts of
// 100) and 500 debug shapes, built through the screen and debug draw calls, prepared and
// executed through the frame graph and presented, in ms a frame; beside the same draw items
// built once and only issued through the pass context each frame, which leaves the cost of the
// draw calls, the dynamic draw data and the graph. The quads alone (the sprites and texts) go
// through the draw calls too, beside a minimal hand-written Vulkan loop issuing the same quads
// (a draw per sprite, a draw per text of 100 glyph quads) with the same "SceneSimple_Texture"
// shaders, blocks pushed per draw, into a target of the same size (not presented).
// Times are real time (lavapipe draws on threads of its own); every frame waits for the GPU
// to finish it, as the hand-written loop does.
// Run with VK_ICD_FILENAMES pointing at lavapipe's ICD file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GpuFrameWait.h"
#include "VulkanBenchDevice.h"

#include "gpu/vulkan/VulkanDevice.h"
#include "render/debug/DebugDraw.h"
#include "render/screen/DrawTestSupport.h"
#include "render/screen/ScreenDraw.h"
#include "render/device/RenderDevice.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/pool/FrameResourcePool.h"
#include "render/target/RenderTargetPool.h"
#include "render/text/Font.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSprites = 2000, kTexts = 20, kGlyphsPerText = 100, kShapes = 500;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The device, the draw services and a font of the printable ASCII codes on one page.
struct Screen {
    bool mbReady = false;
    std::unique_ptr<drawtest::DrawServices> mpServices;
    Font* mpFont = nullptr;
    std::string mText;

    Screen() {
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
        for (int32_t i = 0; i < kGlyphsPerText; ++i)
            mText.push_back(char(33 + i % 94));
        mbReady = true;
    }
    ~Screen() {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        if (mpFont != nullptr)
            K3RenderResource::Destroy(mpFont);
        mpServices.reset();
        RenderTargetPool::DestroyAll();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    void Build(drawtest::DrawFrame& frame, bool shapes = true) {
        ScreenDrawParams params;
        params.mTargetWidth = kWidth;
        params.mTargetHeight = kHeight;
        for (int32_t i = 0; i < kSprites; ++i) {
            params.mColor = Color(float(i % 7) / 7.0f, 0.5f, 1.0f - float(i % 5) / 5.0f, 1.0f);
            DrawSprite(frame.mpView, params, Vector2(float(i % 50) / 50.0f, float(i / 50) / 40.0f), Vector2(20, 14),
                       i % 3 == 0 ? 0.3f : 0.0f);
        }
        params.mpFont = mpFont;
        for (int32_t t = 0; t < kTexts; ++t)
            DrawText(frame.mpView, params, Vector2(0.02f, float(t) / float(kTexts)), mText.data(), kGlyphsPerText);
        DebugDrawParams shape;
        for (int32_t i = 0; shapes && i < kShapes; ++i) {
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
    state.counters["draws"] = double(kSprites + kTexts + kShapes);
}

void RunThroughDrawCalls(benchmark::State& state, bool shapes) {
    Screen screen;
    if (!screen.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    GpuFrameWait wait;
    uint32_t frameNumber = 1;
    for (auto _ : state) {
        {
            drawtest::DrawFrame frame(*screen.mpServices, kWidth, kHeight, true, nullptr, frameNumber);
            screen.Build(frame, shapes);
            frame.mGraph.Prepare(frame.mUses);
            frame.mpFrame->Process(nullptr, true);
            RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), frameNumber);
            frame.mGraph.Execute(device, nullptr, frameNumber);
            RenderDevice::GetSwapChain()->Present(0);
            wait.Finish();
        }
        // The GPU has finished the frame: its parameter buffers go back to the pool, as the
        // render thread gives back every frame's (without it each frame made new buffers).
        FrameResourcePool::ReturnFrameResources(screen.mpServices->mLists);
        ++frameNumber;
    }
    state.counters["draws"] = double(kSprites + kTexts + (shapes ? kShapes : 0));
}

void BM_ScreenThroughDrawCalls(benchmark::State& state) { RunThroughDrawCalls(state, true); }
BENCHMARK(BM_ScreenThroughDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadsThroughDrawCalls(benchmark::State& state) { RunThroughDrawCalls(state, false); }
BENCHMARK(BM_QuadsThroughDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameItemsIssuedStraight(benchmark::State& state) {
    Screen screen;
    if (!screen.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    drawtest::DrawFrame frame(*screen.mpServices, kWidth, kHeight, true);
    screen.Build(frame);
    frame.mGraph.Prepare(frame.mUses);
    frame.mpFrame->Process(nullptr, true);
    GpuFrameWait wait;
    for (auto _ : state) {
        GpuContext* context = RenderDevice::GetContext();
        const float black[4] = {0, 0, 0, 1};
        const GpuTargetView target = RenderDevice::GetBackBufferTarget();
        context->ClearTarget(target, black);
        context->SetRenderTargets(1, &target, {});
        GpuViewport viewport;
        viewport.mWidth = float(kWidth);
        viewport.mHeight = float(kHeight);
        context->SetViewport(viewport);
        DevicePassContext pass(*GFXPlatformContext_DX11::Get());
        ExecutePassItems(frame.mpPass->mDraws, pass);
        RenderDevice::GetSwapChain()->Present(0);
        wait.Finish();
    }
    Counters(state);
}
BENCHMARK(BM_SameItemsIssuedStraight)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sprites and texts of the screen recorded straight into Vulkan with the engine's
// "SceneSimple_Texture" shaders: one pipeline (straight alpha blending), the camera, object and
// simple blocks, the texture and its sampler pushed per draw; a unit quad per sprite placed by
// its object block, the texts' glyph quads written out in clip space.
class ScreenQuadsVulkanLoop {
public:
    bool Create(std::string* pWhy) {
        if (!mGpu.Create(pWhy))
            return false;
        mTargetView = mGpu.MakeImage(kWidth, kHeight, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &mTarget);
        mTextureView = mGpu.MakeImage(128, 128, VK_IMAGE_USAGE_SAMPLED_BIT, &mTexture);
        if (mTargetView == VK_NULL_HANDLE || mTextureView == VK_NULL_HANDLE)
            return *pWhy = "cannot make the images", false;
        if (!MakeData())
            return *pWhy = "cannot make the buffers", false;
        mSampler = mGpu.MakeSampler();
        if (mSampler == VK_NULL_HANDLE)
            return *pWhy = "cannot make the sampler", false;
        mPipeline = mGpu.MakeSimpleTexturePipeline(PLAYHOST_ENGINE_SPIRV, &mLayout);
        if (mPipeline == VK_NULL_HANDLE)
            return *pWhy = "cannot make the pipeline", false;
        mGpu.BeginCommands();
        mGpu.Transition(mTexture, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                        VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        mGpu.SubmitAndWait();
        return true;
    }

    void RecordAndRun() {
        const VulkanFunctions& vk = mGpu.mVk;
        VkCommandBuffer commands = mGpu.mCommands;
        mGpu.BeginCommands();
        mGpu.Transition(mTarget, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        mGpu.BeginRendering(mTargetView, kWidth, kHeight, true);
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipeline);
        const VkDeviceSize offset = 0, stride = kVertexBytes;
        vk.vkCmdBindVertexBuffers2(commands, 0, 1, &mVertices, &offset, nullptr, &stride);
        for (int32_t i = 0; i < kSprites + kTexts; ++i) {
            const bool sprite = i < kSprites;
            // Sprites: their own object block and the unit quad; texts: the identity object block.
            const VkDeviceSize object = kBlockBytes * VkDeviceSize(1 + (sprite ? i : kSprites));
            const VkDeviceSize simple = kBlockBytes * VkDeviceSize(2 + kSprites + i);
            mGpu.PushSimpleTextureDescriptors(mLayout, mBlocks, mTextureView, mSampler, object, simple);
            if (sprite)
                vk.vkCmdDraw(commands, 6, 1, 0, 0);
            else
                vk.vkCmdDraw(commands, 6 * kGlyphsPerText, 1, 6 + 6 * kGlyphsPerText * uint32_t(i - kSprites), 0);
        }
        vk.vkCmdEndRendering(commands);
        mGpu.SubmitAndWait();
    }

private:
    static constexpr uint32_t kVertexBytes = 20;  // position float3, texture coordinate float2
    static constexpr VkDeviceSize kBlockBytes = VulkanBenchDevice::kSimpleTextureBlockBytes;

    // The vertices (the unit quad, then every text's glyph quads in clip space) and the blocks:
    // the camera block (identity view), an object block per sprite and the identity one for the
    // texts, then a simple block per sprite and per text (colour, whole-map texture transform).
    bool MakeData() {
        std::vector<float> vertices;
        const auto quad = [&vertices](float x0, float y0, float x1, float y1) {
            const float corners[6][5] = {{x0, y1, 0, 0, 0}, {x0, y0, 0, 0, 1}, {x1, y1, 0, 1, 0},
                                         {x1, y1, 0, 1, 0}, {x0, y0, 0, 0, 1}, {x1, y0, 0, 1, 1}};
            for (const auto& c : corners)
                vertices.insert(vertices.end(), c, c + 5);
        };
        quad(0, 0, 1, 1);
        const auto clipX = [](float px) { return 2.0f * px / float(kWidth) - 1.0f; };
        const auto clipY = [](float py) { return 1.0f - 2.0f * py / float(kHeight); };
        for (int32_t t = 0; t < kTexts; ++t)
            for (int32_t g = 0; g < kGlyphsPerText; ++g) {
                const float x = 0.02f * float(kWidth) + 9.0f * float(g), y = float(t) / float(kTexts) * float(kHeight);
                quad(clipX(x), clipY(y + 14.0f), clipX(x + 8.0f), clipY(y));
            }
        mVertices = mGpu.MakeBuffer(vertices.size() * sizeof(float), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices.data());
        const size_t words = size_t(kBlockBytes / 4);
        std::vector<float> blocks(words * size_t(2 + 2 * kSprites + kTexts), 0.0f);
        const auto block = [&](size_t index) { return blocks.data() + index * words; };
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, block(0));  // sViewProjectionMatrix
        for (int32_t i = 0; i <= kSprites; ++i) {
            float world[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f};  // sWorldMatrix rows
            if (i < kSprites) {
                const float px = float(i % 50) / 50.0f * float(kWidth), py = float(i / 50) / 40.0f * float(kHeight);
                world[0] = 2.0f * 20.0f / float(kWidth);
                world[3] = clipX(px);
                world[5] = 2.0f * 14.0f / float(kHeight);
                world[7] = clipY(py + 14.0f);
            }
            std::copy(world, world + 12, block(size_t(1 + i)));
            block(size_t(1 + i))[24] = 1.0f;  // sObjectAlpha
        }
        for (int32_t i = 0; i < kSprites + kTexts; ++i) {
            float* simple = block(size_t(2 + kSprites + i));
            const float colour[4] = {float(i % 7) / 7.0f, 0.5f, 1.0f - float(i % 5) / 5.0f, 1.0f};
            std::copy(colour, colour + 4, simple);  // sSimpleColor
            simple[8] = simple[11] = 1.0f;          // sTextureMatrix0: the whole map
        }
        mBlocks = mGpu.MakeBuffer(blocks.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, blocks.data());
        return mVertices != VK_NULL_HANDLE && mBlocks != VK_NULL_HANDLE;
    }

    VulkanBenchDevice mGpu;
    VkImage mTarget = VK_NULL_HANDLE, mTexture = VK_NULL_HANDLE;
    VkImageView mTargetView = VK_NULL_HANDLE, mTextureView = VK_NULL_HANDLE;
    VkBuffer mVertices = VK_NULL_HANDLE, mBlocks = VK_NULL_HANDLE;
    VkSampler mSampler = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
};

void BM_QuadsThroughMinimalVulkanLoop(benchmark::State& state) {
    ScreenQuadsVulkanLoop loop;
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state)
        loop.RecordAndRun();
    state.counters["draws"] = double(kSprites + kTexts);
}
BENCHMARK(BM_QuadsThroughMinimalVulkanLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
