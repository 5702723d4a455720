// Language databases: their stored form, the list searched by number and by name with the
// answering database moved to the head, exclusions, ranges, aliases and the proxies; the
// lookup index beside plain scans on random databases.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/GameEngine.h"
#include "core/math/numbers/RandomGenerator.h"
#include "core/text/KeySymbols.h"
#include "dialog/language/LanguageDB.h"
#include "dialog/language/LanguageResProxy.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"
#include "voice/language/Localization.h"

using layouttest::ByteWriter;
using layouttest::Bytes;
using layouttest::ReadBytes;
using layouttest::StoredLayoutTest;
using layouttest::StreamImage;
using layouttest::WriteImage;

// Fixture for tests that work on the static list of databases. AddDatabase builds and links a
// database, AddLine fills it, and ListOrder shows the list from its head, which is how the tests
// see a lookup move the answering database.
class LanguageDBList : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        GetTypeDescription<Animation>();
        GetTypeDescription<SoundData>();
    }
    // The databases go first, since destroying them takes them out of the static list. The alias
    // switch and the current project are static too, so a value left behind would change how the
    // next test follows aliases or which project its new databases get.
    void TearDown() override {
        mDatabases.clear();
        LanguageDB::SetAllowEndlessAliasChain(false);
        LanguageDB::SetCurrentProjectID(0);
        StoredLayoutTest::TearDown();
    }
    // A listed database (project, id) holding lines numbered `indices` of its own block;
    // each line's text is "<db id>:<index>".
    LanguageDB& AddDatabase(uint32_t project, int32_t id, std::initializer_list<uint32_t> indices) {
        // The list refers to the database by address. Holding it through a unique_ptr keeps that
        // address, and the returned reference, valid when mDatabases grows.
        auto db = std::make_unique<LanguageDB>();
        db->mProjectID = project;
        db->miUniqueID = id;
        for (uint32_t index : indices)
            AddLine(*db, LanguageResID::Compose(project, static_cast<uint32_t>(id), index), 0);
        // Linking puts the database at the tail, so databases added one after another start out in
        // the order they were added.
        db->Link();
        mDatabases.push_back(std::move(db));
        return *mDatabases.back();
    }
    // Adds one localized entry to the line, creating the line if the number is new; a second call
    // for the same number would append another entry. An alias of 0 means the line has none.
    static LanguageRes& AddLine(LanguageDB& db, uint32_t number, uint32_t alias) {
        LanguageRes& line = db.mLanguageResources[number];
        line.mID = number;
        line.mIDAlias = alias;
        LanguageResLocal* entry = line.mLocalData.AddElement();
        // The low 12 bits of a number are its index in the block: 0x201001 in database 1 gives the
        // text "1:1". Tests read this text to tell which line answered.
        entry->mText = String::Format("%d:%u", db.miUniqueID, number & 0xFFFu);
        entry->mPrefix = "SPEAKER";
        return line;
    }
    // Walks the list from its head and changes nothing, so it can be called between lookups
    // without affecting their order.
    static std::vector<int32_t> ListOrder() {
        std::vector<int32_t> ids;
        for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr; db = db->GetListNext())
            ids.push_back(db->miUniqueID);
        return ids;
    }

    // Owns the databases that the static list links to. Removing an element destroys its database
    // and so unlinks it.
    std::vector<std::unique_ptr<LanguageDB>> mDatabases;
};

