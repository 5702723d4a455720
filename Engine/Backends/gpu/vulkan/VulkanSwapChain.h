#pragma once
// The Vulkan device's offscreen swap chain: its back buffer is a texture of our own (RGBA8 or
// the format asked for) that tests read back through a staging copy; Present submits the
// frame. Swap chains over a window add the window's surface (VulkanSurfaceSwapChain).
#include <vector>

#include "gpu/GpuDevice.h"

class VulkanDevice;

class VulkanSwapChain : public GpuSwapChain {
public:
    VulkanSwapChain(VulkanDevice& device, const GpuSwapChainDesc& desc) : mDevice(device), mDesc(desc) {}

    // Makes the back buffer; false when the device refused it.
    bool MakeBackBuffer();
    // Makes what shows the back buffer beyond it (nothing offscreen); false, with a message,
    // when it cannot be made.
    virtual bool MakeSurfaceChain() { return true; }

    GpuTexture GetBackBuffer() override;
    GpuResult ResizeBuffers(uint32_t width, uint32_t height) override;
    GpuResult Present(uint32_t syncInterval) override;
    GpuSwapChainDesc GetDesc() const override;
    bool GetDisplayModes(GpuFormat format, std::vector<GpuDisplayMode>* pOut) override;
    void Release() override;

    // Called as the device drops the swap chain.
    virtual void Destroy();

    GpuObjectId mId;

protected:
    VulkanDevice& mDevice;
    GpuSwapChainDesc mDesc;
    GpuTexture mBackBuffer;
};
