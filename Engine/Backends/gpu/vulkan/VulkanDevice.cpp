/*
 * Brings up a Vulkan 1.3 device and makes, tracks and destroys the objects that callers hold by
 * id. A creation call checks its description, refuses bad ones with a message, and registers an
 * Object in mObjects. Work is recorded through mpContext into the command buffer of the current
 * Frame; Submit queues it, has the timeline semaphore mSubmitted signalled with mSubmitSerial, and
 * opens the next frame. That rising serial decides when a frame's pools are reset, when the
 * handles of a released object are destroyed and when an upload block is free again. Initialize
 * must succeed before the device is used, and mMutex is recursive because the locked calls nest.
 */
#include "gpu/vulkan/VulkanDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "gpu/GpuFormat.h"
#include "gpu/GpuValidation.h"
#include "gpu/vulkan/VulkanContext.h"
#include "gpu/vulkan/VulkanDxbcTranslator.h"
#include "gpu/vulkan/VulkanFormats.h"
#include "gpu/vulkan/VulkanPipelineCacheFile.h"
#include "gpu/vulkan/VulkanSurfaceSwapChain.h"
#include "gpu/vulkan/VulkanSwapChain.h"
#include "window/VulkanWindowHost.h"

using VulkanLock = std::lock_guard<std::recursive_mutex>;

namespace {

// Indexed by the numeric value of GpuShaderStage, so the order has to follow that enum; a stage
// added there needs its name here and a new modulus in CreateShader.
const char* const kVulkanStageNames[] = {"vertex", "pixel", "geometry", "compute", "hull", "domain"};

// FNV-1a over the pipeline cache's bytes: tells whether the driver's cache still holds what
// was read from the file.
uint64_t PipelineCacheDigest(const std::vector<uint8_t>& data) {
    // The multiplication wraps modulo 2^64, which the hash counts on. Empty data yields this
    // starting value, so OpenPipelineCache can record a digest for an empty cache as well.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const uint8_t byte : data)
        hash = (hash ^ byte) * 0x100000001b3ull;
    // Equality of this value is only taken as "unchanged" together with an equal byte count, see
    // SavePipelineCache.
    return hash;
}

// Texts longer than the buffer are cut, not overrun, since snprintf stops at its size. A lost
// device, for example, gives "vkQueueSubmit failed (VkResult -4)".
std::string VulkanResultText(const char* what, VkResult result) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s failed (VkResult %d)", what, int(result));
    return text;
}

VkFilter VulkanFilterOf(GpuFilter filter, bool minification) {
    (void)minification;
    // The two plain point filters give nearest and everything else, anisotropic included, gives
    // linear. Both callers therefore get the same answer for magnification and minification.
    return filter == GpuFilter::ePoint || filter == GpuFilter::eComparisonPoint ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerAddressMode VulkanAddressOf(GpuAddress address) {
    // The switch has no default, so a compiler can warn when an enumerator is added; a value
    // outside the enum falls through to the clamp below.
    switch (address) {
        case GpuAddress::eWrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case GpuAddress::eMirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case GpuAddress::eClamp: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case GpuAddress::eBorder: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case GpuAddress::eMirrorOnce: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

// Vulkan knows three border colours; the nearest one stands in for the others.
VkBorderColor VulkanBorderOf(const float color[4]) {
    // Alpha is judged first and hides the colour: {1, 1, 1, 0.2} becomes transparent black, not
    // white.
    if (color[3] < 0.5f)
        return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    // A sum of 1.5 is a mean of one half. {0.5, 0.5, 0.5, 1} sums to exactly 1.5 and becomes
    // white, while pure red sums to 1 and becomes black.
    return color[0] + color[1] + color[2] < 1.5f ? VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK : VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
}

// A dimension without a case of its own is viewed as plain 2D. MakeImageView overrides the result
// for target views of 3D textures.
VkImageViewType VulkanViewTypeOf(GpuViewDimension dimension) {
    switch (dimension) {
        case GpuViewDimension::eTexture1D: return VK_IMAGE_VIEW_TYPE_1D;
        case GpuViewDimension::eTexture1DArray: return VK_IMAGE_VIEW_TYPE_1D_ARRAY;
        case GpuViewDimension::eTexture2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case GpuViewDimension::eTextureCube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case GpuViewDimension::eTextureCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        case GpuViewDimension::eTexture3D: return VK_IMAGE_VIEW_TYPE_3D;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

// CreateShader compares this with the model the module itself declares, so that a pixel shader
// passed as a vertex shader is refused before the driver sees it. A stage without a case counts as
// vertex.
VulkanExecutionModel VulkanExecutionModelOf(GpuShaderStage stage) {
    switch (stage) {
        case GpuShaderStage::ePixel: return VulkanExecutionModel::eFragment;
        case GpuShaderStage::eGeometry: return VulkanExecutionModel::eGeometry;
        case GpuShaderStage::eCompute: return VulkanExecutionModel::eCompute;
        case GpuShaderStage::eHull: return VulkanExecutionModel::eTessControl;
        case GpuShaderStage::eDomain: return VulkanExecutionModel::eTessEval;
        default: return VulkanExecutionModel::eVertex;
    }
}

// Storage buffers also serve as read-only views among the t# slots, so a true result alone does
// not mean that a binding is an unordered view; CreateShader looks at the slot as well.
bool VulkanIsStorageKind(VulkanBindingKind kind) {
    return kind == VulkanBindingKind::eStorageImage || kind == VulkanBindingKind::eStorageTexelBuffer ||
           kind == VulkanBindingKind::eStorageBuffer;
}

// How a refusal names a shader: the device never learns the effect's name, so the shader is
// named by a hash of its bytes and their count.
std::string VulkanBytecodeName(const void* bytes, size_t size) {
    // The 32-bit form of FNV-1a: short enough to read in a message, and the byte count next to it
    // helps tell apart two shaders whose hashes happen to agree.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
    char text[48];
    std::snprintf(text, sizeof(text), "%08x (%zu bytes)", hash, size);
    return text;
}

// The usual two calls of Vulkan: the first, with a null array, yields the count, the second fills
// the array. With no extensions reported the vector is empty and the answer is false.
bool VulkanDeviceHasExtension(const VulkanFunctions& vk, VkPhysicalDevice device, const char* name) {
    uint32_t count = 0;
    vk.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vk.vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

}  // namespace

// Stores the options and nothing more. The Vulkan work sits in Initialize, which can report why it
// failed; a constructor could not return that.
VulkanDevice::VulkanDevice(const VulkanDeviceOptions& options) : mOptions(options) {}

// Builds the device in order of dependence and stops at the first failure with the reason in
// *pWhy, which must not be null. What was already made stays in the members, and the destructor
// takes it down, so a device whose Initialize failed is simply deleted.
bool VulkanDevice::Initialize(std::string* pWhy) {
    if (!VulkanLoader::Open(&mVk, pWhy) || !CreateInstanceAndDevice(pWhy))
        return false;
    // The semaphore starts at 0, and serial 0 stands for "no submission" throughout:
    // WaitForSubmission returns at once for it, and mLastQueued == 0 means that nothing was queued
    // yet.
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO, nullptr, VK_SEMAPHORE_TYPE_TIMELINE, 0};
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type, 0};
    if (VkResult r = mVk.vkCreateSemaphore(mDevice, &info, nullptr, &mSubmitted); r != VK_SUCCESS) {
        *pWhy = VulkanResultText("vkCreateSemaphore", r);
        return false;
    }
    // At least one frame is made even when the option is 0, because BeginFrameCommands takes the
    // serial modulo the number of frames. Each frame has a command pool of its own: a pool may be
    // reset only once none of its command buffers is pending, and a shared one would tie all
    // frames together.
    for (uint32_t i = 0; i < std::max(1u, mOptions.mFramesInFlight); ++i) {
        auto frame = std::make_unique<Frame>();
        VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr,
                                     VK_COMMAND_POOL_CREATE_TRANSIENT_BIT, mQueueFamily};
        if (mVk.vkCreateCommandPool(mDevice, &pool, nullptr, &frame->mPool) != VK_SUCCESS) {
            *pWhy = "cannot make a command pool";
            return false;
        }
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, frame->mPool,
                                          VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
        if (mVk.vkAllocateCommandBuffers(mDevice, &alloc, &frame->mCommands) != VK_SUCCESS) {
            *pWhy = "cannot allocate a command buffer";
            return false;
        }
        mFrames.push_back(std::move(frame));
    }
    // The order of these steps matters. The cache needs the logical device, the dummies are
    // cleared through the context, and that clearing is recorded, so a command buffer must already
    // be open when MakeDummies runs.
    OpenPipelineCache();
    mpContext = std::make_unique<VulkanContext>(*this);
    BeginFrameCommands();
    MakeDummies();
    return true;
}

// Picks the physical device and queue family, creates the instance and the logical device, and
// fills in the limits, adapter data and capabilities that creation calls are later checked
// against. A false return leaves the handles made so far to the destructor.
bool VulkanDevice::CreateInstanceAndDevice(std::string* pWhy) {
    uint32_t version = 0;
    // This is the version of the loader. A physical device may offer less than its loader, so each
    // candidate's own apiVersion is tested again below.
    mVk.vkEnumerateInstanceVersion(&version);
    if (version < VK_API_VERSION_1_3) {
        *pWhy = "the Vulkan loader offers no Vulkan 1.3";
        return false;
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, "Playhost", 1, "Playhost", 1, VK_API_VERSION_1_3};
    // With a window host the instance can make surfaces over its windows.
    std::vector<const char*> instanceExtensions;
    if (mOptions.mpWindowHost != nullptr)
        for (const std::string& name : mOptions.mpWindowHost->GetInstanceExtensions())
            instanceExtensions.push_back(name.c_str());
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, &app, 0, nullptr,
                                      uint32_t(instanceExtensions.size()), instanceExtensions.data()};
    if (VkResult r = mVk.vkCreateInstance(&instanceInfo, nullptr, &mInstance); r != VK_SUCCESS) {
        *pWhy = VulkanResultText("vkCreateInstance", r);
        return false;
    }
    if (!VulkanLoader::LoadInstance(mInstance, &mVk, pWhy, !instanceExtensions.empty()))
        return false;
    uint32_t count = 0;
    mVk.vkEnumeratePhysicalDevices(mInstance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    mVk.vkEnumeratePhysicalDevices(mInstance, &count, devices.data());
    // The first device in the driver's order that offers both wins; its type and memory size play
    // no part in the choice.
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties properties;
        mVk.vkGetPhysicalDeviceProperties(candidate, &properties);
        const bool push = VulkanDeviceHasExtension(mVk, candidate, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
        if (properties.apiVersion >= VK_API_VERSION_1_3 && push) {
            mPhysical = candidate;
            break;
        }
    }
    if (mPhysical == VK_NULL_HANDLE) {
        *pWhy = count == 0 ? "no Vulkan device" : "no Vulkan device offers Vulkan 1.3 with push descriptors";
        return false;
    }
    uint32_t familyCount = 0;
    mVk.vkGetPhysicalDeviceQueueFamilyProperties(mPhysical, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    mVk.vkGetPhysicalDeviceQueueFamilyProperties(mPhysical, &familyCount, families.data());
    // familyCount is one past the last index and serves as "not found" until the loop meets a
    // graphics family. All submissions go to this one family; a graphics queue also accepts
    // transfer commands, so copies need no second queue.
    mQueueFamily = familyCount;
    for (uint32_t i = 0; i < familyCount; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            mQueueFamily = i;
            break;
        }
    if (mQueueFamily == familyCount) {
        *pWhy = "the Vulkan device has no graphics queue";
        return false;
    }

    // The three structures form one chain, features to features12 to features13, and a single
    // query fills them all. Each is built with a pointer to the next, hence the reverse order of
    // the declarations.
    VkPhysicalDeviceVulkan13Features features13 = MakeVulkanStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    VkPhysicalDeviceVulkan12Features features12 = MakeVulkanStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &features13);
    VkPhysicalDeviceFeatures2 features = MakeVulkanStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features12);
    mVk.vkGetPhysicalDeviceFeatures2(mPhysical, &features);
    // These two are the hard requirements: submission tracking rests on timeline semaphores, and
    // drawing uses rendering instances instead of render pass objects. The optional features below
    // merely lower what the device reports or accepts.
    if (!features12.timelineSemaphore || !features13.dynamicRendering) {
        *pWhy = "the Vulkan device lacks timeline semaphores or dynamic rendering";
        return false;
    }
    const VkPhysicalDeviceFeatures& has = features.features;
    // Starts with every feature off and copies over the ones used. Asking for a feature that the
    // device lacks would make vkCreateDevice fail, so each is enabled exactly when it was
    // reported.
    VkPhysicalDeviceFeatures enable{};
    enable.independentBlend = has.independentBlend;
    enable.textureCompressionBC = has.textureCompressionBC;
    enable.imageCubeArray = has.imageCubeArray;
    enable.drawIndirectFirstInstance = has.drawIndirectFirstInstance;
    enable.geometryShader = has.geometryShader;
    enable.sampleRateShading = has.sampleRateShading;
    enable.fragmentStoresAndAtomics = has.fragmentStoresAndAtomics;
    enable.shaderStorageImageWriteWithoutFormat = has.shaderStorageImageWriteWithoutFormat;
    enable.shaderStorageImageReadWithoutFormat = has.shaderStorageImageReadWithoutFormat;
    enable.shaderStorageImageExtendedFormats = has.shaderStorageImageExtendedFormats;
    enable.shaderImageGatherExtended = has.shaderImageGatherExtended;
    enable.multiDrawIndirect = has.multiDrawIndirect;
    enable.samplerAnisotropy = has.samplerAnisotropy;
    enable.depthClamp = has.depthClamp;
    enable.depthBiasClamp = has.depthBiasClamp;
    enable.fillModeNonSolid = has.fillModeNonSolid;
    VkPhysicalDeviceVulkan13Features enable13 = MakeVulkanStruct<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    enable13.dynamicRendering = VK_TRUE;
    // enable12 leads to enable13 and hangs on pNext of the create info, while the Vulkan 1.0
    // features travel in pEnabledFeatures. Vulkan forbids the latter when a
    // VkPhysicalDeviceFeatures2 is in the chain, so that structure must stay out of it.
    VkPhysicalDeviceVulkan12Features enable12 = MakeVulkanStruct<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES, &enable13);
    enable12.timelineSemaphore = VK_TRUE;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, mQueueFamily, 1, &priority};
    std::vector<const char*> extensions{VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    // Presenting needs both halves: a window host that named instance extensions, and the swap
    // chain extension of the device. If either is missing, device creation still goes on, and
    // CreateSwapChain makes offscreen chains.
    mbPresents = !instanceExtensions.empty() && VulkanDeviceHasExtension(mVk, mPhysical, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (mbPresents)
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &enable12, 0, 1, &queue, 0, nullptr,
                                  uint32_t(extensions.size()), extensions.data(), &enable};
    if (VkResult r = mVk.vkCreateDevice(mPhysical, &deviceInfo, nullptr, &mDevice); r != VK_SUCCESS) {
        *pWhy = VulkanResultText("vkCreateDevice", r);
        return false;
    }
    if (!VulkanLoader::LoadDevice(mDevice, &mVk, pWhy, mbPresents))
        return false;
    mVk.vkGetDeviceQueue(mDevice, mQueueFamily, 0, &mQueue);
    mVk.vkGetPhysicalDeviceMemoryProperties(mPhysical, &mMemory);

    // The push descriptor limit is not part of the core limits, so it is fetched by chaining its
    // structure to the properties query.
    VkPhysicalDevicePushDescriptorPropertiesKHR push = MakeVulkanStruct<VkPhysicalDevicePushDescriptorPropertiesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR);
    VkPhysicalDeviceProperties2 properties = MakeVulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &push);
    mVk.vkGetPhysicalDeviceProperties2(mPhysical, &properties);
    mLimits = properties.properties.limits;
    mMaxPushDescriptors = push.maxPushDescriptors;
    mAdapter.mDescription = properties.properties.deviceName;
    mAdapter.mVendorId = properties.properties.vendorID;
    mAdapter.mDeviceId = properties.properties.deviceID;
    mAdapter.mbSoftware = properties.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    // Adds up all device-local heaps. A card with heaps of 8 GiB and 256 MiB marked device-local
    // reports 8.25 GiB; on an integrated GPU such a heap may be ordinary system memory.
    for (uint32_t i = 0; i < mMemory.memoryHeapCount; ++i)
        if (mMemory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            mAdapter.mDedicatedVideoMemory += mMemory.memoryHeaps[i].size;
    // All five features are needed for 11_1. A device with BC compression but without geometry
    // shaders falls to 11_0, and one without BC to 10_0, whatever else it offers.
    const bool level11_1 = has.geometryShader && has.textureCompressionBC && has.imageCubeArray &&
                           has.drawIndirectFirstInstance && has.independentBlend;
    mCapabilities.mFeatureLevel = level11_1 ? GpuFeatureLevel::eLevel_11_1
                                  : has.textureCompressionBC ? GpuFeatureLevel::eLevel_11_0
                                                             : GpuFeatureLevel::eLevel_10_0;
    // The smaller of the layer's own limit and the driver's, so that a size within the reported
    // capability passes both.
    mCapabilities.mMaxTextureSize = std::min(kGpuMaxTextureSize, mLimits.maxImageDimension2D);
    mCapabilities.mMaxTextureArraySize = std::min(kGpuMaxArraySize, mLimits.maxImageArrayLayers);
    mbGeometryShaders = has.geometryShader;
    mCapabilities.mbComputeShaders = true;
    mCapabilities.mbBgraSupport = true;
    mCapabilities.mbConstantBufferRanges = true;
    // Needs mPhysical. FormatOf answers VK_FORMAT_UNDEFINED for everything until this has run.
    ChooseFormats();
    return true;
}

