/*
 * Drives the static render feature state and the preference objects, and records the refresh masks
 * and technique levels they report through handlers. The fixture gives a test a newly created
 * feature state and removes it afterwards; the other tests set up what they need by hand.
 * Preferences are followed through a whole binding: defaults, bind, later key changes, write back
 * and release. Key changes arrive only when pending callbacks are flushed, so each flush must come
 * before the check that relies on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/prefs/GlobalPrefsObject.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/features/RenderPreferences.h"
#include "resource/propertyset/PropertySet.h"

namespace {

// At namespace scope because the handler lambdas capture nothing.
std::vector<int32_t> sRefreshes;
std::vector<int32_t> sLevels;

struct FeaturesFixture {
    FeaturesFixture() {
        sRefreshes.clear();
        sLevels.clear();
        // Both handlers are set before Create, which already reports a level; set later, they
        // would miss that first 0.
        RenderFeatures::SetRefreshHandler([](int32_t mask) { sRefreshes.push_back(mask); });
        RenderFeatures::SetLevelHandler([](int32_t level) { sLevels.push_back(level); });
        RenderFeatures::Destroy();
        RenderFeatures::Create();
    }
    ~FeaturesFixture() {
        RenderFeatures::Destroy();
        RenderFeatures::SetRefreshHandler(nullptr);
        RenderFeatures::SetLevelHandler(nullptr);
    }
};

}  // namespace

TEST(RenderFeatures, LevelsAndDisabledFeatures) {
    FeaturesFixture f;
    EXPECT_EQ(RenderFeatures::GetTechniqueLevel(), 0);  // the lowest level the desktop allows
    EXPECT_EQ(sLevels, (std::vector<int32_t>{0}));      // the post-effect graph is built for it
    // Only the bits in 0x38FF (0 to 7 and 11 to 13) are required; others may be set too.
    EXPECT_EQ(RenderFeatures::GetLevelMask(0) & 0x38FFu, 0x38FFu);
    // Bits 6, 9 and 10 (0x640) are left open. The rest must be exactly 0, 1, 2, 4, 7, 11 and 12,
    // so dof, feature 3, is in level 0 but not here.
    EXPECT_EQ(RenderFeatures::GetLevelMask(1) & ~0x640u, 0x1897u);
    EXPECT_EQ(RenderFeatures::GetLevelMask(2), RenderFeatures::GetLevelMask(1));
    // Being in the level is not enough to be enabled: a feature can be in the level's mask and
    // still be switched off separately.
    EXPECT_TRUE(RenderFeatures::IsInLevel(eRenderFeature_ShadowsHQ));
    EXPECT_FALSE(RenderFeatures::IsEnabled(eRenderFeature_ShadowsHQ));  // disabled at start
    EXPECT_TRUE(RenderFeatures::ShadowsEnabled());
    // Find returns -1 for an unknown name, so a failed lookup can be passed on and reads as not
    // enabled.
    EXPECT_FALSE(RenderFeatures::IsEnabled(-1));

    RenderFeatures::SetEnabled(eRenderFeature_Glow, true);  // not disabled: nothing happens
    EXPECT_TRUE(sRefreshes.empty());
    RenderFeatures::SetEnabled(eRenderFeature_Glow, false);
    EXPECT_FALSE(RenderFeatures::IsEnabled(eRenderFeature_Glow));
    EXPECT_EQ(sRefreshes, (std::vector<int32_t>{511}));

    RenderFeatures::SetTechniqueLevel(3);
    EXPECT_FALSE(RenderFeatures::IsEnabled(eRenderFeature_DOF));
    EXPECT_FALSE(RenderFeatures::IsEnabled(eRenderFeature_MotionBlur));
    EXPECT_TRUE(RenderFeatures::IsEnabled(eRenderFeature_ShadowLinearDepth));
    EXPECT_TRUE(RenderFeatures::IsEnabled(eRenderFeature_ParticleLinearDepth));
    RenderFeatures::SetTechniqueLevel(3);  // the same level: no rebuild
    // The 0 comes from Create and the 3 from the first of the two calls.
    EXPECT_EQ(sLevels, (std::vector<int32_t>{0, 3}));

    EXPECT_EQ(RenderFeatures::Find(Symbol("nprlines")), 13);
    EXPECT_EQ(RenderFeatures::Find(Symbol("sparkles")), -1);
    EXPECT_EQ(RenderFeatures::GetName(3), Symbol("dof"));

    // One mask per class, with bit n allowing level n: 15 allows all four, 8 only level 3, and 0
    // none.
    const uint32_t allowed[RenderFeatures::kLevelClassCount] = {0, 0, 15, 0, 8, 8, 2, 2, 4, 8, 15, 1, 1, 1, 15};
    for (int32_t c = 0; c < RenderFeatures::kLevelClassCount; ++c)
        EXPECT_EQ(RenderFeatures::GetAllowedLevels(c), allowed[c]) << c;
    EXPECT_EQ(RenderFeatures::GetAllowedLevels(), 15u);
}

// With no instance the getters still answer with fixed values. Class 2 allows 15 when an instance
// exists but 0 here, and the scale is the neutral 1.
TEST(RenderFeatures, AbsentAnswers) {
    RenderFeatures::Destroy();
    EXPECT_FALSE(RenderFeatures::IsEnabled(0));
    EXPECT_EQ(RenderFeatures::GetTechniqueLevel(), -1);
    EXPECT_EQ(RenderFeatures::GetName(0), Symbol());
    EXPECT_EQ(RenderFeatures::GetAllowedLevels(2), 0u);
    EXPECT_EQ(RenderFeatures::GetRenderScale(), 1.0f);
}

TEST(RenderFeatures, RenderScaleAndHeight) {
    FeaturesFixture f;
    EXPECT_FALSE(RenderFeatures::IsScaled());
    RenderFeatures::SetRenderScale(0.5f);
    EXPECT_EQ(RenderFeatures::GetRenderScale(), 0.5f);
    EXPECT_TRUE(RenderFeatures::IsScaled());
    int32_t width = 0, height = 0;
    RenderDevice::GetGameViewSize(&width, &height);
    // The height is a divisor below, so a zero must stop the test.
    ASSERT_GT(height, 0);
    RenderFeatures::SetRenderHeight(height * 4);  // taller than the view: no scaling up
    EXPECT_EQ(RenderFeatures::GetRenderScale(), 1.0f);
    // The integer division is repeated in the expected value because an odd height rounds down:
    // 721 gives 360 / 721, slightly under one half.
    RenderFeatures::SetRenderHeight(height / 2);
    EXPECT_NEAR(RenderFeatures::GetRenderScale(), float(height / 2) / float(height), 1e-6);
    EXPECT_TRUE(RenderFeatures::IsScaled());
}

TEST(RenderPreferences, BoundToThePreferences) {
    sRefreshes.clear();
    RenderFeatures::SetRefreshHandler([](int32_t mask) { sRefreshes.push_back(mask); });
    // Category 3 holds the ten, in order.
    int32_t count = 0;
    // Comparing each object with the next index checks the order, and the final count checks that
    // none is missing.
    for (GlobalPrefsObjectBase* o = GlobalPrefsObjectBase::GetFirstInCategory(RenderPreferences::kCategory); o != nullptr;
         o = o->GetNextInCategory())
        EXPECT_EQ(o, RenderPreferences::GetObject(count++));
    EXPECT_EQ(count, RenderPreferences::kCount);
    EXPECT_EQ(RenderPreferences::GetObject(1)->GetKey(), Symbol("Render - Feature Level"));
    EXPECT_TRUE(RenderPreferences::GetLegacyLightLimits());
    EXPECT_EQ(RenderPreferences::GetLevelWhitePoint(), 1.0f);

    PropertySet prefs;
    prefs.SetKeyValue(Symbol("Legacy Light Limits"), false);
    prefs.SetKeyValue(Symbol("Render - Level Intensity"), int32_t(3));  // another type: ignored
    GlobalPrefsObjectBase::BindAll(prefs);
    EXPECT_FALSE(RenderPreferences::GetLegacyLightLimits());
    EXPECT_EQ(RenderPreferences::GetLevelIntensity(), 1.0f);
    // A single entry shows that neither the key of the wrong type nor the keys absent from the set
    // asked for a refresh.
    EXPECT_EQ(sRefreshes, (std::vector<int32_t>{RenderPreferences::kRefreshLights}));

    // A later change of the key reaches the value and asks for its refresh.
    prefs.SetKeyValue(Symbol("Render - Feature Level"), int32_t(2));
    PropertySet::FlushPendingCallbacks();  // key callbacks are delivered once per frame
    EXPECT_EQ(RenderPreferences::GetFeatureLevel(), 2);
    EXPECT_EQ(sRefreshes.back(), RenderPreferences::kRefreshAll);
    // Either condition is enough for the high-end path: class 3 has it while the preference is 2
    // and loses it at 0, whereas class 7 has it even at 0.
    RenderDevice::SetPlatformGraphicsClass(3);
    EXPECT_TRUE(RenderDevice::SupportsHighEndPath());  // the preference alone
    prefs.SetKeyValue(Symbol("Render - Feature Level"), int32_t(0));
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(RenderDevice::SupportsHighEndPath());
    RenderDevice::SetPlatformGraphicsClass(7);
    EXPECT_TRUE(RenderDevice::SupportsHighEndPath());

    // Written back with their own types.
    PropertySet out;
    RenderPreferences::GetObject(7)->WriteToPrefs(out);
    ASSERT_NE(out.GetKeyValue<float>(Symbol("Render - Level Black Point")), nullptr);

    // The set is local to this test while the preference objects live on, so they are unbound
    // before it goes out of scope.
    GlobalPrefsObjectBase::ReleaseAll(prefs);
    prefs.SetKeyValue(Symbol("Legacy Light Limits"), true);  // no longer bound
    PropertySet::FlushPendingCallbacks();
    // Release keeps the last bound value, false, and does not return to the default.
    EXPECT_FALSE(RenderPreferences::GetLegacyLightLimits());
    // Puts back the default, true, which the start of this test expects. The cast must name the
    // object's real value type, since GetObject returns the base.
    static_cast<GlobalPrefsObject<bool>*>(RenderPreferences::GetObject(3))->Set(true);
    RenderFeatures::SetRefreshHandler(nullptr);
}
