#include <gtest/gtest.h>

#include "animation/values/KeyframedValue.h"
#include "voice/PhonemeKey.h"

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
    EXPECT_EQ(Lerp(oo, aa, 2.0f), oo);
    EXPECT_EQ(CatmullRomValue(aa, 0, aa, 0, oo, 0, oo, 0, 0.5f), neutral);

    KeyframedValue<PhonemeKey> track;
    track.AddSample(0.0f, aa, eTangentSmooth);
    track.AddSample(1.0f, oo, eTangentSmooth);
    ComputedValue<PhonemeKey> out;
    const float weight = 1.0f;
    track.ComputeValue(&out, nullptr, 0.5f, &weight);
    EXPECT_EQ(out.mValue, neutral);
    track.mSamples[0].mTangentMode = eTangentKnot;
    track.mSamples[1].mTangentMode = eTangentKnot;
    track.ComputeValue(&out, nullptr, 0.75f, &weight);
    EXPECT_EQ(out.mValue, aa);
}
