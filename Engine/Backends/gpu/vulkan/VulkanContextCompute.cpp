// The Vulkan context's compute dispatches and indirect calls: compute pipelines (one per
// compute shader), the checks a dispatch shares with the headless device, and draws and
// dispatches whose arguments a buffer holds.
#include <algorithm>
#include <string>

#include "gpu/GpuValidation.h"
#include "gpu/vulkan/VulkanContext.h"

using VulkanComputeLock = std::lock_guard<std::recursive_mutex>;
using VulkanObject = VulkanDevice::Object;

namespace {

// Bytes of the argument records of the indirect calls.
constexpr uint32_t kVulkanDrawArgumentBytes = 16;         // vertices, instances, first vertex, first instance
constexpr uint32_t kVulkanIndexedArgumentBytes = 20;      // indices, instances, first index, base vertex, first instance
constexpr uint32_t kVulkanDispatchArgumentBytes = 12;     // groups in x, y, z

const char* const kVulkanComputeStageNames[] = {"vertex", "pixel", "geometry", "compute", "hull", "domain"};

}  // namespace

const VulkanContext::Pipeline* VulkanContext::FindOrCreateComputePipeline(const VulkanObject& shader) {
    auto found = mComputePipelines.find(shader.mId.mValue);
    if (found != mComputePipelines.end())
        return &found->second;
    const PipelineLayout* layout = FindOrCreateLayout({&shader});
    if (layout == nullptr)
        return nullptr;
    VkComputePipelineCreateInfo info = MakeVulkanStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_COMPUTE_BIT,
                  shader.mModule, shader.mReflection.mEntryPoint.c_str(), nullptr};
    info.layout = layout->mLayout;
    Pipeline pipeline;
    pipeline.mpLayout = layout;
    if (VkResult r = mVk.vkCreateComputePipelines(mDevice.mDevice, mDevice.mPipelineCache, 1, &info, nullptr, &pipeline.mPipeline);
        r != VK_SUCCESS) {
        mDevice.Refuse("Dispatch: the driver refused the compute pipeline (VkResult " + std::to_string(int(r)) + ")");
        return nullptr;
    }
    mDevice.mbPipelinesMade = true;
    return &mComputePipelines.emplace(shader.mId.mValue, pipeline).first->second;
}

void VulkanContext::ForgetComputePipeline(GpuObjectId shader) {
    auto found = mComputePipelines.find(shader.mValue);
    if (found == mComputePipelines.end())
        return;
    DeferPipelineDestruction(found->second.mPipeline);
    mComputePipelines.erase(found);
}

// A resource read through a shader view while it is written (a target, or an unordered view
// of the stage that writes) would be read and written at once: refused, as the headless
// device does. Only the slots up to the highest one bound are read, and empty ones are passed
// over without a lookup (no object has the id 0): a draw binds a handful of the 128 views.
bool VulkanContext::CheckHazards(bool compute) {
    std::vector<const VulkanObject*>& written = mScratchWritten;
    written.clear();
    if (!compute) {
        for (GpuTargetView t : mTargets)
            if (const VulkanObject* v = t ? mDevice.Find(t) : nullptr)
                written.push_back(v);
        if (const VulkanObject* v = mDepth ? mDevice.Find(mDepth) : nullptr)
            written.push_back(v);
    }
    for (GpuUnorderedView u : Stage(compute ? GpuShaderStage::eCompute : GpuShaderStage::ePixel).mUnorderedViews)
        if (const VulkanObject* v = u ? mDevice.Find(u) : nullptr)
            written.push_back(v);
    if (written.empty())
        return true;
    for (size_t stage = 0; stage < mStages.size(); ++stage) {
        if ((stage == size_t(GpuShaderStage::eCompute)) != compute)
            continue;
        for (uint32_t slot = 0; slot < mShaderViewEnd[stage]; ++slot) {
            const GpuShaderView view = mStages[stage].mShaderViews[slot];
            if (!view)
                continue;
            const VulkanObject* v = mDevice.Find(view);
            // Another mip or slice of a written resource may be read.
            const auto shares = [v](const VulkanObject* w) {
                return w->mResource == v->mResource && GpuViewsShareSubresources(w->mView, v->mView);
            };
            if (v != nullptr && std::any_of(written.begin(), written.end(), shares))
                return mDevice.Refuse(std::string("draw: ") + kVulkanComputeStageNames[stage] + " view " +
                                      std::to_string(slot) + " reads a resource bound as a target");
        }
    }
    return true;
}