TEST_F(LanguageDBList, StoredFormPutsFlagsBeforeTheProject) {
    EXPECT_EQ(ProjectDatabaseIDPair().mProjectID, 0u);
    EXPECT_EQ(ProjectDatabaseIDPair().mDBID, -1);
    // A new database takes its project from the static current project at construction; setting it
    // back to 0 keeps the databases below at project 0 until they are given one.
    LanguageDB::SetCurrentProjectID(7);
    EXPECT_EQ(LanguageDB().mProjectID, 7u);
    LanguageDB::SetCurrentProjectID(0);
    EXPECT_EQ(LanguageDB().mProjectID, 0u);

    LanguageDB db;
    db.miUniqueID = 2;
    db.miNextUniqueID = 9;
    db.mRegistry.AddFlag(Symbol("dlc"), 3);
    db.mFlags = Flags(LanguageDB::kExcluded);
    db.mProjectID = 5;
    db.mExpandedIDRanges.AddElement(ProjectDatabaseIDPair{5, 4});
    const StreamImage image = WriteImage(db);
    EXPECT_FALSE(db.IsLinked());  // writing links nothing
    // A block size counts its own four bytes: an int in a block takes 8, and a map with one symbol
    // and one int takes 4 + 4 + 8 + 4 = 20. The registry holds two such maps, so its size is 44.
    // Flags and project have no block.
    const Bytes expected = ByteWriter()
                               .I32(8).I32(2)                          // UID::Owner: block, miUniqueID
                               .I32(8).I32(9)                          // UID::Generator: miNextUniqueID
                               .I32(8).I32(0)                          // mLanguageResources: block, no lines
                               .I32(4 + 20 + 20)                       // mRegistry: block
                               .I32(4 + 4 + 8 + 4).I32(1)              //   mFlagIndexMap: block, count
                               .U64(Symbol("dlc").GetCRC()).I32(3)     //     "dlc" -> 3
                               .I32(4 + 4 + 4 + 8).I32(1)              //   mFlagIndexMapReverse
                               .I32(3).U64(Symbol("dlc").GetCRC())     //     3 -> "dlc"
                               .I32(1)                                 // mFlags: excluded
                               .U32(5)                                 // mProjectID
                               .I32(4 + 4 + 8).I32(1)                  // mExpandedIDRanges: block, count
                               .U32(5).I32(4)                          //   {5, 4}: elements have no block
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    EXPECT_STREQ(GetTypeDescription<LanguageDB>()->mpExt, "landb");
    EXPECT_STREQ(GetTypeDescription<LocalizationRegistry>()->mpExt, "locreg");
    EXPECT_STREQ(GetTypeDescription<LanguageRegister>()->mpExt, "lanreg");

    LanguageDB read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(read.IsLinked());  // a database read from a stream joins the list
    EXPECT_EQ(read.miUniqueID, 2);
    EXPECT_EQ(read.mProjectID, 5u);
    EXPECT_TRUE(read.IsExcluded());
    // Starts at a value that was not stored, so the 3 checked below must have been written by
    // FindFlagIndex.
    int32_t flag = -1;
    EXPECT_TRUE(read.mRegistry.FindFlagIndex(Symbol("dlc"), flag));
    EXPECT_EQ(flag, 3);
    ASSERT_EQ(read.mExpandedIDRanges.GetSize(), 1);
    EXPECT_EQ(read.mExpandedIDRanges[0], (ProjectDatabaseIDPair{5, 4}));
    {  // A copy is not listed; destroying it leaves the original listed.
        LanguageDB copy(read);
        EXPECT_FALSE(copy.IsLinked());
    }
    // Just the database that was read is listed: the written one was never linked, and the copy
    // has gone without disturbing its source's place.
    EXPECT_EQ(ListOrder(), std::vector<int32_t>{2});
    // Clear empties the registry and also puts the identifier counter back from 9 to its starting
    // value of 1.
    read.Clear();
    EXPECT_EQ(read.miNextUniqueID, 1);
    EXPECT_FALSE(read.mRegistry.FindFlagIndex(Symbol("dlc"), flag));
}

