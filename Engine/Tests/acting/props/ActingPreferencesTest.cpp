// Acting data that takes its defaults from the preferences: the first-gesture delays of
// palettes, the start offsets of accent palettes and the auto-acted defaults of style guides.
#include "acting/ActingTestSupport.h"
#include "acting/palettes/ActingAccentPalette.h"
#include "acting/palettes/ActingPalette.h"
#include "acting/style/StyleGuide.h"
#include "engine/GameEngine.h"

namespace acting_preferences_test {

using namespace actingtest;

// Installs a property set as the engine's preferences for the length of a test. The tested objects
// take their defaults when they are constructed, so a test has to set its keys before it makes
// them.
class ActingPreferencesTest : public ActingDataTest {
protected:
    void SetUp() override {
        ActingDataTest::SetUp();
        // The object cache gets the set, and the engine reads it through the global handle. The
        // fixture keeps the plain pointer only to write keys and does not delete it.
        mpPreferences = new PropertySet();
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            mpPreferences, GetTypeDescription<PropertySet>(), Symbol("acting_prefs.prop"), false));
    }
    // The global handle is emptied before the base tear-down, so that later tests do not see these
    // keys.
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        ActingDataTest::TearDown();
    }
    void SetFloat(const char* key, float value) { mpPreferences->SetKeyValue(Symbol(key), value); }

    PropertySet* mpPreferences = nullptr;
};

TEST_F(ActingPreferencesTest, PalettesTakeTheirFirstDelaysFromThePreferences) {
    SetFloat("Default min delay for first talking gesture", 0.5f);
    SetFloat("Default max delay for first talking gesture", 1.5f);
    // Only the lower listening key is set. The two ends are looked up separately, so the case for
    // kind 3 below expects {2, 0}.
    SetFloat("Default min delay for first listening gesture", 2.0f);
    // A new palette has kind 2, which uses the talking keys, so it starts with {0.5, 1.5}.
    ActingPalette palette;
    EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.min, 0.5f);
    EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.max, 1.5f);
    ActingAccentPalette accent;
    EXPECT_FLOAT_EQ(accent.mStartOffsetRange.min, 0.5f);
    EXPECT_FLOAT_EQ(accent.mStartOffsetRange.max, 1.5f);

    // Per kind: a key that is missing gives 0; an unknown kind gives {0, 0}.
    struct Case {
        int32_t mKind;
        float mMin, mMax;
    };
    for (const Case& c : {Case{3, 2.0f, 0.0f}, Case{1, 0.0f, 0.0f}, Case{2, 0.5f, 1.5f}, Case{9, 0.0f, 0.0f}}) {
        ActingPalette::EnumActiveDuring kind;
        kind.mVal = c.mKind;
        // No case expects 7, so a value left standing would show; both ends have to be written
        // even for kinds 1 and 9.
        palette.mFirstActionDelayRange = {7.0f, 7.0f};
        palette.SetFirstActionDelayDefaults(kind);
        EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.min, c.mMin) << c.mKind;
        EXPECT_FLOAT_EQ(palette.mFirstActionDelayRange.max, c.mMax) << c.mKind;
    }
}

TEST_F(ActingPreferencesTest, GuidesTakeTheAutoActedDefaults) {
    SetFloat("Auto-acted Animation Fade Time Default", 0.75f);
    mpPreferences->SetKeyValue(Symbol("Auto-acted Animation Priority Default"), int32_t(55));
    mpPreferences->SetKeyValue(Symbol("Auto-acted Animation Scale Range Default"), TRange<float>{0.5f, 2.0f});
    // Another type than the key's counts as missing.
    mpPreferences->SetKeyValue(Symbol("Auto-acted Animation Pre-delay Default"), int32_t(3));
    StyleGuide guide;
    EXPECT_FLOAT_EQ(guide.GetFadeTime(), 0.75f);
    EXPECT_EQ(guide.GetPriority(), 55);
    // A guide answers 0 for a delay whose key is missing or of the wrong type, where a resource
    // with no level above it answers -9999.
    EXPECT_FLOAT_EQ(guide.GetPreDelay(), 0.0f);
    EXPECT_FLOAT_EQ(guide.GetPostDelay(), 0.0f);
    EXPECT_EQ(guide.GetBlending().mVal, 4);
    EXPECT_FLOAT_EQ(guide.GetScaleRange().max, 2.0f);
    // Neither the contribution range nor the scale multiplier range has a key here, and the ends
    // checked fall back to 1.
    EXPECT_FLOAT_EQ(guide.GetContributionRange().min, 1.0f);
    EXPECT_FLOAT_EQ(guide.GetScaleMultiplierRange().max, 1.0f);
    // A class and its palettes find the guide's values.
    ActingPaletteClass* paletteClass = guide.AddPaletteClass(true);
    // Neither the class nor the palette sets a priority, so the lookup climbs from the palette
    // through its class to the guide and finds 55 there.
    EXPECT_EQ(paletteClass->AddPalette()->GetPriority(), 55);
}

}  // namespace acting_preferences_test