// Settles one Vulkan format for each GpuFormat, once for the life of the device: the preferred
// mapping if it can be sampled, else the first alternative that can.
void VulkanDevice::ChooseFormats() {
    mFormats.resize(size_t(GpuFormat::eCount));
    for (uint16_t f = 0; f < uint16_t(GpuFormat::eCount); ++f) {
        // Stored before any test, so a format that fails with every candidate keeps its preferred
        // mapping. Whether it can serve a given texture is then decided in MakeImage by the usage
        // asked for.
        mFormats[f] = GetVulkanFormat(GpuFormat(f));
        std::vector<VulkanFormat> candidates{mFormats[f]};
        const std::vector<VulkanFormat> others = GetVulkanFormatAlternatives(GpuFormat(f));
        candidates.insert(candidates.end(), others.begin(), others.end());
        for (const VulkanFormat& candidate : candidates) {
            VkFormatProperties properties;
            mVk.vkGetPhysicalDeviceFormatProperties(mPhysical, candidate.mFormat, &properties);
            // Sampling from optimally tiled images is the one property tested here. Drawing, depth
            // and storage support are checked when a texture or a view asks for them.
            if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) {
                mFormats[f] = candidate;
                break;
            }
        }
    }
}

// A cache file that does not fit this driver is left out (the driver would refuse it or worse)
// and replaced when the device goes; a cache the driver refuses leaves an empty one.
void VulkanDevice::OpenPipelineCache() {
    // Stays empty when no path was given or the file yielded nothing; a create info with zero
    // initial bytes is the ordinary way to get an empty cache.
    std::vector<uint8_t> data;
    if (!mOptions.mPipelineCachePath.empty()) {
        VkPhysicalDeviceProperties properties;
        mVk.vkGetPhysicalDeviceProperties(mPhysical, &properties);
        data = VulkanPipelineCacheFile::Load(mOptions.mPipelineCachePath, properties, &mPipelineCacheNote);
    }
    VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO, nullptr, 0, data.size(), data.data()};
    if (mVk.vkCreatePipelineCache(mDevice, &info, nullptr, &mPipelineCache) == VK_SUCCESS) {
        // Size and digest of what the driver was given. SavePipelineCache compares its result with
        // them to tell whether this run added any pipelines worth writing.
        mLoadedPipelineCacheBytes = data.size();
        mLoadedPipelineCacheDigest = PipelineCacheDigest(data);
        return;
    }
    if (!data.empty())
        mPipelineCacheNote = "refused by the driver";
    // A second attempt with the same info but no initial data. Neither size nor digest is recorded
    // on this path, so the bytes the driver refused are not mistaken for the present contents.
    info.initialDataSize = 0;
    info.pInitialData = nullptr;
    if (mVk.vkCreatePipelineCache(mDevice, &info, nullptr, &mPipelineCache) != VK_SUCCESS)
        mPipelineCache = VK_NULL_HANDLE;  // pipelines are then made without one
}

// Runs from the destructor while the cache object still exists. Each early return means that there
// is nothing to write or nowhere to write it; a failed write is reported but changes nothing else.
void VulkanDevice::SavePipelineCache() {
    if (mOptions.mPipelineCachePath.empty() || mPipelineCache == VK_NULL_HANDLE || !mbPipelinesMade)
        return;
    size_t size = 0;
    // The first call asks for the size alone. A cache above the file's limit is not saved at all:
    // cutting it short would leave data the driver cannot use.
    if (mVk.vkGetPipelineCacheData(mDevice, mPipelineCache, &size, nullptr) != VK_SUCCESS || size == 0 ||
        size > VulkanPipelineCacheFile::kMaxBytes)
        return;
    std::vector<uint8_t> data(size);
    // Vulkan answers VK_INCOMPLETE if the cache no longer fits the announced size. That is not
    // VK_SUCCESS, so a partial cache is not written.
    if (mVk.vkGetPipelineCacheData(mDevice, mPipelineCache, &size, data.data()) != VK_SUCCESS)
        return;
    // The driver may write fewer bytes than it announced; without the resize the unwritten tail
    // would go into the digest and the file.
    data.resize(size);
    // Pipelines that all came from the file leave the same bytes: the file needs no rewrite
    // (nor the wait for the disk that writing it takes).
    if (size == mLoadedPipelineCacheBytes && PipelineCacheDigest(data) == mLoadedPipelineCacheDigest)
        return;
    if (!VulkanPipelineCacheFile::Save(mOptions.mPipelineCachePath, data))
        Message("GPU: cannot write the pipeline cache file " + mOptions.mPipelineCachePath);
}

VulkanFormat VulkanDevice::FormatOf(GpuFormat format) const {
    // An index past the table gives VK_FORMAT_UNDEFINED instead of a read out of bounds, and
    // callers test for that value.
    return size_t(format) < mFormats.size() ? mFormats[size_t(format)] : VulkanFormat{VK_FORMAT_UNDEFINED, {}, 0};
}

// Ends in a fixed order: finish recording, submit, wait for the queue, then free everything, with
// the device and the instance last. Freeing starts only when the queue is known to be idle, since
// Vulkan forbids destroying an object that pending work uses.
VulkanDevice::~VulkanDevice() {
    // False after an Initialize that failed before the logical device was made; then the instance
    // at most remains to be destroyed. Null handles need no tests below, as Vulkan's destroy calls
    // ignore them.
    if (mDevice != VK_NULL_HANDLE) {
        // A command buffer cannot be ended inside a rendering instance, and Submit ends it first
        // thing.
        if (mpContext)
            mpContext->EndRendering();
        // Submit what was recorded, so that everything ends in order, then wait for it all.
        if (mStatus == GpuResult::eOk && mpFrame != nullptr)
            Submit();
        // Even a lost device finishes what it was given before its objects go. A queue that
        // never went idle may still read any of them: they are left to the end of the process
        // (and so is the device), as freeing them under it would crash the driver.
        if (mStatus != GpuResult::eOk && !mbDriverLost && !WaitUntilIdle()) {
            // One more notice's time for a GPU that was slow past the limit.
            const VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO, nullptr, 0, 1, &mSubmitted, &mLastQueued};
            // The result is ignored on purpose: the WaitUntilIdle that follows reads the
            // semaphore's counter and decides by that.
            mVk.vkWaitSemaphores(mDevice, &wait, mOptions.mWaitNoticeNs);
        }
        if (!WaitUntilIdle()) {
            // release() gives up the context without running its destructor, and the return skips
            // the Vulkan clean-up below, including that of the device and the instance.
            Message("GPU: the Vulkan device's queue did not finish its work; its objects are left in place");
            (void)mpContext.release();
            return;
        }
        int32_t leaked = 0;
        for (auto& entry : mObjects) {
            // Swap chain entries are left out of the leak count, though they are destroyed with
            // the rest below.
            if (entry.second->mpSwapChain != nullptr)
                continue;
            ++leaked;
        }
        if (leaked > 0)
            Message("GPU: " + std::to_string(leaked) + " object(s) still alive as the Vulkan device goes");
        // Reference counts no longer matter here: the queue is idle and every object goes,
        // whichever views or callers still refer to it. Deleting a null mpSwapChain does nothing.
        for (auto& entry : mObjects) {
            DestroyVulkanObjects(*entry.second);
            delete entry.second->mpSwapChain;
        }
        mObjects.clear();
        // mFound holds plain pointers into mObjects, so it is emptied together with it; a later
        // Find would otherwise return freed memory.
        std::fill(std::begin(mFound), std::end(mFound), FoundObject{});
        // All deferred destructions run whatever serial they were waiting for, because the queue
        // is idle. They use mDevice and so have to run before it is destroyed.
        for (auto& deferred : mDeferred)
            deferred.second();
        mDeferred.clear();
        mpContext.reset();
        for (UploadBlock* block : mFreeBlocks)
            DestroyUploadBlock(block);
        for (UploadBlock* block : mBusyBlocks)
            DestroyUploadBlock(block);
        for (VkCommandPool pool : mAbandonedPools)
            mVk.vkDestroyCommandPool(mDevice, pool, nullptr);
        for (VkDescriptorPool pool : mAbandonedDescriptorPools)
            mVk.vkDestroyDescriptorPool(mDevice, pool, nullptr);
        // Destroying a pool also frees the command buffers or descriptor sets allocated from it,
        // so those are not freed one by one.
        for (auto& frame : mFrames) {
            mVk.vkDestroyCommandPool(mDevice, frame->mPool, nullptr);
            for (VkDescriptorPool pool : frame->mDescriptorPools)
                mVk.vkDestroyDescriptorPool(mDevice, pool, nullptr);
        }
        mVk.vkDestroyImageView(mDevice, mDummyView, nullptr);
        mVk.vkDestroyImage(mDevice, mDummyImage, nullptr);
        mVk.vkDestroyImageView(mDevice, mDummyStorageView, nullptr);
        mVk.vkDestroyImage(mDevice, mDummyStorageImage, nullptr);
        mVk.vkFreeMemory(mDevice, mDummyStorageMemory, nullptr);
        mVk.vkDestroyBufferView(mDevice, mDummyStorageBufferView, nullptr);
        mVk.vkFreeMemory(mDevice, mDummyMemory, nullptr);
        mVk.vkDestroyBufferView(mDevice, mDummyBufferView, nullptr);
        mVk.vkDestroyBuffer(mDevice, mDummyBuffer, nullptr);
        mVk.vkFreeMemory(mDevice, mDummyBufferMemory, nullptr);
        mVk.vkDestroyBuffer(mDevice, mDummyStorageBuffer, nullptr);
        mVk.vkFreeMemory(mDevice, mDummyStorageBufferMemory, nullptr);
        mVk.vkDestroySampler(mDevice, mDummySampler, nullptr);
        mVk.vkDestroySemaphore(mDevice, mSubmitted, nullptr);
        mVk.vkDestroySemaphore(mDevice, mStall, nullptr);
        // Must come before the cache is destroyed on the next line, and late enough that every
        // pipeline made by this device is in it.
        SavePipelineCache();
        mVk.vkDestroyPipelineCache(mDevice, mPipelineCache, nullptr);
        mVk.vkDestroyDevice(mDevice, nullptr);
    }
    // The instance goes last, since the device was made from it. This part is also reached when
    // device creation failed after the instance was made.
    if (mInstance != VK_NULL_HANDLE)
        mVk.vkDestroyInstance(mInstance, nullptr);
}

