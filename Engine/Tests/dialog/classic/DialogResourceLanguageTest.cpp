// The language records a classic dialog resource refers to: counted per reference, collected
// once each (display texts left out on request), renumbered in lines and texts alike, and the
// line rows exported in dialog order numbered 000010, 000020, ...
#include "dialog/play/DialogPlayTestSupport.h"

#include <string>

namespace dialog_resource_language_test {

using namespace dialogplaytest;
using Role = DialogBranch::ItemRole;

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
        mResource.mDialogs.AddElement(mResource.CreateResDialog(&dialog));
        Ptr<DialogBranch> branch;
        dialog->mBranches.AddElement(mResource.CreateResBranch(&branch));
        Ptr<DialogItem> enter = Item("hello", {{5, 6}});
        branch->GetItemList(Role::eRoleEnter)->AddElement(mResource.GetResItemID(enter.Get()));
        Ptr<DialogItem> ask = Item("ask", {{5}});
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
    for (const Case& c : {Case{5, 2}, Case{6, 1}, Case{7, 2}, Case{8, 1}, Case{99, 0}})
        EXPECT_EQ(mResource.GetLangResIDRefCount(c.id), c.refs) << c.id;

    DArray<int> all;
    mResource.CollectLangResIDs(all, false);
    mResource.CollectLangResIDs(all, false);  // adds nothing the second time
    EXPECT_EQ(std::vector<int>(all.begin(), all.end()), std::vector<int>({7, 5, 6, 8}));
    DArray<int> lines;
    mResource.CollectLangResIDs(lines, true);
    EXPECT_EQ(std::vector<int>(lines.begin(), lines.end()), std::vector<int>({5, 6, 8}));

    mResource.ReplaceLangResID(7, 9);
    Record(9, "Ask about the ship");
    EXPECT_EQ(mResource.GetLangResIDRefCount(7), 0);
    EXPECT_EQ(mResource.GetLangResIDRefCount(9), 2);  // the display text and the named text
    mResource.ReplaceLangResID(5, 9);
    EXPECT_EQ(mResource.GetLangResIDRefCount(9), 4);
}

TEST_F(DialogResourceLanguageTest, LinesExportInDialogOrderNumberedInTens) {
    LineExportCounter = 500;
    DCArray<String> rows;
    mResource.ExportLines(rows, nullptr);
    ASSERT_EQ(rows.GetSize(), 4);
    const char* expected[][2] = {{"000010", "Ahoy there"}, {"000020", "Where is the boat?"},
                                 {"000030", "Ahoy there"}, {"000040", "A gull"}};
    for (int i = 0; i < 4; ++i) {
        const std::string row = rows[i].c_str();
        EXPECT_NE(row.find(std::string("\t") + expected[i][0] + "\t"), std::string::npos) << row;
        EXPECT_NE(row.find(expected[i][1]), std::string::npos) << row;
    }
    EXPECT_EQ(LineExportCounter, 50);
}

}  // namespace dialog_resource_language_test

#include "dialog/classic/DialogToolSettings.h"

namespace dialog_tool_settings_test {

TEST(DialogToolSettingsTest, TheSixDefaultsTheElementsRead) {
    PropertySet set;
    BuildDialogToolDefaults(set);
    EXPECT_EQ(set.GetNumKeys(false), 6);
    ASSERT_NE(set.GetKeyValue<int32_t>(Symbol("Default Item Playback Mode")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<int32_t>(Symbol("Default Item Playback Mode")), 0);
    struct Case {
        const char* key;
        bool value;
    };
    for (const Case& c : {Case{"Default Branch Background Chore Persist Across Jumps", true},
                          Case{"Dialog - Postfix Solo Items", true}, Case{"Dialog - Postfix Text Items", true},
                          Case{"Cut/Paste Between Editors Warning On", true},
                          Case{"Suppress post-localization edit warning", false}}) {
        const bool* value = set.GetKeyValue<bool>(Symbol(c.key));
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
}

}  // namespace dialog_tool_settings_test
