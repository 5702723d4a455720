// The vertex records of 10,000 listed particles, four vertices each with their corner codes,
// for masks 0 (60-byte vertices) and 31 (100-byte vertices, property sample on the
// processor), beside a memcpy of the same number of bytes; and sorting a draw list of 10,000
// particles by distance beside std::sort of 10,000 plain floats. Every iteration starts from
// the same particles and the same generator state. Figures are per particle (items per
// second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "core/math/transforms/Matrix4.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/geometry/ParticleDrawList.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "render/overlay/ParticleSprite.h"

namespace {

constexpr int kParticleCount = 10000;

// The emitter, resources and particles every fill of one mask reads.
template <int N>
struct VertexScene {
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    ParticleProperties mProperties;
    ParticleSprite mSprite;
    std::vector<ParticleEntryLayout<N>> mEntries;
    std::vector<float> mDrawValues;

    VertexScene() {
        mpState->SetFadeNear(1.0f, 0.5f);
        mpState->SetFadeFar(250.0f, 300.0f);
        mpState->mGlobalAlpha = 1.0f;
        mpState->mCameraAngleAlpha = 0.5f;
        mpState->mCameraTransform.mTrans = Vector3(0.0f, 0.0f, 5.0f);
        mpState->mColorIntensityTurbulence = 0.5f;
        mpState->mColorAlphaTurbulence = 0.5f;
        ParticleSprite::Animation* run = mSprite.mAnimations.AddElement();
        run->mStartFrame = 2;
        run->mFrameCount = 8;
        mProperties.mAnimations.AddElement();
        auto* samples = new ParticlePropertySamples();
        samples->Resize(16);
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 12; ++k)
                samples->GetSamples()[i].mValues[k] = 1.0f + 0.01f * float(i + k);
        mProperties.SetSamples(0, samples);
        RandomGenerator random(11, 0, 0, 0);
        for (int i = 0; i < kParticleCount; ++i) {
            ParticleEntryLayout<N> entry;
            entry.mpEmitterState = mpState;
            entry.mColor = Color(random.NextFloat(), random.NextFloat(), random.NextFloat(), 1.0f);
            entry.mPosition = Vector3(random.NextFloat(), random.NextFloat(), -10.0f * random.NextFloat());
            entry.mScale = Vector2(0.5f, 0.25f);
            entry.mLifetime = 4.0f;
            entry.mAge = 4.0f * random.NextFloat();
            entry.mSpriteAnimationRate = 3.0f;
            if constexpr ((N & 4) == 0)
                entry.mRotation = random.NextFloat();
            mEntries.push_back(entry);
            mDrawValues.push_back(2.0f + 100.0f * random.NextFloat());
        }
    }
};

template <int N>
void FillVertices(benchmark::State& bench) {
    VertexScene<N> scene;
    ParticleVertexSources sources;
    sources.mpProperties = &scene.mProperties;
    sources.mpSprite = &scene.mSprite;
    constexpr uint32_t kStride = ParticleVertex<N>::kTemplateSize + ParticleVertex<N>::kCornerSize;
    std::vector<unsigned char> out(size_t(kParticleCount) * 4 * kStride);
    for (auto _ : bench) {
        RandomGenerator random(5, 0, 0, 0);
        unsigned char* at = out.data();
        for (int i = 0; i < kParticleCount; ++i) {
            ParticleVertex<N> vertex;
            BuildParticleVertex(vertex, scene.mEntries[size_t(i)], sources, scene.mDrawValues[size_t(i)],
                                scene.mEntries[size_t(i)].mAge, 0.5f, random);
            for (int c = 0; c < 4; ++c)
                at += WriteParticleVertex(at, vertex, kParticleQuadCorners[c]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kParticleCount);
}

void FillVerticesMask0(benchmark::State& bench) { FillVertices<0>(bench); }
void FillVerticesMask31(benchmark::State& bench) { FillVertices<31>(bench); }

// The peer: copying the bytes of four vertices of the argument's size per particle without
// computing them (60 for mask 0, 100 for mask 31).
void MemcpySameBytes(benchmark::State& bench) {
    const size_t bytes = size_t(kParticleCount) * 4 * size_t(bench.range(0));
    std::vector<unsigned char> in(bytes, 7), out(bytes);
    for (auto _ : bench) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kParticleCount);
}

// A bucket whose key sorts by distance.
class SortingBucket : public ParticleBucketImpl<0> {
public:
    SortingBucket() : ParticleBucketImpl<0>(nullptr, false) { mKey.mSortMode = EnumParticleSortMode::eByDistance; }
};

void BuildDrawListByDistance(benchmark::State& bench) {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->mFadeNearEnd = 0.5f;
    state->mFadeFarEnd = 300.0f;
    SortingBucket bucket;
    RandomGenerator random(3, 0, 0, 0);
    for (int i = 0; i < kParticleCount; ++i) {
        auto* entry = bucket.GetParticles().AddElement();
        entry->mpEmitterState = state;
        entry->mPosition = Vector3(0.0f, 0.0f, -1.0f - 200.0f * random.NextFloat());
    }
    std::vector<ParticleDrawItem> items(kParticleCount);
    const Matrix4 view;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(bucket.BuildDrawList(view, items.data(), kParticleCount));
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kParticleCount);
}

// The peer: std::sort of the same number of plain floats, copied fresh each iteration.
void StdSortFloats(benchmark::State& bench) {
    RandomGenerator random(3, 0, 0, 0);
    std::vector<float> values(kParticleCount), work(kParticleCount);
    for (float& v : values)
        v = random.NextFloat();
    for (auto _ : bench) {
        work = values;
        std::sort(work.begin(), work.end(), [](float a, float b) { return a > b; });
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations() * kParticleCount);
}

}  // namespace

BENCHMARK(FillVerticesMask0);
BENCHMARK(FillVerticesMask31);
BENCHMARK(MemcpySameBytes)->Arg(60)->Arg(100);
BENCHMARK(BuildDrawListByDistance);
BENCHMARK(StdSortFloats);
