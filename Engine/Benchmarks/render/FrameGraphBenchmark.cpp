// A frame graph of 1,000 passes and 10,000 draws built on a linear heap, prepared and
// executed on the headless device, in ns per draw; beside the same draws issued straight to
// the device in 1,000 lists. And ParameterBindCache::Apply per draw with its share of elided
// binds (draws of two programs, each with its own object block, sharing camera and texture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/HeadlessDevice.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/params/ParameterBindCache.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"

namespace {

// Both draw loops run over these two constants and Counters multiplies them back, 1,000 * 10 =
// 10,000 draws an iteration, so the graph row and the straight row divide by the same number.
constexpr int32_t kPasses = 1000;
constexpr int32_t kDrawsPerPass = 10;

// The headless device with the platform context on it.
struct Headless {
    // Declared first, so the device exists before the constructor body makes a chain, context and
    // shader on it, and is destroyed only after the destructor body has given them back.
    HeadlessDevice mDevice{MakeOptions()};
    GpuSwapChain* mpChain = nullptr;
    GFXPlatformContext_DX11* mpContext = nullptr;
    GpuShader mVertexShader;

    static HeadlessDeviceOptions MakeOptions() {
        HeadlessDeviceOptions options;
        options.mKeptFrames = 1;
        return options;
    }
    Headless() {
        KVAllocator::Setup();
        ThreadScratch::Create(1 << 20);
        GpuSwapChainDesc chainDesc;
        chainDesc.mWidth = chainDesc.mHeight = 64;
        mpChain = mDevice.CreateSwapChain(chainDesc);
        mpContext = GFXPlatformContext_DX11::Create(&mDevice);
        const uint8_t bytecode[] = {1, 2, 3, 4};
        mVertexShader = mDevice.CreateShader(GpuShaderStage::eVertex, bytecode, sizeof(bytecode));
        mDevice.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, mVertexShader);
    }
    ~Headless() {
        // Teardown unbinds the shader with an empty handle before releasing it, then takes down
        // the context before the chain, all while mDevice is still alive.
        mDevice.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, {});
        mDevice.Release(mVertexShader);
        GFXPlatformContext_DX11::Destroy();
        mpChain->Release();
        ThreadScratch::Destroy();
    }
};

// Targets are not bound on the headless device here; the passes' items go to the platform context.
class HeadlessGraphDevice final : public RenderGraphDevice {
public:
    explicit HeadlessGraphDevice(GFXPlatformContext_DX11& context) : mPass(context) {}
    // The target, clear and viewport overrides are empty, so the graph row pays for the graph
    // making these calls but for no work behind them.
    void SetTargets(const K3RenderTargetSet&, const RenderTargetClear&) override {}
    void SetTargetsKeepDepth(const K3RenderTargetSet&, const RenderTargetClear&) override {}
    void SetBackBufferTargets(const RenderTargetClear&) override {}
    void PushTargets(const K3RenderTargetSet&, const RenderTargetClear&) override {}
    void PopTargets() override {}
    void Clear(const RenderTargetClear&) override {}
    void SetViewport(const PixelViewport&) override {}
    void GetBackBufferClearColor(float pOut[4]) override { pOut[0] = pOut[1] = pOut[2] = pOut[3] = 0.0f; }
    void DrawPass(const RenderPass& pass, RenderTargetTable&, const Vector4*, uint32_t) override {
        // The straight row calls the same ExecutePassItems, so a difference between the two rows
        // comes from the graph around it.
        ExecutePassItems(pass.mDraws, mPass);
    }
    DevicePassContext mPass;
};

