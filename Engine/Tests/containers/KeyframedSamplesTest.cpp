/*
 * Evaluates KeyframedSampleTrack at, between and outside its keys, once the keys are appended, in
 * time order and prepared.
 */
#include <gtest/gtest.h>

#include "containers/KeyframedSamples.h"

TEST(KeyframedSampleTrack, KnotSamplesInterpolateLinearly) {
    KeyframedSampleTrack<float> track;
    EXPECT_EQ(track.ComputeValue(1.0f), 0.0f);
    for (float time : {2.0f, 0.0f, 1.0f}) {
        KeyframedSampleTrack<float>::Sample sample;
        sample.mTime = time;
        sample.mValue = time * 10.0f;
        track.AppendSample(sample);
    }
    track.SortSamples();
    track.PrepareSamples();
    EXPECT_EQ(track.GetSample(0).mTangentMode, eTangentKnot);
    EXPECT_EQ(track.GetSample(2).mRecipTimeToNextSample, 1.0f);
    // Before the first key and after the last the end values hold: -1 gives 0 and 3 gives 20.
    const float expected[][2] = {{-1, 0}, {0.5f, 5}, {1, 10}, {1.5f, 15}, {2, 20}, {3, 20}};
    for (const auto& c : expected)
        EXPECT_FLOAT_EQ(track.ComputeValue(c[0]), c[1]) << c[0];

    // Flat keys: a curve with zero slope at both ends.
    KeyframedSampleTrack<float> flat;
    for (float time : {0.0f, 1.0f}) {
        KeyframedSampleTrack<float>::Sample sample;
        sample.mTime = time;
        sample.mValue = time * 10.0f;
        sample.mTangentMode = eTangentFlat;
        flat.AppendSample(sample);
    }
    flat.PrepareSamples();
    // With flat ends the blend is 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625, times
    // the rise of 10.
    EXPECT_FLOAT_EQ(flat.ComputeValue(0.25f), 1.5625f);
    EXPECT_FLOAT_EQ(flat.ComputeValue(0.75f), 8.4375f);
}
