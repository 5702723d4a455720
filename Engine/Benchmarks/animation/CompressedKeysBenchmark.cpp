// Compressed keys: decoding a 100-joint skeleton pose of each generation, in forward playback
// (one frame of 1/30 s after another) and after a backward jump (every evaluation goes back
// in time), with the SSE2 code beside its scalar reference, in ns per evaluation and per
// joint; and a compressed float track of 1,000 keys beside the keyframed float track of the
// same keys, in ns per evaluation at random times.
#include <benchmark/benchmark.h>

#include <algorithm>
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

std::vector<uint8_t> FirstGenerationBlock() { return randomposeblocks::FirstGenerationBlock(kJoints); }
std::vector<uint8_t> SecondGenerationBlock() { return randomposeblocks::SecondGenerationBlock(kJoints); }

template <class Keys, class Ops>
void BM_Pose(benchmark::State& state, std::vector<uint8_t> (*makeBlock)(), bool backward) {
    const std::vector<uint8_t> block = makeBlock();
    Keys keys;
    if (!keys.Attach(block.data(), static_cast<uint32_t>(block.size()))) {
        state.SkipWithError("block refused");
        return;
    }
    ThreadRegistry::Initialize();
    if (!ThreadScratch::HasBlock())
        ThreadScratch::Create(8 << 20);
    ScratchMark mark;
    SkeletonPoseBuffer out;
    out.Init(&BenchSkeleton());
    if (!out.AllocateAll(mark)) {
        state.SkipWithError("no scratch for the pose record");
        return;
    }
    const std::vector<float> weights(static_cast<size_t>(out.mBoneSlotCount), 1.0f);
    Ptr<PlaybackController> controller(new PlaybackController());
    float time = 0.0f;
    for (auto _ : state) {
        keys.template ComputePose<Ops>(out, controller.Get(), time, weights.data());
        benchmark::DoNotOptimize(out.mValue.mpData);
        if (backward)
            time = time > 1.0f ? 0.1f : 1.9f;  // every evaluation goes back in time
        else
            time = time + kFrame > 1.95f ? 0.0f : time + kFrame;
    }
    state.counters["ns_per_joint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kJoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
constexpr int kTimes = 4096;

struct FloatTrack {
    std::vector<float> values, times;
    std::vector<uint8_t> codes;
    std::vector<KeyframedValueSample<float>> samples;
    std::vector<float> queries;

    FloatTrack() {
        RandomGenerator random(3, 1, 2, 3);
        codes.assign(kTrackKeys / 4 + 1, 0);
        for (int i = 0; i < kTrackKeys; ++i) {
            const int mode = i % 5 == 4 ? eTangentSmooth : eTangentKnot;
            values.push_back(random.NextFloatRange(-10, 10));
            times.push_back(static_cast<float>(i) * kFrame);
            codes[i / 4] |= static_cast<uint8_t>((mode - 1) << (2 * (i % 4)));
            KeyframedValueSample<float> sample;
            sample.mTime = times.back();
            sample.mValue = values.back();
            sample.mTangentMode = mode;
            samples.push_back(sample);
        }
        for (int i = 0; i + 1 < kTrackKeys; ++i)
            samples[i].mRecipTimeToNextSample = 1.0f / (times[i + 1] - times[i]);
        for (int i = 0; i < kTimes; ++i)
            queries.push_back(random.NextFloatRange(0.0f, times.back()));
    }
};

void BM_CompressedFloatTrack(benchmark::State& state) {
    static const FloatTrack track;
    const CompressedTrackKeys<float> keys{track.values.data(), track.times.data(), track.codes.data(), kTrackKeys};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateCompressedTrack(keys, track.queries[i++ % kTimes]));
}
BENCHMARK(BM_CompressedFloatTrack);

void BM_KeyframedFloatTrack(benchmark::State& state) {
    static const FloatTrack track;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateSamples(track.samples.data(), kTrackKeys, track.queries[i++ % kTimes]));
}
BENCHMARK(BM_KeyframedFloatTrack);

}  // namespace
