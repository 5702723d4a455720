// The cascade split of a shadowed directional environment light, as tables.
#include <gtest/gtest.h>

#include <cmath>

#include "render/lighting/cascade/EnvLightCascades.h"

TEST(EnvLightCascades, SplitsFollowTheQualityTable) {
    // Low: two cascades, blend 0.3, split at 0.3 x 0.5 x 80^0.25 + 0.7 x (0.5 + 39.5 x 0.25).
    const EnvLightCascadeSplits low = ComputeEnvLightCascadeSplits(0, 0.5f, 40.0f);
    ASSERT_EQ(low.mCount, 2);
    const float s1 = 0.3f * 0.5f * std::pow(80.0f, 0.25f) + 0.7f * (0.5f + 39.5f * 0.25f);
    EXPECT_NEAR(s1, 7.71f, 0.01f);
    EXPECT_FLOAT_EQ(low.mNear[0], 0.5f);
    EXPECT_FLOAT_EQ(low.mFar[0], s1 * 1.005f);
    EXPECT_FLOAT_EQ(low.mNear[1], s1);
    EXPECT_FLOAT_EQ(low.mFar[1], 40.0f);
    // High: four cascades; the quarter steps reach the far clip only at the last.
    const EnvLightCascadeSplits high = ComputeEnvLightCascadeSplits(2, 1.0f, 100.0f);
    ASSERT_EQ(high.mCount, 4);
    const float s3 = 0.6f * std::pow(100.0f, 0.75f) + 0.4f * (1.0f + 99.0f * 0.75f);
    EXPECT_FLOAT_EQ(high.mNear[3], s3);
    EXPECT_FLOAT_EQ(high.mFar[2], s3 * 1.005f);
    EXPECT_FLOAT_EQ(high.mFar[3], 100.0f);
    EXPECT_EQ(ComputeEnvLightCascadeSplits(1, 1.0f, 100.0f).mCount, 3);
    EXPECT_EQ(ComputeEnvLightCascadeSplits(3, 1.0f, 100.0f).mCount, 0);   // no such quality
    EXPECT_EQ(ComputeEnvLightCascadeSplits(0, 0.0f, 100.0f).mCount, 0);   // no range to split
    EXPECT_EQ(ComputeEnvLightCascadeSplits(0, 5.0f, 5.0f).mCount, 0);
}

TEST(EnvLightCascades, TheRangeFollowsTheCameraTheLevelAndTheSceneDistances) {
    struct Case {
        float mNear, mFar;
        int32_t mLevel;
        float mMin, mMax;
        float mWantNear, mWantFar;
    };
    const Case cases[] = {
        {0.5f, 100.0f, 0, 0.0f, 0.0f, 0.5f, 100.0f},
        {0.5f, 100.0f, 1, 0.0f, 0.0f, 0.5f, 40.0f},   // the CPU levels stop at 40
        {0.5f, 100.0f, 2, 0.0f, 0.0f, 0.5f, 40.0f},
        {0.5f, 100.0f, 0, 0.0f, 10.0f, 0.5f, 10.0f},  // "LightEnv Shadow Max Distance" 10
        {0.5f, 100.0f, 0, 2.0f, 0.0f, 2.0f, 100.0f},
        {0.5f, 100.0f, 0, 0.1f, 0.0f, 0.5f, 100.0f},  // no nearer than the camera
        {0.5f, 30.0f, 1, 50.0f, 0.0f, 29.99f, 30.0f},  // the minimum stays short of far
        {0.5f, 100.0f, 0, 0.0f, 500.0f, 0.5f, 100.0f},
    };
    for (const Case& c : cases) {
        float nearClip = 0.0f, farClip = 0.0f;
        GetEnvLightCascadeRange(c.mNear, c.mFar, c.mLevel, c.mMin, c.mMax, &nearClip, &farClip);
        EXPECT_FLOAT_EQ(nearClip, c.mWantNear) << c.mMin << " " << c.mMax << " level " << c.mLevel;
        EXPECT_FLOAT_EQ(farClip, c.mWantFar) << c.mMin << " " << c.mMax << " level " << c.mLevel;
    }
}
