/*
 * Runs the language script functions, and the databases, registries and subtitles behind them,
 * through small Lua chunks whose results are compared as text. The fixture prepares a game folder
 * with preferences, two language patch sets and one dialog-graph database file, and the tests
 * built on it add their own data. Graph databases (".landb") hold several languages per line and
 * are streamed to files, while classic ones (".langdb") hold one text per line and are mostly
 * placed straight in the object cache. Current databases, callbacks and hooks outlive a test body,
 * so tests let go of them at their end and TearDown resets shared language state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GamePreferences.h"
#include "core/text/TextConstants.h"
#include "dialog/language/Subtitle.h"
#include "core/text/KeySymbols.h"
#include "dialog/language/LanguageDB.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/SetDescription.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "scene/world/SaveLoadManager.h"
#include "resource/locations/ResourcePatchSet.h"
#include "scene/SceneTestGame.h"
#include "script/runtime/PlaybackController.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "script_api/language/ScriptLanguageFunctions.h"
#include "support/engine/ConsoleCapture.h"
#include "support/host/TempFolder.h"
#include "voice/language/LanguageDatabase.h"
#include "voice/language/Localization.h"
#include "voice/phonemes/PhonemeTable.h"
#include "acting/mapping/ActorAgentMapper.h"
#include "animation/chores/Chore.h"
#include "resource/types/SoundData.h"

// A game folder with "lines_french.landb" (database 1 of project 1: line 1 in english and
// french, line 2 with markup) and graph-dialog preferences; the game language is french.
class ScriptLanguageBindings : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        // Called for their effect alone, as the returned descriptions are discarded.
        GetTypeDescription<Animation>();
        GetTypeDescription<SoundData>();
        // The preferences handle gets a fresh set under this name, so each test starts from these
        // few keys and Prefs() has a set to write to.
        const Symbol name("prefs.prop");
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), true, &name));
        Prefs().SetKeyValue<bool>(Symbol("Enable Dialog System 2.0"), true);
        Prefs().SetKeyValue<String>(kSymGameLanguage, String("french"));
        for (const char* language : {"english", "french"})
            ResourcePatchSet::Create(Symbol(language), 0, 0);

        // This local database only serves to produce the file's bytes. Its two ids are the same 1
        // and 1 that AddLine passes to Compose, so the line ids belong to this database and
        // project.
        LanguageDB db;
        db.miUniqueID = 1;
        db.mProjectID = 1;
        AddLine(db, 1, "Hello", "Bonjour").mResName = Symbol("greeting");
        AddLine(db, 2, "[sigh] Fine {happy}", "[soupir] Bien {happy}");
        const layouttest::StreamImage image = layouttest::WriteImage(db);
        WriteBytes("lines_french.landb", image.With(image.mMain));
    }
    void TearDown() override {
        // The handle is dropped before the engine is torn down, since it refers to an object the
        // engine's cache manages.
        mDatabase = Handle<LanguageDB>();
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        // The names of language-specific databases are gathered once a game and kept statically,
        // so without this the next test would search with this test's list.
        LanguageDB::ResetLanguageSpecificNames();
        ResourcePatchSet::DestroyAll();
        Localization::Reset();
        SceneTestGame::TearDown();
    }
    static PropertySet& Prefs() { return *GameEngine::GetPreferenceSet(); }
    // Adds one line with two local entries and returns a reference into the database's own map, so
    // callers can go on to fill in names or prefixes. The order is fixed: entry 0 is english and
    // entry 1 is french, which the prefix test relies on when it indexes mLocalData.
    static LanguageRes& AddLine(LanguageDB& db, uint32_t index, const char* english, const char* french) {
        LanguageRes& line = db.mLanguageResources[LanguageResID::Compose(1, 1, index)];
        line.mID = LanguageResID::Compose(1, 1, index);
        // Each entry is marked with its language number, 1 for english and 3 for french. The same
        // 3 shows up in the selection words expected by the master registry test.
        for (const auto& [language, text] : {std::pair<int32_t, const char*>{1, english}, {3, french}}) {
            LanguageResLocal* entry = line.mLocalData.AddElement();
            entry->mLocalInfo.mFlags = Flags(language);
            entry->mText = text;
        }
        return line;
    }
    // Loads the fixture's file through the handle, which makes its lines visible to the script
    // lookups by id. The fatal assertion ends only this helper, not the test that called it.
    void LoadDatabase() {
        mDatabase.SetObject(Symbol("lines_french.landb"));
        ASSERT_NE(mDatabase.GetObject(), nullptr);
    }

    // Kept as a member so that the database stays referenced across the chunks of a test, until
    // TearDown lets go of it.
    Handle<LanguageDB> mDatabase;
};

TEST_F(ScriptLanguageBindings, TextOfALineInTheDatabasesLanguage) {
    EXPECT_EQ(RunChunk("return LangGetTextFromID('2101249')"), "");  // nothing listed yet
    LoadDatabase();
    // Loading has two effects checked here: the database joins the list that lookups walk, and it
    // knows the handle record that owns it.
    EXPECT_TRUE(mDatabase.GetObject()->IsLinked());
    EXPECT_EQ(mDatabase.GetObject()->GetOwnerRecord(), mDatabase.GetHandleObjectInfo());
    const String one = String::Format("%u", LanguageResID::Compose(1, 1, 1));
    const String two = String::Format("%u", LanguageResID::Compose(1, 1, 2));
    // The id is handed over as a string here. The game language is french from SetUp, so the
    // french entry answers.
    EXPECT_EQ(RunChunk(("return LangGetTextFromID('" + std::string(one.c_str()) + "')").c_str()), "Bonjour");
    // Only the leading digits of a string id count: a trailing "x" is ignored, while a leading "x"
    // leaves no number and so finds no line.
    EXPECT_EQ(RunChunk(("return LangGetTextFromID('" + std::string(one.c_str()) + "x')").c_str()), "Bonjour");
    EXPECT_EQ(RunChunk(("return LangGetTextFromID('x" + std::string(one.c_str()) + "')").c_str()), "");
    // The id may also be a plain number. With no second argument both kinds of markup go, along
    // with the spaces around them: "[soupir] Bien {happy}" becomes "Bien".
    EXPECT_EQ(RunChunk(("return LangGetTextFromID(" + std::string(two.c_str()) + ")").c_str()), "Bien");
    EXPECT_EQ(RunChunk(("return LangGetTextFromID(" + std::string(two.c_str()) + ", false)").c_str()),
              "[soupir] Bien {happy}");
    // The preference decides when the script gives no second argument, so the same call that
    // returned "Bien" now returns the markup too.
    Prefs().SetKeyValue<bool>(Symbol("Strip director's comments"), false);
    EXPECT_EQ(RunChunk(("return LangGetTextFromID(" + std::string(two.c_str()) + ")").c_str()),
              "[soupir] Bien {happy}");
}

TEST_F(ScriptLanguageBindings, CurrentLanguageAndLanguageSpecificDatabases) {
    EXPECT_EQ(RunChunk("return LangGetCurLanguage()"), "french");
    // Names are accepted in any case but answered in lower case, so 'English' comes back as
    // "english".
    RunChunk("LangSetCurLanguage('English')");
    EXPECT_EQ(RunChunk("return LangGetCurLanguage()"), "english");
    RunChunk("LangSetCurLanguage('klingon')");  // no patch set: english
    EXPECT_EQ(RunChunk("return LangGetCurLanguage()"), "english");
    // Back to french before the first search by name, because that search gathers the databases
    // for the language in force at that moment and then keeps them.
    RunChunk("LangSetCurLanguage('french')");
    EXPECT_EQ(RunChunk("return LangGetCurLanguage()"), "french");

    // A name missing from the listed databases is looked for in "*_french.landb".
    LanguageDB* found = nullptr;
    // LoadDatabase was not called in this test, so the line can only come from the file found by
    // its language suffix. The second argument receives the database that holds the line.
    LanguageRes* line = LanguageDB::FindLanguageResByName(Symbol("greeting"), &found, false);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(found, nullptr);
    // The text is chosen with the selection of the database that was found, which is why the
    // search has to report it.
    EXPECT_EQ(line->GetText(found->GetLanguageSelection(), false), String("Bonjour"));
}

// A new or loaded game may run in another language: the language-specific databases gathered
// for the old one are gathered again.
TEST_F(ScriptLanguageBindings, AGameResetGathersTheLanguageSpecificDatabasesAgain) {
    const Symbol greeting("greeting");
    // The first search must happen in a language without a database file, so that an empty result
    // is what gets remembered.
    RunChunk("LangSetCurLanguage('english')");
    EXPECT_EQ(LanguageDB::FindLanguageResByName(greeting, nullptr, false), nullptr);  // no "*_english.landb"
    RunChunk("LangSetCurLanguage('french')");
    EXPECT_EQ(LanguageDB::FindLanguageResByName(greeting, nullptr, false), nullptr);  // gathered once a game
    // The hook has to be in place before the new game starts, as it is what makes the reset forget
    // the gathered names.
    LanguageDB::InstallGameResetHook();
    SaveLoadManager::Initialize();
    SaveLoadManager::NewGame(String("intro.lua"), DCArray<Symbol>());
    // NewGame alone is not enough: the search is repeated only after Update has reported success.
    // The language is still french, so this time "lines_french.landb" is found.
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_NE(LanguageDB::FindLanguageResByName(greeting, nullptr, false), nullptr);
    // The hooks are static, so they are removed here to keep later tests from running them.
    SaveLoadManager::SetHooks(nullptr);
    SaveLoadManager::Shutdown();
    ScriptManager::QueueScriptFile(String(), false);
}

TEST_F(ScriptLanguageBindings, DatabasesTakeTheirFlagsFromTheMasterRegistryWhenItLoads) {
    // Both sets are enabled, so either flag could be taken up. Which one appears in the selection
    // word then depends on the registry alone.
    ResourcePatchSet::Create(Symbol("dlc_master"), 0, 0)->Flags() |= ResourcePatchSet::eFlag_Enabled;
    ResourcePatchSet::Create(Symbol("dlc_own"), 0, 0)->Flags() |= ResourcePatchSet::eFlag_Enabled;
    LocalizationRegistry master;
    master.AddFlag(Symbol("dlc_master"), 1);
    const layouttest::StreamImage image = layouttest::WriteImage(master);
    WriteBytes("MasterLocalizationRegistry.locreg", image.With(image.mMain));

    // This database exists before the master registry is loaded, which shows that loading also
    // reaches databases already made.
    LanguageDB own;
    own.mRegistry.AddFlag(Symbol("dlc_own"), 2);
    ASSERT_NE(LocalizationRegistry::LoadMasterRegistry(), nullptr);
    // The low part holds the language, 3. Flag n appears as bit 8 + n, so master flag 1 gives
    // 0x200; its own flag 2 would have given 0x400 and is absent.
    EXPECT_EQ(own.GetLanguageSelection().GetWord(), 3u | 0x200u);  // french, master flag 1
    // With the master switched off, a database made afterwards falls back to its own registry:
    // flag 2 gives bit 10, 0x400.
    LocalizationRegistry::SetUseMasterRegistry(false);
    LanguageDB second;
    second.mRegistry.AddFlag(Symbol("dlc_own"), 2);
    EXPECT_EQ(second.GetLanguageSelection().GetWord(), 3u | 0x400u);  // its own flag 2
    // The switch is static, so it is put back for the tests that follow.
    LocalizationRegistry::SetUseMasterRegistry(true);
}

// A RIFF/WAVE file of `seconds` of silence, 8000 Hz, mono, 16 bits.
static std::vector<uint8_t> LangTestSilentWave(uint32_t seconds) {
    // Each sample takes 2 bytes, so 2 seconds need 8000 * 2 * 2 = 32000 bytes.
    const uint32_t dataSize = 8000 * 2 * seconds;
    metatest::ByteWriter writer;
    // The RIFF size counts everything after its own field: 4 bytes for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36, plus the samples. For 2 seconds that is 32036.
    writer.Text("RIFF").U32(36 + dataSize).Text("WAVE").Text("fmt ").U32(16);
    // The 16-bit fields are written as two bytes, low byte first: PCM format 1, 1 channel, 8000
    // samples and 16000 bytes a second, 2 bytes per frame, 16 bits per sample.
    writer.U8(1).U8(0).U8(1).U8(0).U32(8000).U32(16000).U8(2).U8(0).U8(16).U8(0);
    writer.Text("data").U32(dataSize);
    std::vector<uint8_t> bytes = writer.Get();
    // Zero is the silent level of signed 16-bit samples, so growing the buffer with zeros is all
    // the sound data needs.
    bytes.resize(bytes.size() + dataSize, 0);
    return bytes;
}

TEST_F(ScriptLanguageBindings, AVoicedLineLastsAsLongAsItsVoice) {
    // The voice is found by the line's id written in decimal plus ".wav", so the file name has to
    // match mID below.
    WriteBytes("2101249.wav", LangTestSilentWave(2));
    LanguageRes line;
    line.mID = 2101249;
    line.mLocalData.AddElement()->mText = "hello";
    LocalizeInfo english;
    english.mFlags = Flags(1);
    EXPECT_EQ(line.GetVoiceData(true).GetObjectName(), Symbol("2101249.wav"));
    // 32000 data bytes at 16000 bytes a second last 2 seconds, and that length wins over the
    // estimate made from the text.
    EXPECT_FLOAT_EQ(line.GetLength(english, false), 2.0f);
    // The voice is looked up again from the current id, so changing mID is enough to turn the same
    // line into an unvoiced one.
    line.mID = 2101250;  // no such voice: the text estimate
    EXPECT_EQ(line.GetVoiceData(true).GetHandleObjectInfo(), nullptr);
    EXPECT_FLOAT_EQ(line.GetLength(english, false), 1.0f);
}

// The localization registry for an options menu: installed languages (legacy names count while
// the project has no version), display texts and the player's opened localizations.
TEST_F(ScriptLanguageBindings, LocalizationListsInstalledLanguagesAndTheirDisplayTexts) {
    ResourcePatchSet::Create(Symbol("dlc_extra"), 0, 0);  // not a language: never listed
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    // Called through the Lua API because the elements of the returned table are symbols to be read
    // one by one, which a single text result would not show.
    lua_getglobal(L, "LocalizationGetAllInstalledLanguages");
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    ASSERT_TRUE(lua_istable(L, -1));
    EXPECT_EQ(lua_rawlen(L, -1), 2u);
    std::vector<uint64_t> listed;
    for (int i = 1; i <= 2; ++i) {
        // Each element is pushed, read and popped at once, so the table stays at index -1 for the
        // next round.
        lua_rawgeti(L, -1, i);
        listed.push_back(ScriptManager::ToSymbol(L, -1).GetCRC());
        lua_pop(L, 1);
    }
    // Restores the stack height taken at the start, which removes the table as well.
    lua_settop(L, top);
    std::vector<uint64_t> expected = {Symbol("english").GetCRC(), Symbol("french").GetCRC()};
    // The script list is ordered by the symbols' CRC values, not alphabetically, so the expected
    // values are sorted as numbers.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    Localization::Language french;
    french.mName = "french";
    // The literal is split because a hex escape takes every hex digit that follows: joined, the
    // "a" of "ais" would become part of \xa7.
    french.mDisplayText = "Fran\xc3\xa7" "ais";
    french.Register();
    // The name is matched without regard to case: registered as "french", asked for as 'French'. A
    // language that was not registered gives nil.
    EXPECT_EQ(RunChunk("return LocalizationGetDisplayText('French')"), "Fran\xc3\xa7" "ais");
    EXPECT_EQ(RunChunk("return LocalizationGetDisplayText('klingon')"), "nil");

    // A registry language counts when its flags hold the value 4 and its set exists.
    ResourcePatchSet::Create(Symbol("pirate"), 0, 0);
    Localization::Language pirate;
    pirate.mName = "pirate";
    pirate.mFlags = Flags(4);
    pirate.Register();
    // The two legacy languages plus pirate make 3. Registering french above did not list it a
    // second time.
    EXPECT_EQ(RunChunk("return #LocalizationGetAllInstalledLanguages()"), "3");

    // Without the "Open Localizations" preference no localization counts as opened, and the answer
    // is false, not nil.
    EXPECT_EQ(RunChunk("return LocalizationGetEnabled('French')"), "false");  // no preference yet
    Set<String> opened;
    opened.insert(String("french"));
    Prefs().SetKeyValue<Set<String>>(Symbol("Open Localizations"), opened);
    EXPECT_EQ(RunChunk("return LocalizationGetEnabled('French')"), "true");
    EXPECT_EQ(RunChunk("return LocalizationGetEnabled('german')"), "false");
    // One chunk adds an opened localization and clears them all, so both german and the french
    // entry stored above must be gone for the count to be 0.
    EXPECT_EQ(RunChunk("LocalizationSetEnabled('german', true); LocalizationClearAll(); "
                       "return #LocalizationGetAll()"),
              "0");
}

// The project tools' default settings files, written into a folder of their own with the
// keys and values of the defaults.
TEST(ProjectLanguageSettings, DefaultFilesHoldTheDefaultKeys) {
    // This test does not use the fixture, so it starts and shuts down the engine itself.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    {
        // The folder, the location and both property sets live in this inner block so that they
        // are destroyed before the engine shuts down.
        TempFolder folder("language-settings");
        Ptr<ResourceConcreteLocation> tools =
            ResourceConcreteLocation_Directory::Create(Symbol("<Tools>/"), String((folder.GetPath() + "/").c_str()), false);
        ASSERT_TRUE(tools);
        // The two writers fill two files with similar names: this one makes project_language.prop,
        // the next one project_lang.prop.
        Localization::WriteDefaultLanguageSettings(tools);
        LanguageDB::WriteDefaultRegistrySettings(tools);

        PropertySet language;
        // The sets are read back from the files, so the check covers what was stored on disk and
        // not just what the writers held in memory.
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("project_language.prop"), &language));
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"Game Language Database", "English.langdb"},
                                         {"System Language", "English"},
                                         {"Game Language", "English"}}) {
            const String* stored = language.GetKeyValue<String>(Symbol(key), false);
            // A fatal check, because the pointer is dereferenced right after it; a missing key
            // gives null.
            ASSERT_NE(stored, nullptr) << key;
            EXPECT_EQ(*stored, String(value)) << key;
        }
        PropertySet registry;
        ASSERT_TRUE(GameEngine::ReadPropertySetFile(*tools, Symbol("project_lang.prop"), &registry));
        // The same guard as above: each value is fetched once to prove that it exists and again to
        // compare it.
        ASSERT_NE(registry.GetKeyValue<String>(Symbol("Language Register Name"), false), nullptr);
        EXPECT_EQ(*registry.GetKeyValue<String>(Symbol("Language Register Name"), false), String("register.lanreg"));
        ASSERT_NE(registry.GetKeyValue<bool>(Symbol("Language Sync-- Enable New System for Project"), false), nullptr);
        EXPECT_TRUE(*registry.GetKeyValue<bool>(Symbol("Language Sync-- Enable New System for Project"), false));
    }
    GameEngine::Shutdown();
}

// The classic databases from script: switching by name (".langdb" added), the text of a line
// by number (markup stripped unless asked not to) and by file.
TEST_F(ScriptLanguageBindings, ClassicDatabasesAreSwitchedAndReadFromScript) {
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"English.langdb", "[smiles] Hello"},
                                     {"French.langdb", "[sourit] Bonjour"}, {"7.langdb", "Sieben"}}) {
        auto* database = new LanguageDatabase();
        database->mName = name;
        // All three databases use the same id, so the text that comes back tells which of them
        // answered.
        LanguageResource& line = database->mLanguageResources[123];
        line.SetId(123);
        line.SetText(String(text));
        const Symbol symbol(name);
        // Registering the object under its file name lets a script name resolve to it although no
        // such file is in the game folder.
        HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                                &symbol);
    }
    EXPECT_EQ(RunChunk("return LanguageGetDatabase()"), "nil");
    RunChunk("LanguageSetDatabase('French')");
    // The switch is visible in two places, the stored preference and the current database handle.
    // Both hold the full name with ".langdb", although the script gave only 'French'.
    const String* stored = Prefs().GetKeyValue<String>(kSymGameLanguageDatabase, false);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, String("French.langdb"));
    EXPECT_EQ(LanguageDatabase::GetCurrent().GetObjectName(), Symbol("French.langdb"));
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID('French', 123)"), "Bonjour");
    // An extension already given is not added twice, and false as the third argument keeps the
    // markup.
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID('English.langdb', 123, false)"), "[smiles] Hello");
    // A missing line and a missing database both give an empty text, so a script can join the
    // result without testing for nil.
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID('English', 9)"), "");
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID('Klingon', 123)"), "");
    // A trailing "." takes the extension; a number is read as its text.
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID('English.', 123, false)"), "[smiles] Hello");
    // The number 7 becomes the text "7" and then "7.langdb", which is why a database of that name
    // was made above.
    EXPECT_EQ(RunChunk("return LanguageGetTextFromID(7, 123, false)"), "Sieben");
    // The line number is taken from the file name without its extension, so a voice file and an
    // animation file lead to the same line. The text by file keeps its markup here, unlike the
    // default of the text by number.
    EXPECT_EQ(RunChunk("return LanguageGetIDFromFile('English', '123.wav')"), "123");
    EXPECT_EQ(RunChunk("return LanguageGetTextFromFile('English', '123.anm')"), "[smiles] Hello");
    EXPECT_NE(RunChunk("return LanguageGetDatabase()"), "nil");
    // The name is checked by loading it before anything is stored, so a failed switch leaves the
    // earlier preference in place.
    RunChunk("LanguageSetDatabase('Klingon')");  // does not load: nothing changes
    EXPECT_EQ(*Prefs().GetKeyValue<String>(kSymGameLanguageDatabase, false), String("French.langdb"));
    // The current database is held by a static handle, which is let go before TearDown ends the
    // game.
    LanguageDatabase::ReleaseCurrent();
}

TEST_F(ScriptLanguageBindings, SubtitlesCallTheScriptsAndAnswerThroughTheirIds) {
    auto* database = new LanguageDatabase();
    database->mName = "English.langdb";
    LanguageResource& line = database->mLanguageResources[5];
    line.SetId(5);
    line.SetPrefix(String("GULL"));
    line.SetText(String("[squawks] Mine!"));
    const Symbol name("English.langdb");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true,
                                                            &name);
    Localization::SetLanguageDatabase(String("English.langdb"));
    Subtitle::InstallScriptResetHooks();
    // The create callback is given by name and the destroy callback as a function value, so both
    // accepted forms are used. Each writes to a table that later chunks can read.
    RunChunk("shown = {} "
             "function OnSubtitle(id) shown[#shown + 1] = 'on ' .. SubtitleGetText(id) end "
             "SubtitleSetCreateCallback('OnSubtitle') "
             "SubtitleSetDestroyCallback(function(id) shown[#shown + 1] = 'off ' .. id end)");

    Ptr<PlaybackController> controller(new PlaybackController());
    // The subtitle reports its controller's length, which is where the 4 compared below comes
    // from.
    controller->SetLength(4.0f);
    // The dialog instance number travels with the controller under this key, and
    // SubtitleGetDlgInstanceID reads it from there. The allocated integer is handed to the
    // controller.
    controller->AddObjData(new int32_t(3), Symbol(kDialogInstance.c_str()));
    {
        Subtitle subtitle;
        Handle<LanguageResource> record;
        record.SetObject(Symbol("5.langres"));
        subtitle.SetLanguageResource(controller, record);
        // The create callback runs from Update once the subtitle has something to show. Only the
        // 'on' entry is expected afterwards, since the line is still showing.
        subtitle.Update();
        const std::string id = std::to_string(subtitle.GetID());
        EXPECT_EQ(RunChunk("return table.concat(shown, '|')"), "on Mine!");
        EXPECT_EQ(RunChunk(("return SubtitleGetPrefix(" + id + ") .. ' ' .. SubtitleGetDlgInstanceID(" + id +
                            ") .. ' ' .. tostring(SubtitleGetLength(" + id + ") == 4)").c_str()),
                  "GULL 3 true");
        // The text is worked out at every call, so changing the preference affects a subtitle that
        // is already showing.
        Prefs().SetKeyValue<bool>(Symbol("Strip director's comments"), false);
        EXPECT_EQ(RunChunk(("return SubtitleGetText(" + id + ")").c_str()), "[squawks] Mine!");
        // An unknown id gives an empty text but a nil dialog instance. A nil text would make the
        // joining raise an error instead.
        EXPECT_EQ(RunChunk("return SubtitleGetText(999) .. tostring(SubtitleGetDlgInstanceID(999))"), "nil");
        RunChunk(("SubtitleAdvanceToEnd(" + id + ")").c_str());
        EXPECT_TRUE(subtitle.IsAdvancingToEnd());
        // The script reset lets go of every subtitle: the line stops showing first.
        ScriptManager::Shutdown();
        // The subtitle object still exists at this point, so the reset must have detached it from
        // its controller and cleared the static callbacks, which belong to the closed script
        // state.
        EXPECT_EQ(subtitle.GetController(), nullptr);
        EXPECT_EQ(Subtitle::GetCallback(Subtitle::eCreate), nullptr);
    }
    // The hooks were installed by this test alone and are static, so they are removed again.
    ScriptManager::SetResetHooks(nullptr);
    // The reference goes first, so that processing the pending controllers can dispose of this one
    // before the game is torn down.
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
    LanguageDatabase::ReleaseCurrent();
}

TEST_F(ScriptLanguageBindings, ProjectToolsCountTextAndFindTheCurrentDatabase) {
    // Counting works on the object itself, so this database stays on the stack and is never put in
    // the cache.
    LanguageDatabase database;
    const struct {
        int32_t mId;
        const char* mpPrefix;
        const char* mpText;
        int32_t mFlags;
    } records[] = {
        {1, "GULL", "Mine {angry}!", LanguageResource::kIsVoiced},  // "Mine !": 6 bytes
        {2, "gull", "Mine too", 0},                                  // 8
        {3, "CRAB", "Snip", LanguageResource::kIsVoiced},            // 4
        {4, "GULL", "(flaps)", LanguageResource::kIsSilent},         // never counted
    };
    for (const auto& r : records) {
        LanguageResource& record = database.mLanguageResources[r.mId];
        record.SetId(r.mId);
        record.SetPrefix(String(r.mpPrefix));
        record.SetText(String(r.mpText));
        record.SetFlags(Flags(r.mFlags));
    }
    // Written in a third spelling, so it selects "GULL" and "gull" only if prefixes are compared
    // without case.
    const String gull("Gull");
    EXPECT_EQ(database.CountTextBytes(nullptr, false), 18u);
    EXPECT_EQ(database.CountTextBytes(nullptr, true), 10u);
    EXPECT_EQ(database.CountTextBytes(&gull, false), 14u);
    EXPECT_EQ(database.CountTextBytes(&gull, true), 6u);

    EXPECT_FALSE(LanguageDatabase::IsCurrentDatabasePresent());  // no "*.langdb" at all
    // One zero byte is enough, as the check asks for the presence of a file by name and its
    // contents play no part.
    WriteBytes("French.langdb", {0});
    EXPECT_FALSE(LanguageDatabase::IsCurrentDatabasePresent());  // the preference names english.langdb
    // The file's capital E does not matter: it matches the lower-case name in the preference.
    WriteBytes("English.langdb", {0});
    EXPECT_TRUE(LanguageDatabase::IsCurrentDatabasePresent());
}

// PhonemeTableAddAnimation: an animation or a chore becomes the phoneme's entry (a new phoneme
// a thirteenth entry); a resource of another type, a table that does not load or a missing
// phoneme change nothing.
TEST_F(ScriptLanguageBindings, PhonemeTableAddAnimationTakesAnimationsAndChoresOnly) {
    // The objects are put in the cache under the names the script will use, and the table pointer
    // is kept so that the result can be read directly after each chunk.
    auto* table = new PhonemeTable();
    HandleObjectCache::Get()->AddGeneratedObject(table, GetTypeDescription<PhonemeTable>(), Symbol("crab.ptable"), false);
    auto* animation = new Animation();
    animation->mName = Symbol("mouth_wide.anm");
    HandleObjectCache::Get()->AddGeneratedObject(animation, GetTypeDescription<Animation>(), Symbol("mouth_wide.anm"), false);
    auto* chore = new Chore();
    chore->mName = "mouth_round.chore";
    HandleObjectCache::Get()->AddGeneratedObject(chore, GetTypeDescription<Chore>(), Symbol("mouth_round.chore"), false);
    HandleObjectCache::Get()->AddGeneratedObject(new SoundData(), GetTypeDescription<SoundData>(), Symbol("hum.wav"), false);

    RunChunk("PhonemeTableAddAnimation('crab.ptable', 'Ah', 'mouth_wide.anm')");
    // A new table has twelve entries and 'Ah' is not among them, so it is added as the thirteenth.
    EXPECT_EQ(table->mAnimations.size(), 13u);
    EXPECT_EQ(table->GetEntryName(Symbol("Ah")), Symbol("mouth_wide.anm"));
    // 'AA' is one of the entries already there, so its resource is replaced and the count does not
    // grow, as the final size of 13 confirms.
    RunChunk("PhonemeTableAddAnimation('crab.ptable', 'AA', 'mouth_round.chore')");
    EXPECT_EQ(table->GetEntryName(Symbol("AA")), Symbol("mouth_round.chore"));
    RunChunk("PhonemeTableAddAnimation('crab', 'Ah', 'mouth_round.chore')");  // ".ptable" added
    EXPECT_EQ(table->GetEntryName(Symbol("Ah")), Symbol("mouth_round.chore"));
    RunChunk("PhonemeTableAddAnimation('crab.ptable', 'AA', 'hum.wav')");  // a sound: nothing
    EXPECT_EQ(table->GetEntryName(Symbol("AA")), Symbol("mouth_round.chore"));
    // Three incomplete calls in turn: the table does not load, the phoneme is nil, the resource is
    // left out. Each names 'EE' or nothing, so an untouched 'EE' shows that none had an effect.
    RunChunk("PhonemeTableAddAnimation('no_such.ptable', 'EE', 'mouth_wide.anm')");
    RunChunk("PhonemeTableAddAnimation('crab.ptable', nil, 'mouth_wide.anm')");
    RunChunk("PhonemeTableAddAnimation('crab.ptable', 'EE')");
    EXPECT_EQ(table->mAnimations.size(), 13u);
    EXPECT_EQ(table->GetEntryName(Symbol("EE")), Symbol());
}

// The rest of the language library: the current classic database's language, a line's script
// object and lip-sync flag, a line's animation set by name, lines never added at run time, a
// graph line's prefix, and the advance of the line being spoken.
TEST_F(ScriptLanguageBindings, ClassicLinesPrefixesAndTheAdvanceOfTheSpokenLine) {
    auto* database = new LanguageDatabase();
    database->mName = "english.langdb";
    for (int32_t id : {123, 124}) {
        LanguageResource& line = database->mLanguageResources[id];
        line.SetId(id);
        line.SetText(String("[smiles] Hello"));
    }
    database->mLanguageResources[123].mFlags.Set(LanguageResource::kLipsyncIgnoreText);
    const Symbol name("english.langdb");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true, &name);
    EXPECT_EQ(RunChunk("return LanguageGetCurLanguage()"), "");  // no current database yet
    // Besides the current database this also changes the game language to english, which decides
    // the prefix expected further down.
    RunChunk("LanguageSetDatabase('english')");
    EXPECT_EQ(RunChunk("return LanguageGetCurLanguage()"), "english");
    // A missing line and a missing database answer false like a line without the flag, never nil.
    EXPECT_EQ(RunChunk("return tostring(LanguageGetRecordLipSyncIgnoreText('english', 123)) .. ' ' .. "
                       "tostring(LanguageGetRecordLipSyncIgnoreText('english', 124)) .. ' ' .. "
                       "tostring(LanguageGetRecordLipSyncIgnoreText('english', 9)) .. ' ' .. "
                       "tostring(LanguageGetRecordLipSyncIgnoreText('klingon', 123))"),
              "true false false false");
    EXPECT_NE(RunChunk("return LanguageGetResource('english', 123)"), "nil");
    EXPECT_EQ(RunChunk("return LanguageGetResource('english', 9)"), "nil");
    RunChunk("LanguageSetAnimationFile('english', 124, 'wave.anm')");
    // Only the name held by the handle is compared, so no such animation has to exist in the game
    // folder.
    EXPECT_EQ(database->mLanguageResources[124].mhAnimation.GetObjectName(), Symbol("wave.anm"));
    RunChunk("LanguageSetAnimationFile('english', 9, 'wave.anm')");  // no such line: nothing
    RunChunk("LanguageDatabaseAdd('english', 'Ahoy', 'wave.anm', 'ahoy.wav')");
    EXPECT_EQ(database->mLanguageResources.size(), 2u);

    // Graph lines' prefixes, in the game language (english since the classic database was
    // switched), by the id's leading digits.
    LanguageDB lines;
    lines.miUniqueID = 1;
    lines.mProjectID = 1;
    LanguageRes& line = AddLine(lines, 3, "Aye", "Oui");
    // AddLine stores english first and french second, so the indexes pick the language.
    line.mLocalData[0].mPrefix = "SAILOR";
    line.mLocalData[1].mPrefix = "MARIN";
    const layouttest::StreamImage image = layouttest::WriteImage(lines);
    WriteBytes("prefixes_french.landb", image.With(image.mMain));
    mDatabase.SetObject(Symbol("prefixes_french.landb"));
    ASSERT_NE(mDatabase.GetObject(), nullptr);
    const std::string id = std::to_string(LanguageResID::Compose(1, 1, 3));
    // The id is read as for the texts: trailing characters are ignored and a leading one leaves no
    // line. "SAILOR" comes from the english entry although the file is named "_french".
    EXPECT_EQ(RunChunk(("return LangGetPrefixFromID('" + id + "x')").c_str()), "SAILOR");
    EXPECT_EQ(RunChunk(("return LangGetPrefixFromID('x" + id + "')").c_str()), "");

    // Nothing speaks: nothing advances. Then the playing line of dialog 3 does, by its id or
    // as the one with the least time left.
    RunChunk("LangAdvanceCurrentLine()");
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(4.0f);
    controller->AddObjData(new int32_t(3), Symbol(kDialogInstance.c_str()));
    // Only a line whose controller is playing can be advanced, so playback starts before the
    // subtitles are made.
    controller->Play();
    {
        Subtitle subtitle;
        Handle<LanguageResource> record;
        record.SetObject(Symbol("123.langres"));
        subtitle.SetLanguageResource(controller, record);
        subtitle.Update();
        RunChunk("LangAdvanceCurrentLine(4)");  // another dialog
        EXPECT_FALSE(subtitle.IsAdvancingToEnd());
        // The argument is cut to a whole number, 3.7 to 3, which matches the dialog instance
        // stored in the controller.
        RunChunk("LangAdvanceCurrentLine(3.7)");
        EXPECT_TRUE(subtitle.IsAdvancingToEnd());
    }
    {
        // A fresh subtitle on the same controller, because the first one was already advancing and
        // could not show a second effect.
        Subtitle subtitle;
        Handle<LanguageResource> record;
        record.SetObject(Symbol("124.langres"));
        subtitle.SetLanguageResource(controller, record);
        subtitle.Update();
        // With no dialog given, the playing line with the least time left is chosen, and here
        // there is just one candidate.
        RunChunk("LangAdvanceCurrentLine()");
        EXPECT_TRUE(subtitle.IsAdvancingToEnd());
    }
    controller->Stop();
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
    LanguageDatabase::ReleaseCurrent();
}

// A subtitle's comments (each bracketed text without its brackets, joined with ", "), its
// dialog-2.0 number (empty for a classic line), its controller and its speaker's agent (no
// actor map here: none).
TEST_F(ScriptLanguageBindings, SubtitleCommentsNumberControllerAndAgent) {
    auto* database = new LanguageDatabase();
    database->mName = "English.langdb";
    // The three texts cover two comments, one comment and none.
    const std::pair<int32_t, const char*> texts[] = {{5, "[squawks] Mine! [flaps]"}, {6, "[sighs] Fine"}, {7, "Plain"}};
    for (const auto& [id, text] : texts) {
        LanguageResource& line = database->mLanguageResources[id];
        line.SetId(id);
        line.SetPrefix(String("GULL"));
        line.SetText(String(text));
    }
    const Symbol name("English.langdb");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true, &name);
    Localization::SetLanguageDatabase(String("English.langdb"));
    ConsoleCapture console;  // the missing actor map is reported
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(2.0f);
    for (const auto& [id, expected] : {std::pair<int32_t, const char*>{5, "squawks, flaps"}, {6, "sighs"}, {7, ""}}) {
        Subtitle subtitle;
        Handle<LanguageResource> record;
        record.SetObject(Symbol((std::to_string(id) + ".langres").c_str()));
        subtitle.SetLanguageResource(controller, record);
        const std::string sid = std::to_string(subtitle.GetID());
        EXPECT_EQ(RunChunk(("return SubtitleGetTextComments(" + sid + ")").c_str()), expected) << id;
        // The angle brackets make an empty answer visible and tell it from nil, which would raise
        // an error when joined.
        EXPECT_EQ(RunChunk(("return '<' .. SubtitleGetLangResID(" + sid + ") .. '>'").c_str()), "<>");
        EXPECT_EQ(RunChunk(("return tostring(SubtitleGetController(" + sid + ") ~= nil)").c_str()), "true");
        EXPECT_EQ(RunChunk(("return '<' .. SubtitleGetAgentName(" + sid + ") .. '>'").c_str()), "<>");
    }
    {  // A graph line's subtitle answers its number, and its speaker's agent through the actor map.
        // The map leads from the line's prefix "CRAB" to the agent "crab". It is found through the
        // preference set below, which holds the map's resource name.
        auto* mapper = new ActorAgentMapper();
        ActorAgentMapper::SetAgent(mapper->mActorAgentMap, String("CRAB"), String("crab"));
        HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("subtitles.aam")), mapper,
                                                  GetTypeDescription<ActorAgentMapper>());
        GameEngine::GetPreferenceSet()->SetKeyValue(Symbol("Actor to Agent Map"), String("subtitles.aam"));
        auto* graphLine = new LanguageRes();
        // The number the script gets back is this id as decimal text, with nothing else needed
        // from a graph database.
        graphLine->mID = LanguageResID::Compose(1, 1, 1);
        LanguageResLocal* local = graphLine->mLocalData.AddElement();
        local->mPrefix = "CRAB";
        local->mText = "Ahoy";
        HandleObjectCache::Get()->AddGeneratedObject(graphLine, GetTypeDescription<LanguageRes>(), Symbol("greeting.lang"), false);
        Subtitle subtitle;
        Handle<LanguageRes> record;
        record.SetObject(Symbol("greeting.lang"));
        subtitle.SetLanguageRes(controller, record, nullptr);
        const std::string sid = std::to_string(subtitle.GetID());
        EXPECT_EQ(RunChunk(("return SubtitleGetLangResID(" + sid + ")").c_str()),
                  std::to_string(LanguageResID::Compose(1, 1, 1)));
        EXPECT_EQ(RunChunk(("return SubtitleGetPrefix(" + sid + ") .. '>' .. SubtitleGetAgentName(" + sid + ")").c_str()),
                  "CRAB>crab");
        GameEngine::GetPreferenceSet()->RemoveKey(Symbol("Actor to Agent Map"));
    }
    // For an unknown id the three text functions give empty strings and the controller function
    // gives nil.
    EXPECT_EQ(RunChunk("return '<' .. SubtitleGetTextComments(999) .. SubtitleGetLangResID(999) .. "
                       "SubtitleGetAgentName(999) .. '>' .. tostring(SubtitleGetController(999))"),
              "<>nil");
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
    LanguageDatabase::ReleaseCurrent();
}

namespace {

// Line 6 of the English database says "Tide's out."
void UseTideLine() {
    // Callers end with LanguageDatabase::ReleaseCurrent, because the database made current here
    // stays held after the function returns.
    auto* database = new LanguageDatabase();
    database->mName = "English.langdb";
    LanguageResource& line = database->mLanguageResources[6];
    line.SetId(6);
    line.SetText(String("Tide's out."));
    const Symbol name("English.langdb");
    HandleObjectCache::Get()->GetTable().AddGeneratedObject(database, GetTypeDescription<LanguageDatabase>(), true, &name);
    Localization::SetLanguageDatabase(String("English.langdb"));
}

// A subtitle shows line 6 and its playback ends.
void PlayTideLine() {
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(2.0f);
    {
        Subtitle subtitle;
        Handle<LanguageResource> record;
        record.SetObject(Symbol("6.langres"));
        subtitle.SetLanguageResource(controller, record);
        // Update makes the line show, which runs the create callback, and Stop then ends the
        // playback while the subtitle still exists.
        subtitle.Update();
        controller->Stop();
    }
    controller = nullptr;
    PlaybackController::ProcessPendingAll();
}

}  // namespace

// The callback setters replace the callback they had: a name whose global is nil, an empty
// name, a number naming no global or a value that is no name gives one that does nothing, and
// nothing is printed; the line that then shows calls neither the old callback nor anything else.
TEST_F(ScriptLanguageBindings, SubtitleCallbackSettersReplaceTheCallbackEvenWithANameThatHoldsNothing) {
    UseTideLine();
    RunChunk("shown = 0 function OnLine(id) shown = shown + 1 end");
    for (const char* chunk : {"SubtitleSetCreateCallback('NoSuchFunction')", "SubtitleSetCreateCallback('')",
                              "SubtitleSetCreateCallback(42)", "SubtitleSetCreateCallback(true)"}) {
        SCOPED_TRACE(chunk);
        // Set again in every round, so that there is a working callback for the chunk to replace.
        RunChunk("SubtitleSetCreateCallback('OnLine')");
        // Capturing starts after the working callback is set, so the lines checked below come from
        // the replacing call and the playback.
        ConsoleCapture console;
        RunChunk(chunk);
        // The replacement is a callback that does nothing, not an absent one. Only nil, tried
        // after the loop, clears the slot.
        EXPECT_NE(Subtitle::GetCallback(Subtitle::eCreate), nullptr);
        PlayTideLine();
        // The counter is not reset between rounds, so a 0 each time means that OnLine has never
        // run. The message that reads the first console line is evaluated only when the check
        // fails, so front() is not called on an empty list.
        EXPECT_EQ(RunChunk("return shown"), "0");
        EXPECT_TRUE(console.GetLines().empty()) << console.GetLines().front().mText;
    }
    RunChunk("SubtitleSetCreateCallback(nil)");
    EXPECT_EQ(Subtitle::GetCallback(Subtitle::eCreate), nullptr);
    LanguageDatabase::ReleaseCurrent();
}

// A callback that raises an error is reported, and the subtitles go on: the next line still
// calls it, and the other callbacks still run.
TEST_F(ScriptLanguageBindings, AnErrorInASubtitleCallbackIsReportedAndSubtitlesGoOn) {
    UseTideLine();
    // The counter goes up before the error is raised, so it counts calls and not successful ends.
    RunChunk("created = 0 destroyed = 0 "
             "SubtitleSetCreateCallback(function(id) created = created + 1 error('no gulls here') end) "
             "SubtitleSetDestroyCallback(function(id) destroyed = destroyed + 1 end)");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new capture per round, so the message must be reported again the second time and
        // cannot be left over from the first.
        ConsoleCapture console;
        PlayTideLine();
        EXPECT_TRUE(console.Contains("no gulls here"));
    }
    // Two rounds with one line each: the failing callback was called both times, and its error
    // kept neither destroy callback from running.
    EXPECT_EQ(RunChunk("return created .. ' ' .. destroyed"), "2 2");
    // The callbacks are function values of this script state, so the static slots are cleared
    // before the game is torn down.
    RunChunk("SubtitleSetCreateCallback(nil) SubtitleSetDestroyCallback(nil)");
    LanguageDatabase::ReleaseCurrent();
}