// ---- objects and messages ----

void VulkanDevice::SetMessageCallback(GpuMessageCallback callback, void* user) {
    // The callback and its user pointer change together under the lock, so a message sent from a
    // locked call on another thread sees a matching pair.
    VulkanLock lock(mMutex);
    mpCallback = callback;
    mpCallbackUser = user;
}

void VulkanDevice::Message(const std::string& text) {
    // Many callers hold mMutex at this point, so the callback runs inside the lock. It may call
    // the device again from the same thread, but it must not wait for another thread that needs
    // the device.
    if (mpCallback != nullptr)
        mpCallback(mpCallbackUser, text.c_str());
}

// Counts and reports a call that is turned down; the device itself stays usable, unlike after
// MarkLost. It returns false so that a bool function can return it directly, while others write
// "return Refuse(why), GpuTexture{}" and let the comma operator drop the value.
bool VulkanDevice::Refuse(const std::string& text) {
    ++mRefusedCount;
    Message("GPU: refused: " + text);
    return false;
}

// Asked after the description has been checked, so a bad description is reported as refused even
// on a removed device. A call stopped here is not added to mRefusedCount.
bool VulkanDevice::Admit(const char* what) {
    if (mStatus == GpuResult::eOk)
        return true;
    Message(std::string("GPU: the device is removed; no ") + what + " made");
    return false;
}

// Takes ownership and gives the object an id built from its kind and a serial that keeps rising.
// As serials are not handed out again, the id of a released object does not come to mean a newer
// one. The Object itself does not move, so pointers to it stay good until it is released.
GpuObjectId VulkanDevice::Register(std::unique_ptr<Object> object) {
    object->mId = GpuObjectId::Make(object->mKind, mNextSerial++);
    const GpuObjectId id = object->mId;
    mObjects.emplace(id.mValue, std::move(object));
    return id;
}

// A small table in front of the hash map: each id has one possible slot, its value modulo
// kFoundObjects, and two ids that share a slot displace each other. Although the method is const,
// a lookup writes to the table, so even a caller that only reads needs mMutex.
VulkanDevice::Object* VulkanDevice::Find(GpuObjectId id) const {
    // The null id must not reach the table, where it would compare equal to a slot that was reset
    // to an empty entry.
    if (!id)
        return nullptr;
    FoundObject& slot = mFound[id.mValue % kFoundObjects];
    if (slot.mId == id.mValue)
        return slot.mpObject;
    auto found = mObjects.find(id.mValue);
    if (found == mObjects.end())
        return nullptr;
    // Only hits are stored. ReleaseLocked clears the slot when its object goes, which is what
    // allows the pointer to be returned above without asking the map.
    slot = {id.mValue, found->second.get()};
    return slot.mpObject;
}

// Ids are plain numbers, so a live id of the wrong kind is possible. It is treated like a dead
// one, and callers need a single null test.
VulkanDevice::Object* VulkanDevice::FindKind(GpuObjectId id, GpuObjectKind kind) const {
    Object* object = Find(id);
    return object != nullptr && object->mKind == kind ? object : nullptr;
}

void VulkanDevice::AddRef(GpuObjectId id) {
    VulkanLock lock(mMutex);
    // An id that is no longer alive is ignored; a reference cannot bring back an object that has
    // been released.
    if (Object* object = Find(id))
        ++object->mRefs;
}

void VulkanDevice::Release(GpuObjectId id) {
    VulkanLock lock(mMutex);
    ReleaseLocked(id);
}

// Gives up one reference and, with the last, takes the object out of the tables at once, while its
// Vulkan handles may live on until the GPU is done with them. The caller holds mMutex. It calls
// itself for the resource of a view, so releasing the last view can take its texture along.
void VulkanDevice::ReleaseLocked(GpuObjectId id) {
    auto found = mObjects.find(id.mValue);
    // The order of the test matters: the count is lowered only if the id was found. An unknown or
    // null id ends here without effect.
    if (found == mObjects.end() || --found->second->mRefs > 0)
        return;
    // Shared ownership because the deferred function below is kept in a std::function, whose
    // captures must be copyable; a unique_ptr could not be captured.
    std::shared_ptr<Object> gone(std::move(found->second));
    mObjects.erase(found);
    if (FoundObject& slot = mFound[id.mValue % kFoundObjects]; slot.mId == id.mValue)
        slot = {};
    // Comes after the erase, so a lookup made while the context drops its bindings can no longer
    // find the object.
    mpContext->Forget(id);
    // Returns the reference that CreateView took. If a caller released a texture first and its
    // only view later, the texture's count went from 2 to 1 then, and reaches 0 here.
    if (gone->mResource)
        ReleaseLocked(gone->mResource);  // the view's reference on its resource
    if (gone->mpSwapChain != nullptr) {
        // The swap chain belongs to its Object and is torn down here, before the Object itself
        // goes. A pointer obtained from CreateSwapChain is dangling from then on.
        gone->mpSwapChain->Destroy();
        delete gone->mpSwapChain;
        gone->mpSwapChain = nullptr;
    }
    if (gone->mSlice.mpBlock != nullptr)
        RetireUploadSlice(gone->mSlice);
    // The GPU may still read it: it goes once the last submission that used it completes.
    if (gone->mLastUse >= GetCompletedSubmission() + 1) {
        // With a last use in submission 7 and 6 completed, the object waits in mDeferred; with 7
        // completed it is destroyed right away below. The lambda's copy of the pointer keeps the
        // Object in memory until CollectCompleted, or the destructor, runs it.
        ++mPendingObjects;
        mDeferred.emplace_back(gone->mLastUse, [this, gone]() {
            DestroyVulkanObjects(*gone);
            --mPendingObjects;
        });
        return;
    }
    DestroyVulkanObjects(*gone);
}

// One routine for every kind of object: an Object fills the handles its kind needs and the others
// are null, which Vulkan ignores. Views go before the image or buffer they look into, and the
// memory after both.
void VulkanDevice::DestroyVulkanObjects(Object& o) {
    mVk.vkDestroyImageView(mDevice, o.mImageView, nullptr);
    mVk.vkDestroyBufferView(mDevice, o.mBufferView, nullptr);
    o.mBufferView = VK_NULL_HANDLE;
    mVk.vkDestroyImage(mDevice, o.mImage, nullptr);
    mVk.vkDestroyBuffer(mDevice, o.mVkBuffer, nullptr);
    mVk.vkFreeMemory(mDevice, o.mMemory, nullptr);
    mVk.vkDestroyShaderModule(mDevice, o.mModule, nullptr);
    mVk.vkDestroySampler(mDevice, o.mSampler, nullptr);
    mVk.vkDestroySemaphore(mDevice, o.mSemaphore, nullptr);
    // With the handles nulled, a second call on the same Object destroys nothing twice. Freeing
    // mapped memory also unmaps it, so mpMapped must not be used after this.
    o.mImageView = VK_NULL_HANDLE;
    o.mImage = VK_NULL_HANDLE;
    o.mVkBuffer = VK_NULL_HANDLE;
    o.mMemory = VK_NULL_HANDLE;
    o.mModule = VK_NULL_HANDLE;
    o.mSampler = VK_NULL_HANDLE;
    o.mSemaphore = VK_NULL_HANDLE;
}

int32_t VulkanDevice::GetLiveObjectCount() const {
    VulkanLock lock(mMutex);
    // Objects waiting for the GPU in mDeferred have already left mObjects and are counted by
    // GetPendingDestructionCount instead.
    return int32_t(mObjects.size());
}

uint64_t VulkanDevice::GetFreeUploadBytes() const {
    VulkanLock lock(mMutex);
    uint64_t bytes = 0;
    for (const UploadBlock* block : mFreeBlocks)
        bytes += block->mSize;
    return bytes;
}

int32_t VulkanDevice::GetPendingDestructionCount() const {
    VulkanLock lock(mMutex);
    // Falls when the deferred functions run, so the number can stay up after the GPU has finished,
    // until the next CollectCompleted.
    return mPendingObjects;
}

int32_t VulkanDevice::GetRecordedClearCount() const {
    VulkanLock lock(mMutex);
    return mpContext != nullptr ? mpContext->GetRecordedClearCount() : 0;
}

int32_t VulkanDevice::GetPipelineCount() const {
    VulkanLock lock(mMutex);
    return mpContext->GetPipelineCount();
}

int32_t VulkanDevice::GetRefusedCount() const {
    VulkanLock lock(mMutex);
    return mRefusedCount;
}

GpuResult VulkanDevice::GetStatus() const {
    VulkanLock lock(mMutex);
    return mStatus;
}

// The device owns the context; the pointer is good for as long as the device lives and must not be
// deleted.
GpuContext* VulkanDevice::GetImmediateContext() { return mpContext.get(); }

void VulkanDevice::SimulateDeviceLost() {
    VulkanLock lock(mMutex);
    // Passing the driver's own error code also sets mbDriverLost, so WaitUntilIdle later takes the
    // path through vkDeviceWaitIdle, just as after a real loss.
    MarkLost("a test", VK_ERROR_DEVICE_LOST);
}

// Makes submissions from now on wait for value 1 of a semaphore that starts at 0, so the queue
// holds its work until ResumeSubmissions. The semaphore is kept after that, so a second call
// changes nothing and later submissions find the value already reached.
void VulkanDevice::StallSubmissions() {
    VulkanLock lock(mMutex);
    if (mStall != VK_NULL_HANDLE)
        return;
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO, nullptr, VK_SEMAPHORE_TYPE_TIMELINE, 0};
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type, 0};
    mVk.vkCreateSemaphore(mDevice, &info, nullptr, &mStall);
}

void VulkanDevice::ResumeSubmissions() {
    // No lock: the thread that waits for the stalled submissions holds it.
    const VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO, nullptr, mStall, 1};
    // Signalled from the CPU, which a timeline semaphore allows; the waiting submissions start
    // without another call on the queue.
    mVk.vkSignalSemaphore(mDevice, &signal);
}

void VulkanDevice::MarkLost(const char* what, VkResult result) {
    // Kept apart from mStatus because the two mean different things. After a timeout the device
    // counts as removed, yet the GPU may still be running; only an error reported by the driver
    // lets WaitUntilIdle rely on vkDeviceWaitIdle.
    mbDriverLost = mbDriverLost || result == VK_ERROR_DEVICE_LOST;
    // Only the first loss is announced, as further calls on a lost device tend to fail too. The
    // status stays eDeviceRemoved from here on.
    if (mStatus != GpuResult::eDeviceRemoved)
        Message("GPU: the Vulkan device is lost: " + VulkanResultText(what, result));
    mStatus = GpuResult::eDeviceRemoved;
}

// ---- memory ----

uint32_t VulkanDevice::FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags flags) const {
    // Bit i of typeBits allows memory type i, and all of the wanted flags must be present. With
    // typeBits 0b0110, where type 1 lacks a flag and type 2 has them all, the answer is 2. Vulkan
    // lists faster types before slower ones with otherwise equal flags, so the first match is
    // taken.
    for (uint32_t i = 0; i < mMemory.memoryTypeCount; ++i)
        if ((typeBits & (1u << i)) && (mMemory.memoryTypes[i].propertyFlags & flags) == flags)
            return i;
    return UINT32_MAX;
}

