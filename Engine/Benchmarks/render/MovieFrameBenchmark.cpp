// A 1280 x 720 movie frame copied into the movie render object's textures on the Vulkan device
// (lavapipe), the two textures taking the frames in turn, flushed each time, in µs a frame;
// beside memcpy of the same bytes and the same bytes sent straight through
// GpuContext::UpdateSubresource into one texture of that size. The draw of the quad is not
// part of it (one draw item a view).
// Run with VK_ICD_FILENAMES pointing at lavapipe's ICD file.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/movie/HLSMoviePlayer.h"
#include "core/memory/KVAllocator.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/overlay/RenderObject_HLSMovie.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The device with its swap chain (the renderer's context comes with it) and the default
// allocator the texture locks take their memory from.
struct MovieDevice {
    bool mbReady = false;
    MovieDevice() {
        KVAllocator::Setup();
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        mbReady = RenderDevice::CreateDevice() && RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight);
        BuildSurfaceFormatTable();  // the device's formats
    }
    ~MovieDevice() {
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        KVAllocator::Teardown();
    }
};

HLSMovieFrame MakeFrame(uint8_t value) {
    HLSMovieFrame frame;
    frame.mWidth = kWidth;
    frame.mHeight = kHeight;
    frame.mPixels.assign(size_t(kWidth) * kHeight * 4, value);
    return frame;
}

void BM_MovieFrameIntoItsTextures(benchmark::State& state) {
    MovieDevice device;
    if (!device.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    const HLSMovieFrame frames[2] = {MakeFrame(0x20), MakeFrame(0xC0)};
    {
        RenderObject_HLSMovie movie(nullptr);  // no agent: the textures alone
        int32_t next = 0;
        for (auto _ : state) {
            if (!movie.CopyFrame(frames[next])) {
                state.SkipWithError("the frame could not be copied");
                break;
            }
            RenderDevice::GetContext()->Flush();
            next ^= 1;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames[0].mPixels.size()));
}
BENCHMARK(BM_MovieFrameIntoItsTextures)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MovieFrameMemcpy(benchmark::State& state) {
    const HLSMovieFrame frame = MakeFrame(0x20);
    std::vector<uint8_t> destination(frame.mPixels.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), frame.mPixels.data(), destination.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.mPixels.size()));
}
BENCHMARK(BM_MovieFrameMemcpy)->Unit(benchmark::kMicrosecond);

void BM_MovieFrameUpdateSubresource(benchmark::State& state) {
    MovieDevice device;
    if (!device.mbReady) {
        state.SkipWithError("no Vulkan device (set VK_ICD_FILENAMES to lavapipe)");
        return;
    }
    GpuDevice& gpu = *RenderDevice::GetDevice();
    GpuTextureDesc desc;
    desc.mWidth = kWidth;
    desc.mHeight = kHeight;
    desc.mFormat = GpuFormat::eRGBA8_UNorm;
    desc.mBindFlags = eGpuBind_ShaderResource;
    const GpuTexture texture = gpu.CreateTexture(desc, nullptr);
    const HLSMovieFrame frame = MakeFrame(0x20);
    GpuContext& context = *gpu.GetImmediateContext();
    for (auto _ : state) {
        context.UpdateSubresource(texture, 0, nullptr, frame.mPixels.data(), uint32_t(kWidth) * 4, 0);
        context.Flush();
    }
    gpu.Release(texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.mPixels.size()));
}
BENCHMARK(BM_MovieFrameUpdateSubresource)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
