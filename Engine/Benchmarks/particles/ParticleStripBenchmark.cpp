// A sub-divided ribbon of 1,000 listed particles at 3 subdivisions in a Strip bucket (mask 12,
// 80-byte records, 7,994 records), built by BuildSubdividedStripVertices with geometry
// turbulence on, beside writing the same number of records with memcpy from one template.
// Every iteration starts from the same particles and reseeds both generators. Figures are per
// output record (items per second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/geometry/ParticleStripRequest.h"

namespace {

constexpr int kParticleCount = 1000;
constexpr uint32_t kSubdivisions = 3;
constexpr int kMask = 12;
constexpr uint32_t kRecordSize = ParticleVertex<kMask>::kTemplateSize + ParticleVertex<kMask>::kCornerSize;

uint32_t RibbonRecords() { return uint32_t(ParticleBucket::CountStripRecords(kParticleCount, kSubdivisions)); }

void SubdividedRibbon(benchmark::State& bench) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->SetFadeNear(1.0f, 0.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    state->mGeometryTurbulence = 0.05f;
    state->mStripUVTileByDistance = 0.5f;
    ParticleBucketKey key;
    key.mGeometry = 4;  // Strip
    key.mpUniqueOwner = state;
    key.mEnvLightGroup = -2;
    std::unique_ptr<ParticleBucket> base(ParticleBucket::Create(key, nullptr, 1u << ParticleBucket::kCapVertexTextures, true));
    auto& bucket = static_cast<ParticleBucketImpl<kMask>&>(*base);
    std::vector<ParticleDrawItem> items;
    RandomGenerator random(3, 0, 0, 0);
    for (int i = 0; i < kParticleCount; ++i) {
        auto* entry = bucket.GetParticles().AddElement();
        entry->mpEmitterState = state;
        entry->mPosition = Vector3(0.1f * float(i), random.NextFloat(), random.NextFloat());
        entry->mColor = Color(random.NextFloat(), random.NextFloat(), 1.0f, 1.0f);
        entry->mScale = Vector2(0.2f, 0.2f);
        entry->mLifetime = 4.0f;
        entry->mAge = 4.0f * random.NextFloat();
        items.push_back(ParticleDrawItem{i, 10.0f + random.NextFloat(), 0.0f});
    }
    const uint32_t records = RibbonRecords();
    std::vector<unsigned char> out(size_t(records) * kRecordSize);
    for (auto _ : bench) {
        RandomGenerator geometry(5, 0, 0, 0), colour(7, 0, 0, 0);
        ParticleStripRequest request;
        request.mpItems = items.data();
        request.mCount = kParticleCount;
        request.mSubdivisions = kSubdivisions;
        request.mpGeometryRandom = &geometry;
        request.mpColorRandom = &colour;
        benchmark::DoNotOptimize(bucket.BuildSubdividedStripVertices({}, request, out.data(), records));
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * records);
}

// The peer: the same records copied from one template with its corner code, nothing computed.
void MemcpyRibbonRecords(benchmark::State& bench) {
    const uint32_t records = RibbonRecords();
    unsigned char record[kRecordSize];
    std::memset(record, 7, sizeof(record));
    std::vector<unsigned char> out(size_t(records) * kRecordSize);
    for (auto _ : bench) {
        unsigned char* at = out.data();
        for (uint32_t i = 0; i < records; ++i, at += kRecordSize)
            std::memcpy(at, record, kRecordSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * records);
}

}  // namespace

BENCHMARK(SubdividedRibbon);
BENCHMARK(MemcpyRibbonRecords);
