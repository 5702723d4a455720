/*
 * Checks the phoneme key, the value lip-sync tracks are made of, from its defaults and stored
 * bytes to its behaviour in a mixer. One rule runs through the tests: a key is never blended, so
 * interpolation and mixing answer with an existing key or the default one. The operations are
 * reached through the key's type description, so the tests cover its registration along with the
 * functions. Registration is shared by the whole process, which is why its order is checked in a
 * process of its own.
 */
#include <gtest/gtest.h>

#include "containers/ComputedValue.h"

#include <limits>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/KeyframedStoredForm.h"
#include "animation/values/interface/SingleValue.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/RegistrationOrderCheck.h"
#include "meta/registration/MetaRegistration.h"
#include "support/engine/ConsoleCapture.h"
#include "voice/CompressedPhonemeKeys.h"
#include "voice/LanguageRes.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceAnimatedValueTypes.h"

namespace phoneme_key_test {

TEST(PhonemeKey, DefaultKeyAndItsTrack) {
    const PhonemeKey neutral;
    EXPECT_EQ(neutral.mPhoneme, Symbol("Neutral"));
    EXPECT_EQ(neutral.mFadeInTime, 0.0f);
    EXPECT_EQ(neutral.mHoldTime, 0.0f);
    EXPECT_EQ(neutral.mFadeOutTime, 0.0f);
    EXPECT_EQ(neutral.mTargetContribution, 1.0f);

    PhonemeKey aa;
    aa.mPhoneme = Symbol("AA");
    aa.mHoldTime = 0.2f;
    PhonemeKey oo;
    oo.mPhoneme = Symbol("OO");
    // Blends keep the first key; curves answer the default key.
    EXPECT_EQ(Lerp(aa, oo, 0.9f), aa);
    // A factor beyond 1 makes no difference either, since the factor plays no part in the choice.
    EXPECT_EQ(Lerp(oo, aa, 2.0f), oo);
    EXPECT_EQ(CatmullRomValue(aa, 0, aa, 0, oo, 0, oo, 0, 0.5f), neutral);

    KeyframedValue<PhonemeKey> track;
    track.AddSample(0.0f, aa, eTangentSmooth);
    track.AddSample(1.0f, oo, eTangentSmooth);
    ComputedValue<PhonemeKey> out;
    const float weight = 1.0f;
    // Between smooth samples the track goes through the curve function, so the answer is the
    // default key and neither of its neighbours.
    track.ComputeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue, neutral);
    track.mSamples[0].mTangentMode = eTangentKnot;
    track.mSamples[1].mTangentMode = eTangentKnot;
    // With knots the earlier sample is held: 0.75 lies nearer to oo, yet the answer is aa.
    track.ComputeValue(&out, nullptr, 0.75f, &weight);
    EXPECT_EQ(out.mValue, aa);
}

namespace {

using namespace metatest;
using namespace keyedtest;

// A phoneme key in its block: the phoneme, then the four numbers.
ByteWriter& KeyBytes(ByteWriter& out, const char* phoneme, float in, float hold, float fadeOut, float target) {
    // The block size of 28 counts itself: 4 for the size, 8 for the phoneme's CRC and 4 x 4 for
    // the floats.
    return out.U32(28).U64(Symbol(phoneme).GetCRC()).F32(in).F32(hold).F32(fadeOut).F32(target);
}

// Passed on as a function, so the description is requested only when the check in the fresh
// process calls it.
MetaClassDescription* LanguageResourceHandle() {
    return GetTypeDescription<Handle<LanguageResource>>();
}

}  // namespace

