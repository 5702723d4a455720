// The Vulkan device on lavapipe: texture uploads through UpdateSubresource and write-discard
// maps beside memcpy of the same bytes, and the cost of a draw with its own constant range
// through GpuContext beside the same draws recorded by a minimal hand-written Vulkan loop, and
// shaders made from Direct3D bytecode beside the same shaders made from SPIR-V.
// Run with VK_ICD_FILENAMES pointing at lavapipe's ICD file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gpu/DxbcTestWriter.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "gpu/vulkan/VulkanDxbcTranslator.h"
#include "gpu/vulkan/VulkanLoader.h"
#include "VulkanBenchDevice.h"

namespace {

constexpr uint32_t kUploadSize = 512;  // 512x512 RGBA8: 1 MiB an upload
constexpr uint32_t kDraws = 10000;
// kDraws must stay a multiple of this: each buffer is filled from 250 whole ranges, and a partial
// last one would read past the end of the constants. Here 10,000 / 250 gives 40 buffers.
constexpr uint32_t kRangesPerBuffer = 250;  // 256 bytes each: 64,000 bytes a buffer
constexpr uint32_t kTargetWidth = 128, kTargetHeight = 72;

std::vector<uint8_t> LoadShader(const std::string& name) {
    // A file that cannot be opened reads as empty, so the caller gets a vector of size 0 and no
    // error from here.
    std::ifstream file(std::string(PLAYHOST_GPU_TEST_SHADERS) + "/" + name + ".spv", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::unique_ptr<GpuDevice> MakeDevice(benchmark::State& state) {
    std::string why;
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why);
    // SkipWithError puts the reason in the benchmark's output, and the null goes back to the
    // caller, which must return before using the device.
    if (device == nullptr)
        state.SkipWithError(("no Vulkan device: " + why).c_str());
    return device;
}

// Waits until the GPU has done everything issued so far, blocked in the driver as the peer's
// fence wait is (a polling loop would count its own wake-ups as the layer's CPU time).
void FinishGpu(GpuDevice& device, GpuFence fence, uint64_t* pValue) {
    // The value rises before each signal (0 becomes 1, then 2), so a wait cannot be satisfied by
    // an earlier signal. The flush sends the signal off; without it the wait below could run for a
    // signal still sitting in the context.
    device.GetImmediateContext()->Signal(fence, ++*pValue);
    device.GetImmediateContext()->Flush();
    // Ends as soon as one wait succeeds, and after 20 failed waits in any case, so a GPU that
    // hangs cannot hold the run for ever.
    for (int second = 0; second < 20 && !device.WaitForFenceValue(fence, *pValue, 1000); ++second) {
    }
}

void BM_UploadMemcpy(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(kUploadSize) * kUploadSize * 4, 0x5A), destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        // These two calls make the compiler treat the copied bytes as read; otherwise it could
        // drop a memcpy whose result nobody uses.
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_UploadMemcpy)->UseRealTime();  // timed as the uploads beside it are

// Uploads of 1 MiB into a 512x512 RGBA8 texture of `usage`, one submission each; `upload`
// writes the bytes into the texture.
template <class Upload>
void RunTextureUploads(benchmark::State& state, GpuUsage usage, Upload upload) {
    std::unique_ptr<GpuDevice> device = MakeDevice(state);
    if (device == nullptr)
        return;
    GpuTextureDesc desc;
    desc.mWidth = desc.mHeight = kUploadSize;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mUsage = usage;
    // Only the dynamic texture is mapped, so only it asks for processor write access; the default
    // one is filled through UpdateSubresource.
    desc.mCpuAccess = usage == GpuUsage::eDynamic ? eGpuCpu_Write : eGpuCpu_None;
    desc.mBindFlags = eGpuBind_ShaderResource;
    const GpuTexture texture = device->CreateTexture(desc, nullptr);
    const GpuFence fence = device->CreateFence(0);
    uint64_t value = 0;
    const std::vector<uint8_t> source(size_t(kUploadSize) * kUploadSize * 4, 0x5A);
    GpuContext& context = *device->GetImmediateContext();
    for (auto _ : state) {
        if (!upload(context, texture, source)) {
            state.SkipWithError("the upload failed");
            // Leaving by break and not by return still reaches the wait and the two releases
            // below.
            break;
        }
        context.Flush();
    }
    // Runs after the timed loop, so an iteration's time holds the upload call and its flush but
    // not this wait. It comes before the texture and fence are released.
    FinishGpu(*device, fence, &value);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    device->Release(fence);
    device->Release(texture);
}

void BM_UploadUpdateSubresource(benchmark::State& state) {
    RunTextureUploads(state, GpuUsage::eDefault, [](GpuContext& context, GpuTexture texture, const std::vector<uint8_t>& source) {
        // The null box means the whole subresource, and a source row is 512 * 4 = 2,048 bytes. A
        // depth pitch has no meaning for a 2D texture, hence the 0.
        context.UpdateSubresource(texture, 0, nullptr, source.data(), kUploadSize * 4, 0);
        return true;
    });
}
BENCHMARK(BM_UploadUpdateSubresource)->UseRealTime();

void BM_UploadMapWriteDiscard(benchmark::State& state) {
    RunTextureUploads(state, GpuUsage::eDynamic, [](GpuContext& context, GpuTexture texture, const std::vector<uint8_t>& source) {
        GpuMapped mapped;
        if (context.Map(texture, 0, GpuMapMode::eWriteDiscard, &mapped) != GpuResult::eOk)
            return false;
        std::memcpy(mapped.mpData, source.data(), source.size());
        context.Unmap(texture, 0);
        return true;
    });
}
BENCHMARK(BM_UploadMapWriteDiscard)->UseRealTime();

// Per-draw constants: offset and scale, then colour, in one 256-byte range each.
std::vector<float> DrawConstants() {
    // A range is 64 floats, 256 bytes, of which the first eight are set and the other 56 stay 0.
    // The size suits both draw loops: Direct3D 11 constant offsets go in steps of 16 constants,
    // and Vulkan allows no device to require a uniform offset alignment above 256 bytes.
    std::vector<float> constants(size_t(kDraws) * 64, 0.0f);
    for (uint32_t i = 0; i < kDraws; ++i) {
        float* c = &constants[size_t(i) * 64];
        // The offsets form a 100 by 100 grid: draw 250 has column 50 and row 2, so x is -0.9 + 1.8
        // * 0.5 = 0 and y is -0.9 + 1.8 * 0.02 = -0.864. The row relies on i / 100 being an
        // integer division.
        c[0] = -0.9f + 1.8f * float(i % 100) / 100.0f;
        c[1] = -0.9f + 1.8f * float(i / 100) / 100.0f;
        c[2] = c[3] = 0.01f;
        c[4] = c[5] = c[6] = c[7] = 1.0f;
    }
    return constants;
}

// Six x, y pairs of 8 bytes: the triangles (-1,1), (1,1), (-1,-1) and (-1,-1), (1,1), (1,-1),
// which share a diagonal. The stride of 8 and the vertex count of 6 in both draw loops follow from
// this.
const float kUnitQuad[12] = {-1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, -1};

void BM_DrawsThroughGpuContext(benchmark::State& state) {
    std::unique_ptr<GpuDevice> device = MakeDevice(state);
    if (device == nullptr)
        return;
    GpuContext& context = *device->GetImmediateContext();
    GpuTextureDesc targetDesc;
    targetDesc.mWidth = kTargetWidth;
    targetDesc.mHeight = kTargetHeight;
    targetDesc.mFormat = GpuFormat::eRGBA8_UNorm;
    targetDesc.mBindFlags = eGpuBind_RenderTarget;
    const GpuTexture target = device->CreateTexture(targetDesc, nullptr);
    const GpuTargetView targetView = device->CreateTargetView(target, nullptr);
    const std::vector<uint8_t> vs = LoadShader("constants.vs"), ps = LoadShader("constants.ps");
    const GpuShader vertex = device->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size());
    const GpuShader pixel = device->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size());
    const GpuInputElement element{"POSITION", 0, GpuFormat::eRG32_Float, 0, 0};
    const GpuInputLayout layout = device->CreateInputLayout(&element, 1, vs.data(), vs.size());
    GpuBufferDesc vbDesc;
    vbDesc.mByteWidth = sizeof(kUnitQuad);
    vbDesc.mBindFlags = eGpuBind_VertexBuffer;
    const GpuBuffer vertices = device->CreateBuffer(vbDesc, kUnitQuad);
    // A constant buffer holds at most 4096 constants: the ranges spread over buffers of 250.
    const std::vector<float> constants = DrawConstants();
    std::vector<GpuBuffer> ranges;
    GpuBufferDesc cbDesc;
    cbDesc.mByteWidth = kRangesPerBuffer * 256;
    cbDesc.mBindFlags = eGpuBind_ConstantBuffer;
    // The second buffer, first = 250, starts at float 16,000, which is byte 64,000. A buffer holds
    // 250 * 16 = 4,000 constants.
    for (uint32_t first = 0; first < kDraws; first += kRangesPerBuffer)
        ranges.push_back(device->CreateBuffer(cbDesc, &constants[size_t(first) * 64]));
    const float white[4] = {1, 1, 1, 1};
    GpuBufferDesc tintDesc;
    tintDesc.mByteWidth = 16;
    tintDesc.mBindFlags = eGpuBind_ConstantBuffer;
    const GpuBuffer tint = device->CreateBuffer(tintDesc, white);
    const GpuFence fence = device->CreateFence(0);
    uint64_t value = 0;
    for (auto _ : state) {
        // The state is set anew in each iteration, inside the timed part, as the hand-written loop
        // binds its pipeline and vertices anew each time it records.
        context.SetRenderTargets(1, &targetView, {});
        GpuViewport viewport;
        viewport.mWidth = float(kTargetWidth);
        viewport.mHeight = float(kTargetHeight);
        context.SetViewport(viewport);
        context.SetShader(GpuShaderStage::eVertex, vertex);
        context.SetShader(GpuShaderStage::ePixel, pixel);
        context.SetInputLayout(layout);
        const uint32_t stride = 8, offset = 0;
        context.SetVertexBuffers(0, 1, &vertices, &stride, &offset);
        context.SetTopology(GpuTopology::eTriangleList);
        context.SetConstantBuffers(GpuShaderStage::ePixel, 1, 1, &tint);
        for (uint32_t i = 0; i < kDraws; ++i) {
            // Offset and size count constants of 16 bytes. Draw 613 takes buffer 613 / 250 = 2 and
            // range 613 % 250 = 113, so its offset is 113 * 16 = 1,808, which is byte 28,928.
            context.SetConstantBufferRange(GpuShaderStage::eVertex, 0, ranges[i / kRangesPerBuffer], (i % kRangesPerBuffer) * 16, 16);
            context.Draw(6, 0);
        }
        // This wait is timed, so an iteration covers the GPU's work as well, like SubmitAndWait in
        // the Vulkan loop.
        FinishGpu(*device, fence, &value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // Unbinds everything first, so that the releases below do not meet objects still bound to the
    // context. In the list below the target view goes before the texture it looks at.
    context.ClearState();
    for (GpuBuffer buffer : ranges)
        device->Release(buffer);
    for (GpuObjectId id : {GpuObjectId(fence), GpuObjectId(tint), GpuObjectId(vertices), GpuObjectId(layout),
                           GpuObjectId(pixel), GpuObjectId(vertex), GpuObjectId(targetView), GpuObjectId(target)})
        device->Release(id);
}
BENCHMARK(BM_DrawsThroughGpuContext)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same draws recorded straight into Vulkan: one pipeline, push descriptors per draw.
class MinimalVulkanLoop {
public:
    bool Create(std::string* pWhy) {
        if (!mGpu.Create(pWhy))
            return false;
        mView = mGpu.MakeImage(kTargetWidth, kTargetHeight, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &mImage);
        const std::vector<float> constants = DrawConstants();
        const float white[4] = {1, 1, 1, 1};
        mVertices = mGpu.MakeBuffer(sizeof(kUnitQuad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kUnitQuad);
        // All 10,000 ranges lie in one buffer of 2,560,000 bytes, since a descriptor covers only
        // 256 bytes of it at a time; the GpuContext row spreads the same data over 40 buffers.
        mConstants = mGpu.MakeBuffer(constants.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, constants.data());
        mTint = mGpu.MakeBuffer(sizeof(white), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, white);
        // In these failure returns the comma operator first stores the reason in pWhy and then
        // yields false.
        if (mView == VK_NULL_HANDLE || mVertices == VK_NULL_HANDLE || mConstants == VK_NULL_HANDLE || mTint == VK_NULL_HANDLE)
            return *pWhy = "cannot make the target and buffers", false;
        const std::string shaders = std::string(PLAYHOST_GPU_TEST_SHADERS) + "/constants.";
        const VkShaderModule vertex = mGpu.LoadShaderModule(shaders + "vs.spv");
        const VkShaderModule pixel = mGpu.LoadShaderModule(shaders + "ps.spv");
        if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE)
            return *pWhy = "cannot load the constants shaders", false;
        // Binding 0 holds the vertex stage's constants and binding 1 the pixel stage's tint, the
        // same slots the GpuContext row uses. RecordAndRun writes its two descriptors by these
        // numbers.
        const VkDescriptorSetLayoutBinding bindings[2] = {
            {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
            {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
        mLayout = mGpu.MakePushLayout(bindings, 2);
        const VkVertexInputAttributeDescription attribute{0, 0, VK_FORMAT_R32G32_SFLOAT, 0};
        // A failed layout skips the pipeline call and leaves null, so the one check below catches
        // both failures.
        mPipeline = mLayout == VK_NULL_HANDLE ? VK_NULL_HANDLE : mGpu.MakePipeline(vertex, pixel, 8, &attribute, 1, mLayout, false);
        if (mPipeline == VK_NULL_HANDLE)
            return *pWhy = "cannot make the pipeline", false;
        return true;
    }

    void RecordAndRun() {
        const VulkanFunctions& vk = mGpu.mVk;
        VkCommandBuffer commands = mGpu.mCommands;
        mGpu.BeginCommands();
        // A new image has no defined layout, so the first run starts from UNDEFINED. Later runs
        // name the layout the previous run left the image in, which is why mbFirst is cleared
        // right after this transition.
        mGpu.Transition(mImage, mbFirst ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                        VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        mbFirst = false;
        mGpu.BeginRendering(mView, kTargetWidth, kTargetHeight, false);
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipeline);
        const VkDeviceSize offset = 0;
        const VkDeviceSize stride = 8;
        vk.vkCmdBindVertexBuffers2(commands, 0, 1, &mVertices, &offset, nullptr, &stride);
        for (uint32_t i = 0; i < kDraws; ++i) {
            // Only the offset moves from draw to draw: draw 3 reads bytes 768 to 1,023. The push
            // takes the descriptors into the command buffer as it is recorded, so these arrays may
            // go out of scope with each turn of the loop.
            const VkDescriptorBufferInfo buffers[2] = {{mConstants, VkDeviceSize(i) * 256, 256}, {mTint, 0, 16}};
            VkWriteDescriptorSet writes[2];
            for (uint32_t w = 0; w < 2; ++w) {
                writes[w] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                writes[w].dstBinding = w;
                writes[w].descriptorCount = 1;
                writes[w].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                writes[w].pBufferInfo = &buffers[w];
            }
            vk.vkCmdPushDescriptorSetKHR(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mLayout, 0, 2, writes);
            vk.vkCmdDraw(commands, 6, 1, 0, 0);
        }
        vk.vkCmdEndRendering(commands);
        // The wait leaves the command buffer idle, so the next call can record into the same one,
        // and it puts the GPU's work into the measured time.
        mGpu.SubmitAndWait();
    }

private:
    VulkanBenchDevice mGpu;
    VkImage mImage = VK_NULL_HANDLE;
    VkImageView mView = VK_NULL_HANDLE;
    VkBuffer mVertices = VK_NULL_HANDLE, mConstants = VK_NULL_HANDLE, mTint = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
    bool mbFirst = true;
};

void BM_DrawsThroughMinimalVulkanLoop(benchmark::State& state) {
    MinimalVulkanLoop loop;
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state)
        loop.RecordAndRun();
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawsThroughMinimalVulkanLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Direct3D shader bytecode: the test writer's pass-through vertex shader and constant-colour
// pixel shader translated to SPIR-V through vkd3d-shader (in the translator's process), beside
// the device making the pair from that bytecode and from the SPIR-V the translation gives.
// Times are real time (a pair per iteration): the translation's work is done in the
// translator's process, which this process's CPU time does not see; "per_shader" is this
// process's CPU time of one shader.
void CountShaders(benchmark::State& state) {
    // An iteration handles a vertex and a pixel shader, so 100 iterations count as 200 shaders.
    // The inverted rate gives time per shader and not shaders per second.
    state.counters["per_shader"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShaderPairTranslatedFromDxbc(benchmark::State& state) {
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader(), ps = DxbcTestWriter::ConstantColourPixelShader();
    VulkanDxbcTranslator& translator = VulkanDxbcTranslator::Get();
    translator.SetProgramPath(PLAYHOST_SHADER_TRANSLATOR_PATH);
    std::vector<uint32_t> spirv;
    std::string why;
    for (auto _ : state) {
        // The || stops at the first failure, so the pixel shader is not tried after a failed
        // vertex shader and why belongs to the call that failed.
        if (!translator.Translate(GpuShaderStage::eVertex, vs.data(), vs.size(), &spirv, &why) ||
            !translator.Translate(GpuShaderStage::ePixel, ps.data(), ps.size(), &spirv, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(spirv.data());
    }
    CountShaders(state);
}
BENCHMARK(BM_ShaderPairTranslatedFromDxbc)->Unit(benchmark::kMicrosecond)->UseRealTime();

void RunShaderCreation(benchmark::State& state, const std::vector<uint8_t>& vs, const std::vector<uint8_t>& ps) {
    std::unique_ptr<GpuDevice> device = MakeDevice(state);
    if (device == nullptr)
        return;
    for (auto _ : state) {
        const GpuShader vertex = device->CreateShader(GpuShaderStage::eVertex, vs.data(), vs.size());
        const GpuShader pixel = device->CreateShader(GpuShaderStage::ePixel, ps.data(), ps.size());
        if (!vertex || !pixel) {
            state.SkipWithError("a shader was refused");
            break;
        }
        // Releasing inside the loop keeps live shaders from piling up with the iteration count;
        // the cost of the release is part of the measured time.
        device->Release(vertex);
        device->Release(pixel);
    }
    CountShaders(state);
}

void BM_DeviceShaderPairFromDxbc(benchmark::State& state) {
    // The device translates through the same translator process: its program is named here too,
    // or the row would depend on another benchmark having run first (random interleaving).
    VulkanDxbcTranslator::Get().SetProgramPath(PLAYHOST_SHADER_TRANSLATOR_PATH);
    RunShaderCreation(state, DxbcTestWriter::PassThroughVertexShader(), DxbcTestWriter::ConstantColourPixelShader());
}
BENCHMARK(BM_DeviceShaderPairFromDxbc)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeviceShaderPairFromSpirv(benchmark::State& state) {
    std::vector<uint8_t> code[2];
    // Index 0 is the vertex shader and 1 the pixel shader; the stage chosen in the loop and the
    // arguments of RunShaderCreation depend on this order.
    const std::vector<uint8_t> dxbc[2] = {DxbcTestWriter::PassThroughVertexShader(), DxbcTestWriter::ConstantColourPixelShader()};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint32_t> spirv;
        std::string why;
        VulkanDxbcTranslator::Get().SetProgramPath(PLAYHOST_SHADER_TRANSLATOR_PATH);
        // Translation happens once per shader, ahead of the timed loop in RunShaderCreation, so
        // this row leaves its cost out. A failure returns before a device is made.
        if (!VulkanDxbcTranslator::Get().Translate(i == 0 ? GpuShaderStage::eVertex : GpuShaderStage::ePixel, dxbc[i].data(),
                                                   dxbc[i].size(), &spirv, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        // The translator gives 32-bit words and CreateShader takes bytes: 300 words become 1,200
        // bytes.
        code[i].assign(reinterpret_cast<const uint8_t*>(spirv.data()), reinterpret_cast<const uint8_t*>(spirv.data() + spirv.size()));
    }
    RunShaderCreation(state, code[0], code[1]);
}
BENCHMARK(BM_DeviceShaderPairFromSpirv)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
