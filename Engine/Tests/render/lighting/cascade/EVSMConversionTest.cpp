// The plan of a light's EVSM conversion: passes and effects by blur width, features by sources
// and resolution, and where the sources bind.
#include <gtest/gtest.h>

#include "render/lighting/cascade/EVSMConversion.h"

TEST(EVSMConversion, BlurWidthsPickPassesAndEffects) {
    const struct {
        float mWidth;
        int32_t mLevel, mPasses, mFirst, mSecond;
    } cases[] = {
        {0.0f, 0, 1, 107, -1},  {0.49f, 0, 1, 107, -1}, {0.5f, 1, 2, 108, 112}, {1.4f, 1, 2, 108, 112},
        {2.6f, 3, 2, 110, 114}, {9.0f, 4, 2, 111, 115}, {-3.0f, 0, 1, 107, -1},
    };
    for (const auto& c : cases) {
        const EVSMConversionPlan plan = PlanEVSMConversion(true, false, 1024, c.mWidth, 0);
        EXPECT_EQ(plan.mBlurLevel, c.mLevel) << c.mWidth;
        EXPECT_EQ(plan.mPassCount, c.mPasses) << c.mWidth;
        EXPECT_EQ(plan.mEffects[0], c.mFirst) << c.mWidth;
        EXPECT_EQ(plan.mEffects[1], c.mSecond) << c.mWidth;
    }
}

TEST(EVSMConversion, FeaturesAndSourceParameters) {
    const struct {
        int32_t mResolution;
        uint64_t mResolutionBits;
    } resolutions[] = {{128, kEVSMFeatureLowResolution},
                       {244, kEVSMFeatureLowResolution},
                       {245, kEVSMFeatureMediumResolution},
                       {504, kEVSMFeatureMediumResolution},
                       {505, 0},
                       {1024, 0}};
    for (const auto& r : resolutions)
        EXPECT_EQ(PlanEVSMConversion(true, false, r.mResolution, 0.0f, 0).mFeatures, r.mResolutionBits) << r.mResolution;

    // A static source alone: parameter 105, one input.
    const EVSMConversionPlan single = PlanEVSMConversion(true, false, 1024, 0.0f, kEVSMFeatureTextureArray);
    EXPECT_EQ(single.mSourceParameters[0], 105);
    EXPECT_EQ(single.mSourceParameters[1], -1);
    EXPECT_EQ(single.mFeatures, kEVSMFeatureTextureArray);  // the caller's bits kept, no two inputs
    // A dynamic source alone takes the first parameter as well; both sources: 105, 106 and two inputs.
    EXPECT_EQ(PlanEVSMConversion(false, true, 1024, 0.0f, 0).mSourceParameters[1], 105);
    const EVSMConversionPlan both = PlanEVSMConversion(true, true, 1024, 0.0f, kEVSMFeatureSDSM);
    EXPECT_EQ(both.mSourceParameters[0], 105);
    EXPECT_EQ(both.mSourceParameters[1], 106);
    EXPECT_EQ(both.mFeatures, kEVSMFeatureSDSM | kEVSMFeatureTwoInputs);
}