// A two-key lip-sync track written by hand from the layout.
TEST(PhonemeKey, KeyframedTrackBothWays) {
    Meta_RegisterAllTypes();
    ByteWriter out;
    KeyedHeader(out, Symbol("lips").GetCRC());
    KeyBytes(out, "Neutral", 0.0f, 0.0f, 0.0f, 1.0f);  // mMinVal, mMaxVal: default keys
    KeyBytes(out, "Neutral", 0.0f, 0.0f, 0.0f, 1.0f);
    // A sample is 9 bytes of time, flag character and tangent mode followed by a 28-byte key. Two
    // of them with the block size and the count make 82.
    out.U32(8 + 2 * (9 + 28)).I32(2);
    // The argument is evaluated first, so time, flag and tangent mode are in the buffer before
    // KeyBytes appends the key after them.
    KeyBytes(out.F32(0.25f).U8('1').I32(eTangentStepped), "AA", 0.1f, 0.2f, 0.3f, 0.5f);
    KeyBytes(out.F32(0.75f).U8('1').I32(eTangentStepped), "MM", 0.0f, 0.4f, 0.1f, 1.0f);
    const Bytes expected = out.Get();
    // 20 bytes of header, two default keys of 28 and the 82-byte sample block. The sum guards the
    // hand-made bytes themselves before anything is compared with them.
    ASSERT_EQ(expected.size(), 158u);

    KeyframedValue<PhonemeKey> value;
    value.mName = Symbol("lips");
    PhonemeKey aa{Symbol("AA"), 0.1f, 0.2f, 0.3f, 0.5f};
    PhonemeKey mm{Symbol("MM"), 0.0f, 0.4f, 0.1f, 1.0f};
    value.AddSample(0.25f, aa, eTangentStepped);
    value.AddSample(0.75f, mm, eTangentStepped);
    EXPECT_EQ(Write(value).main, expected);

    KeyframedValue<PhonemeKey> read;
    ASSERT_EQ(Read(read, expected, DirectEntries<PhonemeKey>()), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, Symbol("lips"));
    ASSERT_EQ(read.GetNumSamples(), 2);
    EXPECT_EQ(read.mSamples[0].mValue, aa);
    EXPECT_EQ(read.mSamples[1].mValue, mm);
    // The stored samples have no field for this, so it is worked out on reading: 1 / (0.75 - 0.25)
    // = 2.
    EXPECT_FLOAT_EQ(read.mSamples[0].mRecipTimeToNextSample, 2.0f);
    { // Cut inside the second key: the read fails; the first key is whole.
        Bytes cut = expected;
        // Six bytes take away the last float and half of the fade-out before it, while the block
        // size and count still promise two whole samples.
        cut.resize(cut.size() - 6);
        ConsoleCapture console;
        KeyframedValue<PhonemeKey> damaged;
        EXPECT_EQ(Read(damaged, cut, DirectEntries<PhonemeKey>()), eMetaOp_Fail);
        // How many samples remain after a failed read is left open; only the first one must be
        // there before it is indexed.
        ASSERT_GE(damaged.GetNumSamples(), 1);
        EXPECT_EQ(damaged.mSamples[0].mValue, aa);
    }
}