// Finds a memory type and allocates; the binding itself is done by the callers. Each resource gets
// an allocation of its own, which is why they all bind at offset 0.
bool VulkanDevice::AllocateAndBind(VkMemoryRequirements req, VkMemoryPropertyFlags flags, VkDeviceMemory* pMemory) {
    uint32_t type = FindMemoryType(req.memoryTypeBits, flags);
    // Device-local memory is a preference and is dropped if no allowed type has it. Host
    // visibility is not dropped, because the caller is going to map the memory.
    if (type == UINT32_MAX && (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
        type = FindMemoryType(req.memoryTypeBits, flags & ~VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type == UINT32_MAX)
        return false;
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, req.size, type};
    return mVk.vkAllocateMemory(mDevice, &info, nullptr, pMemory) == VK_SUCCESS;
}

// Creates a buffer with its memory bound and, for a host-visible one, mapped for as long as the
// memory lives. On failure both handles are null, so the caller has nothing to free. *ppMapped is
// written only for host-visible buffers.
bool VulkanDevice::MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible, VkBuffer* pBuffer,
                              VkDeviceMemory* pMemory, uint8_t** ppMapped) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO, nullptr, 0, size, usage, VK_SHARING_MODE_EXCLUSIVE, 0, nullptr};
    if (mVk.vkCreateBuffer(mDevice, &info, nullptr, pBuffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements req;
    mVk.vkGetBufferMemoryRequirements(mDevice, *pBuffer, &req);
    // Coherent memory makes CPU writes visible to later submissions without flushes, so the code
    // that fills mapped buffers can use plain memcpy.
    const VkMemoryPropertyFlags flags = hostVisible
                                            ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (!AllocateAndBind(req, flags, pMemory) || mVk.vkBindBufferMemory(mDevice, *pBuffer, *pMemory, 0) != VK_SUCCESS) {
        // Covers both ways to fail: if the allocation did not succeed, the memory handle is
        // expected to be null and freeing it does nothing.
        mVk.vkDestroyBuffer(mDevice, *pBuffer, nullptr);
        mVk.vkFreeMemory(mDevice, *pMemory, nullptr);
        *pBuffer = VK_NULL_HANDLE;
        *pMemory = VK_NULL_HANDLE;
        return false;
    }
    if (hostVisible && ppMapped != nullptr) {
        void* mapped = nullptr;
        mVk.vkMapMemory(mDevice, *pMemory, 0, VK_WHOLE_SIZE, 0, &mapped);
        *ppMapped = static_cast<uint8_t*>(mapped);
    }
    return true;
}

// Makes small resources that can fill the descriptors of slots where nothing is bound. Needs an
// open command buffer, since the two images are cleared by recorded commands. The image and view
// descriptions are reused for the second image with only the usage and the handle changed.
void VulkanDevice::MakeDummies() {
    VkImageCreateInfo image = MakeVulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {1, 1, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    mVk.vkCreateImage(mDevice, &image, nullptr, &mDummyImage);
    VkMemoryRequirements req;
    mVk.vkGetImageMemoryRequirements(mDevice, mDummyImage, &req);
    AllocateAndBind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &mDummyMemory);
    mVk.vkBindImageMemory(mDevice, mDummyImage, mDummyMemory, 0);
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO, nullptr, 0, mDummyImage, VK_IMAGE_VIEW_TYPE_2D,
                               VK_FORMAT_R8G8B8A8_UNORM, {}, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
    mVk.vkCreateImageView(mDevice, &view, nullptr, &mDummyView);
    // Recorded, not yet run: the clear goes out with the first submission, ahead of any draw
    // recorded after it.
    mpContext->ClearDummyImage(mDummyImage);
    // Device memory starts undefined: what an unbound buffer reads is cleared, as the platform's
    // own devices read zeros there.
    constexpr VkBufferUsageFlags kDummyUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
                                               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    uint8_t* zeros = nullptr;
    // The zeros are written by the CPU once, and the buffer is unmapped because nothing writes to
    // it through this mapping again.
    if (MakeBuffer(kDummyBufferBytes, kDummyUsage, true, &mDummyBuffer, &mDummyBufferMemory, &zeros) && zeros != nullptr) {
        std::memset(zeros, 0, kDummyBufferBytes);
        mVk.vkUnmapMemory(mDevice, mDummyBufferMemory);
    }
    // A second buffer for storage use: what a shader stores through it leaves the zeros of
    // mDummyBuffer alone.
    MakeBuffer(kDummyBufferBytes, kDummyUsage, true, &mDummyStorageBuffer, &mDummyStorageBufferMemory, nullptr);
    VkBufferViewCreateInfo bufferView{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO, nullptr, 0, mDummyBuffer,
                                      VK_FORMAT_R32G32B32A32_SFLOAT, 0, VK_WHOLE_SIZE};
    mVk.vkCreateBufferView(mDevice, &bufferView, nullptr, &mDummyBufferView);
    image.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    mVk.vkCreateImage(mDevice, &image, nullptr, &mDummyStorageImage);
    mVk.vkGetImageMemoryRequirements(mDevice, mDummyStorageImage, &req);
    AllocateAndBind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &mDummyStorageMemory);
    mVk.vkBindImageMemory(mDevice, mDummyStorageImage, mDummyStorageMemory, 0);
    view.image = mDummyStorageImage;
    mVk.vkCreateImageView(mDevice, &view, nullptr, &mDummyStorageView);
    // Storage images are accessed in the general layout, whereas the sampled dummy above ends in
    // the default read-only one.
    mpContext->ClearDummyImage(mDummyStorageImage, VK_IMAGE_LAYOUT_GENERAL);
    VkBufferViewCreateInfo storageView{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO, nullptr, 0, mDummyStorageBuffer, VK_FORMAT_R32_UINT,
                                       0, VK_WHOLE_SIZE};
    mVk.vkCreateBufferView(mDevice, &storageView, nullptr, &mDummyStorageBufferView);
    VkSamplerCreateInfo sampler = MakeVulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.maxLod = VK_LOD_CLAMP_NONE;
    mVk.vkCreateSampler(mDevice, &sampler, nullptr, &mDummySampler);
}

VkDescriptorSet VulkanDevice::AllocateDescriptorSet(VkDescriptorSetLayout layout) {
    // Sets live until their frame comes round again; a full pool is followed by a new one.
    for (; mpFrame->mPoolInUse <= mpFrame->mDescriptorPools.size(); ++mpFrame->mPoolInUse) {
        // mPoolInUse may equal the number of pools, which means that the next one has yet to be
        // made. With one full pool at index 0, the allocation fails, the index becomes 1, a second
        // pool is made here and the set comes from it.
        if (mpFrame->mPoolInUse == mpFrame->mDescriptorPools.size()) {
            const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4096},
                                                  {VK_DESCRIPTOR_TYPE_SAMPLER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1024},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1024},
                                                  {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 1024}};
            // No flag for freeing single sets is given: sets go all at once when
            // BeginFrameCommands resets the pools. A pool is full as soon as either its 256 sets
            // or one of its descriptor counts runs out.
            VkDescriptorPoolCreateInfo info = MakeVulkanStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = 256;
            info.poolSizeCount = uint32_t(sizeof(sizes) / sizeof(sizes[0]));
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (mVk.vkCreateDescriptorPool(mDevice, &info, nullptr, &pool) != VK_SUCCESS)
                return VK_NULL_HANDLE;
            // Kept by the frame for good, so later rounds reuse the pools it has instead of making
            // new ones.
            mpFrame->mDescriptorPools.push_back(pool);
        }
        VkDescriptorSetAllocateInfo alloc = MakeVulkanStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        alloc.descriptorPool = mpFrame->mDescriptorPools[mpFrame->mPoolInUse];
        alloc.descriptorSetCount = 1;
        alloc.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (mVk.vkAllocateDescriptorSets(mDevice, &alloc, &set) == VK_SUCCESS)
            return set;
    }
    return VK_NULL_HANDLE;
}

// ---- submissions and the upload ring ----

void VulkanDevice::BeginFrameCommands() {
    // Frames are taken in turn by serial. With three frames, serial 7 records into frame 1, which
    // serial 4 used last; waiting for 4 is what limits how far the CPU runs ahead of the GPU.
    mpFrame = mFrames[mSubmitSerial % mFrames.size()].get();
    // A serial above mLastQueued was recorded but never handed to the queue, as happens after a
    // loss. Its value is not going to be signalled and the GPU does not hold its commands, so
    // there is nothing to wait for.
    const bool queued = mpFrame->mSerial != 0 && mpFrame->mSerial <= mLastQueued;
    if (queued && !WaitForSubmission(mpFrame->mSerial)) {
        // A lost GPU may still hold the frame's commands: they keep their pools until the device
        // goes, and the frame records into new ones.
        mAbandonedPools.push_back(mpFrame->mPool);
        mAbandonedDescriptorPools.insert(mAbandonedDescriptorPools.end(), mpFrame->mDescriptorPools.begin(),
                                         mpFrame->mDescriptorPools.end());
        // Cleared so that the resets below do not touch pools the GPU may still read; the
        // destructor frees them from the abandoned lists.
        mpFrame->mDescriptorPools.clear();
        VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                     mQueueFamily};
        mVk.vkCreateCommandPool(mDevice, &pool, nullptr, &mpFrame->mPool);
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, mpFrame->mPool,
                                          VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
        mVk.vkAllocateCommandBuffers(mDevice, &alloc, &mpFrame->mCommands);
    }
    // Reached once the GPU has finished with the frame, or the frame has new pools. Resetting any
    // of this earlier would pull commands and descriptors from under running work.
    mpFrame->mSignals.clear();
    mpFrame->mWaits.clear();
    mpFrame->mSerial = mSubmitSerial;
    for (VkDescriptorPool pool : mpFrame->mDescriptorPools)
        mVk.vkResetDescriptorPool(mDevice, pool, 0);
    mpFrame->mPoolInUse = 0;
    // The command pool was made without the flag for resetting single buffers, so resetting the
    // pool is what returns the command buffer to a state in which it can begin again.
    mVk.vkResetCommandPool(mDevice, mpFrame->mPool, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                   VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    mVk.vkBeginCommandBuffer(mpFrame->mCommands, &begin);
}

// Ends and queues the current command buffer, then opens the next one, so a command buffer is open
// again when it returns. No rendering instance may be under way. It can block, because the next
// frame may still be in use by the GPU.
void VulkanDevice::Submit() {
    mVk.vkEndCommandBuffer(mpFrame->mCommands);
    // Every submission signals its own serial, followed by the fence values asked for while it was
    // recorded. They are all signalled when the whole submission is done, not at the point of the
    // request.
    std::vector<VkSemaphore> semaphores{mSubmitted};
    std::vector<uint64_t> values{mSubmitSerial};
    for (const auto& [semaphore, value] : mpFrame->mSignals) {
        semaphores.push_back(semaphore);
        values.push_back(value);
    }
    // Binary semaphores (a window's acquired image) take no value: theirs are ignored.
    std::vector<uint64_t> waitValues(mpFrame->mWaits.size(), 0);
    // The stall is one more wait, added to both lists together: the number of values has to match
    // the number of semaphores.
    if (mStall != VK_NULL_HANDLE) {
        mpFrame->mWaits.push_back(mStall);
        waitValues.push_back(1);
    }
    // Holding back all stages means that nothing in the submission starts before its waits are
    // met.
    const std::vector<VkPipelineStageFlags> waitStages(mpFrame->mWaits.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkTimelineSemaphoreSubmitInfo timeline{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO, nullptr,
                                           uint32_t(waitValues.size()), waitValues.data(), uint32_t(values.size()),
                                           values.data()};
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO, &timeline, uint32_t(mpFrame->mWaits.size()), mpFrame->mWaits.data(),
                        waitStages.data(), 1, &mpFrame->mCommands, uint32_t(semaphores.size()), semaphores.data()};
    // A removed device gets no more work, and mLastQueued keeps the last serial that really
    // reached the queue. The waits rely on that difference.
    if (mStatus == GpuResult::eOk) {
        if (VkResult r = mVk.vkQueueSubmit(mQueue, 1, &submit, VK_NULL_HANDLE); r != VK_SUCCESS)
            MarkLost("vkQueueSubmit", r);
        else
            mLastQueued = mSubmitSerial;
    }
    // The serial advances even when nothing was queued, so recording goes on in the next frame as
    // usual. Collecting comes last, to profit from any wait BeginFrameCommands has just made.
    ++mSubmitSerial;
    BeginFrameCommands();
    CollectCompleted();
}

// Returns the highest serial whose work is over, counting serials that were never queued once
// everything queued has run. On a lost device with 5 queued last and 8 being recorded, a counter
// of 5 gives 7, so objects used by 6 and 7 can go too. The serial being recorded is not included.
uint64_t VulkanDevice::GetCompletedSubmission() {
    // Asked of the driver even when the device is lost: what the old queue may still run is
    // done only once the GPU says so.
    uint64_t value = 0;
    // The maximum keeps mCompleted from falling, as WaitForSubmission and WaitUntilIdle may
    // already have raised it.
    if (VkResult r = mVk.vkGetSemaphoreCounterValue(mDevice, mSubmitted, &value); r == VK_SUCCESS)
        mCompleted = std::max(mCompleted, value);
    else if (mStatus == GpuResult::eOk)
        MarkLost("vkGetSemaphoreCounterValue", r);
    // Once all that was queued has run, so has what was recorded after it (a lost device
    // queues nothing more).
    return mCompleted >= mLastQueued ? mSubmitSerial - 1 : mCompleted;
}

