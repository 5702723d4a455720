/*
 * Checks how group definitions, each a category paired with a property set, reach dialog objects
 * and how they are stored. The fixture makes its own settings the current ones; objects then
 * collect their groups from the user map for kind 1 and the production map for kind 2, and a sync
 * turns the collected groups into parents of the object's own set. The later tests follow the
 * definitions' ids through numbering, removal, copying, reading and writing, where an id, once
 * given, must stay with its definition.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/dlg/DlgFolder.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace dlg_object_props_map_test {

using namespace dlgtest;

// Named group sets in the handle cache, and settings in force for the test.
class DlgObjectPropsMapTest : public DlgResourceTest {
protected:
    void SetUp() override {
        // The base fixture goes first here and last in TearDown, so the handle cache it provides
        // is there for as long as the maps hold handles.
        DlgResourceTest::SetUp();
        DlgSystemSettings::SetCurrent(&mSettings);
    }
    void TearDown() override {
        // The current settings are a plain pointer to a member of this fixture. It is reset so
        // that it does not dangle into the next test once the fixture is destroyed.
        DlgSystemSettings::SetCurrent(nullptr);
        mSettings.mPropsMapUser.DeleteAll();
        mSettings.mPropsMapProduction.DeleteAll();
        DlgResourceTest::TearDown();
    }
    // A loaded, empty set under `name`.
    static Handle<PropertySet> Loaded(const char* name) {
        return Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), Symbol(name), false));
    }
    // Adds a definition to the map and points it at a newly loaded set. The id comes from
    // AddGroupDefinition, so the order of calls decides it: the first group in a new map gets 1,
    // the second 2.
    Handle<PropertySet> Group(DlgObjectPropsMap& map, int32_t category, const char* name) {
        const Handle<PropertySet> handle = Loaded(name);
        DlgObjectPropsMap::GroupDefinition* definition = map.AddGroupDefinition();
        definition->mGroupCat = category;
        definition->mhProps = handle;
        return handle;
    }
    DlgSystemSettings mSettings;
};

TEST_F(DlgObjectPropsMapTest, CategoriesReachTheirObjectsOnly) {
    DlgObjectPropsMap& user = mSettings.mPropsMapUser;
    const Handle<PropertySet> nodes = Group(user, 1001, "nodes.prop");
    const Handle<PropertySet> cases = Group(user, 104, "cases.prop");
    const Handle<PropertySet> all = Group(user, 1000, "all.prop");
    EXPECT_EQ(user.mGroupDefinitions[0]->miUniqueID, 1);
    EXPECT_EQ(user.mGroupDefinitions[2]->miUniqueID, 3);

    DlgNodeText text;
    DCArray<Handle<PropertySet>> groups;
    // A text node matches category 1001 and the catch-all 1000, but not 104. Of the three
    // definitions the first and the third remain, in the order they were added.
    text.CollectGroupProps(1, groups);
    ASSERT_EQ(groups.GetSize(), 2);
    EXPECT_TRUE(groups[0] == nodes);
    EXPECT_TRUE(groups[1] == all);

    groups.Truncate(0);
    DlgConditionalCase aCase;
    aCase.CollectGroupProps(1, groups);
    ASSERT_EQ(groups.GetSize(), 2) << "cases, and every object";
    EXPECT_TRUE(groups[0] == cases);

    groups.Truncate(0);
    DlgChoice choice;
    // A choice is neither a node nor a case, so just the catch-all group is left.
    choice.CollectGroupProps(1, groups);
    ASSERT_EQ(groups.GetSize(), 1);
    EXPECT_TRUE(groups[0] == all);

    groups.Truncate(0);
    text.CollectGroupProps(2, groups);
    EXPECT_EQ(groups.GetSize(), 0) << "the production map is empty";
}

TEST_F(DlgObjectPropsMapTest, SyncAddsGroupsAndKindFourLosesEveryParent) {
    const Handle<PropertySet> stray = Loaded("stray.prop");
    const Handle<PropertySet> nodes = Group(mSettings.mPropsMapUser, 1001, "nodes.prop");
    DlgNodeText text;
    // GetPropertySet makes the set if there is none, which gives both kinds a parent to lose.
    // FindPropertySet below only looks, so the checks cannot create what they test.
    text.mDlgObjectProps.GetPropertySet(1)->AddParent(stray, false, false, false, false);
    text.mDlgObjectProps.GetPropertySet(4)->AddParent(stray, false, false, false, false);
    text.SyncGroupProps(1);
    EXPECT_TRUE(text.mDlgObjectProps.FindPropertySet(1)->HasParent(nodes, false));
    EXPECT_FALSE(text.mDlgObjectProps.FindPropertySet(1)->HasParent(stray, false)) << "no group: removed";
    // The stray parent is the only one here, and no group is collected for kind 4, so the sync
    // leaves an empty parent list. The set itself stays.
    text.SyncGroupProps(4);
    EXPECT_EQ(text.mDlgObjectProps.FindPropertySet(4)->GetParentList().size(), 0u);
}

TEST_F(DlgObjectPropsMapTest, DefinitionsWithoutIdsAreNumberedAndCopiesKeepIds) {
    DlgObjectPropsMap map;
    // Elements put straight into the array bypass AddGroupDefinition and so have no id until
    // AssignMissingIDs runs.
    for (int i = 0; i < 3; ++i)
        map.mGroupDefinitions.AddElement(new DlgObjectPropsMap::GroupDefinition());
    map.AssignMissingIDs();
    EXPECT_EQ(map.mGroupDefinitions[0]->miUniqueID, 1);
    EXPECT_EQ(map.mGroupDefinitions[2]->miUniqueID, 3);
    // The argument is an id, not an index. Removing id 2 leaves ids 1 and 3; removing index 2
    // would have left 1 and 2, and the check on the copy's second element would fail.
    map.RemoveGroupDefinition(2);
    DlgObjectPropsMap copy;
    copy = map;
    ASSERT_EQ(copy.mGroupDefinitions.GetSize(), 2);
    EXPECT_EQ(copy.mGroupDefinitions[1]->miUniqueID, 3);
    // The copy goes on numbering after the highest id it took over, 3, so the gap left by id 2 is
    // not filled.
    EXPECT_EQ(copy.AddGroupDefinition()->miUniqueID, 4);
    EXPECT_EQ(copy.FindGroupDefinition(1), copy.mGroupDefinitions[0]);
    EXPECT_EQ(copy.FindGroupDefinition(2), nullptr);
    EXPECT_EQ(layouttest::OperationIds(GetTypeDescription<DlgObjectPropsMap::GroupDefinition>()), std::vector<int32_t>{4});

    // Clearing the settings' maps empties both and numbers from 1 again.
    Group(mSettings.mPropsMapUser, 1002, "user_group.prop");
    Group(mSettings.mPropsMapProduction, 1001, "production_group.prop");
    // The call is static and takes no settings: it works on the current ones, which SetUp pointed
    // at mSettings.
    DlgSystemSettings::ClearMaps();
    EXPECT_TRUE(mSettings.mPropsMapUser.mGroupDefinitions.IsEmpty());
    EXPECT_TRUE(mSettings.mPropsMapProduction.mGroupDefinitions.IsEmpty());
    EXPECT_EQ(mSettings.mPropsMapUser.AddGroupDefinition()->miUniqueID, 1);
}

// One stored definition: its id (in the base's block), category, version, the set's name (in
// the handle's block).
metatest::ByteWriter& StoredDefinition(metatest::ByteWriter& out, int32_t id, int32_t category, const char* name) {
    // One definition takes 28 bytes: 8 for the id's block, 4 for the category, 4 for the version
    // and 12 for the handle's block. The set's name is stored as its 64-bit CRC, not as text.
    return out.Append(Block(metatest::ByteWriter().I32(id).Get()))
        .I32(category)
        .I32(2)
        .Append(Block(metatest::ByteWriter().U64(Symbol(name).GetCRC()).Get()));
}

TEST_F(DlgObjectPropsMapTest, StoredSettingsReadFromHandWrittenBytes) {
    // Definitions stored with id -1 get new ids after the highest stored one, in list order. For
    // {-1, 9, -1} the highest is 9, so the first becomes 10, the third 11, and the next one added
    // gets 12.
    struct Case {
        const char* mpName;
        std::vector<int32_t> mStored;
        std::vector<int32_t> mExpected;
        int32_t mNextAdded;
    } cases[] = {
        {"ids -1 are numbered from 1", {-1, -1, -1}, {1, 2, 3}, 4},
        {"stored ids are kept and new ones come after them", {-1, 9, -1}, {10, 9, 11}, 12},
        {"no definitions", {}, {}, 1},
    };
    DlgSystemSettings empty;
    const layouttest::StreamImage image = layouttest::WriteImage(empty);
    // An empty map is a block with just a count of 0. The settings are two such blocks in a row,
    // the user map first and the production map second.
    const metatest::Bytes emptyMap = Block(metatest::ByteWriter().I32(0).Get());
    EXPECT_EQ(image.mMain, metatest::ByteWriter().Append(emptyMap).Append(emptyMap).Get()) << "two empty maps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpName);
        metatest::ByteWriter production;
        production.I32(static_cast<int32_t>(c.mStored.size()));
        const char* names[] = {"a.prop", "b.prop", "c.prop"};
        for (size_t i = 0; i < c.mStored.size(); ++i)
            StoredDefinition(production, c.mStored[i], i == 0 ? 1001 : 104, names[i]);
        metatest::ByteWriter bytes;
        bytes.Append(emptyMap).Append(Block(production.Get()));
        DlgSystemSettings read;
        read.mPropsMapProduction.AddGroupDefinition();  // replaced by the read
        ASSERT_EQ(layouttest::ReadBytes(read, image.With(bytes.Get())), eMetaOp_Succeed);
        EXPECT_EQ(read.mPropsMapUser.mGroupDefinitions.GetSize(), 0);
        DlgObjectPropsMap& map = read.mPropsMapProduction;
        ASSERT_EQ(map.mGroupDefinitions.GetSize(), static_cast<int>(c.mExpected.size()));
        for (size_t i = 0; i < c.mExpected.size(); ++i) {
            EXPECT_EQ(map.mGroupDefinitions[i]->miUniqueID, c.mExpected[i]);
            EXPECT_EQ(map.mGroupDefinitions[i]->mhProps.GetObjectName(), Symbol(names[i]));
        }
        // The case without definitions has no element 0 to look at.
        if (!c.mExpected.empty()) {
            EXPECT_EQ(map.mGroupDefinitions[0]->mGroupCat, 1001);
            EXPECT_EQ(map.mGroupDefinitions[0]->mVer, 2);
        }
        EXPECT_EQ(map.AddGroupDefinition()->miUniqueID, c.mNextAdded);
    }

    // Counts larger than the bytes left, and definitions cut short, fail without a crash.
    DlgSystemSettings truncated;
    // The block holds the count and nothing else, so a reader that reserved room for the count
    // before checking it would ask for over two billion definitions.
    const metatest::Bytes huge = Block(metatest::ByteWriter().I32(0x7FFFFFFF).Get());
    EXPECT_NE(layouttest::ReadBytes(truncated, image.With(metatest::ByteWriter().Append(huge).Append(emptyMap).Get())),
              eMetaOp_Succeed);
    metatest::ByteWriter cut;
    cut.I32(2);
    // The count promises two definitions. The first, with id 4, is complete; the second has its
    // id, category and version, then a handle block that claims 12 bytes but ends after its size,
    // with the 8-byte name left out. The outer block's size matches the bytes present, so the
    // shortfall shows only inside the second definition.
    StoredDefinition(cut, 4, 1000, "a.prop").Append(Block(metatest::ByteWriter().I32(5).Get())).I32(1000).I32(2).I32(12);
    EXPECT_NE(layouttest::ReadBytes(truncated, image.With(metatest::ByteWriter().Append(Block(cut.Get())).Get())),
              eMetaOp_Succeed);
    // A failed read does not roll back: a caller that gets an error may still hold part of the
    // stored definitions.
    EXPECT_EQ(truncated.mPropsMapUser.mGroupDefinitions.GetSize(), 1) << "the definition read whole stays";
}

TEST_F(DlgObjectPropsMapTest, WritingOrdersByNameDropsRepeatsAndKeepsIds) {
    DlgObjectPropsMap& map = mSettings.mPropsMapUser;
    // The four definitions get ids 1 to 4. The name at index 2 repeats the one at index 0, and the
    // first of the two is kept, so ids 1, 2 and 4 are written and 3 is lost.
    const char* names[] = {"b.prop", "a.prop", "b.prop", "c.prop"};
    for (const char* name : names) {
        DlgObjectPropsMap::GroupDefinition* definition = map.AddGroupDefinition();
        // The handle gets its name only and no set is loaded, as the name is what is stored.
        definition->mhProps.SetObject(ResourceAddress(Symbol(name)), GetTypeDescription<PropertySet>());
    }
    std::vector<std::pair<uint64_t, int32_t>> expected;  // (name, id) in name order
    for (int i = 0; i < 4; ++i)
        if (i != 2)
            expected.emplace_back(Symbol(names[i]).GetCRC(), i + 1);
    // Name order means the order of the 64-bit CRCs, not of the letters, so the expected order is
    // computed rather than written out.
    std::sort(expected.begin(), expected.end());
    metatest::ByteWriter user;
    user.I32(3);
    for (const auto& [name, id] : expected)
        user.Append(Block(metatest::ByteWriter().I32(id).Get()))
            .I32(1000)
            .I32(2)
            .Append(Block(metatest::ByteWriter().U64(name).Get()));
    metatest::ByteWriter bytes;
    bytes.Append(Block(user.Get())).Append(Block(metatest::ByteWriter().I32(0).Get()));
    const layouttest::StreamImage image = layouttest::WriteImage(mSettings);
    EXPECT_EQ(image.mMain, bytes.Get());
    // Writing changes the object as well: the repeated definition is gone from the map in memory,
    // not just from the stream.
    EXPECT_EQ(map.mGroupDefinitions.GetSize(), 3);
    // Four ids were given out, so the next is 5, although three definitions are left and id 3 is
    // free.
    EXPECT_EQ(map.AddGroupDefinition()->miUniqueID, 5) << "writing does not restart the ids";
}

}  // namespace dlg_object_props_map_test
