// The language records a classic dialog resource refers to: counted per reference, collected
// once each (display texts left out on request), renumbered in lines and texts alike, and the
// line rows exported in dialog order numbered 000010, 000020, ..., and the same over every
// dialog resource of the project.
#include "dialog/play/DialogPlayTestSupport.h"

#include <string>

#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/locations/ResourceLogicalLocation.h"
#include "support/host/TempFolder.h"

namespace dialog_resource_language_test {

using namespace dialogplaytest;
using Role = DialogBranch::ItemRole;

// Gives the tests one resource in which records 5 and 7 are referred to twice and 6 and 8 once.
// The expected counts, lists and rows below all follow from this setup, so a reference added here
// changes several tests.
class DialogResourceLanguageTest : public DialogPlayTest {
protected:
    void SetUp() override {
        DialogPlayTest::SetUp();
        Record(5, "Ahoy there");
        Record(6, "Where is the boat?");
        Record(7, "Ask about the boat");
        Record(8, "A gull");
        // Dialog "Quay", branch "START" with an enter item (lines 5, 6) and an item (line 5,
        // display text 7); a solo item speaking 8; a named text on 7.
        Ptr<DialogDialog> dialog;
        // Creating an object and listing it are two steps: the create call returns the id, and the
        // list of the resource has to be given that id.
        mResource.mDialogs.AddElement(mResource.CreateResDialog(&dialog));
        Ptr<DialogBranch> branch = dialog->GetStartBranch();  // a new dialog has it
        // The inner braces are one exchange with two lines; {{5}} below is one exchange with a
        // single line.
        Ptr<DialogItem> enter = Item("hello", {{5, 6}});
        branch->GetItemList(Role::eRoleEnter)->AddElement(mResource.GetResItemID(enter.Get()));
        Ptr<DialogItem> ask = Item("ask", {{5}});
        // The display text belongs to the exchange and not to its line, so record 7 is referred to
        // without being spoken.
        ExchangeOf(ask, 0)->mDispTextProxy.mLangID = 7;
        branch->GetItemList(Role::eRoleNormal)->AddElement(mResource.GetResItemID(ask.Get()));
        Ptr<DialogItem> solo = Item("gull", {{8}});
        mResource.mSoloItems.AddElement(mResource.GetResItemID(solo.Get()));
        Ptr<DialogText> text;
        mResource.mTexts.AddElement(mResource.CreateResText(&text, String("sign")));
        text->GetLangResProxy().mLangID = 7;
    }
};

TEST_F(DialogResourceLanguageTest, ReferencesAreCountedCollectedOnceAndRenumbered) {
    struct Case {
        int id;
        int refs;
    };
    // Traced through the setup, 5 is spoken in both "hello" and "ask", and 7 is the display text
    // of "ask" and the record of the text "sign". An id without references counts 0.
    for (const Case& c : {Case{5, 2}, Case{6, 1}, Case{7, 2}, Case{8, 1}, Case{99, 0}})
        EXPECT_EQ(mResource.GetLangResIDRefCount(c.id), c.refs) << c.id;

    DArray<int> all;
    mResource.CollectLangResIDs(all, false);
    mResource.CollectLangResIDs(all, false);  // adds nothing the second time
    // 7 stands ahead of the spoken records here. Leaving the display texts out drops it and keeps
    // the order of the rest.
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), std::vector<int>({7, 5, 6, 8}));
    DArray<int> lines;
    mResource.CollectLangResIDs(lines, true);
    EXPECT_EQ(std::vector<int>(lines.begin(), lines.end()), std::vector<int>({5, 6, 8}));

    // The renumbering does not wait for the new record: 9 is added to the database only
    // afterwards.
    mResource.ReplaceLangResID(7, 9);
    Record(9, "Ask about the ship");
    EXPECT_EQ(mResource.GetLangResIDRefCount(7), 0);
    EXPECT_EQ(mResource.GetLangResIDRefCount(9), 2);  // the display text and the named text
    // Renumbering onto an id already in use merges the references: two from 5 and two already on 9
    // make 4.
    mResource.ReplaceLangResID(5, 9);
    EXPECT_EQ(mResource.GetLangResIDRefCount(9), 4);
}

