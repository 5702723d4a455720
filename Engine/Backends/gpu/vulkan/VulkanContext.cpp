/*
 * Records the calls of a Direct3D 11 style context into the Vulkan command buffer of the device's
 * current frame. The setters check and store bindings; PrepareDraw turns them into a pipeline,
 * image layouts, a rendering instance, dynamic state and descriptors once a draw comes. Layout
 * changes gather in mBarriers and go out between rendering instances, so copies, uploads and
 * recorded clears end the open one first. MarkUsed stamps objects with the serial of the
 * submission being recorded, which Map later waits on. Flush submits the commands and drops what
 * was remembered about the command buffer.
 */
#include "gpu/vulkan/VulkanContext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gpu/GpuFormat.h"
#include "gpu/GpuValidation.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "gpu/vulkan/VulkanFormats.h"

using VulkanContextLock = std::lock_guard<std::recursive_mutex>;
using VulkanObject = VulkanDevice::Object;

namespace {

// Indexed by the value of GpuShaderStage when SetUnorderedViews words its refusal, so the order
// has to follow that enum.
const char* const kVulkanStageNamesOfContext[] = {"vertex", "pixel", "geometry", "compute", "hull", "domain"};
// The stages a draw walks for image transitions and use marks. They match the shaders
// FindOrCreatePipeline puts into a graphics pipeline; compute has its own pipeline cache.
constexpr GpuShaderStage kVulkanDrawStages[] = {GpuShaderStage::eVertex, GpuShaderStage::ePixel, GpuShaderStage::eGeometry};

// The table is indexed by the enum value, so its order has to follow GpuBlend. Values 0 and 1 both
// give VK_BLEND_FACTOR_ZERO. It has 14 entries, so a value of 14 or more falls back to
// VK_BLEND_FACTOR_ONE instead of reading past the end.
VkBlendFactor VulkanBlendFactorOf(GpuBlend blend) {
    constexpr VkBlendFactor table[] = {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE,
                                       VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
                                       VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                                       VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
                                       VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
                                       VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_CONSTANT_COLOR,
                                       VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR};
    return size_t(blend) < sizeof(table) / sizeof(table[0]) ? table[size_t(blend)] : VK_BLEND_FACTOR_ONE;
}

// Our compare, stencil and blend operations list Vulkan's in its order, from one.
VkCompareOp VulkanCompareOf(GpuCompare compare) { return VkCompareOp(std::max(1u, uint32_t(compare)) - 1); }
// An unset value of 0 is raised to 1 before the subtraction, so it gives operation 0
// (VK_STENCIL_OP_KEEP) instead of wrapping around. A value of 3 gives 2, VK_STENCIL_OP_REPLACE.
VkStencilOp VulkanStencilOpOf(GpuStencilOp op) { return VkStencilOp(std::max(1u, uint32_t(op)) - 1); }
// Values 0 and 1 both give VK_BLEND_OP_ADD; 2 gives VK_BLEND_OP_SUBTRACT.
VkBlendOp VulkanBlendOpOf(GpuBlendOp op) { return VkBlendOp(std::max(1u, uint32_t(op)) - 1); }

// Triangle lists take the default. So would eUndefined, but PrepareDraw refuses a draw without a
// topology before it asks for one here.
VkPrimitiveTopology VulkanTopologyOf(GpuTopology topology) {
    switch (topology) {
        case GpuTopology::ePointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case GpuTopology::eLineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case GpuTopology::eLineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case GpuTopology::eTriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case GpuTopology::eTriangleListAdjacency: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST_WITH_ADJACENCY;
        default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Pipelines fix only the class of the topology; the topology itself is dynamic.
uint32_t VulkanTopologyClassOf(GpuTopology topology) {
    // vkCmdSetPrimitiveTopology may change the topology within the class the pipeline was made
    // with. Line lists and line strips therefore share one pipeline (class 1), triangle lists and
    // strips another (class 2). Merging two classes would let a draw set a topology its pipeline
    // does not accept.
    switch (topology) {
        case GpuTopology::ePointList: return 0;
        case GpuTopology::eLineList: case GpuTopology::eLineStrip: return 1;
        default: return 2;
    }
}

// Both faces share the masks of the one description. The reference is left at 0 because it is
// dynamic state: PrepareDraw sets the real one with vkCmdSetStencilReference, so a new reference
// needs no new pipeline.
VkStencilOpState VulkanStencilFaceOf(const GpuStencilFace& face, const GpuDepthStencilDesc& desc) {
    return VkStencilOpState{VulkanStencilOpOf(face.mFail), VulkanStencilOpOf(face.mPass), VulkanStencilOpOf(face.mDepthFail),
                            VulkanCompareOf(face.mFunc), desc.mStencilReadMask, desc.mStencilWriteMask, 0};
}

// Rebuilds a state description from the bytes kept on the state object. A null object or a byte
// count that does not match the type gives the default description. Desc has to be trivially
// copyable, since it is filled by memcpy.
template <class Desc>
Desc VulkanStateDesc(const VulkanObject* state) {
    Desc desc{};
    if (state != nullptr && state->mBytes.size() == sizeof(Desc))
        std::memcpy(static_cast<void*>(&desc), state->mBytes.data(), sizeof(Desc));
    return desc;
}

// The switch has no default, so a compiler can warn when a new binding kind lacks a case; the
// return after it covers values outside the enum.
VkDescriptorType VulkanDescriptorTypeOf(VulkanBindingKind kind) {
    switch (kind) {
        case VulkanBindingKind::eUniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case VulkanBindingKind::eSampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case VulkanBindingKind::eSampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case VulkanBindingKind::eCombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        case VulkanBindingKind::eUniformTexelBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        case VulkanBindingKind::eStorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case VulkanBindingKind::eStorageTexelBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        case VulkanBindingKind::eStorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// The result serves both as the visibility of descriptor bindings and, cast to a single bit, as
// the stage of a pipeline's shader. Stages without a case of their own give the vertex bit.
VkShaderStageFlags VulkanStageBitOf(GpuShaderStage stage) {
    switch (stage) {
        case GpuShaderStage::ePixel: return VK_SHADER_STAGE_FRAGMENT_BIT;
        case GpuShaderStage::eGeometry: return VK_SHADER_STAGE_GEOMETRY_BIT;
        case GpuShaderStage::eCompute: return VK_SHADER_STAGE_COMPUTE_BIT;
        default: return VK_SHADER_STAGE_VERTEX_BIT;
    }
}

// Whether a geometry shader reading `input` primitives can take the topology's.
bool VulkanGeometryInputFits(VulkanGeometryInput input, GpuTopology topology) {
    // A list and a strip feed the shader the same primitive, so both fit. An input kind without a
    // case fits nothing, and PrepareDraw then refuses the draw.
    switch (input) {
        case VulkanGeometryInput::ePoints: return topology == GpuTopology::ePointList;
        case VulkanGeometryInput::eLines: return topology == GpuTopology::eLineList || topology == GpuTopology::eLineStrip;
        case VulkanGeometryInput::eTriangles:
            return topology == GpuTopology::eTriangleList || topology == GpuTopology::eTriangleStrip;
        case VulkanGeometryInput::eTrianglesAdjacency: return topology == GpuTopology::eTriangleListAdjacency;
        default: return false;
    }
}

// Tells ClearTarget which member of the clear colour union to fill: integer formats are cleared
// through uint32, the others through float32.
bool VulkanIsIntegerFormat(GpuFormat format) {
    const GpuChannelKind kind = GetGpuFormatInfo(format).mKind;
    return kind == GpuChannelKind::eUInt8 || kind == GpuChannelKind::eUInt16 || kind == GpuChannelKind::eUInt32;
}

}  // namespace

// Compares raw bytes, padding too, so a key has to be zeroed with memset before its fields are
// set, as PrepareDraw does. A key built without that could miss its own pipeline in the cache and
// have it made again.
bool VulkanContext::PipelineKey::operator==(const PipelineKey& other) const {
    return std::memcmp(this, &other, sizeof(PipelineKey)) == 0;
}

size_t VulkanContext::PipelineKeyHash::operator()(const PipelineKey& key) const {
    // FNV-1a over the key's bytes (keys are zeroed before they are filled, padding included).
    const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(PipelineKey); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return size_t(hash);
}

VulkanContext::VulkanContext(VulkanDevice& device) : mDevice(device), mVk(device.mVk) { ResetBindings(); }

// Nothing here waits for the GPU, so it has to be done with these pipelines and layouts before the
// context goes. Graphics pipelines dropped through Forget have already left mPipelines and belong
// to the device's deferred list, so they are not destroyed twice.
VulkanContext::~VulkanContext() {
    for (auto& [key, pipeline] : mPipelines)
        mVk.vkDestroyPipeline(mDevice.mDevice, pipeline.mPipeline, nullptr);
    for (auto& [key, pipeline] : mComputePipelines)
        mVk.vkDestroyPipeline(mDevice.mDevice, pipeline.mPipeline, nullptr);
    for (auto& [key, layout] : mLayouts) {
        mVk.vkDestroyPipelineLayout(mDevice.mDevice, layout.mLayout, nullptr);
        mVk.vkDestroyDescriptorSetLayout(mDevice.mDevice, layout.mSetLayout, nullptr);
    }
}

// Ask for the command buffer again after a Flush rather than keeping it: it belongs to the
// device's current frame, which Submit deals with.
VkCommandBuffer VulkanContext::Commands() const { return mDevice.mpFrame->mCommands; }

// Serves the constructor and ClearState. It records no command, so an open rendering instance
// stays open; PrepareDraw ends it later if the views bound by then are not the ones it was begun
// with.
void VulkanContext::ResetBindings() {
    mTargets.clear();
    mDepth = {};
    mViewport = {};
    mScissor = {};
    mLayout = {};
    for (VertexSlot& slot : mVertex)
        slot = VertexSlot{};
    mIndexBuffer = {};
    mIndexFormat = GpuFormat::eUnknown;
    mIndexOffset = 0;
    mTopology = GpuTopology::eUndefined;
    for (GpuStageSlots& s : mStages)
        s = GpuStageSlots{};
    // One past the highest shader view slot filled for each stage. SetShaderViews only raises it,
    // so this reset is what brings it down again.
    mShaderViewEnd.fill(0);
    mBlend = {};
    // With a full mask FindOrCreatePipeline passes no sample mask. The blend factor of ones is the
    // same one SetBlendState takes when the caller gives none.
    mSampleMask = 0xFFFFFFFFu;
    std::fill(std::begin(mBlendFactor), std::end(mBlendFactor), 1.0f);
    mDepthStencil = {};
    mStencilRef = 0;
    mRasterizer = {};
    mbScissorEnabled = false;
    // The command buffer still holds the old viewport, scissor and references, so the next draw
    // has to record them again.
    mbDynamicDirty = true;
}

// ---- binding ----

bool VulkanContext::CheckBuffer(GpuBuffer buffer, uint32_t bindFlag, const char* call, const char* what) {
    // An empty handle passes, because binding one is how a slot is emptied.
    if (!buffer)
        return true;
    const VulkanObject* b = mDevice.FindKind(buffer, GpuObjectKind::eBuffer);
    if (b == nullptr)
        return mDevice.Refuse(std::string(call) + ": the buffer is not alive");
    // One shared flag is enough to pass: a buffer made for several uses can be bound to each of
    // them.
    if ((b->mBuffer.mBindFlags & bindFlag) == 0)
        return mDevice.Refuse(std::string(call) + ": the buffer was not made to bind as a " + what);
    return true;
}

// The shared check compares the sizes of the views and asks for them through the callback. Sizes
// are those of the view's first mip: a view starting at mip 2 of a 1024x512 texture counts as
// 256x128. A refused call leaves the old targets bound and the open rendering instance untouched.
void VulkanContext::SetRenderTargets(uint32_t count, const GpuTargetView* targets, GpuDepthView depth) {
    VulkanContextLock lock(mDevice.mMutex);
    const std::string why = CheckGpuTargetSizes(count, targets, depth, [this](GpuObjectId view, GpuObjectKind kind,
                                                                              uint32_t* pWidth, uint32_t* pHeight) {
        const VulkanObject* v = mDevice.FindKind(view, kind);
        // False tells the check that this view is not alive or is of the wrong kind.
        if (v == nullptr)
            return false;
        const VulkanObject* r = mDevice.Find(v->mResource);
        *pWidth = r->MipWidth(v->mView.mFirstMip);
        *pHeight = r->MipHeight(v->mView.mFirstMip);
        return true;
    });
    if (!why.empty()) {
        mDevice.Refuse(why);
        return;
    }
    // Attachments are fixed for the length of a rendering instance, so the open one ends here. The
    // next one is begun by the next draw, not by this call, so changing targets twice without
    // drawing begins nothing.
    EndRendering();
    mTargets.assign(targets, targets + count);
    mDepth = depth;
}

void VulkanContext::SetViewport(const GpuViewport& viewport) {
    VulkanContextLock lock(mDevice.mMutex);
    // The dynamic state is recorded again only when a value changes: the renderer sets the
    // same viewport, topology and states before every draw.
    mbDynamicDirty = mbDynamicDirty || !(viewport == mViewport);
    mViewport = viewport;
}

void VulkanContext::SetScissorRect(const GpuRect& rect) {
    VulkanContextLock lock(mDevice.mMutex);
    // The rectangle is stored as given; clipping it to the target waits until PrepareDraw, when
    // the size of the target is known.
    const std::string why = CheckGpuScissorRect(rect);
    if (!why.empty()) {
        mDevice.Refuse(why);
        return;
    }
    mbDynamicDirty = mbDynamicDirty || !(rect == mScissor);
    mScissor = rect;
}

// An empty handle unbinds the stage. A live shader of another stage is refused and the old one
// stays bound.
void VulkanContext::SetShader(GpuShaderStage stage, GpuShader shader) {
    VulkanContextLock lock(mDevice.mMutex);
    if (shader) {
        const VulkanObject* s = mDevice.FindKind(shader, GpuObjectKind::eShader);
        if (s == nullptr || s->mStage != stage) {
            mDevice.Refuse("SetShader: the shader is not alive or not of the stage");
            return;
        }
    }
    // Nothing is marked dirty: the shader's id is part of the pipeline key, so the next draw
    // notices the change by itself.
    Stage(stage).mShader = shader;
}

void VulkanContext::SetInputLayout(GpuInputLayout layout) {
    VulkanContextLock lock(mDevice.mMutex);
    if (layout && mDevice.FindKind(layout, GpuObjectKind::eInputLayout) == nullptr) {
        mDevice.Refuse("SetInputLayout: the layout is not alive");
        return;
    }
    mLayout = layout;
}

// Stores buffers, strides and offsets; PrepareDraw binds those the input layout reads. Leaving out
// the strides or offsets gives 0 for them.
void VulkanContext::SetVertexBuffers(uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers, const uint32_t* strides,
                                     const uint32_t* offsets) {
    VulkanContextLock lock(mDevice.mMutex);
    // The message names the limit, 16: a first slot of 14 with 2 buffers fits, with 3 the sum is
    // 17 and the call is refused.
    if (firstSlot + count > uint32_t(kGpuMaxVertexBuffers)) {
        mDevice.Refuse("SetVertexBuffers: slots beyond 16");
        return;
    }
    // All buffers are checked before the first slot changes, so a refused call leaves the old
    // bindings complete instead of half replaced.
    for (uint32_t i = 0; i < count; ++i)
        if (!CheckBuffer(buffers[i], eGpuBind_VertexBuffer, "SetVertexBuffers", "vertex buffer"))
            return;
    for (uint32_t i = 0; i < count; ++i)
        mVertex[firstSlot + i] = {buffers[i], strides ? strides[i] : 0, offsets ? offsets[i] : 0};
}

void VulkanContext::SetIndexBuffer(GpuBuffer buffer, GpuFormat format, uint32_t offset) {
    VulkanContextLock lock(mDevice.mMutex);
    // The format is checked only when a buffer comes with it, so unbinding works with eUnknown
    // too.
    if (buffer && format != GpuFormat::eR16_UInt && format != GpuFormat::eR32_UInt) {
        mDevice.Refuse("SetIndexBuffer: index format is neither R16_UInt nor R32_UInt");
        return;
    }
    if (!CheckBuffer(buffer, eGpuBind_IndexBuffer, "SetIndexBuffer", "index buffer"))
        return;
    mIndexBuffer = buffer;
    mIndexFormat = format;
    mIndexOffset = offset;
}

void VulkanContext::SetTopology(GpuTopology topology) {
    VulkanContextLock lock(mDevice.mMutex);
    // Only the dynamic topology is marked here. A change of class, such as from lines to
    // triangles, also changes the pipeline key and so selects another pipeline.
    mbDynamicDirty = mbDynamicDirty || topology != mTopology;
    mTopology = topology;
}

void VulkanContext::SetConstantBuffers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuBuffer* buffers) {
    VulkanContextLock lock(mDevice.mMutex);
    if (firstSlot + count > uint32_t(kGpuMaxConstantBuffers)) {
        mDevice.Refuse("SetConstantBuffers: slots beyond 14");
        return;
    }
    // As with vertex buffers, checking comes first so that one bad buffer leaves the stage's slots
    // as they were.
    for (uint32_t i = 0; i < count; ++i)
        if (!CheckBuffer(buffers[i], eGpuBind_ConstantBuffer, "SetConstantBuffers", "constant buffer"))
            return;
    Stage(stage).SetConstantBuffers(firstSlot, count, buffers);
}

void VulkanContext::SetConstantBufferRange(GpuShaderStage stage, uint32_t slot, GpuBuffer buffer, uint32_t firstConstant,
                                           uint32_t constantCount) {
    VulkanContextLock lock(mDevice.mMutex);
    if (slot >= uint32_t(kGpuMaxConstantBuffers)) {
        mDevice.Refuse("SetConstantBufferRange: slot beyond 14");
        return;
    }
    if (!CheckBuffer(buffer, eGpuBind_ConstantBuffer, "SetConstantBufferRange", "constant buffer"))
        return;
    // An empty buffer has no range to check, so unbinding ignores the two numbers.
    const std::string why = buffer ? CheckGpuConstantBufferRange(firstConstant, constantCount) : std::string();
    if (!why.empty()) {
        mDevice.Refuse(why);
        return;
    }
    // The range is stored in constants of 16 bytes; DescribeSlot turns it into bytes. A count of 0
    // stands for the whole buffer.
    Stage(stage).SetConstantBufferRange(slot, buffer, firstConstant, constantCount);
}

void VulkanContext::SetShaderViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuShaderView* views) {
    VulkanContextLock lock(mDevice.mMutex);
    if (firstSlot + count > uint32_t(kGpuMaxShaderViews)) {
        mDevice.Refuse("SetShaderViews: slots beyond 128");
        return;
    }
    // Empty handles are allowed and clear their slot. The message gives the slot in the stage, not
    // the index in the caller's array.
    for (uint32_t i = 0; i < count; ++i)
        if (views[i] && mDevice.FindKind(views[i], GpuObjectKind::eShaderView) == nullptr) {
            mDevice.Refuse("SetShaderViews: the view in slot " + std::to_string(firstSlot + i) + " is not alive");
            return;
        }
    // Emptied slots do not lower the mark, so it is an upper bound: after binding slots 0 to 4 and
    // clearing slot 4 it is still 5. Slots at or above it are empty.
    uint32_t& end = mShaderViewEnd[size_t(stage)];
    for (uint32_t i = 0; i < count; ++i) {
        Stage(stage).mShaderViews[firstSlot + i] = views[i];
        if (views[i])
            end = std::max(end, firstSlot + i + 1);
    }
}

void VulkanContext::SetSamplers(GpuShaderStage stage, uint32_t firstSlot, uint32_t count, const GpuSamplerState* samplers) {
    VulkanContextLock lock(mDevice.mMutex);
    if (firstSlot + count > uint32_t(kGpuMaxSamplers)) {
        mDevice.Refuse("SetSamplers: slots beyond 16");
        return;
    }
    // Samplers are checked as a whole before they are stored, so a refusal changes no slot.
    for (uint32_t i = 0; i < count; ++i)
        if (samplers[i] && mDevice.FindKind(samplers[i], GpuObjectKind::eSamplerState) == nullptr) {
            mDevice.Refuse("SetSamplers: the sampler in slot " + std::to_string(firstSlot + i) + " is not alive");
            return;
        }
    for (uint32_t i = 0; i < count; ++i)
        Stage(stage).mSamplers[firstSlot + i] = samplers[i];
}

void VulkanContext::SetUnorderedViews(GpuShaderStage stage, uint32_t firstSlot, uint32_t count,
                                      const GpuUnorderedView* views) {
    VulkanContextLock lock(mDevice.mMutex);
    // Only pixel and compute shaders may write unordered views here, as in Direct3D 11.0. The
    // modulo keeps a stage value outside the enum from reading past the table of names.
    if (stage != GpuShaderStage::ePixel && stage != GpuShaderStage::eCompute) {
        mDevice.Refuse(std::string("SetUnorderedViews: the ") + kVulkanStageNamesOfContext[size_t(stage) % 6] +
                       " stage has no unordered views");
        return;
    }
    if (firstSlot + count > uint32_t(kGpuMaxUnorderedViews)) {
        mDevice.Refuse("SetUnorderedViews: slots beyond 8");
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        if (views[i] && mDevice.FindKind(views[i], GpuObjectKind::eUnorderedView) == nullptr) {
            mDevice.Refuse("SetUnorderedViews: the view in slot " + std::to_string(firstSlot + i) + " is not alive");
            return;
        }
    for (uint32_t i = 0; i < count; ++i)
        Stage(stage).mUnorderedViews[firstSlot + i] = views[i];
}

void VulkanContext::SetBlendState(GpuBlendState state, const float factor[4], uint32_t sampleMask) {
    VulkanContextLock lock(mDevice.mMutex);
    // Without a factor the blend constants are ones, the Direct3D default.
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* blendFactor = factor != nullptr ? factor : ones;
    // The mask and the state are also in the pipeline key; the flag is needed for the blend
    // constants, which live in the command buffer. The comparison has to come before the new
    // values are stored.
    mbDynamicDirty = mbDynamicDirty || state != mBlend || sampleMask != mSampleMask ||
                     !std::equal(blendFactor, blendFactor + 4, mBlendFactor);
    mBlend = state;
    mSampleMask = sampleMask;
    std::copy(blendFactor, blendFactor + 4, mBlendFactor);
}

// The state object selects the pipeline, while the reference is dynamic: drawing with references 1
// and 2 uses one pipeline and two vkCmdSetStencilReference calls.
void VulkanContext::SetDepthStencilState(GpuDepthStencilState state, uint32_t stencilRef) {
    VulkanContextLock lock(mDevice.mMutex);
    mbDynamicDirty = mbDynamicDirty || state != mDepthStencil || stencilRef != mStencilRef;
    mDepthStencil = state;
    mStencilRef = stencilRef;
}

void VulkanContext::SetRasterizerState(GpuRasterizerState state) {
    VulkanContextLock lock(mDevice.mMutex);
    mbDynamicDirty = mbDynamicDirty || state != mRasterizer;
    mRasterizer = state;
    // The scissor switch is read out once and kept, so a draw need not unpack the description.
    // Vulkan has no such switch: PrepareDraw imitates it by setting either the rectangle or the
    // whole target.
    mbScissorEnabled = state && VulkanStateDesc<GpuRasterizerDesc>(mDevice.Find(state)).mbScissor;
}

// ---- layouts and barriers ----

void VulkanContext::Transition(VulkanObject& t, VkImageSubresourceRange range, VkImageLayout layout) {
    // Every use of an image passes here: a clear kept for later goes first.
    if (t.mPendingClearAspects != 0)
        RecordPendingClear(t);
    // A 3D image has one array layer in Vulkan and its depth slices share a layout, so the range's
    // layers are replaced by layer 0.
    const bool is3D = t.mTexture.mDimension == GpuTextureDimension::e3D;
    const uint32_t firstSlice = is3D ? 0 : range.baseArrayLayer;
    const uint32_t sliceCount = is3D ? 1 : range.layerCount;
    for (uint32_t slice = firstSlice; slice < firstSlice + sliceCount; ++slice)
        for (uint32_t mip = range.baseMipLevel; mip < range.baseMipLevel + range.levelCount; ++mip) {
            // Layouts are tracked per mip and layer, mips running first: with 4 mips, mip 1 of
            // layer 2 is entry 1 + 2 * 4 = 9.
            VkImageLayout& current = t.mLayouts[mip + slice * t.MipCount()];
            // A subresource that is already in the layout gets no barrier. Ordering two writes in
            // the same layout is therefore not done here; the callers use MemoryBarrier for that.
            if (current == layout)
                continue;
            VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            barrier.oldLayout = current;
            barrier.newLayout = layout;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = t.mImage;
            // The barrier names all aspects of the image, depth and stencil together, since one
            // layout is tracked for both.
            barrier.subresourceRange = {t.mAspects, mip, 1, slice, 1};
            mBarriers.push_back(barrier);
            // The new layout is noted before the barrier is recorded. The waiting barriers
            // therefore have to reach the command buffer before any command that relies on them,
            // and before the buffer is submitted.
            current = layout;
        }
}

// Has to run outside a rendering instance. With no layout change waiting it records nothing,
// unlike MemoryBarrier.
void VulkanContext::FlushBarriers() {
    if (mBarriers.empty())
        return;
    // The global barrier beside the image barriers also orders earlier buffer writes, so one
    // command covers both kinds of resource.
    VkMemoryBarrier memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_MEMORY_WRITE_BIT,
                           VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT};
    mVk.vkCmdPipelineBarrier(Commands(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory,
                             0, nullptr, uint32_t(mBarriers.size()), mBarriers.data());
    mBarriers.clear();
}

// Orders every write before every later access: copies and uploads are few, so one broad
// barrier around each costs less than tracking buffers one by one.
void VulkanContext::MemoryBarrier() {
    VkMemoryBarrier memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_MEMORY_WRITE_BIT,
                           VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT};
    // Waiting image barriers go along in the same command, so a MemoryBarrier after Transition
    // also performs the layout change and no FlushBarriers is needed between them.
    mVk.vkCmdPipelineBarrier(Commands(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory,
                             0, nullptr, uint32_t(mBarriers.size()), mBarriers.data());
    mBarriers.clear();
}

// Queues the layouts the stage's shader needs for its bound images and returns whether the shader
// declares unordered views, bound or not. PrepareDraw uses the answer to put a barrier before the
// following draw. It walks the shader's reflection rather than the slots, so views the shader does
// not read cause no transition.
bool VulkanContext::TransitionShaderImages(GpuShaderStage stageName) {
    const VulkanObject* shader = mDevice.Find(Stage(stageName).mShader);
    if (shader == nullptr)
        return false;
    bool writes = false;
    for (const VulkanShaderBinding& b : shader->mReflection.mBindings) {
        const uint32_t local = b.mSlot;
        const bool unordered = local >= kVulkanUnorderedViewBinding;
        // Slot numbers are split into ranges: constant buffers, then shader views, samplers and
        // unordered views. Constant buffers and samplers have no image to move and are skipped.
        if (local < kVulkanShaderViewBinding || (local >= kVulkanSamplerBinding && !unordered))
            continue;
        writes = writes || unordered;
        for (uint32_t e = 0; e < b.mCount; ++e) {
            // An array binding covers consecutive slots: element 2 of a binding that starts at
            // shader view slot 4 is slot 6.
            const uint32_t slot = local + e - (unordered ? kVulkanUnorderedViewBinding : kVulkanShaderViewBinding);
            VulkanObject* view = mDevice.Find(unordered ? GpuObjectId(Stage(stageName).mUnorderedViews[slot])
                                                        : GpuObjectId(Stage(stageName).mShaderViews[slot]));
            // Empty slots and buffer views have no image layout; DescribeSlot supplies the
            // placeholder for an empty one.
            if (view == nullptr || view->mImageView == VK_NULL_HANDLE)
                continue;
            VulkanObject& texture = *mDevice.Find(view->mResource);
            // Depth images are read in a layout of their own. DescribeSlot makes the same choice
            // for the descriptor, and the two have to agree, or the descriptor would name a layout
            // the image is not in.
            const bool depthImage = (texture.mAspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0;
            Transition(texture, view->mRange,
                       unordered    ? VK_IMAGE_LAYOUT_GENERAL
                       : depthImage ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                    : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    return writes;
}

// Stamps the object with the serial of the submission now being recorded. WaitForCpuAccess
// compares these stamps, so a command that touches a resource without this call would let Map hand
// out memory the GPU still uses.
void VulkanContext::MarkUsed(VulkanObject& object, bool written) {
    object.mLastUse = mDevice.mSubmitSerial;
    if (written)
        object.mLastWrite = mDevice.mSubmitSerial;
    // The upload block is stamped as well, so that it is not handed out again while this
    // submission reads the slice.
    if (object.mSlice.mpBlock != nullptr)
        object.mSlice.mpBlock->mLastSubmission = mDevice.mSubmitSerial;
    // A view passes the mark on to the resource it shows, so callers can mark the view alone. A
    // resource has no mResource of its own, which ends the recursion.
    if (object.mResource)
        if (VulkanObject* resource = mDevice.Find(object.mResource))
            MarkUsed(*resource, written);
}

// ---- rendering ----

void VulkanContext::EndRendering() {
    // Callers may ask for the end without knowing whether an instance is open.
    if (!mbRendering)
        return;
    mVk.vkCmdEndRendering(Commands());
    mbRendering = false;
    // With the list emptied, Forget no longer finds a dropped view here and has nothing to end.
    mRenderingViews.clear();
}

// Opens a rendering instance on the bound targets. PrepareDraw has already put the images into
// their attachment layouts and sent the barriers, which could not be recorded once the instance is
// open.
void VulkanContext::BeginRendering() {
    std::vector<VkRenderingAttachmentInfo> colors;
    VkRenderingAttachmentInfo depth = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    VkRenderingAttachmentInfo stencil = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    // Starts at the largest value so that the minimum over the views remains. Mixing a 1280x720
    // and a 1024x768 view would give 1024x720.
    mRenderExtent = {UINT32_MAX, UINT32_MAX};
    uint32_t layers = UINT32_MAX;
    auto extentOf = [&](const VulkanObject& view) {
        const VulkanObject& r = *mDevice.Find(view.mResource);
        mRenderExtent.width = std::min(mRenderExtent.width, r.MipWidth(view.mView.mFirstMip));
        mRenderExtent.height = std::min(mRenderExtent.height, r.MipHeight(view.mView.mFirstMip));
        layers = std::min(layers, view.mRange.layerCount);
    };
    for (GpuTargetView target : mTargets) {
        VkRenderingAttachmentInfo color = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        // An empty target still adds an attachment without an image view, so the targets after it
        // keep the index the pixel shader writes to.
        if (VulkanObject* view = mDevice.Find(target)) {
            color.imageView = view->mImageView;
            color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // Earlier contents are loaded and results stored, so ending an instance halfway
            // through a pass for a barrier or copy loses nothing.
            color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            extentOf(*view);
            // Targets go in first and depth last. PrepareDraw builds its list in the same order,
            // since it compares the two lists to decide whether the open instance still fits.
            mRenderingViews.push_back(target);
        }
        colors.push_back(color);
    }
    VulkanObject* depthView = mDevice.Find(mDepth);
    if (depthView != nullptr) {
        const VulkanObject& r = *mDevice.Find(depthView->mResource);
        depth.imageView = depthView->mImageView;
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Depth and stencil lie in one image view, so the stencil attachment is a copy of the
        // depth one. Without a stencil aspect it keeps a null view and is left out below.
        if (r.mAspects & VK_IMAGE_ASPECT_STENCIL_BIT)
            stencil = depth;
        extentOf(*depthView);
        mRenderingViews.push_back(mDepth);
    }
    // With no view at all the extent would stay at the starting value; a 1x1 area with one layer
    // stands in for it.
    if (mRenderExtent.width == UINT32_MAX)
        mRenderExtent = {1, 1};
    VkRenderingInfo info = MakeVulkanStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, mRenderExtent};
    info.layerCount = layers == UINT32_MAX ? 1 : layers;
    info.colorAttachmentCount = uint32_t(colors.size());
    info.pColorAttachments = colors.data();
    info.pDepthAttachment = depthView != nullptr ? &depth : nullptr;
    info.pStencilAttachment = stencil.imageView != VK_NULL_HANDLE ? &stencil : nullptr;
    mVk.vkCmdBeginRendering(Commands(), &info);
    mbRendering = true;
    // The scissor is clipped to mRenderExtent, which may just have changed, so the dynamic state
    // is recorded anew.
    mbDynamicDirty = true;
}

// Returns the descriptor and pipeline layout for a set of shaders, sharing one between sets with
// the same bindings. Null shaders are skipped, so the geometry and pixel stages may be absent.
// Null comes back when the driver refuses a layout, and nothing is cached then.
const VulkanContext::PipelineLayout* VulkanContext::FindOrCreateLayout(std::initializer_list<const VulkanObject*> shaders) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<BindingSlot> slots;
    std::string key;
    for (const VulkanObject* shader : shaders) {
        if (shader == nullptr)
            continue;
        const VkShaderStageFlags stage = VulkanStageBitOf(shader->mStage);
        for (const VulkanShaderBinding& b : shader->mReflection.mBindings) {
            bindings.push_back({b.mBinding, VulkanDescriptorTypeOf(b.mKind), b.mCount, stage, nullptr});
            // Kept in step with the Vulkan bindings, one entry for each: the layout binding says
            // where a descriptor goes, the slot says which stage and slot PushDescriptors fills it
            // from.
            slots.push_back({shader->mStage, b.mSlot});
            // The key spells out the bindings as text. Binding 3 for slot 5 with kind 1 and one
            // descriptor reads "3=5:1x1,".
            key += std::to_string(b.mBinding) + "=" + std::to_string(b.mSlot) + ":" + std::to_string(int(b.mKind)) + "x" +
                   std::to_string(b.mCount) + ",";
        }
    }
    auto found = mLayouts.find(key);
    if (found != mLayouts.end())
        return &found->second;
    // Descriptors are counted, not bindings: an array of 8 textures counts as 8 against the
    // driver's push limit.
    uint32_t descriptors = 0;
    for (const VkDescriptorSetLayoutBinding& binding : bindings)
        descriptors += binding.descriptorCount;
    PipelineLayout layout;
    // Pushing is the cheap way; a draw that binds more than the driver pushes takes a set.
    layout.mbPushed = descriptors <= mDevice.mMaxPushDescriptors;
    layout.mBindings = bindings;
    layout.mSlots = slots;
    // The push flag has to match the way PushDescriptors later hands over the descriptors: a set
    // layout made with it cannot be used to allocate sets.
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr,
                                            layout.mbPushed ? VkDescriptorSetLayoutCreateFlags(VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR) : 0u,
                                            uint32_t(bindings.size()), bindings.data()};
    if (mVk.vkCreateDescriptorSetLayout(mDevice.mDevice, &setInfo, nullptr, &layout.mSetLayout) != VK_SUCCESS)
        return nullptr;
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO, nullptr, 0, 1, &layout.mSetLayout, 0, nullptr};
    // The set layout is not in the map yet, so it has to be destroyed here or it would be lost.
    if (mVk.vkCreatePipelineLayout(mDevice.mDevice, &info, nullptr, &layout.mLayout) != VK_SUCCESS) {
        mVk.vkDestroyDescriptorSetLayout(mDevice.mDevice, layout.mSetLayout, nullptr);
        return nullptr;
    }
    // Pipelines keep this pointer as mpLayout, so the entries have to stay in place for as long as
    // pipelines use them.
    return &mLayouts.emplace(key, layout).first->second;
}

// On a miss the pipeline is built from the bindings of the moment, with only the formats, sample
// count and sample mask read from the key. The key therefore has to be made from those same
// bindings just before, as PrepareDraw does. A null result means the draw is dropped.
const VulkanContext::Pipeline* VulkanContext::FindOrCreatePipeline(const PipelineKey& key) {
    auto found = mPipelines.find(key);
    if (found != mPipelines.end())
        return &found->second;
    const VulkanObject* vs = mDevice.Find(Stage(GpuShaderStage::eVertex).mShader);
    const VulkanObject* ps = mDevice.Find(Stage(GpuShaderStage::ePixel).mShader);
    const VulkanObject* gs = mDevice.Find(Stage(GpuShaderStage::eGeometry).mShader);
    const PipelineLayout* layout = FindOrCreateLayout({vs, gs, ps});
    if (layout == nullptr)
        return nullptr;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    // Absent stages are left out, so a depth-only draw without a pixel shader gets a pipeline with
    // the vertex stage alone.
    for (const VulkanObject* shader : {vs, gs, ps})
        if (shader != nullptr)
            stages.push_back({VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                              VkShaderStageFlagBits(VulkanStageBitOf(shader->mStage)), shader->mModule,
                              shader->mReflection.mEntryPoint.c_str(), nullptr});
    const VulkanObject* inputLayout = mDevice.Find(mLayout);
    VkPipelineVertexInputStateCreateInfo vertexInput = MakeVulkanStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    // Without an input layout the vertex input stays empty, which suits shaders that make their
    // vertices from the vertex index.
    if (inputLayout != nullptr) {
        vertexInput.vertexBindingDescriptionCount = uint32_t(inputLayout->mBindings.size());
        vertexInput.pVertexBindingDescriptions = inputLayout->mBindings.data();
        vertexInput.vertexAttributeDescriptionCount = uint32_t(inputLayout->mAttributes.size());
        vertexInput.pVertexAttributeDescriptions = inputLayout->mAttributes.data();
    }
    VkPipelineInputAssemblyStateCreateInfo assembly = MakeVulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // Stands for its class only, because the topology is among the dynamic states. A pipeline
    // first made for a triangle list later draws strips too.
    assembly.topology = VulkanTopologyOf(mTopology);
    VkPipelineViewportStateCreateInfo viewport = MakeVulkanStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // The counts are fixed in the pipeline, while the viewport and scissor themselves are set by
    // PrepareDraw.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    const GpuRasterizerDesc rd = mRasterizer ? VulkanStateDesc<GpuRasterizerDesc>(mDevice.Find(mRasterizer)) : GpuRasterizerDesc{};
    VkPipelineRasterizationStateCreateInfo raster = MakeVulkanStruct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // Vulkan clamps where Direct3D does not clip, so the switch is inverted.
    raster.depthClampEnable = !rd.mbDepthClip;
    raster.polygonMode = rd.mFill == GpuFillMode::eWireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = rd.mCull == GpuCullMode::eFront  ? VK_CULL_MODE_FRONT_BIT
                      : rd.mCull == GpuCullMode::eBack ? VK_CULL_MODE_BACK_BIT
                                                       : VK_CULL_MODE_NONE;
    // With the viewport flipped, Vulkan sees windings as Direct3D does on screen.
    raster.frontFace = rd.mbFrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // The bias is switched on when either the constant or the slope part is nonzero; the clamp
    // alone would change nothing.
    raster.depthBiasEnable = rd.mDepthBias != 0 || rd.mSlopeScaledDepthBias != 0.0f;
    raster.depthBiasConstantFactor = float(rd.mDepthBias);
    raster.depthBiasClamp = rd.mDepthBiasClamp;
    raster.depthBiasSlopeFactor = rd.mSlopeScaledDepthBias;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample = MakeVulkanStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // The Vulkan bits have the value of the count they stand for, so 4 samples are
    // VK_SAMPLE_COUNT_4_BIT.
    multisample.rasterizationSamples = VkSampleCountFlagBits(key.mSamples);
    // The pointer leads into the caller's key, which outlives the creation call below. A full mask
    // is passed as null, which Vulkan reads as all samples on.
    multisample.pSampleMask = key.mSampleMask != 0xFFFFFFFFu ? &key.mSampleMask : nullptr;

    const GpuDepthStencilDesc dd =
        mDepthStencil ? VulkanStateDesc<GpuDepthStencilDesc>(mDevice.Find(mDepthStencil)) : GpuDepthStencilDesc{};
    const bool hasDepth = key.mDepth != VK_FORMAT_UNDEFINED;
    VkPipelineDepthStencilStateCreateInfo depth = MakeVulkanStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Without a depth target the tests are off whatever the state says. Writing also needs the
    // test to be enabled, as Vulkan writes no depth with the test off.
    depth.depthTestEnable = hasDepth && dd.mbDepthEnable;
    depth.depthWriteEnable = hasDepth && dd.mbDepthEnable && dd.mbDepthWrite;
    depth.depthCompareOp = VulkanCompareOf(dd.mDepthFunc);
    depth.stencilTestEnable = hasDepth && dd.mbStencilEnable;
    depth.front = VulkanStencilFaceOf(dd.mFront, dd);
    depth.back = VulkanStencilFaceOf(dd.mBack, dd);

    const GpuBlendDesc bd = mBlend ? VulkanStateDesc<GpuBlendDesc>(mDevice.Find(mBlend)) : GpuBlendDesc{};
    VkPipelineColorBlendAttachmentState attachments[kGpuMaxTargets] = {};
    uint32_t colorCount = 0;
    for (uint32_t i = 0; i < uint32_t(kGpuMaxTargets); ++i) {
        // The count runs to the highest slot in use, not the number of targets: with slots 0 and 2
        // filled it is 3, and slot 1 keeps an undefined format.
        if (key.mTargets[i] != VK_FORMAT_UNDEFINED)
            colorCount = i + 1;
        // Without independent blending the description of target 0 holds for all targets.
        const GpuTargetBlend& b = bd.mTargets[bd.mbIndependent ? i : 0];
        attachments[i] = {b.mbEnable, VulkanBlendFactorOf(b.mSrc), VulkanBlendFactorOf(b.mDest), VulkanBlendOpOf(b.mOp),
                          VulkanBlendFactorOf(b.mSrcAlpha), VulkanBlendFactorOf(b.mDestAlpha), VulkanBlendOpOf(b.mOpAlpha),
                          VkColorComponentFlags(b.mWriteMask & 0xF)};
    }
    VkPipelineColorBlendStateCreateInfo blend = MakeVulkanStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = colorCount;
    blend.pAttachments = attachments;
    multisample.alphaToCoverageEnable = bd.mbAlphaToCoverage;

    // What is listed here stays out of the pipeline and has to be set in the command buffer before
    // drawing. PrepareDraw sets the first five when mbDynamicDirty is on and the strides with
    // vkCmdBindVertexBuffers2, so adding a state here also means setting it there.
    const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE,
                                       VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY,
                                       VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, nullptr, 0,
                                             uint32_t(sizeof(dynamics) / sizeof(dynamics[0])), dynamics};
    // Rendering begins without a render pass object, so the pipeline learns the attachment formats
    // from this structure. They come from the views, which lets an sRGB view of a UNORM texture
    // have its own pipeline.
    VkPipelineRenderingCreateInfo rendering = MakeVulkanStruct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = key.mTargets;
    // Depth and stencil formats are given apart. The stencil one is named only when the depth
    // format has a stencil part.
    rendering.depthAttachmentFormat = key.mDepth;
    rendering.stencilAttachmentFormat =
        (GetVulkanFormatAspects(key.mDepth) & VK_IMAGE_ASPECT_STENCIL_BIT) ? key.mDepth : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info = MakeVulkanStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering);
    info.stageCount = uint32_t(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout->mLayout;
    Pipeline pipeline;
    pipeline.mpLayout = layout;
    // A failed pipeline is not cached, so the next draw with the same bindings tries again.
    if (VkResult r = mVk.vkCreateGraphicsPipelines(mDevice.mDevice, mDevice.mPipelineCache, 1, &info, nullptr, &pipeline.mPipeline);
        r != VK_SUCCESS) {
        mDevice.Refuse("draw: the driver refused the pipeline (VkResult " + std::to_string(int(r)) + ")");
        return nullptr;
    }
    mDevice.mbPipelinesMade = true;
    // PrepareDraw remembers a pointer to the cached entry for the following draw; Forget clears
    // that pointer when it erases the entry.
    return &mPipelines.emplace(key, pipeline).first->second;
}

// Fills the descriptor of one element of a binding from the slot it stands for; what is not
// bound reads the device's zero texture, buffer or sampler.
void VulkanContext::DescribeSlot(VkDescriptorType type, GpuShaderStage stageName, uint32_t local, VkDescriptorBufferInfo* pBuffer,
                                 VkDescriptorImageInfo* pImage, VkBufferView* pTexelBuffer) {
    // The placeholders go in first and a bound object overwrites them, so each early return below
    // leaves a valid descriptor behind.
    GpuStageSlots& stage = Stage(stageName);
    *pBuffer = {mDevice.mDummyBuffer, 0, VulkanDevice::kDummyBufferBytes};
    *pImage = {mDevice.mDummySampler, mDevice.mDummyView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    *pTexelBuffer = mDevice.mDummyBufferView;
    if (local < kVulkanShaderViewBinding) {
        // The slot number is compared with the number of constant buffers first, as the binding
        // range may be wider than the array.
        VulkanObject* b = local < uint32_t(kGpuMaxConstantBuffers) ? mDevice.Find(stage.mConstantBuffers[local]) : nullptr;
        if (b == nullptr)
            return;
        MarkUsed(*b, false);
        // The range is in constants of 16 bytes: a first constant of 16 and a count of 32 give
        // offset 256 and 512 bytes. In a buffer of 640 bytes only 384 remain after the offset, and
        // the descriptor is shortened to that.
        const uint32_t first = stage.mConstantRanges[local][0], count = stage.mConstantRanges[local][1];
        const VkDeviceSize offset = VkDeviceSize(first) * 16;
        const VkDeviceSize range =
            count != 0 ? VkDeviceSize(count) * 16 : std::min<VkDeviceSize>(b->mBuffer.mByteWidth, kGpuMaxConstantBufferBytes);
        // A dynamic buffer's contents lie in the upload ring, so its descriptor names the ring's
        // buffer and adds the slice's offset. It has to be worked out anew for each draw, since a
        // discarding map moves the buffer to another slice.
        const bool dynamic = b->mSlice.mpBlock != nullptr;
        *pBuffer = {dynamic ? b->mSlice.mBuffer : b->mVkBuffer, (dynamic ? b->mSlice.mOffset : 0) + offset,
                    std::min<VkDeviceSize>(range, b->mBuffer.mByteWidth > offset ? b->mBuffer.mByteWidth - offset : 16)};
    } else if (local < kVulkanSamplerBinding) {
        VulkanObject* v = mDevice.Find(stage.mShaderViews[local - kVulkanShaderViewBinding]);
        if (v == nullptr)
            return;
        MarkUsed(*v, false);
        // The view is used only when it fits the type the shader declares. A buffer view in a slot
        // where the shader samples a texture leaves the placeholder in place.
        if (type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE && v->mImageView != VK_NULL_HANDLE) {
            const VulkanObject& texture = *mDevice.Find(v->mResource);
            pImage->imageView = v->mImageView;
            pImage->imageLayout = (texture.mAspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                                  : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        } else if (type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER && v->mBufferView != VK_NULL_HANDLE) {
            *pTexelBuffer = v->mBufferView;
        } else if (type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER && v->mImageView == VK_NULL_HANDLE) {
            const VulkanObject& r = *mDevice.Find(v->mResource);
            // Without a structure stride elements are counted as 4-byte words: first element 8 and
            // 100 elements give offset 32 and 400 bytes.
            const VkDeviceSize stride = r.mBuffer.mStructureStride != 0 ? r.mBuffer.mStructureStride : 4;
            *pBuffer = {r.mVkBuffer, v->mView.mFirstElement * stride, v->mView.mElementCount * stride};
        }
    } else if (local < kVulkanSamplerBinding + uint32_t(kGpuMaxSamplers)) {
        if (VulkanObject* sampler = mDevice.Find(stage.mSamplers[local - kVulkanSamplerBinding]))
            pImage->sampler = sampler->mSampler;
    } else if (local >= kVulkanUnorderedViewBinding) {
        // Unbound unordered views write into placeholders that nothing reads.
        pImage->imageView = mDevice.mDummyStorageView;
        pImage->imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        *pTexelBuffer = mDevice.mDummyStorageBufferView;
        pBuffer->buffer = mDevice.mDummyStorageBuffer;
        const uint32_t slot = local - kVulkanUnorderedViewBinding;
        VulkanObject* v = slot < uint32_t(kGpuMaxUnorderedViews) ? mDevice.Find(stage.mUnorderedViews[slot]) : nullptr;
        if (v == nullptr)
            return;
        // Marked as written whether or not the shader really writes, because the CPU has to wait
        // for this submission before it reads the resource.
        MarkUsed(*v, true);
        if (type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE && v->mImageView != VK_NULL_HANDLE) {
            pImage->imageView = v->mImageView;
        } else if (type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER && v->mBufferView != VK_NULL_HANDLE) {
            *pTexelBuffer = v->mBufferView;
        } else if (type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER && v->mImageView == VK_NULL_HANDLE) {
            const VulkanObject& r = *mDevice.Find(v->mResource);
            const VkDeviceSize stride = r.mBuffer.mStructureStride != 0 ? r.mBuffer.mStructureStride : 4;
            *pBuffer = {r.mVkBuffer, v->mView.mFirstElement * stride, v->mView.mElementCount * stride};
        }
    }
}

// Fills one descriptor for each element of the layout from the current slots and hands them over,
// by pushing or through a fresh set. It runs for each draw, since slots and ring slices may change
// between draws without a change of pipeline.
void VulkanContext::PushDescriptors(const Pipeline& pipeline, VkPipelineBindPoint bindPoint) {
    const PipelineLayout& layout = *pipeline.mpLayout;
    if (layout.mBindings.empty())
        return;
    // The arrays are sized for all elements before the first address is taken. Growing them inside
    // the loop could move them and leave earlier writes pointing to freed memory.
    size_t elements = 0;
    for (const VkDescriptorSetLayoutBinding& binding : layout.mBindings)
        elements += binding.descriptorCount;
    // Scratch kept between draws: a draw allocates nothing once the sizes are reached.
    std::vector<VkWriteDescriptorSet>& writes = mScratchWrites;
    std::vector<VkDescriptorBufferInfo>& buffers = mScratchBuffers;
    std::vector<VkDescriptorImageInfo>& images = mScratchImages;
    std::vector<VkBufferView>& texelBuffers = mScratchTexelBuffers;
    writes.resize(layout.mBindings.size());
    buffers.resize(elements);
    images.resize(elements);
    texelBuffers.resize(elements);
    // Runs on across the bindings: with bindings of 1, 4 and 1 descriptors they start at elements
    // 0, 1 and 5.
    size_t at = 0;
    for (size_t i = 0; i < layout.mBindings.size(); ++i) {
        const VkDescriptorSetLayoutBinding& binding = layout.mBindings[i];
        const uint32_t local = layout.mSlots[i].mSlot;
        const GpuShaderStage stage = layout.mSlots[i].mStage;
        VkWriteDescriptorSet& write = writes[i];
        write = MakeVulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstBinding = binding.binding;
        write.descriptorCount = binding.descriptorCount;
        write.descriptorType = binding.descriptorType;
        // All three pointers are set; Vulkan reads the one that belongs to the descriptor type and
        // ignores the others.
        write.pBufferInfo = &buffers[at];
        write.pImageInfo = &images[at];
        write.pTexelBufferView = &texelBuffers[at];
        for (uint32_t e = 0; e < binding.descriptorCount; ++e, ++at)
            DescribeSlot(binding.descriptorType, stage, local + e, &buffers[at], &images[at], &texelBuffers[at]);
    }
    if (layout.mbPushed) {
        mVk.vkCmdPushDescriptorSetKHR(Commands(), bindPoint, layout.mLayout, 0, uint32_t(writes.size()),
                                      writes.data());
        return;
    }
    // A set the GPU may still be reading must not be rewritten, so the draw gets its own set
    // instead of updating the last one.
    const VkDescriptorSet set = mDevice.AllocateDescriptorSet(layout.mSetLayout);
    if (set == VK_NULL_HANDLE) {
        mDevice.Message("GPU: out of descriptor sets; a draw reads what the last one bound");
        return;
    }
    // The destination is filled in only on this path, because pushed descriptors have no set.
    for (VkWriteDescriptorSet& write : writes)
        write.dstSet = set;
    mVk.vkUpdateDescriptorSets(mDevice.mDevice, uint32_t(writes.size()), writes.data(), 0, nullptr);
    mVk.vkCmdBindDescriptorSets(Commands(), bindPoint, layout.mLayout, 0, 1, &set, 0, nullptr);
}

// Brings the command buffer to the state the next draw needs, or returns false to have the draw
// dropped. The order matters: pipeline, then layouts and barriers, then the rendering instance,
// and after that the state and bindings recorded inside it. The refusals come first, so a draw
// stopped by them leaves the command buffer alone.
bool VulkanContext::PrepareDraw(bool indexed) {
    // Once the device is lost, draws are dropped without a message, so a lost device does not
    // flood the log.
    if (mDevice.mStatus != GpuResult::eOk)
        return false;
    if (!Stage(GpuShaderStage::eVertex).mShader)
        return mDevice.Refuse("draw: no vertex shader bound");
    if (mTopology == GpuTopology::eUndefined)
        return mDevice.Refuse("draw: no primitive topology set");
    if (mTopology == GpuTopology::eTriangleListAdjacency)
        return mDevice.Refuse("draw: the Vulkan device draws no adjacency yet");
    // The handle is enough to test: Forget empties mIndexBuffer when the buffer goes.
    if (indexed && !mIndexBuffer)
        return mDevice.Refuse("draw: indexed draw without an index buffer");
    if (mViewport.mWidth <= 0.0f || mViewport.mHeight <= 0.0f)
        return mDevice.Refuse("draw: no viewport set");
    if (!CheckHazards(false))
        return false;
    PipelineKey key;
    // The key is compared and hashed as raw bytes, so padding and unused target slots have to be
    // zero.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.mShaders[0] = Stage(GpuShaderStage::eVertex).mShader.mId.mValue;
    key.mShaders[1] = Stage(GpuShaderStage::ePixel).mShader.mId.mValue;
    key.mShaders[2] = Stage(GpuShaderStage::eGeometry).mShader.mId.mValue;
    key.mSampleMask = mSampleMask;
    key.mLayout = mLayout.mId.mValue;
    key.mBlend = mBlend.mId.mValue;
    key.mDepthStencil = mDepthStencil.mId.mValue;
    key.mRasterizer = mRasterizer.mId.mValue;
    key.mTopologyClass = VulkanTopologyClassOf(mTopology);
    // Stands for draws without targets; a bound target or depth view replaces it with the sample
    // count of its texture.
    key.mSamples = 1;
    for (size_t i = 0; i < mTargets.size(); ++i)
        if (const VulkanObject* view = mDevice.Find(mTargets[i])) {
            // The view's format, not the texture's, since the pipeline has to match what the
            // attachment writes.
            key.mTargets[i] = view->mViewFormat;
            key.mSamples = mDevice.Find(view->mResource)->mTexture.mSampleCount;
        }
    if (const VulkanObject* depth = mDevice.Find(mDepth)) {
        key.mDepth = depth->mViewFormat;
        key.mSamples = mDevice.Find(depth->mResource)->mTexture.mSampleCount;
    }
    if (const VulkanObject* gs = mDevice.Find(Stage(GpuShaderStage::eGeometry).mShader))
        if (!VulkanGeometryInputFits(gs->mReflection.mInputPrimitive, mTopology))
            return mDevice.Refuse("draw: the geometry shader reads other primitives than the topology gives");
    // Successive draws mostly keep their pipeline: the last one is checked before the cache.
    const Pipeline* pipeline = mpLastPipeline != nullptr && key == mLastKey ? mpLastPipeline : FindOrCreatePipeline(key);
    if (pipeline == nullptr)
        return false;
    // Remembered only after success, so mLastKey and mpLastPipeline belong together and a refused
    // pipeline is not taken for the last one.
    mLastKey = key;
    mpLastPipeline = pipeline;

    // Images the shaders read go to the read layout, images they write to the general one;
    // that may end the rendering instance.
    bool writesUnordered = false;
    // The call stands before the || on purpose. The other way round, a stage that writes unordered
    // views would keep the later stages from having their images moved.
    for (GpuShaderStage stageName : kVulkanDrawStages)
        writesUnordered = TransitionShaderImages(stageName) || writesUnordered;
    std::vector<GpuObjectId>& views = mScratchViews;
    views.clear();
    // Empty targets are left out here as in BeginRendering, so that the two lists compare equal
    // while the same views stay bound.
    for (GpuTargetView target : mTargets)
        if (target)
            views.push_back(target);
    if (mDepth)
        views.push_back(mDepth);
    for (GpuObjectId id : views) {
        VulkanObject& view = *mDevice.Find(id);
        VulkanObject& texture = *mDevice.Find(view.mResource);
        // Attachments come after the shader images. A clear kept on a target is recorded by this
        // call, which also ends the open instance.
        Transition(texture, view.mRange,
                   view.mKind == GpuObjectKind::eDepthView ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                           : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        // Marks the view and its texture as written, so a later read-back waits for this
        // submission.
        MarkUsed(view, true);
    }
    // After draws that wrote unordered views, what they wrote is made visible before more
    // is drawn (barriers cannot stand inside a rendering instance).
    if (!mBarriers.empty() || (mbRendering && views != mRenderingViews) || mbUnorderedWritten) {
        EndRendering();
        // MemoryBarrier sends the waiting image barriers as well, so the FlushBarriers after it
        // has work only when no unordered write was pending.
        if (mbUnorderedWritten)
            MemoryBarrier();
        FlushBarriers();
        mbUnorderedWritten = false;
    }
    // Successive draws to the same views skip all this and share one rendering instance.
    if (!mbRendering)
        BeginRendering();

    VkCommandBuffer commands = Commands();
    // The handle is compared with what this command buffer has bound; Flush clears it, since
    // bindings do not carry over to the next one.
    if (mBoundPipeline != pipeline->mPipeline) {
        mVk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->mPipeline);
        mBoundPipeline = pipeline->mPipeline;
        mbDynamicDirty = true;
    }
    if (mbDynamicDirty) {
        // Direct3D's viewport runs down the screen: a negative height flips Vulkan's to match.
        const VkViewport viewport{mViewport.mX, mViewport.mY + mViewport.mHeight, mViewport.mWidth, -mViewport.mHeight,
                                  mViewport.mMinDepth, mViewport.mMaxDepth};
        // A viewport at y 0 with height 720 goes out as y 720 and height -720, so clip-space y = 1
        // lands on row 0, the top.
        mVk.vkCmdSetViewport(commands, 0, 1, &viewport);
        // Without scissoring the whole target; with it the rectangle, clipped to the target.
        VkRect2D scissor{{0, 0}, mRenderExtent};
        if (mbScissorEnabled) {
            // Right and bottom are clamped from left and top upward, so the size cannot go
            // negative. On a target 1280 wide, -10 to 2000 becomes 0 to 1280, and 1400 to 1500
            // becomes an empty rectangle at 1280.
            const int32_t left = std::clamp(mScissor.mLeft, 0, int32_t(mRenderExtent.width));
            const int32_t top = std::clamp(mScissor.mTop, 0, int32_t(mRenderExtent.height));
            const int32_t right = std::clamp(mScissor.mRight, left, int32_t(mRenderExtent.width));
            const int32_t bottom = std::clamp(mScissor.mBottom, top, int32_t(mRenderExtent.height));
            scissor = {{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}};
        }
        mVk.vkCmdSetScissor(commands, 0, 1, &scissor);
        mVk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, mStencilRef);
        mVk.vkCmdSetBlendConstants(commands, mBlendFactor);
        mVk.vkCmdSetPrimitiveTopology(commands, VulkanTopologyOf(mTopology));
        mbDynamicDirty = false;
    }
    // The remembered vertex bindings hold for one command buffer. For another one they are
    // forgotten, so the buffers are bound again.
    if (mBoundVertexCommands != commands) {
        std::fill(std::begin(mBoundVertex), std::end(mBoundVertex), BoundVertexBuffer{});
        mBoundVertexCommands = commands;
    }
    if (const VulkanObject* layout = mDevice.Find(mLayout)) {
        // Only slots the layout reads are bound. Buffers left over in other slots are neither
        // bound nor marked as used.
        for (const VkVertexInputBindingDescription& binding : layout->mBindings) {
            const VertexSlot& slot = mVertex[binding.binding];
            VulkanObject* b = mDevice.Find(slot.mBuffer);
            if (b == nullptr)
                return mDevice.Refuse("draw: the layout reads vertex buffer slot " + std::to_string(binding.binding) +
                                      ", which is empty");
            MarkUsed(*b, false);
            const bool dynamic = b->mSlice.mpBlock != nullptr;
            const VkBuffer buffer = dynamic ? b->mSlice.mBuffer : b->mVkBuffer;
            const VkDeviceSize offset = (dynamic ? b->mSlice.mOffset : 0) + slot.mOffset;
            const VkDeviceSize stride = slot.mStride;
            BoundVertexBuffer& bound = mBoundVertex[binding.binding];
            // Repeated draws from the same buffer skip the bind. A dynamic buffer mapped with
            // discard in between has a new slice, so its offset or buffer differs and it is bound
            // again.
            if (bound.mBuffer == buffer && bound.mOffset == offset && bound.mStride == stride)
                continue;
            // The stride is passed here because it is dynamic state in the pipeline; Direct3D
            // gives it with the buffer, not with the input layout.
            mVk.vkCmdBindVertexBuffers2(commands, binding.binding, 1, &buffer, &offset, nullptr, &stride);
            bound = {buffer, offset, stride};
        }
    }
    if (indexed) {
        VulkanObject* b = mDevice.Find(mIndexBuffer);
        MarkUsed(*b, false);
        // For a dynamic buffer the slice's offset is added to the offset the caller gave.
        const bool dynamic = b->mSlice.mpBlock != nullptr;
        mVk.vkCmdBindIndexBuffer(commands, dynamic ? b->mSlice.mBuffer : b->mVkBuffer,
                                 (dynamic ? b->mSlice.mOffset : 0) + mIndexOffset,
                                 mIndexFormat == GpuFormat::eR16_UInt ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    }
    for (GpuShaderStage stageName : kVulkanDrawStages)
        if (VulkanObject* shader = mDevice.Find(Stage(stageName).mShader))
            MarkUsed(*shader, false);
    // Remembered for the next draw, which then puts a barrier before itself. It is set after the
    // check above, which is about the writes of earlier draws.
    mbUnorderedWritten = writesUnordered;
    PushDescriptors(*pipeline, VK_PIPELINE_BIND_POINT_GRAPHICS);
    return true;
}

// The common end of the four direct draw calls. The lock is held from preparing to recording, so
// no other call can come between the state and its draw.
void VulkanContext::IssueDraw(uint32_t count, uint32_t instances, uint32_t start, int32_t baseVertex,
                              uint32_t startInstance, bool indexed) {
    VulkanContextLock lock(mDevice.mMutex);
    if (!PrepareDraw(indexed))
        return;
    if (indexed)
        mVk.vkCmdDrawIndexed(Commands(), count, instances, start, baseVertex, startInstance);
    else
        mVk.vkCmdDraw(Commands(), count, instances, start, startInstance);
}

// A plain draw is an instanced draw of one instance; baseVertex counts only for indexed draws.
void VulkanContext::Draw(uint32_t vertexCount, uint32_t startVertex) { IssueDraw(vertexCount, 1, startVertex, 0, 0, false); }
void VulkanContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
    IssueDraw(indexCount, 1, startIndex, baseVertex, 0, true);
}
void VulkanContext::DrawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t startVertex, uint32_t startInstance) {
    IssueDraw(vertexCount, instanceCount, startVertex, 0, startInstance, false);
}
void VulkanContext::DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex, int32_t baseVertex,
                                         uint32_t startInstance) {
    IssueDraw(indexCount, instanceCount, startIndex, baseVertex, startInstance, true);
}

// ---- clears ----

// Clears through a rendering instance of the one view, so that the view's format (an sRGB
// view of a UNORM texture) decides how the value is stored.
void VulkanContext::ClearView(VulkanObject& view, const VkClearValue& value, uint32_t depthFlags) {
    VulkanObject& texture = *mDevice.Find(view.mResource);
    const bool isDepth = view.mKind == GpuObjectKind::eDepthView;
    // A view of the whole image in the image's own format stores what a clear of the image
    // stores (depth values need no format).
    if (ClearsAreDeferred(texture) && (isDepth || view.mViewFormat == texture.mVkFormat)) {
        // Only the parts asked for are kept, and stencil only if the texture has it. Nothing is
        // recorded and an open rendering instance stays open; the next Transition of the image
        // records the clear.
        VkImageAspectFlags aspects = VK_IMAGE_ASPECT_COLOR_BIT;
        if (isDepth)
            aspects = ((depthFlags & eGpuClear_Depth) ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT) : 0u) |
                      ((depthFlags & eGpuClear_Stencil) ? (texture.mAspects & VK_IMAGE_ASPECT_STENCIL_BIT) : 0u);
        DeferClear(texture, aspects, value);
        return;
    }
    EndRendering();
    // Counts clears that reach the command buffer; a kept clear is counted when RecordPendingClear
    // records it.
    ++mRecordedClears;
    Transition(texture, view.mRange,
               isDepth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    FlushBarriers();
    VkRenderingAttachmentInfo attachment = MakeVulkanStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageView = view.mImageView;
    attachment.imageLayout = isDepth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue = value;
    // A part that is not asked for is loaded and stored instead, so clearing depth alone keeps the
    // stencil values.
    VkRenderingAttachmentInfo depth = attachment, stencil = attachment;
    depth.loadOp = (depthFlags & eGpuClear_Depth) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    stencil.loadOp = (depthFlags & eGpuClear_Stencil) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    VkRenderingInfo info = MakeVulkanStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    // The size of the mip the view shows: a view of mip 1 of a 512x512 texture clears 256x256.
    info.renderArea = {{0, 0}, {texture.MipWidth(view.mView.mFirstMip), texture.MipHeight(view.mView.mFirstMip)}};
    info.layerCount = view.mRange.layerCount;
    if (!isDepth) {
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &attachment;
    } else {
        info.pDepthAttachment = &depth;
        if (texture.mAspects & VK_IMAGE_ASPECT_STENCIL_BIT)
            info.pStencilAttachment = &stencil;
    }
    // No draw stands between begin and end; the load operation does the clearing.
    mVk.vkCmdBeginRendering(Commands(), &info);
    mVk.vkCmdEndRendering(Commands());
    MarkUsed(view, true);
}

void VulkanContext::ClearTarget(GpuTargetView target, const float color[4]) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* view = mDevice.FindKind(target, GpuObjectKind::eTargetView);
    if (view == nullptr) {
        mDevice.Refuse("ClearTarget: the target view is not alive");
        return;
    }
    VkClearValue value{};
    // Integer targets take the colour as whole numbers: 3.7 becomes 3, and negative values become
    // 0 because converting them to unsigned is undefined.
    if (VulkanIsIntegerFormat(view->mView.mFormat))
        for (int i = 0; i < 4; ++i)
            value.color.uint32[i] = uint32_t(std::max(0.0f, color[i]));
    else
        std::copy(color, color + 4, value.color.float32);
    ClearView(*view, value, 0);
}