// A read that fails must report an error and must not leave the half-read database in the list,
// where later lookups would reach it.
TEST_F(LanguageDBList, DamagedDatabasesAreRefusedWithAMessage) {
    LanguageDB db;
    db.miUniqueID = 1;
    AddLine(db, 0x201001, 0);
    const StreamImage image = WriteImage(db);
    {  // A line count far beyond the bytes left.
        Bytes main = image.mMain;
        const uint32_t huge = 0x7FFFFFFF;
        // The line count sits at byte 20: 8 bytes for the owner base, 8 for the generator base and
        // 4 for the map's block size. Just the count is replaced, so the block size still
        // describes the real data.
        std::memcpy(main.data() + 8 + 8 + 4, &huge, 4);  // after both bases and the map's block
        ConsoleCapture console;
        LanguageDB bad;
        EXPECT_EQ(ReadBytes(bad, image.With(main)), eMetaOp_Fail);
        EXPECT_TRUE(console.Contains("announced, but only"));
        EXPECT_FALSE(bad.IsLinked());
    }
    // The cuts fall in different places: 3 is inside the owner's block size, 10 inside the
    // generator's block size, then the middle, and last a point 3 bytes short of the end.
    for (size_t cut : {size_t(3), size_t(10), image.mMain.size() / 2, image.mMain.size() - 3}) {
        ConsoleCapture console;
        LanguageDB bad;
        EXPECT_EQ(ReadBytes(bad, image.Truncated(cut)), eMetaOp_Fail) << cut;
        EXPECT_TRUE(console.Contains("ERROR")) << cut;
        EXPECT_FALSE(bad.IsLinked()) << cut;
    }
    EXPECT_EQ(LanguageDB::GetListCount(), 0);
}

