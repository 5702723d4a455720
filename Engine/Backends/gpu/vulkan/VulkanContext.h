#pragma once
// The context of the Vulkan device: the bindings of the moment, turned at each draw into a
// pipeline (from the device's cache), layout transitions of the images it reads and writes,
// a rendering instance over the bound targets, and push descriptors for the shaders' bindings.
// Everything is recorded into the command buffer of the submission under way.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "gpu/GpuDevice.h"
#include "gpu/GpuStageSlots.h"
#include "gpu/vulkan/VulkanDevice.h"

class VulkanContext final : public GpuContext {
public:
    explicit VulkanContext(VulkanDevice& device);
    ~VulkanContext() override;
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    // GpuContext
    void SetRenderTargets(uint32_t count, const GpuTargetView* targets, GpuDepthView depth) override;
    void SetViewport(const GpuViewport& viewport) override;
    void SetScissorRect(const GpuRect& rect) override;
    void SetShader(GpuShaderStage stage, GpuShader shader) override;
    void SetInputLayout(GpuInputLayout layout) override;
    void SetVertexBuffers(uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override;
    void SetIndexBuffer(GpuBuffer buffer, GpuFormat format, uint32_t offset) override;
    void SetTopology(GpuTopology topology) override;
    void SetConstantBuffers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers) override;
    void SetConstantBufferRange(GpuShaderStage stage, uint32_t slot, GpuBuffer buffer, uint32_t firstConstant,
                                uint32_t constantCount) override;
    void SetShaderViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuShaderView* views) override;
    void SetSamplers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuSamplerState* samplers) override;
    void SetUnorderedViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuUnorderedView* views) override;
    void SetBlendState(GpuBlendState state, const float factor[4], uint32_t sampleMask) override;
    void SetDepthStencilState(GpuDepthStencilState state, uint32_t stencilRef) override;
    void SetRasterizerState(GpuRasterizerState state) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
    void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) override;
    void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                              uint32_t startInstance) override;
    void DrawInstancedIndirect(GpuBuffer arguments, uint32_t offset) override;
    void DrawIndexedInstancedIndirect(GpuBuffer arguments, uint32_t offset) override;
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchIndirect(GpuBuffer arguments, uint32_t offset) override;
    void ClearTarget(GpuTargetView view, const float color[4]) override;
    void ClearDepth(GpuDepthView view, uint32_t clearFlags, float depth, uint8_t stencil) override;
    void UpdateSubresource(GpuObjectId resource, uint32_t subresource, const GpuBox* box, const void* data,
                           uint32_t rowPitch, uint32_t slicePitch) override;
    GpuResult Map(GpuObjectId resource, uint32_t subresource, GpuMapMode mode, GpuMapped* pOut) override;
    void Unmap(GpuObjectId resource, uint32_t subresource) override;
    void CopyResource(GpuObjectId destination, GpuObjectId source) override;
    void Signal(GpuFence fence, uint64_t value) override;
    void ClearState() override;
    void Flush() override;

    // For the device: drops the bindings and cached pipelines of a released object.
    void Forget(GpuObjectId id);
    // Ends the rendering instance under way, if any.
    void EndRendering();
    int32_t GetPipelineCount() const { return int32_t(mPipelines.size()); }
    int32_t GetRecordedClearCount() const { return mRecordedClears; }
    // Writes data (zeros for null) into a subresource or a byte range of a buffer, through the
    // upload ring.
    void WriteSubresource(VulkanDevice::Object& texture, uint32_t subresource, const GpuBox* box, const void* data,
                          uint32_t rowPitch, uint32_t slicePitch);
    void WriteBuffer(VulkanDevice::Object& buffer, uint32_t offset, uint32_t size, const void* data);
    void ZeroSubresource(VulkanDevice::Object& texture, uint32_t subresource);
    void ClearDummyImage(VkImage image, VkImageLayout finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Ends the rendering instance and puts the whole texture in the layout copies read from
    // (a back buffer about to be copied into a window's image).
    void PrepareCopySource(VulkanDevice::Object& texture);

private:
    struct VertexSlot {
        GpuBuffer mBuffer;
        uint32_t mStride = 0;
        uint32_t mOffset = 0;
    };
    struct PipelineKey {
        uint64_t mShaders[3] = {};  // vertex, pixel, geometry
        uint64_t mLayout = 0, mBlend = 0, mDepthStencil = 0, mRasterizer = 0;
        uint32_t mTopologyClass = 0;
        VkFormat mTargets[kGpuMaxTargets] = {};
        VkFormat mDepth = VK_FORMAT_UNDEFINED;
        uint32_t mSamples = 1;
        uint32_t mSampleMask = 0xFFFFFFFFu;
        bool operator==(const PipelineKey& other) const;
    };
    struct PipelineKeyHash {
        size_t operator()(const PipelineKey& key) const;
    };
    // The stage and the slot a binding of a layout reads.
    struct BindingSlot {
        GpuShaderStage mStage;
        uint32_t mSlot;
    };
    struct PipelineLayout {
        VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
        VkPipelineLayout mLayout = VK_NULL_HANDLE;
        std::vector<VkDescriptorSetLayoutBinding> mBindings;
        std::vector<BindingSlot> mSlots;  // one per binding
        bool mbPushed = true;  // pushed per draw; else a descriptor set per draw from the frame's pool
    };
    struct Pipeline {
        VkPipeline mPipeline = VK_NULL_HANDLE;
        const PipelineLayout* mpLayout = nullptr;
    };

    VkCommandBuffer Commands() const;
    GpuStageSlots& Stage(GpuShaderStage stage) { return mStages[size_t(stage)]; }
    void ResetBindings();
    bool CheckBuffer(GpuBuffer buffer, uint32_t bindFlag, const char* call, const char* what);
    void IssueDraw(uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex, uint32_t startInstance,
                   bool indexed);
    bool PrepareDraw(bool indexed);
    const Pipeline* FindOrCreatePipeline(const PipelineKey& key);
    const PipelineLayout* FindOrCreateLayout(std::initializer_list<const VulkanDevice::Object*> shaders);
    void PushDescriptors(const Pipeline& pipeline, VkPipelineBindPoint bindPoint);
    void DeferPipelineDestruction(VkPipeline pipeline);
    // Puts the images a stage's shader reads into the read layout and those it writes through
    // unordered views into the general one; true when it writes any.
    bool TransitionShaderImages(GpuShaderStage stage);
    // Compute (VulkanContextCompute.cpp): the pipeline of the bound compute shader, the checks
    // and bindings of a dispatch, indirect arguments.
    const Pipeline* FindOrCreateComputePipeline(const VulkanDevice::Object& shader);
    void ForgetComputePipeline(GpuObjectId shader);
    bool PrepareDispatch();
    bool CheckHazards(bool compute);
    VulkanDevice::Object* CheckArguments(GpuBuffer arguments, uint32_t offset, uint32_t size);
    void DescribeSlot(VkDescriptorType type, GpuShaderStage stage, uint32_t local, VkDescriptorBufferInfo* pBuffer,
                      VkDescriptorImageInfo* pImage, VkBufferView* pTexelBuffer);
    void BeginRendering();
    void Transition(VulkanDevice::Object& texture, VkImageSubresourceRange range, VkImageLayout layout);
    void FlushBarriers();
    void MemoryBarrier();
    void MarkUsed(VulkanDevice::Object& object, bool written);
    void CopyUploadToImage(VulkanDevice::Object& texture, uint32_t subresource, const GpuBox& box,
                           const VulkanDevice::UploadSlice& upload);
    void ClearView(VulkanDevice::Object& view, const VkClearValue& value, uint32_t depthFlags);
    static bool ClearsAreDeferred(const VulkanDevice::Object& texture);
    void DeferClear(VulkanDevice::Object& texture, VkImageAspectFlags aspects, const VkClearValue& value);
    void RecordPendingClear(VulkanDevice::Object& texture);
    void CopyTextures(VulkanDevice::Object& destination, VulkanDevice::Object& source);
    bool WaitForCpuAccess(VulkanDevice::Object& resource, bool read);

    VulkanDevice& mDevice;
    const VulkanFunctions& mVk;

    // Bindings.
    std::vector<GpuTargetView> mTargets;
    GpuDepthView mDepth;
    GpuViewport mViewport;
    GpuRect mScissor;
    bool mbScissorEnabled = false;  // from the rasterizer state of the last pipeline
    GpuInputLayout mLayout;
    VertexSlot mVertex[kGpuMaxVertexBuffers];
    GpuBuffer mIndexBuffer;
    GpuFormat mIndexFormat = GpuFormat::eUnknown;
    uint32_t mIndexOffset = 0;
    GpuTopology mTopology = GpuTopology::eUndefined;
    std::array<GpuStageSlots, size_t(GpuShaderStage::eCount)> mStages;
    // Past the highest shader-view slot of each stage bound since the last ClearState (slots
    // from here on are empty): the hazard check of every draw reads no further.
    std::array<uint32_t, size_t(GpuShaderStage::eCount)> mShaderViewEnd{};
    GpuBlendState mBlend;
    uint32_t mSampleMask = 0xFFFFFFFFu;
    float mBlendFactor[4] = {1, 1, 1, 1};
    GpuDepthStencilState mDepthStencil;
    uint32_t mStencilRef = 0;
    GpuRasterizerState mRasterizer;

    // What is recorded.
    bool mbRendering = false;
    std::vector<GpuObjectId> mRenderingViews;  // the targets and depth of the instance under way
    VkExtent2D mRenderExtent{};
    VkPipeline mBoundPipeline = VK_NULL_HANDLE;
    // The vertex buffers last bound in the command buffer mBoundVertexCommands: a draw with
    // the same buffer, offset and stride in a slot binds nothing again.
    struct BoundVertexBuffer {
        VkBuffer mBuffer = VK_NULL_HANDLE;
        VkDeviceSize mOffset = 0;
        VkDeviceSize mStride = 0;
    };
    BoundVertexBuffer mBoundVertex[kGpuMaxVertexBuffers];
    VkCommandBuffer mBoundVertexCommands = VK_NULL_HANDLE;
    VkPipeline mBoundComputePipeline = VK_NULL_HANDLE;
    bool mbUnorderedWritten = false;  // a draw wrote unordered views since the last barrier
    int32_t mRecordedClears = 0;
    bool mbDynamicDirty = true;
    std::vector<VkImageMemoryBarrier> mBarriers;

    std::unordered_map<PipelineKey, Pipeline, PipelineKeyHash> mPipelines;
    std::unordered_map<uint64_t, Pipeline> mComputePipelines;  // by compute shader
    PipelineKey mLastKey{};
    const Pipeline* mpLastPipeline = nullptr;
    std::vector<GpuObjectId> mScratchViews;
    std::vector<const VulkanDevice::Object*> mScratchWritten;  // the views a draw writes
    std::vector<VkWriteDescriptorSet> mScratchWrites;
    std::vector<VkDescriptorBufferInfo> mScratchBuffers;
    std::vector<VkDescriptorImageInfo> mScratchImages;
    std::vector<VkBufferView> mScratchTexelBuffers;
    std::unordered_map<std::string, PipelineLayout> mLayouts;
};
