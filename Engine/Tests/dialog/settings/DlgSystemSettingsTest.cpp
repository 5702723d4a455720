/*
 * Checks how the dialog system version is found, cached and raised, how type names map to codes
 * and back, and how dialog preferences and project defaults are applied. The switch tests install
 * their own reader, which serves whatever property set the shared SettingsFile record points to
 * and counts the calls. Because the version is state of the whole process, the fixture resets it
 * before and after each test. The two start-order checks run in child processes that print their
 * findings to stderr and exit, since the engine steps they register cannot be taken back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/manager/DialogManager.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/play/DialogUI.h"
#include "dialog/settings/DlgSystemSettings.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/ScriptManager.h"
#include "support/host/ScopedGameFolder.h"
#include "support/host/TempFolder.h"
#include "voice/language/Localization.h"

namespace dlg_system_settings_test {

// The version file a test hands to the switch, and how often the switch asked for it.
struct SettingsFile {
    // Borrowed from the running test, usually a set on its stack. Null plays the part of a game
    // without the file.
    PropertySet* mpSet = nullptr;
    int mReads = 0;
};
// The reader is installed as a plain function and can carry no state, so it and the tests meet in
// this one record, built on first use.
SettingsFile& File() {
    static SettingsFile sFile;
    return sFile;
}
// The count goes up before the set is returned, so a question that finds no file is counted as
// well.
const PropertySet* ReadFile() {
    ++File().mReads;
    return File().mpSet;
}

class DlgSystemSwitchTest : public ::testing::Test {
protected:
    // The record is cleared and the reader installed before the cached version is dropped, so the
    // first question of a test reaches a fresh record. The preference value is kept because
    // enabling the graph system overwrites it.
    void SetUp() override {
        File() = SettingsFile();
        SetDialogSystemInfoReader(&ReadFile);
        ResetDialogSystemVersion();
        mSavedPrefsVersion = GetEnginePreferenceValues().mDialogSystemVersion;
    }
    // By now the test body has returned and any set it lent to the record is destroyed. Removing
    // the reader first means nothing can be handed that stale pointer.
    void TearDown() override {
        SetDialogSystemInfoReader(nullptr);
        ResetDialogSystemVersion();
        GetEnginePreferenceValues().mDialogSystemVersion = mSavedPrefsVersion;
    }
    int32_t mSavedPrefsVersion = 1;
};

TEST_F(DlgSystemSwitchTest, WithoutTheFileTheClassicSystemRunsAndTheAnswerIsCached) {
    // -1 means that nobody has asked yet, and reading the number does not ask: after this call and
    // two questions the reader has run once. With no file the answer settles at 1.
    EXPECT_EQ(GetDialogSystemVersion(), -1);
    EXPECT_FALSE(IsDialogSystemVersion2());
    EXPECT_FALSE(IsDialogSystemVersion2());
    EXPECT_EQ(File().mReads, 1) << "the resource system is asked once";
    EXPECT_EQ(GetDialogSystemVersion(), 1);
}

TEST_F(DlgSystemSwitchTest, OnlyTheIntTwoSelectsTheGraphSystem) {
    const Symbol key("Dialog System Version");
    PropertySet settings;
    File().mpSet = &settings;
    // This question also caches the classic answer, which is why each case below resets the
    // version before asking again.
    EXPECT_FALSE(IsDialogSystemVersion2()) << "no key";

    const struct {
        int32_t mValue;
        bool mbGraph;
    } kCases[] = {{1, false}, {2, true}, {3, false}, {0, false}};
    // Only an exact 2 counts; 3 is not taken as "2 or newer". Traced for 2: the reset and question
    // give true, then the key becomes 1 and the cached answer stays true. For 3 the answer is
    // false and stays so after the key becomes 2.
    for (const auto& c : kCases) {
        settings.SetKeyValue<int32_t>(key, c.mValue);
        ResetDialogSystemVersion();
        EXPECT_EQ(IsDialogSystemVersion2(), c.mbGraph) << c.mValue;
        // A later change of the file is not seen until the version is reset.
        settings.SetKeyValue<int32_t>(key, c.mbGraph ? 1 : 2);
        EXPECT_EQ(IsDialogSystemVersion2(), c.mbGraph) << c.mValue;
    }
    // The key is present but holds a String, so the lookup of an int finds nothing usable and the
    // classic system is chosen.
    settings.SetKeyValue<String>(key, String("2"));
    ResetDialogSystemVersion();
    EXPECT_FALSE(IsDialogSystemVersion2()) << "a text value";

    // This function takes the set directly and returns the stored number, with no reader involved.
    PropertySet direct;
    direct.SetKeyValue<int32_t>(key, 2);
    EXPECT_EQ(DlgSystemVersionFromSettings(direct), 2);
}

TEST_F(DlgSystemSwitchTest, EnablingRaisesTheVersionAndNothingLowersIt) {
    // Disabling while the classic system is in force changes nothing. The later call with false
    // shows the other half: once at 2, the version stays there.
    SetDialogSystem20Enabled(false);
    EXPECT_FALSE(IsDialogSystemVersion2());
    SetDialogSystem20Enabled(true);
    EXPECT_TRUE(IsDialogSystemVersion2());
    // The raise reaches the engine preferences as well as the dialogs' own version, which is why
    // the fixture has to save and restore that field.
    EXPECT_EQ(GetEnginePreferenceValues().mDialogSystemVersion, 2) << "the language selection sees it";
    SetDialogSystem20Enabled(false);
    EXPECT_TRUE(IsDialogSystemVersion2());
    EXPECT_EQ(GetDialogSystemVersion(), 2);
}

// The resource set-up runs the description scripts in a state of its own and resets it before
// the game's archive is mounted: with the dialog areas' hooks installed as the program installs
// them, that reset leaves the question to the game's data. Run in a fresh process: the steps stay
// registered for the rest of the process.
[[noreturn]] void ResetScriptsBeforeTheGamesData() {
    // The reader is in place before the steps and the reset, so a question asked too early would
    // be counted. It would also find no set and cache the classic system, and the last line would
    // then print "no".
    SetDialogSystemInfoReader(&ReadFile);
    DialogUI::RegisterEngineSteps();
    DialogManager::RegisterEngineSteps();
    Dlg::RegisterEngineSteps();
    ScriptManager::Shutdown();
    std::fprintf(stderr, "after the reset: %d reads, version %d\n", File().mReads, GetDialogSystemVersion());
    PropertySet settings;
    settings.SetKeyValue<int32_t>(Symbol("Dialog System Version"), 2);
    File().mpSet = &settings;
    std::fprintf(stderr, "then: graph system %s\n", IsDialogSystemVersion2() ? "yes" : "no");
    std::exit(0);
}

TEST(DlgSystemSwitchOrder, TheScriptResetLeavesTheVersionToTheGamesData) {
    // The threadsafe style runs the test binary anew for the child, so no version, reader or
    // engine step from an earlier test is present in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ResetScriptsBeforeTheGamesData(), ::testing::ExitedWithCode(0),
                "after the reset: 0 reads, version -1\nthen: graph system yes\n");
}

// A game whose "dialog_system_info.prop" alone selects the graph system has its project's
// languages loaded at start: the localization step asks the dialogs' own answer (nothing has
// asked the question before that step). Run in a fresh process, as the program starts.
[[noreturn]] void StartOnAGraphDialogGame() {
    ScopedGameFolder game;
    const std::string data = game.GetHome().GetPath() + "/TestGame/data/";
    std::filesystem::create_directory(data);
    // The game's two files, written by an engine started without the dialog areas.
    bool written = GameEngine::Initialize(nullptr);
    {
        // The folder and both sets live in this block so that they are gone before the engine that
        // wrote them shuts down.
        ResourceConcreteLocation_Directory folder(Symbol("<Write>/"), String(data.c_str()));
        PropertySet info, localization;
        info.SetKeyValue<int32_t>(Symbol("Dialog System Version"), 2);
        localization.SetKeyValue<unsigned int>(Symbol("Loc: Version"), 3);
        written = written && GameEngine::WritePropertySetFile(folder, String("dialog_system_info.prop"), info) &&
                  GameEngine::WritePropertySetFile(folder, String("project_localization.prop"), localization);
    }
    GameEngine::Shutdown();
    // The game's folder under the root, as its description script mounts it.
    auto* root = new ResourceLogicalLocation(Symbol("<>"));  // both deleted with every location
    root->AddChild(Symbol("<Data>/"), 0, new ResourceConcreteLocation_Directory(Symbol("<Data>/"), String(data.c_str())));
    // Registered only now, so the first engine run above did without these steps, and before the
    // second Initialize, which is the start being tested.
    Localization::RegisterEngineSteps();
    Dlg::RegisterEngineSteps();
    // If either file could not be written the engine is not started again, "started no" is printed
    // and the parent's match fails.
    const bool started = written && GameEngine::Initialize(nullptr);
    // 3 is the number stored in "project_localization.prop", so printing it shows that the
    // project's languages were read during the start.
    std::fprintf(stderr, "started %s, localization version %d\n", started ? "yes" : "no", Localization::GetVersion());
    GameEngine::Shutdown();
    std::exit(0);
}

TEST(DlgSystemSwitchOrder, TheGraphSystemsGameLoadsItsLanguagesAtStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The version in this line can only be 3 if the localization step already knew that the graph
    // system was selected.
    EXPECT_EXIT(StartOnAGraphDialogGame(), ::testing::ExitedWithCode(0), "started yes, localization version 3\n");
}

TEST(DlgTypeCodes, NodeNamesAndCodesBothWays) {
    // Upper and lower case are treated alike, as with "Choices" and "choices". A name that is no
    // node type gives 21, as the empty name and the child names "Choice" and "Folder Child" do.
    const struct {
        const char* mpName;
        int32_t mCode;
    } kNodes[] = {
        {"Choices", 1},  {"choices", 1},        {"Conditional", 2}, {"Chore", 3},          {"Exchange", 4},
        {"Exit", 5},     {"Idle", 6},           {"Jump", 7},        {"Logic", 8},          {"Script", 9},
        {"Sequence", 10}, {"Start", 11},        {"Text", 12},       {"Wait", 13},          {"Notes", 14},
        {"Cancel Choices", 15}, {"Parallel", 16}, {"Marker", 17},   {"StoryBoard", 18},    {"Stats", 19},
        {"all", 22},     {"ALL", 22},           {"choices child", 23}, {"conditional child", 24},
        {"Choice", 21},  {"", 21},              {"Folder Child", 21},
    };
    for (const auto& c : kNodes)
        EXPECT_EQ(DlgNodeTypeFromName(Symbol(c.mpName)), c.mCode) << c.mpName;
    // Codes 1 to 19 must survive the trip to a name and back. 22 to 24 are checked by name below.
    for (int32_t code = 1; code <= 19; ++code)
        EXPECT_EQ(DlgNodeTypeFromName(DlgNodeTypeName(code)), code);
    EXPECT_EQ(DlgNodeTypeName(22), Symbol("all"));
    EXPECT_EQ(DlgNodeTypeName(23), Symbol("choices child"));
    EXPECT_EQ(DlgNodeTypeName(24), Symbol("conditional child"));
    // 21 is the answer for unknown names and has no name of its own, so it does not map back. 0,
    // 20 and 25 border the named ranges.
    for (int32_t code : {0, 20, 21, 25, -1, 100})
        EXPECT_EQ(DlgNodeTypeName(code), Symbol()) << code;

    // Child codes start at 100 and skip 105. An unknown name gives 108, even "Choices", which is a
    // valid node name but not a child name.
    const struct {
        const char* mpName;
        int32_t mCode;
    } kChildren[] = {{"Choice", 100}, {"Pre-Choice", 101}, {"Post-Choice", 102}, {"Element", 103},
                     {"Case", 104},   {"PElement", 106},   {"Cohort", 107},      {"Choices", 108},
                     {"Folder Child", 108}};
    for (const auto& c : kChildren)
        EXPECT_EQ(DlgChildTypeFromName(Symbol(c.mpName)), c.mCode) << c.mpName;
    for (int32_t code : {100, 101, 102, 103, 104, 106, 107})
        EXPECT_EQ(DlgChildTypeFromName(DlgChildTypeName(code)), code);
    // The gap at 105 and the fallback 108 give the empty symbol, as do numbers below the range.
    for (int32_t code : {105, 108, 99, 0})
        EXPECT_EQ(DlgChildTypeName(code), Symbol()) << code;
}

// A node copies the default when it is built and does not follow it afterwards. The checks run
// after the default is back to false, yet the second node still blocks; the first was built under
// false and never changed.
TEST(DlgScriptNodeBlocking, NodesTakeTheDefaultInForceWhenBuilt) {
    SetScriptNodeBlockingDefault(false);
    const DlgNodeScript before;
    SetScriptNodeBlockingDefault(true);
    const DlgNodeScript after;
    SetScriptNodeBlockingDefault(false);
    EXPECT_FALSE(before.mbBlocking);
    EXPECT_TRUE(after.mbBlocking);
    // The default governs blocking alone; this other flag stays false in a node built while the
    // default was true.
    EXPECT_FALSE(after.mbExecuteOnInstanceRetire);
    EXPECT_FALSE(GetScriptNodeBlockingDefault());
}

TEST(DlgSettingsPreferences, CallbacksFollowThePreferences) {
    PropertySet prefs;
    DlgAttachSettingsToPreferences(prefs);
    // Starting from false means that the true seen below must have come through the callback.
    // Setting a key is followed by an explicit firing, so the test does not depend on when
    // callbacks would otherwise run.
    SetDialogDebuggingMode(false);
    prefs.SetKeyValue<bool>(Symbol("Dialog Debugging Mode"), true);
    GameEngine::FireAllPreferenceCallbacks(prefs);
    EXPECT_TRUE(GetDialogDebuggingMode());
    prefs.SetKeyValue<bool>(Symbol("Dialog Debugging Mode"), false);
    GameEngine::FireAllPreferenceCallbacks(prefs);
    EXPECT_FALSE(GetDialogDebuggingMode());
    // The set is a local, so its callbacks are removed before it goes out of scope.
    GameEngine::RemovePreferenceCallbacks(prefs);
}

// The project tools' "project_dlg.prop": the four dialog keys with their types and defaults,
// held by the set itself.
TEST(DlgProjectSettings, TheDefaultFileHoldsTheFourKeys) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        TempFolder folder("dialog-settings");
        Ptr<ResourceConcreteLocation> tools =
            ResourceConcreteLocation_Directory::Create(Symbol("<Tools>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        WriteDefaultDialogProjectSettings(tools);
        PropertySet written;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("project_dlg.prop"), &written));
        // Exactly four, so the typed lookups below account for the whole file.
        EXPECT_EQ(written.GetNumKeys(false), 4);
        const bool* debugging = written.GetKeyValue<bool>(Symbol("Dialog Debugging Mode"), false);
        const bool* enable = written.GetKeyValue<bool>(Symbol("Enable Dialog System 2.0"), false);
        const int32_t* project = written.GetKeyValue<int32_t>(Symbol("Dialog Project ID"), false);
        const Handle<PropertySet>* presentation =
            written.GetKeyValue<Handle<PropertySet>>(Symbol("Choice Presentation Properties"), false);
        // All four pointers are asserted before any is dereferenced; a key that is absent ends the
        // test here.
        ASSERT_NE(debugging, nullptr);
        ASSERT_NE(enable, nullptr);
        ASSERT_NE(project, nullptr);
        ASSERT_NE(presentation, nullptr);
        EXPECT_FALSE(*debugging);
        EXPECT_FALSE(*enable);
        EXPECT_EQ(*project, 0);
        // The key itself is present, as asserted above, but its handle refers to no object.
        EXPECT_EQ(presentation->GetHandleObjectInfo(), nullptr) << "an empty handle";
    }
    GameEngine::Shutdown();
}

}  // namespace dlg_system_settings_test
