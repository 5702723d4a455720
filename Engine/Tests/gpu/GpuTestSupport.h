#pragma once
// What the GPU layer's tests share: the two devices by name, the test shaders compiled from
// HLSL at build time, and reading a texture back through a staging copy.
#include <memory>
#include <string>
#include <vector>

#include "gpu/GpuDevice.h"
#include "support/images/PngFile.h"

// "headless" or "vulkan". The Vulkan device must be there: the test fails when it is not.
std::unique_ptr<GpuDevice> MakeTestGpuDevice(const std::string& name, std::string* pWhy);

// The SPIR-V of `<name>.vs` or `<name>.ps` (textured.ps...); empty when missing.
std::vector<uint8_t> LoadTestShader(const std::string& name);

// Copies a 2D RGBA8 texture into a staging texture and reads it back; empty on failure.
RgbaImage ReadBackTexture(GpuDevice& device, GpuTexture texture);

// Collects the device's messages.
struct GpuMessageLog {
    std::vector<std::string> mLines;
    static void Receive(void* user, const char* text) { static_cast<GpuMessageLog*>(user)->mLines.push_back(text); }
    bool Contains(const char* text) const;
};

// A Vulkan device drawing into an offscreen RGBA8 swap chain of `width` x `height` (two
// buffers), its messages going to `log`, with a target view on the back buffer. Fails (false,
// with the reason in `pWhy`) when there is no Vulkan device or no swap chain; the caller
// releases the swap chain before the device goes.
struct OffscreenVulkanFrame {
    std::unique_ptr<GpuDevice> mpDevice;
    GpuSwapChain* mpSwapChain = nullptr;
    GpuTexture mBackBuffer;
    GpuTargetView mTarget;
};
bool OpenOffscreenVulkanFrame(uint32_t width, uint32_t height, GpuMessageLog* log, OffscreenVulkanFrame* pOut,
                              std::string* pWhy);
// Releases the target view, the back buffer and the swap chain of `frame` (what was made of
// them), leaving its device.
void CloseOffscreenVulkanFrame(OffscreenVulkanFrame* frame);
