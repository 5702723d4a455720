#pragma once
// The Vulkan device's offscreen swap chain: its back buffer is a texture of our own (RGBA8 or
// the format asked for) that tests read back through a staging copy; Present submits the
// frame. Windows come with SDL2's Vulkan surface later.
#include <vector>

#include "gpu/GpuDevice.h"

class VulkanDevice;

class VulkanSwapChain final : public GpuSwapChain {
public:
    VulkanSwapChain(VulkanDevice& device, const GpuSwapChainDesc& desc) : mDevice(device), mDesc(desc) {}

    // Makes the back buffer; false when the device refused it.
    bool MakeBackBuffer();

    GpuTexture GetBackBuffer() override;
    GpuResult ResizeBuffers(uint32_t width, uint32_t height) override;
    GpuResult Present(uint32_t syncInterval) override;
    GpuSwapChainDesc GetDesc() const override;
    bool GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) override;
    void Release() override;

    // Called as the device drops the swap chain.
    void Destroy();

    GpuObjectId mId;

private:
    VulkanDevice& mDevice;
    GpuSwapChainDesc mDesc;
    GpuTexture mBackBuffer;
};
