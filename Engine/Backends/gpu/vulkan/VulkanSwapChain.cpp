/*
 * Backs a swap chain with one device texture and hands out counted references to it. Creating and
 * resizing both go through MakeBackBuffer, which takes size and format from mDesc, so mDesc has to
 * be up to date first. Presenting flushes the device's context and reports the device's status.
 */
#include "gpu/vulkan/VulkanSwapChain.h"

#include "gpu/vulkan/VulkanContext.h"
#include "gpu/vulkan/VulkanDevice.h"

bool VulkanSwapChain::MakeBackBuffer() {
    GpuTextureDesc texture;
    texture.mWidth = mDesc.mWidth;
    texture.mHeight = mDesc.mHeight;
    texture.mFormat = mDesc.mFormat;
    texture.mBindFlags = eGpuBind_RenderTarget | eGpuBind_ShaderResource;
    mBackBuffer = mDevice.CreateTexture(texture, nullptr);
    if (VulkanDevice::Object* object = mDevice.Find(mBackBuffer))
        object->mbBackBuffer = true;
    return bool(mBackBuffer);
}

GpuTexture VulkanSwapChain::GetBackBuffer() {
    mDevice.AddRef(mBackBuffer);
    return mBackBuffer;
}

GpuResult VulkanSwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
    std::lock_guard<std::recursive_mutex> lock(mDevice.mMutex);
    const VulkanDevice::Object* back = mDevice.Find(mBackBuffer);
    // The swap chain holds one reference itself, so a higher count means a caller still has one
    // from GetBackBuffer. The refusal comes before mDesc or the buffer is touched.
    if (back != nullptr && back->mRefs > 1) {
        mDevice.Refuse("ResizeBuffers: the back buffer is still referenced");
        return GpuResult::eInvalidCall;
    }
    // Zero keeps the current value: 1280x720 resized with (0, 1080) becomes 1280x1080.
    if (width != 0)
        mDesc.mWidth = width;
    if (height != 0)
        mDesc.mHeight = height;
    mDevice.Release(mBackBuffer);
    return MakeBackBuffer() ? GpuResult::eOk : GpuResult::eOutOfMemory;
}

GpuResult VulkanSwapChain::Present(uint32_t) {
    std::lock_guard<std::recursive_mutex> lock(mDevice.mMutex);
    if (mDevice.mStatus != GpuResult::eOk)
        return mDevice.mStatus;
    mDevice.mpContext->Flush();
    // Read again after the flush, so that a failure during it reaches the caller.
    return mDevice.mStatus;
}

GpuSwapChainDesc VulkanSwapChain::GetDesc() const { return mDesc; }

bool VulkanSwapChain::GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) {
    // Offscreen: the one mode is the swap chain's own size.
    if (pOut == nullptr || format == GpuFormat::eUnknown)
        return false;
    *pOut = {GpuDisplayMode{mDesc.mWidth, mDesc.mHeight, 60, 1}};
    return true;
}

void VulkanSwapChain::Release() { mDevice.Release(mId); }

void VulkanSwapChain::Destroy() { mDevice.Release(mBackBuffer); }
