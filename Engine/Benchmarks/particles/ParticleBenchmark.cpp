// One simulation step of 10,000 particles in one bucket under gravity, linear and quadratic
// drag, one kill plane, one attractor and one collision sphere, for the 104-byte (mask 0) and
// 160-byte (mask 4) entries, beside a plain structure-of-arrays loop doing the same arithmetic.
// Each iteration puts the particles back where the fill left them (untimed) and runs ten steps,
// so both sides step the same states however many iterations each runs. Figures are per
// particle step (items per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/buckets/ParticleBucketImpl.h"
#include "particles/registry/SceneEffectsData.h"
#include "particles/simulation/ParticleBatchFixture.h"

namespace {

constexpr int kParticleCount = 10000;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kStepsPerIteration = 10;

// The scene: particles never die (no finite life), so every iteration steps all of them.
struct BenchScene {
    SceneEffectsData mRegistry{nullptr};
    Ptr<ParticleEmitterState> mpState{ParticleEmitterState::Create()};

    BenchScene() {
        ThreadRegistry::Initialize();
        ThreadScratch::Create(1 << 16);
        particle_batch_fixture::SetUpState(*mpState);
        mpState->mGlobalLifeUpdate = 0.0f;
        ParticleAffectorGroup* group = mRegistry.FindGroup(Symbol("bench"), true);
        group->AddKillPlane(particle_batch_fixture::Block(EnumParticleAffectorType::eKillPlane, Vector3(0.0f, -1e6f, 0.0f)));
        group->AddAttractor(particle_batch_fixture::Block(EnumParticleAffectorType::eAttractor, Vector3()));
        group->AddCollisionSphere(particle_batch_fixture::Block(EnumParticleAffectorType::eCollisionSphere, Vector3(0.0f, -2.0f, 0.0f)));
    }

