/*
 * Checks the content nodes of a dialog: the values a new node starts with, the order of its
 * described members, and what survives a write, a read, a copy and a removal. The usual path is to
 * fill a node, turn it into a StreamImage with WriteImage, and feed the main bytes to a fresh node
 * through ReadBytes. The exchange needs the most care, because its note and line collections are
 * made on demand and dropped when empty, and its flags and entries have to agree with them.
 * Writing is part of that: WriteImage can change the exchange it is given, so some tests look at
 * the source afterwards.
 */
#include <gtest/gtest.h>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"

namespace dlg_content_nodes_test {

using namespace layouttest;

using DlgContentNodesTest = DlgResourceTest;
using Entry = DlgNodeExchange::Entry;

// Appends straight to mEntries without asking whether a note or line of that id exists, so a test
// can make entries that lead nowhere. Neither the collections nor their flags are touched.
void AddEntry(DlgNodeExchange& exchange, int32_t type, int32_t id) {
    Entry entry;
    entry.mType = type;
    entry.mID = id;
    exchange.mEntries.AddElement(entry);
}

std::vector<Entry> EntriesOf(const DlgNodeExchange& exchange) {
    return std::vector<Entry>(exchange.mEntries.begin(), exchange.mEntries.end());
}

TEST_F(DlgContentNodesTest, NewNodesHaveTheirDefaults) {
    // Only the Find functions are used on this one; GetNoteCollection and GetLineCollection would
    // make the collections whose absence is checked.
    const DlgNodeExchange exchange;
    EXPECT_EQ(exchange.mPriority, 9900.0f);
    EXPECT_EQ(exchange.mEntries.GetSize(), 0);
    EXPECT_EQ(exchange.FindNoteCollection(), nullptr);
    EXPECT_EQ(exchange.FindLineCollection(), nullptr);
    EXPECT_FALSE(exchange.mFlags.Test(DlgNodeExchange::kHasNotes | DlgNodeExchange::kHasLines));

    const DlgNodeIdle idle;
    EXPECT_EQ(idle.mTransitionTimeOverride, 0.25f);
    EXPECT_EQ(idle.mTransitionStyleOverride, 4);
    EXPECT_EQ(idle.mIdleSlot, 1);
    EXPECT_EQ(idle.mOverrideOptionTime, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(idle.mOverrideOptionStyle, DlgNodeIdle::eUseDefaults);
    EXPECT_EQ(idle.GetIdleAgentName(), Symbol());

    const DlgNodeChore chore;
    EXPECT_EQ(chore.mPriority, 100);
    EXPECT_FALSE(chore.mLooping);
    EXPECT_EQ(DlgNodeText().mLangResProxy.mID, 0u);
    EXPECT_TRUE(DlgNodeNotes().mNoteText.empty());
    EXPECT_EQ(DlgNodeStoryBoard().mStoryBoardImage, Symbol());
    const DlgNodeStats stats;
    EXPECT_EQ(stats.mStatsType, DlgNodeStats::kChoices);
    EXPECT_EQ(stats.mDisplayText.mID, 0u);
    EXPECT_EQ(stats.mhImage.GetHandleObjectInfo(), nullptr);
}

TEST_F(DlgContentNodesTest, MembersAreDescribedInStoredOrder) {
    // The base class is not always first: an exchange lists mPriority and mhChore ahead of
    // Baseclass_DlgNode, and a chore lists its base last. Moving a member in a description changes
    // this order even when the C++ class stays as it is.
    const struct {
        MetaClassDescription* mpType;
        std::vector<String> mNames;
    } kClasses[] = {
        {GetTypeDescription<DlgNodeExchange>(), {"mPriority", "mhChore", "Baseclass_DlgNode", "mEntries"}},
        {GetTypeDescription<DlgNodeExchange::Entry>(), {"mID", "mType"}},
        {GetTypeDescription<DlgNodeChore>(), {"mChore", "mPriority", "mLooping", "Baseclass_DlgNode"}},
        {GetTypeDescription<DlgNodeIdle>(),
         {"Baseclass_DlgNode", "mhIdle", "mOverrideOptionTime", "mOverrideOptionStyle", "mTransitionTimeOverride",
          "mTransitionStyleOverride", "mIdleSlot"}},
        {GetTypeDescription<DlgNodeScript>(),
         {"Baseclass_DlgNode", "mScriptText", "mbBlocking", "mbExecuteOnInstanceRetire"}},
        {GetTypeDescription<DlgNodeText>(), {"Baseclass_DlgNode", "mLangResProxy"}},
        {GetTypeDescription<DlgNodeNotes>(), {"Baseclass_DlgNode", "mNoteText"}},
        {GetTypeDescription<DlgNodeStoryBoard>(), {"Baseclass_DlgNode", "mStoryBoardImage"}},
        {GetTypeDescription<DlgNodeStats>(), {"Baseclass_DlgNode", "mStatsType", "mCohorts", "mhImage", "mDisplayText"}},
        {GetTypeDescription<DlgNodeStats::Cohort>(),
         {"Baseclass_DlgChild", "mhImage", "mDisplayText1", "mDisplayText2"}},
        {GetTypeDescription<DlgLine>(), {"Baseclass_UID::Owner", "Baseclass_DlgObjIDOwner", "mLangResProxy"}},
        {GetTypeDescription<Note>(), {"Baseclass_UID::Generator", "Baseclass_UID::Owner", "mEntries", "mName"}},
    };
    for (const auto& c : kClasses)
        EXPECT_EQ(MemberNames(c.mpType), c.mNames) << c.mpType->mpTypeInfoName;
    EXPECT_STREQ(GetTypeDescription<Note>()->mpExt, "note");
}

TEST_F(DlgContentNodesTest, EntryIdsOfOneType) {
    DlgNodeExchange exchange;
    AddEntry(exchange, DlgNodeExchange::eLine, 3);
    AddEntry(exchange, DlgNodeExchange::eNote, 1);
    AddEntry(exchange, DlgNodeExchange::eLine, 5);
    DCArray<int32_t> ids;
    ids.AddElement(42);
    EXPECT_EQ(exchange.GetEntryIDs(DlgNodeExchange::eLine, ids), 2);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{42, 3, 5}));
    DCArray<int32_t> none;
    EXPECT_EQ(DlgNodeExchange().GetEntryIDs(DlgNodeExchange::eNote, none), 0);
}