void VulkanContext::ClearDepth(GpuDepthView target, uint32_t clearFlags, float depth, uint8_t stencil) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* view = mDevice.FindKind(target, GpuObjectKind::eDepthView);
    if (view == nullptr) {
        mDevice.Refuse("ClearDepth: the depth view is not alive");
        return;
    }
    // Flags that name neither part are refused here, so ClearView is not run for a clear without
    // effect.
    if ((clearFlags & (eGpuClear_Depth | eGpuClear_Stencil)) == 0) {
        mDevice.Refuse("ClearDepth: neither depth nor stencil asked for");
        return;
    }
    VkClearValue value{};
    value.depthStencil = {depth, stencil};
    ClearView(*view, value, clearFlags);
}

// ---- updates, maps and copies ----

void VulkanContext::WriteBuffer(VulkanObject& b, uint32_t offset, uint32_t size, const void* data) {
    // Goes through the upload ring because the buffer's own memory may be out of the CPU's reach
    // and earlier draws may still read it. Null data writes zeros. Without a slice nothing is
    // recorded.
    VulkanDevice::UploadSlice slice = mDevice.AllocateUpload(size, 16);
    if (slice.mpData == nullptr)
        return;
    if (data != nullptr)
        std::memcpy(slice.mpData, data, size);
    else
        std::memset(slice.mpData, 0, size);
    // Copies are not allowed inside a rendering instance. The barrier before the copy lets earlier
    // commands finish with the old bytes, the one after it shows the new bytes to later ones.
    EndRendering();
    MemoryBarrier();
    const VkBufferCopy region{slice.mOffset, offset, size};
    mVk.vkCmdCopyBuffer(Commands(), slice.mBuffer, b.mVkBuffer, 1, &region);
    MemoryBarrier();
    MarkUsed(b, true);
}