    template <int N>
    std::unique_ptr<ParticleBucketImpl<N>> MakeBucket(int32_t geometry) {
        ParticleBucketKey key;
        key.mParticleGroup = Symbol("bench");
        key.mGeometry = geometry;
        std::unique_ptr<ParticleBucketImpl<N>> bucket(static_cast<ParticleBucketImpl<N>*>(
            ParticleBucket::Create(key, &mRegistry, 1u << ParticleBucket::kCapVertexTextures, true)));
        particle_batch_fixture::FillBatch(*bucket, mpState.Get(), kParticleCount, 7);
        return bucket;
    }
};

template <int N>
void BucketStep(benchmark::State& state, int32_t geometry) {
    BenchScene scene;
    auto bucket = scene.MakeBucket<N>(geometry);
    const auto filled = bucket->GetParticles();
    for (auto _ : state) {
        state.PauseTiming();
        bucket->GetParticles() = filled;
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerIteration; ++step)
            bucket->Simulate(kStep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount * kStepsPerIteration);
}

void Step104ByteEntries(benchmark::State& state) { BucketStep<0>(state, 1); }
void Step160ByteEntries(benchmark::State& state) { BucketStep<4>(state, 2); }

// The same arithmetic over plain arrays: life, the kill-plane test, one sphere, one attractor,
// gravity, both drags and the bounds; no per-particle state, no removal.
struct SoA {
    std::vector<float> px, py, pz, vx, vy, vz, size, age, rotation, rotationSpeed;
};

// One step of the plain loop over all particles.
void PlainStep(SoA& s) {
    const float h = kStep, drag = 0.5f, q = 0.1f * 0.47f, invMax = 1.0f / 8.0f, strength = 3.0f;
    const float sx = 0.0f, sy = -2.0f, sz = 0.0f;
    float minX = 3e38f, maxX = -3e38f;
    for (int i = 0; i < kParticleCount; ++i) {
        s.age[i] += h;
        bool collided = -s.py[i] - 1e6f >= 0.0f;
        // sphere
        const float dx = s.px[i] - sx, dy = s.py[i] - sy, dz = s.pz[i] - sz;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float d = d2 >= 1e-20f ? std::sqrt(d2) : 1.0f;
        const float r = s.size[i] + 1.0f;
        if (!(d >= r)) {
            collided = true;
            const float nx = dx / d, ny = dy / d, nz = dz / d;
            s.px[i] = sx + nx * r;
            s.py[i] = sy + ny * r;
            s.pz[i] = sz + nz * r;
            const float vn = 2.0f * (s.vx[i] * nx + s.vy[i] * ny + s.vz[i] * nz);
            s.vx[i] = (s.vx[i] - vn * nx) * 0.4f;
            s.vy[i] = (s.vy[i] - vn * ny) * 0.4f;
            s.vz[i] = (s.vz[i] - vn * nz) * 0.4f;
        }
        // attractor
        const float ax = -s.px[i], ay = -s.py[i], az = -s.pz[i];
        const float a2 = ax * ax + ay * ay + az * az;
        const float ad = a2 >= 1e-20f ? std::sqrt(a2) : 1.0f;
        float f = 1.0f - ad * invMax;
        f = f >= 0.0f ? f : 0.0f;
        const float g = f * strength / ad;
        const float c = collided ? 0.0f : 1.0f;
        s.vx[i] += ax * g * h;
        s.vy[i] += ay * g * h + h * -9.8f * c;
        s.vz[i] += az * g * h;
        if (collided) {
            const float sp = std::sqrt(s.vx[i] * s.vx[i] + s.vy[i] * s.vy[i] + s.vz[i] * s.vz[i]);
            if (!(sp >= 0.05f))
                s.vx[i] = s.vy[i] = s.vz[i] = 0.0f;
        }
        s.px[i] += h * s.vx[i];
        s.py[i] += h * s.vy[i];
        s.pz[i] += h * s.vz[i];
        const float k = 1.0f + (-1.0f / s.size[i]) * drag * h;
        s.vx[i] *= k;
        s.vy[i] *= k;
        s.vz[i] *= k;
        const float v2 = s.vx[i] * s.vx[i] + s.vy[i] * s.vy[i] + s.vz[i] * s.vz[i];
        const float sp = v2 >= 1e-20f ? std::sqrt(v2) : 1.0f;
        const float m = sp * sp * 0.615f * q * s.size[i] / sp;
        s.vx[i] -= m * s.vx[i];
        s.vy[i] -= m * s.vy[i];
        s.vz[i] -= m * s.vz[i];
        s.rotation[i] += h * s.rotationSpeed[i];
        minX = std::fmin(minX, s.px[i] - s.size[i]);
        maxX = std::fmax(maxX, s.px[i] + s.size[i]);
    }
    benchmark::DoNotOptimize(minX);
    benchmark::DoNotOptimize(maxX);
    benchmark::ClobberMemory();
}

void PlainStructureOfArrays(benchmark::State& state) {
    // The particles the 104-byte bucket starts from.
    BenchScene scene;
    auto bucket = scene.MakeBucket<0>(1);
    SoA s;
    const auto& entries = bucket->GetParticles();
    for (int i = 0; i < entries.GetSize(); ++i) {
        const auto& entry = entries[i];
        s.px.push_back(entry.mPosition.x);
        s.py.push_back(entry.mPosition.y);
        s.pz.push_back(entry.mPosition.z);
        s.vx.push_back(entry.mVelocity.x);
        s.vy.push_back(entry.mVelocity.y);
        s.vz.push_back(entry.mVelocity.z);
        s.size.push_back(entry.mRadius);
        s.age.push_back(0.0f);
        s.rotation.push_back(0.0f);
        s.rotationSpeed.push_back(entry.mRotationSpeed);
    }
    const SoA filled = s;
    for (auto _ : state) {
        state.PauseTiming();
        s = filled;
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerIteration; ++step)
            PlainStep(s);
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount * kStepsPerIteration);
}

}  // namespace

BENCHMARK(Step104ByteEntries);
BENCHMARK(Step160ByteEntries);
BENCHMARK(PlainStructureOfArrays);
