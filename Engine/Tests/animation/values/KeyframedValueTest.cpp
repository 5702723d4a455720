/*
 * Exercises keyframed values purely in memory: building a key list, preparing it, reading it
 * through typed and untyped access, copying it and evaluating it. Keys enter either raw, appended
 * straight to mSamples, or through AddSample, which also sorts and prepares. PrepareSamples
 * derives two things from the raw keys, the reciprocal of the gap to the next key and the final
 * tangent mode, so raw keys must be followed by that call before the derived fields mean anything.
 * Each test builds its own values and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "animation/values/KeyframedValue.h"

namespace {

// Appends a key as it stands, with no sorting and no preparation, so callers must add keys in time
// order. The reciprocal gap keeps its default of 1 until PrepareSamples runs. A failed ASSERT here
// leaves only this helper; the calling test carries on.
template <class T>
void AddRawSample(KeyframedValue<T>& value, float time, const T& key, int mode, bool interpolate = true) {
    auto* sample = value.mSamples.AddElement();
    ASSERT_NE(sample, nullptr);
    sample->mTime = time;
    sample->mValue = key;
    sample->mTangentMode = mode;
    sample->mbInterpolateToNextKey = interpolate;
}

}  // namespace

TEST(KeyframedValue, NewSampleAndValueDefaults) {
    const KeyframedValueSample<float> sample;
    EXPECT_EQ(sample.mTime, 0.0f);
    EXPECT_EQ(sample.mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(sample.mbInterpolateToNextKey);
    EXPECT_EQ(sample.mTangentMode, eTangentUnknown);
    EXPECT_EQ(sample.mValue, 0.0f);

    // Limits start from the value type's own default, which need not be all zeros: a Color has 1
    // as its fourth component and a Polar has 1 as its first.
    KeyframedValue<Color> colors;
    EXPECT_EQ(colors.mMinVal, Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(colors.mSamples.GetSize(), 0);
    KeyframedValue<Polar> polar;
    EXPECT_EQ(polar.mMaxVal, Polar(1.0f, 0.0f, 0.0f));
    KeyframedValue<int> numbers;
    EXPECT_EQ(numbers.mMinVal, 0);
    // An appended sample starts from the defaults too.
    auto* appended = numbers.mSamples.AddElement();
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(appended->mbInterpolateToNextKey);
}

TEST(KeyframedValue, EmptyAndSingleKeyValues) {
    KeyframedValue<float> value;
    // With no keys the start time lies far after the length of 0, so callers should ask IsEmpty
    // before using the two as a range.
    EXPECT_EQ(value.GetStartTime(), 1000000.0f);
    EXPECT_EQ(value.GetLength(), 0.0f);
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(value.IsConstant());
    EXPECT_EQ(value.GetKeys(nullptr, nullptr, nullptr), 0);
    value.PrepareSamples();  // nothing to do
    EXPECT_EQ(value.GetNumSamples(), 0);

    AddRawSample(value, 2.5f, 4.0f, eTangentUnknown);
    // A stale 7 is planted because the default is already 1; only a real write by PrepareSamples
    // can bring the last key back to 1.
    value.mSamples[0].mRecipTimeToNextSample = 7.0f;
    value.PrepareSamples();
    EXPECT_EQ(value.mSamples[0].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(value.mSamples[0].mTangentMode, eTangentKnot);
    EXPECT_FALSE(value.IsEmpty());
    EXPECT_TRUE(value.IsConstant());
    EXPECT_EQ(value.GetStartTime(), 2.5f);
    // Length is the time of the last key counted from zero, not the span between first and last
    // key, which would be 0 here.
    EXPECT_EQ(value.GetLength(), 2.5f);
}

TEST(KeyframedValue, ReciprocalGapsToTheNextKey) {
    struct Case {
        std::vector<float> times;
        std::vector<float> reciprocals;
    };
    // Each reciprocal is 1 / (next time - own time), 0 when the gap is too small, and 1 for the
    // last key. For times 1, 1, 3 the gaps are 0 and 2, giving 0, 0.5 and the closing 1. The
    // usable gaps are powers of two, so exact comparison holds.
    const Case cases[] = {
        {{0.0f, 0.00005f}, {0.0f, 1.0f}},             // a gap below 1e-4
        {{0.0f, 0.5f}, {2.0f, 1.0f}},
        {{1.0f, 1.0f, 3.0f}, {0.0f, 0.5f, 1.0f}},     // equal times
        {{0.0f, 0.25f, 1.25f, 1.25005f}, {4.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        KeyframedValue<float> value;
        for (float time : c.times)
            AddRawSample(value, time, 0.0f, eTangentKnot);
        value.PrepareSamples();
        for (size_t i = 0; i < c.times.size(); ++i)
            EXPECT_EQ(value.mSamples[static_cast<int>(i)].mRecipTimeToNextSample, c.reciprocals[i])
                << "key " << i << " of " << c.times.size();
    }
    { // A gap of exactly the float nearest 1e-4 has no reciprocal either.
        KeyframedValue<float> value;
        AddRawSample(value, 0.0f, 0.0f, eTangentKnot);
        // Starting from 0 keeps the subtraction exact, so the gap equals kMinKeyGap itself. A gap
        // has to be strictly larger than the minimum to get a reciprocal.
        AddRawSample(value, kMinKeyGap, 0.0f, eTangentKnot);
        value.PrepareSamples();
        EXPECT_EQ(value.mSamples[0].mRecipTimeToNextSample, 0.0f);
    }
}

TEST(KeyframedValue, TangentModesResolvedPerType) {
    struct Case {
        int authored;
        bool interpolate;
        int asFloat, asBool, asString;
    };
    // The interpolate flag matters only while the mode is unknown: a flat key with the flag off
    // stays flat. Bool keys end up stepped whatever was authored. String keys keep an authored
    // mode, but an unknown one becomes stepped even with the flag on.
    const Case cases[] = {
        {eTangentUnknown, true, eTangentKnot, eTangentStepped, eTangentStepped},
        {eTangentUnknown, false, eTangentStepped, eTangentStepped, eTangentStepped},
        {eTangentKnot, true, eTangentKnot, eTangentStepped, eTangentKnot},
        {eTangentSmooth, true, eTangentSmooth, eTangentStepped, eTangentSmooth},
        {eTangentFlat, false, eTangentFlat, eTangentStepped, eTangentFlat},
        {eTangentStepped, true, eTangentStepped, eTangentStepped, eTangentStepped},
    };
    for (const Case& c : cases) {
        KeyframedValue<float> numbers;
        KeyframedValue<bool> flags;
        KeyframedValue<String> texts;
        KeyframedValue<Symbol> names;  // every other type follows the float rule
        AddRawSample(numbers, 0.0f, 1.0f, c.authored, c.interpolate);
        AddRawSample(flags, 0.0f, true, c.authored, c.interpolate);
        AddRawSample(texts, 0.0f, String("a"), c.authored, c.interpolate);
        AddRawSample(names, 0.0f, Symbol("a"), c.authored, c.interpolate);
        numbers.PrepareSamples();
        flags.PrepareSamples();
        texts.PrepareSamples();
        names.PrepareSamples();
        EXPECT_EQ(numbers.mSamples[0].mTangentMode, c.asFloat) << "authored " << c.authored;
        EXPECT_EQ(flags.mSamples[0].mTangentMode, c.asBool) << "authored " << c.authored;
        EXPECT_EQ(texts.mSamples[0].mTangentMode, c.asString) << "authored " << c.authored;
        EXPECT_EQ(names.mSamples[0].mTangentMode, c.asFloat) << "authored " << c.authored;
    }
}

TEST(KeyframedValue, AddSampleSortsAndPrepares) {
    KeyframedValue<float> value;
    ASSERT_TRUE(value.AddSample(1.0f, 10.0f, eTangentSmooth));
    ASSERT_TRUE(value.AddSample(2.0f, 20.0f, 0));
    ASSERT_TRUE(value.AddSample(0.5f, 5.0f, 0));  // earlier than every key
    ASSERT_TRUE(value.AddSample(1.0f, 11.0f, eTangentFlat));  // equal time: after the first
    ASSERT_EQ(value.GetNumSamples(), 4);
    const float times[] = {0.5f, 1.0f, 1.0f, 2.0f};
    const float values[] = {5.0f, 10.0f, 11.0f, 20.0f};
    const int modes[] = {eTangentKnot, eTangentSmooth, eTangentFlat, eTangentKnot};
    // Sorted times 0.5, 1, 1, 2 have gaps 0.5, 0 and 1, hence 2, 0, 1 and the last key's 1. The
    // values 10 and 11 show that keys of equal time keep their insertion order.
    const float reciprocals[] = {2.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(value.mSamples[i].mTime, times[i]);
        EXPECT_EQ(value.mSamples[i].mValue, values[i]);
        EXPECT_EQ(value.mSamples[i].mTangentMode, modes[i]);
        EXPECT_EQ(value.mSamples[i].mRecipTimeToNextSample, reciprocals[i]);
    }
    // Grown by the larger of 4 and the capacity.
    EXPECT_EQ(value.mSamples.GetCapacity(), 4);
    ASSERT_TRUE(value.AddSample(3.0f, 30.0f, 0));
    // The fifth key finds 4 slots full and grows by max(4, 4), giving 8.
    EXPECT_EQ(value.mSamples.GetCapacity(), 8);
}

TEST(KeyframedValue, UntypedAccessToSamples) {
    KeyframedValue<Vector3> value;
    value.mName = Symbol("root");
    value.AddSample(0.0f, Vector3(1.0f, 2.0f, 3.0f), eTangentKnot);
    value.AddSample(1.0f, Vector3(4.0f, 5.0f, 6.0f), eTangentKnot);
    KeyframedValueInterface& untyped = value;
    EXPECT_EQ(untyped.GetName(), Symbol("root"));
    EXPECT_EQ(untyped.GetNumSamples(), 2);
    EXPECT_EQ(untyped.GetSample(1), &value.mSamples[1]);
    EXPECT_EQ(untyped.GetSampleValue(0), &value.mSamples[0].mValue);
    EXPECT_EQ(untyped.GetSample(2), nullptr);
    EXPECT_EQ(untyped.GetSampleValue(2), nullptr);
    EXPECT_EQ(untyped.GetSample(-1), nullptr);
    EXPECT_EQ(untyped.GetSampleValue(-1), nullptr);

    // Edited in place, re-sorted and prepared by the editor.
    static_cast<KeyframedValueSample<Vector3>*>(untyped.GetSample(1))->mTime = 0.25f;
    // Writing mTime through the untyped pointer leaves the reciprocal at its old value of 1.
    // Preparing again gives 1 / 0.25 = 4.
    value.PrepareSamples();
    EXPECT_EQ(value.mSamples[0].mRecipTimeToNextSample, 4.0f);
}

TEST(KeyframedValue, KeyTimeAndTangentModeThroughTheUntypedSide) {
    KeyframedValue<float> floats;
    floats.AddSample(0.5f, 1.0f, eTangentStepped);
    floats.AddSample(2.0f, 3.0f, eTangentSmooth);
    KeyframedValue<String> texts;  // a value type of another size and alignment
    texts.AddSample(0.5f, String("a"), eTangentStepped);
    texts.AddSample(2.0f, String("b"), eTangentSmooth);
    for (KeyframedValueInterface* untyped : {static_cast<KeyframedValueInterface*>(&floats),
                                             static_cast<KeyframedValueInterface*>(&texts)}) {
        // Index 1 is read first because it depends on the stride between samples, which differs
        // between float and String values.
        EXPECT_EQ(untyped->GetSampleTime(1), 2.0f);
        EXPECT_EQ(untyped->GetSampleTangentMode(1), eTangentSmooth);
        EXPECT_EQ(untyped->GetSampleTime(0), 0.5f);
        EXPECT_EQ(untyped->GetSampleTangentMode(0), eTangentStepped);
        // No record for the index: 0.0 and unknown.
        for (int missing : {2, -1}) {
            // A missing key reports the same time as a key at 0, so the time alone cannot tell
            // them apart.
            EXPECT_EQ(untyped->GetSampleTime(missing), 0.0f);
            EXPECT_EQ(untyped->GetSampleTangentMode(missing), eTangentUnknown);
        }
    }
}

TEST(KeyframedValue, GetKeysCopiesIntoTheGivenArrays) {
    KeyframedValue<String> value;
    value.AddSample(0.0f, String("first"), eTangentStepped);
    value.AddSample(1.5f, String("a text longer than the small buffer"), 0);
    // Null arrays are skipped and the count still comes back, so a caller can size its arrays
    // first.
    EXPECT_EQ(value.GetKeys(nullptr, nullptr, nullptr), 2);

    float times[2] = {};
    int modes[2] = {};
    // Raw bytes, with no String living in them yet: GetKeys must construct its copies in place,
    // since assignment would act on objects that do not exist.
    alignas(String) unsigned char storage[2 * sizeof(String)];
    String* texts = reinterpret_cast<String*>(storage);
    EXPECT_EQ(value.GetKeys(times, modes, texts), 2);
    EXPECT_EQ(times[1], 1.5f);
    EXPECT_EQ(modes[0], eTangentStepped);
    // Mode 0 passed to AddSample comes out as knot even for a String, unlike an unknown mode on a
    // raw String key, which PrepareSamples turns into stepped.
    EXPECT_EQ(modes[1], eTangentKnot);
    EXPECT_EQ(texts[0], String("first"));
    EXPECT_EQ(texts[1], String("a text longer than the small buffer"));
    EXPECT_NE(texts[1].c_str(), value.mSamples[1].mValue.c_str());  // a copy of its own
    // Nothing destroys objects built in a byte array automatically, so the test ends their
    // lifetime by hand.
    texts[0].~String();
    texts[1].~String();
}

TEST(KeyframedValue, CloneIsAnIndependentCopy) {
    KeyframedValue<String> value;
    value.mName = Symbol("line");
    // Bits beyond eAdditive are set so that a clone keeping only the known flag would fail.
    value.mFlags = eAdditive | 0x05000000;
    value.mMinVal = String("min");
    value.AddSample(0.0f, String("a"), 0);
    AnimationValueInterfaceBase* clone = value.Clone();
    ASSERT_NE(clone, nullptr);
    // static_cast makes no runtime check, so this relies on Clone returning the same value type it
    // was called on.
    auto* copy = static_cast<KeyframedValue<String>*>(static_cast<AnimatedValueInterface<String>*>(clone));
    EXPECT_EQ(copy->mName, value.mName);
    EXPECT_EQ(copy->mFlags, value.mFlags);
    EXPECT_EQ(copy->mMinVal, String("min"));
    ASSERT_EQ(copy->GetNumSamples(), 1);
    value.mSamples[0].mValue = String("changed");
    EXPECT_EQ(copy->mSamples[0].mValue, String("a"));
    // The clone belongs to the caller and is deleted through the base pointer.
    delete clone;
}

// A bare sample track (the form path curves keep below the animation layer) holds the same
// keys and answers the same values as the animated value.
TEST(KeyframedValue, BareSampleTrackAnswersTheSame) {
    static_assert(std::is_same_v<KeyframedValue<float>::Sample, KeyframedSampleTrack<float>::Sample>);
    KeyframedValue<float> value;
    KeyframedSampleTrack<float> track;
    const int modes[] = {eTangentSmooth, eTangentKnot, eTangentFlat, eTangentStepped, eTangentSmooth};
    for (int i = 0; i < 5; ++i) {
        AddRawSample(value, static_cast<float>(i), static_cast<float>(i * i), modes[i]);
        // Samples are copied before either side is prepared, so both containers must derive gaps
        // and modes on their own.
        track.AppendSample(value.mSamples[i]);
    }
    value.PrepareSamples();
    track.PrepareSamples();
    const float one = 1.0f;
    // The step of 0.125 is exact in binary, so the 41 times land precisely on every key as well as
    // between keys and half a second beyond both ends. Results must match exactly, not
    // approximately.
    for (float time = -0.5f; time <= 4.5f; time += 0.125f) {
        ComputedValue<float> out;
        value.ComputeValue(&out, nullptr, time, &one);
        EXPECT_EQ(out.mValue, track.ComputeValue(time)) << time;
    }
}
