// Compressed keys: decoding a 100-joint skeleton pose of each generation, in forward playback
// (one frame of 1/30 s after another) and after a backward jump (every evaluation goes back
// in time), with the SSE2 code beside its scalar reference, in ns per evaluation and per
// joint; and a compressed float track of 1,000 keys beside the keyframed float track of the
// same keys, in ns per evaluation at random times. Beside the poses, their plain peer: a
// quantised decoder of the same joints and key rate (every key stored whole as 16-bit
// translation and rotation components; the two keys around the time found by index,
// dequantised, lerped and the rotation normalised), in the same forward and backward play.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/compressed/CompressedKeyTrackEvaluation.h"
#include "animation/compressed/CompressedSkeletonPoseKeys.h"
#include "animation/compressed/CompressedSkeletonPoseKeys2.h"
#include "animation/compressed/RandomPoseBlocks.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "script/runtime/PlaybackController.h"

namespace {

constexpr int kJoints = 100;
constexpr float kFrame = 1.0f / 30.0f;

using randomposeblocks::JointName;

// Built on the first call and kept for the whole process, so the pose benchmarks share one
// skeleton and its set-up stays out of their timed loops.
const Skeleton& BenchSkeleton() {
    static const Skeleton* skeleton = [] {
        auto* s = new Skeleton();
        for (int i = 0; i < kJoints; ++i) {
            Skeleton::Entry* entry = s->mEntries.AddElement();
            entry->mJointName = JointName(i);
            entry->mMirrorBoneIndex = i;
        }
        return s;
    }();
    return *skeleton;
}

// Fixes the joint count, which leaves a function without arguments that BM_Pose can take as its
// makeBlock pointer.
std::vector<uint8_t> FirstGenerationBlock() { return randomposeblocks::FirstGenerationBlock(kJoints); }
std::vector<uint8_t> SecondGenerationBlock() { return randomposeblocks::SecondGenerationBlock(kJoints); }

// Keys selects the generation's decoder and Ops the arithmetic it runs on, so an SSE2 run and its
// scalar twin differ in Ops alone.
template <class Keys, class Ops>
void BM_Pose(benchmark::State& state, std::vector<uint8_t> (*makeBlock)(), bool backward) {
    // Declared before keys and therefore destroyed after it, so the bytes given to Attach outlive
    // the decoder.
    const std::vector<uint8_t> block = makeBlock();
    Keys keys;
    if (!keys.Attach(block.data(), static_cast<uint32_t>(block.size()))) {
        state.SkipWithError("block refused");
        return;
    }
    ThreadRegistry::Initialize();
    // The scratch block belongs to the thread and may be left from an earlier benchmark, so one is
    // created only when there is none.
    if (!ThreadScratch::HasBlock())
        ThreadScratch::Create(8 << 20);
    ScratchMark mark;
    SkeletonPoseBuffer out;
    out.Init(&BenchSkeleton());
    if (!out.AllocateAll(mark)) {
        state.SkipWithError("no scratch for the pose record");
        return;
    }
    // Sized by the buffer's own slot count, not by kJoints, since the weights are indexed by the
    // slots of out.
    const std::vector<float> weights(static_cast<size_t>(out.mBoneSlotCount), 1.0f);
    Ptr<PlaybackController> controller(new PlaybackController());
    float time = 0.0f;
    for (auto _ : state) {
        keys.template ComputePose<Ops>(out, controller.Get(), time, weights.data());
        benchmark::DoNotOptimize(out.mValue.mpData);
        // From 0 the backward case visits 1.9, 0.1, 1.9, 0.1 and so on. The forward case steps by
        // 1/30 s and restarts at 0 once the next step would pass 1.95, so a pass has 59 times, the
        // last near 1.933 s.
        if (backward)
            time = time > 1.0f ? 0.1f : 1.9f;  // every evaluation goes back in time
        else
            time = time + kFrame > 1.95f ? 0.0f : time + kFrame;
    }
    // kIsRate divides the joints decoded by the elapsed time and kInvert turns that over, giving
    // time per joint.
    state.counters["ns_per_joint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kJoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Lets go of this function's reference before the remaining controllers are stopped.
    controller = nullptr;
    PlaybackController::StopAll();
}

void BM_FirstForwardSse2(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys, Sse2Float4>(s, FirstGenerationBlock, false); }
void BM_FirstForwardScalar(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys, ScalarFloat4>(s, FirstGenerationBlock, false); }
void BM_FirstBackwardSse2(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys, Sse2Float4>(s, FirstGenerationBlock, true); }
void BM_FirstBackwardScalar(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys, ScalarFloat4>(s, FirstGenerationBlock, true); }
void BM_SecondForwardSse2(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys2, Sse2Float4>(s, SecondGenerationBlock, false); }
void BM_SecondForwardScalar(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys2, ScalarFloat4>(s, SecondGenerationBlock, false); }
void BM_SecondBackwardSse2(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys2, Sse2Float4>(s, SecondGenerationBlock, true); }
void BM_SecondBackwardScalar(benchmark::State& s) { BM_Pose<CompressedSkeletonPoseKeys2, ScalarFloat4>(s, SecondGenerationBlock, true); }
// The plain quantised decoder: `keysPerSecond` keys over 2 s for every joint.
struct PlainQuantisedKey {
    // Unsigned steps that BM_PlainQuantisedPose spreads over -1 to 1; the rotation is signed and
    // scaled by 1/32767.
    uint16_t mTranslation[3];
    int16_t mRotation[4];
};

void BM_PlainQuantisedPose(benchmark::State& state, float keysPerSecond, bool backward) {
    // The extra key closes the range at 2 s: 30 keys a second give 61, and 15 give 31.
    const int keys = static_cast<int>(2.0f * keysPerSecond) + 1;
    const float translationMin = -1.0f, translationScale = 2.0f / 65535.0f;
    // Ordered by key, then by joint, so a whole pose lies together and the next key of a joint is
    // kJoints entries on.
    std::vector<PlainQuantisedKey> stored(static_cast<size_t>(keys) * kJoints);
    RandomGenerator random(7, 1, 2, 3);
    for (PlainQuantisedKey& key : stored) {
        for (uint16_t& t : key.mTranslation)
            t = static_cast<uint16_t>(random.NextUInt32());
        for (int16_t& r : key.mRotation)
            r = static_cast<int16_t>(random.NextUInt32());
    }
    const std::vector<float> weights(kJoints, 1.0f);
    std::vector<float> out(static_cast<size_t>(kJoints) * 8);
    float time = 0.0f;
    for (auto _ : state) {
        const float at = time * keysPerSecond;
        // At 15 keys a second, 1.9 s gives 28.5: key 28 and a fraction of 0.5. The limit of keys -
        // 2 keeps a following key for b; at exactly 2 s it would give key 29 and a fraction of 1.
        const int first = std::min(static_cast<int>(at), keys - 2);
        const float f = at - static_cast<float>(first);
        const PlainQuantisedKey* a = &stored[static_cast<size_t>(first) * kJoints];
        const PlainQuantisedKey* b = a + kJoints;
        for (int j = 0; j < kJoints; ++j) {
            // With all weights at 1 no joint is skipped here, but the test is still paid for per
            // joint.
            if (weights[j] <= 0.0f)
                continue;
            // Eight floats a joint: translation in 0 to 2, rotation in 3 to 6, weight in 7.
            float* o = &out[static_cast<size_t>(j) * 8];
            for (int c = 0; c < 3; ++c) {
                const float ta = translationMin + translationScale * a[j].mTranslation[c];
                const float tb = translationMin + translationScale * b[j].mTranslation[c];
                o[c] = ta + (tb - ta) * f;
            }
            float q[4], length = 0.0f;
            for (int c = 0; c < 4; ++c) {
                const float ra = a[j].mRotation[c] * (1.0f / 32767.0f);
                const float rb = b[j].mRotation[c] * (1.0f / 32767.0f);
                q[c] = ra + (rb - ra) * f;
                length += q[c] * q[c];
            }
            // A rotation whose four components are all zero stays zero instead of being divided by
            // zero.
            const float inverse = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
            for (int c = 0; c < 4; ++c)
                o[3 + c] = q[c] * inverse;
            o[7] = weights[j];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        // Steps through the same times as BM_Pose, so both decoders answer the same sequence.
        if (backward)
            time = time > 1.0f ? 0.1f : 1.9f;
        else
            time = time + kFrame > 1.95f ? 0.0f : time + kFrame;
    }
    state.counters["ns_per_joint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kJoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The first generation's 30 samples a second, the second's 15 keys a second.
void BM_PlainQuantisedFirstForward(benchmark::State& s) { BM_PlainQuantisedPose(s, 30.0f, false); }
void BM_PlainQuantisedFirstBackward(benchmark::State& s) { BM_PlainQuantisedPose(s, 30.0f, true); }
// At 15 keys a second a 1/30 s frame moves half a key, so forward play mostly stays on one pair of
// keys for two frames; at 30 it moves a whole key each frame.
void BM_PlainQuantisedSecondForward(benchmark::State& s) { BM_PlainQuantisedPose(s, 15.0f, false); }
void BM_PlainQuantisedSecondBackward(benchmark::State& s) { BM_PlainQuantisedPose(s, 15.0f, true); }
BENCHMARK(BM_PlainQuantisedFirstForward);
BENCHMARK(BM_PlainQuantisedFirstBackward);
BENCHMARK(BM_PlainQuantisedSecondForward);
BENCHMARK(BM_PlainQuantisedSecondBackward);

BENCHMARK(BM_FirstForwardSse2);
BENCHMARK(BM_FirstForwardScalar);
BENCHMARK(BM_FirstBackwardSse2);
BENCHMARK(BM_FirstBackwardScalar);
BENCHMARK(BM_SecondForwardSse2);
BENCHMARK(BM_SecondForwardScalar);
BENCHMARK(BM_SecondBackwardSse2);
BENCHMARK(BM_SecondBackwardScalar);

// ---- A float track of 1,000 keys -------------------------------------------------------------

constexpr int kTrackKeys = 1000;
// More queries than one key's worth of reuse, drawn beforehand so that no random numbers are made
// in the timed loops; the index wraps after 4,096.
constexpr int kTimes = 4096;

// Holds one set of keys in two forms, parallel arrays with packed codes and full sample records,
// together with the query times.
struct FloatTrack {
    std::vector<float> values, times;
    std::vector<uint8_t> codes;
    std::vector<KeyframedValueSample<float>> samples;
    std::vector<float> queries;

    FloatTrack() {
        // Fixed seeds let the two benchmarks, which each build their own FloatTrack, work on equal
        // keys and queries.
        RandomGenerator random(3, 1, 2, 3);
        // Must start at zero because the codes are ORed in.
        codes.assign(kTrackKeys / 4 + 1, 0);
        for (int i = 0; i < kTrackKeys; ++i) {
            const int mode = i % 5 == 4 ? eTangentSmooth : eTangentKnot;
            values.push_back(random.NextFloatRange(-10, 10));
            times.push_back(static_cast<float>(i) * kFrame);
            // Stores mode - 1 in two bits, lowest pair first, so a mode must lie in 1 to 4. Key 5
            // goes to byte 1, bits 2 and 3.
            codes[i / 4] |= static_cast<uint8_t>((mode - 1) << (2 * (i % 4)));
            KeyframedValueSample<float> sample;
            sample.mTime = times.back();
            sample.mValue = values.back();
            sample.mTangentMode = mode;
            samples.push_back(sample);
        }
        // A second pass, since each reciprocal needs the time of the following key. The last
        // sample has none and keeps its initial value.
        for (int i = 0; i + 1 < kTrackKeys; ++i)
            samples[i].mRecipTimeToNextSample = 1.0f / (times[i + 1] - times[i]);
        for (int i = 0; i < kTimes; ++i)
            queries.push_back(random.NextFloatRange(0.0f, times.back()));
    }
};

void BM_CompressedFloatTrack(benchmark::State& state) {
    // Static, so the keys are built once even when the library calls this function again with a
    // larger iteration count.
    static const FloatTrack track;
    // Points into the static track's vectors, which stay alive and unchanged while it is used.
    const CompressedTrackKeys<float> keys{track.values.data(), track.times.data(), track.codes.data(), kTrackKeys};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateCompressedTrack(keys, track.queries[i++ % kTimes]));
}
BENCHMARK(BM_CompressedFloatTrack);

void BM_KeyframedFloatTrack(benchmark::State& state) {
    static const FloatTrack track;
    size_t i = 0;
    // Takes the queries in the same order as the compressed run and bears the same index cost, so
    // the difference lies in the evaluation.
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateSamples(track.samples.data(), kTrackKeys, track.queries[i++ % kTimes]));
}
BENCHMARK(BM_KeyframedFloatTrack);

}  // namespace