namespace {

// Waits for `value` of a timeline semaphore: a console line at each notice, VK_TIMEOUT once
// the limit has passed, the driver's error when it reports one.
VkResult VulkanWaitWithNotices(const VulkanFunctions& vk, VkDevice handle, VkSemaphore semaphore, uint64_t value,
                               uint64_t noticeNs, uint64_t limitNs, const std::function<void(const std::string&)>& say) {
    const VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO, nullptr, 0, 1, &semaphore, &value};
    // The notice is kept between 1 ns and the limit. A notice of 0 would make every slice empty,
    // and the loop would never get nearer to its limit.
    noticeNs = std::max<uint64_t>(1, std::min(noticeNs, limitNs));
    for (uint64_t waited = 0;;) {
        // The last slice is shortened to end at the limit. With notices every 2 s and a limit of 5
        // s the waits are 2, 2 and 1 s: two messages, then VK_TIMEOUT. A limit of 0 amounts to a
        // single poll.
        const uint64_t slice = std::min(noticeNs, limitNs - waited);
        const VkResult r = vk.vkWaitSemaphores(handle, &wait, slice);
        // Success and driver errors both end the loop here; only a timeout goes on.
        if (r != VK_TIMEOUT)
            return r;
        waited += slice;
        if (waited >= limitNs)
            return VK_TIMEOUT;
        char text[200];
        std::snprintf(text, sizeof(text),
                      "GPU: submission %llu has not finished after %.1f s; the GPU is slow, still waiting (at most %.1f s)",
                      static_cast<unsigned long long>(value), double(waited) / 1e9, double(limitNs) / 1e9);
        say(text);
    }
}

}  // namespace

// True once the submission has completed. When the time limit passes or the driver reports an
// error, the device is marked lost and the answer is false. A caller that holds mMutex keeps it
// for the whole wait, so other threads stand still too.
bool VulkanDevice::WaitForSubmission(uint64_t serial) {
    // The cached value answers most calls without asking the driver; it may lag behind the GPU but
    // does not run ahead of it.
    if (serial == 0 || serial <= mCompleted)
        return true;
    // A lost device waits no more: the submission has completed or it has not.
    if (mStatus != GpuResult::eOk)
        return serial <= GetCompletedSubmission();
    const VkResult r = VulkanWaitWithNotices(mVk, mDevice, mSubmitted, serial, mOptions.mWaitNoticeNs,
                                             mOptions.mWaitLimitNs, [this](const std::string& text) { Message(text); });
    if (r != VK_SUCCESS) {
        // A timeout is passed on as VK_TIMEOUT, so MarkLost does not take it for a loss reported
        // by the driver, and later clean-up remains careful about work still running.
        MarkLost(r == VK_TIMEOUT ? "a wait for the GPU within its time limit" : "vkWaitSemaphores", r);
        return false;
    }
    mCompleted = std::max(mCompleted, serial);
    return true;
}

// True when nothing queued can still be running. The answer false is possible only for a device
// lost without the driver saying so; the destructor then leaves its objects alone.
bool VulkanDevice::WaitUntilIdle() {
    if (mLastQueued == 0 || GetCompletedSubmission() >= mLastQueued)
        return true;
    // A wait that fails here changes mStatus and perhaps mbDriverLost, and the tests below act on
    // the new values.
    if (mStatus == GpuResult::eOk && WaitForSubmission(mLastQueued))
        return true;
    if (mbDriverLost) {
        // The driver ends a lost device's work: its wait for idle returns in finite time.
        mVk.vkDeviceWaitIdle(mDevice);
        // The semaphore of a lost device may never reach the last serial, so the count is raised
        // by hand; otherwise deferred objects would seem in use for ever.
        mCompleted = std::max(mCompleted, mLastQueued);
        return true;
    }
    // Lost by our own limit (or a failed submit): the GPU may still be at work, and only what
    // it reports done is.
    return GetCompletedSubmission() >= mLastQueued;
}

// Runs the destructions that have become due and returns upload blocks to the free list. It is
// called after each submission and whenever a fence is read, so a program that only polls a fence
// still gets its memory back.
void VulkanDevice::CollectCompleted() {
    const uint64_t completed = GetCompletedSubmission();
    // Entries still waiting stay in front and the finished ones gather behind them, both in their
    // old order, so objects are destroyed in the order they were released.
    auto done = std::stable_partition(mDeferred.begin(), mDeferred.end(),
                                      [completed](const auto& entry) { return entry.first > completed; });
    // The functions are moved out and the list is shortened before any of them runs. One that
    // changed mDeferred would otherwise upset the loop over it.
    std::vector<std::function<void()>> destroy;
    for (auto it = done; it != mDeferred.end(); ++it)
        destroy.push_back(std::move(it->second));
    mDeferred.erase(done, mDeferred.end());
    for (auto& fn : destroy)
        fn();
    // Upload blocks no submission reads and no dynamic buffer shows are free again.
    auto busy = std::stable_partition(mBusyBlocks.begin(), mBusyBlocks.end(), [completed](UploadBlock* block) {
        // Two separate reasons to stay busy. A dynamic buffer may show its slice for many frames,
        // long after the submission that last took space in the block has completed.
        return block->mSliceUsers > 0 || block->mLastSubmission > completed;
    });
    for (auto it = busy; it != mBusyBlocks.end(); ++it) {
        (*it)->mUsed = 0;
        // The block being filled can itself come free. It must then stop being the current one, or
        // it would be both in the free list and in use.
        if (*it == mpCurrentBlock)
            mpCurrentBlock = nullptr;
        mFreeBlocks.push_back(*it);
    }
    mBusyBlocks.erase(busy, mBusyBlocks.end());
    TrimFreeUploadBlocks();
}

// Only for blocks the GPU has finished with: the handles are destroyed at once, not deferred. The
// caller removes the pointer from its list.
void VulkanDevice::DestroyUploadBlock(UploadBlock* block) {
    mVk.vkDestroyBuffer(mDevice, block->mBuffer, nullptr);
    mVk.vkFreeMemory(mDevice, block->mMemory, nullptr);
    delete block;
}

void VulkanDevice::TrimFreeUploadBlocks() {
    // A burst of uploads (a stage loading its textures) leaves many blocks free for good: only
    // a reserve of kFreeUploadBlocks ordinary blocks is kept, the largest free ones go first.
    const VkDeviceSize reserve = VkDeviceSize(mOptions.mUploadBlockBytes) * kFreeUploadBlocks;
    VkDeviceSize free = 0;
    for (const UploadBlock* block : mFreeBlocks)
        free += block->mSize;
    // With a reserve of 8 MiB and free blocks of 6, 4 and 4 MiB the total is 14: the block of 6
    // goes, and the remaining 8 no longer exceed the reserve. Taking the largest first needs the
    // fewest steps to get there.
    while (free > reserve && !mFreeBlocks.empty()) {
        auto largest = std::max_element(mFreeBlocks.begin(), mFreeBlocks.end(),
                                        [](const UploadBlock* a, const UploadBlock* b) { return a->mSize < b->mSize; });
        free -= (*largest)->mSize;
        DestroyUploadBlock(*largest);
        mFreeBlocks.erase(largest);
    }
}

// Hands out space by moving a mark through the current block, and takes a free or new block when
// the request does not fit. The slice lasts for the submission being recorded; a caller that keeps
// it longer must raise mSliceUsers. A null mpBlock in the result means out of memory. The
// alignment must not be 0.
VulkanDevice::UploadSlice VulkanDevice::AllocateUpload(VkDeviceSize size, VkDeviceSize alignment) {
    auto fits = [&](UploadBlock* block) {
        // Rounds the mark up to a multiple of the alignment: used 300 with alignment 256 gives
        // 512, and 100 bytes then need a block of at least 612. Division is used instead of a
        // mask, so the alignment need not be a power of two.
        const VkDeviceSize at = (block->mUsed + alignment - 1) / alignment * alignment;
        return at + size <= block->mSize;
    };
    UploadBlock* block = mpCurrentBlock != nullptr && fits(mpCurrentBlock) ? mpCurrentBlock : nullptr;
    if (block == nullptr) {
        // Only the size is compared, because an empty block starts at offset 0, which meets any
        // alignment.
        auto freeBlock = std::find_if(mFreeBlocks.begin(), mFreeBlocks.end(), [&](UploadBlock* b) { return b->mSize >= size; });
        if (freeBlock != mFreeBlocks.end()) {
            block = *freeBlock;
            mFreeBlocks.erase(freeBlock);
        } else {
            block = new UploadBlock;
            // A request larger than the ordinary size gets a block of exactly its own size.
            block->mSize = std::max<VkDeviceSize>(size, mOptions.mUploadBlockBytes);
            const VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                                             VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            if (!MakeBuffer(block->mSize, usage, true, &block->mBuffer, &block->mMemory, &block->mpData)) {
                delete block;
                Message("GPU: out of memory for the upload ring");
                return {};
            }
        }
        block->mUsed = 0;
        // The former current block is in this list already and stays there. Its unused tail is not
        // handed out until the block has been recycled.
        mBusyBlocks.push_back(block);
        mpCurrentBlock = block;
    }
    // Stamped with the serial under recording, even if the block was used before, so
    // CollectCompleted keeps it until that submission has completed.
    block->mLastSubmission = mSubmitSerial;
    const VkDeviceSize at = (block->mUsed + alignment - 1) / alignment * alignment;
    block->mUsed = at + size;
    return UploadSlice{block->mBuffer, at, block->mpData + at, block};
}

// The counterpart of the increment made for a dynamic buffer. It returns no space by itself: the
// block becomes free as a whole in CollectCompleted. The slice is emptied, so a second call does
// nothing.
void VulkanDevice::RetireUploadSlice(UploadSlice& slice) {
    if (slice.mpBlock != nullptr)
        --slice.mpBlock->mSliceUsers;
    slice = UploadSlice{};
}

// ---- resources ----

bool VulkanDevice::MakeImage(Object& t) {
    // Works from the checked description in t and fills in format, aspects, image, memory and
    // layouts. After a false return some of these may be set; CreateTexture then calls
    // DestroyVulkanObjects.
    const GpuTextureDesc& desc = t.mTexture;
    VulkanFormat format = FormatOf(desc.mFormat);
    // A typeless texture that holds depth is made in the depth format of its family.
    if ((desc.mBindFlags & eGpuBind_DepthStencil) && GetGpuFormatInfo(desc.mFormat).mbTypeless)
        for (uint16_t f = 1; f < uint16_t(GpuFormat::eCount); ++f)
            if (GetGpuFormatInfo(GpuFormat(f)).mbDepth && IsGpuViewFormatCompatible(desc.mFormat, GpuFormat(f)))
                format = FormatOf(GpuFormat(f));
    t.mVkFormat = format.mFormat;
    t.mAspects = GetVulkanFormatAspects(format.mFormat);
    VkImageCreateInfo info = MakeVulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = desc.mDimension == GpuTextureDimension::e1D   ? VK_IMAGE_TYPE_1D
                     : desc.mDimension == GpuTextureDimension::e3D ? VK_IMAGE_TYPE_3D
                                                                    : VK_IMAGE_TYPE_2D;
    info.format = format.mFormat;
    info.extent = {desc.mWidth, desc.mHeight, desc.mDepth};
    info.mipLevels = desc.mMipLevels;
    info.arrayLayers = t.SliceCount();
    // The cast works because the values of the Vulkan flags equal the counts: 4 samples is
    // VK_SAMPLE_COUNT_4_BIT, which is 4.
    info.samples = VkSampleCountFlagBits(desc.mSampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Both transfer uses are always asked for, since initial contents, updates and copies may
    // reach any texture whatever its bind flags say.
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (desc.mBindFlags & eGpuBind_ShaderResource)
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.mBindFlags & eGpuBind_RenderTarget)
        info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.mBindFlags & eGpuBind_DepthStencil)
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (desc.mBindFlags & eGpuBind_UnorderedAccess)
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (desc.mFlags & eGpuResource_Cube)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // Lets MakeImageView look at the depth slices of a 3D texture as layers of a 2D array, the
    // form in which they can be drawn into.
    if (desc.mDimension == GpuTextureDimension::e3D && (desc.mBindFlags & eGpuBind_RenderTarget))
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    // A typeless texture may be viewed as any member of its family (UNORM and sRGB views of
    // one texture): a mutable image with the list of those formats.
    std::vector<VkFormat> family;
    if (GetGpuFormatInfo(desc.mFormat).mbTypeless && t.mAspects == VK_IMAGE_ASPECT_COLOR_BIT) {
        // Several formats of the layer can map to the same Vulkan format, hence the search for
        // duplicates before adding one.
        for (uint16_t f = 1; f < uint16_t(GpuFormat::eCount); ++f) {
            const VkFormat member = FormatOf(GpuFormat(f)).mFormat;
            if (member != VK_FORMAT_UNDEFINED && IsGpuViewFormatCompatible(desc.mFormat, GpuFormat(f)) &&
                std::find(family.begin(), family.end(), member) == family.end())
                family.push_back(member);
        }
    }
    // Declared outside the condition because info points to it until vkCreateImage has returned;
    // it is linked in only for a family of at least two formats.
    VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO, nullptr, uint32_t(family.size()),
                                     family.data()};
    if (family.size() > 1) {
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        info.pNext = &list;
        // Members of the family that cannot be stored to (sRGB) must not void the storage use
        // of the others: each view then has only the usage its format allows.
        if (info.usage & VK_IMAGE_USAGE_STORAGE_BIT)
            info.flags |= VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    }
    // Asks the driver about exactly the uses collected above, so an unsupported combination is
    // refused with the format's name instead of failing inside vkCreateImage.
    VkFormatProperties properties;
    mVk.vkGetPhysicalDeviceFormatProperties(mPhysical, format.mFormat, &properties);
    VkFormatFeatureFlags need = VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    if (info.usage & VK_IMAGE_USAGE_SAMPLED_BIT)
        need |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    if (info.usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)
        need |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    if (info.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)
        need |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // With extended usage the image's own format need not support storage, as long as the viewed
    // one does. The check then falls to CreateView, which tests the format of the view.
    if ((info.usage & VK_IMAGE_USAGE_STORAGE_BIT) && (info.flags & VK_IMAGE_CREATE_EXTENDED_USAGE_BIT) == 0)
        need |= VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    if ((properties.optimalTilingFeatures & need) != need)
        return Refuse(std::string("CreateTexture: the Vulkan device cannot use format ") +
                      GetGpuFormatInfo(desc.mFormat).mpName + " this way");
    if (mVk.vkCreateImage(mDevice, &info, nullptr, &t.mImage) != VK_SUCCESS)
        return false;
    VkMemoryRequirements req;
    mVk.vkGetImageMemoryRequirements(mDevice, t.mImage, &req);
    if (!AllocateAndBind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &t.mMemory) ||
        mVk.vkBindImageMemory(mDevice, t.mImage, t.mMemory, 0) != VK_SUCCESS)
        return false;
    // One layout per subresource, because mips and slices are transitioned separately. A first
    // transition from the undefined layout may discard contents, which costs nothing as there are
    // none yet.
    t.mLayouts.assign(t.SubresourceCount(), VK_IMAGE_LAYOUT_UNDEFINED);
    return true;
}

