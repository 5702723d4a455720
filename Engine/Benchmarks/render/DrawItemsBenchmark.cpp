// A pass of 10,000 draw items: building them on a linear heap with back-to-front keys, sorting
// and issuing them through the platform context on the headless device (render state,
// draw), in ns per item; beside std::sort of the same 64-bit keys alone. The program's device
// skips the per-draw snapshots tests read; "Recorded" keeps them, as the tests' device does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/HeadlessDevice.h"
#include "render/draw/DevicePassContext.h"
#include "render/draw/K3RenderInst.h"
#include "render/draw/K3SortKey.h"
#include "render/draw/PassItemLists.h"
#include "render/dx11/GFXPlatformContext_DX11.h"

namespace {

constexpr int32_t kItems = 10000;

float DepthOf(int32_t i) { return float((i * 7919) % 20000) * 0.01f; }

void RunDrawItems(benchmark::State& state, bool recordDraws) {
    KVAllocator::Setup();
    ThreadScratch::Create(1 << 20);
    HeadlessDeviceOptions options;
    options.mKeptFrames = 1;
    options.mbRecordDraws = recordDraws;
    HeadlessDevice device(options);
    GpuSwapChainDesc chainDesc;
    chainDesc.mWidth = chainDesc.mHeight = 64;
    GpuSwapChain* chain = device.CreateSwapChain(chainDesc);
    GFXPlatformContext_DX11* context = GFXPlatformContext_DX11::Create(&device);
    const uint8_t bytecode[] = {1, 2, 3, 4};
    GpuShader vs = device.CreateShader(GpuShaderStage::eVertex, bytecode, sizeof(bytecode));
    device.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, vs);
    LinearHeap heap(1 << 20);
    DevicePassContext pass(*context);
    for (auto _ : state) {
        PassItemLists lists;
        for (int32_t i = 0; i < kItems; ++i) {
            K3RenderInst* item = heap.New<K3RenderInst>();
            item->mSortKey = MakeSortKeyBackToFront(0, i % 4, i % 1024, DepthOf(i));
            item->SetPrimitives(4, 0, 2, 1);
            item->mRenderState.InitForBlendMode(i % 3, false);
            PushDrawItem(&lists, item);
        }
        ExecutePassItems(lists, pass);
        heap.Reset();
        state.PauseTiming();
        chain->Present(0);  // the headless device keeps its draw records per frame
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["ns/item"] = benchmark::Counter(double(state.iterations() * kItems),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    device.GetImmediateContext()->SetShader(GpuShaderStage::eVertex, {});
    device.Release(vs);
    GFXPlatformContext_DX11::Destroy();
    chain->Release();
    ThreadScratch::Destroy();
}

void BM_BuildSortIssueDrawItems(benchmark::State& state) { RunDrawItems(state, false); }
BENCHMARK(BM_BuildSortIssueDrawItems)->Unit(benchmark::kMicrosecond);

void BM_BuildSortIssueDrawItemsRecorded(benchmark::State& state) { RunDrawItems(state, true); }
BENCHMARK(BM_BuildSortIssueDrawItemsRecorded)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheKeys(benchmark::State& state) {
    std::vector<uint64_t> keys(kItems);
    for (auto _ : state) {
        for (int32_t i = 0; i < kItems; ++i)
            keys[size_t(i)] = MakeSortKeyBackToFront(0, i % 4, i % 1024, DepthOf(i));
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.counters["ns/item"] = benchmark::Counter(double(state.iterations() * kItems),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StdSortOfTheKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