TEST_F(DialogResourceLanguageTest, SharingMarksEveryReferencedRecordAndNeedsACurrentDatabase) {
    Record(10, "Nobody says this");
    Ptr<DialogItem> lost = Item("lost", {{77}});  // a record the database lacks is passed over
    EXPECT_TRUE(mResource.SetLangResShared());
    for (int id : {5, 6, 7, 8})
        EXPECT_TRUE(mpDatabase->GetResource(id)->GetShared()) << id;
    EXPECT_FALSE(mpDatabase->GetResource(10)->GetShared());
    // Set back to false so that the failing call would show if it changed the record after all.
    mpDatabase->GetResource(5)->SetShared(false);
    LanguageDatabase::ReleaseCurrent();
    EXPECT_FALSE(mResource.SetLangResShared());
    EXPECT_FALSE(mpDatabase->GetResource(5)->GetShared());  // nothing changed without one
}

// A record the database holds is replaced by a copy of its text in the proxy, whose id becomes -1.
// Record 77 is not in the database, so there is no text to keep and the line stays attached to 77.
TEST_F(DialogResourceLanguageTest, DetachingKeepsTheTextsAndLetsGoOfTheRecordsTheDatabaseHolds) {
    Ptr<DialogItem> lost = Item("lost", {{77}});
    mResource.DetachLangResProxies();
    for (const auto& [id, line] : mResource.mResLines) {
        // True for all lines but the one of item "lost", which is recognised by its id within the
        // resource.
        const bool known = id != mResource.GetResExchange(lost->mExchanges[0])->GetLine(0)->GetID();
        EXPECT_EQ(line->mLangResProxy.IsDetached(), known) << id;
        EXPECT_EQ(line->mLangResProxy.mLangID, known ? -1 : 77) << id;
    }
    Ptr<DialogLine> first = ExchangeOf(mResource.GetResItem(mResource.GetResBranch(1)->mEnterItems[0]), 0)->GetLine(0);
    // The text must now come from the proxy itself, as its record number is gone.
    EXPECT_EQ(std::string(first->mLangResProxy.GetText(false).c_str()), "Ahoy there");
    Ptr<DialogText> sign = mResource.FindText(String("sign"));
    EXPECT_TRUE(sign->GetLangResProxy().IsDetached());
    EXPECT_EQ(std::string(sign->GetLangResProxy().GetText(false).c_str()), "Ask about the boat");
    // Nothing of the resource refers to a record any more.
    DArray<int> ids;
    // The list comes out empty although one line still holds 77; its item was put in no branch and
    // not among the solo items.
    mResource.CollectLangResIDs(ids, false);
    EXPECT_EQ(ids.GetSize(), 0);
}

// Writes `resource` as the file `name` of `location`.
bool WriteDialogFile(ResourceConcreteLocation& location, const char* name, DialogResource& resource) {
    Ptr<DataStream> stream = location.Create(String(name), ResourceConcreteLocation::eStreamMode_Write);
    MetaStream meta;
    if (!stream || !meta.OpenOnStream(stream, eMetaStream_Write, MetaStreamOpenParams()))
        return false;
    // The result is kept instead of returned at once, so that the stream is closed even when
    // writing the object failed.
    const bool written = Meta_SerializeFull(&meta, &resource, GetTypeDescription<DialogResource>()) == eMetaOp_Succeed;
    // Close stands first in the condition because && would skip it after a failed write. A result
    // of 0 from Close also counts as failure.
    return meta.Close() != 0 && written;
}

