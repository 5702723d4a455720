// Keyframed unsigned 64-bit values (the keyed agent names of targeted blocking): evaluation
// through ComputeValue, the preparation of read samples, and the stored form against bytes
// written by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedStoredForm.h"
#include "meta/MemoryStorage.h"
#include "meta/registration/MetaRegistration.h"

namespace keyframed_value_64_test {

using namespace metatest;
using namespace keyedtest;

namespace {

constexpr int K = eTangentKnot, S = eTangentStepped, F = eTangentFlat;

struct Key {
    float time;
    uint64_t value;
    int mode;
};

KeyframedValue<uint64_t> Track(const std::vector<Key>& keys) {
    KeyframedValue<uint64_t> track;
    for (const Key& key : keys)
        track.AddSample(key.time, key.value, key.mode);
    return track;
}

class KeyframedValue64 : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

}  // namespace

TEST_F(KeyframedValue64, ValuesAtTimes) {
    constexpr uint64_t kTop = 1ull << 63;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        float time;
        uint64_t expected;
    };
    const Case cases[] = {
        {"stepped, between", {{0, 5, S}, {1, 9, S}}, 0.5f, 5},
        {"stepped, on the last key", {{0, 5, S}, {1, 9, S}}, 1.0f, 9},
        {"stepped, after the last key", {{0, 5, S}, {1, 9, S}}, 3.0f, 9},
        {"stepped, before the first key", {{0, 5, S}, {1, 9, S}}, -1.0f, 5},
        {"knots, a float-rounded midpoint", {{0, 0, K}, {1, 1ull << 40, K}}, 0.5f, 1ull << 39},
        {"knot into stepped is linear", {{0, 0, K}, {1, 100, S}}, 0.25f, 25},
        // Names are codes with any top bit: stepped keys give them back exactly.
        {"stepped, top bit set", {{0, kTop + 12345, S}, {1, 1, S}}, 0.5f, kTop + 12345},
        {"one key", {{2, kTop | 7, K}}, 0.0f, kTop | 7},
        // The curve through equal flat keys stays on them.
        {"flat keys", {{0, 40, F}, {1, 40, F}}, 0.5f, 40},
    };
    for (const Case& c : cases) {
        KeyframedValue<uint64_t> track = Track(c.keys);
        ComputedValue<uint64_t> out;
        const float weight = 0.5f;
        track.ComputeValue(&out, nullptr, c.time, &weight);
        EXPECT_EQ(out.mValue, c.expected) << c.what;
        EXPECT_EQ(out.mContribution, 0.5f) << c.what;
    }
    { // No keys: 0 with no weight.
        KeyframedValue<uint64_t> empty;
        ComputedValue<uint64_t> out;
        out.mValue = 3;
        const float weight = 1.0f;
        empty.ComputeValue(&out, nullptr, 0.0f, &weight);
        EXPECT_EQ(out.mValue, 0u);
        EXPECT_EQ(out.mContribution, 0.0f);
    }
    { // Additive: the additive value, unscaled by the weight, and contribution 0.
        KeyframedValue<uint64_t> track = Track({{0, 77, S}});
        track.mFlags = eAdditive;
        ComputedValue<uint64_t> out;
        const float weight = 0.25f;
        track.ComputeValue(&out, nullptr, 0.0f, &weight);
        EXPECT_EQ(out.mAdditiveValue, 77u);
        EXPECT_EQ(out.mContribution, 0.0f);
    }
}

// Two keys, 0 s (stepped, value 2^63 + 5) and 0.5 s (knot, 9), named "names", flags 0.
TEST_F(KeyframedValue64, StoredFormBothWays) {
    const uint64_t first = (1ull << 63) + 5;
    const Bytes expected = ByteWriter()
                               .U32(0x14).U32(0x10).U64(Symbol("names").GetCRC()).I32(0)  // base blocks, name, flags
                               .U64(0).U64(~0ull)                                         // mMinVal, mMaxVal
                               .U32(4 + 4 + 2 * 17).I32(2)                                // sample block, count
                               .F32(0.0f).U8('1').I32(S).U64(first)                      // time, interpolate, mode, value
                               .F32(0.5f).U8('1').I32(K).U64(9)
                               .Get();
    KeyframedValue<uint64_t> value;
    value.mName = Symbol("names");
    value.mMaxVal = ~0ull;
    value.AddSample(0.0f, first, S);
    value.AddSample(0.5f, 9, K);
    const Written written = Write(value);
    EXPECT_EQ(written.main, expected);

    // Read by the current layout, then member by member (no version entry): the same value.
    for (const std::vector<MetaVersionInfo>& entries : {DirectEntries<uint64_t>(), std::vector<MetaVersionInfo>()}) {
        KeyframedValue<uint64_t> read;
        ASSERT_EQ(Read(read, expected, entries), eMetaOp_Succeed) << entries.size();
        EXPECT_EQ(read.mName, Symbol("names"));
        EXPECT_EQ(read.mMaxVal, ~0ull);
        ASSERT_EQ(read.GetNumSamples(), 2);
        EXPECT_EQ(read.mSamples[0].mValue, first);
        EXPECT_EQ(read.mSamples[0].mTangentMode, S);
        EXPECT_FLOAT_EQ(read.mSamples[0].mRecipTimeToNextSample, 2.0f);
        EXPECT_EQ(read.mSamples[1].mValue, 9u);
        EXPECT_EQ(read.mSamples[1].mRecipTimeToNextSample, 1.0f);
    }
}

// Samples read member by member are prepared: an unknown mode follows the interpolate flag,
// and keys closer than 1e-4 s have no reciprocal gap.
TEST_F(KeyframedValue64, ReadSamplesArePrepared) {
    const Bytes main = ByteWriter()
                           .U32(0x14).U32(0x10).U64(0).I32(0).U64(0).U64(0)
                           .U32(4 + 4 + 3 * 17).I32(3)
                           .F32(0.0f).U8('0').I32(eTangentUnknown).U64(1)
                           .F32(0.00005f).U8('1').I32(eTangentUnknown).U64(2)
                           .F32(1.0f).U8('1').I32(S).U64(3)
                           .Get();
    KeyframedValue<uint64_t> read;
    ASSERT_EQ(Read(read, main, {}), eMetaOp_Succeed);
    ASSERT_EQ(read.GetNumSamples(), 3);
    EXPECT_EQ(read.mSamples[0].mTangentMode, S);
    EXPECT_EQ(read.mSamples[1].mTangentMode, K);
    EXPECT_EQ(read.mSamples[0].mRecipTimeToNextSample, 0.0f);
    EXPECT_FLOAT_EQ(read.mSamples[1].mRecipTimeToNextSample, 1.0f / (1.0f - 0.00005f));
}

}  // namespace keyframed_value_64_test