// Checks everything that can be refused before the object is registered, so a failed call leaves
// no id behind. Staging textures become mapped buffers, all others images. The contents come last,
// since they are recorded by the context for the registered object.
GpuTexture VulkanDevice::CreateTexture(const GpuTextureDesc& desc, const GpuSubresourceData* initial) {
    VulkanLock lock(mMutex);
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eTexture;
    // Also fills object->mTexture, the copy of the description that MakeImage works from.
    const std::string why = CheckGpuTextureDesc(desc, initial != nullptr, &object->mTexture);
    if (!why.empty())
        return Refuse(why), GpuTexture{};
    if (desc.mSampleCount != 1) {
        // Multisampled textures are drawn into and read per sample; they start cleared.
        const VkSampleCountFlags counts = (desc.mBindFlags & eGpuBind_DepthStencil) ? mLimits.framebufferDepthSampleCounts
                                                                                    : mLimits.framebufferColorSampleCounts;
        // Sample counts double as flag bits, so one AND tests for support: 4 is allowed if bit
        // value 4 is set in the limits.
        if ((counts & desc.mSampleCount) == 0)
            return Refuse("CreateTexture: the Vulkan device makes no textures of " + std::to_string(desc.mSampleCount) +
                          " samples"),
                   GpuTexture{};
        if (desc.mUsage != GpuUsage::eDefault || initial != nullptr || (desc.mBindFlags & eGpuBind_UnorderedAccess))
            return Refuse("CreateTexture: a multisampled texture has default usage, no initial data and no unordered "
                          "binding on the Vulkan device"),
                   GpuTexture{};
    }
    if (FormatOf(desc.mFormat).mFormat == VK_FORMAT_UNDEFINED)
        return Refuse(std::string("CreateTexture: no Vulkan format for ") + GetGpuFormatInfo(desc.mFormat).mpName),
               GpuTexture{};
    if (!Admit("texture"))
        return {};
    Object& t = *object;
    if (t.IsStagingTexture()) {
        VkDeviceSize size = 0;
        for (uint32_t slice = 0; slice < t.SliceCount(); ++slice)
            for (uint32_t mip = 0; mip < t.MipCount(); ++mip) {
                // Subresources lie one after another, all mips of a slice together, each starting
                // on a multiple of 16. A 4x4 texture with 4-byte texels and three mips has sizes
                // 64, 16 and 4, so the offsets are 0, 64 and 80 and the buffer takes 96 bytes.
                t.mSubresourceOffsets.push_back(size);
                size += VkDeviceSize(GetGpuRowPitch(desc.mFormat, t.MipWidth(mip))) *
                        GetGpuRowCount(desc.mFormat, t.MipHeight(mip)) * t.MipDepth(mip);
                size = (size + 15) / 16 * 16;
            }
        if (!MakeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, &t.mVkBuffer,
                        &t.mMemory, &t.mpMapped))
            return Message("GPU: out of memory making a staging texture"), GpuTexture{};
        // Fresh memory has undefined contents; a staging texture that is mapped before anything
        // was copied into it reads as zeros.
        std::memset(t.mpMapped, 0, size);
        t.mVkFormat = FormatOf(desc.mFormat).mFormat;
        t.mAspects = GetVulkanFormatAspects(t.mVkFormat);
    } else if (!MakeImage(t)) {
        DestroyVulkanObjects(t);
        return GpuTexture{};
    }
    // One flag per subresource, as each can be mapped on its own.
    t.mMapped.assign(t.SubresourceCount(), false);
    if (initial != nullptr) {
        // All the data is checked before Register, so bad data in a late subresource does not
        // leave a half-filled texture. The index runs through the mips of a slice first, which is
        // why i modulo the mip count gives the mip.
        for (uint32_t i = 0; i < t.SubresourceCount(); ++i) {
            const uint32_t mip = i % t.MipCount();
            if (initial[i].mpData == nullptr || initial[i].mRowPitch < GetGpuRowPitch(desc.mFormat, t.MipWidth(mip))) {
                DestroyVulkanObjects(t);
                return Refuse("CreateTexture: data of subresource " + std::to_string(i) +
                              " missing or its row pitch too small"),
                       GpuTexture{};
            }
        }
    }
    const GpuTexture handle{Register(std::move(object))};
    Object& registered = *Find(handle);
    // A texture made without contents is left untouched: the driver need not write (nor, on
    // a software device, even map) memory nobody reads.
    const bool zeroed = (desc.mFlags & eGpuResource_Uninitialised) == 0 && !registered.IsStagingTexture();
    // Initial data wins over the flag: a texture marked uninitialised still receives data that was
    // passed in, and only the zeroing is skipped.
    for (uint32_t i = 0; i < registered.SubresourceCount(); ++i) {
        if (initial != nullptr)
            mpContext->WriteSubresource(registered, i, nullptr, initial[i].mpData, initial[i].mRowPitch, initial[i].mSlicePitch);
        else if (zeroed)
            mpContext->ZeroSubresource(registered, i);
    }
    return handle;
}

// Three kinds of storage result: a slice of the upload ring for dynamic buffers, mapped memory for
// staging ones, and device memory filled by recorded copies for the rest. A dynamic buffer has no
// VkBuffer of its own; it uses that of its block.
GpuBuffer VulkanDevice::CreateBuffer(const GpuBufferDesc& desc, const void* initial) {
    VulkanLock lock(mMutex);
    const std::string why = CheckGpuBufferDesc(desc, initial != nullptr);
    if (!why.empty())
        return Refuse(why), GpuBuffer{};
    if (desc.mUsage == GpuUsage::eDynamic && (desc.mBindFlags & eGpuBind_ShaderResource))
        return Refuse("CreateBuffer: the Vulkan device has no shader views of dynamic buffers yet"), GpuBuffer{};
    if (!Admit("buffer"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eBuffer;
    object->mBuffer = desc;
    object->mMapped.assign(1, false);
    Object& b = *object;
    if (desc.mUsage == GpuUsage::eDynamic) {
        // Dynamic buffers show a slice of the upload ring; each write-discard takes a new one.
        b.mSlice = AllocateUpload(desc.mByteWidth, 256);
        // AllocateUpload has already reported the lack of memory, so nothing more is said here.
        if (b.mSlice.mpBlock == nullptr)
            return GpuBuffer{};
        // Keeps the block out of the free list for as long as the buffer shows this slice, even
        // when no submission is using it.
        ++b.mSlice.mpBlock->mSliceUsers;
        if (initial != nullptr)
            std::memcpy(b.mSlice.mpData, initial, desc.mByteWidth);
        else
            std::memset(b.mSlice.mpData, 0, desc.mByteWidth);
        return GpuBuffer{Register(std::move(object))};
    }
    VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (desc.mBindFlags & eGpuBind_VertexBuffer)
        usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.mBindFlags & eGpuBind_IndexBuffer)
        usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.mBindFlags & eGpuBind_ConstantBuffer)
        usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // Both uses are asked for because the buffer does not know yet how it will be viewed: typed
    // views read texels, raw and structured ones may be read as storage buffers.
    if (desc.mBindFlags & eGpuBind_ShaderResource)
        usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (desc.mBindFlags & eGpuBind_UnorderedAccess)
        usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (desc.mFlags & eGpuResource_IndirectArgs)
        usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    const bool staging = desc.mUsage == GpuUsage::eStaging;
    if (!MakeBuffer(desc.mByteWidth, usage, staging, &b.mVkBuffer, &b.mMemory, &b.mpMapped))
        return Message("GPU: out of memory making a buffer"), GpuBuffer{};
    const GpuBuffer handle{Register(std::move(object))};
    Object& registered = *Find(handle);
    // Staging memory is mapped and written by the CPU directly. Device memory goes through the
    // context, which writes zeros when initial is null, so a new buffer never shows old memory.
    if (staging) {
        if (initial != nullptr)
            std::memcpy(registered.mpMapped, initial, desc.mByteWidth);
        else
            std::memset(registered.mpMapped, 0, desc.mByteWidth);
    } else {
        mpContext->WriteBuffer(registered, 0, desc.mByteWidth, initial);
    }
    return handle;
}

// Chooses format, aspect, type and range for a view of texture t and stores them in v, where the
// context can read them for transitions. The two kinds of image differ most: a depth image keeps
// its own format, a colour image is seen in the view's.
bool VulkanDevice::MakeImageView(Object& v, const Object& t) {
    const VulkanFormat format = FormatOf(v.mView.mFormat);
    const bool depthImage = (t.mAspects & (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)) != 0;
    v.mViewFormat = depthImage ? t.mVkFormat : format.mFormat;
    // The aspects of the requested format limited to those the image has, so a view in a stencil
    // format of a depth and stencil image reads stencil only.
    VkImageAspectFlags aspect = depthImage ? (format.mAspect & t.mAspects) : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT);
    if (depthImage && v.mKind == GpuObjectKind::eShaderView && aspect == t.mAspects)
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT;  // a shader view reads one aspect
    // Reached when the view's format shares no aspect with the image. An empty mask is not valid
    // in Vulkan, so depth is taken if the image has it, else stencil.
    if (aspect == 0)
        aspect = t.mAspects & VK_IMAGE_ASPECT_DEPTH_BIT ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_STENCIL_BIT;
    const bool is3D = t.mTexture.mDimension == GpuTextureDimension::e3D;
    VkImageViewType type = VulkanViewTypeOf(v.mView.mDimension);
    if (is3D && v.mKind != GpuObjectKind::eShaderView && v.mKind != GpuObjectKind::eUnorderedView)
        type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;  // a target view of depth slices
    // A real 3D view spans the full depth and counts as one layer, so the slices in the
    // description are dropped. For the 2D array view of a 3D target they do select depth slices.
    v.mRange = {aspect, v.mView.mFirstMip, v.mView.mMipCount, is3D && type == VK_IMAGE_VIEW_TYPE_3D ? 0 : v.mView.mFirstSlice,
                is3D && type == VK_IMAGE_VIEW_TYPE_3D ? 1 : v.mView.mSliceCount};
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO, nullptr, 0, t.mImage, type, v.mViewFormat,
                               v.mKind == GpuObjectKind::eShaderView ? format.mSwizzle : VkComponentMapping{}, v.mRange};
    // An unordered view is used for storage only (its format may be one the image's other
    // views could not store to).
    VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO, nullptr, VK_IMAGE_USAGE_STORAGE_BIT};
    if (v.mKind == GpuObjectKind::eUnorderedView)
        info.pNext = &usage;
    return mVk.vkCreateImageView(mDevice, &info, nullptr, &v.mImageView) == VK_SUCCESS;
}