TEST_F(DialogResourceLanguageTest, OperationsOverEveryDialogResourceVisitEachOnce) {
    TempFolder folder("dialog-all");
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::Create(
        Symbol("<DialogAll>/"), String((folder.GetPath() + "/").c_str()), false);
    ASSERT_TRUE(location);
    // The operations below take no location; they find the files through the root location, so the
    // folder has to be attached to it.
    ResourceFinder::GetRootLocation()->AddChild(Symbol("<DialogAll>/"), 0, location.Get());
    // "quay.dlg" is the fixture's resource; "pier.dlg" has one item whose display text is 8
    // and which speaks 6; "broken.dlg" does not load and "quay.prop" is no dialog.
    DialogResource pier;
    pier.mName = "pier.dlg";
    Ptr<DialogItem> item;
    pier.mSoloItems.AddElement(pier.CreateResItem(&item, String("wave")));
    item->mDispTextProxy.mLangID = 8;
    Ptr<DialogExchange> exchange;
    item->mExchanges.AddElement(pier.CreateResExchange(&exchange));
    exchange->AddNewLine()->mLangResProxy.mLangID = 6;
    ASSERT_TRUE(WriteDialogFile(*location, "quay.dlg", mResource));
    ASSERT_TRUE(WriteDialogFile(*location, "pier.dlg", pier));
    // One file has the dialog extension but unreadable content, the other a different extension.
    // Neither may add ids or stop the run over the good files.
    for (const char* other : {"broken.dlg", "quay.prop"}) {
        Ptr<DataStream> stream = location->Create(String(other), ResourceConcreteLocation::eStreamMode_Write);
        ASSERT_TRUE(stream);
        DataStreamOp op;
        const char bytes[] = "not a dialog";
        op.mpBuffer = const_cast<char*>(bytes);
        op.mSize = sizeof(bytes);
        ASSERT_TRUE(stream->Write(op));
    }
    // Rescanned after the last file is written and before the operations search the folder.
    static_cast<ResourceConcreteLocation_Directory*>(location.Get())->Rescan();

    DArray<int> all;
    DialogResource::CollectAllLangResIDs(all, false);
    // "pier.dlg" gives 8 and 6. "quay.dlg" then adds only 7 and 5, since its 6 and 8 are already
    // in the list.
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), std::vector<int>({8, 6, 7, 5})) << "pier, then quay";
    Map<int, int> counts;
    // Counts are summed over the files: 5 and 7 occur twice in "quay.dlg" alone, while 6 and 8
    // occur once in each file.
    DialogResource::CountAllLangResIDs(counts);
    EXPECT_EQ(counts[5], 2);
    EXPECT_EQ(counts[6], 2);
    EXPECT_EQ(counts[7], 2);
    EXPECT_EQ(counts[8], 2);
    Map<String, DArray<int>> lists;
    lists[String("pier.dlg")].AddElement(99);  // emptied first
    DialogResource::CollectLangResIDsByResource(lists, true);
    // Only the two dialogs that load get an entry; "broken.dlg" and "quay.prop" leave none.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(std::vector<int>(lists[String("pier.dlg")].begin(), lists[String("pier.dlg")].end()),
              std::vector<int>({6}));
    EXPECT_EQ(lists[String("quay.dlg")].GetSize(), 3);
    // An item's own display text is renumbered like the others.
    pier.ReplaceLangResID(8, 7);
    EXPECT_EQ(item->mDispTextProxy.mLangID, 7);
}

TEST_F(DialogResourceLanguageTest, LinesExportInDialogOrderNumberedInTens) {
    // A leftover value that the export must not continue from: the first row has to be numbered
    // 10, not 500 or more.
    LineExportCounter = 500;
    DCArray<String> rows;
    mResource.ExportLines(rows, nullptr);
    ASSERT_EQ(rows.GetSize(), 4);
    // Rows are written per line and not per record, so record 5 appears twice, under numbers 10
    // and 30.
    const char* expected[][2] = {{"000010", "Ahoy there"}, {"000020", "Where is the boat?"},
                                 {"000030", "Ahoy there"}, {"000040", "A gull"}};
    for (int i = 0; i < 4; ++i) {
        const std::string row = rows[i].c_str();
        // The tabs on both sides make sure the number is a column of its own and not part of a
        // longer one.
        EXPECT_NE(row.find(std::string("\t") + expected[i][0] + "\t"), std::string::npos) << row;
        EXPECT_NE(row.find(expected[i][1]), std::string::npos) << row;
    }
    // The counter is left at the next free number, one step past the last row's 40.
    EXPECT_EQ(LineExportCounter, 50);
}

}  // namespace dialog_resource_language_test

#include "dialog/classic/DialogToolSettings.h"

namespace dialog_tool_settings_test {

TEST(DialogToolSettingsTest, TheSixDefaultsTheElementsRead) {
    PropertySet set;
    BuildDialogToolDefaults(set);
    // One playback mode and the five flags below; a default added to the builder has to be added
    // here too.
    EXPECT_EQ(set.GetNumKeys(false), 6);
    const auto* mode = set.GetKeyValue<DialogItem::EnumPlaybackMode>(Symbol("Default Item Playback Mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->mVal, DialogItem::EnumPlaybackMode::eSequentialLooping);
    struct Case {
        const char* key;
        bool value;
    };
    for (const Case& c : {Case{"Default Branch Background Chore Persist Across Jumps", true},
                          Case{"Dialog - Postfix Solo Items", true}, Case{"Dialog - Postfix Text Items", true},
                          Case{"Cut/Paste Between Editors Warning On", true},
                          Case{"Suppress post-localization edit warning", false}}) {
        const bool* value = set.GetKeyValue<bool>(Symbol(c.key));
        // A missing key gives null, so this check ends the test with the key's name before the
        // value is read.
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
}

}  // namespace dialog_tool_settings_test