void VulkanContext::WriteSubresource(VulkanObject& t, uint32_t subresource, const GpuBox* box, const void* data,
                                     uint32_t rowPitch, uint32_t slicePitch) {
    // Subresources are numbered mips first: with 5 mips, subresource 7 is mip 2 of slice 1.
    const uint32_t mip = subresource % t.MipCount();
    const GpuBox b = box ? *box : GpuBox{0, 0, 0, t.MipWidth(mip), t.MipHeight(mip), t.MipDepth(mip)};
    const GpuFormat format = t.mTexture.mFormat;
    const uint32_t rowBytes = GetGpuRowPitch(format, b.mRight - b.mLeft);
    const uint32_t rows = GetGpuRowCount(format, b.mBottom - b.mTop);
    const uint32_t depth = b.mBack - b.mFront;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    // Staging textures are plain mapped memory, so the CPU writes into them directly and no
    // command is recorded.
    if (t.IsStagingTexture()) {
        const uint32_t pitch = GetGpuRowPitch(format, t.MipWidth(mip));
        const uint32_t slicePitchOut = pitch * GetGpuRowCount(format, t.MipHeight(mip));
        const uint32_t block = GetGpuFormatInfo(format).mBlockSize;
        uint8_t* out = t.mpMapped + t.mSubresourceOffsets[subresource];
        for (uint32_t z = 0; z < depth; ++z)
            for (uint32_t row = 0; row < rows; ++row) {
                // The address goes by slice, block row and column. Rows count blocks, so in a
                // format with 4x4 blocks a box starting at y 8 begins at row 2. The staging memory
                // uses the packed pitch of the mip, the source the pitch the caller gave.
                uint8_t* at = out + size_t(b.mFront + z) * slicePitchOut + size_t(b.mTop / block + row) * pitch +
                              GetGpuRowPitch(format, b.mLeft);
                if (source != nullptr)
                    std::memcpy(at, source + size_t(z) * slicePitch + size_t(row) * rowPitch, rowBytes);
                else
                    std::memset(at, 0, rowBytes);
            }
        return;
    }
    const VkDeviceSize size = VkDeviceSize(rowBytes) * rows * depth;
    VulkanDevice::UploadSlice upload = mDevice.AllocateUpload(size, 16);
    if (upload.mpData == nullptr)
        return;
    // The slice pitch matters only for boxes deeper than one, since a single slice never steps by
    // it.
    if (source != nullptr && rowPitch == rowBytes && (depth == 1 || slicePitch == rowBytes * rows)) {
        std::memcpy(upload.mpData, source, size_t(size));  // packed already: one copy
        CopyUploadToImage(t, subresource, b, upload);
        return;
    }
    for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t row = 0; row < rows; ++row) {
            // Rows are packed without gaps in the upload, whatever the pitch of the source.
            // CopyUploadToImage relies on that when it derives the row length from the box.
            uint8_t* at = upload.mpData + (size_t(z) * rows + row) * rowBytes;
            if (source != nullptr)
                std::memcpy(at, source + size_t(z) * slicePitch + size_t(row) * rowPitch, rowBytes);
            else
                std::memset(at, 0, rowBytes);
        }
    CopyUploadToImage(t, subresource, b, upload);
}

