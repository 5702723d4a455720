/*
 * Tests the decisions PostEffect makes without a renderer. DepthOfField and Glow receive a
 * PostEffectRunner whose callbacks write to a RunRecord, so the order of views and effects, and
 * the mask given to each effect, can be compared as a list of strings. The resolve index, the
 * composite flags and the depth reduction plan are computed straight from their inputs and checked
 * against tables of cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/post/PostEffect.h"
#include "scene/world/Camera.h"
#include "scene/world/SceneRenderSettings.h"

namespace posteffecttest {

// Stands in for the renderer: it logs what it is asked to run and can make one chosen effect fail.
// The default of -1 for mFailing matches no effect index, so everything succeeds.
struct RunRecord {
    std::vector<std::string> mLog;  // "name" for views, "index:mask" for effects
    int32_t mFailing = -1;          // the effect that fails
    // All bits set means effect 0 has not run yet, which keeps that state apart from a composite
    // with mask 0.
    uint64_t mCompositeMask = ~uint64_t(0);

    // The runner holds a raw pointer to this record, so the record must stay alive and in place
    // while the runner is in use.
    PostEffectRunner Runner() {
        PostEffectRunner runner;
        runner.mpUser = this;
        runner.mpRun = [](void* user, int32_t index, uint64_t mask) {
            auto* self = static_cast<RunRecord*>(user);
            // Logged before the result is decided, so a failing effect still shows up as the last
            // step of its chain.
            self->mLog.push_back(std::to_string(index) + ":" + std::to_string(mask));
            if (index == 0) self->mCompositeMask = mask;
            return index != self->mFailing;
        };
        runner.mpOpenView = [](void* user, const char* name) { static_cast<RunRecord*>(user)->mLog.push_back(name); };
        return runner;
    }
};

// Options under which the new depth of field chain can run in full; the cases below start here and
// turn off one switch at a time. The level matters only for the choice of far blur effects.
PostEffectDOFOptions NewDOF(int32_t level = 1) {
    PostEffectDOFOptions options;
    options.mbDOFFeature = true;
    options.mbLegacyDOF = false;
    options.mbNewDOFCapable = true;
    options.mbPrepareCapable = true;
    options.mTechniqueLevel = level;
    return options;
}

SceneRenderSettings SceneDOF(float nearMax, float farMax) {
    SceneRenderSettings scene;
    scene.mbFXDOFEnabled = true;
    scene.mFXDOFNearMax = nearMax;
    scene.mFXDOFFarMax = farMax;
    return scene;
}

// Without anti-aliasing the index is 19 whatever the type and level. With it, type 0 at level 0
// gives 17, and a change to either gives 18.
TEST(PostEffect, FinalResolveIndex) {
    struct Case {
        bool mbAA;
        int32_t mType, mLevel, mIndex;
    };
    const Case cases[] = {
        {false, 0, 0, 19}, {false, 1, 2, 19}, {true, 0, 0, 17}, {true, 1, 0, 18}, {true, 0, 1, 18}, {true, 2, 3, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostEffect::FinalResolveIndexFor(c.mbAA, c.mType, c.mLevel), c.mIndex)
            << c.mbAA << " type " << c.mType << " level " << c.mLevel;
}

TEST(PostEffect, CompositeFlags) {
    struct Case {
        const char* mpName;
        void (*mSet)(SceneRenderSettings&, Camera&);
        uint32_t mFlags;
    };
    // Flags add up bit by bit. Tone mapping gives 0x20000 and type 2 adds 0x80000, hence 0xA0000;
    // its depth of field switch adds 0x200000, hence 0x2A0000. An intensity of 0.5 adds 0x40000
    // while exactly 0.01 does not. The depth of field switch alone gives 0, as it counts only
    // along with tone mapping.
    const Case cases[] = {
        {"nothing", [](SceneRenderSettings&, Camera&) {}, 0},
        {"tone map", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapEnabled = true; }, 0x20000},
        {"filmic", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapEnabled = true; s.mFXTonemapType = TonemapTypeOf(2); },
         0xA0000},
        {"filmic with dof",
         [](SceneRenderSettings& s, Camera&) {
             s.mbFXTonemapEnabled = s.mbFXTonemapDOFEnabled = true;
             s.mFXTonemapType = TonemapTypeOf(2);
         },
         0x2A0000},
        {"curve", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapEnabled = true; s.mFXTonemapIntensity = 0.5f; },
         0x60000},
        {"curve at the threshold",
         [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapEnabled = true; s.mFXTonemapIntensity = 0.01f; }, 0x20000},
        {"dof switch without tone map", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapDOFEnabled = true; }, 0},
        {"rgb", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapRGBEnabled = true; }, 0x100000},
        {"rgb dof", [](SceneRenderSettings& s, Camera&) { s.mbFXTonemapRGBEnabled = s.mbFXTonemapRGBDOFEnabled = true; },
         0x300000},
        {"levels at defaults",
         [](SceneRenderSettings& s, Camera&) {
             // Switched on but left neutral: with white point and intensity at 1 the levels set no
             // flag.
             s.mbFXLevelsEnabled = true;
             s.mFXLevelsWhitePoint = s.mFXLevelsIntensity = 1.0f;
         },
         0},
        {"levels black point",
         [](SceneRenderSettings& s, Camera&) {
             // White point and intensity stay neutral, so the black point alone must raise 0x8000.
             s.mbFXLevelsEnabled = true;
             s.mFXLevelsWhitePoint = s.mFXLevelsIntensity = 1.0f;
             s.mFXLevelsBlackPoint = 0.1f;
         },
         0x8000},
        {"levels intensity",
         [](SceneRenderSettings& s, Camera&) {
             // Intensity raises the same 0x8000 as the black point: one flag covers every levels
             // setting that is off neutral.
             s.mbFXLevelsEnabled = true;
             s.mFXLevelsWhitePoint = 1.0f;
             s.mFXLevelsIntensity = 2.0f;
         },
         0x8000},
        {"radial blur", [](SceneRenderSettings&, Camera& c) { c.SetFXRadialBlurActive(true); }, 0x10000},
        {"vignette", [](SceneRenderSettings& s, Camera&) { s.mbFXVignetteTintEnabled = true; }, 0x400000},
        {"all",
         [](SceneRenderSettings& s, Camera& c) {
             // The four flags combine to 0x530000; type and intensity stay at their defaults, so
             // neither 0x80000 nor 0x40000 joins in.
             s.mbFXTonemapEnabled = s.mbFXTonemapRGBEnabled = s.mbFXVignetteTintEnabled = true;
             c.SetFXRadialBlurActive(true);
         },
         0x20000 | 0x100000 | 0x400000 | 0x10000},
    };
    for (const Case& c : cases) {
        // A new scene and camera for each case keep one setter's changes out of the next.
        SceneRenderSettings scene;
        Camera camera;
        c.mSet(scene, camera);
        EXPECT_EQ(PostEffect::CompositeFlags(scene, &camera), c.mFlags) << c.mpName;
    }
    SceneRenderSettings scene;
    // A null camera is allowed and simply adds no radial blur flag.
    EXPECT_EQ(PostEffect::CompositeFlags(scene, nullptr), 0u);
}

// Each case lists the full log. The composite, effect 0, comes last in each of them, even after a
// failed blur, and its mask shows which blur result it may use.
TEST(PostEffect, DepthOfFieldChains) {
    struct Case {
        const char* mpName;
        SceneRenderSettings mScene;
        bool mbCameraDOF, mbHQ;
        PostEffectDOFOptions mOptions;
        int32_t mFailing;
        std::vector<std::string> mLog;
    };
    PostEffectDOFOptions legacy = NewDOF();
    legacy.mbLegacyDOF = true;
    PostEffectDOFOptions off = NewDOF();
    off.mbDOFFeature = false;
    PostEffectDOFOptions noCapability = NewDOF();
    noCapability.mbNewDOFCapable = false;
    PostEffectDOFOptions mergePrepare = NewDOF();
    mergePrepare.mbPrepareCapable = false;
    // Tone mapping is on here so that the cases show its 0x20000 both alone (131072 in decimal)
    // and joined with a blur flag.
    SceneRenderSettings toned = SceneDOF(0.2f, 0.5f);
    toned.mbFXTonemapEnabled = true;
    // The log prints masks in decimal, so the expected text is built from the hex value.
    const std::string hq = std::to_string(0x8000000);
    // The legacy path runs one blur picked by range: far 0.2 gives effect 10, 0.5 gives 11 and 0.7
    // gives 12, each with its own composite bit. The new path runs 40 (41 without the prepare
    // capability), 42, 43 and 44. Far 0.6 then adds 45 and 46 at level 1, or 47 and 48 at level 0,
    // while 0.5 adds neither. Success gives 0x4000000, and high quality adds 0x8000000, making
    // 0xC000000. A failure ends the chain and leaves the mask at 0.
    const Case cases[] = {
        {"feature off still composites", toned, false, false, off, -1, {"0:131072"}},
        {"legacy near 0.2 far 0.5 runs 11", toned, false, false, legacy, -1,
         {"Depth-of-Field", "11:0", "0:" + std::to_string(0x20000 | 0x1000000)}},
        {"legacy small", SceneDOF(0.1f, 0.2f), false, false, legacy, -1,
         {"Depth-of-Field", "10:0", "0:" + std::to_string(0x800000)}},
        {"legacy large", SceneDOF(0.1f, 0.7f), false, false, legacy, -1,
         {"Depth-of-Field", "12:0", "0:" + std::to_string(0x2000000)}},
        {"legacy failing blur adds nothing", SceneDOF(0.1f, 0.7f), false, false, legacy, 12,
         {"Depth-of-Field", "12:0", "0:0"}},
        {"no dof wanted", SceneRenderSettings(), false, false, NewDOF(), -1, {"Depth-of-Field", "0:0"}},
        {"new with a zero range is not wanted", SceneDOF(0.0f, 0.0f), false, false, NewDOF(), -1,
         {"Depth-of-Field", "0:0"}},
        {"new near", SceneDOF(0.2f, 0.5f), false, false, NewDOF(), -1,
         {"Depth-of-Field", "40:0", "42:0", "43:0", "44:0", "0:" + std::to_string(0x4000000)}},
        {"new without capability 16 merges", SceneDOF(0.2f, 0.5f), false, false, mergePrepare, -1,
         {"Depth-of-Field", "41:0", "42:0", "43:0", "44:0", "0:" + std::to_string(0x4000000)}},
        {"new far at level 1", SceneDOF(0.2f, 0.6f), false, false, NewDOF(1), -1,
         {"Depth-of-Field", "40:0", "42:0", "43:0", "44:0", "45:0", "46:0", "0:" + std::to_string(0x4000000)}},
        {"new far at level 0", SceneDOF(0.2f, 0.6f), false, false, NewDOF(0), -1,
         {"Depth-of-Field", "40:0", "42:0", "43:0", "44:0", "47:0", "48:0", "0:" + std::to_string(0x4000000)}},
        {"new far blur failing", SceneDOF(0.2f, 0.6f), false, false, NewDOF(1), 46,
         {"Depth-of-Field", "40:0", "42:0", "43:0", "44:0", "45:0", "46:0", "0:0"}},
        {"new chain failing adds nothing", SceneDOF(0.2f, 0.5f), false, false, NewDOF(), 42,
         {"Depth-of-Field", "40:0", "42:0", "0:0"}},
        {"new hq chain failing adds nothing", SceneRenderSettings(), true, true, NewDOF(), 44,
         {"Depth-of-Field", "40:0", "42:0", "43:" + hq, "44:" + hq, "0:0"}},
        {"new hq from the camera", SceneRenderSettings(), true, true, NewDOF(), -1,
         {"Depth-of-Field", "40:0", "42:0", "43:" + hq, "44:" + hq, "0:" + std::to_string(0xC000000)}},
        {"new without capability 17 does nothing", SceneDOF(0.2f, 0.5f), false, false, noCapability, -1,
         {"Depth-of-Field", "0:0"}},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.SetDOFEnabled(c.mbCameraDOF);
        camera.SetUseHQDOF(c.mbHQ);
        // The camera has a usable range in every case, so the cases with its switch off also prove
        // that this range is then ignored.
        camera.SetDOFNearMax(0.3f);
        camera.SetDOFFarMax(0.4f);
        RunRecord record;
        record.mFailing = c.mFailing;
        // True even where a blur fails, since only the composite decides the result.
        EXPECT_TRUE(PostEffect::DepthOfField(c.mScene, &camera, c.mOptions, record.Runner())) << c.mpName;
        EXPECT_EQ(record.mLog, c.mLog) << c.mpName;
    }
    { // A failing composite fails the call.
        RunRecord record;
        record.mFailing = 0;
        // With the feature off, effect 0 is the only one to run, so the false result can come from
        // nowhere else. The null camera must be accepted as well.
        EXPECT_FALSE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, off, record.Runner()));
    }
}

// Two runners are passed so that the logs show where each effect runs: blur 6 in the glow view,
// composite 1 in the parent, which gets no view opened.
TEST(PostEffect, GlowRunsTheBlurThenTheCompositeInTheParent) {
    RunRecord glow, parent;
    EXPECT_TRUE(PostEffect::Glow(glow.Runner(), parent.Runner()));
    EXPECT_EQ(glow.mLog, (std::vector<std::string>{"Glow", "6:0"}));
    EXPECT_EQ(parent.mLog, (std::vector<std::string>{"1:0"}));
    RunRecord failing, untouched;
    failing.mFailing = 6;
    EXPECT_FALSE(PostEffect::Glow(failing.Runner(), untouched.Runner()));
    // A failed blur must stop the call before anything reaches the parent.
    EXPECT_TRUE(untouched.mLog.empty());
}

TEST(PostEffect, DepthReductionPlans) {
    struct Case {
        uint32_t mWidth, mHeight, mGroupWidth, mGroupHeight;
        std::vector<std::pair<uint32_t, uint32_t>> mSteps;  // empty with -1: refused
        int32_t mCount;
    };
    // Each step divides the size by the group size and rounds up, until 1 x 1 is reached. 1280 x
    // 720 with groups of 16 gives 80 x 45, then 5 x 3 (45 / 16 is 2.8), then 1 x 1. Rounding up
    // keeps the leftover texels: a width of 17 needs 2 groups, not 1.
    const Case cases[] = {
        {1280, 720, 16, 16, {{80, 45}, {5, 3}, {1, 1}}, 3},
        {1, 1, 16, 16, {}, 0},  // already one texel: no pass
        {17, 1, 16, 16, {{2, 1}, {1, 1}}, 2},
        {1, 300, 8, 8, {{1, 38}, {1, 5}, {1, 1}}, 3},
        {64, 64, 0, 16, {}, -1},  // a group size of 0 never reaches 1 x 1
        {64, 64, 1, 1, {}, -1},   // nor does one texel per group
    };
    for (const Case& c : cases) {
        PostEffectReductionStep steps[PostEffect::kMaxReductionSteps];
        const int32_t count = PostEffect::PlanDepthReduction(c.mWidth, c.mHeight, c.mGroupWidth, c.mGroupHeight, steps);
        EXPECT_EQ(count, c.mCount) << c.mWidth << "x" << c.mHeight;
        // A refused plan returns -1 and skips the loop. The second bound keeps a count that is too
        // high from reading past the expected steps, because the failed expectation above does not
        // end the test.
        for (int32_t i = 0; i < count && i < int32_t(c.mSteps.size()); ++i) {
            EXPECT_EQ(steps[i].mWidth, c.mSteps[size_t(i)].first) << i;
            EXPECT_EQ(steps[i].mHeight, c.mSteps[size_t(i)].second) << i;
        }
    }
}

}  // namespace posteffecttest