TEST(PhonemeKey, DescriptionAndOperations) {
    MetaClassDescription* desc = GetTypeDescription<PhonemeKey>();
    EXPECT_EQ(desc->mHash, Symbol("PhonemeKey"));
    EXPECT_EQ(CompressedPhonemeKeys().GetValueDescription(), desc);
    EXPECT_EQ(GetTypeDescription<KeyframedValue<PhonemeKey>>()->mHash, Symbol("KeyframedValue<PhonemeKey>"));
    // The sample array's name CRC, worked out by hand.
    EXPECT_EQ(GetTypeDescription<DCArray<KeyframedValueSample<PhonemeKey>>>()->mHash.GetCRC(), 0x55d6ba6e0b33db18ull);
    // Members are listed in the order they are stored, so a reordering that kept the names would
    // still fail here.
    const char* const names[] = {"mPhoneme", "mFadeInTime", "mHoldTime", "mFadeOutTime", "mTargetContribution"};
    const MetaMemberRecord* member = desc->mpFirstMember;
    for (const char* name : names) {
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, name);
        member = member->mpNextMember;
    }
    // The list must end after the fifth name. A sixth member would show up here, and it would also
    // alter the 28-byte block.
    EXPECT_EQ(member, nullptr);

    struct Case {
        const char* text;
        int result;
        PhonemeKey expected;
    };
    // Differs from the defaults in every field, so a value that was left alone can be told from
    // one that was reset. In the "OO 0.5" case the missing numbers become 0, 0 and 1 and do not
    // stay at 9.
    const PhonemeKey before{Symbol("EE"), 9.0f, 9.0f, 9.0f, 9.0f};
    const Case cases[] = {
        {"AA 0.1 0.2 0.3 0.5", eMetaOp_Succeed, {Symbol("AA"), 0.1f, 0.2f, 0.3f, 0.5f}},
        {"OO 0.5", eMetaOp_Succeed, {Symbol("OO"), 0.5f, 0.0f, 0.0f, 1.0f}},  // the rest defaults
        {"", eMetaOp_Fail, before},                                          // nothing read: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PhonemeKey key = before;
        const String text(c.text);
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_FromString, &key, desc, nullptr, const_cast<String*>(&text)), c.result);
        EXPECT_EQ(key, c.expected);
    }
    String text;
    PhonemeKey key;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &key, desc, nullptr, &text), eMetaOp_Fail);  // no text form
    PhonemeKey other = key;
    EXPECT_TRUE(Meta_AreEqual(&key, &other, desc));
    other.mHoldTime = 0.5f;
    EXPECT_FALSE(Meta_AreEqual(&key, &other, desc));

    // A key's computed value never blends a key into another, whatever the weight: only a
    // whole contribution, which its caller takes as it is, replaces a key.
    BlendedComputedValue<PhonemeKey> computed;
    computed.mValue = PhonemeKey{Symbol("AA"), 0.1f, 0.2f, 0.3f, 0.5f};
    computed.mContribution = 0.9f;
    EXPECT_EQ(computed.GetContribution(), 0.9f);
    PhonemeKey target = before;
    // Neither the contribution of 0.9 nor the full weight given here moves the target.
    computed.ApplyTo(&target, 1.0f);
    EXPECT_EQ(target, before);
}

