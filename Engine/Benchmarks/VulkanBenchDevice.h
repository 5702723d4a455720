/*
 * Sets up a minimal Vulkan context and records simple textured draws through it. Create must
 * succeed before anything else is called; the Make and Load methods then create objects, add each
 * handle to a per-kind list and return null on failure, and the destructor empties those lists in
 * dependency order. A frame runs through BeginFrame, or BeginCommands, Transition and
 * BeginRendering apart, then the draws, then vkCmdEndRendering by the caller through the public
 * function table, and last SubmitAndWait. All recording goes into the one command buffer, so only
 * one frame is in flight at a time.
 */
#pragma once
// The bare Vulkan device of the benchmarks' hand-written peers: an instance and device with
// dynamic rendering and push descriptors, one queue, one command buffer and a fence, and the
// few helpers a minimal draw loop needs (host-visible buffers, a colour target, shader modules,
// one-time commands, a frame of dynamic rendering into the target), owning every object it
// makes. Header only; the peers
// live beside the engine paths they are measured against.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gpu/vulkan/VulkanLoader.h"

// Callers get raw handles but never destroy them: each stays valid until this object is destroyed,
// and nothing is released earlier. Repeated Make calls therefore add up over the object's life.
class VulkanBenchDevice {
public:
    // Every handle starts null, so an object on which Create was never called, or failed at once,
    // can be destroyed without touching Vulkan.
    VulkanBenchDevice() = default;
    // A copy would hold the same handles, and both destructors would destroy them.
    VulkanBenchDevice(const VulkanBenchDevice&) = delete;
    VulkanBenchDevice& operator=(const VulkanBenchDevice&) = delete;

    // Cleans up after a partly failed Create too: the device part and the instance part are each
    // guarded by their own handle. Objects go before what they were made from, and the device
    // before the instance.
    ~VulkanBenchDevice() {
        if (mDevice != VK_NULL_HANDLE) {
            // No object may be destroyed while the GPU still uses it, so the queue must drain
            // before the first destroy call.
            mVk.vkDeviceWaitIdle(mDevice);
            for (VkPipeline pipeline : mPipelines)
                mVk.vkDestroyPipeline(mDevice, pipeline, nullptr);
            for (VkPipelineLayout layout : mLayouts)
                mVk.vkDestroyPipelineLayout(mDevice, layout, nullptr);
            for (VkDescriptorSetLayout layout : mSetLayouts)
                mVk.vkDestroyDescriptorSetLayout(mDevice, layout, nullptr);
            for (VkShaderModule module : mModules)
                mVk.vkDestroyShaderModule(mDevice, module, nullptr);
            for (VkSampler sampler : mSamplers)
                mVk.vkDestroySampler(mDevice, sampler, nullptr);
            // Create makes the fence last, so it can be null with a live device. A non-null fence
            // implies that mDestroyFence was fetched.
            if (mFence != VK_NULL_HANDLE)
                mDestroyFence(mDevice, mFence, nullptr);
            // Destroying the pool also frees mCommands, which is why the command buffer has no
            // call of its own.
            mVk.vkDestroyCommandPool(mDevice, mPool, nullptr);
            for (VkBuffer buffer : mBuffers)
                mVk.vkDestroyBuffer(mDevice, buffer, nullptr);
            // Views refer to images, and buffers and images are bound to memory, hence the order
            // views, images, memory.
            for (VkImageView view : mViews)
                mVk.vkDestroyImageView(mDevice, view, nullptr);
            for (VkImage image : mImages)
                mVk.vkDestroyImage(mDevice, image, nullptr);
            for (VkDeviceMemory memory : mMemory)
                mVk.vkFreeMemory(mDevice, memory, nullptr);
            mVk.vkDestroyDevice(mDevice, nullptr);
        }
        if (mInstance != VK_NULL_HANDLE)
            mVk.vkDestroyInstance(mInstance, nullptr);
    }