TEST_F(DlgContentNodesTest, FirstLineTextSkipsMissingLines) {
    DlgNodeExchange exchange;
    // A starting text that tells a call which leaves the string alone from one that empties it.
    String text("unchanged");
    AddEntry(exchange, DlgNodeExchange::eLine, 3);
    exchange.GetFirstLineText(text);
    EXPECT_EQ(text, String("unchanged")) << "no line collection: nothing";
    DlgLine* line = exchange.GetLineCollection()->AddLine();  // id 1
    // This entry has the same number as the line, so the id alone does not say which collection it
    // belongs to; the type has to be compared as well.
    AddEntry(exchange, DlgNodeExchange::eNote, 1);
    AddEntry(exchange, DlgNodeExchange::eLine, line->miUniqueID);
    exchange.GetFirstLineText(text);
    EXPECT_EQ(text, String()) << "line 3 is missing; line 1 names no text";
    EXPECT_EQ(exchange.FindNoteCollection(), nullptr) << "looking does not make collections";
}

TEST_F(DlgContentNodesTest, ANewExchangeWritesNoCollection) {
    DlgNodeExchange blank;
    const StreamImage plain = WriteImage(blank);
    DlgNodeExchange withEmpty;
    // Called for the side effect alone: each call leaves an empty collection behind in the
    // exchange.
    withEmpty.GetNoteCollection();
    withEmpty.GetLineCollection();
    const StreamImage emptied = WriteImage(withEmpty);
    EXPECT_EQ(emptied.mMain, plain.mMain) << "empty collections are dropped before the write";
    // The write alters the node itself, so code that wants a collection after a write has to ask
    // for it again.
    EXPECT_EQ(withEmpty.FindNoteCollection(), nullptr);
    EXPECT_FALSE(withEmpty.mFlags.Test(DlgNodeExchange::kHasNotes | DlgNodeExchange::kHasLines));

    DlgNodeExchange read;
    ASSERT_EQ(ReadBytes(read, plain.With(plain.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.FindNoteCollection(), nullptr);
    EXPECT_EQ(read.FindLineCollection(), nullptr);
    EXPECT_EQ(read.mPriority, 9900.0f);
}

TEST_F(DlgContentNodesTest, AnEmptyNoteCollectionLosesItsEntriesWhileLinesStay) {
    DlgNodeExchange exchange;
    // Differs from the default of 9900, so a read that skipped the priority would show.
    exchange.mPriority = 50.0f;
    DlgLine* line = exchange.GetLineCollection()->AddLine();
    line->mLangResProxy.mID = 0x201001;
    exchange.GetNoteCollection();
    // Note entries stand on both sides of the line entry. Removing the first one moves the others
    // down, so pruning that stepped past the moved entry would miss a note here; just the line's
    // entry may remain.
    AddEntry(exchange, DlgNodeExchange::eNote, 1);
    AddEntry(exchange, DlgNodeExchange::eLine, line->miUniqueID);
    AddEntry(exchange, DlgNodeExchange::eNote, 2);
    const StreamImage image = WriteImage(exchange);
    EXPECT_EQ(exchange.FindNoteCollection(), nullptr);
    EXPECT_FALSE(exchange.mFlags.Test(DlgNodeExchange::kHasNotes));
    EXPECT_TRUE(exchange.mFlags.Test(DlgNodeExchange::kHasLines));
    ASSERT_EQ(exchange.mEntries.GetSize(), 1);
    EXPECT_EQ(exchange.mEntries[0].mType, DlgNodeExchange::eLine);

    // The stored flag 2 makes the line collection on the read, which reads it after the members.
    DlgNodeExchange read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mPriority, 50.0f);
    EXPECT_EQ(read.FindNoteCollection(), nullptr);
    ASSERT_NE(read.FindLineCollection(), nullptr);
    ASSERT_NE(read.FindLine(1), nullptr);
    EXPECT_EQ(read.FindLine(1)->mLangResProxy.mID, 0x201001u);
    // The line still belongs to the source exchange after the write, because only the empty note
    // collection was dropped, so its identity can be compared here.
    EXPECT_EQ(read.FindLine(1)->mDlgObjID, line->mDlgObjID);
    EXPECT_EQ(EntriesOf(read), EntriesOf(exchange));

    // Cut short inside the line collection: the read fails cleanly.
    DlgNodeExchange damaged;
    // Six bytes are missing from the end. Any result other than success will do; no particular
    // failure code is promised.
    EXPECT_NE(ReadBytes(damaged, image.Truncated(image.mMain.size() - 6)), eMetaOp_Succeed);
}

TEST_F(DlgContentNodesTest, NotesAndLinesTravelTogether) {
    DlgNodeExchange exchange;
    Note* note = nullptr;
    // AddNote returns the id of the new note and hands back the note itself through its argument.
    const int32_t noteID = exchange.GetNoteCollection()->AddNote(&note);
    note->mName = "blocking";
    note->AddEntry()->mText = "walk left";
    const int32_t lineID = exchange.GetLineCollection()->AddLine()->miUniqueID;
    AddEntry(exchange, DlgNodeExchange::eLine, lineID);
    AddEntry(exchange, DlgNodeExchange::eNote, noteID);
    const StreamImage image = WriteImage(exchange);
    DlgNodeExchange read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_TRUE(read.FindNote(noteID));
    EXPECT_EQ(read.FindNote(noteID)->mName, String("blocking"));
    ASSERT_EQ(read.FindNote(noteID)->mEntries.GetSize(), 1);
    EXPECT_EQ(read.FindNote(noteID)->mEntries[0]->mText, String("walk left"));
    EXPECT_NE(read.FindLine(lineID), nullptr);

    // A copy owns copies; removing the source's notes leaves the copy's.
    DlgNodeExchange copy(exchange);
    // Of the two entries, the note's goes along with the note and the line's stays.
    exchange.RemoveNotes(true);
    EXPECT_FALSE(exchange.FindNote(noteID));
    ASSERT_EQ(exchange.mEntries.GetSize(), 1) << "the note entry is pruned";
    ASSERT_TRUE(copy.FindNote(noteID));
    // The pointer still holds the address of the source's note, which has been removed by now, so
    // it is compared and must not be followed.
    EXPECT_NE(copy.FindNote(noteID).Get(), note);
    EXPECT_TRUE(copy.mFlags.Test(DlgNodeExchange::kHasNotes));
    // With false the collection object outlives its lines. The line entry is pruned all the same,
    // which takes the copy from two entries to one.
    copy.RemoveLines(false);
    EXPECT_NE(copy.FindLineCollection(), nullptr) << "emptied, kept";
    EXPECT_EQ(copy.mEntries.GetSize(), 1);
}

TEST_F(DlgContentNodesTest, OtherContentNodesRoundTrip) {
    DlgNodeIdle idle;
    // The values set here differ from those of a new idle node, 1.5 against 0.25 and slot 3
    // against 1, so a member lost on the way would come back as its default.
    idle.mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle.mTransitionTimeOverride = 1.5f;
    idle.mIdleSlot = 3;
    DlgNodeIdle idleRead;
    const StreamImage idleImage = WriteImage(idle);
    ASSERT_EQ(ReadBytes(idleRead, idleImage.With(idleImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(idleRead.mOverrideOptionTime, DlgNodeIdle::eOverride);
    EXPECT_EQ(idleRead.mTransitionTimeOverride, 1.5f);
    EXPECT_EQ(idleRead.mIdleSlot, 3);

    DlgNodeScript script;
    script.mScriptText = "Game_Advance()";
    script.mbBlocking = true;
    DlgNodeScript scriptRead;
    const StreamImage scriptImage = WriteImage(script);
    ASSERT_EQ(ReadBytes(scriptRead, scriptImage.With(scriptImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(scriptRead.mScriptText, String("Game_Advance()"));
    EXPECT_TRUE(scriptRead.mbBlocking);

    DlgNodeChore chore;
    // Again away from the defaults, which are 100 and not looping.
    chore.mPriority = 7;
    chore.mLooping = true;
    DlgNodeChore choreRead;
    const StreamImage choreImage = WriteImage(chore);
    ASSERT_EQ(ReadBytes(choreRead, choreImage.With(choreImage.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(choreRead.mPriority, 7);
    EXPECT_TRUE(choreRead.mLooping);

    // A stats node keeps its kind, text and cohorts' texts; a copy and an assignment take them.
    DlgNodeStats stats;
    stats.mStatsType = DlgNodeStats::kTumultra;
    stats.mDisplayText.mID = 42;
    // The cohort is handed to mCohorts and not deleted here. Its texts are filled in after the
    // add, so the set has to hold this very object and not a copy of it.
    auto* cohort = new DlgNodeStats::Cohort();
    ASSERT_TRUE(stats.mCohorts.AddChild(cohort));
    cohort->mDisplayText1.mID = 7;
    cohort->mDisplayText2.mID = 8;
    DlgNodeStats statsRead;
    const StreamImage statsImage = WriteImage(stats);
    ASSERT_EQ(ReadBytes(statsRead, statsImage.With(statsImage.mMain)), eMetaOp_Succeed);
    const DlgNodeStats statsCopy(stats);
    // The cast gives both list elements the same pointer type; with one const and one non-const
    // pointer the type of the braced list could not be deduced.
    for (const DlgNodeStats* node : {static_cast<const DlgNodeStats*>(&statsRead), &statsCopy}) {
        EXPECT_EQ(node->mStatsType, DlgNodeStats::kTumultra);
        EXPECT_EQ(node->mDisplayText.mID, 42u);
        ASSERT_EQ(node->mCohorts.GetNumChildren(), 1);
        // The cast holds only because a Cohort is the one child that was put in this set.
        const auto* read = static_cast<const DlgNodeStats::Cohort*>(node->mCohorts.GetChild(0).Get());
        EXPECT_EQ(read->mDisplayText1.mID, 7u);
        EXPECT_EQ(read->mDisplayText2.mID, 8u);
    }
    DlgNodeStats assigned;
    assigned = stats;
    EXPECT_EQ(assigned.mStatsType, DlgNodeStats::kTumultra);
    EXPECT_EQ(assigned.mDisplayText.mID, 42u);
}

TEST_F(DlgContentNodesTest, TheChoreAgentRemapIsClassWide) {
    Map<String, String> remap;
    remap[String("Ana")] = String("Ana_Young");
    DlgNodeExchange::SetChoreAgentRemap(remap);
    // Setting the current map again must not lose it, even if the setter is handed the very map it
    // is about to replace; clearing before copying would then leave nothing.
    DlgNodeExchange::SetChoreAgentRemap(DlgNodeExchange::GetChoreAgentRemap());
    ASSERT_EQ(DlgNodeExchange::GetChoreAgentRemap().size(), 1u);
    // The map outlives any single exchange, so it is emptied here; otherwise later tests in the
    // same process would still find the entry for Ana.
    DlgNodeExchange::ClearChoreAgentRemap();
    EXPECT_EQ(DlgNodeExchange::GetChoreAgentRemap().size(), 0u);
}

}  // namespace dlg_content_nodes_test
