// Compressed keys: decoding a 100-joint skeleton pose of each generation, in forward playback
// (one frame of 1/30 s after another) and after a backward jump (every evaluation restarts
// the decoder), with the SSE2 code beside its scalar reference, in ns per evaluation and per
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
#include "core/math/RandomGenerator.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "script/PlaybackController.h"

namespace {

constexpr int kJoints = 100;
constexpr float kFrame = 1.0f / 30.0f;

// Appends the value's raw bytes in the machine's own order and without padding, so the order of
// the Put calls is the layout of the block.
template <class T>
void Put(std::vector<uint8_t>& bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof raw);
    bytes.insert(bytes.end(), raw, raw + sizeof raw);
}

// Both the skeleton and the blocks take their names from here, so the name CRCs written in a block
// match the skeleton's joints.
Symbol JointName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "joint%d", i);
    return Symbol(name);
}

const Skeleton& BenchSkeleton() {
    // Built on first use, shared by the pose benchmarks and never freed, so its setup is outside
    // every timed loop.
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

void PutRandomWords(std::vector<uint8_t>& bytes, size_t words, RandomGenerator& random) {
    for (size_t i = 0; i < words; ++i)
        Put(bytes, random.NextUInt32());
}

// First generation: 60 samples over 2 s, a full sample followed by 9 deltas, six times.
std::vector<uint8_t> FirstGenerationBlock() {
    // The fixed seed gives every run the same block, so the SSE2 and the scalar code decode
    // identical data.
    RandomGenerator random(7, 1, 2, 3);
    std::vector<uint8_t> block;
    for (int v = 0; v < 6; ++v) {
        const float range = v % 2 == 0 ? -0.01f : 0.02f;  // minimum, range alternate
        // Writes 24 floats: v = 0 and 2 hold four minimums of -0.01, v = 1 and 3 four ranges of
        // 0.02, and the last two groups -1 and 2, which span -1 to 1.
        for (int c = 0; c < 4; ++c)
            Put(block, v >= 4 ? (v == 4 ? -1.0f : 2.0f) : range);
    }
    const int32_t samples = 60, full = 6;
    Put(block, int32_t{kJoints});
    Put(block, samples);
    Put(block, full);
    Put(block, int32_t{full + 1});
    block.resize(block.size() + 16);
    for (int i = 0; i < kJoints; ++i)
        Put(block, JointName(i).GetCRC());
    // Four random words per joint for each full sample, 6 * 4 * 100 = 2,400, then two per joint
    // for each delta sample, 54 * 2 * 100 = 10,800.
    PutRandomWords(block, static_cast<size_t>(full) * 4 * kJoints, random);
    PutRandomWords(block, static_cast<size_t>(samples - full) * 2 * kJoints, random);
    for (int s = 0; s < samples; ++s)
        Put(block, static_cast<float>(s) * kFrame);
    Put(block, int32_t{0});
    // Nine deltas follow each of the 6 full samples: 6 + 6 * 9 = 60, which must agree with the
    // sample count written above.
    for (int i = 0; i < full; ++i)
        Put(block, int32_t{9});
    return block;
}

// Second generation: per track, translation and rotation keys every 1/15 s over 2 s; the
// first key of each is absolute, the rest deltas.
std::vector<uint8_t> SecondGenerationBlock() {
    RandomGenerator random(11, 1, 2, 3);
    constexpr int kKeysPerTrack = 31;
    struct Due {
        float when;
        uint32_t record;
    };
    std::vector<Due> records;
    size_t absolute = 0, deltas = 0;
    for (uint32_t track = 0; track < kJoints; ++track) {
        for (uint32_t rotation = 0; rotation < 2; ++rotation) {
            for (int k = 0; k < kKeysPerTrack; ++k) {
                // Key time as a 16-bit fraction of the clip: k = 0 gives 0, k = 15 gives 32767 and
                // k = 30 gives 65535.
                const uint32_t q = static_cast<uint32_t>(k) * 65535u / (kKeysPerTrack - 1);
                const bool delta = k > 0;
                (delta ? deltas : absolute) += 1;
                // A key is due at the time of the key before it, since a decoder needs it from
                // there on to interpolate. The first key gets -1 and the second 0, so all first
                // keys sort ahead of the deltas.
                const float when = k == 0 ? -1.0f : static_cast<float>(k - 1) / (kKeysPerTrack - 1);
                // Bits 0-15 hold the time, 16-29 the track, bit 30 marks rotation and bit 31 a
                // delta. Track 5's second rotation key has q = 2184 and both top bits set.
                records.push_back({when, q | (track << 16) | (rotation << 30) | (delta ? 1u << 31 : 0u)});
            }
        }
    }
    // Stability matters because many keys share a due time: ties stay in track order, with
    // translation before rotation.
    std::stable_sort(records.begin(), records.end(), [](const Due& a, const Due& b) { return a.when < b.when; });
    // Each kind takes a new batch every four values; size the value area for all of them.
    const uint64_t valueBytes = 2 * (32 * ((absolute / 2 + 3) / 4) + 16 * ((deltas / 2 + 3) / 4)) + 64;
    std::vector<uint8_t> block;
    // Six groups of three floats, alternately minimums of -0.01 and ranges of 0.02.
    for (int v = 0; v < 18; ++v)
        Put(block, v % 6 < 3 ? -0.01f : 0.02f);
    Put(block, 2.0f);
    Put(block, static_cast<uint16_t>(kJoints));
    Put(block, uint16_t{0});
    Put(block, valueBytes);
    block.resize(block.size() + 8);
    // With 200 absolute and 6,000 delta keys, valueBytes is 2 * (32 * 25 + 16 * 750) + 64 =
    // 25,664, so 6,416 words fill the area exactly.
    PutRandomWords(block, valueBytes / 4, random);
    for (int i = 0; i < kJoints; ++i)
        Put(block, JointName(i).GetCRC());
    for (const Due& due : records)
        Put(block, due.record);
    return block;
}

// Times one decoder (Keys) with one arithmetic (Ops) over a block. Attaching, scratch memory and
// the pose buffer are set up before the loop, so an iteration costs one ComputePose and the step
// to the next time.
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
    // The pose record is allocated under this mark, which is declared before the buffer and so is
    // destroyed after it.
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
        // The jumping case starts at 0 and then swings between 1.9 and 0.1. The forward case adds
        // a frame each time and wraps to 0 before passing 1.95, which keeps it inside the 2 s
        // clip.
        if (backward)
            time = time > 1.0f ? 0.1f : 1.9f;  // every evaluation goes back in time
        else
            time = time + kFrame > 1.95f ? 0.0f : time + kFrame;
    }
    // The inverted rate is the elapsed time divided by iterations times 100 joints.
    state.counters["ns_per_joint"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kJoints,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Drops this function's own reference before the controllers are stopped.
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
// Queries are drawn ahead and cycled through, so random number generation stays out of the
// measured time.
constexpr int kTimes = 4096;

// The same keys in two forms: parallel arrays with packed tangent codes for the compressed track,
// and an array of samples for the keyframed one.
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
            // Four keys share a byte, two bits each, holding the mode less one. Key 6 goes to bits
            // 4-5 of codes[1]; the OR relies on the bytes starting at zero.
            codes[i / 4] |= static_cast<uint8_t>((mode - 1) << (2 * (i % 4)));
            KeyframedValueSample<float> sample;
            sample.mTime = times.back();
            sample.mValue = values.back();
            sample.mTangentMode = mode;
            samples.push_back(sample);
        }
        // Stops one short because the last key has no next key to measure to.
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
    // A separate instance from the other benchmark's, but built from the same seed, so both see
    // equal keys and equal query times.
    static const FloatTrack track;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateSamples(track.samples.data(), kTrackKeys, track.queries[i++ % kTimes]));
}
BENCHMARK(BM_KeyframedFloatTrack);

}  // namespace
