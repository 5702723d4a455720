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
#include "gpu/VulkanDevice.h"
#include "gpu/VulkanDxbcTranslator.h"
#include "gpu/VulkanLoader.h"

namespace {

constexpr uint32_t kUploadSize = 512;  // 512x512 RGBA8: 1 MiB an upload
// Fills a grid of 100 columns by 100 rows in DrawConstants, and divides evenly into 40 buffers of
// kRangesPerBuffer.
constexpr uint32_t kDraws = 10000;
constexpr uint32_t kRangesPerBuffer = 250;  // 256 bytes each: 64,000 bytes a buffer
constexpr uint32_t kTargetWidth = 128, kTargetHeight = 72;

// A file that cannot be opened gives an empty vector, not an error, so it is up to the user of the
// bytes to notice.
std::vector<uint8_t> LoadShader(const std::string& name) {
    std::ifstream file(std::string(PLAYHOST_GPU_TEST_SHADERS) + "/" + name + ".spv", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// On failure the benchmark is already marked as skipped with the reason when null comes back, so
// callers just return.
std::unique_ptr<GpuDevice> MakeDevice(benchmark::State& state) {
    std::string why;
    std::unique_ptr<GpuDevice> device = CreateVulkanGpuDevice(&why);
    if (device == nullptr)
        state.SkipWithError(("no Vulkan device: " + why).c_str());
    return device;
}

// Waits until the GPU has done everything issued so far.
void FinishGpu(GpuDevice& device, GpuFence fence, uint64_t* pValue) {
    // The counter is raised first, so each call signals a value the fence has not reached yet; the
    // caller keeps the counter across calls and starts it at the fence's initial value.
    device.GetImmediateContext()->Signal(fence, ++*pValue);
    device.GetImmediateContext()->Flush();
    // The status test ends the wait when the device has failed, since the fence might then never
    // reach the value.
    while (device.GetFenceCompletedValue(fence) < *pValue && device.GetStatus() == GpuResult::eOk)
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // not counted as the layer's CPU time
}

// The yardstick for the two texture uploads: the same 1 MiB from one block of host memory to
// another, with no device involved.
void BM_UploadMemcpy(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(kUploadSize) * kUploadSize * 4, 0x5A), destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the copy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_UploadMemcpy);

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
    // A dynamic texture is written through Map and needs CPU write access; the default one is
    // filled by UpdateSubresource and asks for none.
    desc.mCpuAccess = usage == GpuUsage::eDynamic ? eGpuCpu_Write : eGpuCpu_None;
    desc.mBindFlags = eGpuBind_ShaderResource;
    const GpuTexture texture = device->CreateTexture(desc, nullptr);
    const GpuFence fence = device->CreateFence(0);
    // Matches the value the fence was created with, so the first FinishGpu waits for 1.
    uint64_t value = 0;
    const std::vector<uint8_t> source(size_t(kUploadSize) * kUploadSize * 4, 0x5A);
    GpuContext& context = *device->GetImmediateContext();
    for (auto _ : state) {
        // A failed upload marks the run as an error and leaves the loop, but still goes through
        // the wait and the releases below.
        if (!upload(context, texture, source)) {
            state.SkipWithError("the upload failed");
            break;
        }
        // One submission per upload, so the uploads are not gathered into one large batch.
        context.Flush();
    }
    // Runs after the timed loop: the uploads still in flight finish before the texture they write
    // is released, and the wait is not part of the result.
    FinishGpu(*device, fence, &value);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    device->Release(fence);
    device->Release(texture);
}

void BM_UploadUpdateSubresource(benchmark::State& state) {
    RunTextureUploads(state, GpuUsage::eDefault, [](GpuContext& context, GpuTexture texture, const std::vector<uint8_t>& source) {
        // The row pitch is 512 * 4 = 2,048 bytes and the null box means the whole subresource. The
        // call reports no result here, so the lambda returns true.
        context.UpdateSubresource(texture, 0, nullptr, source.data(), kUploadSize * 4, 0);
        return true;
    });
}
// Rates are worked out from wall time instead of this thread's CPU time, as for the mapped upload
// below.
BENCHMARK(BM_UploadUpdateSubresource)->UseRealTime();

void BM_UploadMapWriteDiscard(benchmark::State& state) {
    RunTextureUploads(state, GpuUsage::eDynamic, [](GpuContext& context, GpuTexture texture, const std::vector<uint8_t>& source) {
        GpuMapped mapped;
        // Write-discard gives up the old contents, which suits an upload that replaces every texel
        // and spares waiting for earlier frames that still use them.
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
    // 64 floats make one 256-byte range; the eight written below fill its first two four-float
    // constants and the rest stays zero.
    std::vector<float> constants(size_t(kDraws) * 64, 0.0f);
    for (uint32_t i = 0; i < kDraws; ++i) {
        float* c = &constants[size_t(i) * 64];
        // The column is i % 100 and the row i / 100. Draw 250 is column 50, row 2, so its offset
        // is (0, -0.864).
        c[0] = -0.9f + 1.8f * float(i % 100) / 100.0f;
        c[1] = -0.9f + 1.8f * float(i / 100) / 100.0f;
        c[2] = c[3] = 0.01f;
        c[4] = c[5] = c[6] = c[7] = 1.0f;
    }
    return constants;
}

// Two triangles of three x, y pairs each: six vertices, 8 bytes apart, which is the stride both
// draw benchmarks give.
const float kUnitQuad[12] = {-1, 1, 1, 1, -1, -1, -1, -1, 1, 1, 1, -1};

// Times whole frames of 10,000 draws through the engine's context. Every object is made before the
// loop; binding the state, recording the draws and waiting for the GPU are inside it, as in the
// hand-written loop it is compared with.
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
    // The layout is made against the vertex shader's bytes, so it needs the shader code and not
    // just the shader's handle.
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
    // Makes 40 buffers. Each is filled from its first draw's constants, 64 floats per draw, and
    // the last one, from draw 9,750, ends exactly at the end of the array.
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
        // The state is bound again in each iteration, so its cost is counted, spread over 10,000
        // draws.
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
        // The pixel shader's colour sits in slot 1 and stays bound for all the draws; the vertex
        // shader's slot 0 changes with every draw.
        context.SetConstantBuffers(GpuShaderStage::ePixel, 1, 1, &tint);
        for (uint32_t i = 0; i < kDraws; ++i) {
            // Offset and count are in 16-byte constants, so one 256-byte range is 16 of them. Draw
            // 251 takes buffer 1 at constant 16, which is byte 256.
            context.SetConstantBufferRange(GpuShaderStage::eVertex, 0, ranges[i / kRangesPerBuffer], (i % kRangesPerBuffer) * 16, 16);
            context.Draw(6, 0);
        }
        // Waiting inside the loop makes an iteration cover the GPU's work as well, matching the
        // fence wait in MinimalVulkanLoop::RecordAndRun.
        FinishGpu(*device, fence, &value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
    // Unbinds everything first, so the context no longer refers to the objects released next.
    context.ClearState();
    for (GpuBuffer buffer : ranges)
        device->Release(buffer);
    // The view goes before the texture it looks at, and the objects made from others go before
    // their sources.
    for (GpuObjectId id : {GpuObjectId(fence), GpuObjectId(tint), GpuObjectId(vertices), GpuObjectId(layout),
                           GpuObjectId(pixel), GpuObjectId(vertex), GpuObjectId(targetView), GpuObjectId(target)})
        device->Release(id);
}
BENCHMARK(BM_DrawsThroughGpuContext)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same draws recorded straight into Vulkan: one pipeline, push descriptors per draw.
class MinimalVulkanLoop {
public:
    ~MinimalVulkanLoop();
    bool Create(std::string* pWhy);
    void RecordAndRun();

private:
    // Index of the first memory type that `bits` allows and that has all of `flags`; with flags of
    // 0 the first allowed type will do.
    uint32_t MemoryType(uint32_t bits, VkMemoryPropertyFlags flags) const;
    bool MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data, VkBuffer* pBuffer, VkDeviceMemory* pMemory);

    // Function table filled in steps by Create: the loader's entry points, then the instance's,
    // then the device's. A call through it is valid once its step is done.
    VulkanFunctions mVk;
    VkInstance mInstance = VK_NULL_HANDLE;
    // Chosen from the instance and not owned, so unlike the device it is not destroyed.
    VkPhysicalDevice mPhysical = VK_NULL_HANDLE;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    VkImage mImage = VK_NULL_HANDLE;
    VkImageView mView = VK_NULL_HANDLE;
    VkDeviceMemory mImageMemory = VK_NULL_HANDLE;
    // One buffer each for the quad, the constants of all draws and the pixel shader's colour, each
    // with its own memory below.
    VkBuffer mVertices = VK_NULL_HANDLE, mConstants = VK_NULL_HANDLE, mTint = VK_NULL_HANDLE;
    VkDeviceMemory mVertexMemory = VK_NULL_HANDLE, mConstantMemory = VK_NULL_HANDLE, mTintMemory = VK_NULL_HANDLE;
    VkShaderModule mModules[2] = {};
    VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mLayout = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
    VkCommandPool mPool = VK_NULL_HANDLE;
    VkCommandBuffer mCommands = VK_NULL_HANDLE;
    VkFence mFence = VK_NULL_HANDLE;
    // The fence calls are looked up by Create on the device itself and kept here, apart from the
    // mVk table.
    PFN_vkCreateFence mCreateFence = nullptr;
    PFN_vkDestroyFence mDestroyFence = nullptr;
    PFN_vkWaitForFences mWaitForFences = nullptr;
    PFN_vkResetFences mResetFences = nullptr;
    // True until the first recording: the image then has no layout yet, which decides the old
    // layout of the barrier.
    bool mbFirst = true;
};

// Tears down in dependency order: children before the device, the device before the instance.
// Handles that were never made are VK_NULL_HANDLE, which Vulkan's destroy and free calls ignore.
MinimalVulkanLoop::~MinimalVulkanLoop() {
    if (mDevice != VK_NULL_HANDLE) {
        // Vulkan forbids destroying objects that submitted work still uses.
        mVk.vkDeviceWaitIdle(mDevice);
        mDestroyFence(mDevice, mFence, nullptr);
        // Frees the command buffer too, which is why mCommands has no call of its own.
        mVk.vkDestroyCommandPool(mDevice, mPool, nullptr);
        mVk.vkDestroyPipeline(mDevice, mPipeline, nullptr);
        mVk.vkDestroyPipelineLayout(mDevice, mLayout, nullptr);
        mVk.vkDestroyDescriptorSetLayout(mDevice, mSetLayout, nullptr);
        for (VkShaderModule module : mModules)
            mVk.vkDestroyShaderModule(mDevice, module, nullptr);
        for (VkBuffer buffer : {mVertices, mConstants, mTint})
            mVk.vkDestroyBuffer(mDevice, buffer, nullptr);
        for (VkDeviceMemory memory : {mVertexMemory, mConstantMemory, mTintMemory, mImageMemory})
            mVk.vkFreeMemory(mDevice, memory, nullptr);
        mVk.vkDestroyImageView(mDevice, mView, nullptr);
        mVk.vkDestroyImage(mDevice, mImage, nullptr);
        mVk.vkDestroyDevice(mDevice, nullptr);
    }
    if (mInstance != VK_NULL_HANDLE)
        mVk.vkDestroyInstance(mInstance, nullptr);
}

uint32_t MinimalVulkanLoop::MemoryType(uint32_t bits, VkMemoryPropertyFlags flags) const {
    VkPhysicalDeviceMemoryProperties memory;
    mVk.vkGetPhysicalDeviceMemoryProperties(mPhysical, &memory);
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
            return i;
    return 0;
}

// Makes a buffer with memory of its own and copies `data` in. The handles go straight into the
// caller's members, so what was made before a failure is still there for the destructor.
bool MinimalVulkanLoop::MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data, VkBuffer* pBuffer,
                                   VkDeviceMemory* pMemory) {
    VkBufferCreateInfo info = MakeVulkanStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    if (mVk.vkCreateBuffer(mDevice, &info, nullptr, pBuffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements req;
    mVk.vkGetBufferMemoryRequirements(mDevice, *pBuffer, &req);
    VkMemoryAllocateInfo alloc = MakeVulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    // The driver may ask for more bytes than the buffer's size, for alignment or padding, so the
    // allocation follows the requirement and the copy below follows `size`.
    alloc.allocationSize = req.size;
    // Host-visible memory can be mapped, and host-coherent memory needs no explicit flush after
    // the copy.
    alloc.memoryTypeIndex = MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (mVk.vkAllocateMemory(mDevice, &alloc, nullptr, pMemory) != VK_SUCCESS)
        return false;
    mVk.vkBindBufferMemory(mDevice, *pBuffer, *pMemory, 0);
    void* mapped = nullptr;
    mVk.vkMapMemory(mDevice, *pMemory, 0, VK_WHOLE_SIZE, 0, &mapped);
    std::memcpy(mapped, data, size);
    mVk.vkUnmapMemory(mDevice, *pMemory);
    return true;
}

// Builds everything RecordAndRun needs, once. Instance, device and their functions come first,
// then the target image, the buffers, the shaders and the pipeline, and last the command buffer
// and the fence. False comes with a reason for the failures that are tested.
bool MinimalVulkanLoop::Create(std::string* pWhy) {
    if (!VulkanLoader::Open(&mVk, pWhy))
        return false;
    VkApplicationInfo app = MakeVulkanStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    // Version 1.3 brings dynamic rendering into the core, which this loop uses in place of render
    // pass objects.
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo instanceInfo = MakeVulkanStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &app;
    // The instance's functions can be looked up only once the instance exists, and the device
    // calls below go through them.
    if (mVk.vkCreateInstance(&instanceInfo, nullptr, &mInstance) != VK_SUCCESS || !VulkanLoader::LoadInstance(mInstance, &mVk, pWhy))
        return false;
    // Asks for one device at most, so the first one listed is taken even when there are more; with
    // none, count comes back as 0.
    uint32_t count = 1;
    mVk.vkEnumeratePhysicalDevices(mInstance, &count, &mPhysical);
    if (count == 0)
        return *pWhy = "no Vulkan device", false;
    VkPhysicalDeviceVulkan13Features features13 =
        MakeVulkanStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    // The feature must be enabled at device creation for vkCmdBeginRendering and for a pipeline
    // without a render pass; the structure reaches deviceInfo through its pNext chain.
    features13.dynamicRendering = VK_TRUE;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue = MakeVulkanStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // Push descriptors are written straight into the command buffer, so there is no descriptor
    // pool and there are no sets to allocate for 10,000 draws.
    const char* extensions[] = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    VkDeviceCreateInfo deviceInfo = MakeVulkanStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features13);
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    deviceInfo.enabledExtensionCount = 1;
    deviceInfo.ppEnabledExtensionNames = extensions;
    if (mVk.vkCreateDevice(mPhysical, &deviceInfo, nullptr, &mDevice) != VK_SUCCESS || !VulkanLoader::LoadDevice(mDevice, &mVk, pWhy))
        return false;
    // Needs the device from above: these pointers belong to it and are used with it alone.
    mCreateFence = reinterpret_cast<PFN_vkCreateFence>(mVk.vkGetDeviceProcAddr(mDevice, "vkCreateFence"));
    mDestroyFence = reinterpret_cast<PFN_vkDestroyFence>(mVk.vkGetDeviceProcAddr(mDevice, "vkDestroyFence"));
    mWaitForFences = reinterpret_cast<PFN_vkWaitForFences>(mVk.vkGetDeviceProcAddr(mDevice, "vkWaitForFences"));
    mResetFences = reinterpret_cast<PFN_vkResetFences>(mVk.vkGetDeviceProcAddr(mDevice, "vkResetFences"));
    // Family 0, queue 0: the single queue requested in deviceInfo.
    mVk.vkGetDeviceQueue(mDevice, 0, 0, &mQueue);

    VkImageCreateInfo image = MakeVulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {kTargetWidth, kTargetHeight, 1};
    image.mipLevels = image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    // Colour attachment is the one use asked for, since the picture is never sampled or copied
    // out.
    image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    mVk.vkCreateImage(mDevice, &image, nullptr, &mImage);
    VkMemoryRequirements req;
    mVk.vkGetImageMemoryRequirements(mDevice, mImage, &req);
    VkMemoryAllocateInfo alloc = MakeVulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    alloc.allocationSize = req.size;
    // No property is required, because the CPU never maps the image.
    alloc.memoryTypeIndex = MemoryType(req.memoryTypeBits, 0);
    mVk.vkAllocateMemory(mDevice, &alloc, nullptr, &mImageMemory);
    // The memory must be bound before a view of the image is made.
    mVk.vkBindImageMemory(mDevice, mImage, mImageMemory, 0);
    VkImageViewCreateInfo view = MakeVulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = mImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    mVk.vkCreateImageView(mDevice, &view, nullptr, &mView);

    // The same values as the context benchmark, so both draw the same quads.
    const std::vector<float> constants = DrawConstants();
    const float white[4] = {1, 1, 1, 1};
    // Here all 10,000 ranges share one buffer of 2,560,000 bytes. Their 256-byte spacing is the
    // largest alignment Vulkan lets a device demand of uniform buffer offsets, so each draw's
    // offset is valid on any device.
    if (!MakeBuffer(sizeof(kUnitQuad), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kUnitQuad, &mVertices, &mVertexMemory) ||
        !MakeBuffer(constants.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, constants.data(), &mConstants,
                    &mConstantMemory) ||
        !MakeBuffer(sizeof(white), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, white, &mTint, &mTintMemory))
        return *pWhy = "cannot make the buffers", false;

    const char* names[2] = {"constants.vs", "constants.ps"};
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> code = LoadShader(names[i]);
        VkShaderModuleCreateInfo info = MakeVulkanStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        info.codeSize = code.size();
        info.pCode = reinterpret_cast<const uint32_t*>(code.data());
        // The empty test comes first, so a shader file that was not found is reported by name and
        // never handed to Vulkan.
        if (code.empty() || mVk.vkCreateShaderModule(mDevice, &info, nullptr, &mModules[i]) != VK_SUCCESS)
            return *pWhy = std::string("cannot load ") + names[i], false;
    }
    // Binding 0 is the per-draw range for the vertex stage and binding 1 the colour for the
    // fragment stage; RecordAndRun writes them in this order.
    const VkDescriptorSetLayoutBinding bindings[2] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    VkDescriptorSetLayoutCreateInfo setInfo =
        MakeVulkanStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    // Without this flag the layout could not be used with vkCmdPushDescriptorSetKHR.
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = 2;
    setInfo.pBindings = bindings;
    mVk.vkCreateDescriptorSetLayout(mDevice, &setInfo, nullptr, &mSetLayout);
    VkPipelineLayoutCreateInfo layoutInfo = MakeVulkanStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &mSetLayout;
    mVk.vkCreatePipelineLayout(mDevice, &layoutInfo, nullptr, &mLayout);

    VkPipelineShaderStageCreateInfo stages[2];
    for (int i = 0; i < 2; ++i) {
        stages[i] = MakeVulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = mModules[i];
        // Entry point names must match those inside the SPIR-V modules.
        stages[i].pName = i == 0 ? "VSMain" : "PSMain";
    }
    // One two-float position per vertex at location 0, 8 bytes apart, as laid out in kUnitQuad.
    const VkVertexInputBindingDescription vertexBinding{0, 8, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attribute{0, 0, VK_FORMAT_R32G32_SFLOAT, 0};
    VkPipelineVertexInputStateCreateInfo vertexInput =
        MakeVulkanStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &vertexBinding;
    vertexInput.vertexAttributeDescriptionCount = 1;
    vertexInput.pVertexAttributeDescriptions = &attribute;
    VkPipelineInputAssemblyStateCreateInfo assembly =
        MakeVulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewportState =
        MakeVulkanStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Just the counts are given; the viewport and scissor themselves are dynamic state and set
    // while recording.
    viewportState.viewportCount = viewportState.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster =
        MakeVulkanStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // With culling off, the winding of the quad's triangles does not matter, even though the
    // flipped viewport reverses it.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample =
        MakeVulkanStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blendAttachment{};
    // Writes all four channels; with the rest of the structure zero, blending is off and each quad
    // replaces what lies under it.
    blendAttachment.colorWriteMask = 0xF;
    VkPipelineColorBlendStateCreateInfo blend =
        MakeVulkanStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic =
        MakeVulkanStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    // Stands in for a render pass: the pipeline learns its target format here, and it has to equal
    // the format of the image view rendered to.
    VkPipelineRenderingCreateInfo rendering =
        MakeVulkanStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &format;
    VkGraphicsPipelineCreateInfo pipeline =
        MakeVulkanStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
    pipeline.stageCount = 2;
    pipeline.pStages = stages;
    pipeline.pVertexInputState = &vertexInput;
    pipeline.pInputAssemblyState = &assembly;
    pipeline.pViewportState = &viewportState;
    pipeline.pRasterizationState = &raster;
    pipeline.pMultisampleState = &multisample;
    pipeline.pColorBlendState = &blend;
    pipeline.pDynamicState = &dynamic;
    pipeline.layout = mLayout;
    if (mVk.vkCreateGraphicsPipelines(mDevice, VK_NULL_HANDLE, 1, &pipeline, nullptr, &mPipeline) != VK_SUCCESS)
        return *pWhy = "cannot make the pipeline", false;

    // Made without the flag for resetting single command buffers, so RecordAndRun resets the whole
    // pool.
    VkCommandPoolCreateInfo pool = MakeVulkanStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    mVk.vkCreateCommandPool(mDevice, &pool, nullptr, &mPool);
    VkCommandBufferAllocateInfo commands = MakeVulkanStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    commands.commandPool = mPool;
    commands.commandBufferCount = 1;
    mVk.vkAllocateCommandBuffers(mDevice, &commands, &mCommands);
    // Created unsignalled, as the first submission requires.
    VkFenceCreateInfo fence = MakeVulkanStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    mCreateFence(mDevice, &fence, nullptr, &mFence);
    return true;
}

// Records the whole frame anew, submits it and waits for it. Since it returns after the GPU has
// finished, the next call may reuse the pool, the command buffer and the fence.
void MinimalVulkanLoop::RecordAndRun() {
    mVk.vkResetCommandPool(mDevice, mPool, 0);
    VkCommandBufferBeginInfo begin = MakeVulkanStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    mVk.vkBeginCommandBuffer(mCommands, &begin);
    VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // An undefined old layout lets the driver discard the contents, which is right for a new
    // image. Later runs name the layout the image is already in, so its pixels are kept.
    barrier.oldLayout = mbFirst ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = mImage;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    mbFirst = false;
    mVk.vkCmdPipelineBarrier(mCommands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    VkRenderingAttachmentInfo color = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    color.imageView = mView;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Loads instead of clearing, so no clear is counted; the context benchmark issues none either.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering = MakeVulkanStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {kTargetWidth, kTargetHeight}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &color;
    mVk.vkCmdBeginRendering(mCommands, &rendering);
    mVk.vkCmdBindPipeline(mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipeline);
    // A negative height that starts at the bottom edge turns y upwards, as in Direct3D: clip y = 1
    // lands on row 0 and y = -1 on row 72.
    const VkViewport viewport{0, float(kTargetHeight), float(kTargetWidth), -float(kTargetHeight), 0, 1};
    mVk.vkCmdSetViewport(mCommands, 0, 1, &viewport);
    const VkRect2D scissor{{0, 0}, {kTargetWidth, kTargetHeight}};
    mVk.vkCmdSetScissor(mCommands, 0, 1, &scissor);
    const VkDeviceSize offset = 0;
    const VkDeviceSize stride = 8;
    mVk.vkCmdBindVertexBuffers2(mCommands, 0, 1, &mVertices, &offset, nullptr, &stride);
    for (uint32_t i = 0; i < kDraws; ++i) {
        // Each draw points at its own 256 bytes of the shared buffer, so draw 3 reads from byte
        // 768; the colour stays the same 16 bytes.
        const VkDescriptorBufferInfo buffers[2] = {{mConstants, VkDeviceSize(i) * 256, 256}, {mTint, 0, 16}};
        VkWriteDescriptorSet writes[2];
        for (uint32_t w = 0; w < 2; ++w) {
            writes[w] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[w].dstBinding = w;
            writes[w].descriptorCount = 1;
            writes[w].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            writes[w].pBufferInfo = &buffers[w];
        }
        // The push records the descriptors into the command buffer, so the local arrays may go out
        // of scope at the end of each pass.
        mVk.vkCmdPushDescriptorSetKHR(mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, mLayout, 0, 2, writes);
        mVk.vkCmdDraw(mCommands, 6, 1, 0, 0);
    }
    mVk.vkCmdEndRendering(mCommands);
    mVk.vkEndCommandBuffer(mCommands);
    VkSubmitInfo submit = MakeVulkanStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &mCommands;
    mVk.vkQueueSubmit(mQueue, 1, &submit, mFence);
    // Waits without a practical time limit, so the GPU's work falls inside the measured iteration.
    mWaitForFences(mDevice, 1, &mFence, VK_TRUE, UINT64_MAX);
    // A fence must be unsignalled when it is submitted again, so it is reset after every wait.
    mResetFences(mDevice, 1, &mFence);
}

void BM_DrawsThroughMinimalVulkanLoop(benchmark::State& state) {
    MinimalVulkanLoop loop;
    std::string why;
    if (!loop.Create(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Create has run before the loop, so an iteration is recording, submitting and waiting, the
    // same span the context benchmark times.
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
    // Each iteration handles two shaders, one vertex and one pixel; the inverted rate turns that
    // count into time per shader.
    state.counters["per_shader"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShaderPairTranslatedFromDxbc(benchmark::State& state) {
    const std::vector<uint8_t> vs = DxbcTestWriter::PassThroughVertexShader(), ps = DxbcTestWriter::ConstantColourPixelShader();
    VulkanDxbcTranslator& translator = VulkanDxbcTranslator::Get();
    // Reused by both translations and all iterations; the pixel shader's result is the one left in
    // it.
    std::vector<uint32_t> spirv;
    std::string why;
    for (auto _ : state) {
        // The vertex shader goes first, and if it fails the pixel shader is not tried, so `why`
        // holds the reason of the one that failed.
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

// Times creating and releasing a shader pair from any code the device accepts, which lets the
// bytecode and SPIR-V cases share one loop. The device is made once, outside the timing.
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
        // Released within the iteration, so the release is part of the measured time and live
        // shaders do not pile up over a long run.
        device->Release(vertex);
        device->Release(pixel);
    }
    CountShaders(state);
}

void BM_DeviceShaderPairFromDxbc(benchmark::State& state) {
    RunShaderCreation(state, DxbcTestWriter::PassThroughVertexShader(), DxbcTestWriter::ConstantColourPixelShader());
}
BENCHMARK(BM_DeviceShaderPairFromDxbc)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Translates the same two shaders before any timing starts, then hands the SPIR-V to the shared
// loop. The gap to the bytecode case is what the device spends on starting from bytecode.
void BM_DeviceShaderPairFromSpirv(benchmark::State& state) {
    std::vector<uint8_t> code[2];
    const std::vector<uint8_t> dxbc[2] = {DxbcTestWriter::PassThroughVertexShader(), DxbcTestWriter::ConstantColourPixelShader()};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint32_t> spirv;
        std::string why;
        if (!VulkanDxbcTranslator::Get().Translate(i == 0 ? GpuShaderStage::eVertex : GpuShaderStage::ePixel, dxbc[i].data(),
                                                   dxbc[i].size(), &spirv, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        // The translator gives 32-bit words and the device takes bytes, so the words are copied as
        // they lie in memory, four bytes each.
        code[i].assign(reinterpret_cast<const uint8_t*>(spirv.data()), reinterpret_cast<const uint8_t*>(spirv.data() + spirv.size()));
    }
    RunShaderCreation(state, code[0], code[1]);
}
BENCHMARK(BM_DeviceShaderPairFromSpirv)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