VulkanObject* VulkanContext::CheckArguments(GpuBuffer arguments, uint32_t offset, uint32_t size) {
    VulkanObject* b = mDevice.FindKind(arguments, GpuObjectKind::eBuffer);
    if (b == nullptr)
        return mDevice.Refuse("indirect call: the argument buffer is not alive"), nullptr;
    if ((b->mBuffer.mFlags & eGpuResource_IndirectArgs) == 0 || b->mVkBuffer == VK_NULL_HANDLE)
        return mDevice.Refuse("indirect call: the buffer was not made for arguments"), nullptr;
    if (offset % 4 != 0 || uint64_t(offset) + size > b->mBuffer.mByteWidth)
        return mDevice.Refuse("indirect call: arguments at " + std::to_string(offset) + " (" + std::to_string(size) +
                              " bytes) outside a buffer of " + std::to_string(b->mBuffer.mByteWidth)),
               nullptr;
    return b;
}

bool VulkanContext::PrepareDispatch() {
    if (mDevice.mStatus != GpuResult::eOk)
        return false;
    VulkanObject* shader = mDevice.Find(Stage(GpuShaderStage::eCompute).mShader);
    if (shader == nullptr)
        return mDevice.Refuse("Dispatch: no compute shader bound");
    if (!CheckHazards(true))
        return false;
    const Pipeline* pipeline = FindOrCreateComputePipeline(*shader);
    if (pipeline == nullptr)
        return false;
    // A dispatch stands outside any rendering instance; what came before it is visible to it.
    EndRendering();
    TransitionShaderImages(GpuShaderStage::eCompute);
    MemoryBarrier();
    mbUnorderedWritten = false;
    if (mBoundComputePipeline != pipeline->mPipeline) {
        mVk.vkCmdBindPipeline(Commands(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->mPipeline);
        mBoundComputePipeline = pipeline->mPipeline;
    }
    MarkUsed(*shader, false);
    PushDescriptors(*pipeline, VK_PIPELINE_BIND_POINT_COMPUTE);
    return true;
}

void VulkanContext::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
    VulkanComputeLock lock(mDevice.mMutex);
    if (x > kGpuMaxDispatchGroups || y > kGpuMaxDispatchGroups || z > kGpuMaxDispatchGroups) {
        mDevice.Refuse("Dispatch: " + std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z) +
                       " groups, at most " + std::to_string(kGpuMaxDispatchGroups) + " in each");
        return;
    }
    if (!PrepareDispatch())
        return;
    mVk.vkCmdDispatch(Commands(), x, y, z);
    // What the dispatch wrote is visible to whatever comes next (a draw, a copy, a dispatch).
    MemoryBarrier();
}

void VulkanContext::DispatchIndirect(GpuBuffer arguments, uint32_t offset) {
    VulkanComputeLock lock(mDevice.mMutex);
    VulkanObject* b = CheckArguments(arguments, offset, kVulkanDispatchArgumentBytes);
    if (b == nullptr || !PrepareDispatch())
        return;
    MarkUsed(*b, false);
    mVk.vkCmdDispatchIndirect(Commands(), b->mVkBuffer, offset);
    MemoryBarrier();
}

void VulkanContext::DrawInstancedIndirect(GpuBuffer arguments, uint32_t offset) {
    VulkanComputeLock lock(mDevice.mMutex);
    VulkanObject* b = CheckArguments(arguments, offset, kVulkanDrawArgumentBytes);
    // Arguments that a dispatch, copy or update wrote are visible: each ends with a barrier.
    if (b == nullptr || !PrepareDraw(false))
        return;
    MarkUsed(*b, false);
    mVk.vkCmdDrawIndirect(Commands(), b->mVkBuffer, offset, 1, kVulkanDrawArgumentBytes);
}

void VulkanContext::DrawIndexedInstancedIndirect(GpuBuffer arguments, uint32_t offset) {
    VulkanComputeLock lock(mDevice.mMutex);
    VulkanObject* b = CheckArguments(arguments, offset, kVulkanIndexedArgumentBytes);
    if (b == nullptr || !PrepareDraw(true))
        return;
    MarkUsed(*b, false);
    mVk.vkCmdDrawIndexedIndirect(Commands(), b->mVkBuffer, offset, 1, kVulkanIndexedArgumentBytes);
}