    // Brings up loader, instance, device, queue, command buffer and fence in that order, since
    // each step needs the handle of an earlier one. On false, whatever was already made stays in
    // the members for the destructor to destroy, so no failure path cleans up by itself. pWhy must
    // point to a string, as it is written without a null check.
    bool Create(std::string* pWhy) {
        if (!VulkanLoader::Open(&mVk, pWhy))
            return false;
        VkApplicationInfo app = MakeVulkanStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
        // Version 1.3 has dynamic rendering in core, so it needs only the feature bit below and no
        // extension. Push descriptors still need theirs.
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo instanceInfo = MakeVulkanStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
        instanceInfo.pApplicationInfo = &app;
        if (mVk.vkCreateInstance(&instanceInfo, nullptr, &mInstance) != VK_SUCCESS ||
            !VulkanLoader::LoadInstance(mInstance, &mVk, pWhy))
            return false;
        // With room for one handle, the call stores the first device listed and writes back how
        // many it stored. On a machine with two GPUs count stays 1 and the second is ignored; with
        // none it becomes 0.
        uint32_t count = 1;
        mVk.vkEnumeratePhysicalDevices(mInstance, &count, &mPhysical);
        if (count == 0)
            return *pWhy = "no Vulkan device", false;
        VkPhysicalDeviceVulkan13Features features13 =
            MakeVulkanStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
        // vkCmdBeginRendering and pipelines made without a render pass are only allowed with this
        // feature on. The struct reaches vkCreateDevice by being passed to MakeVulkanStruct for
        // deviceInfo.
        features13.dynamicRendering = VK_TRUE;
        // The queue info keeps only a pointer to this value, so it has to outlive the
        // vkCreateDevice call.
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue = MakeVulkanStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
        const char* extensions[] = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
        VkDeviceCreateInfo deviceInfo = MakeVulkanStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features13);
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queue;
        deviceInfo.enabledExtensionCount = 1;
        deviceInfo.ppEnabledExtensionNames = extensions;
        // The device functions are loaded only once the device exists; everything below this point
        // calls through them.
        if (mVk.vkCreateDevice(mPhysical, &deviceInfo, nullptr, &mDevice) != VK_SUCCESS ||
            !VulkanLoader::LoadDevice(mDevice, &mVk, pWhy))
            return false;
        // The four fence functions are fetched by name and kept in members of their own, apart
        // from the mVk table. The device handle is needed for the lookup.
        mCreateFence = reinterpret_cast<PFN_vkCreateFence>(mVk.vkGetDeviceProcAddr(mDevice, "vkCreateFence"));
        mDestroyFence = reinterpret_cast<PFN_vkDestroyFence>(mVk.vkGetDeviceProcAddr(mDevice, "vkDestroyFence"));
        mWaitForFences = reinterpret_cast<PFN_vkWaitForFences>(mVk.vkGetDeviceProcAddr(mDevice, "vkWaitForFences"));
        mResetFences = reinterpret_cast<PFN_vkResetFences>(mVk.vkGetDeviceProcAddr(mDevice, "vkResetFences"));
        // Family 0, queue 0: this must be the family the device was created with, so a change to
        // the queue info above has to be made here as well.
        mVk.vkGetDeviceQueue(mDevice, 0, 0, &mQueue);
        VkCommandPoolCreateInfo pool = MakeVulkanStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        mVk.vkCreateCommandPool(mDevice, &pool, nullptr, &mPool);
        VkCommandBufferAllocateInfo commands =
            MakeVulkanStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        commands.commandPool = mPool;
        commands.commandBufferCount = 1;
        mVk.vkAllocateCommandBuffers(mDevice, &commands, &mCommands);
        // The signalled flag is not set, so the fence starts unsignalled, as vkQueueSubmit
        // requires; SubmitAndWait puts it back in that state after every use.
        VkFenceCreateInfo fence = MakeVulkanStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        return mCreateFence(mDevice, &fence, nullptr, &mFence) == VK_SUCCESS;
    }

    // A host-visible buffer holding `size` bytes of `data` (null: left as it is); owned here.
    VkBuffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, const void* data) {
        // When `data` is given it must hold at least `size` bytes. `usage` has to name every use
        // the buffer will see, such as vertex or uniform.
        VkBufferCreateInfo info = MakeVulkanStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
        info.size = size;
        info.usage = usage;
        VkBuffer buffer = VK_NULL_HANDLE;
        if (mVk.vkCreateBuffer(mDevice, &info, nullptr, &buffer) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // Listed before memory is found for it, so that a failed allocation below still leaves the
        // buffer to the destructor.
        mBuffers.push_back(buffer);
        VkMemoryRequirements req;
        mVk.vkGetBufferMemoryRequirements(mDevice, buffer, &req);
        // Host-visible memory can be mapped, and host-coherent memory makes the write below reach
        // the device without vkFlushMappedMemoryRanges.
        VkDeviceMemory memory =
            Allocate(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        if (memory == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        // Each buffer has an allocation of its own and sits at offset 0, which satisfies any
        // alignment the requirements ask for.
        mVk.vkBindBufferMemory(mDevice, buffer, memory, 0);
        if (data != nullptr) {
            // The mapping ends again before returning. Memory may not be mapped twice at once, and
            // with null `data` it is not mapped here at all, which lets MakeReadBackBuffer map it
            // for good.
            void* mapped = nullptr;
            mVk.vkMapMemory(mDevice, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
            std::memcpy(mapped, data, size);
            mVk.vkUnmapMemory(mDevice, memory);
        }
        return buffer;
    }

    // A host-visible buffer of `size` bytes that copies write into, mapped for its life: the
    // mapping, or null; owned here.
    const void* MakeReadBackBuffer(VkDeviceSize size, VkBuffer* pBuffer) {
        *pBuffer = MakeBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr);
        void* mapped = nullptr;
        // mMemory.back() is this buffer's memory only because MakeBuffer has just allocated it and
        // nothing was allocated since; keep the two calls adjacent. The null check comes first, as
        // after a failed MakeBuffer the last entry could belong to another object. The mapping is
        // never undone explicitly: freeing the memory ends it. Read through it only after
        // SubmitAndWait has returned.
        if (*pBuffer == VK_NULL_HANDLE || mVk.vkMapMemory(mDevice, mMemory.back(), 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
            return nullptr;
        return mapped;
    }

    // A 2-D RGBA8 image of `usage` and its view; owned here.
    VkImageView MakeImage(uint32_t width, uint32_t height, VkImageUsageFlags usage, VkImage* pImage) {
        // One mip level, one layer and one sample: the subresource ranges here and in Transition
        // and the sample count in MakePipeline all rely on this. The image has to go through
        // Transition before a shader or an attachment can use it.
        VkImageCreateInfo image = MakeVulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = VK_FORMAT_R8G8B8A8_UNORM;
        image.extent = {width, height, 1};
        image.mipLevels = image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.usage = usage;
        if (mVk.vkCreateImage(mDevice, &image, nullptr, pImage) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // From here the destructor owns the image, even if the memory or the view cannot be made.
        // In that case *pImage is set although the method returns null, so test the returned view.
        mImages.push_back(*pImage);
        VkMemoryRequirements req;
        mVk.vkGetImageMemoryRequirements(mDevice, *pImage, &req);
        // No property flags are asked for, so the first memory type the image allows is taken;
        // nothing maps this memory.
        VkDeviceMemory memory = Allocate(req, 0);
        if (memory == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        mVk.vkBindImageMemory(mDevice, *pImage, memory, 0);
        VkImageViewCreateInfo view = MakeVulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = *pImage;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R8G8B8A8_UNORM;
        // Colour aspect, mip levels 0 to 0 and layers 0 to 0, given as first index and count.
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView result = VK_NULL_HANDLE;
        if (mVk.vkCreateImageView(mDevice, &view, nullptr, &result) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mViews.push_back(result);
        return result;
    }

    // A shader module from the SPIR-V file `path`, owned here; null when missing.
    VkShaderModule LoadShaderModule(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened yields no bytes, and the empty check below then returns
        // null before Vulkan sees the code.
        const std::vector<uint8_t> code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        VkShaderModuleCreateInfo info = MakeVulkanStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
        // The size is in bytes, although pCode points to 32-bit words.
        info.codeSize = code.size();
        info.pCode = reinterpret_cast<const uint32_t*>(code.data());
        VkShaderModule module = VK_NULL_HANDLE;
        if (code.empty() || mVk.vkCreateShaderModule(mDevice, &info, nullptr, &module) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mModules.push_back(module);
        return module;
    }

    // A linear sampler, owned here.
    VkSampler MakeSampler() {
        VkSamplerCreateInfo info = MakeVulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        // Linear filtering covers magnifying and minifying; MakeImage's images have a single mip
        // level, so there is nothing to blend between levels.
        info.magFilter = info.minFilter = VK_FILTER_LINEAR;
        VkSampler sampler = VK_NULL_HANDLE;
        if (mVk.vkCreateSampler(mDevice, &info, nullptr, &sampler) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mSamplers.push_back(sampler);
        return sampler;
    }

    // A pipeline layout of one push-descriptor set of `bindings`, owned here.
    VkPipelineLayout MakePushLayout(const VkDescriptorSetLayoutBinding* bindings, uint32_t count) {
        VkDescriptorSetLayoutCreateInfo setInfo =
            MakeVulkanStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        // With this flag the descriptors are written straight into the command buffer by
        // vkCmdPushDescriptorSetKHR, so no descriptor pool or set is ever allocated.
        setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
        setInfo.bindingCount = count;
        setInfo.pBindings = bindings;
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
        if (mVk.vkCreateDescriptorSetLayout(mDevice, &setInfo, nullptr, &setLayout) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        // The set layout is kept in a list of its own, so it is destroyed even when the pipeline
        // layout below fails. The caller never sees its handle.
        mSetLayouts.push_back(setLayout);
        VkPipelineLayoutCreateInfo layoutInfo =
            MakeVulkanStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        if (mVk.vkCreatePipelineLayout(mDevice, &layoutInfo, nullptr, &layout) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mLayouts.push_back(layout);
        return layout;
    }

    // A triangle-list pipeline of `vertex` and `pixel` (entries VSMain and PSMain) rendering
    // into one RGBA8 target: one vertex buffer of `stride` bytes with `attributes`, no culling,
    // straight alpha blending when `blend`, viewport and scissor dynamic; owned here.
    VkPipeline MakePipeline(VkShaderModule vertex, VkShaderModule pixel, uint32_t stride,
                            const VkVertexInputAttributeDescription* attributes, uint32_t attributeCount,
                            VkPipelineLayout layout, bool blend) {
        // The state structs below are locals that point to one another, and all of them have to
        // stay in scope until vkCreateGraphicsPipelines has returned. Callers pass modules and a
        // layout that are not null; this method does not check them.
        VkPipelineShaderStageCreateInfo stages[2];
        for (int i = 0; i < 2; ++i) {
            stages[i] = MakeVulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[i].module = i == 0 ? vertex : pixel;
            stages[i].pName = i == 0 ? "VSMain" : "PSMain";
        }
        // Binding 0 advances once per vertex, so every entry of `attributes` must name binding 0.
        const VkVertexInputBindingDescription binding{0, stride, VK_VERTEX_INPUT_RATE_VERTEX};
        VkPipelineVertexInputStateCreateInfo vertexInput =
            MakeVulkanStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        vertexInput.vertexBindingDescriptionCount = 1;
        vertexInput.pVertexBindingDescriptions = &binding;
        vertexInput.vertexAttributeDescriptionCount = attributeCount;
        vertexInput.pVertexAttributeDescriptions = attributes;
        VkPipelineInputAssemblyStateCreateInfo assembly =
            MakeVulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewportState =
            MakeVulkanStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
        // Only the counts are fixed here. The rectangles are dynamic state, so they must be set
        // before a draw, which BeginRendering does; one pipeline thus serves targets of any size.
        viewportState.viewportCount = viewportState.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster =
            MakeVulkanStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
        // The flipped viewport of BeginRendering reverses the winding seen by the rasterizer;
        // without culling that cannot make triangles vanish.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample =
            MakeVulkanStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blendAttachment{};
        // Bits for R, G, B and A. A mask of zero would drop all colour output, with or without
        // blending.
        blendAttachment.colorWriteMask = 0xF;
        if (blend) {
            blendAttachment.blendEnable = VK_TRUE;
            // Colour is src * a + dst * (1 - a). With a = 0.25, a source of 1 over a target of 0
            // gives 0.25.
            blendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            blendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            blendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
            // Alpha takes the source at full weight, a + dstA * (1 - a), so an opaque target stays
            // opaque: 0.25 + 1 * 0.75 = 1.
            blendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            blendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            blendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
        }
        VkPipelineColorBlendStateCreateInfo blendState =
            MakeVulkanStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
        blendState.attachmentCount = 1;
        blendState.pAttachments = &blendAttachment;
        const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic =
            MakeVulkanStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamics;
        // Has to match the format of the view given to BeginRendering; MakeImage creates its
        // images and views in this same one.
        const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        // Stands in for a render pass: it tells the pipeline the attachment formats. No depth
        // format is given, so draws simply land in the order recorded.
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
        pipeline.pColorBlendState = &blendState;
        pipeline.pDynamicState = &dynamic;
        pipeline.layout = layout;
        VkPipeline result = VK_NULL_HANDLE;
        if (mVk.vkCreateGraphicsPipelines(mDevice, VK_NULL_HANDLE, 1, &pipeline, nullptr, &result) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mPipelines.push_back(result);
        return result;
    }

    // The pipeline of the engine's "SceneSimple_Texture" SPIR-V (its QHI pair in `spirvFolder`)
    // with straight alpha blending, drawing vertices of a position float3 and a texture
    // coordinate float2 (kSimpleTextureVertexBytes), and in `pLayout` its layout: the shaders'
    // registers b0-b2, t0 and s0 by the device's binding shifts (kSimpleTextureBindings, pushed).
    // Null when the shaders cannot be loaded or the pipeline made.
    static constexpr uint32_t kSimpleTextureVertexBytes = 20;
    // The constant blocks are visible to both stages, the texture and the sampler to the pixel
    // stage alone.
    static constexpr VkShaderStageFlags kVertexAndPixel = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // The order matters as well as the binding numbers: PushSimpleTextureDescriptors treats
    // entries 0 to 2 as buffers, 3 as the image and 4 as the sampler. Register t0 lands on binding
    // 16 and s0 on 144.
    static constexpr VkDescriptorSetLayoutBinding kSimpleTextureBindings[5] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVertexAndPixel, nullptr},
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVertexAndPixel, nullptr},
        {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, kVertexAndPixel, nullptr},
        {16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {144, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    VkPipeline MakeSimpleTexturePipeline(const std::string& spirvFolder, VkPipelineLayout* pLayout) {
        // With the folder "shaders" the vertex file becomes
        // "shaders/SceneSimple_Texture_QHI.vs.spv" and the pixel file ends in "ps.spv".
        const std::string spirv = spirvFolder + "/SceneSimple_Texture_QHI.";
        const VkShaderModule vertex = LoadShaderModule(spirv + "vs.spv");
        const VkShaderModule pixel = LoadShaderModule(spirv + "ps.spv");
        *pLayout = MakePushLayout(kSimpleTextureBindings, 5);
        // The position fills bytes 0 to 11 and the texture coordinate bytes 12 to 19: three floats
        // and two floats make the 20-byte stride.
        const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                                 {1, 0, VK_FORMAT_R32G32_SFLOAT, 12}};
        // Checked once after all three attempts; whatever did succeed is already owned and is
        // destroyed with the device. *pLayout may be set even when null is returned.
        if (vertex == VK_NULL_HANDLE || pixel == VK_NULL_HANDLE || *pLayout == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        return MakePipeline(vertex, pixel, kSimpleTextureVertexBytes, attributes, 2, *pLayout, true);
    }

    // The three constant blocks the SceneSimple_Texture shaders read, each
    // kSimpleTextureBlockBytes (covering the camera block, 256-aligned): identity matrices, full
    // alpha, white, the whole texture map. Owned here; null when it cannot be made.
    static constexpr VkDeviceSize kSimpleTextureBlockBytes = 768;
    // Puts the blocks one after another in a single buffer, at the offsets
    // PushSimpleTextureDescriptors uses by default: 0, 768 and 1536. Since 768 is 3 * 256, each
    // offset meets a uniform buffer alignment of up to 256 bytes.
    VkBuffer MakeSimpleTextureBlocks() {
        // 768 / 4 = 192 floats for each block, so 576 floats or 2304 bytes in total. All start at
        // zero, and only the values that must differ are written.
        const size_t words = size_t(kSimpleTextureBlockBytes / 4);
        std::vector<float> blocks(words * 3, 0.0f);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, blocks.data());          // sViewProjectionMatrix
        // Twelve floats give the first three rows of the identity, (1,0,0,0), (0,1,0,0) and
        // (0,0,1,0); the fourth row is not stored.
        std::copy(identity, identity + 12, blocks.data() + words);  // sWorldMatrix rows
        // Float 24 of the second block, which is byte 96 from that block's start.
        blocks[words + 24] = 1.0f;                                   // sObjectAlpha
        float* simple = blocks.data() + 2 * words;
        simple[0] = simple[1] = simple[2] = simple[3] = 1.0f;  // sSimpleColor
        // Floats 8 to 11 become 1, 0, 0, 1, a 2x2 identity, so texture coordinates are neither
        // scaled nor rotated.
        simple[8] = simple[11] = 1.0f;                         // sTextureMatrix0
        return MakeBuffer(blocks.size() * sizeof(float), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, blocks.data());
    }

    // Pushes the camera, object and simple blocks of `blocks` (at offset 0, `objectOffset` and
    // `simpleOffset`; those of MakeSimpleTextureBlocks by default), `texture` and `sampler` for
    // `layout`'s kSimpleTextureBindings into the command buffer.
    void PushSimpleTextureDescriptors(VkPipelineLayout layout, VkBuffer blocks, VkImageView texture, VkSampler sampler,
                                      VkDeviceSize objectOffset = kSimpleTextureBlockBytes,
                                      VkDeviceSize simpleOffset = 2 * kSimpleTextureBlockBytes) {
        // Every range spans a full block, so `blocks` must reach at least 768 bytes beyond the
        // largest offset, and custom offsets must respect the device's uniform buffer alignment.
        const VkDeviceSize size = kSimpleTextureBlockBytes;
        const VkDescriptorBufferInfo buffers[3] = {{blocks, 0, size}, {blocks, objectOffset, size}, {blocks, simpleOffset, size}};
        // `texture` must be in this layout when the draw runs; BeginFrame brings its texture
        // there.
        const VkDescriptorImageInfo image{VK_NULL_HANDLE, texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorImageInfo samplerInfo{sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        VkWriteDescriptorSet writes[5];
        for (uint32_t w = 0; w < 5; ++w) {
            writes[w] = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            writes[w].descriptorCount = 1;
            // Number and type come from the same table the layout was built from, which keeps the
            // two in step. Only the choice between buffer and image info depends on the index.
            writes[w].dstBinding = kSimpleTextureBindings[w].binding;
            writes[w].descriptorType = kSimpleTextureBindings[w].descriptorType;
            if (w < 3)
                writes[w].pBufferInfo = &buffers[w];
            else
                writes[w].pImageInfo = w == 3 ? &image : &samplerInfo;
        }
        // Set 0 is the only set MakePushLayout creates. The descriptors are recorded with the
        // call, so the local arrays may go out of scope afterwards, and later pushes affect only
        // later draws.
        mVk.vkCmdPushDescriptorSetKHR(mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 5, writes);
    }

    // Records one quad of the SceneSimple_Texture pipeline over the whole target (in a frame of
    // BeginRendering), `texture` mapped across it; false when a part cannot be made.
    bool RecordSimpleTextureQuad(const std::string& spirvFolder, VkImageView texture) {
        // Two triangles of x, y, z, u, v. The corner (-1, 1) has texture coordinate (0, 0) and (1,
        // -1) has (1, 1), so with y up the first texture row appears at the top of the target.
        const float vertices[6][5] = {{-1, 1, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1, 1, 0, 1, 0},
                                      {1, 1, 0, 1, 0},  {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
        // Each call makes new buffers, a sampler and a pipeline that live as long as the device
        // object, so the set-up cost is paid again with every call.
        const VkBuffer vertexBuffer = MakeBuffer(sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices);
        const VkBuffer blocks = MakeSimpleTextureBlocks();
        const VkSampler sampler = MakeSampler();
        VkPipelineLayout layout = VK_NULL_HANDLE;
        const VkPipeline pipeline = MakeSimpleTexturePipeline(spirvFolder, &layout);
        // Tested before the first command is recorded, so on false the command buffer is
        // unchanged. The layout needs no test, as a pipeline is only returned with a valid one.
        if (vertexBuffer == VK_NULL_HANDLE || blocks == VK_NULL_HANDLE || sampler == VK_NULL_HANDLE ||
            pipeline == VK_NULL_HANDLE)
            return false;
        mVk.vkCmdBindPipeline(mCommands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkDeviceSize offset = 0, stride = kSimpleTextureVertexBytes;
        // The stride passed here is the same 20 bytes the pipeline was built with.
        mVk.vkCmdBindVertexBuffers2(mCommands, 0, 1, &vertexBuffer, &offset, nullptr, &stride);
        PushSimpleTextureDescriptors(layout, blocks, texture, sampler);
        mVk.vkCmdDraw(mCommands, 6, 1, 0, 0);
        return true;
    }

    // Starts the commands of a frame: `texture` made readable, `target` (its view `targetView`,
    // `width` x `height`) a colour attachment, rendering begun into it cleared.
    void BeginFrame(VkImage texture, VkImage target, VkImageView targetView, uint32_t width, uint32_t height) {
        // The order is fixed: barriers can only be recorded after recording begins, and these
        // layout changes must come before rendering starts.
        BeginCommands();
        Transition(texture, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        // An undefined old layout lets the driver discard the target's previous contents, which is
        // fine as BeginRendering clears it.
        Transition(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        BeginRendering(targetView, width, height, true);
    }

    // Starts recording the command buffer afresh.
    void BeginCommands() {
        // Resets through the pool, as it was created without the flag for resetting single command
        // buffers. The GPU must have finished with the commands, which SubmitAndWait ensures
        // before it returns.
        mVk.vkResetCommandPool(mDevice, mPool, 0);
        VkCommandBufferBeginInfo begin = MakeVulkanStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        mVk.vkBeginCommandBuffer(mCommands, &begin);
    }

    // A barrier moving `image` from `from` to `to` (colour, whole image).
    void Transition(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags access, VkPipelineStageFlags stage) {
        VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        // `access` and `stage` name the first use after the barrier, which waits for the layout
        // change. No source access is given, so the barrier does not itself wait for earlier
        // writes to `image`.
        barrier.dstAccessMask = access;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        // Ignored families mean no ownership transfer; there is only one queue.
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        mVk.vkCmdPipelineBarrier(mCommands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, stage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    }

    // Begins rendering into `view` (`width` x `height`, colour attachment layout), loading or
    // clearing it, with a flipped viewport (y up, as the Direct3D conventions of the shaders) and
    // the whole target as scissor.
    void BeginRendering(VkImageView view, uint32_t width, uint32_t height, bool clear) {
        VkRenderingAttachmentInfo color = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        color.imageView = view;
        color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Loading keeps what the target already holds, so drawing can resume on an earlier result;
        // the clear value below is then unused.
        color.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        color.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        VkRenderingInfo rendering = MakeVulkanStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        rendering.renderArea = {{0, 0}, {width, height}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &color;
        mVk.vkCmdBeginRendering(mCommands, &rendering);
        // Starts at the bottom edge with a negative height. For a height of 64, y = 1 maps to row
        // 0 and y = -1 to row 64, whereas a positive height would put y = 1 at the bottom.
        const VkViewport viewport{0, float(height), float(width), -float(height), 0, 1};
        mVk.vkCmdSetViewport(mCommands, 0, 1, &viewport);
        const VkRect2D scissor{{0, 0}, {width, height}};
        mVk.vkCmdSetScissor(mCommands, 0, 1, &scissor);
    }

    // Ends the command buffer, submits it and waits for the GPU.
    void SubmitAndWait() {
        // Rendering begun by BeginRendering must have been ended with vkCmdEndRendering first, as
        // a command buffer cannot be closed inside it.
        mVk.vkEndCommandBuffer(mCommands);
        VkSubmitInfo submit = MakeVulkanStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &mCommands;
        mVk.vkQueueSubmit(mQueue, 1, &submit, mFence);
        // Waits with no practical time limit, so on return the commands have finished, and the
        // pool can be reset and read-back memory looked at.
        mWaitForFences(mDevice, 1, &mFence, VK_TRUE, UINT64_MAX);
        // A fence must be unsignalled when submitted again, so it is reset here, ready for the
        // next call.
        mResetFences(mDevice, 1, &mFence);
    }

    // Public, together with the device and the command buffer, so that callers can record commands
    // of their own between the helpers. They are valid only after a successful Create.
    VulkanFunctions mVk;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkCommandBuffer mCommands = VK_NULL_HANDLE;

private:
    // Finds a memory type that `req` permits and that has all of `flags`, then makes one
    // allocation of exactly the size required. The result is added to mMemory as its last entry,
    // which MakeReadBackBuffer depends on.
    VkDeviceMemory Allocate(const VkMemoryRequirements& req, VkMemoryPropertyFlags flags) {
        VkPhysicalDeviceMemoryProperties properties;
        mVk.vkGetPhysicalDeviceMemoryProperties(mPhysical, &properties);
        uint32_t type = 0;
        // Bit i of memoryTypeBits allows type i. With bits 1010 types 1 and 3 are candidates; if
        // type 1 is not host-visible and that was asked for, type 3 is taken. With flags of 0 the
        // lowest allowed type wins, here type 1.
        for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
            if ((req.memoryTypeBits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & flags) == flags) {
                type = i;
                break;
            }
        VkMemoryAllocateInfo alloc = MakeVulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        alloc.allocationSize = req.size;
        alloc.memoryTypeIndex = type;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (mVk.vkAllocateMemory(mDevice, &alloc, nullptr, &memory) != VK_SUCCESS)
            return VK_NULL_HANDLE;
        mMemory.push_back(memory);
        return memory;
    }

    VkInstance mInstance = VK_NULL_HANDLE;
    // Selected from the instance rather than created, so it has no destroy call; the same goes for
    // mQueue, which belongs to the device.
    VkPhysicalDevice mPhysical = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    VkCommandPool mPool = VK_NULL_HANDLE;
    VkFence mFence = VK_NULL_HANDLE;
    PFN_vkCreateFence mCreateFence = nullptr;
    PFN_vkDestroyFence mDestroyFence = nullptr;
    PFN_vkWaitForFences mWaitForFences = nullptr;
    PFN_vkResetFences mResetFences = nullptr;
    // From here on, the lists of owned objects. A new kind of object needs a list of its own and a
    // loop at the right place in the destructor.
    std::vector<VkBuffer> mBuffers;
    std::vector<VkImage> mImages;
    std::vector<VkImageView> mViews;
    // One entry per successful allocation, newest last; it has no link to the buffer or image
    // bound to it.
    std::vector<VkDeviceMemory> mMemory;
    std::vector<VkShaderModule> mModules;
    std::vector<VkSampler> mSamplers;
    std::vector<VkDescriptorSetLayout> mSetLayouts;
    std::vector<VkPipelineLayout> mLayouts;
    std::vector<VkPipeline> mPipelines;
};
