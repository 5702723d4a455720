/*
 * Pins down the stored byte form of DialogResource and its behaviour in memory. Small builders put
 * together the expected bytes by hand, from length-prefixed blocks up to whole dialogs and
 * branches; tests compare them with what WriteImage produces or feed them to a read, often with
 * damage or older content. An image written from an empty object supplies the surroundings for
 * such hand-made main bytes. Other tests start from BuildQuay, whose fixed uids let them look
 * elements up after loading, sweeping or removal. Ids, which key the six maps, and uids, which
 * name parents, are separate numbers throughout.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "acting/style/StyleGuideRef.h"
#include "engine/GameEngine.h"
#include "dialog/classic/DialogBranch.h"
#include "dialog/classic/DialogDialog.h"
#include "dialog/classic/DialogExchange.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogLine.h"
#include "dialog/classic/DialogResource.h"
#include "animation/chores/Chore.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/MapDescription.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/propertyset/PropertySet.h"
#include "script/rules/Rules.h"
#include "support/engine/LayoutTestSupport.h"

namespace dialog_resource_test {

using namespace layouttest;

// The length in front counts its own four bytes: a body of 8 bytes is stored with the length 12,
// and an empty body with 4. Nested blocks must be finished from the inside out, since an outer
// length includes the inner ones.
Bytes Blk(const Bytes& body) { return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get(); }

// The count goes inside the block. For {7, 3} the body is 12 bytes, so the stored integers are 16,
// 2, 7, 3; an empty list is 8, 0.
Bytes IdList(const std::vector<int32_t>& ids) {
    ByteWriter w;
    w.I32(static_cast<int32_t>(ids.size()));
    for (int32_t id : ids)
        w.I32(id);
    return Blk(w.Get());
}

Bytes StrBlk(const char* text) { return Blk(ByteWriter().Str(text).Get()); }

// The resource's members: seven counters, three lists, project, path and task.
Bytes ResourceHead(int32_t counter, const std::vector<int32_t>& dialogs) {
    // One value serves all seven counters and only the list of dialogs can be filled; solo items
    // and texts stay empty. Project -1 and task 0 are the values of a new resource, so this head
    // fits resources that never set them.
    ByteWriter w;
    for (int i = 0; i < 7; ++i)
        w.I32(counter);
    return w.Append(IdList(dialogs)).Append(IdList({})).Append(IdList({})).I32(-1).Append(StrBlk("")).U32(0).Get();
}

// The shared element part: kind, uid, no chore, no style guides, two empty names, flags, task.
// `after`: what follows the members inside the block (the rule, the style-guide array).
Bytes BaseBlk(int32_t kind, uint32_t uid, int32_t flags = 0, char styleGuides = '0', const Bytes& after = Bytes()) {
    // The style-guide flag is stored as the character '0' or '1', not as the number. Because
    // `after` is appended before Blk runs, its bytes count towards the block's length, which is
    // how a trailing array stays part of the shared element part.
    return Blk(ByteWriter()
                   .I32(kind)
                   .U32(uid)
                   .Append(Blk(ByteWriter().U64(0).Get()))
                   .U8(static_cast<uint8_t>(styleGuides))
                   .Append(StrBlk(""))
                   .Append(StrBlk(""))
                   .I32(flags)
                   .U32(0)
                   .Append(after)
                   .Get());
}

// A dialog stores only the ids of its branches. The branches themselves come later in the main
// bytes, behind their own list of ids.
Bytes DialogBytes(uint32_t uid, const char* name, const std::vector<int32_t>& branches) {
    return ByteWriter().Append(BaseBlk(4, uid)).Append(StrBlk(name)).Append(IdList(branches)).Get();
}

// The two zero integers are the single enter and exit item ids of the older form; zero stands for
// none. The enter and exit lists follow them, and the test of older items fills these same places.
Bytes BranchBytes(uint32_t uid, const char* name) {
    return ByteWriter()
        .Append(BaseBlk(3, uid))
        .Append(StrBlk(name))
        .Append(IdList({}))
        .I32(0)
        .I32(0)
        .Append(IdList({}))
        .Append(IdList({}))
        .Append(StrBlk(""))
        .Append(StrBlk(""))
        .U8('1')
        .Get();
}

class DialogResourceTest : public StoredLayoutTest {};

TEST_F(DialogResourceTest, EmptyResourceWritesItsMembersAndSixZeroCounts) {
    DialogResource resource;
    EXPECT_EQ(resource.mProjectID, -1);
    EXPECT_EQ(resource.mTaskID, 0u);
    const StreamImage image = WriteImage(resource);
    // The head is followed by one count for each map, in the order dialogs, branches, items,
    // exchanges, lines, texts. With all counts at zero no ids or elements follow.
    const Bytes expected = ByteWriter().Append(ResourceHead(1, {})).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).Get();
    EXPECT_EQ(image.mMain, expected);
    DialogResource read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    EXPECT_TRUE(read.mResDialogs.empty());
    EXPECT_EQ(read.miNextLineID, 1);
    // A position outside the list gives an empty Ptr.
    EXPECT_EQ(read.GetDialog(0).Get(), nullptr);
}

TEST_F(DialogResourceTest, StoredIdsAndCountersAreKeptAndOrphansSwept) {
    DialogResource empty;
    // The empty resource is written only for its image; its main bytes are replaced by the ones
    // built next.
    const StreamImage image = WriteImage(empty);
    // Dialogs 3, 7 and 12 (12 not listed), branches 5 (in dialog 7) and 6 (in none).
    const Bytes main = ByteWriter()
                           .Append(ResourceHead(2, {7, 3}))
                           .I32(3).I32(2).I32(0).I32(0).I32(0).I32(0)
                           .I32(3).I32(7).I32(12)
                           .Append(DialogBytes(30, "Harbour", {}))
                           .Append(DialogBytes(70, "harbour", {5, 44}))
                           .Append(DialogBytes(120, "Orphan", {6}))
                           .I32(5).I32(6)
                           .Append(BranchBytes(50, "START"))
                           .Append(BranchBytes(60, "Lost"))
                           .Get();
    // Each filled map is stored as its ids, then its elements in the same order: 3, 7, 12 with
    // three dialogs, then 5, 6 with two branches. Every uid here is ten times its id, so code that
    // confuses the two numbers fails the checks.
    DialogResource read;
    read.mName = "quay";
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    // The counter stays at the stored 2 although ids up to 12 were read: loading does not move it
    // past the highest id.
    EXPECT_EQ(read.miNextDialogID, 2);
    EXPECT_EQ(read.miNextChoreID, 2);
    ASSERT_TRUE(read.GetResDialog(3));
    ASSERT_TRUE(read.GetResDialog(7));
    // The sweep starts from the stored list {7, 3}. Dialog 12 is not in it and goes, and branch 6
    // goes too because only dialog 12 names it.
    EXPECT_FALSE(read.GetResDialog(12));
    EXPECT_FALSE(read.GetResBranch(6));
    ASSERT_TRUE(read.GetResBranch(5));
    // The parent is recorded by uid, so it is 70 and not the id 7; GetParent turns it back into
    // the dialog.
    EXPECT_EQ(read.GetResBranch(5)->GetParentUID(), 70u);
    EXPECT_EQ(read.GetResBranch(5)->GetParent().Get(), read.GetResDialog(7).Get());
    // The absent branch 44 is dropped from the dialog's list.
    ASSERT_EQ(read.GetResDialog(7)->mBranches.GetSize(), 1);
    // List order decides between equal names; case is ignored.
    EXPECT_EQ(read.FindDialog(String("HARBOUR")).Get(), read.GetResDialog(7).Get());
    // GetDialog takes a position in the list and GetResDialog takes an id: position 1 of {7, 3} is
    // the dialog with id 3.
    EXPECT_EQ(read.GetDialog(1).Get(), read.GetResDialog(3).Get());
    EXPECT_EQ(read.GetResDialogID(read.GetResDialog(3).Get()), 3);
    EXPECT_EQ(read.GetResByUID(50).Get(), read.GetResBranch(5).Get());
    // The first new dialog takes the counter's id.
    EXPECT_EQ(read.CreateResDialog(), 2);
}

TEST_F(DialogResourceTest, IdAllocationSkipsTakenIdsAndWraps) {
    struct Case {
        std::vector<int32_t> taken;
        int32_t counter;
        int expected;
    };
    // The search starts at the counter and steps over taken ids: from 1 with 1, 2 and 3 taken it
    // reaches 4. Past 2147483647 it goes on at 1, and at 2 when 1 is taken as well. Zero is never
    // a result, which leaves it free to mean failure in the calls that add copies.
    const Case cases[] = {{{}, 1, 1}, {{1, 2, 3}, 1, 4}, {{2147483647}, 2147483647, 1}, {{2147483647, 1}, 2147483647, 2}};
    for (const Case& c : cases) {
        DialogResource resource;
        // Putting the lines straight into the map occupies the ids without moving the counter,
        // which is then set by hand.
        for (int32_t id : c.taken)
            resource.mResLines.insert({id, Ptr<DialogLine>(new DialogLine(&resource))});
        resource.miNextLineID = c.counter;
        EXPECT_EQ(resource.AddNewLine(), c.expected);
        // The counter stops on the id just given, not on the one after it. The next call begins at
        // a taken id and skips it, which is how the two dialogs below get 1 and 2.
        EXPECT_EQ(resource.miNextLineID, c.expected);
    }
    DialogResource resource;
    EXPECT_EQ(resource.CreateResDialog(), 1);
    EXPECT_EQ(resource.CreateResDialog(), 2);
}

// A dialog with one branch holding one item of one exchange with two lines, a solo item and
// an item nothing lists with an exchange and a line of its own.
void BuildQuay(DialogResource& r) {
    // Uids are assigned by hand so that tests can find elements by fixed numbers; ids come from
    // the resource and start at 1 in each map.
    Ptr<DialogDialog> dialog;
    Ptr<DialogBranch> branch;
    Ptr<DialogItem> item, solo, stray;
    Ptr<DialogExchange> exchange, strayExchange;
    // Creating an element puts it in its map and returns its id but lists it nowhere. Only the
    // AddElement around the call makes it reachable; an element without that step, like the stray
    // item below, is an orphan.
    r.mDialogs.AddElement(r.CreateResDialog(&dialog));
    dialog->mName = "Quay";
    dialog->mUID = 1;
    branch = dialog->GetStartBranch();  // a new dialog has it
    branch->mUID = 2;
    branch->mItems.AddElement(r.CreateResItem(&item, String("Greet")));
    item->mUID = 3;
    item->mExchanges.AddElement(r.CreateResExchange(&exchange));
    exchange->mUID = 4;
    exchange->AddNewLine()->mUID = 5;
    exchange->AddNewLine()->mUID = 2;  // shares the branch's uid
    r.mSoloItems.AddElement(r.CreateResItem(&solo, String("Talk")));
    solo->mUID = 8;
    r.CreateResItem(&stray, String("Stray"));
    stray->mUID = 9;
    stray->mExchanges.AddElement(r.CreateResExchange(&strayExchange));
    strayExchange->mUID = 10;
    strayExchange->AddNewLine()->mUID = 11;
}

TEST_F(DialogResourceTest, LoadingSweepsAnUnlistedItemWithItsExchangesAndLines) {
    DialogResource built;
    BuildQuay(built);
    const StreamImage image = WriteImage(built);
    DialogResource read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    // Greet and Talk stay. The stray item takes its exchange and line with it, which leaves one
    // exchange of two and two lines of three.
    EXPECT_EQ(read.mResItems.size(), 2u);
    EXPECT_EQ(read.mResExchanges.size(), 1u);
    EXPECT_EQ(read.mResLines.size(), 2u);
    EXPECT_FALSE(read.GetResItemByUID(9));
    EXPECT_FALSE(read.GetResLineByUID(11));
    // Parents run down the hierarchy; a branch wins over a line of the same uid.
    EXPECT_EQ(read.GetResLineByUID(5)->GetParentUID(), 4u);
    EXPECT_EQ(read.GetResExchangeByUID(4)->GetParentUID(), 3u);
    EXPECT_EQ(read.GetResByUID(2).Get(), read.GetResBranchByUID(2).Get());
    EXPECT_EQ(read.FindSoloItem(String("TALK"), false).Get(), read.GetSoloItem(0).Get());
    EXPECT_TRUE(read.GetResDialog(1)->IsValid());
    // Validity reaches down the whole hierarchy: a zero uid on one line, three levels below the
    // branch, makes the dialog invalid.
    read.GetResLineByUID(5)->mUID = 0;
    EXPECT_FALSE(read.GetResDialog(1)->IsValid());
}

TEST_F(DialogResourceTest, ReleasingPtrsKeepsElementsAndRemovalDeletesChildren) {
    DialogResource r;
    BuildQuay(r);
    { Ptr<DialogDialog> held = r.GetResDialog(1); }
    // The map holds a Ptr of its own, so an outside Ptr going out of scope does not end the
    // element's life.
    ASSERT_TRUE(r.GetResDialog(1));
    r.RemoveResDialog(1);
    EXPECT_TRUE(r.mResDialogs.empty());
    EXPECT_TRUE(r.mResBranches.empty());
    EXPECT_EQ(r.mDialogs.GetSize(), 0);
    // Removal follows dialog, branch, item, exchange and line, which takes two of the three lines.
    // The stray item hangs below none of these, so only RemoveOrphans gets to it.
    EXPECT_EQ(r.mResLines.size(), 1u);  // the stray item's line stays until a sweep
    r.RemoveOrphans();
    EXPECT_TRUE(r.mResLines.empty());
    EXPECT_EQ(r.mResItems.size(), 1u);  // the solo item
}

TEST_F(DialogResourceTest, WritingALineDropsItsRuleInMemoryAndInTheFile) {
    DialogResource built;
    BuildQuay(built);
    Ptr<DialogLine> line = built.GetResLineByUID(5);
    // GetRule makes the rule when the line has none; FindRule and HasRule only look. Calling
    // GetRule merely to test for a rule would therefore create one.
    line->GetRule()->mConditions.mName = "kept only while loaded";
    ASSERT_TRUE(line->HasRule());
    const StreamImage image = WriteImage(built);
    // Writing changes the object being written: the line loses its rule even though that rule was
    // given a name. Code that needs the rule of a line afterwards has to keep it elsewhere.
    EXPECT_FALSE(line->HasRule());
    EXPECT_EQ(line->FindRule(), nullptr);
    DialogResource read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_FALSE(read.GetResLineByUID(5)->HasRule());
}

TEST_F(DialogResourceTest, DamagedResourcesFailWithAMessageAndKeepNothing) {
    DialogResource empty;
    const StreamImage image = WriteImage(empty);
    const Bytes head = ResourceHead(1, {1});
    const Bytes dialog = DialogBytes(1, "a", {});
    // The third case announces dialogs 1 and 2 but holds the bytes of one. The last sets the
    // style-guide flag to '1' inside a block that ends without an array. The large and the
    // negative count have to be refused before they are used as a number of elements.
    const Bytes cases[] = {
        ByteWriter().Append(head).I32(0x7fffffff).I32(0).I32(0).I32(0).I32(0).I32(0).Get(),  // beyond the bytes
        ByteWriter().Append(head).I32(-1).I32(0).I32(0).I32(0).I32(0).I32(0).Get(),
        ByteWriter().Append(head).I32(2).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(2).Append(dialog).Get(),
        ByteWriter()
            .Append(head).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1)
            .Append(BaseBlk(4, 1, 0, '1')).Append(StrBlk("a")).Append(IdList({}))
            .Get(),  // style guides announced, none stored
    };
    for (const Bytes& main : cases) {
        DialogResource read;
        // The check is only that the read does not succeed, so the kind of error may change. The
        // maps must be empty even in the third case, where a complete dialog comes before the data
        // runs out.
        EXPECT_NE(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
        EXPECT_TRUE(read.mResDialogs.empty());
    }
}

TEST_F(DialogResourceTest, ARepeatedIdGivesTheLaterElementTheEntry) {
    DialogResource empty;
    const StreamImage image = WriteImage(empty);
    const Bytes main = ByteWriter()
                           .Append(ResourceHead(1, {1}))
                           .I32(2).I32(0).I32(0).I32(0).I32(0).I32(0)
                           .I32(1).I32(1)
                           .Append(DialogBytes(10, "first", {}))
                           .Append(DialogBytes(20, "second", {}))
                           .Get();
    DialogResource read;
    // Both stored dialogs carry id 1. The reader has to consume two elements, as the count says,
    // although the map ends with one entry.
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    ASSERT_EQ(read.mResDialogs.size(), 1u);
    EXPECT_EQ(read.GetResDialog(1)->mName, String("second"));
}

TEST_F(DialogResourceTest, TheDescriptionListsTheSixMapsUnstored) {
    // Flag 0x1 marks the six maps as members the general serialization leaves out; the resource
    // writes their counts, ids and elements itself. Without the flag the maps would be stored a
    // second time, ahead of the counts.
    const struct {
        const char* mpName;
        uint32_t mFlags;
    } expected[] = {
        {"miNextDialogID", 0},   {"miNextBranchID", 0},   {"miNextItemID", 0},  {"miNextExchangeID", 0},
        {"miNextLineID", 0},     {"miNextTextID", 0},     {"miNextChoreID", 0}, {"mDialogs", 0},
        {"mSoloItems", 0},       {"mTexts", 0},           {"mProjectID", 0},    {"mResourcePath", 0},
        {"mTaskID", 0},          {"mResDialogs", 0x1},    {"mResBranches", 0x1}, {"mResItems", 0x1},
        {"mResExchanges", 0x1},  {"mResLines", 0x1},      {"mResTexts", 0x1},
    };
    // Walking the linked records checks order as well as names: the members without the flag are
    // stored in this order, which ResourceHead repeats. The null after the loop shows that no
    // further member is described.
    MetaMemberRecord* member = GetTypeDescription<DialogResource>()->mpFirstMember;
    for (const auto& e : expected) {
        ASSERT_NE(member, nullptr) << e.mpName;
        EXPECT_STREQ(member->mpName, e.mpName);
        EXPECT_EQ(member->mFlags, e.mFlags) << e.mpName;
        member = member->mpNextMember;
    }
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(GetTypeDescription<DialogResource>()->FindMember("mResLines")->mpMemberDesc,
              (GetTypeDescription<Map<int, Ptr<DialogLine>>>()));
    // The arrays of dialogs and of texts are found by name once the resource is described.
    for (const char* name : {"DCArray<Ptr<DialogDialog>>", "DCArray<Ptr<DialogText>>"})
        EXPECT_NE(MetaClassDescription::FindBySymbol(Symbol(name)), nullptr) << name;
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("DCArray<Ptr<DialogText>>")),
              (GetTypeDescription<DCArray<Ptr<DialogText>>>()));
    // The stored form is the hand-written one of EmptyResourceWritesItsMembersAndSixZeroCounts
    // also with elements: a dialog's bytes follow the six counts, nothing of the maps before.
    DialogResource resource;
    // A new dialog brings its START branch, so the counts are one dialog and one branch. The
    // counters still read 1, because a counter stays on the id it gave last.
    resource.AddDialog();
    const Bytes head = ByteWriter().Append(ResourceHead(1, {1})).I32(1).I32(1).I32(0).I32(0).I32(0).I32(0).Get();
    const Bytes written = WriteImage(resource).mMain;
    ASSERT_GE(written.size(), head.size());
    // Only the front part is compared; the ids and bytes of the dialog and its branch come after
    // it.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

TEST_F(DialogResourceTest, AnElementWithoutUidMarksTheStream) {
    DialogResource empty;
    const StreamImage image = WriteImage(empty);
    // Both 0xFFFFFFFF and 0 count as a missing uid and mark the stream, while 5 is an ordinary one
    // and does not.
    for (uint32_t uid : {0xFFFFFFFFu, 0u, 5u}) {
        const Bytes main = ByteWriter()
                               .Append(ResourceHead(1, {1}))
                               .I32(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                               .I32(1)
                               .Append(DialogBytes(uid, "a", {}))
                               .Get();
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(main)), eMetaStream_Read,
                                         MetaStreamOpenParams{}));
        // The flag is sampled after opening and before reading, so a mark set by opening the
        // stream is not credited to the read.
        const uint32_t before = stream.GetFlags() & eMetaStreamFlag_Converted;
        DialogResource read;
        ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<DialogResource>()), eMetaOp_Succeed);
        const bool marked = before == 0 && (stream.GetFlags() & eMetaStreamFlag_Converted) != 0;
        EXPECT_EQ(marked, uid != 5u) << uid;
        // The two missing values end differently: the dialog stored with 0xFFFFFFFF is valid after
        // loading, the one stored with 0 is not.
        EXPECT_EQ(read.GetResDialog(1)->IsValid(), uid != 0u);
        stream.Close();
    }
}

TEST_F(DialogResourceTest, RulesAreNamedAfterTheirElementAndEmptyRulesAreNotWritten) {
    DialogResource r;
    r.mName = "quay";
    Ptr<DialogDialog> dialog;
    r.mDialogs.AddElement(r.CreateResDialog(&dialog));
    // Without START the stored form is one dialog and no branches, short enough to spell out by
    // hand.
    ASSERT_TRUE(dialog->RemoveLastBranch());  // a dialog without branches
    dialog->mName = "Harbour";
    dialog->GetRule();
    dialog->UpdateRuleName();
    // The rule made by GetRule has no content, and UpdateRuleName leaves its name empty.
    EXPECT_EQ(dialog->FindRule()->mName, String(""));
    const StreamImage image = WriteImage(r);
    // Writing discards the empty rule in memory too, as it does with the rule of a line.
    EXPECT_FALSE(dialog->HasRule());
    const Bytes expected = ByteWriter()
                               .Append(ResourceHead(1, {1}))
                               .I32(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                               .I32(1)
                               .Append(DialogBytes(0, "Harbour", {}))
                               .Get();
    // The expected base block has flags 0 and nothing after its members, so neither the rule nor a
    // sign of it may be stored. The uid is 0 because none was assigned.
    EXPECT_EQ(image.mMain, expected);
}

TEST_F(DialogResourceTest, ARuleWithConditionsIsKeptNamedAndHidesItsSoloItem) {
    DialogResource built;
    BuildQuay(built);
    Ptr<DialogItem> talk = built.GetSoloItem(0);
    talk->GetRule()->mConditions.GetItem(String(""), true);  // a condition the empty logic set fails
    const StreamImage image = WriteImage(built);
    DialogResource read;
    // The name has to be set before the read, since loading builds the rule's name from it:
    // resource "quay" and item "Talk" give "quay:Talk". The resource that was written had no such
    // name, so the result cannot come from the file.
    read.mName = "quay";
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    Ptr<DialogItem> loaded = read.GetSoloItem(0);
    ASSERT_TRUE(loaded->HasRule());
    ASSERT_NE(loaded->FindRule(), nullptr);
    EXPECT_EQ(loaded->FindRule()->mName, String("quay:Talk"));
    EXPECT_EQ(read.FindSoloItem(String("talk"), false).Get(), loaded.Get());
    // With true the lookup also evaluates the item's rule and passes over an item whose conditions
    // fail. With false, as above, the name alone decides.
    EXPECT_FALSE(read.FindSoloItem(String("talk"), true));
}

TEST_F(DialogResourceTest, BackgroundChoresAreInheritedOneLevelOnly) {
    DialogResource r;
    BuildQuay(r);
    // The elements were linked by hand and got their uids afterwards, so the parent uids have to
    // be brought up to date before a branch can reach its dialog. Loading does this by itself.
    r.GetResDialog(1)->UpdateParentIDs();
    Handle<Chore> chore(HandleObjectCache::Get()->AddGeneratedObject(new Chore(), GetTypeDescription<Chore>(),
                                                                     Symbol("quay_bg.chore"), false));
    ASSERT_NE(chore.GetObject(), nullptr);
    r.GetResDialog(1)->mhBackgroundChore = chore;
    Ptr<DialogBranch> branch = r.GetResBranchByUID(2);
    Ptr<DialogItem> item = r.GetResItemByUID(3);
    // With true the parent is asked when the element has no chore of its own; with false only its
    // own handle counts. The branch therefore gets the dialog's chore only in the first call.
    EXPECT_EQ(branch->GetBackgroundChore(true).GetObject(), chore.GetObject());
    EXPECT_EQ(branch->GetBackgroundChore(false).GetHandleObjectInfo(), nullptr);
    // The item's parent is the branch, whose own handle is empty. The search ends there instead of
    // going on to the dialog.
    EXPECT_EQ(item->GetBackgroundChore(true).GetHandleObjectInfo(), nullptr);  // not the dialog's
    item->mhBackgroundChore = chore;
    EXPECT_EQ(item->GetBackgroundChore(false).GetObject(), chore.GetObject());
    r.GetResDialog(1)->mhBackgroundChore = Handle<Chore>();
    item->mhBackgroundChore = Handle<Chore>();
}

// Reads `main` into `read`; whether the read marked the stream as converted.
bool ReadMarksConverted(const Bytes& stream, DialogResource& read) {
    // EXPECT is used because the fatal ASSERT macros return without a value and do not compile in
    // a function that returns bool.
    MetaStream meta;
    EXPECT_TRUE(meta.OpenOnStorage(metatest::MakeStorage(stream), eMetaStream_Read, MetaStreamOpenParams{}));
    const uint32_t before = meta.GetFlags() & eMetaStreamFlag_Converted;
    EXPECT_EQ(Meta_SerializeFull(&meta, &read, GetTypeDescription<DialogResource>()), eMetaOp_Succeed);
    // A stream already marked before the read yields false, so true always means that this read
    // set the flag.
    const bool marked = before == 0 && (meta.GetFlags() & eMetaStreamFlag_Converted) != 0;
    meta.Close();
    return marked;
}

TEST_F(DialogResourceTest, StyleGuideReferencesFollowTheElementWhenItHasAnArray) {
    // One reference of the older form: no guide, class index 2, one palette flag.
    const Bytes reference = ByteWriter()
                                .Append(Blk(ByteWriter().U64(0).Get()))
                                .I32(-1)
                                .I32(-1)
                                .U8('0')
                                .I32(2)
                                .Append(Blk(ByteWriter().I32(1).U8('1').Get()))
                                .Get();
    struct Case {
        int refs;  // -1: no array
        char flag;
        Bytes stored;
    };
    // No array and an empty array are different states. Without one the flag is '0' and nothing
    // follows; an empty one has the flag '1' and a count of 0, and must come back as an array of
    // size 0, not as null.
    const Case cases[] = {
        {-1, '0', Bytes()},
        {0, '1', ByteWriter().I32(0).Get()},
        {1, '1', ByteWriter().I32(1).Append(reference).Get()},
    };
    for (const Case& c : cases) {
        DialogResource r;
        Ptr<DialogDialog> dialog;
        r.mDialogs.AddElement(r.CreateResDialog(&dialog));
        ASSERT_TRUE(dialog->RemoveLastBranch());  // a dialog without branches
        dialog->mName = "a";
        dialog->mUID = 5;
        if (c.refs >= 0) {
            dialog->mpStyleGuideRefs = new DCArray<StyleGuideRef>();
            for (int i = 0; i < c.refs; ++i) {
                StyleGuideRef& ref = *dialog->mpStyleGuideRefs->AddElement();
                ref.mPaletteClassIndex = 2;
                ref.mPalettesUsed.AddElement(true);
            }
        }
        // The array goes inside the base block, ahead of the dialog's name and branch list, so it
        // lengthens that block: by 4 bytes when empty, and by the count and the reference when
        // there is one.
        const StreamImage image = WriteImage(r);
        const Bytes expected = ByteWriter()
                                   .Append(ResourceHead(1, {1}))
                                   .I32(1).I32(0).I32(0).I32(0).I32(0).I32(0)
                                   .I32(1)
                                   .Append(BaseBlk(4, 5, 0, c.flag, c.stored))
                                   .Append(StrBlk("a"))
                                   .Append(IdList({}))
                                   .Get();
        EXPECT_EQ(image.mMain, expected) << c.refs;
        DialogResource read;
        // The reference's guide cannot be had: its index is dropped and the stream marked.
        EXPECT_EQ(ReadMarksConverted(image.With(expected), read), c.refs > 0) << c.refs;
        Ptr<DialogDialog> back = read.GetResDialog(1);
        ASSERT_TRUE(back) << c.refs;
        if (c.refs < 0) {
            EXPECT_EQ(back->mpStyleGuideRefs, nullptr);
            continue;
        }
        ASSERT_NE(back->mpStyleGuideRefs, nullptr);
        ASSERT_EQ(back->mpStyleGuideRefs->GetSize(), c.refs);
        if (c.refs > 0) {
            EXPECT_EQ((*back->mpStyleGuideRefs)[0].mPaletteClassIndex, -1);
            // Only the class index is lost, from 2 to -1; the palette flags stay as stored.
            EXPECT_EQ((*back->mpStyleGuideRefs)[0].mPalettesUsed.GetSize(), 1);
        }
    }
}

TEST_F(DialogResourceTest, OlderSingleEnterAndExitItemsMoveIntoTheirLists) {
    DialogBranch blank;
    // The surroundings come from a written branch, not a resource, because the type read below is
    // DialogBranch.
    const StreamImage branchImage = WriteImage(blank);
    struct Case {
        int32_t enterID;
        std::vector<int32_t> enterItems;
        int32_t exitID;
        std::vector<int> expectedEnter;
        std::vector<int> expectedExit;
        bool converted;
    };
    // Zero means that no older item is stored. An id of 12 joins an empty list and is not added to
    // one that already has it, yet both cases mark the stream. The third case moves only the exit
    // id 7 and leaves the enter list {3} alone; the last has nothing to move and stays unmarked.
    const Case cases[] = {
        {12, {12}, 0, {12}, {}, true},  // already listed: kept once
        {12, {}, 0, {12}, {}, true},
        {0, {3}, 7, {3}, {7}, true},
        {0, {3}, 0, {3}, {}, false},
    };
    for (const Case& c : cases) {
        const Bytes branch = ByteWriter()
                                 .Append(BaseBlk(3, 50))
                                 .Append(StrBlk("START"))
                                 .Append(IdList({}))
                                 .I32(c.enterID)
                                 .I32(c.exitID)
                                 .Append(IdList(c.enterItems))
                                 .Append(IdList({}))
                                 .Append(StrBlk(""))
                                 .Append(StrBlk(""))
                                 .U8('1')
                                 .Get();
        // The branch alone: a resource would drop ids that name no item of its own.
        MetaStream meta;
        ASSERT_TRUE(meta.OpenOnStorage(metatest::MakeStorage(branchImage.With(branch)), eMetaStream_Read,
                                       MetaStreamOpenParams{}));
        const uint32_t before = meta.GetFlags() & eMetaStreamFlag_Converted;
        auto* back = new DialogBranch();
        ASSERT_EQ(Meta_SerializeFull(&meta, back, GetTypeDescription<DialogBranch>()), eMetaOp_Succeed);
        const bool marked = before == 0 && (meta.GetFlags() & eMetaStreamFlag_Converted) != 0;
        meta.Close();
        EXPECT_EQ(marked, c.converted) << c.enterID << " " << c.exitID;
        // After the move the lists alone hold the ids; an id left in the old field would be named
        // in two places.
        EXPECT_EQ(back->mEnterItemID, 0);
        EXPECT_EQ(back->mExitItemID, 0);
        EXPECT_EQ(std::vector<int>(back->mEnterItems.begin(), back->mEnterItems.end()), c.expectedEnter);
        EXPECT_EQ(std::vector<int>(back->mExitItems.begin(), back->mExitItems.end()), c.expectedExit);
        delete back;
    }
}

TEST_F(DialogResourceTest, SoloItemCopiesArePostfixedUnlessThePreferenceSaysNo) {
    struct Case {
        int preference;  // -1: no preferences loaded; 0 or 1: the bool; 2: a non-bool value
        std::vector<const char*> present;
        const char* expected;
    };
    // Names are compared without case: "talk" blocks "Talk", and "TALK1" then blocks "Talk1",
    // which leaves "Talk2". Without a clash the name stays as it is. A missing preference and one
    // that is not a bool both act like true; only a stored false lets two items share a name.
    const Case cases[] = {
        {-1, {"talk"}, "Talk1"},
        {1, {"talk"}, "Talk1"},
        {1, {"talk", "TALK1"}, "Talk2"},
        {1, {"Other"}, "Talk"},
        {2, {"talk"}, "Talk1"},
        {0, {"talk"}, "Talk"},
    };
    for (const Case& c : cases) {
        const Symbol prefsName("prefs.prop");
        // The preferences belong to the engine, not to the resource, so a setting would outlast
        // its case. The end of the loop body puts back an empty handle.
        if (c.preference >= 0) {
            auto* prefs = new PropertySet();
            if (c.preference == 2)
                prefs->SetKeyValue<int>(Symbol("Dialog - Postfix Solo Items"), 1);
            else
                prefs->SetKeyValue<bool>(Symbol("Dialog - Postfix Solo Items"), c.preference == 1);
            *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
                prefs, GetTypeDescription<PropertySet>(), true, &prefsName));
        }
        DialogResource source;
        Ptr<DialogItem> talk;
        source.mSoloItems.AddElement(source.CreateResItem(&talk, String("Talk")));
        // Set only on the source, so that the check below can show user data is not copied.
        talk->mUserData = Symbol("kept at home");
        Ptr<DialogExchange> exchange;
        talk->mExchanges.AddElement(source.CreateResExchange(&exchange));
        exchange->mUID = 40;

        DialogResource r;
        for (const char* name : c.present)
            r.mSoloItems.AddElement(r.CreateResItem(nullptr, String(name)));
        Ptr<DialogItem> copy;
        const int id = r.AddSoloItemCopy(&copy, talk);
        // Zero is the failure result, which works because ids start at 1.
        ASSERT_NE(id, 0) << c.expected;
        EXPECT_EQ(copy->mName, String(c.expected));
        EXPECT_EQ(r.mSoloItems[r.mSoloItems.GetSize() - 1], id);
        EXPECT_TRUE(copy->mUserData.IsEmpty());
        ASSERT_EQ(copy->mExchanges.GetSize(), 1);
        // The copy must list an id of this resource. An exchange id taken over from the source
        // would name nothing here, or some other exchange.
        EXPECT_TRUE(r.GetResExchange(copy->mExchanges[0]));  // a new exchange of this resource
        EXPECT_EQ(r.mResExchanges.size(), 1u);
        EXPECT_EQ(source.mResExchanges.size(), 1u);  // the source keeps its own
        *GameEngine::GetPreferences() = Handle<PropertySet>();
    }
    // A copy of an item of the same resource.
    DialogResource r;
    Ptr<DialogItem> talk;
    r.mSoloItems.AddElement(r.CreateResItem(&talk, String("Talk")));
    Ptr<DialogItem> copy;
    // The original is already in the list of this same resource, so it is the name that clashes
    // and the copy becomes "Talk1".
    r.AddSoloItemCopy(&copy, talk);
    EXPECT_EQ(copy->mName, String("Talk1"));
    // An empty item gives 0 and adds nothing to return; the first argument may be null when the
    // caller does not want the new element.
    EXPECT_EQ(r.AddSoloItemCopy(nullptr, Ptr<DialogItem>()), 0);

}

TEST_F(DialogResourceTest, CopiesAndNamedAdditionsGoUnderNewIdsAndFreeNames) {
    DialogResource source;
    Ptr<DialogDialog> intro;
    source.mDialogs.AddElement(source.CreateResDialog(&intro));
    intro->mName = "Intro";
    intro->GetStartBranch()->mDescriptiveName = "kept";

    DialogResource r;
    Ptr<DialogDialog> copies[3];
    for (Ptr<DialogDialog>& copy : copies)
        ASSERT_NE(r.AddDialogCopy(&copy, intro), 0);
    // The first copy finds its name free and keeps it. The next two try numbers from 1 upwards.
    EXPECT_EQ(copies[0]->mName, String("Intro"));
    EXPECT_EQ(copies[1]->mName, String("Intro1"));
    EXPECT_EQ(copies[2]->mName, String("Intro2"));
    EXPECT_EQ(r.mDialogs.GetSize(), 3);
    ASSERT_EQ(copies[2]->mBranches.GetSize(), 1);  // the copy's own START went again
    // Three copies with one branch each. Had the START made with each new dialog stayed beside the
    // copied one, there would be six.
    EXPECT_EQ(r.mResBranches.size(), 3u);
    EXPECT_EQ(source.mResBranches.size(), 1u);
    EXPECT_EQ(r.AddResDialog(Ptr<DialogDialog>()), 0);

    // Named additions: the first free number of the list, ignoring case.
    Ptr<DialogItem> item;
    // In capitals, to show that "ITEM 1" already blocks "item 1" and the new item has to take 2.
    r.mSoloItems.AddElement(r.CreateResItem(nullptr, String("ITEM 1")));
    ASSERT_NE(r.AddSoloItem(&item), 0);
    EXPECT_EQ(item->mName, String("item 2"));
    Ptr<DialogText> text;
    const int textID = r.AddText(&text);
    EXPECT_EQ(text->mName, String("text 1"));
    EXPECT_EQ(r.mTexts[r.mTexts.GetSize() - 1], textID);

    // Text copies are postfixed unless "Dialog - Postfix Text Items" is false.
    for (bool postfix : {true, false}) {
        const Symbol prefsName("prefs.prop");
        auto* prefs = new PropertySet();
        prefs->SetKeyValue<bool>(Symbol("Dialog - Postfix Text Items"), postfix);
        *GameEngine::GetPreferences() = Handle<PropertySet>(HandleObjectCache::Get()->GetTable().AddGeneratedObject(
            prefs, GetTypeDescription<PropertySet>(), true, &prefsName));
        Ptr<DialogText> copy;
        ASSERT_NE(r.AddTextCopy(&copy, text), 0);
        // The number is attached to the whole name, so a copy of "text 1" becomes "text 11" and
        // not "text 2". With the preference at false the second copy is a further "text 1".
        EXPECT_EQ(copy->mName, String(postfix ? "text 11" : "text 1")) << postfix;
        *GameEngine::GetPreferences() = Handle<PropertySet>();
    }

    // Moves, task ids, removal by name and uid.
    Ptr<DialogItem> first = r.GetSoloItem(0);
    // True moves towards the front, where the first item has no room, so the call reports false.
    // Moving the other way swaps it with "item 2".
    EXPECT_FALSE(r.MoveSoloItem(first.Get(), true));
    EXPECT_TRUE(r.MoveSoloItem(first.Get(), false));
    EXPECT_EQ(r.GetSoloItem(1).Get(), first.Get());
    EXPECT_TRUE(r.MoveText(r.GetText(1).Get(), true));
    item->mTaskID = 77;
    copies[1]->mTaskID = 77;
    // The item and a dialog share task id 77 on purpose: each lookup searches its own kind only.
    EXPECT_EQ(r.FindItemByTaskID(77).Get(), item.Get());
    EXPECT_EQ(r.FindDialogByTaskID(77).Get(), copies[1].Get());
    EXPECT_FALSE(r.FindDialogByTaskID(78));
    copies[2]->mUID = 9;
    r.RemoveDialog(String("INTRO1"));
    r.RemoveDialogByUID(9);
    // No dialog has uid 10, so this call changes nothing. Of three dialogs, Intro1 went by name
    // without regard to case and Intro2 by its uid.
    r.RemoveDialogByUID(10);
    EXPECT_EQ(r.mDialogs.GetSize(), 1);
    EXPECT_EQ(r.mResBranches.size(), 1u);  // removed with their dialogs
    r.RemoveSoloItem(String("Item 2"));
    EXPECT_EQ(r.mSoloItems.GetSize(), 1);
    r.RemoveText(String("TEXT 1"));
    // Two of the three texts are called "text 1" by now and one call removes just one of them,
    // leaving two. Removal by name does not clear out duplicates, unlike the removal by id in the
    // next test.
    EXPECT_EQ(r.mTexts.GetSize(), 2);

    // Chore ids advance before they are given; the largest wraps to 1.
    EXPECT_EQ(r.NextChoreID(), 2);
    r.miNextChoreID = INT32_MAX;
    EXPECT_EQ(r.NextChoreID(), 1);
    EXPECT_EQ(DialogResource::ReplaceFirst(String("a-b-c"), String("-"), String("+")), String("a+b-c"));
    EXPECT_EQ(DialogResource::ReplaceFirst(String("abc"), String("x"), String("+")), String("abc"));
}

TEST_F(DialogResourceTest, RemovalTakesEveryRepeatedListEntry) {
    DialogResource r;
    Ptr<DialogDialog> dialog;
    const int dialogID = r.CreateResDialog(&dialog);
    const int otherID = r.CreateResDialog();
    // The list is 1, 1, 2, 1. The equal neighbours matter: a forward loop that erases an entry and
    // then steps on would pass over the one that moved into its place.
    for (int id : {dialogID, dialogID, otherID, dialogID})
        r.mDialogs.AddElement(id);
    const int soloID = r.CreateResItem(nullptr, String("Talk"));
    for (int i = 0; i < 3; ++i)
        r.mSoloItems.AddElement(soloID);
    r.RemoveResDialog(dialogID);
    r.RemoveResItem(soloID);
    ASSERT_EQ(r.mDialogs.GetSize(), 1);
    EXPECT_EQ(r.mDialogs[0], otherID);
    EXPECT_EQ(r.mSoloItems.GetSize(), 0);
    // A removal of an id with no element still clears the list.
    r.mDialogs.AddElement(99);
    r.mDialogs.AddElement(99);
    r.RemoveResDialog(99);
    // Both entries of 99 are gone and the one left is the other dialog from above.
    EXPECT_EQ(r.mDialogs.GetSize(), 1);
}

}  // namespace dialog_resource_test