// Copies a packed upload into a box of one subresource. WriteSubresource uses it for updates and
// Unmap for dynamic textures, so both have to lay out the rows the same way.
void VulkanContext::CopyUploadToImage(VulkanObject& t, uint32_t subresource, const GpuBox& b,
                                      const VulkanDevice::UploadSlice& upload) {
    const uint32_t mip = subresource % t.MipCount(), slice = subresource / t.MipCount();
    const GpuFormat format = t.mTexture.mFormat;
    const uint32_t rowBytes = GetGpuRowPitch(format, b.mRight - b.mLeft);
    const uint32_t rows = GetGpuRowCount(format, b.mBottom - b.mTop);
    const uint32_t depth = b.mBack - b.mFront;
    EndRendering();
    const VkImageSubresourceRange range{t.mAspects, mip, 1, slice, 1};
    // Transition only queues the layout change; the MemoryBarrier after it records it, ahead of
    // the copy.
    Transition(t, range, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    MemoryBarrier();
    VkBufferImageCopy region{};
    region.bufferOffset = upload.mOffset;
    const uint32_t block = GetGpuFormatInfo(format).mBlockSize;
    // Vulkan wants the row length in texels, not bytes. A box 10 texels wide in a format with
    // 8-byte 4x4 blocks has 3 blocks, 24 bytes, and so a row length of 12.
    region.bufferRowLength = rowBytes / GetGpuFormatInfo(format).mBlockBytes * block;
    region.bufferImageHeight = rows * block;
    // The depth of a 3D texture goes into the offset and extent, its layer is 0.
    region.imageSubresource = {t.mAspects, mip, t.mTexture.mDimension == GpuTextureDimension::e3D ? 0 : slice, 1};
    region.imageOffset = {int32_t(b.mLeft), int32_t(b.mTop), int32_t(b.mFront)};
    // Block-compressed levels smaller than a block are copied whole.
    region.imageExtent = {std::min(b.mRight - b.mLeft, t.MipWidth(mip) - b.mLeft),
                          std::min(b.mBottom - b.mTop, t.MipHeight(mip) - b.mTop), depth};
    mVk.vkCmdCopyBufferToImage(Commands(), upload.mBuffer, t.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    MemoryBarrier();
    MarkUsed(t, true);
}

// Zeroes one subresource by the cheapest way its format and use allow: an upload of zeros, a clear
// kept for later or a recorded clear.
void VulkanContext::ZeroSubresource(VulkanObject& t, uint32_t subresource) {
    const uint32_t mip = subresource % t.MipCount(), slice = subresource / t.MipCount();
    const bool depth = (t.mAspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0;
    // Vulkan cannot clear compressed images by command, so zeros are uploaded. Null data makes
    // WriteSubresource write them, and the pitches are not read then.
    if (GetGpuFormatInfo(t.mTexture.mFormat).mBlockSize > 1 && !depth) {
        WriteSubresource(t, subresource, nullptr, nullptr, 0, 0);
        return;
    }
    // The kept clear covers the whole image, which is right because deferral requires a single
    // subresource.
    if (ClearsAreDeferred(t)) {
        DeferClear(t, t.mAspects, VkClearValue{});
        return;
    }
    EndRendering();
    ++mRecordedClears;
    const bool is3D = t.mTexture.mDimension == GpuTextureDimension::e3D;
    const VkImageSubresourceRange range{t.mAspects, mip, 1, is3D ? 0 : slice, 1};
    Transition(t, range, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    MemoryBarrier();
    // Colour and depth images have separate clear commands; the depth one clears stencil too when
    // the range names that aspect.
    if (depth) {
        const VkClearDepthStencilValue zero{0.0f, 0};
        mVk.vkCmdClearDepthStencilImage(Commands(), t.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    } else {
        const VkClearColorValue zero{};
        mVk.vkCmdClearColorImage(Commands(), t.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
    }
    MemoryBarrier();
    MarkUsed(t, true);
}

// Targets are mostly cleared whole before anything reads them, and some never are used at all
// (the start-up back buffer that the stored window size replaces before its first frame): their
// first zeroing and their whole-image clears are kept on the image and recorded only before its
// next use, so a clear that a later one covers, or that nothing ever sees, costs the GPU nothing.
// Images the CPU maps and images of several subresources are cleared at once.
bool VulkanContext::ClearsAreDeferred(const VulkanObject& t) {
    // One subresource is required because the pending value is kept once for the whole image, with
    // no note of which mip or slice it belongs to. The GPU-only usage makes sure that uses pass
    // through Transition, where the clear is recorded.
    return t.mKind == GpuObjectKind::eTexture && t.mTexture.mDimension == GpuTextureDimension::e2D &&
           t.SubresourceCount() == 1 && t.mTexture.mUsage == GpuUsage::eDefault && t.mTexture.mCpuAccess == eGpuCpu_None &&
           (t.mTexture.mBindFlags & (eGpuBind_RenderTarget | eGpuBind_DepthStencil)) != 0;
}

// Merges a clear into the one already waiting. Clearing depth to 1 and then stencil to 0 leaves
// both pending, and a second depth clear replaces the first value. The clear value is a union, but
// an image has either colour or depth aspects, so the members do not overwrite each other.
void VulkanContext::DeferClear(VulkanObject& t, VkImageAspectFlags aspects, const VkClearValue& value) {
    if (aspects & VK_IMAGE_ASPECT_COLOR_BIT)
        t.mPendingClear.color = value.color;
    if (aspects & VK_IMAGE_ASPECT_DEPTH_BIT)
        t.mPendingClear.depthStencil.depth = value.depthStencil.depth;
    if (aspects & VK_IMAGE_ASPECT_STENCIL_BIT)
        t.mPendingClear.depthStencil.stencil = value.depthStencil.stencil;
    t.mPendingClearAspects |= aspects;
}

void VulkanContext::RecordPendingClear(VulkanObject& t) {
    // The aspects are taken and cleared first because Transition below looks at them: left set, it
    // would call this function again without end.
    const VkImageAspectFlags aspects = t.mPendingClearAspects;
    t.mPendingClearAspects = 0;
    EndRendering();
    ++mRecordedClears;
    // The layout change covers all aspects of the image even when one is cleared, since a single
    // layout is tracked for them; only the clear range is limited to the pending ones.
    Transition(t, {t.mAspects, 0, 1, 0, 1}, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    MemoryBarrier();
    const VkImageSubresourceRange range{aspects, 0, 1, 0, 1};
    if (aspects & VK_IMAGE_ASPECT_COLOR_BIT)
        mVk.vkCmdClearColorImage(Commands(), t.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &t.mPendingClear.color, 1, &range);
    else
        mVk.vkCmdClearDepthStencilImage(Commands(), t.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                        &t.mPendingClear.depthStencil, 1, &range);
    MemoryBarrier();
    MarkUsed(t, true);
}

// Works on a bare image that has no VulkanObject and so no tracked layout, which is why the
// barriers are written by hand. It has to be called outside a rendering instance. Starting from
// the undefined layout drops the old contents, which the clear replaces anyway.
void VulkanContext::ClearDummyImage(VkImage image, VkImageLayout finalLayout) {
    VkImageMemoryBarrier barrier = MakeVulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    mBarriers.push_back(barrier);
    FlushBarriers();
    const VkClearColorValue zero{};
    mVk.vkCmdClearColorImage(Commands(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &barrier.subresourceRange);
    // The second barrier is sent separately because the clear has to stand between the two: one
    // moves the image to the transfer layout, this one to the layout the shaders expect.
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = finalLayout;
    mBarriers.push_back(barrier);
    FlushBarriers();
}

// Checks the call against the Direct3D rules and passes it to WriteBuffer or WriteSubresource,
// which check nothing themselves. The cast to void lets a refusal and the return share a line, as
// Refuse gives a value.
void VulkanContext::UpdateSubresource(GpuObjectId resource, uint32_t subresource, const GpuBox* box, const void* data,
                                      uint32_t rowPitch, uint32_t slicePitch) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* r = mDevice.Find(resource);
    if (r == nullptr || !r->IsResource())
        return (void)mDevice.Refuse("UpdateSubresource: the resource is not alive");
    const GpuUsage usage = r->mKind == GpuObjectKind::eTexture ? r->mTexture.mUsage : r->mBuffer.mUsage;
    if (usage != GpuUsage::eDefault)
        return (void)mDevice.Refuse("UpdateSubresource: only resources of default usage can be updated");
    if (r->mKind == GpuObjectKind::eTexture && (r->mTexture.mBindFlags & eGpuBind_DepthStencil))
        return (void)mDevice.Refuse("UpdateSubresource: a depth-stencil resource cannot be updated");
    if (r->mKind == GpuObjectKind::eTexture && r->mTexture.mSampleCount > 1)
        return (void)mDevice.Refuse("UpdateSubresource: a multisampled texture cannot be updated");
    if (subresource >= r->SubresourceCount())
        return (void)mDevice.Refuse("UpdateSubresource: subresource " + std::to_string(subresource) + " out of range");
    if (data == nullptr)
        return (void)mDevice.Refuse("UpdateSubresource: no data");
    if (r->mKind == GpuObjectKind::eBuffer) {
        // For a buffer the box is a byte range and only its left and right count: 64 to 128 writes
        // 64 bytes at offset 64. Without a box the whole buffer is written.
        const uint32_t left = box ? box->mLeft : 0, right = box ? box->mRight : r->mBuffer.mByteWidth;
        if (left >= right || right > r->mBuffer.mByteWidth)
            return (void)mDevice.Refuse("UpdateSubresource: bytes outside the buffer");
        WriteBuffer(*r, left, right - left, data);
        return;
    }
    const uint32_t mip = subresource % r->MipCount();
    const GpuBox full{0, 0, 0, r->MipWidth(mip), r->MipHeight(mip), r->MipDepth(mip)};
    const GpuBox b = box ? *box : full;
    // An empty or reversed box is refused too, so the sizes computed from it later by unsigned
    // subtraction cannot wrap.
    if (b.mLeft >= b.mRight || b.mTop >= b.mBottom || b.mFront >= b.mBack || b.mRight > full.mRight ||
        b.mBottom > full.mBottom || b.mBack > full.mBack)
        return (void)mDevice.Refuse("UpdateSubresource: box outside mip " + std::to_string(mip));
    const uint32_t block = GetGpuFormatInfo(r->mTexture.mFormat).mBlockSize;
    // Only the start has to lie on a block; the end may fall inside one, as in mips whose size is
    // no multiple of the block.
    if (block > 1 && (b.mLeft % block || b.mTop % block))
        return (void)mDevice.Refuse("UpdateSubresource: a compressed box must start on a block");
    // A smaller pitch would make the rows overlap in the source.
    if (rowPitch < GetGpuRowPitch(r->mTexture.mFormat, b.mRight - b.mLeft))
        return (void)mDevice.Refuse("UpdateSubresource: row pitch below the bytes of a row");
    WriteSubresource(*r, subresource, &b, data, rowPitch, slicePitch);
}

// Waits until the GPU is done with a resource the CPU maps: for reading, the last submission
// that wrote it; for writing, the last that used it. Submits first when that is the one
// under way.
bool VulkanContext::WaitForCpuAccess(VulkanObject& r, bool read) {
    // Reading only has to wait for writes, since the GPU may read at the same time; writing has to
    // wait for reads as well.
    const uint64_t serial = read ? r.mLastWrite : r.mLastUse;
    // Zero means that no submission has touched the resource, so there is nothing to wait for.
    if (serial == 0)
        return true;
    // Commands still being recorded would never complete by waiting. With serial 7 under way, a
    // resource last written in 7 is flushed first, while one written in 5 is just waited for.
    // Flush takes the mutex Map already holds, which works because the mutex is recursive.
    if (serial >= mDevice.mSubmitSerial)
        Flush();
    return mDevice.WaitForSubmission(serial);
}

// Gives the CPU a pointer to one subresource. Dynamic resources get a slice of the upload ring and
// do not wait; the others wait for the GPU and get their own mapped memory. The subresource counts
// as mapped only when the call succeeds, so a failed map needs no Unmap.
GpuResult VulkanContext::Map(GpuObjectId resource, uint32_t subresource, GpuMapMode mode, GpuMapped* pOut) {
    VulkanContextLock lock(mDevice.mMutex);
    // Cleared before the checks, so a caller that ignores the result finds a null pointer and not
    // an old one.
    if (pOut != nullptr)
        *pOut = {};
    VulkanObject* r = mDevice.Find(resource);
    // The comma operator sends the message and then yields the error code as the return value.
    if (r == nullptr || !r->IsResource() || pOut == nullptr)
        return mDevice.Refuse("Map: the resource is not alive"), GpuResult::eInvalidCall;
    if (subresource >= r->SubresourceCount())
        return mDevice.Refuse("Map: subresource " + std::to_string(subresource) + " out of range"), GpuResult::eInvalidCall;
    const bool isBuffer = r->mKind == GpuObjectKind::eBuffer;
    const GpuUsage usage = isBuffer ? r->mBuffer.mUsage : r->mTexture.mUsage;
    const std::string why = CheckGpuMapMode(isBuffer, usage, isBuffer ? r->mBuffer.mCpuAccess : r->mTexture.mCpuAccess, mode);
    if (!why.empty())
        return mDevice.Refuse(why), GpuResult::eInvalidCall;
    if (r->mMapped[subresource])
        return mDevice.Refuse("Map: subresource " + std::to_string(subresource) + " is mapped already"),
               GpuResult::eInvalidCall;
    if (mDevice.mStatus != GpuResult::eOk)
        return mDevice.mStatus;
    const uint32_t mip = isBuffer ? 0 : subresource % r->MipCount();
    // A buffer is treated as one row, so both pitches are its size in bytes.
    const uint32_t rowPitch = isBuffer ? r->mBuffer.mByteWidth : GetGpuRowPitch(r->mTexture.mFormat, r->MipWidth(mip));
    const uint32_t slicePitch =
        isBuffer ? r->mBuffer.mByteWidth : rowPitch * GetGpuRowCount(r->mTexture.mFormat, r->MipHeight(mip));
    if (usage == GpuUsage::eDynamic) {
        if (mode == GpuMapMode::eWriteDiscard) {
            // A new slice of the ring: the GPU keeps reading the old one for the draws before.
            const VkDeviceSize size = isBuffer ? r->mBuffer.mByteWidth : VkDeviceSize(slicePitch) * r->MipDepth(0);
            // The buffer gives up its old slice before it takes a new one, which keeps the count
            // of users on the ring's blocks right.
            if (isBuffer)
                mDevice.RetireUploadSlice(r->mSlice);
            r->mSlice = mDevice.AllocateUpload(size, 256);
            if (r->mSlice.mpBlock == nullptr)
                return GpuResult::eOutOfMemory;
            // Only buffers count as users of a block, because they are read from the slice until
            // the next discard. A texture needs its slice just until Unmap has recorded the copy.
            if (isBuffer)
                ++r->mSlice.mpBlock->mSliceUsers;
        }
        // Without a discard the current slice is handed out again, so earlier contents stay and
        // the caller must not overwrite what the GPU still reads.
        pOut->mpData = r->mSlice.mpData;
    } else {
        // Reading waits for the last write, other modes for the last use of any kind.
        if (!WaitForCpuAccess(*r, mode == GpuMapMode::eRead))
            return GpuResult::eDeviceRemoved;
        pOut->mpData = r->mpMapped + (isBuffer ? 0 : r->mSubresourceOffsets[subresource]);
    }
    r->mMapped[subresource] = true;
    r->mMapMode = mode;
    pOut->mRowPitch = rowPitch;
    pOut->mSlicePitch = slicePitch;
    return GpuResult::eOk;
}

void VulkanContext::Unmap(GpuObjectId resource, uint32_t subresource) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* r = mDevice.Find(resource);
    // The size of mMapped is compared rather than the subresource count, since it is the array
    // read next. Unmapping twice is refused by the flag.
    if (r == nullptr || !r->IsResource() || subresource >= r->mMapped.size() || !r->mMapped[subresource]) {
        mDevice.Refuse("Unmap: subresource " + std::to_string(subresource) + " is not mapped");
        return;
    }
    r->mMapped[subresource] = false;
    if (r->mKind == GpuObjectKind::eTexture && r->mTexture.mUsage == GpuUsage::eDynamic) {
        // A dynamic texture is an image: the mapped slice of the ring is copied into it now.
        CopyUploadToImage(*r, subresource, GpuBox{0, 0, 0, r->MipWidth(0), r->MipHeight(0), r->MipDepth(0)}, r->mSlice);
        // The upload is recorded, so the texture lets go of its slice; drawing uses the image.
        r->mSlice = VulkanDevice::UploadSlice{};
    }
}

// Copies between textures of the same shape, where either side may be a staging texture, which is
// a buffer in Vulkan. CopyResource has checked the shapes, ended the rendering instance and marks
// both sides afterwards.
void VulkanContext::CopyTextures(VulkanObject& d, VulkanObject& s) {
    const bool toStaging = d.IsStagingTexture(), fromStaging = s.IsStagingTexture();
    VkCommandBuffer commands = Commands();
    if (toStaging && fromStaging) {
        // Both buffers are packed the same way, so one copy covers the lot: the offset of the last
        // subresource plus its size. With that offset at 64 and a last mip of 2x2 RGBA8, 8 bytes
        // by 2 rows, 80 bytes are copied.
        const VkBufferCopy region{0, 0, std::min(d.mSubresourceOffsets.back(), s.mSubresourceOffsets.back()) +
                                            VkDeviceSize(GetGpuRowPitch(d.mTexture.mFormat, d.MipWidth(d.MipCount() - 1))) *
                                                GetGpuRowCount(d.mTexture.mFormat, d.MipHeight(d.MipCount() - 1)) *
                                                d.MipDepth(d.MipCount() - 1)};
        mVk.vkCmdCopyBuffer(commands, s.mVkBuffer, d.mVkBuffer, 1, &region);
        return;
    }
    const bool is3D = d.mTexture.mDimension == GpuTextureDimension::e3D;
    // The side that is an image gives the aspects, mips and layers; between two images it is the
    // destination, and the source has the same shape.
    VulkanObject& image = toStaging ? s : d;
    const VkImageSubresourceRange all{image.mAspects, 0, image.MipCount(), 0, image.SliceCount()};
    // A staging side has no image layout to change. For an image side this also records a clear
    // still kept on it, so the copy sees the cleared contents.
    if (!fromStaging)
        Transition(s, all, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    if (!toStaging)
        Transition(d, all, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Records the layout changes queued above before the first copy needs them.
    MemoryBarrier();
    const uint32_t block = GetGpuFormatInfo(d.mTexture.mFormat).mBlockSize;
    for (uint32_t slice = 0; slice < d.SliceCount(); ++slice)
        for (uint32_t mip = 0; mip < d.MipCount(); ++mip) {
            const uint32_t sub = mip + slice * d.MipCount();
            const VkImageSubresourceLayers layers{image.mAspects, mip, is3D ? 0 : slice, 1};
            const VkExtent3D extent{d.MipWidth(mip), d.MipHeight(mip), d.MipDepth(mip)};
            if (toStaging || fromStaging) {
                const VulkanObject& staging = toStaging ? d : s;
                // Row length and height are rounded up to whole blocks: a mip 10 wide with 4x4
                // blocks has a row length of 12, while the extent stays 10.
                VkBufferImageCopy region{staging.mSubresourceOffsets[sub],
                                         (d.MipWidth(mip) + block - 1) / block * block,
                                         (d.MipHeight(mip) + block - 1) / block * block, layers, {0, 0, 0}, extent};
                if (toStaging)
                    mVk.vkCmdCopyImageToBuffer(commands, s.mImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d.mVkBuffer, 1, &region);
                else
                    mVk.vkCmdCopyBufferToImage(commands, s.mVkBuffer, d.mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            } else {
                const VkImageCopy region{layers, {0, 0, 0}, layers, {0, 0, 0}, extent};
                mVk.vkCmdCopyImage(commands, s.mImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d.mImage,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            }
        }
}

// Copies whole resources of equal shape. All refusals come before EndRendering, so a refused copy
// does not split the rendering instance.
void VulkanContext::CopyResource(GpuObjectId destination, GpuObjectId source) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* d = mDevice.Find(destination);
    VulkanObject* s = mDevice.Find(source);
    // Copying a resource onto itself is refused, since an image cannot be in the source and
    // destination layouts at once.
    if (d == nullptr || s == nullptr || !d->IsResource() || d->mKind != s->mKind || d == s)
        return (void)mDevice.Refuse("CopyResource: two different live resources of one kind are needed");
    const bool isBuffer = d->mKind == GpuObjectKind::eBuffer;
    const GpuUsage usage = isBuffer ? d->mBuffer.mUsage : d->mTexture.mUsage;
    if (usage == GpuUsage::eImmutable)
        return (void)mDevice.Refuse("CopyResource: the destination is immutable");
    if (usage == GpuUsage::eDynamic)
        return (void)mDevice.Refuse("CopyResource: the Vulkan device copies into no dynamic resource yet");
    // Formats are compared by family, so two formats of one family may differ and still be copied
    // byte for byte.
    const bool sameShape = isBuffer ? d->mBuffer.mByteWidth == s->mBuffer.mByteWidth
                                    : d->mTexture.mWidth == s->mTexture.mWidth && d->mTexture.mHeight == s->mTexture.mHeight &&
                                          d->mTexture.mDepth == s->mTexture.mDepth && d->MipCount() == s->MipCount() &&
                                          d->SliceCount() == s->SliceCount() &&
                                          GetGpuFormatInfo(d->mTexture.mFormat).mFamily ==
                                              GetGpuFormatInfo(s->mTexture.mFormat).mFamily;
    if (!sameShape)
        return (void)mDevice.Refuse("CopyResource: the resources differ in size or format");
    if (!isBuffer && d->mTexture.mSampleCount != s->mTexture.mSampleCount)
        return (void)mDevice.Refuse("CopyResource: the textures differ in sample count");
    // A mapped subresource may still be written by the CPU, so one mapped part on either side
    // stops the copy.
    if (std::find(d->mMapped.begin(), d->mMapped.end(), true) != d->mMapped.end() ||
        std::find(s->mMapped.begin(), s->mMapped.end(), true) != s->mMapped.end())
        return (void)mDevice.Refuse("CopyResource: a mapped resource cannot be copied");
    if (!isBuffer && (d->mAspects & VK_IMAGE_ASPECT_STENCIL_BIT) && (d->IsStagingTexture() || s->IsStagingTexture()))
        return (void)mDevice.Refuse("CopyResource: the Vulkan device copies no depth-stencil texture to the CPU yet");
    EndRendering();
    MemoryBarrier();
    if (isBuffer) {
        // A dynamic buffer is read from its current slice in the upload ring, at the slice's
        // offset.
        const bool dynamic = s->mSlice.mpBlock != nullptr;
        const VkBufferCopy region{dynamic ? s->mSlice.mOffset : 0, 0, d->mBuffer.mByteWidth};
        mVk.vkCmdCopyBuffer(Commands(), dynamic ? s->mSlice.mBuffer : s->mVkBuffer, d->mVkBuffer, 1, &region);
    } else {
        CopyTextures(*d, *s);
    }
    MemoryBarrier();
    // Reading the source and writing the destination are marked apart: a later map of the
    // destination for reading waits for this submission, one of the source need not.
    MarkUsed(*s, false);
    MarkUsed(*d, true);
}

// ---- fences and submission ----

void VulkanContext::Signal(GpuFence fence, uint64_t value) {
    VulkanContextLock lock(mDevice.mMutex);
    VulkanObject* f = mDevice.FindKind(fence, GpuObjectKind::eFence);
    if (f == nullptr)
        return (void)mDevice.Refuse("Signal: the fence is not alive");
    // A timeline only moves forward; a lower value would be completed already.
    if (value <= f->mLastSignaled)
        return (void)mDevice.Refuse("Signal: value " + std::to_string(value) + " is not above the last one signalled");
    f->mLastSignaled = value;
    // The signal is handed over with the submission and not recorded in the command buffer, so it
    // completes after all the work recorded before the next Flush, including commands recorded
    // after this call.
    mDevice.mpFrame->mSignals.emplace_back(f->mSemaphore, value);
    MarkUsed(*f, true);
}

// Affects the bindings only. Commands already recorded, waiting barriers and mapped resources stay
// as they are.
void VulkanContext::ClearState() {
    VulkanContextLock lock(mDevice.mMutex);
    ResetBindings();
}

// Submits what is recorded so far. The bindings stay, so drawing can go on without setting them
// again.
void VulkanContext::Flush() {
    VulkanContextLock lock(mDevice.mMutex);
    EndRendering();
    // Waiting barriers have to go out with this submission: the tracked layouts already count them
    // as done, and later commands rely on that.
    FlushBarriers();
    mDevice.Submit();
    // A new command buffer starts with no pipeline, vertex buffers or dynamic state, so what was
    // remembered as bound is forgotten and the next draw records it again.
    mBoundPipeline = VK_NULL_HANDLE;
    mBoundVertexCommands = VK_NULL_HANDLE;
    mBoundComputePipeline = VK_NULL_HANDLE;
    mbDynamicDirty = true;
}

// Makes a whole texture ready to be read by a copy that the caller records, and leaves no
// rendering instance open. The barriers are sent at once because the caller's commands do not pass
// through this class's own flushing.
void VulkanContext::PrepareCopySource(VulkanObject& texture) {
    EndRendering();
    Transition(texture, {texture.mAspects, 0, texture.MipCount(), 0, texture.SliceCount()},
               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    FlushBarriers();
    MarkUsed(texture, false);
}

// A pipeline goes once the GPU is done with the submission under way.
void VulkanContext::DeferPipelineDestruction(VkPipeline pipeline) {
    // The driver may give a later pipeline the same handle. Without this reset the comparison in
    // PrepareDraw would take it for the bound one and skip the bind.
    if (pipeline == mBoundPipeline)
        mBoundPipeline = VK_NULL_HANDLE;
    if (pipeline == mBoundComputePipeline)
        mBoundComputePipeline = VK_NULL_HANDLE;
    VkDevice device = mDevice.mDevice;
    const PFN_vkDestroyPipeline destroy = mVk.vkDestroyPipeline;
    // Counts objects waiting for destruction; the deferred call lowers it again.
    ++mDevice.mPendingObjects;
    VulkanDevice* owner = &mDevice;
    // Tied to the submission being recorded, as its commands may still use the pipeline. The
    // lambda holds plain copies and the device's address, not this context, so it can run after
    // the context has gone but not after the device has.
    mDevice.mDeferred.emplace_back(mDevice.mSubmitSerial, [device, destroy, pipeline, owner]() {
        destroy(device, pipeline, nullptr);
        --owner->mPendingObjects;
    });
}

// Removes a dying object from all places the context remembers it, so that later draws do not look
// up a dead handle. Cached graphics pipelines made with it are dropped as well.
void VulkanContext::Forget(GpuObjectId id) {
    auto clear = [id](auto& handle) {
        if (GpuObjectId(handle) == id)
            handle = {};
    };
    // An open rendering instance that draws into the view is ended here, since it must not go on
    // recording into it.
    if (std::find(mRenderingViews.begin(), mRenderingViews.end(), id) != mRenderingViews.end())
        EndRendering();
    for (auto& t : mTargets)
        clear(t);
    clear(mDepth);
    clear(mLayout);
    clear(mIndexBuffer);
    clear(mBlend);
    clear(mDepthStencil);
    clear(mRasterizer);
    // Losing the rasterizer state switches scissoring off, as the default state would. The dynamic
    // state is marked dirty only if that changes something.
    const bool scissor = mbScissorEnabled && bool(mRasterizer);
    mbDynamicDirty = mbDynamicDirty || scissor != mbScissorEnabled;
    mbScissorEnabled = scissor;
    for (auto& v : mVertex)
        clear(v.mBuffer);
    for (GpuStageSlots& s : mStages)
        s.Forget(id);
    // Pipelines made with the object go once the GPU is done with them.
    const GpuObjectKind kind = id.GetKind();
    if (kind == GpuObjectKind::eShader)
        ForgetComputePipeline(id);
    // Views, resources, samplers and fences are not part of a pipeline key, so the cache need not
    // be searched for them.
    if (kind != GpuObjectKind::eShader && kind != GpuObjectKind::eInputLayout && kind != GpuObjectKind::eBlendState &&
        kind != GpuObjectKind::eDepthStencilState && kind != GpuObjectKind::eRasterizerState)
        return;
    for (auto it = mPipelines.begin(); it != mPipelines.end();) {
        const PipelineKey& key = it->first;
        const uint64_t v = id.mValue;
        // The key holds the ids of the objects, so one comparison against its fields finds the
        // pipelines concerned. Left in the cache, they would stay as entries no live binding can
        // reach.
        if (key.mShaders[0] == v || key.mShaders[1] == v || key.mShaders[2] == v || key.mLayout == v || key.mBlend == v || key.mDepthStencil == v ||
            key.mRasterizer == v) {
            DeferPipelineDestruction(it->second.mPipeline);
            // The shortcut of PrepareDraw points into the map, so it has to be cleared before the
            // entry is erased.
            if (&it->second == mpLastPipeline)
                mpLastPipeline = nullptr;
            it = mPipelines.erase(it);
        } else {
            ++it;
        }
    }
}
