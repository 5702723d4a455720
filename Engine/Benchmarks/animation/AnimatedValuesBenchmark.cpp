// Keyframed float values through the meta stream: reading the two-key example track (62
// bytes) and a 10,000-key track with the direct read of the current layout, beside a plain
// loop that takes the same key records (time, interpolate flag, tangent mode, value) out of a
// byte buffer; and the rate of change of a 1,000-key track, beside the value at the same times.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "StreamServices.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/kinds/DataStreamMemory.h"

namespace {

bool EnsureEngine() {
    return EnsureStreamServicesAndTypes();
}

KeyframedValue<float> MakeTrack(int keys, int32_t mode) {
    KeyframedValue<float> track;
    track.mMaxVal = 1.0f;
    for (int i = 0; i < keys; ++i)
        track.AddSample(static_cast<float>(i), static_cast<float>(i % 7) * 0.25f, mode);
    return track;
}

// A whole stream image of the track, with its version table: the reader takes the direct path.
Ptr<DataStream> TrackImage(KeyframedValue<float>& track, uint64_t* pOutBytes) {
    Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("track.bench")));
    MetaStream stream;
    if (!stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams{}) ||
        Meta_SerializeFull(&stream, &track, GetTypeDescription<KeyframedValue<float>>()) != eMetaOp_Succeed)
        return nullptr;
    *pOutBytes = stream.Close();
    return target;
}

void BM_ReadKeyframedFloats(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    const int keys = static_cast<int>(state.range(0));
    KeyframedValue<float> source = MakeTrack(keys, eTangentKnot);
    uint64_t bytes = 0;
    Ptr<DataStream> image = TrackImage(source, &bytes);
    if (image == nullptr)
        return state.SkipWithError("write failed");
    MetaClassDescription* desc = GetTypeDescription<KeyframedValue<float>>();
    for (auto _ : state) {
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}))
            return state.SkipWithError("open failed");
        KeyframedValue<float> track;
        if (Meta_RunOperation(eMetaOperation_Serialize, &track, desc, nullptr, &stream) != eMetaOp_Succeed ||
            track.GetNumSamples() != keys)
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(track.mSamples.GetData());
    }
    state.SetItemsProcessed(state.iterations() * keys);
    state.counters["image bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadKeyframedFloats)->Arg(2)->Arg(10000);

// The peer: the same 13-byte key records copied out of a buffer into samples, with the
// reciprocal key gaps worked out as the reader does.
void BM_PlainLoopSameFloats(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    std::vector<unsigned char> buffer(static_cast<size_t>(keys) * 13);
    for (int i = 0; i < keys; ++i) {
        const float time = static_cast<float>(i);
        const float value = static_cast<float>(i % 7) * 0.25f;
        const int32_t mode = eTangentKnot;
        unsigned char* at = buffer.data() + static_cast<size_t>(i) * 13;
        std::memcpy(at, &time, 4);
        at[4] = '1';
        std::memcpy(at + 5, &mode, 4);
        std::memcpy(at + 9, &value, 4);
    }
    for (auto _ : state) {
        std::vector<KeyframedValueSample<float>> samples(static_cast<size_t>(keys));
        const unsigned char* at = buffer.data();
        for (KeyframedValueSample<float>& sample : samples) {
            std::memcpy(&sample.mTime, at, 4);
            sample.mbInterpolateToNextKey = at[4] == '1';
            std::memcpy(&sample.mTangentMode, at + 5, 4);
            std::memcpy(&sample.mValue, at + 9, 4);
            at += 13;
        }
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            const float gap = samples[i + 1].mTime - samples[i].mTime;
            samples[i].mRecipTimeToNextSample = gap > 1e-4f ? 1.0f / gap : 0.0f;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_PlainLoopSameFloats)->Arg(2)->Arg(10000);

template <bool kDerivative>
void EvaluateTrack(benchmark::State& state) {
    const int keys = 1000;
    KeyframedValue<float> track = MakeTrack(keys, static_cast<int32_t>(state.range(0)));
    ComputedValue<float> out;
    const float weight = 1.0f;
    float time = 0.0f;
    for (auto _ : state) {
        if constexpr (kDerivative)
            track.ComputeDerivativeValue(&out, nullptr, time, &weight);
        else
            track.ComputeValue(&out, nullptr, time, &weight);
        benchmark::DoNotOptimize(out.mValue);
        time += 0.37f;
        if (time > static_cast<float>(keys - 1))
            time -= static_cast<float>(keys - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Rate of change, knots (2) and smooth keys (3), beside the value at the same times.
void BM_DerivativeFloat(benchmark::State& state) { EvaluateTrack<true>(state); }
void BM_ValueFloatPeer(benchmark::State& state) { EvaluateTrack<false>(state); }
BENCHMARK(BM_DerivativeFloat)->Arg(eTangentKnot)->Arg(eTangentSmooth);
BENCHMARK(BM_ValueFloatPeer)->Arg(eTangentKnot)->Arg(eTangentSmooth);

}  // namespace