template <class T>
T VulkanDevice::CreateView(GpuObjectKind kind, GpuObjectId resource, const GpuViewDesc* desc) {
    // Shared by the four kinds of view: find the resource, complete and check the description,
    // test what the driver can do, make the Vulkan view, register. T is the typed handle returned,
    // empty on failure.
    VulkanLock lock(mMutex);
    const char* name = GpuObjectKindName(kind);
    Object* r = Find(resource);
    if (r == nullptr || !r->IsResource())
        return Refuse(std::string("Create ") + name + ": the resource is not alive"), T{};
    // A null desc means the default view; ResolveGpuViewDesc receives the copy and fills in what
    // was left open. It gets the description of a texture or of a buffer, with null for the other.
    GpuViewDesc view = desc ? *desc : GpuViewDesc{};
    const bool isTexture = r->mKind == GpuObjectKind::eTexture;
    const std::string why = ResolveGpuViewDesc(kind, isTexture ? &r->mTexture : nullptr, isTexture ? nullptr : &r->mBuffer, &view);
    if (!why.empty())
        return Refuse(why), T{};
    if (isTexture && kind == GpuObjectKind::eUnorderedView) {
        VkFormatProperties properties;
        mVk.vkGetPhysicalDeviceFormatProperties(mPhysical, GetVulkanFormat(view.mFormat).mFormat, &properties);
        if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) == 0)
            return Refuse(std::string("Create unordered view: the Vulkan device cannot store to ") +
                          GetGpuFormatInfo(view.mFormat).mpName),
                   T{};
    }
    // Drawing or storing would write the components in their unswizzled order, since such views
    // cannot carry a swizzle; so the view is refused.
    if (isTexture && kind != GpuObjectKind::eShaderView && FormatOf(view.mFormat).IsSwizzled())
        return Refuse(std::string("Create ") + name + ": the Vulkan device cannot draw into " +
                      GetGpuFormatInfo(view.mFormat).mpName + " yet"),
               T{};
    if (!Admit(name))
        return T{};
    auto object = std::make_unique<Object>();
    object->mKind = kind;
    object->mResource = resource;
    object->mView = view;
    if (isTexture && !MakeImageView(*object, *r))
        return Message(std::string("GPU: cannot make a ") + name), T{};
    if (!isTexture) {
        // A buffer view is a texel buffer view over its elements: typed views in their format;
        // raw and structured views as 32-bit words (Direct3D bytecode reads them so; SPIR-V
        // from HLSL reads them as storage buffers over the same bytes).
        const bool words = (r->mBuffer.mFlags & (eGpuResource_Structured | eGpuResource_Raw)) != 0;
        // The size of one element, by which the description counts both offset and length. For
        // structured buffers that is the stride, whatever the view's format.
        const VkDeviceSize element = (r->mBuffer.mFlags & eGpuResource_Structured) ? r->mBuffer.mStructureStride
                                                                                   : GetGpuFormatInfo(view.mFormat).mBlockBytes;
        object->mViewFormat = words ? VK_FORMAT_R32_UINT : GetVulkanFormat(view.mFormat).mFormat;
        const VkDeviceSize bytes = view.mElementCount * element;
        VkFormatProperties properties{};
        if (object->mViewFormat != VK_FORMAT_UNDEFINED)
            mVk.vkGetPhysicalDeviceFormatProperties(mPhysical, object->mViewFormat, &properties);
        const VkFormatFeatureFlags need = kind == GpuObjectKind::eUnorderedView ? VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_BIT
                                                                                : VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT;
        const VkDeviceSize texelBytes = words ? 4 : element;
        // The range must hold whole texels and stay within the driver's limit. Ten elements of
        // stride 12 are 120 bytes, seen as 30 words of 4 bytes.
        const bool fits = bytes / texelBytes <= mLimits.maxTexelBufferElements && bytes % texelBytes == 0;
        VkBufferViewCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO, nullptr, 0, r->mVkBuffer, object->mViewFormat,
                                    view.mFirstElement * element, bytes};
        // Evaluated from left to right, so the driver is asked to make a view only when the format
        // supports the use and the range fits.
        const bool made = (properties.bufferFeatures & need) == need && fits &&
                          mVk.vkCreateBufferView(mDevice, &info, nullptr, &object->mBufferView) == VK_SUCCESS;
        // Structured and raw views still work as storage buffers without the texel view.
        if (!made && !words)
            return Refuse(std::string("Create ") + name + ": the Vulkan device cannot view a buffer as " +
                          GetGpuFormatInfo(view.mFormat).mpName),
                   T{};
    }
    // Taken after the last way to fail, so a refused view leaves the count as it was.
    // ReleaseLocked gives the reference back when the view goes.
    ++r->mRefs;  // a view keeps its resource
    return T{Register(std::move(object))};
}

GpuShaderView VulkanDevice::CreateShaderView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuShaderView>(GpuObjectKind::eShaderView, resource, desc);
}
GpuTargetView VulkanDevice::CreateTargetView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuTargetView>(GpuObjectKind::eTargetView, resource, desc);
}
GpuDepthView VulkanDevice::CreateDepthView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuDepthView>(GpuObjectKind::eDepthView, resource, desc);
}
GpuUnorderedView VulkanDevice::CreateUnorderedView(GpuObjectId resource, const GpuViewDesc* desc) {
    return CreateView<GpuUnorderedView>(GpuObjectKind::eUnorderedView, resource, desc);
}

// ---- shaders and layouts ----

GpuShader VulkanDevice::CreateShader(GpuShaderStage stage, const void* bytecode, size_t size) {
    if (bytecode == nullptr || size == 0) {
        // The lock is taken separately at each refusal before the long step, because Refuse
        // changes the counter and calls the callback, while the translation itself runs unlocked.
        VulkanLock lock(mMutex);
        return Refuse("CreateShader: no bytecode"), GpuShader{};
    }
    // The remainder keeps the index inside the table even for a stage outside the enum, which is
    // refused only after its name has been looked up.
    const char* stageName = kVulkanStageNames[size_t(stage) % 6];
    if (stage == GpuShaderStage::eHull || stage == GpuShaderStage::eDomain || stage >= GpuShaderStage::eCount) {
        VulkanLock lock(mMutex);
        return Refuse(std::string("CreateShader: the Vulkan device runs no ") + stageName + " shaders"), GpuShader{};
    }
    // Direct3D bytecode is translated before the device is locked: translating takes far
    // longer than anything the lock guards, and it runs on the job thread that makes the shader.
    std::vector<uint32_t> words;
    if (IsDxbcBytecode(bytecode, size)) {
        std::string why;
        if (!VulkanDxbcTranslator::Get().Translate(stage, bytecode, size, &words, &why)) {
            VulkanLock lock(mMutex);
            return Refuse(std::string("CreateShader: the Direct3D bytecode of ") + stageName + " shader " +
                          VulkanBytecodeName(bytecode, size) + " cannot be translated: " + why),
                   GpuShader{};
        }
    } else if (size >= 4 && size % 4 == 0 && std::memcmp(bytecode, &kSpirvMagic, 4) == 0) {
        // Copied into words for two reasons: the input need not be aligned to 4 bytes, and the
        // binding numbers are rewritten below without touching the caller's bytes. The magic is
        // compared in the machine's own byte order, so a byte-swapped module is refused.
        words.resize(size / 4);
        std::memcpy(words.data(), bytecode, size);
    } else {
        VulkanLock lock(mMutex);
        return Refuse(std::string("CreateShader: the bytecode of ") + stageName + " shader " +
                      VulkanBytecodeName(bytecode, size) + " is neither SPIR-V nor Direct3D bytecode"),
               GpuShader{};
    }
    VulkanLock lock(mMutex);
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eShader;
    object->mStage = stage;
    std::string why;
    if (!ReadVulkanShaderReflection(words.data(), words.size() * 4, &object->mReflection, &why))
        return Refuse("CreateShader: " + why), GpuShader{};
    // Reflection reads the stage from the module itself, so this catches a shader compiled for
    // another stage than the one asked for.
    if (object->mReflection.mModel != VulkanExecutionModelOf(stage))
        return Refuse(std::string("CreateShader: the module is not a ") + stageName + " shader"), GpuShader{};
    if (stage == GpuShaderStage::eGeometry && !mbGeometryShaders)
        return Refuse("CreateShader: the Vulkan device has no geometry stage"), GpuShader{};
    // Bindings beyond what the layer and the driver allow are refused now, not at the draw.
    const bool writes = stage == GpuShaderStage::ePixel || stage == GpuShaderStage::eCompute;
    // Running totals per kind, in the order of the comparison with the limits below: 0 constant
    // buffers, 1 shader views, 2 samplers, 3 unordered views, 4 all together.
    uint32_t counts[5] = {};
    for (const VulkanShaderBinding& b : object->mReflection.mBindings) {
        // Each kind of binding sits in the slots of its register letter: b# buffers, t# views,
        // s# samplers, u# unordered views (pixel and compute stages only).
        const uint32_t last = b.mSlot + b.mCount - 1;
        const bool isSampler = b.mKind == VulkanBindingKind::eSampler;
        const bool isConstants = b.mKind == VulkanBindingKind::eUniformBuffer;
        // The slot number decides whether a binding is unordered, not its kind, because a storage
        // buffer can be either a t# or a u# binding.
        const bool isUnordered = b.mSlot >= kVulkanUnorderedViewBinding;
        // Read-only structured and raw views are storage buffers among the t# slots.
        const bool viewKind = !VulkanIsStorageKind(b.mKind) || b.mKind == VulkanBindingKind::eStorageBuffer;
        const bool inRange =
            b.mSet == 0 && b.mCount >= 1 &&
            (isConstants ? last < uint32_t(kGpuMaxConstantBuffers)
             : isSampler ? b.mSlot >= kVulkanSamplerBinding && last < kVulkanSamplerBinding + kGpuMaxSamplers
             : isUnordered ? writes && last < kVulkanUnorderedViewBinding + kGpuMaxUnorderedViews && VulkanIsStorageKind(b.mKind)
                           : viewKind && b.mSlot >= kVulkanShaderViewBinding &&
                                 last < kVulkanShaderViewBinding + kGpuMaxShaderViews);
        if (!inRange)
            return Refuse("CreateShader: binding " + std::to_string(b.mSlot) + " of set " + std::to_string(b.mSet) +
                          " is outside the slots of the layer for its kind" +
                          (isUnordered && !writes ? std::string(" (only pixel and compute shaders write unordered views)") : "")),
                   GpuShader{};
        const int kind = isConstants ? 0 : isSampler ? 2 : isUnordered ? 3 : 1;
        counts[kind] += b.mCount;
        counts[4] += b.mCount;
    }
    // The number of bindings is held to the stride as well, since each stage has just that many
    // consecutive numbers in the renumbering below.
    if (counts[0] > mLimits.maxPerStageDescriptorUniformBuffers || counts[1] > mLimits.maxPerStageDescriptorSampledImages ||
        counts[2] > mLimits.maxPerStageDescriptorSamplers || counts[3] > mLimits.maxPerStageDescriptorStorageImages ||
        counts[4] > mLimits.maxPerStageResources || object->mReflection.mBindings.size() > kVulkanStageBindingStride)
        return Refuse("CreateShader: " + std::to_string(counts[4]) + " bindings exceed the per-stage limits of the device"),
               GpuShader{};
    if (!Admit("shader"))
        return {};
    // Each stage gets its own stretch of binding numbers, starting at its value times the stride,
    // so shaders of different stages can share one descriptor set without clashing. mSlot keeps
    // the slot in which the shader's resource is bound.
    uint32_t next = uint32_t(stage) * kVulkanStageBindingStride;
    for (VulkanShaderBinding& b : object->mReflection.mBindings) {
        b.mBinding = next++;
        // mBindingWord is the position of the binding number inside the module, so the code is
        // patched in place. The bounds test leaves the module alone if the position lies outside
        // it.
        if (b.mBindingWord < words.size())
            words[b.mBindingWord] = b.mBinding;
    }
    // Has to follow the patching: mBindingWord counts words in the module as it was reflected, and
    // stripping may shift them.
    StripVulkanReflectionDecorations(&words);
    // The code size is in bytes, hence the factor of 4. Vulkan does not need the words after the
    // module has been made, so they may go with this call.
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0, words.size() * 4, words.data()};
    if (mVk.vkCreateShaderModule(mDevice, &info, nullptr, &object->mModule) != VK_SUCCESS)
        return Refuse("CreateShader: the driver refused the module"), GpuShader{};
    return GpuShader{Register(std::move(object))};
}

