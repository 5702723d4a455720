// Replaying an effect preload pack of 1,000 entries whose effects all exist (the engine's
// effect package on a headless device, every variant created beforehand), in µs a replay:
// reading the pack, interning its layouts and asking the effect cache for each entry; beside
// reading the same bytes alone (the pack's parse), which leaves the cost of the cache's
// lookups and preload marks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "gpu/HeadlessDevice.h"
#include "render/screen/DrawTestSupport.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectPreloadPack.h"

namespace {

constexpr int32_t kEntries = 1000;

// Effects of the engine's package at technique level 0 (type, program features).
struct Kind {
    int32_t mType;
    uint64_t mFeatures;
};
constexpr Kind kKinds[] = {{3, 0x0},  {3, 0x40}, {4, 0x0},  {4, 0x40}, {5, 0x0},  {40, 0x0}, {70, 0x0},
                           {19, 0x0}, {22, 0x0}, {20, 0x0}, {27, 0x0}, {97, 0x0}, {98, 0x0}, {30, 0x0}};

struct Preloads {
    bool mbReady = false;
    const HeadlessDeviceOptions mOptions;  // named: a temporary of it draws a false warning in Release
    HeadlessDevice mDevice{mOptions};
    std::unique_ptr<drawtest::DrawServices> mpServices;
    std::vector<uint8_t> mPack;

    Preloads() {
        ConsoleBase::Get().SetStandardOutputEnabled(false);  // a line a replay
        if (GFXPlatformContext_DX11::Create(&mDevice) == nullptr)
            return;
        mpServices = std::make_unique<drawtest::DrawServices>();
        if (!mpServices->mbPackageLoaded)
            return;
        std::vector<K3EffectPreloadEntry> entries(kEntries);
        for (int32_t i = 0; i < kEntries; ++i) {
            const Kind& kind = kKinds[size_t(i) % std::size(kKinds)];
            entries[size_t(i)].mEffectType = kind.mType;
            entries[size_t(i)].mFeatures[0] = uint32_t(kind.mFeatures);
            entries[size_t(i)].mTime = 0.01f * float(i);
        }
        mPack = K3EffectPreloadPack::Serialize(entries);
        // The first replay creates every variant; later ones find them made.
        mbReady = K3EffectPreloadPack::Replay(mPack.data(), mPack.size(), "bench", 0.0f, 0, 0.0f, 0.0f, nullptr);
    }
    ~Preloads() {
        mpServices.reset();
        GFXPlatformContext_DX11::Destroy();
    }
};

Preloads& Shared() {
    static Preloads preloads;
    return preloads;
}

void ReplayExistingEffects(benchmark::State& state) {
    Preloads& p = Shared();
    if (!p.mbReady) {
        state.SkipWithError("the effect package or the headless device is missing");
        return;
    }
    for (auto _ : state) {
        const bool replayed = K3EffectPreloadPack::Replay(p.mPack.data(), p.mPack.size(), "bench", 0.0f, 0, 0.0f,
                                                          0.0f, nullptr);
        benchmark::DoNotOptimize(replayed);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReplayExistingEffects)->Unit(benchmark::kMicrosecond);

void ReadPackBytesPeer(benchmark::State& state) {
    Preloads& p = Shared();
    if (!p.mbReady) {
        state.SkipWithError("the effect package or the headless device is missing");
        return;
    }
    for (auto _ : state) {
        K3EffectPreloadPackContents contents;
        const bool read = K3EffectPreloadPack::Parse(p.mPack.data(), p.mPack.size(), "bench", &contents);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(contents.mEntries.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ReadPackBytesPeer)->Unit(benchmark::kMicrosecond);

}  // namespace
