// Rates of the hot math operations: transform composition, quaternion slerp, matrix product
// and inverse, generator draws, and the packed forms of rotations and colours beside a plain
// scalar loop over the same values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Quaternion.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/math/transforms/Transform.h"

namespace {

// Times one math operation per benchmark over arrays of 1,024 elements, so a row's item rate is
// operations per second. Inputs are built before the timed loop from generators constructed with
// fixed arguments, and benchmarks that share a builder share its recipe. The loops write their
// results to an array, then pass its address to DoNotOptimize and call ClobberMemory, which makes
// the compiler treat the stores as observed; without that it could drop the work. Engine and plain
// rotation packing go through the same two timing helpers, which take the conversion as a function
// pointer.
constexpr int kCount = 1024;

std::vector<Transform> Transforms() {
    RandomGenerator random(12345, 0, 0, 0);
    std::vector<Transform> out(kCount);
    for (Transform& t : out) {
        Quaternion q(random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1), random.NextFloatRange(-1, 1),
                     random.NextFloatRange(-1, 1));
        // The draws give a quaternion of arbitrary length. The smallest-three packing below relies
        // on unit length, both for its range and for rebuilding the dropped component.
        q.Normalize();
        t = Transform(q, Vector3(random.NextFloatRange(-9, 9), random.NextFloatRange(-9, 9), random.NextFloatRange(-9, 9)));
    }
    return out;
}

