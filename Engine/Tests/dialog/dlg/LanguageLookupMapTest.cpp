/*
 * Checks how a lookup map finds the dialog that holds a given line number, and how the map is
 * stored. The map keeps one set per dialog, made of a number range plus a list of extra numbers,
 * and a number matches through either. The tests fill sets by hand or from a dialog's language
 * database, look numbers up, then write the map to a stream image and read it back. The fixture
 * registers the dialog classes before each test.
 */
#include <gtest/gtest.h>

#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/dlg/LanguageLookupMap.h"
#include "voice/LanguageRes.h"

namespace language_lookup_map_test {

using namespace layouttest;
using LanguageLookupMapTest = DlgResourceTest;

// A handle on `name`; with `dialog` the cache holds it as loaded.
Handle<Dlg> LookupHandle(const char* name, Dlg* dialog) {
    Handle<Dlg> handle;
    handle.SetObject(Symbol(name));
    // With a null dialog the handle carries only its name, which is how the tests stand for a
    // dialog that is not loaded.
    if (dialog != nullptr)
        handle.GetHandleObjectInfo()->SetHandleObjectPointer(dialog);
    return handle;
}

TEST_F(LanguageLookupMapTest, RangesInEitherOrderAndOpenBounds) {
    // Both ends count, in either order: {5, 1} covers 1 and 5 but not 6. The large values test
    // open ends: min 4284967296 with max 3 still covers 0, which is below both, and max 9999999
    // covers 4000000000, while max 9999998 stops before 10000000.
    const struct {
        unsigned int mMin, mMax;
        uint32_t mID;
        bool mbCovers;
    } kCases[] = {
        {5, 1, 1, true},          {5, 1, 5, true},          {5, 1, 6, false},
        {1, 5, 0, false},         {4284967296u, 3, 0, true}, {7, 9999999, 4000000000u, true},
        {7, 9999998, 10000000, false},
    };
    for (const auto& c : kCases) {
        LanguageLookupMap::DlgIDSet set;
        set.mIDRange = TRange<unsigned int>{c.mMin, c.mMax};
        EXPECT_EQ(set.RangeCovers(c.mID), c.mbCovers) << c.mMin << " " << c.mMax << " " << c.mID;
    }
}

TEST_F(LanguageLookupMapTest, LoadedDialogsAnswerFirst) {
    auto* loaded = new Dlg();
    LanguageLookupMap map;
    // Passing true adds a set when the dialog has none; passing false only searches and gives null
    // for an unknown name.
    LanguageLookupMap::DlgIDSet* covering = map.FindSet(LookupHandle("covering.dlog", nullptr), true);
    covering->mIDRange = TRange<unsigned int>{10, 1};
    LanguageLookupMap::DlgIDSet* listing = map.FindSet(LookupHandle("listing.dlog", loaded), true);
    listing->mAdditionalIDs.insert(3);
    EXPECT_EQ(map.FindSet(LookupHandle("covering.dlog", nullptr), false), covering);
    EXPECT_EQ(map.FindSet(LookupHandle("other.dlog", nullptr), false), nullptr);

    // Number 3 matches both sets, by the range 10 to 1 and by the extra list. The covering set was
    // added first, so order alone would pick the wrong dialog.
    EXPECT_EQ(map.FindDialog(3).GetObjectName(), Symbol("listing.dlog")) << "the loaded one";
    EXPECT_EQ(map.FindDialog(7).GetObjectName(), Symbol("covering.dlog")) << "the only one, not loaded";
    EXPECT_EQ(map.FindDialog(70).GetHandleObjectInfo(), nullptr);

    // AddDialog rebuilds a dialog's set from its database: range {0, 0} and every number.
    loaded->mLangDB.mLanguageResources[LanguageResID::Compose(1, 2, 4)].mID = LanguageResID::Compose(1, 2, 4);
    loaded->mLangDB.mLanguageResources[LanguageResID::Compose(1, 2, 9)].mID = LanguageResID::Compose(1, 2, 9);
    map.AddDialog(LookupHandle("listing.dlog", loaded));
    // The existing set is refilled in place, so the count stays 2 and the hand-inserted 3 is gone.
    EXPECT_EQ(map.mIDSets.GetSize(), 2);
    EXPECT_EQ(listing->mIDRange.min, 0u);
    EXPECT_EQ(listing->mAdditionalIDs.size(), 2u);
    EXPECT_EQ(listing->mAdditionalIDs.count(3), 0u);
    EXPECT_EQ(map.FindDialog(LanguageResID::Compose(1, 2, 9)).GetObjectName(), Symbol("listing.dlog"));

    const StreamImage image = WriteImage(map);
    LanguageLookupMap read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_EQ(read.mIDSets.GetSize(), 2);
    // The reversed range is stored as given, without sorting its ends.
    EXPECT_EQ(read.mIDSets[0].mIDRange.min, 10u);
    EXPECT_EQ(read.mIDSets[1].mhDlg.GetObjectName(), Symbol("listing.dlog"));
    EXPECT_EQ(read.mIDSets[1].mAdditionalIDs.size(), 2u);
    EXPECT_STREQ(GetTypeDescription<LanguageLookupMap>()->mpExt, "llm");
    map.Clear();
    EXPECT_EQ(map.mIDSets.GetSize(), 0);
}

// A stored lookup map, written by hand from its member lists: "mIDSets" in a block, each set's
// "mIDRange" as its two numbers without a block, then "mAdditionalIDs" and "mhDlg" each in a
// block of its own.
TEST_F(LanguageLookupMapTest, StoredMapFollowsTheMemberLists) {
    LanguageLookupMap map;
    LanguageLookupMap::DlgIDSet* set = map.FindSet(LookupHandle("ids.dlog", nullptr), true);
    set->mIDRange = TRange<unsigned int>{3, 9};
    set->mAdditionalIDs.insert(5);
    const Bytes ids = ByteWriter().I32(4 + 8).I32(1).U32(5).Get();
    const Bytes dialog = ByteWriter().I32(4 + 8).U64(Symbol("ids.dlog").GetCRC()).Get();
    const Bytes element = ByteWriter().U32(3).U32(9).Append(ids).Append(dialog).Get();
    const Bytes array = ByteWriter().I32(1).Append(element).Get();
    // The sizes add up as 4 for the count, 8 for the range and 12 for each inner block, giving 36,
    // so the outer block records 40.
    const Bytes expected = ByteWriter().I32(static_cast<int32_t>(4 + array.size())).Append(array).Get();

    const StreamImage image = WriteImage(map);
    EXPECT_EQ(image.mMain, expected);
    LanguageLookupMap read;
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    ASSERT_EQ(read.mIDSets.GetSize(), 1);
    EXPECT_EQ(read.mIDSets[0].mIDRange.min, 3u);
    EXPECT_EQ(read.mIDSets[0].mIDRange.max, 9u);
    EXPECT_EQ(read.mIDSets[0].mAdditionalIDs.count(5), 1u);
    EXPECT_EQ(read.mIDSets[0].mhDlg.GetObjectName(), Symbol("ids.dlog"));
}

}  // namespace language_lookup_map_test