// A number is looked for in the database whose project and id it names, then in one whose expanded
// ranges cover it, then in any that holds it. The list order matters to the later checks, because
// a hit in one step changes the order the next step starts from.
TEST_F(LanguageDBList, ThreePassesFindANumberAndMoveTheAnswerToTheHead) {
    LanguageDB& a = AddDatabase(1, 2, {1, 2});
    LanguageDB& b = AddDatabase(1, 3, {});
    LanguageDB& c = AddDatabase(1, 4, {});
    // Makes B answer for the block of project 1, database 2, which is A's own block. Without this
    // range B would be reached in the third pass instead.
    b.mExpandedIDRanges.AddElement(ProjectDatabaseIDPair{1, 2});
    AddLine(b, LanguageResID::Compose(1, 2, 9), 0);  // in A's block, held by B
    AddLine(c, LanguageResID::Compose(9, 9, 9), 0);  // covered by nobody's block or range
    EXPECT_EQ(ListOrder(), (std::vector<int32_t>{2, 3, 4}));

    LanguageDB* found = nullptr;
    // Pass 1: A's own block.
    ASSERT_NE(LanguageDB::FindLanguageRes(LanguageResID::Compose(1, 2, 1), &found), nullptr);
    // A was already at the head, so this hit leaves the order as it was.
    EXPECT_EQ(found, &a);
    // Pass 2: A lacks the number, B's range covers and holds it; B moves to the head.
    LanguageRes* line = LanguageDB::FindLanguageRes(LanguageResID::Compose(1, 2, 9), &found);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(found, &b);
    EXPECT_EQ(ListOrder(), (std::vector<int32_t>{3, 2, 4}));
    // Pass 3: any database holding it.
    EXPECT_NE(LanguageDB::FindLanguageRes(LanguageResID::Compose(9, 9, 9), &found), nullptr);
    EXPECT_EQ(found, &c);
    // C moves in front and the others keep their relative order: 3, 2, 4 becomes 4, 3, 2.
    EXPECT_EQ(ListOrder(), (std::vector<int32_t>{4, 3, 2}));
    // Misses name no database.
    EXPECT_EQ(LanguageDB::FindLanguageRes(LanguageResID::Compose(1, 2, 77), &found), nullptr);
    // The out argument still held C from the last hit, so a miss must write null rather than leave
    // it alone.
    EXPECT_EQ(found, nullptr);
    // Number 0 passes every database's range test; nobody holds it.
    EXPECT_TRUE(a.ContainsID(0));
    EXPECT_EQ(LanguageDB::FindLanguageRes(0, &found), nullptr);

    // An excluded database is never searched, even when it holds the number.
    b.mFlags.Set(LanguageDB::kExcluded);
    EXPECT_EQ(LanguageDB::FindLanguageRes(LanguageResID::Compose(1, 2, 9), &found), nullptr);
    DCArray<LanguageDB*> holding;
    // The last argument tells whether excluded databases are skipped. B alone holds this number
    // and is excluded, so true collects nothing and false collects B. FindDatabaseByID takes the
    // same kind of switch.
    LanguageDB::CollectDatabasesHolding(LanguageResID::Compose(1, 2, 9), holding, true);
    EXPECT_EQ(holding.GetSize(), 0);
    LanguageDB::CollectDatabasesHolding(LanguageResID::Compose(1, 2, 9), holding, false);
    ASSERT_EQ(holding.GetSize(), 1);
    EXPECT_EQ(holding[0], &b);
    EXPECT_EQ(LanguageDB::FindDatabaseByID(3, true), nullptr);
    EXPECT_EQ(LanguageDB::FindDatabaseByID(3, false), &b);

    // Ranges and ids.
    EXPECT_TRUE(b.ContainsID(LanguageResID::Compose(1, 2, 4095)));
    EXPECT_FALSE(b.ContainsID(LanguageResID::Compose(1, 3, 1)));  // its own block is pass 1's
    Set<unsigned int> ids;
    // B's one line lies in block 2, outside its own block 3. With false such lines are left out
    // and the set stays empty; with true the line is included.
    b.CollectIDs(ids, false);
    EXPECT_TRUE(ids.empty());
    b.CollectIDs(ids, true);
    EXPECT_EQ(ids.size(), 1u);
    DCArray<TRange<unsigned int>> ranges;
    // One expanded pair gives two ranges. The first ends at 0, in keeping with number 0 passing
    // the range test, and the second covers indices 1 to 4095 of the expanded block.
    b.GetIDRanges(ranges, true);
    ASSERT_EQ(ranges.GetSize(), 2);
    EXPECT_EQ(ranges[0].max, 0u);
    EXPECT_EQ(ranges[1].min, LanguageResID::Compose(1, 2, 1));
    EXPECT_EQ(ranges[1].max, LanguageResID::Compose(1, 2, 4095));
    // The current project is set to 1, the same as A's project, so composing index 5 gives the
    // number in A's block.
    LanguageDB::SetCurrentProjectID(1);
    EXPECT_EQ(a.ComposeID(5), LanguageResID::Compose(1, 2, 5));

    // Unlinking and destruction take databases out.
    a.Unlink();
    EXPECT_EQ(LanguageDB::GetListCount(), 2);
    // Destroys C, the last one added. A is already unlinked though still owned by the fixture,
    // which leaves B as the one listed database.
    mDatabases.pop_back();
    EXPECT_EQ(ListOrder(), std::vector<int32_t>{3});
}

TEST_F(LanguageDBList, AliasesAreFollowedOneStepOrToTheEndAndCyclesStop) {
    LanguageDB& db = AddDatabase(1, 1, {});
    const uint32_t one = LanguageResID::Compose(1, 1, 1);
    const uint32_t two = LanguageResID::Compose(1, 1, 2);
    const uint32_t three = LanguageResID::Compose(1, 1, 3);
    AddLine(db, one, two);
    AddLine(db, two, three);
    AddLine(db, three, 0);
    EXPECT_EQ(LanguageDB::FindLanguageRes(one, nullptr, false)->mID, one);
    EXPECT_EQ(LanguageDB::FindLanguageRes(one, nullptr, true)->mID, two);
    LanguageDB::SetAllowEndlessAliasChain(true);
    LanguageDB* found = nullptr;
    EXPECT_EQ(LanguageDB::FindLanguageRes(one, &found, true)->mID, three);
    EXPECT_EQ(found, &db);
    EXPECT_EQ(LanguageDB::FindDatabaseByAlias(three), &db);
    EXPECT_EQ(db.FindAliasInDatabase(three)->mID, two);

    // A missing alias target gives nothing rather than the aliasing line.
    const uint32_t dangling = LanguageResID::Compose(1, 1, 4);
    AddLine(db, dangling, LanguageResID::Compose(1, 1, 99));
    // The number itself is held, but its target 99 is not. The result is null and the database is
    // null too, so a caller can't take the aliasing line for the answer.
    EXPECT_EQ(LanguageDB::FindLanguageRes(dangling, &found, true), nullptr);
    EXPECT_EQ(found, nullptr);

    // A cycle stops with a console line instead of looping for ever.
    db.mLanguageResources[three].mIDAlias = one;
    ConsoleCapture console;
    LanguageRes* line = LanguageDB::FindLanguageRes(one, nullptr, true);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->mID, three);
    EXPECT_TRUE(console.Contains("alias chain loops back"));
    LanguageDB::SetAllowEndlessAliasChain(false);
    EXPECT_EQ(LanguageDB::FindLanguageRes(one, nullptr, true)->mID, two);
}

