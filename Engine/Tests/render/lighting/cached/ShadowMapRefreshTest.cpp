// The refresh of a cached light shadow map, followed over many frames: casters that stay put
// draw nothing, an animated caster redraws the dynamic map at its coverage's rate, a static
// caster removed redraws both maps.
#include <gtest/gtest.h>

#include <string>

#include "render/lighting/cached/ShadowMapRefresh.h"

namespace {

// A light's state as the frames leave it: the key counts and the stale-frame count.
struct KeptShadow {
    uint32_t mStaticKeys = 0, mDynamicKeys = 0, mSkipped = 0;
    bool mbAnimated = false;

    // One frame with `staticCasters` and `dynamicCasters` collected, `added` of the dynamic
    // ones new; the maps drawn as "S" and "D".
    std::string Frame(uint32_t staticCasters, uint32_t dynamicCasters, uint32_t added, float coverage,
                      bool animated) {
        ShadowMapRefreshInput input;
        input.mbHasState = true;
        input.mNewStatic = staticCasters > mStaticKeys ? staticCasters - mStaticKeys : 0;
        input.mCachedStatic = staticCasters - input.mNewStatic;
        input.mNewDynamic = added;
        input.mCachedDynamic = dynamicCasters - added;
        input.mStaticKeys = mStaticKeys;
        input.mDynamicKeys = mDynamicKeys;
        input.mbAnimated = mbAnimated;
        input.mCoverage = coverage;
        input.mSkipped = mSkipped;
        const ShadowMapRefresh refresh = DecideShadowMapRefresh(input);
        if (refresh.mbResetState)
            mStaticKeys = mDynamicKeys = 0, mbAnimated = false;
        if (refresh.mbDrawStatic)
            mStaticKeys = staticCasters;
        if (refresh.mbDrawDynamic || (refresh.mbRendered && !refresh.mbResetState)) {
            mDynamicKeys = dynamicCasters;
            mbAnimated = animated;
        }
        mSkipped = refresh.mSkipped;
        return std::string(refresh.mbDrawStatic ? "S" : "") + (refresh.mbDrawDynamic ? "D" : "") + ".";
    }
};

}  // namespace

TEST(ShadowMapRefresh, CastersThatStayPutDrawOnlyInTheFirstFrame) {
    KeptShadow light;
    std::string frames;
    for (int i = 0; i < 6; ++i)
        frames += light.Frame(2, 1, i == 0 ? 1 : 0, 0.9f, false);
    EXPECT_EQ(frames, "SD......");
}

TEST(ShadowMapRefresh, AnAnimatedCasterRedrawsAtItsCoveragesRate) {
    const struct {
        float mCoverage;
        const char* mpFrames;  // twelve frames after the first
    } cases[] = {
        {0.7f, "D.D.D.D.D.D.D.D.D.D.D.D."},
        {0.5f, ".D..D..D..D..D..D."},
        {0.35f, "..D...D...D...D."},
        {0.25f, "...D....D....D."},
        {0.1f, "....D.....D..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCoverage);
        KeptShadow light;
        light.Frame(0, 1, 1, c.mCoverage, true);  // the first frame draws it
        std::string frames;
        for (int i = 0; i < 12; ++i)
            frames += light.Frame(0, 1, 0, c.mCoverage, true);
        EXPECT_EQ(frames, c.mpFrames);
    }
}

TEST(ShadowMapRefresh, RemovingAStaticCasterRedrawsBothMapsThatFrame) {
    KeptShadow light;
    light.Frame(3, 2, 2, 0.5f, false);
    EXPECT_EQ(light.Frame(3, 2, 0, 0.5f, false), ".");
    EXPECT_EQ(light.Frame(2, 2, 0, 0.5f, false), "SD.");
    EXPECT_EQ(light.Frame(2, 2, 0, 0.5f, false), ".");
    // A new dynamic caster redraws the dynamic map alone.
    EXPECT_EQ(light.Frame(2, 3, 1, 0.5f, false), "D.");
}

TEST(ShadowMapRefresh, WithoutStateOnlyNewDynamicCastersDrawAndOnlyMovingLightsKeepAStaticTexture) {
    ShadowMapRefreshInput input;
    input.mNewStatic = 3;
    input.mCachedDynamic = 2;  // not counted without a state
    EXPECT_FALSE(DecideShadowMapRefresh(input).mbRendered);
    input.mNewDynamic = 1;
    const ShadowMapRefresh refresh = DecideShadowMapRefresh(input);
    EXPECT_TRUE(refresh.mbDrawDynamic);
    EXPECT_FALSE(refresh.mbDrawStatic);
    EXPECT_FALSE(KeepsStaticShadowTexture(0));
    EXPECT_TRUE(KeepsStaticShadowTexture(1));
    EXPECT_TRUE(KeepsStaticShadowTexture(2));
}
