// Rates of the hot math operations: transform composition, quaternion slerp, matrix product
// and inverse, and generator draws.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/RandomGenerator.h"
#include "core/math/Transform.h"

namespace {

// Elements handled per pass of every benchmark here. It must stay above zero, as the pairing loops
// take indices modulo it, and changing it alters the memory touched, so rates from different
// values are not directly comparable.
constexpr int kCount = 1024;

std::vector<Transform> Transforms() {
    // Constant seeds give each benchmark the same starting generator state, so they all work on
    // the same inputs.
    RandomGenerator random(12345, 0, 0, 0);
    std::vector<Transform> out(kCount);
    for (Transform& t : out) {
        Quaternion q(random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1),
                     random.NextFloatRange(-1, 1));
        // Four independent draws rarely have unit length, which a rotation needs: (1, 1, 1, 1) has
        // length 2 and becomes (0.5, 0.5, 0.5, 0.5).
        q.Normalize();
        t = Transform(q, Vector3(random.NextFloatRange(-9, 9), random.NextFloatRange(-9, 9), random.NextFloatRange(-9, 9)));
    }
    return out;
}

// A parent chain, as the scene graph walks it: world = parent's world * local.
void TransformCompose(benchmark::State& state) {
    // Built before the timed loop, so generating the inputs does not count.
    const std::vector<Transform> locals = Transforms();
    std::vector<Transform> worlds(kCount);
    for (auto _ : state) {
        // Restarts in each pass, so the chain is kCount long and does not grow with the iteration
        // count.
        Transform world;
        for (int i = 0; i < kCount; ++i) {
            // Each product needs the one before it, so this times a dependent chain; the elements
            // in the other transform and matrix loops are independent.
            world = world * locals[i];
            worlds[i] = world;
        }
        // Exposes the buffer's address; the clobber then makes the compiler assume its memory is
        // read. Without the pair, the stores could be dropped as dead.
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
    // Turns passes into elements: 10 iterations report 10240 items. The cast keeps the product in
    // 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void TransformInverse(benchmark::State& state) {
    const std::vector<Transform> in = Transforms();
    std::vector<Transform> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i].Inverse();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void QuaternionSlerp(benchmark::State& state) {
    const std::vector<Transform> in = Transforms();
    std::vector<Quaternion> out(kCount);
    for (auto _ : state) {
        // The modulo pairs the last element, 1023, with element 0 and so stays in bounds.
        for (int i = 0; i < kCount; ++i)
            Quaternion::Slerp(out[i], in[i].mRot, in[(i + 1) % kCount].mRot, 0.37f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// Uses the same pairs and blend factor as QuaternionSlerp, so the two rates can be compared.
void QuaternionNlerp(benchmark::State& state) {
    const std::vector<Transform> in = Transforms();
    std::vector<Quaternion> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            Quaternion::Nlerp(out[i], in[i].mRot, in[(i + 1) % kCount].mRot, 0.37f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

std::vector<Matrix4> Matrices() {
    const std::vector<Transform> in = Transforms();
    std::vector<Matrix4> out(kCount);
    // The uniform scale keeps the matrices invertible but not pure rotations: the 3x3 part has
    // determinant 1.5 cubed, 3.375.
    for (int i = 0; i < kCount; ++i)
        out[i].SetScaleRotationTranslation(1.5f, in[i].mRot, in[i].mTrans);
    return out;
}

void Matrix4Multiply(benchmark::State& state) {
    const std::vector<Matrix4> in = Matrices();
    std::vector<Matrix4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            in[i].Multiply(in[(i + 1) % kCount], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void Matrix4Inverse(benchmark::State& state) {
    const std::vector<Matrix4> in = Matrices();
    std::vector<Matrix4> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            in[i].Inverse(out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void RandomNextUInt32(benchmark::State& state) {
    // Lives outside the timed loop, so draws continue one sequence across passes and seeding is
    // not timed.
    RandomGenerator random;
    for (auto _ : state) {
        // Summing keeps every draw needed; unsigned overflow simply wraps.
        uint32_t sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += random.NextUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

}  // namespace

// Registers the function with the library at static initialization; a benchmark without such a
// line is not run.
BENCHMARK(TransformCompose);
BENCHMARK(TransformInverse);
BENCHMARK(QuaternionSlerp);
BENCHMARK(QuaternionNlerp);
BENCHMARK(Matrix4Multiply);
BENCHMARK(Matrix4Inverse);
BENCHMARK(RandomNextUInt32);
