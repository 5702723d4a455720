/*
 * Feeds line-based dialog sources to DialogResourceSourceReader, which fills the DialogResource it
 * was constructed with, and checks what was built. The larger tests do not inspect the built
 * resource: they write it to bytes with WriteImage, read those into a second resource and check
 * that one, so a fault in reading, writing or loading shows up. Source order matters, because a
 * statement applies to the dialog, branch, item or exchange opened before it. Refused sources must
 * report a message and a line. The last test takes another path and loads a stored dialog from an
 * archive, starting and stopping the engine itself.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/GameEngine.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/classic/DialogResourceSourceReader.h"
#include "acting/style/StyleGuideRef.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/archive/KVArchive2.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "script/rules/Rules.h"
#include "support/engine/LayoutTestSupport.h"

namespace dialog_resource_source_test {

using namespace layouttest;

// The position of a statement decides its owner. "say 102" before "item Gulls" belongs to the
// enter item Hello; "display 103" comes before the exchange of Gulls and so sets the item's text,
// while "display 104" comes after it and sets the exchange's. The style and both notes also land
// on that second exchange. No branch called Pier is declared: the link is kept as a name.
const char* const kQuaySource =
    "# the quay\n"
    "project 4\n"
    "dialog Quay\n"
    "branch START\n"
    "item enter Hello\n"
    "exchange\n"
    "say 102\n"
    "item Gulls\n"
    "display 103\n"
    "link Pier\n"
    "leave 2\n"
    "exchange\n"
    "display 104\n"
    "say 101\n"
    "say 102\n"
    "style crab.style class 1 used 1 0 1\n"
    "note Staging Keep it short\n"
    "note Voice Low, slow\n"
    "solo Farewell\n"
    "text Sign 105\n";

class DialogResourceSourceTest : public StoredLayoutTest {};

// Every new dialog comes with its "START" branch: the first branch statement names it, the
// next ones add branches; a dialog without any keeps it.
TEST_F(DialogResourceSourceTest, TheFirstBranchStatementNamesTheBranchADialogIsMadeWith) {
    DialogResource built;
    DialogResourceSourceReader reader(built);
    String error;
    ASSERT_TRUE(reader.ReadText(String("dialog Empty\ndialog Pier\nbranch Dock\nbranch Shed\n"), &error, nullptr))
        << error.c_str();
    Ptr<DialogDialog> empty = built.FindDialog(String("Empty"));
    Ptr<DialogDialog> pier = built.FindDialog(String("Pier"));
    ASSERT_TRUE(empty && pier);
    ASSERT_EQ(empty->mBranches.GetSize(), 1);
    EXPECT_EQ(empty->GetBranch(0)->mName, String("START"));
    ASSERT_EQ(pier->mBranches.GetSize(), 2);
    // Branch ids run through the whole resource, not through one dialog: the START of Empty takes
    // 1, the START of Pier takes 2 and is renamed Dock, and Shed takes 3. That also explains the
    // total of three branches below.
    EXPECT_EQ(pier->mBranches[0], 2);  // the branch made with the dialog
    EXPECT_EQ(pier->GetBranch(0)->mName, String("Dock"));
    EXPECT_EQ(pier->GetBranch(1)->mName, String("Shed"));
    // Renaming START to Dock leaves Pier with no start branch, so the lookup gives an empty Ptr.
    EXPECT_FALSE(pier->GetStartBranch());
    EXPECT_EQ(built.mResBranches.size(), 3u);
}

TEST_F(DialogResourceSourceTest, ASourceBuildsAResourceThatReadsBack) {
    DialogResource built;
    DialogResourceSourceReader reader(built);
    String error;
    ASSERT_TRUE(reader.ReadText(String(kQuaySource), &error, nullptr)) << error.c_str();
    // The image also carries what surrounds the main bytes, so With can pair it with the same or
    // with other main bytes for reading.
    const StreamImage image = WriteImage(built);
    DialogResource read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mProjectID, 4);
    Ptr<DialogDialog> quay = read.FindDialog(String("quay"));
    ASSERT_TRUE(quay);
    EXPECT_TRUE(quay->HasValidUIDs());
    Ptr<DialogBranch> start = read.GetResBranch(quay->mBranches[0]);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->mName, String("START"));
    // The word "enter" sends Hello to the enter list, which leaves Gulls as the first and only
    // entry of mItems.
    ASSERT_EQ(start->mEnterItems.GetSize(), 1);
    ASSERT_EQ(start->mItems.GetSize(), 1);
    Ptr<DialogItem> gulls = read.GetResItem(start->mItems[0]);
    EXPECT_EQ(gulls->mDispTextProxy.mLangID, 103);
    EXPECT_EQ(gulls->mBranchLink, String("Pier"));
    EXPECT_EQ(gulls->mExitTrigger, 2);
    Ptr<DialogExchange> exchange = read.GetResExchange(gulls->mExchanges[0]);
    EXPECT_EQ(exchange->mDispTextProxy.mLangID, 104);
    ASSERT_EQ(exchange->GetNumLines(), 2);
    EXPECT_EQ(exchange->GetLine(0)->mLangResProxy.mLangID, 101);
    // The line names its parent by uid, not by the id under which the resource stores the
    // exchange.
    EXPECT_EQ(exchange->GetLine(1)->GetParentUID(), exchange->mUID);
    // The style guide reference of the exchange: no guide loads here, so reading drops the old
    // class index and names no class.
    ASSERT_TRUE(exchange->mbHasStyleGuides && exchange->mpStyleGuideRefs != nullptr);
    ASSERT_EQ(exchange->mpStyleGuideRefs->GetSize(), 1);
    const StyleGuideRef& style = (*exchange->mpStyleGuideRefs)[0];
    EXPECT_EQ(style.mhStyleGuide.GetObjectName(), Symbol("crab.style"));
    EXPECT_EQ(style.mPaletteClassIndex, -1);
    EXPECT_EQ(style.mPaletteClassUID, -1);
    // "used 1 0 1" gives one flag per number, in order: true, false, true.
    ASSERT_EQ(style.mPalettesUsed.GetSize(), 3);
    EXPECT_TRUE(style.mPalettesUsed[0] && !style.mPalettesUsed[1] && style.mPalettesUsed[2]);
    // The style statement came after an exchange was opened, so the item around it must stay
    // without an array.
    EXPECT_EQ(gulls->mpStyleGuideRefs, nullptr);
    // Its notes: one entry each, in id order.
    ASSERT_EQ(exchange->mNotes.GetNoteCount(), 2);
    // Ids start at 1 in statement order. The first word after "note" is the category and the rest
    // of the line is the text, so the comma in "Low, slow" survives.
    for (int32_t id : {1, 2}) {
        Ptr<Note> note = exchange->mNotes.GetNote(id);
        ASSERT_TRUE(note && note->mEntries.GetSize() == 1) << id;
        EXPECT_EQ(note->mEntries[0]->mCategory, String(id == 1 ? "Staging" : "Voice"));
        EXPECT_EQ(note->mEntries[0]->mText, String(id == 1 ? "Keep it short" : "Low, slow"));
    }
    Ptr<DialogItem> hello = read.GetResItem(start->mEnterItems[0]);
    EXPECT_EQ(read.GetResExchange(hello->mExchanges[0])->mNotes.GetNoteCount(), 0);
    EXPECT_TRUE(read.FindSoloItem(String("farewell"), false));
    EXPECT_EQ(read.FindText(String("sign"))->mLangResProxy.mLangID, 105);
    // One line from the exchange of Hello and two from the exchange of Gulls. Record 102 is said
    // twice and still makes two separate lines.
    EXPECT_EQ(read.mResLines.size(), 3u);
    // The same source gives the same bytes.
    DialogResource again;
    DialogResourceSourceReader second(again);
    ASSERT_TRUE(second.ReadText(String(kQuaySource), &error, nullptr));
    // Equal bytes mean that ids and uids may depend only on the source. A random or time-based uid
    // would break this comparison.
    EXPECT_EQ(WriteImage(again).mMain, image.mMain);
}

// A rule's conditions and actions by target: the item's rule tests the crab's legs and sets
// its mood; the exchange's sets a key of the game logic. Both read back with their rules.
TEST_F(DialogResourceSourceTest, RuleStatementsGiveTheLastElementARule) {
    DialogResource built;
    DialogResourceSourceReader reader(built);
    String error;
    // The first two rules follow "item I" with no exchange open, so they go to the item. The last
    // two follow "say 101" but go to the exchange, not to the line. A value runs to the end of its
    // line, which lets a string hold a space, and the target "logic" is stored under the name
    // "Game Logic".
    ASSERT_TRUE(reader.ReadText(String("dialog D\nbranch B\nitem I\nrule when crab int Legs = 8\n"
                                       "rule set crab string Mood = quite pleased\nexchange\nsay 101\n"
                                       "rule set logic bool Asked = true\nrule when logic float Tide = 0.5\n"),
                                &error, nullptr))
        << error.c_str();
    const StreamImage image = WriteImage(built);
    DialogResource read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    Ptr<DialogItem> item = read.GetResItem(read.GetResBranch(read.FindDialog(String("D"))->mBranches[0])->mItems[0]);
    ASSERT_TRUE(item && item->HasRule());
    Rule* rule = item->GetRule();
    // The false argument asks for a lookup only, so a target the reader failed to store shows up
    // as null.
    LogicGroup::LogicItem* when = rule->mConditions.GetItem(String("crab"), false);
    LogicGroup::LogicItem* set = rule->mActions.GetItem(String("crab"), false);
    ASSERT_TRUE(when != nullptr && set != nullptr);
    // The key is fetched with the type named in the statement, here int; the null check comes
    // first because the next line dereferences the result.
    ASSERT_NE(when->mKeys.GetKeyValue<int32_t>(Symbol("Legs"), false), nullptr);
    EXPECT_EQ(*when->mKeys.GetKeyValue<int32_t>(Symbol("Legs"), false), 8);
    ASSERT_NE(set->mKeys.GetKeyValue<String>(Symbol("Mood"), false), nullptr);
    EXPECT_EQ(*set->mKeys.GetKeyValue<String>(Symbol("Mood"), false), String("quite pleased"));
    Ptr<DialogExchange> exchange = read.GetResExchange(item->mExchanges[0]);
    ASSERT_TRUE(exchange && exchange->HasRule());
    LogicGroup::LogicItem* logic = exchange->GetRule()->mActions.GetItem(String("Game Logic"), false);
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(logic->mKeys.GetKeyValue<bool>(Symbol("Asked"), false), nullptr);
    EXPECT_TRUE(*logic->mKeys.GetKeyValue<bool>(Symbol("Asked"), false));
    LogicGroup::LogicItem* tide = exchange->GetRule()->mConditions.GetItem(String("Game Logic"), false);
    ASSERT_TRUE(tide != nullptr && tide->mKeys.GetKeyValue<float>(Symbol("Tide"), false) != nullptr);
    EXPECT_FLOAT_EQ(*tide->mKeys.GetKeyValue<float>(Symbol("Tide"), false), 0.5f);
    // The rule statements came right after "say 101", so this guards against attaching them to the
    // line.
    EXPECT_FALSE(read.GetResExchange(item->mExchanges[0])->GetLine(0)->HasRule());
}

TEST_F(DialogResourceSourceTest, BadStatementsNameTheirLine) {
    // Several kinds of refusal are mixed here: an element without its parent ("item Early", an
    // exchange without an item), a missing argument, an unknown word, and a value out of form.
    // Examples of the last are "leave 3", a used flag of 2, "yes" for a bool and "1.5x", where the
    // tail after the number counts. A note is refused on an item, since it needs an exchange.
    const char* const cases[] = {"item Early\n", "dialog D\nexchange\n", "dialog D\nbranch B\nitem I\nexchange\nsay x\n",
                                 "project\n", "text NoNumber\n", "wobble 3\n",
                                 "link Pier\n", "dialog D\nbranch B\nitem I\nleave 3\n",
                                 "dialog D\nbranch B\nitem I\nlink\n", "style crab.style\n",
                                 "dialog D\nbranch B\nitem I\nstyle\n",
                                 "dialog D\nbranch B\nitem I\nstyle crab.style class x\n",
                                 "dialog D\nbranch B\nitem I\nstyle crab.style used\n",
                                 "dialog D\nbranch B\nitem I\nstyle crab.style used 1 2\n",
                                 "dialog D\nbranch B\nitem I\nstyle crab.style wobble\n",
                                 "dialog D\nbranch B\nitem I\nnote Staging Short\n",
                                 "dialog D\nbranch B\nitem I\nexchange\nnote Staging\n",
                                 "rule when crab int Legs = 8\n",
                                 "dialog D\nbranch B\nitem I\nrule maybe crab int Legs = 8\n",
                                 "dialog D\nbranch B\nitem I\nrule when crab int Legs 8\n",
                                 "dialog D\nbranch B\nitem I\nrule when crab int Legs = eight\n",
                                 "dialog D\nbranch B\nitem I\nrule when crab bool Calm = yes\n",
                                 "dialog D\nbranch B\nitem I\nrule when crab float Speed = 1.5x\n",
                                 "dialog D\nbranch B\nitem I\nrule when crab vector Place = 1\n"};
    for (const char* source : cases) {
        DialogResource resource;
        DialogResourceSourceReader reader(resource);
        String error;
        int line = 0;
        EXPECT_FALSE(reader.ReadText(String(source), &error, &line)) << source;
        // The line starts at 0, so a positive value shows the reader set it. "item Early" fails on
        // its very first line, so counting must begin at 1.
        EXPECT_GT(line, 0) << source;
        EXPECT_FALSE(error.empty()) << source;
    }
}

// The demo's classic dialog, as the game-data tool archived it.
void ReadDemoQuay() {
    Ptr<DataStream> file =
        DataStreamFile::Open(String(PLAYHOST_DEMO_ARCHIVE), ePlatformFile_Read, ePlatformFile_OpenExisting);
    ASSERT_TRUE(file) << PLAYHOST_DEMO_ARCHIVE;
    // Declared before the stream taken from it, the archive is destroyed after that stream when
    // the function ends.
    std::unique_ptr<KVArchive2> archive(KVArchive2::Create(file));
    ASSERT_TRUE(archive && archive->IsLoaded());
    Ptr<DataStream> stream = archive->OpenResource(Symbol("demo_quay.dlg"));
    ASSERT_TRUE(stream);
    MetaStream meta;
    ASSERT_TRUE(meta.OpenOnStream(stream, eMetaStream_Read, MetaStreamOpenParams()));
    DialogResource quay;
    ASSERT_EQ(Meta_SerializeFull(&meta, &quay, GetTypeDescription<DialogResource>()), eMetaOp_Succeed);
    meta.Close();
    Ptr<DialogDialog> dialog = quay.FindDialog(String("Quay"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->HasValidUIDs());
    ASSERT_TRUE(quay.FindSoloItem(String("Farewell"), false));
    // Collects the language record of each line in the order the map yields them. Record 104 is
    // expected twice, because two lines may share one record.
    std::vector<int32_t> records;
    for (const auto& [id, line] : quay.mResLines)
        records.push_back(line->mLangResProxy.mLangID);
    EXPECT_EQ(records, (std::vector<int32_t>{102, 105, 107, 101, 109, 104, 104}));
}

// A suite of its own: GoogleTest does not let TEST and TEST_F share a suite name.
TEST(DialogResourceDemo, TheQuayDialogReadsFromTheArchive) {
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // The checks sit in a separate void function because a failed ASSERT returns only from the
    // function it is in. Shutdown therefore still runs, and the archive, streams and dialog Ptrs
    // are gone before it does.
    ReadDemoQuay();
    GameEngine::Shutdown();
}

}  // namespace dialog_resource_source_test
