/*
 * Checks the decoding of bit-packed phoneme keys against streams built by hand. ThreeTimes and
 * ThreeKeys pack one small track, a stream of key times and a stream of key values, which most
 * tests attach to a CompressedPhonemeKeys and evaluate at chosen times. The remaining tests cover
 * empty and cut-off streams, the stored form with its size prefixes, the generic track evaluation
 * and the type description. Expected values follow from the packed numbers, so changing a Put call
 * means changing the expectations too.
 */
#include <gtest/gtest.h>

#include <memory>

#include "animation/compressed/BitPacker.h"  // test helper
#include "animation/compressed/CompressedKeyTrackEvaluation.h"
#include "animation/compressed/StoredKeys.h"  // test helper
#include "containers/KeyframedSamples.h"
#include "script/runtime/PlaybackController.h"
#include "support/engine/ConsoleCapture.h"
#include "voice/CompressedPhonemeKeys.h"

namespace {

// Spacing of the packed key times: one frame at 30 per second.
constexpr float kStep = 1.0f / 30.0f;

// Key times 0, 1/30, 2/30: header W = 1, L = 2, Q = 1, scale index 5; one signed block of
// width 0 holding three keys.
BitPacker ThreeTimes() {
    BitPacker p;
    // Each Put takes a value and its width in bits. L is stored less one, so the second 1 means L
    // = 2; the final 3 is the key count, written in those two bits.
    p.Put(1, 3).Put(1, 3).Put(1, 4).Put(5, 3).Put(1, 1).Put(0, 1).Put(3, 2);
    return p;
}

// Three keys: field sizes 3/3/3/4, L = 2, P = 4.
//   block 1: widths fade-in 0, hold 2, fade-out 0, contribution 8; 2 keys; scale 0.5
//     key 0: "AA", hold q = 3 -> 0.5, contribution q = 255 -> 1.0
//     key 1: index 14 (outside the table), hold 0, contribution q = 0 -> 0
//   block 2: all widths 0; 1 key; scale 0.25
//     key 2: "Neutral" with the defaults {0.25, 0, 0.25, 1}
BitPacker ThreeKeys() {
    BitPacker p;
    // The key count 3 in 14 bits, the four field sizes, then L = 2 stored as 1, and P = 4 stored
    // as it is.
    p.Put(3, 14).Put(3, 3).Put(3, 3).Put(3, 3).Put(4, 3).Put(1, 3).Put(4, 3);
    // The widths of block 1 in 3, 3, 3 and 4 bits, as the header's field sizes say, then its key
    // count in L bits and its scale.
    p.Put(0, 3).Put(2, 3).Put(0, 3).Put(8, 4).Put(2, 2).PutFloat(0.5f);
    // Phoneme index in P bits, then only the fields of non-zero width. Hold is 3 of at most 3,
    // times the scale 0.5, giving 0.5; contribution is 255 of 255, giving 1.
    p.Put(0, 4).Put(3, 2).Put(255, 8);
    p.Put(14, 4).Put(0, 2).Put(0, 8);
    p.Put(0, 3).Put(0, 3).Put(0, 3).Put(0, 4).Put(1, 2).PutFloat(0.25f);
    // With all widths 0 the key is nothing but its phoneme index.
    p.Put(12, 4);
    return p;
}

PhonemeKey Key(const char* phoneme, float fadeIn, float hold, float fadeOut, float contribution) {
    PhonemeKey key;
    key.mPhoneme = Symbol(phoneme);
    key.mFadeInTime = fadeIn;
    key.mHoldTime = hold;
    key.mFadeOutTime = fadeOut;
    key.mTargetContribution = contribution;
    return key;
}

// Attach receives raw pointers into the packers. The tests declare the packers before the keys, so
// the bytes outlive the object that was given them.
void AttachKeys(CompressedPhonemeKeys& keys, const BitPacker& values, const BitPacker& times) {
    keys.Attach(values.bytes.data(), static_cast<uint32_t>(values.bytes.size()), times.bytes.data(),
                static_cast<uint32_t>(times.bytes.size()));
}

}  // namespace

