// Languages: the registry, the legacy indices, the choice of the current language and the
// selection built from it.
#include <gtest/gtest.h>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "app/prefs/LanguageCode.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "core/text/KeySymbols.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"
#include "resource/locations/ResourcePatchSet.h"
#include "resource/propertyset/PropertySet.h"
#include "voice/language/LocalizationRegistry.h"
#include "voice/language/Localization.h"

using Localization::Language;

// Drives the static language registry in Localization through a live engine and checks what it
// stores, finds and selects. The helpers prepare the three inputs the answers depend on: patch
// sets, registered language records and the game language preference. Patch sets have to exist
// before a record is registered or a language is asked for, because both steps look them up. Two
// version numbers steer the cases: the dialog system version in the engine preferences, set here,
// and the registry's own, set through Localization::SetVersion. Both outlive a test, so the
// fixture resets them around each one.
class LocalizationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
        GetEnginePreferenceValuesVersion() = 2;
    }
    void TearDown() override {
        // The value lives in the engine preferences rather than in the fixture, so version 2 would
        // otherwise leak into later tests.
        GetEnginePreferenceValuesVersion() = 1;
        Localization::Reset();
        ResourcePatchSet::DestroyAll();
        GameEngine::Shutdown();
    }
    static int32_t& GetEnginePreferenceValuesVersion();

    // A disabled set still exists and can be found by name, which is what the "spanish" and
    // "dlc_off" cases rely on. TearDown destroys the sets.
    static void AddPatchSet(const char* name, bool enabled) {
        ResourcePatchSet* set = ResourcePatchSet::Create(Symbol(name), 0, 0);
        if (enabled)
            set->Flags() |= ResourcePatchSet::eFlag_Enabled;
    }
    // An index of 0 means "not given": Register then looks the name up in the legacy table. The
    // added "!" keeps the display text distinct from the name.
    static void Register(const char* name, uint32_t index, int32_t flags) {
        Language language;
        language.mName = name;
        language.mDisplayText = String(name) + String("!");
        language.mIndex = index;
        language.mFlags = Flags(flags);
        language.Register();
    }
    static String Current() { return Localization::GetGameLanguage(); }
    // Writes the preference key directly, past the checks of SetGameLanguage, so a test can start
    // from a language that has no record or patch set.
    static void SetCurrent(const char* name) {
        GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String(name));
    }
};

// Returns a reference so that the tests can assign the version in place.
int32_t& LocalizationFixture::GetEnginePreferenceValuesVersion() {
    return GetEnginePreferenceValues().mDialogSystemVersion;
}

TEST_F(LocalizationFixture, LegacyIndicesAndBuiltInNames) {
    const struct {
        int32_t mVersion;
        const char* mpName;
        bool mFound;
        uint32_t mIndex;
    } cases[] = {
        {0, "korean", true, 6},   {0, "vietnamese", true, 16}, {0, "arabic", true, 17}, {2, "KOREAN", true, 6},
        {3, "korean", false, 0},  {0, "gullish", false, 0},    {0, "", false, 0},
    };
    for (const auto& c : cases) {
        // The registry version decides whether the legacy table answers: "korean" is 6 under
        // versions 0 and 2 but is not found under 3.
        Localization::SetVersion(c.mVersion);
        // Starts at 0 for each case, so an index from the previous row cannot pass for this one's.
        uint32_t index = 0;
        const Symbol name = c.mpName[0] != '\0' ? Symbol(c.mpName) : Symbol();
        EXPECT_EQ(Localization::GetLanguageIndex(name, index), c.mFound) << c.mpName << " v" << c.mVersion;
        EXPECT_EQ(index, c.mIndex) << c.mpName;
    }
    Localization::SetVersion(3);
    // Under version 3 a registered record still answers, with its own index 40 instead of the
    // legacy 6.
    Register("korean", 40, 0);
    uint32_t index = 0;
    EXPECT_TRUE(Localization::GetLanguageIndex(Symbol("korean"), index));
    EXPECT_EQ(index, 40u);

    // The built-in names are a narrower list than the legacy table, which does know "vietnamese"
    // as 16.
    EXPECT_FALSE(Localization::IsBuiltInLanguageName(Symbol("vietnamese")));
    for (const char* name : {"english", "traditional_chinese", "arabic", "korean"})
        EXPECT_TRUE(Localization::IsBuiltInLanguageName(Symbol(name))) << name;

    // Drops the "korean" record and leaves version 3, so the legacy table answers again.
    Localization::Reset();
    Symbol found;
    EXPECT_TRUE(Localization::GetLanguageNameFromIndex(16, found));
    EXPECT_EQ(found, Symbol("vietnamese"));
    Localization::SetVersion(3);
    EXPECT_FALSE(Localization::GetLanguageNameFromIndex(16, found));
    EXPECT_FALSE(Localization::GetLanguageNameFromIndex(0, found));
}