// A key may be a number with an extension or the file name of an animation or a voice. The three
// lines are set up so that a key could match in more than one way, which shows the order in which
// the ways are tried.
TEST_F(LanguageDBList, NamesFileNamesAndNumbersInKeys) {
    LanguageDB& db = AddDatabase(1, 1, {});
    LanguageRes& named = AddLine(db, 2101249, 0);
    named.mResName = Symbol("hello_line");
    named.mhVoiceData.SetObject(Symbol("other.wav"));
    LanguageRes& byFile = AddLine(db, LanguageResID::Compose(1, 1, 7), 0);
    byFile.mhVoiceData.SetObject(Symbol("greeting.wav"));
    LanguageRes& byAnim = AddLine(db, LanguageResID::Compose(1, 1, 8), 0);
    byAnim.mhAnimation.SetObject(Symbol("wave.anm"));
    byAnim.mhVoiceData.SetObject(Symbol("wave_voice.wav"));

    EXPECT_EQ(db.FindByNameOrNumber("2101249.wav"), &named);  // the digits win over the voice name
    EXPECT_EQ(db.FindByNameOrNumber("greeting.wav"), &byFile);
    EXPECT_EQ(db.FindByNameOrNumber("wave.anm"), &byAnim);
    EXPECT_EQ(db.FindByNameOrNumber("wave_voice.wav"), nullptr);  // the stored animation is asked first
    // Digits that match no line give null, and so does an empty key.
    EXPECT_EQ(db.FindByNameOrNumber("12345.wav"), nullptr);
    EXPECT_EQ(db.FindByNameOrNumber(""), nullptr);
    LanguageDB* found = nullptr;
    EXPECT_EQ(LanguageDB::FindLanguageResByNameOrNumber("greeting.wav", &found), &byFile);
    EXPECT_EQ(found, &db);
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("hello_line"), &found), &named);
    // Two of the lines were given no name, yet asking for the default symbol must not return one
    // of them.
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol(), &found), nullptr);

    // The file name is the base without its .dlog extension, an underscore and the language, in
    // lower case. Just the last extension goes: "a.b.dlog" with "English" becomes
    // "a.b_english.landb".
    const struct {
        const char* mpBase;
        const char* mpLanguage;
        const char* mpFile;
    } files[] = {{"Scene_01", "german", "scene_01_german.landb"},
                 {"Intro.dlog", "french", "intro_french.landb"},
                 {"a.b.dlog", "English", "a.b_english.landb"}};
    for (const auto& f : files)
        EXPECT_EQ(LanguageDB::GetDatabaseFileName(f.mpBase, f.mpLanguage), String(f.mpFile)) << f.mpBase;
}

