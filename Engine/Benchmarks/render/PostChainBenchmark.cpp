// The level-1 post-effect chain on a 1280 x 720 frame on the Vulkan device (lavapipe): the
// glow (prepare, three blurs, composite), the legacy depth of field (prepare, two blurs), the
// tone-mapped final composite and FXAA onto the back buffer, added by PostEffect::Glow,
// PostEffect::DepthOfField and PostEffect::Run to a frame graph after two clear passes (the
// HDR image and linear depth), prepared, executed and presented, in ms a frame. Beside it the
// same ten full-screen passes recorded by a minimal hand-written Vulkan loop with the same
// SPIR-V (the technique level's variants), the same target sizes (RGBA8 throughout), the
// textures and the post block pushed per pass, one submit a frame (not presented).
// Times are real time (lavapipe draws on threads of its own); every frame of ours waits for
// the GPU to finish it, as the hand-written loop does.
// Run with VK_ICD_FILENAMES pointing at lavapipe's ICD file.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GpuFrameWait.h"
#include "VulkanBenchDevice.h"

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/effects/K3EffectTypes.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetPool.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneRenderSettings.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kPasses = 10;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The device, the engine's effects at technique level 1 and the post-effect graph.
struct PostChainDevice {
    bool mbReady = false;

    PostChainDevice() {
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        if (!RenderDevice::CreateDevice() || !RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight))
            return;
        RenderDevice::UpdateGameView(kWidth, kHeight);
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        BuildSurfaceFormatTable();
        K3RenderStateBlock::InitTables();
        K3EffectTypes::Build();
        K3EffectParameterTables::Initialize();
        K3EffectCache::Initialize();
        Ptr<DataStream> file =
            DataStreamFile::Open(String(PLAYHOST_ENGINE_EFFECT_PACKAGE), ePlatformFile_Read, ePlatformFile_OpenExisting);
        if (!file || !K3EffectCache::LoadPackage(file))
            return;
        RenderFeatures::Create();
        RenderFeatures::SetTechniqueLevel(1);
        BuildPostEffectGraph(1);
        DefaultRenderResources::Initialise();  // the full-screen quad of the post passes
        mbReady = true;
    }
    ~PostChainDevice() {
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        DefaultRenderResources::Shutdown();
        RenderTargetPool::DestroyAll();
        K3EffectCache::Shutdown();
        RenderFeatures::Destroy();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }
};

// One frame of the chain: the two clears, glow, depth of field with its composite into the
// frame's image, and FXAA onto the back buffer. False when an effect is missing.
bool BuildChain(RenderFrameGraph& graph, RenderScene* scene, FrameRenderTargets& uses, Camera& camera,
                PostEffectContext& context) {
    RenderViewParams vp;
    vp.mpCamera = &camera;
    RenderView* view = graph.CreateView(scene, vp);
    if (view == nullptr)
        return false;
    for (const int32_t target : {1, int32_t(eRenderTargetID_LinearDepth)}) {
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = p.mClearColor[1] = p.mClearColor[2] = target == 1 ? 0.3f : 0.5f;
        p.mClearColor[3] = 1.0f;
        if (view->AddPass(p, uses) == nullptr)
            return false;
    }
    PostEffect::ViewRunner glow{view, &context, {}};
    PostEffect::ViewRunner parent{view, &context, {}};
    if (!PostEffect::Glow(glow.Get(), parent.Get()))
        return false;
    PostEffect::ViewRunner composite{view, &context, {}};
    PostEffectDOFOptions options;
    options.mbDOFFeature = true;
    options.mbLegacyDOF = true;
    SceneRenderSettings settings;
    settings.mbFXTonemapEnabled = true;
    settings.mbFXDOFEnabled = true;
    settings.mFXDOFNearMax = 0.2f;
    settings.mFXDOFFarMax = 0.5f;
    if (!PostEffect::DepthOfField(settings, nullptr, options, composite.Get()))
        return false;
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    return PostEffect::Run(view, context, ePostEffectPass_FXAA, params);
}