TEST(CompressedPhonemeKeys, DecodesTheKeyAtOrBeforeTheTime) {
    const BitPacker values = ThreeKeys();
    const BitPacker times = ThreeTimes();
    CompressedPhonemeKeys keys;
    AttachKeys(keys, values, times);
    ASSERT_EQ(keys.GetKeyCount(), 3);

    // A fade of width 0 takes the block's scale, hence 0.5 for both fades here and 0.25 in the key
    // of block 2, where hold falls back to 0 and contribution to 1.
    const PhonemeKey aa = Key("AA", 0.5f, 0.5f, 0.5f, 1.0f);
    // An index outside the phoneme table decodes as "Default", while the key's other fields are
    // still read as usual.
    const PhonemeKey fallback = Key("Default", 0.5f, 0.0f, 0.5f, 0.0f);
    const PhonemeKey neutral = Key("Neutral", 0.25f, 0.0f, 0.25f, 1.0f);
    struct Case {
        float time;
        const PhonemeKey* expected;
    };
    // A time before the first key gives the first key, and one past the end gives the last. In
    // between the earlier key holds: 1.5 steps lies between keys 1 and 2 and gives key 1. The
    // order matters, as the last case must follow a later time to step backwards.
    const Case cases[] = {
        {-1.0f, &aa}, {0.0f, &aa}, {kStep * 0.5f, &aa}, {kStep * 1.5f, &fallback},
        {5.0f, &neutral}, {kStep * 0.25f, &aa},  // back in time: a restart
    };
    Ptr<PlaybackController> controller(new PlaybackController());
    // The same cases run without a controller and with one, so results must not depend on whether
    // playback state can be kept between calls.
    for (PlaybackController* pController : {static_cast<PlaybackController*>(nullptr), controller.Get()}) {
        for (const Case& c : cases) {
            ComputedValue<PhonemeKey> out;
            const float weight = 0.75f;
            keys.ComputeValue(&out, pController, c.time, &weight);
            EXPECT_EQ(out.mValue, *c.expected) << "time " << c.time;
            // The weight passes through unchanged; even the key whose own target contribution is 0
            // reports 0.75 here.
            EXPECT_EQ(out.mContribution, 0.75f);
        }
    }
    // Six evaluations with the controller leave one data object on it, so the state is reused and
    // not added per call.
    EXPECT_EQ(controller->GetObjDataCount(), 1);
    controller = nullptr;
    PlaybackController::StopAll();

    // Additive: the key goes to the additive value with contribution 0.
    keys.mFlags |= eAdditive;
    ComputedValue<PhonemeKey> out;
    const float weight = 0.75f;
    keys.ComputeValue(&out, nullptr, 5.0f, &weight);
    // The same time gave the neutral key as mValue above; with the flag set, mValue keeps its
    // default.
    EXPECT_EQ(out.mAdditiveValue, neutral);
    EXPECT_EQ(out.mValue, PhonemeKey());
    EXPECT_EQ(out.mContribution, 0.0f);
}