TEST_F(LanguageDBList, ProxiesAskTheDatabaseThatHoldsTheLine) {
    LanguageDB& db = AddDatabase(1, 1, {1, 2});
    const uint32_t one = LanguageResID::Compose(1, 1, 1);
    const uint32_t two = LanguageResID::Compose(1, 1, 2);
    db.mLanguageResources[one].mIDAlias = two;
    db.mLanguageResources[two].mFlags.Set(eLanguageRes_IsVoiced);

    const LanguageResProxy none;
    LanguageDB* head = LanguageDB::GetListHead();
    EXPECT_EQ(LanguageRes::GetTextForID(none, true), String());
    EXPECT_EQ(LanguageRes::GetPrefixForID(none, true), String());
    EXPECT_EQ(LanguageRes::GetFlagsForID(none, true), Flags());
    EXPECT_FALSE(LanguageRes::IsValidID(none, true));
    EXPECT_EQ(LanguageRes::FindForID(LanguageResProxy(LanguageResID::Compose(1, 1, 55)), true), nullptr);
    // Asking for the default proxy or for a number nobody holds gives empty answers and leaves the
    // list head alone.
    EXPECT_EQ(LanguageDB::GetListHead(), head);

    const LanguageResProxy proxy(one);
    EXPECT_EQ(LanguageRes::GetTextForID(proxy, false), String("1:1"));
    EXPECT_EQ(LanguageRes::GetTextForID(proxy, true), String("1:2"));
    EXPECT_EQ(LanguageRes::GetPrefixForID(proxy, true), String("SPEAKER"));
    EXPECT_TRUE(LanguageRes::GetFlagsForID(proxy, true).Test(eLanguageRes_IsVoiced));
    EXPECT_TRUE(LanguageRes::IsValidID(proxy, false));
    // Marker values: a failed call must leave both strings as they were, while a successful one
    // replaces them.
    String prefix("keep"), text("keep");
    EXPECT_FALSE(LanguageRes::GetPrefixAndTextForID(none, prefix, text, true));
    EXPECT_EQ(text, String("keep"));
    EXPECT_TRUE(LanguageRes::GetPrefixAndTextForID(proxy, prefix, text, true));
    EXPECT_EQ(text, String("1:2"));
    int32_t alias = -1;
    EXPECT_TRUE(LanguageRes::GetIDAliasForID(proxy, alias, nullptr));
    EXPECT_EQ(alias, static_cast<int32_t>(two));
    // A line that exists but has no alias gives false and still writes 0, so the value from the
    // call before does not survive.
    EXPECT_FALSE(LanguageRes::GetIDAliasForID(LanguageResProxy(two), alias, nullptr));
    EXPECT_EQ(alias, 0);

    // Meta text (operation 23) is the text with aliases followed.
    String asText;
    LanguageResProxy value(one);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_ToString, &value, GetTypeDescription<LanguageResProxy>(), nullptr,
                                &asText),
              eMetaOp_Succeed);
    EXPECT_EQ(asText, String("1:2"));
    const StreamImage image = WriteImage(value);
    // The proxy stores the number it was given, four bytes, and not the alias target whose text it
    // shows.
    EXPECT_EQ(image.mMain, ByteWriter().U32(one).Get());
}

// Selections need the preferences: the game language and the patch sets.
class LanguageDBSelection : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown. Localization is
    // reset after the engine is up, so that nothing cached earlier decides the selection.
    void SetUp() override {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        Localization::Reset();
    }
    // Runs in the reverse order of SetUp: localization is reset while the engine still exists.
    void TearDown() override {
        Localization::Reset();
        GameEngine::Shutdown();
    }
};

