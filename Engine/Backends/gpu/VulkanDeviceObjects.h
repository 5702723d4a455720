#pragma once
// What the Vulkan device keeps of each object, its submissions and its upload ring; shared by
// the device, its context and its swap chain only.
#include <string>
#include <vector>

#include "gpu/VulkanDevice.h"

// One block of host-visible memory that uploads and dynamic buffers take slices of. A block
// goes back to the free list once the submissions that read it have completed and no dynamic
// buffer still shows a slice of it.
struct UploadBlock {
    VkBuffer mBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    uint8_t* mpData = nullptr;
    VkDeviceSize mSize = 0;
    VkDeviceSize mUsed = 0;
    int32_t mSliceUsers = 0;     // dynamic buffers whose current slice is here
    uint64_t mLastSubmission = 0;
};

struct VulkanDevice::Frame {
    VkCommandPool mPool = VK_NULL_HANDLE;
    VkCommandBuffer mCommands = VK_NULL_HANDLE;
    uint64_t mSerial = 0;                    // the submission recorded in it
    // Descriptor sets of draws that bind more than the driver pushes; reset with the frame.
    std::vector<VkDescriptorPool> mDescriptorPools;
    size_t mPoolInUse = 0;
    // Fences to signal when it is submitted: {semaphore, value}.
    std::vector<std::pair<VkSemaphore, uint64_t>> mSignals;
    // Binary semaphores the submission waits for (a window's acquired image) before its copies.
    std::vector<VkSemaphore> mWaits;
};

struct VulkanDevice::Object {
    GpuObjectKind mKind = GpuObjectKind::eNone;
    GpuObjectId mId;
    int32_t mRefs = 1;
    uint64_t mLastUse = 0;    // the last submission that read or wrote it
    uint64_t mLastWrite = 0;  // the last submission that wrote it (read-backs wait for it)

    // Textures: the image, or for staging textures a host-visible buffer of packed subresources.
    GpuTextureDesc mTexture;
    VkImage mImage = VK_NULL_HANDLE;
    VkFormat mVkFormat = VK_FORMAT_UNDEFINED;
    VkImageAspectFlags mAspects = 0;
    std::vector<VkImageLayout> mLayouts;             // per subresource (mip + slice * mips)
    std::vector<VkDeviceSize> mSubresourceOffsets;   // staging textures
    bool mbBackBuffer = false;

    // Buffers (and staging textures).
    GpuBufferDesc mBuffer;
    VkBuffer mVkBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    uint8_t* mpMapped = nullptr;  // host-visible memory, mapped for the object's life
    UploadSlice mSlice;           // dynamic resources: the slice of the upload ring they show
    std::vector<bool> mMapped;
    GpuMapMode mMapMode = GpuMapMode::eRead;

    // Views.
    GpuObjectId mResource;
    GpuViewDesc mView;
    VkImageView mImageView = VK_NULL_HANDLE;
    VkBufferView mBufferView = VK_NULL_HANDLE;  // typed shader views of buffers
    VkFormat mViewFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange mRange{};

    // Shaders and input layouts.
    GpuShaderStage mStage = GpuShaderStage::eVertex;
    VkShaderModule mModule = VK_NULL_HANDLE;
    VulkanShaderReflection mReflection;
    std::vector<VkVertexInputAttributeDescription> mAttributes;
    std::vector<VkVertexInputBindingDescription> mBindings;

    // States: their description; samplers their Vulkan sampler.
    std::vector<uint8_t> mBytes;
    VkSampler mSampler = VK_NULL_HANDLE;

    // Fences.
    VkSemaphore mSemaphore = VK_NULL_HANDLE;
    uint64_t mLastSignaled = 0;

    // Swap chains.
    VulkanSwapChain* mpSwapChain = nullptr;

    bool IsResource() const { return mKind == GpuObjectKind::eTexture || mKind == GpuObjectKind::eBuffer; }
    bool IsStagingTexture() const { return mKind == GpuObjectKind::eTexture && mTexture.mUsage == GpuUsage::eStaging; }
    uint32_t MipCount() const { return mTexture.mMipLevels; }
    uint32_t SliceCount() const { return mTexture.mDimension == GpuTextureDimension::e3D ? 1 : mTexture.mArraySize; }
    uint32_t SubresourceCount() const { return mKind == GpuObjectKind::eBuffer ? 1 : MipCount() * SliceCount(); }
    uint32_t MipWidth(uint32_t mip) const { return mTexture.mWidth >> mip > 0 ? mTexture.mWidth >> mip : 1; }
    uint32_t MipHeight(uint32_t mip) const { return mTexture.mHeight >> mip > 0 ? mTexture.mHeight >> mip : 1; }
    uint32_t MipDepth(uint32_t mip) const { return mTexture.mDepth >> mip > 0 ? mTexture.mDepth >> mip : 1; }
};