TEST_F(LocalizationFixture, RegisteringFillsTheIndexFromTheLegacyTable) {
    AddPatchSet("german", true);
    Register("german", 0, Language::kInstalled);   // legacy index 2, patch set present
    Register("french", 0, Language::kInstalled);   // no patch set: the installed bit goes
    Register("elvish", 0, Language::kRightToLeft);  // no index at all
    // Stops the test on a missing record, since the next lines dereference the result.
    ASSERT_NE(Localization::FindLanguage(Symbol("german")), nullptr);
    EXPECT_EQ(Localization::FindLanguage(Symbol("german"))->mIndex, 2u);
    EXPECT_TRUE(Localization::FindLanguage(Symbol("german"))->mFlags.Test(Language::kInstalled));
    EXPECT_FALSE(Localization::FindLanguage(Symbol("french"))->mFlags.Test(Language::kInstalled));
    EXPECT_EQ(Localization::FindLanguage(Symbol("elvish"))->mIndex, 0u);
    EXPECT_EQ(Localization::FindLanguage(Symbol("gullish")), nullptr);
    Symbol name;
    EXPECT_TRUE(Localization::GetLanguageNameFromIndex(2, name));
    EXPECT_EQ(name, Symbol("german"));

    Set<Symbol> installed;
    AddPatchSet("spanish", false);  // a built-in name with a patch set counts under version 2
    // Enabled, but its name is no language, so it counts neither as installed nor among all
    // languages.
    AddPatchSet("dlc1", true);
    Localization::GetInstalledLanguages(installed);
    // "german" keeps its installed bit and "spanish" counts through its patch set, while "french"
    // lost its bit on registering: 2 in total.
    EXPECT_EQ(installed.size(), 2u);
    EXPECT_TRUE(installed.count(Symbol("german")) && installed.count(Symbol("spanish")));
    Set<Symbol> all;
    Localization::GetAllLanguages(all);
    EXPECT_EQ(all.size(), 4u);  // german, french, elvish, spanish

    Map<Symbol, Language> languages;
    // The entry is found below as "gullish", so the capital in the given name does not matter for
    // the key.
    Localization::AddLanguageToMap(languages, "Gullish", "Kraawk");
    // The caller gives just a name and a text; index 2 and the installed bit are filled in.
    Localization::AddLanguageToMap(languages, "german", "Deutsch");
    EXPECT_EQ(languages[Symbol("gullish")].mIndex, 0u);
    EXPECT_EQ(languages[Symbol("gullish")].mDisplayText, String("Kraawk"));
    EXPECT_EQ(languages[Symbol("german")].mIndex, 2u);
    EXPECT_TRUE(languages[Symbol("german")].mFlags.Test(Language::kInstalled));
}

