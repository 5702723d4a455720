// Reading a track of 1,000 float keys from a meta stream in memory: the compressed key track
// (values, times and tangent codes carved from the animation's key data) beside its peer, the
// same keys as a keyframed value read through its type's stored form (one key record each).
// Each run opens the stream and reads the one track; nanoseconds per key.
#include <benchmark/benchmark.h>

#include <vector>

#include "animation/tracks/CompressedKeys.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "core/memory/AsyncHeap.h"
#include "core/memory/KVAllocator.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "StreamServices.h"

namespace {

// The count must fit the 16 bits in which CompressedImage writes it.
constexpr int kKeys = 1000;

bool EnsureEngine() {
    return EnsureStreamServicesAndTypes();
}

// A stream holding what `write` writes.
template <class Write>
Ptr<DataStream> Image(Write write) {
    Ptr<DataStream> target = DataStreamMemory::Create(ResourceAddress(Symbol("track.bench")));
    MetaStream stream;
    if (!stream.OpenOnStream(target, eMetaStream_Write, MetaStreamOpenParams{}))
        return nullptr;
    write(stream);
    // Closed before the image is handed back, so the benchmarks open a stream whose writer has
    // finished.
    stream.Close();
    return target;
}

// Writes the order that SerializeIn reads back: a 16-bit count, a value and a time for each key in
// turn, then the packed codes in one run.
Ptr<DataStream> CompressedImage() {
    return Image([](MetaStream& stream) {
        uint16_t count = kKeys;
        stream.SerializeUInt16(&count);
        for (int i = 0; i < kKeys; ++i) {
            float value = static_cast<float>(i) * 0.5f;
            float time = static_cast<float>(i) / 30.0f;
            stream.SerializeFloat(&value);
            stream.SerializeFloat(&time);
        }
        // Four codes share a byte, so the size rounds up: (1000 + 3) / 4 = 250. 0x55 is 01 01 01
        // 01 in binary, which gives each key the code 1.
        std::vector<uint8_t> codes((kKeys + 3) / 4, 0x55);
        stream.SerializeBytes(codes.data(), static_cast<uint32_t>(codes.size()));
    });
}

// Times and values match CompressedImage, so key 3 is 1.5 at 0.1 s in both.
Ptr<DataStream> KeyframedImage() {
    KeyframedValue<float> track;
    for (int i = 0; i < kKeys; ++i)
        track.AddSample(static_cast<float>(i) / 30.0f, static_cast<float>(i) * 0.5f, eTangentKnot);
    return Image([&track](MetaStream& stream) {
        Meta_RunOperation(eMetaOperation_Serialize, &track, GetTypeDescription<KeyframedValue<float>>(), nullptr, &stream);
    });
}

void BM_ReadCompressedTrack(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Ptr<DataStream> image = CompressedImage();
    // Four bytes a value and four a time make 8,000; the 256 on top leaves room for the 250 code
    // bytes. That part does not grow with kKeys: 1,025 keys would need 257.
    std::vector<uint8_t> keyData(4 * kKeys + 4 * kKeys + 256);
    for (auto _ : state) {
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}))
            return state.SkipWithError("open failed");
        // A new context each pass starts again at the front of the same buffer, so keyData is
        // allocated once, outside the timed loop.
        AnimationValueSerializeContext context;
        context.mpStream = &stream;
        context.mpBase = keyData.data();
        context.mSize = static_cast<int32_t>(keyData.size());
        CompressedKeys<float> track;
        // The result is checked against the 250 code bytes; any other number ends the benchmark
        // with an error instead of a time.
        if (track.SerializeIn(context) != (kKeys + 3) / 4)
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(track.mpValues);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ReadCompressedTrack);

void BM_ReadKeyframedTrackPeer(benchmark::State& state) {
    if (!EnsureEngine())
        return state.SkipWithError("engine set-up failed");
    Ptr<DataStream> image = KeyframedImage();
    for (auto _ : state) {
        MetaStream stream;
        if (!stream.OpenOnStream(image, eMetaStream_Read, MetaStreamOpenParams{}))
            return state.SkipWithError("open failed");
        // Built anew each pass, so the track's construction and destruction are timed with the
        // read.
        KeyframedValue<float> track;
        if (Meta_RunOperation(eMetaOperation_Serialize, &track, GetTypeDescription<KeyframedValue<float>>(), nullptr,
                              &stream) != eMetaOp_Succeed ||
            track.GetNumSamples() != kKeys)
            return state.SkipWithError("read failed");
        benchmark::DoNotOptimize(track.mSamples.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_ReadKeyframedTrackPeer);

}  // namespace