// The language is set before the first request, since that request fixes the selection for the
// database. The line has a text for tag 1 and one for tag 3, so the text returned shows which
// language was selected.
TEST_F(LanguageDBSelection, SelectionsAreComputedOnceFromTheOwnRegistryWithoutAMaster) {
    GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String("french"));
    GameEngine::GetPreferenceSet()->SetKeyValue<bool>(Symbol("Enable Dialog System 2.0"), true);
    LanguageDB db;
    db.miUniqueID = 1;
    db.mProjectID = 1;
    LanguageRes& line = db.mLanguageResources[LanguageResID::Compose(1, 1, 1)];
    for (const auto& [tag, text] : {std::pair<int32_t, const char*>{1, "Hello"}, {3, "Bonjour"}}) {
        LanguageResLocal* entry = line.mLocalData.AddElement();
        entry->mLocalInfo.mFlags = Flags(tag);
        entry->mText = text;
    }
    // The text is asked for through a proxy, which finds the line by way of the list, so the
    // database must be linked first.
    db.Link();
    EXPECT_EQ(LocalizationRegistry::LoadMasterRegistry(), nullptr);  // so the own registry answers
    EXPECT_EQ(db.GetLanguageSelection().GetLanguage(), 3u);
    const LanguageResProxy proxy(LanguageResID::Compose(1, 1, 1));
    EXPECT_EQ(LanguageRes::GetTextForID(proxy, true), String("Bonjour"));
    // A later change of language does not reach the cached selection.
    GameEngine::GetPreferenceSet()->SetKeyValue<String>(kSymGameLanguage, String("english"));
    EXPECT_EQ(db.GetLanguageSelection().GetLanguage(), 3u);
    EXPECT_EQ(LanguageRes::GetTextForID(proxy, true), String("Bonjour"));
    // A database that has not yet computed its selection sees the new preference and gets 1, while
    // the older one stays at 3.
    LanguageDB fresh;
    EXPECT_EQ(fresh.GetLanguageSelection().GetLanguage(), 1u);
}


namespace {

// The lookups as plain scans of every line, as the list answered them before the index.
LanguageRes* ScanDatabaseForNumber(LanguageDB& db, uint32_t id) {
    // Reads through a const view of the map. The database itself isn't const, so casting the found
    // line back to a mutable pointer is allowed.
    for (const auto& entry : std::as_const(db.mLanguageResources))
        if (entry.first == id)
            return const_cast<LanguageRes*>(&entry.second);
    return nullptr;
}

// Leaves the list order alone, unlike the lookup it is compared with. The first two passes stop at
// the first database that fits, whether or not it holds the line; a second database with the same
// project and id can then answer only in a later pass.
LanguageRes* ScanForNumber(uint32_t id, LanguageDB** pOutDatabase) {
    const LanguageResID parts = LanguageResID::Split(id);
    LanguageRes* line = nullptr;
    LanguageDB* answering = nullptr;
    for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr; db = db->GetListNext())
        if (!db->IsExcluded() && db->miUniqueID == int32_t(parts.mDatabase) && db->mProjectID == parts.mProject) {
            line = ScanDatabaseForNumber(*db, id);
            answering = db;
            break;
        }
    if (line == nullptr)
        for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr; db = db->GetListNext())
            if (!db->IsExcluded() && db->ContainsID(id)) {
                line = ScanDatabaseForNumber(*db, id);
                answering = db;
                break;
            }
    // The last pass asks the remaining question, who holds the number at all, and ends at the
    // first holder in list order.
    if (line == nullptr)
        for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr && line == nullptr; db = db->GetListNext())
            if (!db->IsExcluded())
                answering = (line = ScanDatabaseForNumber(*db, id)) != nullptr ? db : nullptr;
    *pOutDatabase = line != nullptr ? answering : nullptr;
    return line;
}

// The first listed database with a matching line wins, and inside it the first match in the map's
// own order. A name held twice therefore has one definite answer for the lookup to reproduce.
LanguageRes* ScanForName(const Symbol& name, LanguageDB** pOutDatabase) {
    *pOutDatabase = nullptr;
    for (LanguageDB* db = LanguageDB::GetListHead(); db != nullptr; db = db->GetListNext()) {
        if (db->IsExcluded())
            continue;
        for (const auto& entry : std::as_const(db->mLanguageResources))
            if (entry.second.mResName == name) {
                *pOutDatabase = db;
                return const_cast<LanguageRes*>(&entry.second);
            }
    }
    return nullptr;
}

}  // namespace

