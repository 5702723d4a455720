// The three deferred cascades' depth ranges: 0.6 of the logarithmic split and 0.4 of the
// even one, a quarter of the range a step, each overlapping the next by 0.5 %.
#include <gtest/gtest.h>

#include <utility>

#include "render/lighting/deferred/DeferredShadowCascades.h"

TEST(DeferredShadowCascades, RangesBlendTheLogarithmicAndEvenSplits) {
    float nears[3], fars[3];
    ASSERT_TRUE(GetDeferredShadowCascadeRanges(0.5f, 40.0f, nears, fars));
    const float s1 = 0.3f * 2.9906976f + 0.4f * 10.375f;  // 80^0.25, 0.5 + 39.5 / 4
    const float s2 = 0.3f * 8.9442719f + 0.4f * 20.25f;
    const float expectedNear[3] = {0.5f, s1, s2}, expectedFar[3] = {s1 * 1.005f, s2 * 1.005f, 40.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(nears[i], expectedNear[i], 1e-4f) << i;
        EXPECT_NEAR(fars[i], expectedFar[i], 1e-4f) << i;
    }
    for (const auto& range : {std::pair{0.0f, 40.0f}, std::pair{5.0f, 5.0f}, std::pair{5.0f, 1.0f}})
        EXPECT_FALSE(GetDeferredShadowCascadeRanges(range.first, range.second, nears, fars));
}