TEST_F(LocalizationFixture, SetGameLanguageChoosesAnInstalledLanguageOrEnglish) {
    AddPatchSet("english", true);
    AddPatchSet("german", true);
    AddPatchSet("pirate", true);
    Register("english", 1, Language::kInstalled);
    Register("german", 2, Language::kInstalled);
    Register("latin", 30, 0);  // no patch set
    const struct {
        const char* mpStart;
        const char* mpAsked;
        const char* mpStored;
    } cases[] = {
        {"german", "", "english"},        // the empty name is english
        {"english", "German", "german"},  // stored lower case
        {"english", "Pirate", "pirate"},  // a patch set without record registers one
        {"german", "latin", "english"},   // neither patch set nor installed bit
        {"german", "gullish", "english"},
    };
    for (const auto& c : cases) {
        // Each row starts from a language other than the expected one, so a call that stored
        // nothing would fail the check.
        SetCurrent(c.mpStart);
        Localization::SetGameLanguage(c.mpAsked);
        EXPECT_EQ(Current(), String(c.mpStored)) << c.mpAsked;
    }
    // This record was made by the "Pirate" row above. It keeps the spelling asked for as display
    // text, though the preference holds lower case.
    const Language* pirate = Localization::FindLanguage(Symbol("pirate"));
    ASSERT_NE(pirate, nullptr);
    EXPECT_EQ(pirate->mDisplayText, String("Pirate"));
    EXPECT_TRUE(pirate->mFlags.Test(Language::kInstalled));

    // Without an english record nothing is stored.
    Localization::Reset();
    SetCurrent("german");
    // "gullish" falls back to english, but Reset removed that record, so the starting value stays.
    Localization::SetGameLanguage("gullish");
    EXPECT_EQ(Current(), String("german"));
}

TEST_F(LocalizationFixture, SelectionFlagsAndRightToLeft) {
    LocalizationRegistry registry;
    registry.AddFlag(Symbol("dlc_a"), 0);
    registry.AddFlag(Symbol("dlc_b"), 3);
    registry.AddFlag(Symbol("dlc_off"), 5);
    registry.AddFlag(Symbol("dlc_far"), 24);
    registry.AddFlag(Symbol("french"), 7);  // a language's patch set never sets a flag
    AddPatchSet("dlc_a", true);
    AddPatchSet("dlc_b", true);
    AddPatchSet("dlc_off", false);
    AddPatchSet("dlc_far", true);
    AddPatchSet("french", true);
    SetCurrent("french");
    LocalizeInfo selection;
    Localization::GetLanguageSelection(selection, &registry);
    // The language index sits in the low 8 bits and flag n in bit n + 8. French gives 3, dlc_a
    // gives 1 << 8 = 256 and dlc_b gives 1 << 11 = 2048. The disabled set, the out-of-range index
    // 24 and the language's own set add nothing.
    EXPECT_EQ(selection.GetWord(), 2307u);  // 3 + 256 + 2048
    EXPECT_EQ(selection.GetLanguage(), 3u);
    // The flags come back in place, not shifted down: 256 + 2048.
    EXPECT_EQ(selection.GetFlags(), 2304u);

    LocalizeInfo info;
    // Flags run from 0 to 23, as 23 + 8 = 31 is the top bit of the word. An index outside that
    // range returns false and leaves the word alone.
    EXPECT_FALSE(info.SetFlag(24, true));
    EXPECT_FALSE(info.SetFlag(-1, true));
    EXPECT_EQ(info.GetWord(), 0u);
    EXPECT_TRUE(info.SetFlag(23, true));
    EXPECT_EQ(info.GetWord(), 0x80000000u);
    EXPECT_TRUE(info.SetFlag(0, true));
    EXPECT_TRUE(info.SetFlag(23, false));
    EXPECT_EQ(info.GetWord(), 0x100u);

    int32_t index = 9;
    // A miss leaves the caller's index as it was, hence the start value 9.
    EXPECT_FALSE(registry.FindFlagIndex(Symbol("nope"), index));
    EXPECT_EQ(index, 9);

    Register("arabic", 0, Language::kRightToLeft);
    SetCurrent("arabic");
    EXPECT_TRUE(Localization::IsGameLanguageRightToLeft());
    // "french" has no record in this test, and a language without one reads as left to right.
    SetCurrent("french");
    EXPECT_FALSE(Localization::IsGameLanguageRightToLeft());
}

