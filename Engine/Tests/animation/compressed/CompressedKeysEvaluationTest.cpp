#include <gtest/gtest.h>

#include "animation/compressed/BitPacker.h"  // test helper
#include "animation/compressed/CompressedKeys.h"
#include "animation/compressed/CompressedKeysEvaluation.h"
#include "script/runtime/PlaybackController.h"

namespace compressed_keys_evaluation_test {

namespace {

constexpr float kStep = 1.0f / 30.0f;

// Keys every 1/30 s from 0: header W = 1, L = 3, Q = 1, scale index 5; one signed block of
// width 0 holding 4 keys.
BitPacker EveryThirtieth() {
    BitPacker p;
    p.Put(1, 3).Put(2, 3).Put(1, 4).Put(5, 3);
    p.Put(1, 1).Put(0, 1).Put(4, 3);
    return p;
}

// The four Vector3 keys (1, 0, -1), (0, 0, 0), (-1, 0, 1), (-2, 0, 2) in two blocks of two;
// tangent codes either all `initial` or, when present, `first` and `second` per block.
BitPacker VectorKeys(uint32_t initial, bool present, uint32_t first, uint32_t second) {
    BitPacker p;
    p.Put(4, 14).Put(3, 3).Put(3, 3).Put(3, 3).Put(4, 4).Put(5, 4).Put(1, 3);
    p.Put(initial, 2).Put(present ? 1 : 0, 1);
    p.Put(0, 1).Put(2, 3).Put(0, 3).Put(1, 3).Put(2, 2).Put(15, 4);
    if (present)
        p.Put(first, 2);
    p.Put(3, 2).Put(0, 1).Put(0, 2).Put(1, 1);
    p.Put(1, 1).Put(0, 3).Put(0, 3).Put(0, 3).Put(2, 2);
    if (present)
        p.Put(second, 2);
    return p;
}

struct Track {
    BitPacker timeBits = EveryThirtieth();
    BitPacker valueBits;
    CompressedKeyTimes times;
    CompressedValueDecoder values;

    explicit Track(BitPacker v) : valueBits(std::move(v)) {
        times.Attach(timeBits.bytes.data(), static_cast<uint32_t>(timeBits.bytes.size()));
        BitBuffer stream;
        stream.Attach(valueBits.bytes.data(), static_cast<uint32_t>(valueBits.bytes.size()));
        values.Attach(stream, CompressedValueLayout::kVector3);
    }
    Vector3 At(float time) {
        return compressed_keys::EvaluateCompressedKeys<Vector3>(times, values, time);
    }
};

void ExpectVector(const Vector3& v, float x, float z, float time) {
    EXPECT_NEAR(v.x, x, 1e-4f) << time;
    EXPECT_NEAR(v.y, 0.0f, 1e-6f) << time;
    EXPECT_NEAR(v.z, z, 1e-4f) << time;
}

}  // namespace

TEST(CompressedKeysEvaluation, KnotKeysBlendLinearlyForwardsAndBackwards) {
    Track track(VectorKeys(1, false, 0, 0));
    struct Case {
        float time, x;
    };
    const Case cases[] = {
        {0.5f * kStep, 0.5f}, {1.5f * kStep, -0.5f}, {2.75f * kStep, -1.75f},
        {0.25f * kStep, 0.75f},  // earlier: both decoders restart
        {-1.0f, 1.0f},           // before the first key: the first key
        {2.0f, -2.0f},           // after the last key: the last key
        {1.25f * kStep, -0.25f},
    };
    for (const Case& c : cases) {
        ExpectVector(track.At(c.time), c.x, -c.x, c.time);
        Track fresh(VectorKeys(1, false, 0, 0));
        ExpectVector(fresh.At(c.time), c.x, -c.x, c.time);
    }
}

TEST(CompressedKeysEvaluation, SteppedKeysHold) {
    Track track(VectorKeys(0, false, 0, 0));
    ExpectVector(track.At(0.9f * kStep), 1.0f, -1.0f, 0.9f * kStep);
    ExpectVector(track.At(2.5f * kStep), -1.0f, 1.0f, 2.5f * kStep);
}

TEST(CompressedKeysEvaluation, SmoothAndFlatKeysFollowTheCurve) {
    // Key 1 smooth, key 2 flat: P0 = key 0, P1 = key 1, P2 = key 2, P3 = key 1. The uniform
    // Catmull-Rom segment at 0.5 of x over (1, 0, -1, 0) is -0.625.
    Track track(VectorKeys(1, true, 2, 3));
    ExpectVector(track.At(1.5f * kStep), -0.625f, 0.625f, 1.5f * kStep);
    ExpectVector(track.At(1.0f * kStep + 1e-6f), 0.0f, 0.0f, kStep);
}

TEST(CompressedKeysEvaluation, KeysObjectsDecodePerController) {
    const BitPacker timeBits = EveryThirtieth();
    const BitPacker valueBits = VectorKeys(1, false, 0, 0);
    CompressedVector3Keys2 keys;
    keys.Attach(valueBits.bytes.data(), static_cast<uint32_t>(valueBits.bytes.size()), timeBits.bytes.data(),
                static_cast<uint32_t>(timeBits.bytes.size()));
    Ptr<PlaybackController> early(new PlaybackController());
    Ptr<PlaybackController> late(new PlaybackController());
    const float weight = 1.0f;
    for (int frame = 0; frame < 3; ++frame) {
        const float lateTime = (2.5f + 0.1f * static_cast<float>(frame)) * kStep;
        ComputedValue<Vector3> outEarly, outLate, outAlone;
        keys.ComputeValue(&outLate, late.Get(), lateTime, &weight);
        keys.ComputeValue(&outEarly, early.Get(), 0.0f, &weight);  // exactly the first key
        keys.ComputeValue(&outAlone, nullptr, lateTime, &weight);
        ExpectVector(outEarly.mValue, 1.0f, -1.0f, 0.0f);
        ExpectVector(outLate.mValue, 1.0f - lateTime / kStep, lateTime / kStep - 1.0f, lateTime);
        ExpectVector(outAlone.mValue, 1.0f - lateTime / kStep, lateTime / kStep - 1.0f, lateTime);
    }
    EXPECT_EQ(early->GetObjDataCount(), 1);
    early = nullptr;
    late = nullptr;
    PlaybackController::StopAll();
}

}  // namespace compressed_keys_evaluation_test
