#pragma once
// The Vulkan device: a GpuDevice that draws, through libvulkan (opened at run time) on the
// first device the loader offers, Mesa's software rasteriser (lavapipe) in tests. It checks
// descriptions as the headless device does, keeps a pipeline cache keyed by shaders, layout,
// states, topology class and target formats, records one command buffer per submission
// (Flush, Present), and lets an object go only once the last submission that used it has
// completed. Swap chains draw into an image of our own; made with a window host, swap chains
// over a window copy it into the window's surface at each present (VulkanSurfaceSwapChain),
// else they stay offscreen.
//
// Compute and geometry shaders run beside vertex and pixel shaders; unordered views of
// textures and buffers are written by compute and pixel shaders; textures of 2 to 16 samples
// are drawn into and read per sample. Shader bytes are SPIR-V or Direct3D bytecode, which is
// translated through vkd3d-shader (VulkanDxbcTranslator). Hull and domain shaders are refused.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/GpuDevice.h"
#include "gpu/vulkan/VulkanFormats.h"
#include "gpu/vulkan/VulkanLoader.h"
#include "gpu/vulkan/VulkanShaderReflection.h"

// A wait for the GPU that runs past the notice says so on the console and goes on waiting: a
// slow GPU (a loaded machine, a software driver under a memory checker) is not a lost one. A
// GPU that really hangs is reported by its driver (VK_ERROR_DEVICE_LOST: the kernel's hang
// check resets it within seconds); the limit only bounds a driver that never answers, after
// which the device counts as lost. Five minutes: far beyond any frame seen under memcheck.
constexpr uint64_t kVulkanWaitNoticeNs = 20ull * 1000 * 1000 * 1000;
constexpr uint64_t kVulkanWaitLimitNs = 300ull * 1000 * 1000 * 1000;

struct VulkanDeviceOptions {
    // Submissions the CPU may run ahead of the GPU.
    uint32_t mFramesInFlight = 3;
    // Bytes of each block of the upload ring (larger uploads get a block of their own).
    uint32_t mUploadBlockBytes = 4u << 20;
    // The window host whose windows swap chains present to; null: offscreen swap chains only.
    class VulkanWindowHost* mpWindowHost = nullptr;
    // The driver's pipeline cache file (VulkanPipelineCacheFile): read as the device starts,
    // written as it goes when pipelines were made. Empty: the cache lives in memory only.
    std::string mPipelineCachePath;
    // The waits for the GPU: the console line after each notice, lost after the limit (tests
    // shorten them).
    uint64_t mWaitNoticeNs = kVulkanWaitNoticeNs;
    uint64_t mWaitLimitNs = kVulkanWaitLimitNs;
};

class VulkanContext;
class VulkanSwapChain;
class VulkanSurfaceSwapChain;

class VulkanDevice final : public GpuDevice {
public:
    // The size of the buffers that unbound buffer slots show.
    static constexpr VkDeviceSize kDummyBufferBytes = 256;

    // Use CreateVulkanGpuDevice.
    VulkanDevice(const VulkanDeviceOptions& options);
    ~VulkanDevice() override;
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    // Opens the library and makes the instance and device; false with the reason.
    bool Initialize(std::string* pWhy);

    // GpuDevice
    GpuTexture CreateTexture(const GpuTextureDesc& desc, const GpuSubresourceData* initial) override;
    GpuBuffer CreateBuffer(const GpuBufferDesc& desc, const void* initial) override;
    GpuShaderView CreateShaderView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuTargetView CreateTargetView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuDepthView CreateDepthView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuUnorderedView CreateUnorderedView(GpuObjectId resource, const GpuViewDesc* desc) override;
    GpuShader CreateShader(GpuShaderStage stage, const void* bytecode, size_t size) override;
    GpuInputLayout CreateInputLayout(const GpuInputElement* elements, uint32_t count, const void* vertexBytecode,
                                     size_t size) override;
    GpuBlendState CreateBlendState(const GpuBlendDesc& desc) override;
    GpuDepthStencilState CreateDepthStencilState(const GpuDepthStencilDesc& desc) override;
    GpuRasterizerState CreateRasterizerState(const GpuRasterizerDesc& desc) override;
    GpuSamplerState CreateSamplerState(const GpuSamplerDesc& desc) override;
    GpuFence CreateFence(uint64_t initialValue) override;
    GpuSwapChain* CreateSwapChain(const GpuSwapChainDesc& desc) override;
    void AddRef(GpuObjectId object) override;
    void Release(GpuObjectId object) override;
    bool GetTextureDesc(GpuTexture texture, GpuTextureDesc* pOut) const override;
    bool SupportsTypedUnorderedAccess(GpuFormat format) const override;
    uint64_t GetFenceCompletedValue(GpuFence fence) override;
    bool WaitForFenceValue(GpuFence fence, uint64_t value, uint32_t timeoutMilliseconds) override;
    GpuAdapterInfo GetAdapterInfo() const override { return mAdapter; }
    GpuCapabilities GetCapabilities() const override { return mCapabilities; }
    GpuContext* GetImmediateContext() override;
    GpuResult GetStatus() const override;
    void SetMessageCallback(GpuMessageCallback callback, void* user) override;