TEST_F(LocalizationFixture, TheClassicSelectionAsksTheGameLanguageDatabaseName) {
    // Version 1 selects the classic path, which takes its language from the database name key
    // instead of the game language key.
    GetEnginePreferenceValuesVersion() = 1;
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    // The key has to be absent for the default to be stored.
    prefs->RemoveKey(kSymGameLanguageDatabase);
    LocalizeInfo selection;
    Localization::GetLanguageSelection(selection, nullptr);
    // Asking for the name stores its default, as every reader of the database name does.
    const String* stored = prefs->GetKeyValue<String>(kSymGameLanguageDatabase, true);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, String("english.langdb"));
    // No record is registered under "english.langdb", so the selection stays 0.
    EXPECT_EQ(selection.GetWord(), 0u);
    Register("german.langdb", 2, 0);
    prefs->SetKeyValue<String>(kSymGameLanguageDatabase, String("german.langdb"));
    Localization::GetLanguageSelection(selection, nullptr);
    EXPECT_EQ(selection.GetWord(), 2u);
}

TEST_F(LocalizationFixture, InitializeReadsTheProjectsLanguages) {
    Map<Symbol, Language> languages;
    Localization::AddLanguageToMap(languages, "english", "English");
    Localization::AddLanguageToMap(languages, "swedish", "Svenska");
    // Replaces the index filled in by AddLanguageToMap, to show that the project's own number
    // reaches the registry.
    languages[Symbol("swedish")].mIndex = 40;
    PropertySet settings;
    settings.SetKeyValue(Symbol("Loc: Languages"), languages);
    settings.SetKeyValue<unsigned int>(Symbol("Loc: Version"), 3u);
    Localization::InitializeFrom(settings);
    EXPECT_EQ(Localization::GetVersion(), 3);
    uint32_t index = 0;
    EXPECT_TRUE(Localization::GetLanguageIndex(Symbol("swedish"), index));
    EXPECT_EQ(index, 40u);
    // Index 1 is held in the record itself, so it survives the switch to version 3.
    EXPECT_TRUE(Localization::GetLanguageIndex(Symbol("english"), index));  // registered under version 0
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(Localization::GetLanguageIndex(Symbol("german"), index));  // version 3: no legacy rules
    EXPECT_EQ(Localization::FindLanguage(Symbol("swedish"))->mDisplayText, String("Svenska"));
}

TEST_F(LocalizationFixture, TheGameLanguageKeyGoesThroughSetGameLanguage) {
    AddPatchSet("german", true);
    // Neither installed nor backed by a patch set: as the fallback, english needs just a record.
    Register("english", 1, 0);
    Register("german", 2, Language::kInstalled);
    PropertySet& prefs = *GameEngine::GetPreferenceSet();
    Localization::AttachToPreferences(prefs);
    for (const auto& [stored, current] : {std::pair<const char*, const char*>{"German", "german"},
                                          {"Gullish", "english"}}) {
        prefs.SetKeyValue<String>(kSymGameLanguage, String(stored));
        // The preference callback runs at the flush, so the corrected name can be read only after
        // it.
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(Current(), String(current)) << stored;
    }
    // The shell's language codes now ask the registry.
    int32_t code = 0;
    EXPECT_TRUE(LanguageCode::SetFromName(code, Symbol("german")));
    EXPECT_EQ(code, 2);
    // The callback and the language code services would outlast this test, so both are undone
    // before the engine shuts down.
    GameEngine::RemovePreferenceCallbacks(prefs);
    LanguageCode::GetServices() = LanguageCode::Services{};
}

TEST_F(LocalizationFixture, SymbolsConvertToLanguageSelections) {
    Register("big", 300, 0);
    const struct {
        const char* mpName;
        // An unknown name converts to 1, the index of english. Index 300 does not fit the 8
        // language bits and gives 0, not the truncated 300 - 256 = 44.
        uint32_t mWord;
    } cases[] = {{"french", 3}, {"gullish", 1}, {"big", 0}};
    for (const auto& c : cases) {
        LocalizeInfo info;
        const Symbol name(c.mpName);
        // Carries the source value by address together with its type, so the name has to stay
        // alive until the operation has run.
        MetaConvertValueData data{&name, GetTypeDescription<Symbol>()};
        EXPECT_EQ(Meta_RunOperation(eMetaOperation_ConvertValue, &info, GetTypeDescription<LocalizeInfo>(), nullptr, &data),
                  eMetaOp_Succeed);
        EXPECT_EQ(info.GetWord(), c.mWord) << c.mpName;
    }
}