// Matches the inputs of the vertex shader with the caller's elements and keeps the result as
// Vulkan attributes and bindings. It makes no Vulkan object, as vertex input is part of a
// pipeline. Elements the shader does not read are passed over without complaint.
GpuInputLayout VulkanDevice::CreateInputLayout(const GpuInputElement* elements, uint32_t count, const void* vertexBytecode,
                                               size_t size) {
    VulkanLock lock(mMutex);
    if (vertexBytecode == nullptr || size == 0)
        return Refuse("CreateInputLayout: no vertex shader bytecode"), GpuInputLayout{};
    const std::string why = CheckGpuInputElements(elements, count);
    if (!why.empty())
        return Refuse(why), GpuInputLayout{};
    // The inputs of the vertex shader: from the input signature of Direct3D bytecode, else
    // from the semantics the SPIR-V module declares.
    VulkanShaderReflection reflection;
    std::string readWhy;
    // Both branches fill reflection.mInputs, so the matching below need not know which kind of
    // bytecode it came from.
    const bool read = IsDxbcBytecode(vertexBytecode, size)
                          ? VulkanDxbcTranslator::Get().ReadInputs(vertexBytecode, size, &reflection.mInputs, &readWhy)
                          : ReadVulkanShaderReflection(vertexBytecode, size, &reflection, &readWhy);
    if (!read)
        return Refuse("CreateInputLayout: " + readWhy), GpuInputLayout{};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eInputLayout;
    // Each input of the shader takes the element of the same semantic name and index.
    for (const VulkanShaderInput& input : reflection.mInputs) {
        const GpuInputElement* match = nullptr;
        for (uint32_t i = 0; i < count && match == nullptr; ++i) {
            // The element's name is raised to upper case before comparing, so "Position" matches
            // an input stored as "POSITION". The index is compared separately, and the first match
            // wins.
            std::string semantic = elements[i].mpSemantic;
            for (char& c : semantic)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (semantic == input.mSemantic && elements[i].mSemanticIndex == input.mSemanticIndex)
                match = &elements[i];
        }
        if (match == nullptr)
            return Refuse("CreateInputLayout: no element for the shader's input " + input.mSemantic +
                          std::to_string(input.mSemanticIndex)),
                   GpuInputLayout{};
        const VkFormat format = GetVulkanFormat(match->mFormat).mFormat;
        if (format == VK_FORMAT_UNDEFINED)
            return Refuse(std::string("CreateInputLayout: no vertex format for ") + GetGpuFormatInfo(match->mFormat).mpName),
                   GpuInputLayout{};
        // The location comes from the shader; slot, format and offset come from the caller's
        // element.
        object->mAttributes.push_back({input.mLocation, match->mSlot, format, match->mOffset});
        // One binding per vertex buffer slot, made when the slot is first met, and that first
        // element sets the step rate for the whole slot. The stride is left at 0 because it is
        // given with the buffers in SetVertexBuffers.
        auto binding = std::find_if(object->mBindings.begin(), object->mBindings.end(),
                                    [&](const VkVertexInputBindingDescription& b) { return b.binding == match->mSlot; });
        if (binding == object->mBindings.end())
            object->mBindings.push_back({match->mSlot, 0,
                                         match->mbPerInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    if (!Admit("input layout"))
        return {};
    return GpuInputLayout{Register(std::move(object))};
}

template <class Desc>
GpuObjectId VulkanDevice::FindOrCreateState(GpuObjectKind kind, const Desc& desc) {
    // Equal descriptions share one object: a match gets another reference and its existing id
    // back, so each successful create call needs its own Release. That also keeps the number of
    // pipelines down, since pipeline keys hold state ids. The search walks through all objects, so
    // states are best made once and kept.
    for (auto& entry : mObjects) {
        Object& object = *entry.second;
        if (object.mKind == kind && GpuSameStateDesc(object.mBytes, desc)) {
            ++object.mRefs;
            return object.mId;
        }
    }
    // Asked only when no equal state exists; one made earlier is still handed out after the device
    // was removed.
    if (!Admit(GpuObjectKindName(kind)))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = kind;
    // The raw bytes are kept for comparison with later descriptions. Of the state kinds only
    // samplers become Vulkan objects; the others matter when a pipeline is made.
    object->mBytes.resize(sizeof(Desc));
    std::memcpy(object->mBytes.data(), static_cast<const void*>(&desc), sizeof(Desc));
    if constexpr (std::is_same_v<Desc, GpuSamplerDesc>) {
        const GpuSamplerDesc& d = desc;
        const bool anisotropic = d.mFilter == GpuFilter::eAnisotropic || d.mFilter == GpuFilter::eComparisonAnisotropic;
        // Relies on the order of the enum: all comparison filters stand from eComparisonPoint
        // onwards.
        const bool comparison = d.mFilter >= GpuFilter::eComparisonPoint;
        VkSamplerCreateInfo info = MakeVulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        info.magFilter = VulkanFilterOf(d.mFilter, false);
        info.minFilter = VulkanFilterOf(d.mFilter, true);
        info.mipmapMode = d.mFilter == GpuFilter::ePoint || d.mFilter == GpuFilter::eComparisonPoint
                              ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                              : VK_SAMPLER_MIPMAP_MODE_LINEAR;
        info.addressModeU = VulkanAddressOf(d.mAddressU);
        info.addressModeV = VulkanAddressOf(d.mAddressV);
        info.addressModeW = VulkanAddressOf(d.mAddressW);
        info.mipLodBias = d.mMipLodBias;
        // A device without the anisotropy feature reports a limit of 1, so this test also keeps it
        // off where it was not enabled.
        info.anisotropyEnable = anisotropic && mLimits.maxSamplerAnisotropy > 1.0f;
        // Clamped to the driver's limit: a request for 16 on a device that allows 8 gets 8.
        info.maxAnisotropy = std::min(float(d.mMaxAnisotropy), mLimits.maxSamplerAnisotropy);
        info.compareEnable = comparison;
        // The layer counts comparison functions from 1 and Vulkan from 0 in the same order, so 1
        // becomes VK_COMPARE_OP_NEVER.
        info.compareOp = VkCompareOp(uint32_t(d.mCompare) - 1);
        info.minLod = d.mMinLod;
        info.maxLod = d.mMaxLod;
        info.borderColor = VulkanBorderOf(d.mBorderColor);
        if (mVk.vkCreateSampler(mDevice, &info, nullptr, &object->mSampler) != VK_SUCCESS)
            return Message("GPU: cannot make a sampler"), GpuObjectId{};
    }
    return Register(std::move(object));
}

GpuBlendState VulkanDevice::CreateBlendState(const GpuBlendDesc& desc) {
    VulkanLock lock(mMutex);
    return GpuBlendState{FindOrCreateState(GpuObjectKind::eBlendState, desc)};
}

GpuDepthStencilState VulkanDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc) {
    VulkanLock lock(mMutex);
    return GpuDepthStencilState{FindOrCreateState(GpuObjectKind::eDepthStencilState, desc)};
}

GpuRasterizerState VulkanDevice::CreateRasterizerState(const GpuRasterizerDesc& desc) {
    VulkanLock lock(mMutex);
    return GpuRasterizerState{FindOrCreateState(GpuObjectKind::eRasterizerState, desc)};
}

GpuSamplerState VulkanDevice::CreateSamplerState(const GpuSamplerDesc& desc) {
    VulkanLock lock(mMutex);
    // Checked before the search for an equal state, so an invalid description cannot reach the
    // conversions to Vulkan values.
    const std::string why = CheckGpuSamplerDesc(desc);
    if (!why.empty())
        return Refuse(why), GpuSamplerState{};
    return GpuSamplerState{FindOrCreateState(GpuObjectKind::eSamplerState, desc)};
}

// ---- fences ----

GpuFence VulkanDevice::CreateFence(uint64_t initialValue) {
    VulkanLock lock(mMutex);
    if (!Admit("fence"))
        return {};
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eFence;
    // A fence is a timeline semaphore, whose value may only rise; it starts at the value given,
    // which therefore counts as reached from the start.
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO, nullptr, VK_SEMAPHORE_TYPE_TIMELINE,
                                   initialValue};
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type, 0};
    if (mVk.vkCreateSemaphore(mDevice, &info, nullptr, &object->mSemaphore) != VK_SUCCESS)
        return Message("GPU: cannot make a fence"), GpuFence{};
    object->mLastSignaled = initialValue;
    return GpuFence{Register(std::move(object))};
}

// Reads how far the GPU has come with a fence. An id that is not a live fence gives 0, and a
// removed device gives the largest value, so a loop that waits for some value comes to an end.
uint64_t VulkanDevice::GetFenceCompletedValue(GpuFence fence) {
    VulkanLock lock(mMutex);
    // Done before anything else, so that polling a fence also frees finished objects and upload
    // blocks.
    CollectCompleted();
    const Object* f = FindKind(fence, GpuObjectKind::eFence);
    if (f == nullptr)
        return 0;
    if (mStatus != GpuResult::eOk)
        return UINT64_MAX;  // a lost device completes nothing more: waiters must not hang
    uint64_t value = 0;
    if (VkResult r = mVk.vkGetSemaphoreCounterValue(mDevice, f->mSemaphore, &value); r != VK_SUCCESS) {
        MarkLost("vkGetSemaphoreCounterValue", r);
        return UINT64_MAX;
    }
    return value;
}

// Blocks until the fence reaches the value or the time is up, and returns whether it was reached.
// The lock is held only to fetch the handle, so the caller's reference must keep the fence alive
// until the call returns.
bool VulkanDevice::WaitForFenceValue(GpuFence fence, uint64_t value, uint32_t timeoutMilliseconds) {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    {
        VulkanLock lock(mMutex);
        const Object* f = FindKind(fence, GpuObjectKind::eFence);
        if (f == nullptr)
            return false;
        // True, in keeping with GetFenceCompletedValue, which reports the largest value for a
        // removed device.
        if (mStatus != GpuResult::eOk)
            return true;
        semaphore = f->mSemaphore;
    }
    // The wait blocks in the driver without the device's lock: other threads go on recording.
    const VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO, nullptr, 0, 1, &semaphore, &value};
    // Widened to 64 bits before the multiplication: 5000 ms is 5,000,000,000 ns, which no longer
    // fits in 32 bits.
    const VkResult r = mVk.vkWaitSemaphores(mDevice, &wait, uint64_t(timeoutMilliseconds) * 1000 * 1000);
    // A timeout is an ordinary answer here and leaves the device as it is, unlike in
    // WaitForSubmission. The lock is taken again because MarkLost changes shared state.
    if (r != VK_SUCCESS && r != VK_TIMEOUT) {
        VulkanLock lock(mMutex);
        MarkLost("vkWaitSemaphores", r);
    }
    // The value decides, not the result of the wait, so a fence that passes just after the timeout
    // still counts as reached.
    return GetFenceCompletedValue(fence) >= value;  // also frees what the passed work held
}

// ---- the rest ----

GpuSwapChain* VulkanDevice::CreateSwapChain(const GpuSwapChainDesc& desc) {
    VulkanLock lock(mMutex);
    const std::string why = CheckGpuSwapChainDesc(desc);
    if (!why.empty())
        return Refuse(why), nullptr;
    if (!Admit("swap chain"))
        return nullptr;
    // A window presents when the device can reach it through its host; any other window (the
    // headless window layer's, or one on SDL's dummy driver) gets an offscreen swap chain.
    const bool toWindow = desc.mpNativeWindow != nullptr && mbPresents;
    auto object = std::make_unique<Object>();
    object->mKind = GpuObjectKind::eSwapChain;
    // mbPresents is true only if a window host supplied instance extensions, so the host pointer
    // is not null on this branch.
    VulkanSwapChain* swapChain = toWindow ? new VulkanSurfaceSwapChain(*this, desc, *mOptions.mpWindowHost)
                                          : new VulkanSwapChain(*this, desc);
    object->mpSwapChain = swapChain;
    // Registered before its buffers are made, so that a failure below can be undone by one
    // Release, which destroys the chain together with its Object. The caller gets a plain pointer;
    // the device keeps ownership.
    swapChain->mId = Register(std::move(object));
    if (!swapChain->MakeBackBuffer() || !swapChain->MakeSurfaceChain()) {
        // Release locks the mutex a second time on this thread, which the recursive mutex permits.
        Release(swapChain->mId);
        return nullptr;
    }
    return swapChain;
}

bool VulkanDevice::GetTextureDesc(GpuTexture texture, GpuTextureDesc* pOut) const {
    VulkanLock lock(mMutex);
    const Object* t = FindKind(texture, GpuObjectKind::eTexture);
    // A dead id, an id of another kind or a null pOut gives false, and *pOut is left unchanged.
    if (t == nullptr || pOut == nullptr)
        return false;
    *pOut = t->mTexture;
    return true;
}

// Takes no lock, as it reads only the physical device, which is set once during Initialize, and
// the format tables. The answer concerns textures in optimal tiling; typed buffer views are tested
// in CreateView.
bool VulkanDevice::SupportsTypedUnorderedAccess(GpuFormat format) const {
    const VkFormat vkFormat = GetVulkanFormat(format).mFormat;
    if (vkFormat == VK_FORMAT_UNDEFINED || GetGpuFormatInfo(format).mbTypeless)
        return false;
    VkFormatProperties properties;
    mVk.vkGetPhysicalDeviceFormatProperties(mPhysical, vkFormat, &properties);
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
}

std::unique_ptr<GpuDevice> CreateVulkanGpuDevice(std::string* pWhy, const VulkanDeviceOptions& options) {
    // Held by a unique_ptr from the start, so when Initialize fails the destructor clears away
    // whatever had been made.
    auto device = std::make_unique<VulkanDevice>(options);
    // Initialize writes through its pointer without a test, so it gets a local string, and callers
    // here may pass null for pWhy.
    std::string why;
    if (!device->Initialize(&why)) {
        if (pWhy != nullptr)
            *pWhy = why;
        return nullptr;
    }
    return device;
}