void Counters(benchmark::State& state) {
    const double draws = double(state.iterations()) * kPasses * kDrawsPerPass;
    // kIsRate divides the draws by the measured seconds and kInvert turns that into seconds per
    // draw: 10 iterations are 100,000 draws, and 0.05 s for them gives 500 ns.
    state.counters["ns/draw"] = benchmark::Counter(draws, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameGraphBuildAndExecute(benchmark::State& state) {
    Headless headless;
    K3EffectParameterTables::Initialize();
    Camera camera;
    camera.SetNearClip(0.1f);
    camera.SetFarClip(100.0f);
    camera.SetHFOV(1.0f);
    LinearHeap heap(4 << 20);
    HeadlessGraphDevice device(*headless.mpContext);
    for (auto _ : state) {
        {
            // uses and graph are built on heap, so this inner scope ends their lives before
            // heap.Reset() below reclaims the memory.
            FrameRenderTargets uses(heap, 1280, 720, 1.0f);
            RenderFrameGraph graph(heap, 1, nullptr);
            graph.SetGameViewSize(1280, 720);
            RenderScene* scene = graph.CreateEmptyScene();
            RenderViewParams viewParams;
            viewParams.mpCamera = &camera;
            RenderView* view = graph.CreateView(scene, viewParams);
            RenderPassParams params;
            params.mWidth = 1280;
            params.mHeight = 720;
            for (int32_t p = 0; p < kPasses; ++p) {
                RenderPass* pass = view->AddPass(params, uses);
                for (int32_t d = 0; d < kDrawsPerPass; ++d)
                    pass->NewInst()->SetPrimitives(4, 0, 2, 1);
            }
            graph.Prepare(uses);
            graph.Execute(device, nullptr, 1);
            graph.Reset();
        }
        heap.Reset();
        state.PauseTiming();
        headless.mpChain->Present(0);
        state.ResumeTiming();
    }
    Counters(state);
}
BENCHMARK(BM_FrameGraphBuildAndExecute)->Unit(benchmark::kMillisecond);

void BM_SameDrawsIssuedStraight(benchmark::State& state) {
    Headless headless;
    LinearHeap heap(4 << 20);
    DevicePassContext pass(*headless.mpContext);
    for (auto _ : state) {
        for (int32_t p = 0; p < kPasses; ++p) {
            PassItemLists lists;
            for (int32_t d = 0; d < kDrawsPerPass; ++d) {
                K3RenderInst* item = heap.New<K3RenderInst>();
                item->SetPrimitives(4, 0, 2, 1);
                // The list gets a pointer into the heap, so the heap is reset only after the last
                // of the 1,000 lists has been executed.
                PushDrawItem(&lists, item);
            }
            ExecutePassItems(lists, pass);
        }
        heap.Reset();
        state.PauseTiming();
        headless.mpChain->Present(0);
        state.ResumeTiming();
    }
    Counters(state);
}
BENCHMARK(BM_SameDrawsIssuedStraight)->Unit(benchmark::kMillisecond);

// Counts the binds and does nothing else with them, so the time measured is the cache's own work.
class NullBinder final : public ParameterBindDevice {
public:
    void BindConstantRange(int32_t, const K3EffectParameterBuffer*, uint32_t, uint32_t) override { ++mCalls; }
    void UploadConstants(int32_t, const void*, uint32_t) override { ++mCalls; }
    void BindTexture(int32_t, K3Texture*, uint32_t) override { ++mCalls; }
    void BindUnordered(int32_t, const void*) override { ++mCalls; }
    uint64_t mCalls = 0;
};

void BM_ParameterBindCacheApply(benchmark::State& state) {
    K3EffectParameterTables::Initialize();
    LinearHeap heap(1 << 20);
    static float camera[164], objects[64][48];
    K3Texture texture;
    K3EffectParameters pass;
    pass.AddSingleParameter(heap, 40)->SetTexture(40, &texture);
    // SetData gets its length in floats, not bytes: sizeof(camera) / 4 is 164, and a row of
    // objects gives 48. Each of the 64 items is given a row of its own.
    pass.AddSingleParameter(heap, 0)->SetData(0, camera, sizeof(camera) / 4);
    std::vector<K3EffectParameters> items(64);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].AddSingleParameter(heap, 3)->SetData(3, objects[i], sizeof(objects[i]) / 4);
    // One bit per parameter index, 32 to a word: indices 0 and 3 make 1 + 8 = 9 in word 0, and
    // index 40 is bit 8 of word 1, which is 256.
    uint32_t mask[4] = {(1u << 0) | (1u << 3), 1u << (40 - 32), 0, 0};
    NullBinder binder;
    ParameterBindCache cache(binder, 1);
    // Both elements hold 0; SetProgram receives their addresses, and those are what differ between
    // the two programs.
    const int programs[2] = {0, 0};
    int64_t draws = 0;
    for (auto _ : state) {
        // Draws 0 to 15 use the first program, 16 to 31 the second, and 32 goes back to the first.
        // As 64 is a multiple of 32, an item meets the same program each time round: item 20
        // returns at draw 84, and 84 / 16 = 5 is odd like 20 / 16 = 1.
        const int64_t i = draws++;
        cache.SetProgram(&programs[(i / 16) % 2], false);  // runs of 16 draws per program
        cache.Apply(&items[size_t(i % 64)], &pass, mask, nullptr, nullptr);
    }
    const ParameterBindCache::Counters& counters = cache.GetCounters();
    // With 300 requests and 120 binds the share is 1 - 120 / 300 = 0.6. Without requests it is 0,
    // which avoids a division by zero.
    state.counters["elided"] =
        counters.TotalRequests() > 0 ? 1.0 - double(counters.TotalBinds()) / double(counters.TotalRequests()) : 0.0;
}
BENCHMARK(BM_ParameterBindCacheApply);

}  // namespace
