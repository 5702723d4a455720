/*
 * Makes the devices, shader bytes and offscreen frames that GPU tests run on, and turns a texture
 * into tightly packed pixels a test can compare. Reading back goes through a temporary staging
 * texture on the immediate context, after whatever the caller has already issued there. An
 * offscreen frame is built in order of dependence, from device to swap chain, back buffer and
 * target view. Closing it goes the other way and leaves the device to its owner.
 */
#include "gpu/GpuTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "gpu/HeadlessDevice.h"
#include "gpu/vulkan/VulkanDevice.h"

std::unique_ptr<GpuDevice> MakeTestGpuDevice(const std::string& name, std::string* pWhy) {
    // Names other than "headless" get the Vulkan device; `pWhy` stays untouched on the headless
    // path.
    if (name == "headless")
        return CreateHeadlessGpuDevice();
    return CreateVulkanGpuDevice(pWhy);
}

std::vector<uint8_t> LoadTestShader(const std::string& name) {
    std::string path = PLAYHOST_GPU_TEST_SHADERS;  // appended in place: GCC misreads a chain of + here
    path.append("/").append(name).append(".spv");
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

RgbaImage ReadBackTexture(GpuDevice& device, GpuTexture texture) {
    GpuTextureDesc desc;
    if (!device.GetTextureDesc(texture, &desc))
        return {};
    // Size, format, mips and slices stay those of the source, because a whole-resource copy needs
    // both sides to match.
    GpuTextureDesc staging = desc;
    staging.mUsage = GpuUsage::eStaging;
    staging.mBindFlags = eGpuBind_None;
    staging.mCpuAccess = eGpuCpu_Read;
    staging.mFlags = eGpuResource_None;
    const GpuTexture copy = device.CreateTexture(staging, nullptr);
    if (!copy)
        return {};
    GpuContext& context = *device.GetImmediateContext();
    context.CopyResource(copy, texture);
    RgbaImage image;
    GpuMapped mapped;
    if (context.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
        image.mWidth = desc.mWidth;
        image.mHeight = desc.mHeight;
        image.mPixels.resize(size_t(desc.mWidth) * desc.mHeight * 4);
        // Row by row, since the mapped pitch may exceed the packed one: 3 texels take 12 bytes in
        // the image even if mapped rows lie 256 apart.
        for (uint32_t y = 0; y < desc.mHeight; ++y)
            std::memcpy(&image.mPixels[size_t(y) * desc.mWidth * 4], static_cast<uint8_t*>(mapped.mpData) + size_t(y) * mapped.mRowPitch,
                        size_t(desc.mWidth) * 4);
        context.Unmap(copy, 0);
    }
    device.Release(copy);
    return image;
}

bool GpuMessageLog::Contains(const char* text) const {
    for (const std::string& line : mLines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool OpenOffscreenVulkanFrame(uint32_t width, uint32_t height, GpuMessageLog* log, OffscreenVulkanFrame* pOut,
                              std::string* pWhy) {
    // Filled step by step: without a swap chain `pOut` still owns a device, which the close
    // function accepts.
    pOut->mpDevice = CreateVulkanGpuDevice(pWhy);
    if (pOut->mpDevice == nullptr)
        return false;
    pOut->mpDevice->SetMessageCallback(GpuMessageLog::Receive, log);
    pOut->mpSwapChain = pOut->mpDevice->CreateSwapChain({nullptr, width, height, GpuFormat::eRGBA8_UNorm, 2});
    if (pOut->mpSwapChain == nullptr) {
        *pWhy = "no offscreen swap chain";
        return false;
    }
    pOut->mBackBuffer = pOut->mpSwapChain->GetBackBuffer();
    pOut->mTarget = pOut->mpDevice->CreateTargetView(pOut->mBackBuffer, nullptr);
    return true;
}

void CloseOffscreenVulkanFrame(OffscreenVulkanFrame* frame) {
    if (frame->mpDevice == nullptr)
        return;
    for (GpuObjectId object : {GpuObjectId(frame->mTarget), GpuObjectId(frame->mBackBuffer)})
        if (object)
            frame->mpDevice->Release(object);
    // Emptied handles leave a second close nothing to release.
    frame->mTarget = {};
    frame->mBackBuffer = {};
    if (frame->mpSwapChain != nullptr)
        frame->mpSwapChain->Release();
    frame->mpSwapChain = nullptr;
}
