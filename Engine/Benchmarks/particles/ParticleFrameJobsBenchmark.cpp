// One particle frame of 16 buckets of 2,000 particles (8 of mask 0, sprites, and 8 of mask 4,
// quads; one view) through the frame jobs on the engine's job scheduler (4 groups): per bucket
// a simulation job, which steps the particles and submits the view's vertex job, all counted
// on one JobCompletionCounter that the frame waits on. Beside it the same step and vertex
// writing on one thread. Each iteration starts from the same particles (put back untimed).
// The jobs run with and without flush-to-zero and denormals-are-zero on their threads.
// Figures are per frame (microseconds).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/jobs/JobCompletionCounter.h"
#include "core/jobs/JobScheduler.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/jobs/SimulationJob.h"
#include "particles/jobs/VertexJob.h"
#include "particles/registry/SceneEffectsData.h"
#include "particles/simulation/ParticleBatchFixture.h"

namespace {

constexpr int kBucketsPerMask = 8;
constexpr int kParticles = 2000;
constexpr float kFrameTime = 1.0f / 60.0f;

// Runs `function` with flush-to-zero and denormals-are-zero set on the calling thread.
template <void (*Function)(void*)>
void WithFlushToZero(void* context) {
#if defined(__SSE__)
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);
    Function(context);
    _mm_setcsr(saved);
#else
    Function(context);
#endif
}

template <int N>
void VertexJobBody(void* context) {
    VertexJob<N>(static_cast<VertexJobContext*>(context));
}
template <int N>
void SimulationJobBody(void* context) {
    SimulationJob<N>(static_cast<SimulationJobContext*>(context));
}

template <int N>
struct FrameBucket {
    std::unique_ptr<ParticleBucketImpl<N>> mpBucket;
    typename ParticleBucketImpl<N>::ParticleArray mFilled;
    std::vector<unsigned char> mVertices;
    ParticleDrawRecord mRecord;
    VertexJobContext mView;
    VertexJobContext* mpView = &mView;
    SimulationJobContext mJob;
};

struct FrameScene {
    SceneEffectsData mRegistry{nullptr};
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};
    std::vector<std::unique_ptr<FrameBucket<0>>> mSprites;
    std::vector<std::unique_ptr<FrameBucket<4>>> mQuads;

    explicit FrameScene(bool flushToZero) {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(1 << 16);
        particle_batch_fixture::SetUpState(*mpState);
        mpState->SetFadeNear(1.0f, 0.0f);
        mpState->SetFadeFar(1000.0f, 1001.0f);
        mpState->mGlobalAlpha = 1.0f;
        particle_batch_fixture::FillGroup(*mRegistry.FindGroup(Symbol("frame"), true));
        for (int i = 0; i < kBucketsPerMask; ++i) {
            mSprites.push_back(Make<0>(1, uint32_t(11 + i), flushToZero));
            mQuads.push_back(Make<4>(2, uint32_t(31 + i), flushToZero));
        }
    }

    template <int N>
    std::unique_ptr<FrameBucket<N>> Make(int32_t geometry, uint32_t seed, bool flushToZero) {
        auto frame = std::make_unique<FrameBucket<N>>();
        ParticleBucketKey key;
        key.mParticleGroup = Symbol("frame");
        key.mGeometry = geometry;
        key.mSortMode = 1;
        frame->mpBucket.reset(static_cast<ParticleBucketImpl<N>*>(
            ParticleBucket::Create(key, &mRegistry, 1u << ParticleBucket::kCapVertexTextures, true)));
        particle_batch_fixture::FillBatch(*frame->mpBucket, mpState.Get(), kParticles, seed);
        frame->mFilled = frame->mpBucket->GetParticles();
        frame->mVertices.resize(size_t(kParticles) * 4 * frame->mpBucket->GetVertexSize());
        VertexJobContext& view = frame->mView;
        view.mViewMatrix.m[3][2] = -20.0f;  // every particle in front of the camera
        view.mpBucket = frame->mpBucket.get();
        view.mpVertices = frame->mVertices.data();
        view.mVertexCapacity = uint32_t(kParticles * 4);
        view.mpDrawRecord = &frame->mRecord;
        SimulationJobContext& job = frame->mJob;
        job.mpBucket = frame->mpBucket.get();
        job.mDeltaTime = kFrameTime;
        job.mpVertexJob = flushToZero ? &WithFlushToZero<&VertexJobBody<N>> : &VertexJobBody<N>;
        job.mViewCount = 1;
        job.mpVertexJobs = &frame->mpView;
        return frame;
    }

    void Restore() {
        for (auto& b : mSprites)
            b->mpBucket->GetParticles() = b->mFilled;
        for (auto& b : mQuads)
            b->mpBucket->GetParticles() = b->mFilled;
    }

    template <int N>
    void Submit(FrameBucket<N>& b, JobScheduler& scheduler, JobCompletionCounter& counter, bool flushToZero) {
        b.mView.mpJobCounter = &counter;
        b.mJob.mpJobCounter = &counter;
        counter.AddPending();
        JobFunction body = flushToZero ? &WithFlushToZero<&SimulationJobBody<N>> : &SimulationJobBody<N>;
        JobHandleBase handle = scheduler.SubmitGenericJob(body, &b.mJob);
        if (handle == JobScheduler::GetCompletedJob(1))
            counter.Complete(false);
        handle.Reset();
    }
};

void FrameThroughJobs(benchmark::State& bench, bool flushToZero) {
    JobScheduler::Initialize(4);
    {
        FrameScene scene(flushToZero);
        JobScheduler& scheduler = *JobScheduler::Get();
        for (auto _ : bench) {
            bench.PauseTiming();
            scene.Restore();
            bench.ResumeTiming();
            JobCompletionCounter counter;
            for (auto& b : scene.mSprites)
                scene.Submit(*b, scheduler, counter, flushToZero);
            for (auto& b : scene.mQuads)
                scene.Submit(*b, scheduler, counter, flushToZero);
            benchmark::DoNotOptimize(counter.Wait());
        }
    }
    JobScheduler::Shutdown();
    bench.SetItemsProcessed(bench.iterations());
}

void FrameJobs(benchmark::State& bench) { FrameThroughJobs(bench, false); }
void FrameJobsFlushToZero(benchmark::State& bench) { FrameThroughJobs(bench, true); }

// The peer: the same steps and vertex writing, one bucket after another on this thread.
void FrameOneThread(benchmark::State& bench) {
    FrameScene scene(false);
    for (auto _ : bench) {
        bench.PauseTiming();
        scene.Restore();
        bench.ResumeTiming();
        for (auto& b : scene.mSprites) {
            b->mpBucket->Simulate(kFrameTime);
            VertexJob<0>(&b->mView);
        }
        for (auto& b : scene.mQuads) {
            b->mpBucket->Simulate(kFrameTime);
            VertexJob<4>(&b->mView);
        }
        benchmark::ClobberMemory();
    }
    bench.SetItemsProcessed(bench.iterations());
}

}  // namespace

BENCHMARK(FrameJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FrameJobsFlushToZero)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FrameOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