// Random databases (shared ids, names held twice, expanded ranges, exclusions) asked random
// numbers and names between random edits: the indexed lookups answer what the scans answer,
// with the same database and the same list order after each.
TEST_F(LanguageDBList, IndexedLookupsAnswerAsTheScans) {
    // Fixed seeds, so the step number printed by a failure can be reached again.
    RandomGenerator random(1234, 5, 6, 7);
    // Gives 0 to count - 1; count must not be 0.
    auto pick = [&random](uint32_t count) { return random.NextUInt32() % count; };
    // Two projects, six databases and forty indices make 480 possible numbers, few enough for
    // hits, repeats and lines held outside their own block to be common.
    auto randomNumber = [&] { return LanguageResID::Compose(1 + pick(2), 1 + pick(6), 1 + pick(40)); };
    auto randomName = [&] { return Symbol(String::Format("name_%u", pick(60)).c_str()); };
    // Eight databases share twelve possible pairs of project and id, so some may carry the same
    // pair.
    for (int d = 0; d < 8; ++d) {
        LanguageDB& db = AddDatabase(1 + pick(2), int32_t(1 + pick(6)), {});
        for (int i = 0; i < 30; ++i)
            db.mLanguageResources[randomNumber()].mResName = randomName();
        if (pick(3) == 0)
            db.mExpandedIDRanges.AddElement(ProjectDatabaseIDPair{1 + pick(2), int32_t(1 + pick(6))});
    }
    // Four of the forty values edit something, so about one step in ten changes the data and the
    // rest ask again with the index unchanged.
    for (int step = 0; step < 3000; ++step) {
        switch (pick(40)) {
        case 0: {  // a line added or renamed
            LanguageDB& db = *mDatabases[pick(uint32_t(mDatabases.size()))];
            // A number already held gets a new name; the old name must then stop finding the line.
            db.mLanguageResources[randomNumber()].mResName = randomName();
            break;
        }
        case 1: {  // a line erased
            LanguageDB& db = *mDatabases[pick(uint32_t(mDatabases.size()))];
            db.mLanguageResources.erase(randomNumber());
            break;
        }
        case 2: {  // excluded or included again
            LanguageDB& db = *mDatabases[pick(uint32_t(mDatabases.size()))];
            if (db.IsExcluded())
                db.mFlags.Clear(LanguageDB::kExcluded);
            else
                db.mFlags.Set(LanguageDB::kExcluded);
            break;
        }
        case 3: {  // out of the list and back at the tail
            LanguageDB& db = *mDatabases[pick(uint32_t(mDatabases.size()))];
            // May pick a database that is already out of the list. Half the time it stays out
            // until this case picks it again, and the other edits can change it meanwhile, so
            // linking must bring in its current lines.
            db.Unlink();
            if (pick(2) == 0)
                db.Link();
            break;
        }
        default: break;
        }
        LanguageDB* expectedDatabase = nullptr;
        LanguageDB* found = nullptr;
        if (pick(2) == 0) {
            // One question in eight is a certain miss: project 3 and database 9 are outside what
            // randomNumber can produce.
            const uint32_t number = pick(8) == 0 ? LanguageResID::Compose(3, 9, 1) : randomNumber();
            // The scan has to run before the lookup, because a hit moves its database to the head
            // and could change which one the scan meets first.
            LanguageRes* expected = ScanForNumber(number, &expectedDatabase);
            ASSERT_EQ(LanguageDB::FindLanguageRes(number, &found), expected) << "step " << step;
        } else {
            const Symbol name = randomName();
            LanguageRes* expected = ScanForName(name, &expectedDatabase);
            ASSERT_EQ(LanguageDB::FindLanguageResByName(name, &found), expected) << "step " << step;
        }
        // On a miss both are null; on a hit this catches a right line reported with the wrong
        // database.
        ASSERT_EQ(found, expectedDatabase) << "step " << step;
        if (found != nullptr) {
            // The hit must now be at the head. The next steps scan the list in this new order, so
            // an error further down can show up there.
            ASSERT_EQ(LanguageDB::GetListHead(), found) << "step " << step;
        }
    }
}