TEST(CompressedPhonemeKeys, GetKeysReportsEveryKey) {
    const BitPacker values = ThreeKeys();
    const BitPacker times = ThreeTimes();
    CompressedPhonemeKeys keys;
    AttachKeys(keys, values, times);
    float keyTimes[3] = {};
    int modes[3] = {};
    PhonemeKey keyValues[3];
    // With null outputs the call just returns the count, which lets a caller size its arrays
    // first.
    EXPECT_EQ(keys.GetKeys(nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(keys.GetKeys(keyTimes, modes, keyValues), 3);
    for (int i = 0; i < 3; ++i) {
        // Reported times sit 1e-6 after the nominal ones, and the tolerance of 1e-7 is tight
        // enough to check that offset: key 1 is expected near 0.033334, not 0.033333.
        EXPECT_NEAR(keyTimes[i], kStep * static_cast<float>(i) + 1e-6f, 1e-7f);
        EXPECT_EQ(modes[i], eTangentFlat);
    }
    EXPECT_EQ(keyValues[0].mPhoneme, Symbol("AA"));
    EXPECT_EQ(keyValues[1].mPhoneme, Symbol("Default"));
    EXPECT_EQ(keyValues[2].mPhoneme, Symbol("Neutral"));
}

TEST(CompressedPhonemeKeys, EmptyAndDamagedStreams) {
    { // No keys: the default key with contribution 0.
      CompressedPhonemeKeys keys;
      ComputedValue<PhonemeKey> out;
      // Preset to 1 so that the 0 expected below proves ComputeValue wrote it.
      out.mContribution = 1.0f;
      const float weight = 1.0f;
      keys.ComputeValue(&out, nullptr, 0.0f, &weight);
      EXPECT_EQ(out.mValue, PhonemeKey());
      EXPECT_EQ(out.mContribution, 0.0f); }
    { // The last block is cut short: the key before it is held, with a message.
      BitPacker values = ThreeKeys();
      values.bytes.erase(values.bytes.end() - 3, values.bytes.end());
      const BitPacker times = ThreeTimes();
      CompressedPhonemeKeys keys;
      AttachKeys(keys, values, times);
      // Capturing starts after AttachKeys, so the message must come from evaluating; attaching the
      // shortened stream is not what reports it.
      ConsoleCapture console;
      ComputedValue<PhonemeKey> out;
      const float weight = 1.0f;
      keys.ComputeValue(&out, nullptr, 5.0f, &weight);
      // Time 5.0 would give key 2, "Neutral", from the whole stream; key 1 is the last one that
      // can still be read.
      EXPECT_EQ(out.mValue.mPhoneme, Symbol("Default"));
      EXPECT_TRUE(console.Contains("ends inside key 2")); }
    { // A header cut short: no keys.
      // Two bytes are 16 bits, while ThreeKeys spends 14 + 6 * 3 = 32 bits on its header.
      const uint8_t bytes[2] = {3, 0};
      const BitPacker times = ThreeTimes();
      CompressedPhonemeKeys keys;
      // Created before Attach, because here it is attaching that reports the damage.
      ConsoleCapture console;
      keys.Attach(bytes, 2, times.bytes.data(), static_cast<uint32_t>(times.bytes.size()));
      EXPECT_EQ(keys.GetKeyCount(), 0);
      EXPECT_TRUE(console.Contains("header is cut short")); }
}

TEST(CompressedPhonemeKeys, PhonemeTracksHoldTheLeftKeyOrAnswerTheDefault) {
    const PhonemeKey keyValues[2] = {Key("AA", 0, 0, 0, 1), Key("EE", 0, 0, 0, 1)};
    const float keyTimes[2] = {0.0f, 1.0f};
    // Two bits per key, lowest first: 0x5 is 01 01, knot for both keys, and 0x7 is 11 for the
    // first and 01 for the second.
    const uint8_t knots[1] = {0x5};  // knot, knot
    const uint8_t flatThenKnot[1] = {0x7};
    // At 0.9 the right key is nearer, yet the left one is returned: phoneme keys are held, not
    // blended or rounded.
    EXPECT_EQ(EvaluateCompressedTrack(CompressedTrackKeys<PhonemeKey>{keyValues, keyTimes, knots, 2}, 0.9f),
              keyValues[0]);
    // When the left key is not a knot there is no way to interpolate phonemes, so the answer is a
    // default key.
    EXPECT_EQ(EvaluateCompressedTrack(CompressedTrackKeys<PhonemeKey>{keyValues, keyTimes, flatThenKnot, 2}, 0.5f),
              PhonemeKey());
}

TEST(CompressedPhonemeKeys, ReadsTheStoredFormWithLongAndShortSizes) {
    const BitPacker values = ThreeKeys();
    const BitPacker times = ThreeTimes();
    StoredKeys stored;
    // A first byte of 255 announces a 16-bit size. The values use this long form although they
    // would fit the short one, and the times use the single byte, so one read covers both.
    stored.Put(uint8_t{255}).Put(static_cast<uint16_t>(values.bytes.size())).Append(values.bytes);
    stored.Put(static_cast<uint8_t>(times.bytes.size())).Append(times.bytes);
    std::vector<uint8_t> keyData(64);
    CompressedPhonemeKeys keys;
    int32_t used = 0;
    ASSERT_EQ(ReadStoredKeys(keys, stored.bytes, keyData, &used), 1);
    // Each stream is rounded up to a multiple of 4 on its own before the two are added: sizes 5
    // and 3 would use 8 + 4 = 12 bytes.
    EXPECT_EQ(used, static_cast<int32_t>(((values.bytes.size() + 3) & ~size_t{3}) + ((times.bytes.size() + 3) & ~size_t{3})));
    EXPECT_EQ(keys.GetKeyCount(), 3);
    ComputedValue<PhonemeKey> out;
    const float weight = 1.0f;
    keys.ComputeValue(&out, nullptr, 5.0f, &weight);
    EXPECT_EQ(out.mValue.mPhoneme, Symbol("Neutral"));
}

TEST(CompressedPhonemeKeys, DescribedByItsBaseAndMadeEmpty) {
    MetaClassDescription* type = GetTypeDescription<CompressedPhonemeKeys>();
    EXPECT_EQ(type->GetCleanTypeName(), "CompressedPhonemeKeys");
    ASSERT_NE(type->mpFirstMember, nullptr);
    EXPECT_STREQ(type->mpFirstMember->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(type->mpFirstMember->mFlags, uint32_t(kMetaMember_BaseClass));
    // The base class is the only described member and no operations are listed, so the packed
    // streams do not appear as members.
    EXPECT_EQ(type->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(type->mpFirstOperation, nullptr);
    // CreateObject returns an untyped pointer to a new object, which the unique_ptr takes over and
    // deletes.
    std::unique_ptr<CompressedPhonemeKeys> keys(static_cast<CompressedPhonemeKeys*>(type->CreateObject()));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetDescription(), type);
    EXPECT_EQ(keys->GetKeyCount(), 0);
    EXPECT_EQ(keys->GetKeys(nullptr, nullptr, nullptr), 0);
    ComputedValue<PhonemeKey> out;
    out.mContribution = 1.0f;
    const float weight = 1.0f;
    keys->ComputeValue(&out, nullptr, 0.5f, &weight);
    // An object made through its description behaves like an empty track: the preset contribution
    // of 1 falls to 0.
    EXPECT_EQ(out.mContribution, 0.0f);
}