void BM_PostChainThroughPostEffects(benchmark::State& state) {
    PostChainDevice device;
    if (!device.mbReady) {
        state.SkipWithError("no Vulkan device or effect package (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    LinearHeap heap(1024 * 1024);
    Camera camera;
    camera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    camera.SetViewMatrix(Matrix4());
    camera.SetFarClip(1.0f);
    Scene game;  // the camera block carries the post values
    GpuFrameWait wait;  // as the hand-written loop waits for each frame
    uint32_t frameNumber = 1;
    for (auto _ : state) {
        heap.Reset();
        FrameRenderTargets uses(heap, int32_t(kWidth), int32_t(kHeight), 1.0f);
        RenderFrameGraph graph(heap, frameNumber, nullptr);
        graph.SetGameViewSize(int32_t(kWidth), int32_t(kHeight));
        RenderScene* scene = graph.CreateEmptyScene();
        scene->mpGameScene = &game;
        PostEffectContext context{&uses, nullptr, frameNumber};
        if (!BuildChain(graph, scene, uses, camera, context) || !graph.Prepare(uses)) {
            state.SkipWithError("the chain's effects are missing");
            return;
        }
        RenderGraphDeviceContext deviceContext(*GFXPlatformContext_DX11::Get(), frameNumber);
        graph.Execute(deviceContext, nullptr, frameNumber);
        graph.Reset();
        RenderDevice::GetSwapChain()->Present(0);
        wait.Finish();
        scene->mpGameScene = nullptr;
        ++frameNumber;
    }
    state.counters["passes"] = double(kPasses);
}
BENCHMARK(BM_PostChainThroughPostEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chain's passes recorded straight into Vulkan: the targets (full, half, quarter, eighth and
// sixteenth size), one pipeline per pass, its textures and the post block pushed, a barrier
// between a pass and the ones that read it.
class PostChainVulkanLoop {
public:
    bool Create(std::string* pWhy) {
        if (!mGpu.Create(pWhy))
            return false;
        const uint32_t usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        // 0 image, 1 linear depth, 2-5 glow levels, 6 glowing image, 7-9 depth-of-field blurs,
        // 10 composite, 11 back buffer.
        const uint32_t divisors[kTargets] = {1, 1, 2, 4, 8, 16, 1, 1, 2, 4, 1, 1};
        for (int32_t i = 0; i < kTargets; ++i) {
            mSizes[i][0] = kWidth / divisors[i];
            mSizes[i][1] = kHeight / divisors[i];
            mViews[i] = mGpu.MakeImage(mSizes[i][0], mSizes[i][1], usage, &mImages[i]);
            if (mViews[i] == VK_NULL_HANDLE)
                return *pWhy = "cannot make the images", false;
        }
        std::vector<float> post(256, 0.0f);  // covers the post block's 184 words
        post[44] = 0.3f;  // near and far planes, ramps and maxima of the depth of field
        post[45] = 0.6f;
        post[46] = post[47] = 10.0f;
        post[48] = 0.2f;
        post[49] = 0.5f;
        mPostBlock = mGpu.MakeBuffer(post.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, post.data());
        const VkDescriptorSetLayoutBinding bindings[6] = {
            {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {17, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {18, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {19, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
            {20, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
        mLayout = mGpu.MakePushLayout(bindings, 6);
        if (mPostBlock == VK_NULL_HANDLE || mLayout == VK_NULL_HANDLE)
            return *pWhy = "cannot make the post block or the layout", false;
        // Each pass: its variant, its inputs (targets bound to t0...) and its output.
        const PassRecord records[kPasses] = {
            {"FX_GlowPrepare_QMD", {0}, 1, 2},         {"FX_GaussianBlur_QMD", {2}, 1, 3},
            {"FX_GaussianBlur_QMD", {3}, 1, 4},        {"FX_GaussianBlur_QMD", {4}, 1, 5},
            {"FX_Glow_QMD", {0, 2, 3, 4, 5}, 5, 6},    {"FX_DepthOfFieldPrepare_QMD", {6}, 1, 7},
            {"FX_GaussianBlur_QMD", {7}, 1, 8},        {"FX_GaussianBlur_QMD", {8}, 1, 9},
            {"FX_PostColor_TONE_DOF2_QMD", {6, 1, 9}, 3, 10}, {"FX_FXAA_QMD", {10}, 1, 11}};
        for (int32_t p = 0; p < kPasses; ++p) {
            mPasses[p] = records[p];
            const std::string spirv = std::string(PLAYHOST_ENGINE_SPIRV) + "/" + records[p].mpVariant + ".";
            const VkShaderModule vertex = mGpu.LoadShaderModule(spirv + "vs.spv");
            const VkShaderModule pixel = mGpu.LoadShaderModule(spirv + "ps.spv");
            if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE)
                return *pWhy = std::string("cannot load ") + records[p].mpVariant, false;
            mPipelines[p] = mGpu.MakePipeline(vertex, pixel, 16, nullptr, 0, mLayout, false);
            if (mPipelines[p] == VK_NULL_HANDLE)
                return *pWhy = "cannot make a pipeline", false;
        }
        return true;
    }

    void RecordAndRun() {
        const VulkanFunctions& vk = mGpu.mVk;
        VkCommandBuffer commands = mGpu.mCommands;
        mGpu.BeginCommands();
        for (const int32_t cleared : {0, 1}) {  // the image and linear depth, as the scene leaves them
            Barrier(cleared, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            mGpu.BeginRendering(mViews[cleared], mSizes[cleared][0], mSizes[cleared][1], true);
            vk.vkCmdEndRendering(commands);
            Barrier(cleared, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
        for (int32_t p = 0; p < kPasses; ++p) {
            const PassRecord& pass = mPasses[p];
            Barrier(pass.mOutput, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            mGpu.BeginRendering(mViews[pass.mOutput], mSizes[pass.mOutput][0], mSizes[pass.mOutput][1], false);
            vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipelines[p]);
            const VkDescriptorBufferInfo block{mPostBlock, 0, VK_WHOLE_SIZE};
            VkDescriptorImageInfo images[5];
            VkWriteDescriptorSet writes[6];
            uint32_t count = 0;
            writes[count] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[count].dstBinding = 0;
            writes[count].descriptorCount = 1;
            writes[count].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            writes[count++].pBufferInfo = &block;
            for (int32_t k = 0; k < pass.mInputCount; ++k) {
                images[k] = {VK_NULL_HANDLE, mViews[pass.mInputs[k]], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                writes[count] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                writes[count].dstBinding = 16 + uint32_t(k);
                writes[count].descriptorCount = 1;
                writes[count].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
                writes[count++].pImageInfo = &images[k];
            }
            vk.vkCmdPushDescriptorSetKHR(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mLayout, 0, count, writes);
            vk.vkCmdDraw(commands, 3, 1, 0, 0);
            vk.vkCmdEndRendering(commands);
            Barrier(pass.mOutput, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
        mGpu.SubmitAndWait();
    }

private:
    static constexpr int32_t kTargets = 12;
    struct PassRecord {
        const char* mpVariant;
        int32_t mInputs[5];
        int32_t mInputCount;
        int32_t mOutput;
    };

    // Writes finish before the next reads or writes of `target`.
    void Barrier(int32_t target, VkImageLayout from, VkImageLayout to) {
        VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = mImages[target];
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        const VkPipelineStageFlags stages =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        mGpu.mVk.vkCmdPipelineBarrier(mGpu.mCommands, stages, stages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    }

    VulkanBenchDevice mGpu;
    VkImage mImages[kTargets] = {};
    VkImageView mViews[kTargets] = {};
    uint32_t mSizes[kTargets][2] = {};
    VkBuffer mPostBlock = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    VkPipeline mPipelines[kPasses] = {};
    PassRecord mPasses[kPasses] = {};
};

void BM_PostChainThroughMinimalVulkanLoop(benchmark::State& state) {
    PostChainVulkanLoop loop;
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state)
        loop.RecordAndRun();
    state.counters["passes"] = double(kPasses);
}
BENCHMARK(BM_PostChainThroughMinimalVulkanLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