// A parent chain, as the scene graph walks it: world = parent's world * local.
void TransformCompose(benchmark::State& state) {
    const std::vector<Transform> locals = Transforms();
    std::vector<Transform> worlds(kCount);
    for (auto _ : state) {
        // Declared inside the loop, so each iteration walks a fresh chain of 1,024 links and
        // translations do not pile up from one iteration to the next.
        Transform world;
        for (int i = 0; i < kCount; ++i) {
            // Each product needs the one before it, so this measures a dependent chain; the other
            // array loops work on independent elements.
            world = world * locals[i];
            worlds[i] = world;
        }
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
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

// Each rotation is blended with its neighbour, and the modulo pairs the last one, 1023, with
// element 0. QuaternionNlerp uses the same pairs and the same factor, so the two rows differ only
// in the interpolation.
void QuaternionSlerp(benchmark::State& state) {
    const std::vector<Transform> in = Transforms();
    std::vector<Quaternion> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            Quaternion::Slerp(out[i], in[i].mRot, in[(i + 1) % kCount].mRot, 0.37f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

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

// Built from the same transforms as the other rows, with a uniform scale of 1.5 added, so the
// matrices are not pure rotations and translations.
std::vector<Matrix4> Matrices() {
    const std::vector<Transform> in = Transforms();
    std::vector<Matrix4> out(kCount);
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
    // Lives outside the timed loop, so the sequence runs on across iterations and construction is
    // not timed.
    RandomGenerator random;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += random.NextUInt32();
        // The sum may wrap, which is well defined for unsigned values; it only keeps the draws
        // alive. Nothing is written to memory, so no clobber is needed.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

}  // namespace

// Packs every rotation of the set with `pack`, per iteration.
void TimeRotationPacking(benchmark::State& state, uint32_t (*pack)(const Quaternion&)) {
    const std::vector<Transform> in = Transforms();
    std::vector<uint32_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = pack(in[i].mRot);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// Unpacks the words `pack` made of every rotation of the set with `unpack`, per iteration.
void TimeRotationUnpacking(benchmark::State& state, uint32_t (*pack)(const Quaternion&),
                           Quaternion (*unpack)(uint32_t)) {
    const std::vector<Transform> in = Transforms();
    std::vector<uint32_t> words(kCount);
    // Packing happens before the timed loop, so the row counts unpacking alone. `pack` and
    // `unpack` must belong to the same format.
    for (int i = 0; i < kCount; ++i)
        words[i] = pack(in[i].mRot);
    std::vector<Quaternion> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = unpack(words[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// Gives the member function the plain signature the timing helpers take.
uint32_t EngineCompress32(const Quaternion& q) {
    return q.Compress32();
}

void QuaternionCompress32(benchmark::State& state) {
    TimeRotationPacking(state, &EngineCompress32);
}

void QuaternionDecompress32(benchmark::State& state) {
    TimeRotationUnpacking(state, &EngineCompress32, &Quaternion::Decompress32);
}

// The peer of the packed rotation: the plain "smallest three" 32-bit form a caller would
// write (the index of the largest component in 2 bits, the other three in 10 bits each over
// [-1/sqrt2, 1/sqrt2], the largest rebuilt from the unit length), as a scalar loop.
constexpr float kSmallestThreeRange = 0.70710678f;

uint32_t PlainSmallestThreePack(const Quaternion& q) {
    const float c[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest]))
            largest = i;
    // A quaternion and its negation are the same rotation, so flipping all signs to make the
    // largest component positive saves storing its sign. An input whose largest component is
    // negative therefore unpacks as its negation.
    const float sign = c[largest] < 0.0f ? -1.0f : 1.0f;
    uint32_t word = uint32_t(largest);
    int shift = 2;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        // In a unit quaternion no component but the largest can exceed 1/sqrt2 in size, so this
        // maps the rest onto 0 to 1.
        const float unit = (c[i] * sign / kSmallestThreeRange + 1.0f) * 0.5f;
        // The clamp stops a rounding excess from spilling into the next field. A component of 0
        // gives 0.5 * 1023 + 0.5 = 512, so the identity (0, 0, 0, 1) packs as index 3 with 512 in
        // all three fields.
        word |= uint32_t(std::fmin(std::fmax(unit, 0.0f), 1.0f) * 1023.0f + 0.5f) << shift;
        // The fields start at bits 2, 12 and 22 and fill the word exactly. Skipping the largest
        // leaves the shift alone, and the unpacker must walk the components in the same order.
        shift += 10;
    }
    return word;
}

Quaternion PlainSmallestThreeUnpack(uint32_t word) {
    const int largest = int(word & 3);
    float c[4];
    float sum = 0.0f;
    int shift = 2;
    for (int i = 0; i < 4; ++i) {
        if (i == largest)
            continue;
        // The reverse mapping: 512 becomes 1/1023 of the range, about 0.0007, so a packed 0 does
        // not come back as exactly 0.
        c[i] = (float((word >> shift) & 1023) / 1023.0f * 2.0f - 1.0f) * kSmallestThreeRange;
        sum += c[i] * c[i];
        shift += 10;
    }
    // Three fields at full scale would sum to 1.5, so the difference is held at 0 before the root.
    // The positive root matches the sign flip made when packing.
    c[largest] = std::sqrt(std::fmax(0.0f, 1.0f - sum));
    return Quaternion(c[0], c[1], c[2], c[3]);
}

void PlainScalarPackRotation(benchmark::State& state) {
    TimeRotationPacking(state, &PlainSmallestThreePack);
}

void PlainScalarUnpackRotation(benchmark::State& state) {
    TimeRotationUnpacking(state, &PlainSmallestThreePack, &PlainSmallestThreeUnpack);
}

std::vector<Color> Colours() {
    RandomGenerator random(54321, 0, 0, 0);
    std::vector<Color> out(kCount);
    for (Color& c : out)
        c = Color(random.NextFloatRange(0, 1), random.NextFloatRange(0, 1), random.NextFloatRange(0, 1),
                  random.NextFloatRange(0, 1));
    return out;
}

void ColorToRGBA8(benchmark::State& state) {
    const std::vector<Color> in = Colours();
    std::vector<uint32_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            out[i] = in[i].ToRGBA8();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// The peer: the plain loop a caller would write for in-range channels (scale, truncate, shift).
void PlainScalarRGBA8(benchmark::State& state) {
    const std::vector<Color> in = Colours();
    std::vector<uint32_t> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const Color& c = in[i];
            // Red lands in the lowest byte and alpha in the highest: (1, 0.5, 0, 1) gives 255,
            // 127, 0, 255, or 0xFF007FFF. A channel above 1 could run into its neighbour's byte,
            // so the loop depends on Colours drawing from 0 to 1.
            out[i] = uint32_t(c.r * 255.0f) | uint32_t(c.g * 255.0f) << 8 | uint32_t(c.b * 255.0f) << 16 |
                     uint32_t(c.a * 255.0f) << 24;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

// All the work runs on the calling thread, so the library's default timing is kept here.
BENCHMARK(TransformCompose);
BENCHMARK(TransformInverse);
BENCHMARK(QuaternionSlerp);
BENCHMARK(QuaternionNlerp);
BENCHMARK(Matrix4Multiply);
BENCHMARK(Matrix4Inverse);
BENCHMARK(RandomNextUInt32);
BENCHMARK(QuaternionCompress32);
BENCHMARK(QuaternionDecompress32);
BENCHMARK(PlainScalarPackRotation);
BENCHMARK(PlainScalarUnpackRotation);
BENCHMARK(ColorToRGBA8);
BENCHMARK(PlainScalarRGBA8);