    // Objects alive (made and not yet released by their last reference).
    int32_t GetLiveObjectCount() const;
    // Objects released whose Vulkan objects wait for the GPU to finish with them.
    int32_t GetPendingDestructionCount() const;
    // Pipelines in the cache.
    int32_t GetPipelineCount() const;
    // Bytes of the upload blocks kept free for later uploads: at most kFreeUploadBlocks
    // ordinary blocks' worth once the GPU has finished with them.
    uint64_t GetFreeUploadBytes() const;
    static constexpr uint32_t kFreeUploadBlocks = 4;
    // The bytes of the pipeline cache file the driver started from (0: none), and why a file
    // there was not used (empty when it was, or when there was none).
    size_t GetLoadedPipelineCacheBytes() const { return mLoadedPipelineCacheBytes; }
    const std::string& GetPipelineCacheNote() const { return mPipelineCacheNote; }
    // Counts of refused calls.
    int32_t GetRefusedCount() const;
    // Whole-image clears recorded for the GPU (a texture's first zeroing among them).
    int32_t GetRecordedClearCount() const;
    // Marks the device lost, as the driver's VK_ERROR_DEVICE_LOST would (tests).
    void SimulateDeviceLost();
    // Submissions from now on wait on the GPU until ResumeSubmissions: a GPU that is slow past
    // the wait limits (tests). ResumeSubmissions may be called from any thread, without the
    // device's lock, while another thread waits.
    void StallSubmissions();
    void ResumeSubmissions();

    struct Object;
    struct UploadSlice {
        VkBuffer mBuffer = VK_NULL_HANDLE;
        VkDeviceSize mOffset = 0;
        uint8_t* mpData = nullptr;
        struct UploadBlock* mpBlock = nullptr;
    };

private:
    friend class VulkanContext;
    friend class VulkanSwapChain;
    friend class VulkanSurfaceSwapChain;
    struct Frame;

    // Objects and messages.
    GpuObjectId Register(std::unique_ptr<Object> object);
    Object* Find(GpuObjectId id) const;
    Object* FindKind(GpuObjectId id, GpuObjectKind kind) const;
    void ReleaseLocked(GpuObjectId id);
    bool Refuse(const std::string& text);
    void Message(const std::string& text);
    bool Admit(const char* what);
    template <class T>
    T CreateView(GpuObjectKind kind, GpuObjectId resource, const GpuViewDesc* desc);
    // The state object of an equal description (fields compared, never padding), or a new one.
    template <class Desc>
    GpuObjectId FindOrCreateState(GpuObjectKind kind, const Desc& desc);

    // The Vulkan form of a format for images: the first of its forms the driver samples.
    VulkanFormat FormatOf(GpuFormat format) const;
    void ChooseFormats();

