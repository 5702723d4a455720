// CPU skinning in nanoseconds per vertex: the SSE2 kernels beside the scalar reference they
// are checked against, for one and four influences (one SN16 normal out), over 64 Ki vertices
// in runs of 256. And streaming every mip of a 2048 x 2048 RGBA8 texture from its payload in
// memory into the headless device, beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "gpu/HeadlessDevice.h"
#include "meta/MemoryStorage.h"
#include "render/device/SurfaceFormat.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/mesh/data/K3MeshCPUSkinningJob.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

// A whole multiple of kRun, so the runs cover each vertex once: 65536 / 256 = 256 entries.
constexpr uint32_t kSkinVertices = 65536;
constexpr uint32_t kRun = 256;

struct alignas(16) BenchBones {
    float mMatrices[8][16];
};

Ptr<K3MeshCPUSkinningData> MakeSkinningData(uint32_t influences) {
    Ptr<K3MeshCPUSkinningData> data(new K3MeshCPUSkinningData());
    data->mPositionFormat = 3;
    data->mWeightFormat = 26;
    data->mNormalFormat = 38;
    data->mNormalCount = 1;
    data->mVertexStreams.Set(3, true);
    data->mVertexSize = 24;
    // Each 24-byte vertex starts as a byte pattern; the loop after it overwrites the first 12
    // bytes with three small finite floats, since raw pattern bytes read as floats could be huge
    // or denormal and distort the timing. Vertex 20 gets (0.3, 1.4, 1.8). The other 12 bytes keep
    // the pattern.
    std::vector<uint8_t> bytes(size_t(kSkinVertices) * 24);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    for (uint32_t v = 0; v < kSkinVertices; ++v) {
        const float position[3] = {float(v % 17) * 0.1f, float(v % 13) * 0.2f, float(v % 7) * 0.3f};
        std::memcpy(bytes.data() + size_t(v) * 24, position, 12);
    }
    data->mData.SetData(int32_t(bytes.size()), bytes.data(), 16);
    for (uint32_t first = 0; first < kSkinVertices; first += kRun)
        *data->mEntries.AddElement() = {kRun, influences, {uint16_t(first % 8), 1, 2, 3}};
    return data;
}

void Skinning(benchmark::State& state, uint32_t influences, bool simd) {
    Ptr<K3MeshCPUSkinningData> data = MakeSkinningData(influences);
    const K3MeshCPUSkinningJob::KernelSet* kernels = K3MeshCPUSkinningJob::FindKernelSet(*data, 3, 25, simd);
    // Returning here keeps the null set from being read for its stride below.
    if (kernels == nullptr) {
        state.SkipWithError("no kernels");
        return;
    }
    BenchBones bones;
    // Elements 0, 5, 10 and 15, the diagonal, are 1; the others are small and non-zero, up to
    // 0.14, so no matrix is a plain identity.
    for (auto& m : bones.mMatrices)
        for (int i = 0; i < 16; ++i)
            m[i] = i % 5 == 0 ? 1.0f : 0.01f * float(i);
    // Sized by the stride of the chosen kernels and allocated before the loop, so the allocation
    // is not timed.
    std::vector<uint8_t> out(size_t(kSkinVertices) * kernels->mDestStride);
    for (auto _ : state) {
        K3MeshCPUSkinningJob::SkinAll(*data, *kernels, bones.mMatrices[0], out.data(), kernels->mDestStride);
        // Nothing reads the output, so these two calls make the compiler treat the writes as
        // observed and keep the skinning.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
    // The rate is vertices per second and kInvert turns it into seconds per vertex; the console
    // adds the SI suffix, so 65536 vertices in 131.072 µs print as 2n.
    state.counters["ns/vertex"] = benchmark::Counter(double(kSkinVertices) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SkinOneInfluenceSSE2(benchmark::State& state) { Skinning(state, 1, true); }
void BM_SkinOneInfluenceScalar(benchmark::State& state) { Skinning(state, 1, false); }
void BM_SkinFourInfluencesSSE2(benchmark::State& state) { Skinning(state, 4, true); }
void BM_SkinFourInfluencesScalar(benchmark::State& state) { Skinning(state, 4, false); }

// The 12 mips of 2048 x 2048 RGBA8, smallest first, as a loaded texture's payload.
struct StreamedPayload {
    metatest::Bytes mBytes;
    std::vector<K3Texture::RegionStreamHeader> mRegions;
    StreamedPayload() {
        // Mip 11 is 1 x 1 with 4 bytes, mip 0 is 2048 x 2048 with a pitch of 8192 and 16,777,216
        // bytes; together 22,369,620 bytes. Headers and bytes are appended in the same order.
        for (int32_t mip = 11; mip >= 0; --mip) {
            const int32_t side = 2048 >> mip, pitch = side * 4, size = pitch * side;
            mRegions.push_back({0, mip, 1, size, pitch, size});
            // resize fills only the bytes it adds, so the mips already written keep their values.
            mBytes.resize(mBytes.size() + size_t(size), uint8_t(mip * 20));
        }
    }
};

const StreamedPayload& Payload() {
    // Built on the first call and shared by both streaming benchmarks, which fetch it before their
    // timed loops.
    static const StreamedPayload sPayload;
    return sPayload;
}

void BM_StreamTextureMips(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // every call sets up and tears down the global services itself.
    KVAllocator::Setup();
    AsyncHeap::Create();
    BuildSurfaceFormatTable();
    const HeadlessDeviceOptions options;  // named: a temporary of it draws a false warning in Release
    HeadlessDevice device(options);
    // The context is given the address of a local device, so it is destroyed below while that
    // device is still in scope.
    GFXPlatformContext_DX11::Create(&device);
    const StreamedPayload& payload = Payload();
    for (auto _ : state) {
        // Creating and destroying the texture stay outside the timing, which leaves
        // FinishStreaming as the measured work.
        state.PauseTiming();
        auto* texture = new K3Texture();
        texture->mWidth = texture->mHeight = 2048;
        texture->mDepth = texture->mArraySize = 1;
        // Must agree with the payload: 2048 halves down to 1 in 12 levels.
        texture->mNumMipLevels = 12;
        texture->mSurfaceFormat = eSurface_RGBA8;
        for (const K3Texture::RegionStreamHeader& region : payload.mRegions)
            texture->mRegionHeaders.AddElement(region);
        texture->mpRegionStream = metatest::MakeStorage(payload.mBytes);
        state.ResumeTiming();
        texture->FinishStreaming();
        benchmark::DoNotOptimize(texture->mNumSurfacesLoaded);
        state.PauseTiming();
        K3RenderResource::Destroy(texture);
        // The next iteration begins with a pause of its own, so the timer has to be running again
        // here.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.mBytes.size()));
    GFXPlatformContext_DX11::Destroy();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
}

void BM_StreamTextureMipsMemcpy(benchmark::State& state) {
    const StreamedPayload& payload = Payload();
    // The vector zeroes its memory here, so the first page touches fall outside the timed copies.
    std::vector<uint8_t> into(payload.mBytes.size());
    for (auto _ : state) {
        std::memcpy(into.data(), payload.mBytes.data(), into.size());
        benchmark::DoNotOptimize(into.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.mBytes.size()));
}

}  // namespace

BENCHMARK(BM_SkinOneInfluenceSSE2);
BENCHMARK(BM_SkinOneInfluenceScalar);
BENCHMARK(BM_SkinFourInfluencesSSE2);
BENCHMARK(BM_SkinFourInfluencesScalar);
BENCHMARK(BM_StreamTextureMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamTextureMipsMemcpy)->Unit(benchmark::kMillisecond);