// Equality (operation 9): the phonemes match and no float of one key is below or above the
// other's, so a NaN on either side matches any value.
TEST(PhonemeKey, EqualityTreatsUnorderedFloatsAsEqual) {
    MetaClassDescription* desc = GetTypeDescription<PhonemeKey>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PhonemeKey base{Symbol("AA"), 0.1f, 0.2f, 0.3f, 0.5f};
    struct Case {
        const char* what;
        PhonemeKey other;
        bool equal;
    };
    // In the last case the NaN fade-in counts as equal, but 0.6 lies above 0.5, so the keys still
    // differ. Equality of this kind does not carry over: a key with a NaN fade-in equals two keys
    // whose fade-ins are different.
    const Case cases[] = {
        {"the same values", base, true},
        {"NaN fade-in", {Symbol("AA"), nan, 0.2f, 0.3f, 0.5f}, true},
        {"NaN hold", {Symbol("AA"), 0.1f, nan, 0.3f, 0.5f}, true},
        {"NaN fade-out", {Symbol("AA"), 0.1f, 0.2f, nan, 0.5f}, true},
        {"NaN contribution", {Symbol("AA"), 0.1f, 0.2f, 0.3f, nan}, true},
        {"another phoneme", {Symbol("EE"), 0.1f, 0.2f, 0.3f, 0.5f}, false},
        {"a longer fade-out", {Symbol("AA"), 0.1f, 0.2f, 0.4f, 0.5f}, false},
        {"NaN beside a difference", {Symbol("AA"), nan, 0.2f, 0.3f, 0.6f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhonemeKey a = base;
        PhonemeKey b = c.other;
        // Compared both ways round, because the NaN may sit in either operand and the answer must
        // not depend on the side.
        EXPECT_EQ(Meta_AreEqual(&a, &b, desc), c.equal);
        EXPECT_EQ(Meta_AreEqual(&b, &a, desc), c.equal);
    }
}

// With the voice rows filled, the phoneme key registers in its place; the sound rows wait.
// Chores key lip sync: once registered, phoneme keys get a mixer (operation 7) and a computed
// value (operation 48); the mixer keeps the key of the lowest layer it reaches, whatever
// plays above it.
TEST(PhonemeKey, ChoresMixPhonemeKeysKeepingTheLowestLayer) {
    Meta_RegisterAllTypes();
    // Belongs between the two registrations: the voice rows have to be filled by the time the
    // animated value types are registered, or the phoneme key would have no row to register from.
    Voice_ProvideAnimatedValueTypes();
    Meta_RegisterAnimatedValueTypes();
    MetaClassDescription* type = GetTypeDescription<PhonemeKey>();
    ASSERT_NE(type->FindOperation(eMetaOperation_MakeComputedValue), nullptr);
    MakeAnimatedValueData make;
    // No object is passed, since the operation works from the type alone; the new mixer value
    // comes back in make.mpResult.
    ASSERT_EQ(Meta_RunOperation(eMetaOperation_MakeAnimatedValue, nullptr, type, nullptr, &make), eMetaOp_Succeed);
    ASSERT_NE(make.mpResult, nullptr);
    Ptr<AnimationValueInterfaceBase> mixerValue(make.mpResult);
    AnimationMixerBase* mixer = mixerValue->QueryMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetValueDescription(), type);

    PhonemeKey low;
    low.mPhoneme = Symbol("AA");
    PhonemeKey high;
    high.mPhoneme = Symbol("OO");
    std::vector<Ptr<PlaybackController>> controllers;
    // The low key plays at priority 1 and the high one at 9, both with a contribution of 0.5, so
    // neither replaces the other outright.
    for (const auto& [key, priority] : {std::pair{low, 1}, std::pair{high, 9}}) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetPriority(priority);
        controller->SetContribution(0.5f);
        controller->Play();
        Ptr<AnimationValueInterfaceBase> value(new SingleValue<PhonemeKey>(key));
        value->mFlags = eOwnedByHolder;
        mixer->AddValue(controller.Get(), value, HandleBase(), kFullContributionScale);
        controllers.push_back(controller);
    }
    ComputedValue<PhonemeKey> out;
    mixer->ComputeValue(&out, nullptr, 0.0f, kFullContributionScale);
    // A mix that let the higher priority win would give OO.
    EXPECT_EQ(out.mValue.mPhoneme, Symbol("AA"));
    for (const Ptr<PlaybackController>& controller : controllers) {
        // Values are found by their controller, so they are taken out of the mixer while the
        // vector still keeps that controller alive.
        mixer->RemoveValues(controller.Get());
        controller->Stop();
    }
    delete mixerValue.Get();
}

TEST(PhonemeKey, RegistrationOrderInAFreshProcess) {
    // This style runs the test binary anew for the child instead of only forking, so types
    // registered by earlier tests are not carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sound types that the voice provider is expected to leave without a row.
    const std::vector<std::string> empty = {
        "Handle<Dlg>", "Handle<SoundEventData>", "Handle<SoundEventSnapshotData>",
        "Handle<SoundReverbDefinition>", "Handle<SoundBusSnapshot::Snapshot>",
        "Handle<SoundBusSnapshot::SnapshotSuite>", "Handle<SoundAmbience::AmbienceDefinition>", "SoundEventName<0>",
        "SoundEventName<2>", "SoundEventName<1>"};
    EXPECT_EXIT(registrationtest::CheckRegistrationInFreshProcess(&Voice_ProvideAnimatedValueTypes, empty,
                                                                  &LanguageResourceHandle),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace phoneme_key_test