    // Vulkan objects.
    bool CreateInstanceAndDevice(std::string* pWhy);
    uint32_t FindMemoryType(uint32_t typeBits, VkMemoryPropertyFlags flags) const;
    bool AllocateAndBind(VkMemoryRequirements req, VkMemoryPropertyFlags flags, VkDeviceMemory* pMemory);
    bool MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible, VkBuffer* pBuffer,
                    VkDeviceMemory* pMemory, uint8_t** ppMapped);
    bool MakeImage(Object& texture);
    bool MakeImageView(Object& view, const Object& texture);
    void DestroyVulkanObjects(Object& object);
    void MakeDummies();
    // A descriptor set of `layout` that lives until the submission under way has completed.
    VkDescriptorSet AllocateDescriptorSet(VkDescriptorSetLayout layout);

    // Submissions, uploads and deferred destruction.
    UploadSlice AllocateUpload(VkDeviceSize size, VkDeviceSize alignment);
    void RetireUploadSlice(UploadSlice& slice);
    void Submit();
    void CollectCompleted();
    void DestroyUploadBlock(struct UploadBlock* block);
    // Frees upload blocks beyond the reserve of free ones.
    void TrimFreeUploadBlocks();
    uint64_t GetCompletedSubmission();
    // True once the submission has completed; false when the device is lost (by the driver,
    // or past the wait limit) before it did.
    bool WaitForSubmission(uint64_t serial);
    // True once the queue has nothing left to run: what it used may go. A lost device is idle
    // once the driver says so; one that hung past the wait limit, once its submissions ran.
    bool WaitUntilIdle();
    void MarkLost(const char* what, VkResult result);
    void BeginFrameCommands();
    void OpenPipelineCache();
    void SavePipelineCache();

    VulkanDeviceOptions mOptions;
    VulkanFunctions mVk;
    VkInstance mInstance = VK_NULL_HANDLE;
    VkPhysicalDevice mPhysical = VK_NULL_HANDLE;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    uint32_t mQueueFamily = 0;
    VkPhysicalDeviceMemoryProperties mMemory{};
    VkPhysicalDeviceLimits mLimits{};
    uint32_t mMaxPushDescriptors = 0;
    bool mbPresents = false;
    bool mbGeometryShaders = false;  // the instance has the host's surface extensions and the device VK_KHR_swapchain
    GpuAdapterInfo mAdapter;
    GpuCapabilities mCapabilities;
    std::vector<VulkanFormat> mFormats;  // per GpuFormat

    mutable std::recursive_mutex mMutex;
    std::unordered_map<uint64_t, std::unique_ptr<Object>> mObjects;
    // A draw looks up the same few objects many times: a direct-mapped cache by serial answers
    // before the map. Serials are never reused, and an object's entry goes with it.
    struct FoundObject {
        uint64_t mId = 0;
        Object* mpObject = nullptr;
    };
    static constexpr size_t kFoundObjects = 64;
    mutable FoundObject mFound[kFoundObjects];
    uint64_t mNextSerial = 1;
    std::unique_ptr<VulkanContext> mpContext;
    GpuMessageCallback mpCallback = nullptr;
    void* mpCallbackUser = nullptr;
    int32_t mRefusedCount = 0;
    GpuResult mStatus = GpuResult::eOk;
    VkPipelineCache mPipelineCache = VK_NULL_HANDLE;
    size_t mLoadedPipelineCacheBytes = 0;
    uint64_t mLoadedPipelineCacheDigest = 0;
    std::string mPipelineCacheNote;
    bool mbPipelinesMade = false;  // since the cache was read: only then is it written back

    // Submissions: the timeline semaphore counts them; the frame slots cycle.
    VkSemaphore mSubmitted = VK_NULL_HANDLE;
    uint64_t mSubmitSerial = 1;  // the serial of the submission being recorded
    uint64_t mLastQueued = 0;    // the last serial the queue accepted
    uint64_t mCompleted = 0;     // the last serial the GPU was seen to complete
    bool mbDriverLost = false;   // the driver reported the loss (its waits end), not our limit
    VkSemaphore mStall = VK_NULL_HANDLE;  // StallSubmissions: submissions wait for its value 1
    std::vector<std::unique_ptr<Frame>> mFrames;
    Frame* mpFrame = nullptr;
    std::vector<VkCommandPool> mAbandonedPools;  // of submissions a lost device may still hold
    std::vector<VkDescriptorPool> mAbandonedDescriptorPools;
    std::vector<struct UploadBlock*> mFreeBlocks;
    std::vector<struct UploadBlock*> mBusyBlocks;  // read by submissions or shown by dynamic buffers
    struct UploadBlock* mpCurrentBlock = nullptr;
    std::vector<std::pair<uint64_t, std::function<void()>>> mDeferred;
    int32_t mPendingObjects = 0;

    // What descriptors show where nothing is bound.
    VkImage mDummyImage = VK_NULL_HANDLE;
    VkDeviceMemory mDummyMemory = VK_NULL_HANDLE;
    VkImageView mDummyView = VK_NULL_HANDLE;
    VkBuffer mDummyBuffer = VK_NULL_HANDLE;  // zeros, never written
    VkDeviceMemory mDummyBufferMemory = VK_NULL_HANDLE;
    VkBufferView mDummyBufferView = VK_NULL_HANDLE;
    VkSampler mDummySampler = VK_NULL_HANDLE;
    // What unordered views show where nothing is bound (writes land there and are never read).
    VkImage mDummyStorageImage = VK_NULL_HANDLE;
    VkDeviceMemory mDummyStorageMemory = VK_NULL_HANDLE;
    VkImageView mDummyStorageView = VK_NULL_HANDLE;
    VkBuffer mDummyStorageBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mDummyStorageBufferMemory = VK_NULL_HANDLE;
    VkBufferView mDummyStorageBufferView = VK_NULL_HANDLE;
};

// Makes the Vulkan device. Null, with the reason in `pWhy`, when libvulkan.so.1, a device
// or a feature the layer needs (Vulkan 1.3, timeline semaphores, push descriptors) is missing.
std::unique_ptr<GpuDevice> CreateVulkanGpuDevice(std::string* pWhy, const VulkanDeviceOptions& options = {});

// ---- What the device keeps of each object, its submissions and its upload ring: shared by the
// device, its context and its swap chain only.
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
    // A whole-image clear of a target not yet recorded (VulkanContext::ClearsAreDeferred): the
    // aspects it covers and their values.
    VkImageAspectFlags mPendingClearAspects = 0;
    VkClearValue mPendingClear{};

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
