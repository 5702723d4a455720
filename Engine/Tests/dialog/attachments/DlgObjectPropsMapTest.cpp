#include <gtest/gtest.h>

#include "dialog/attachments/DlgObjectPropsMap.h"
#include "dialog/dlg/DlgFolder.h"
#include "dialog/dlg/DlgTestSupport.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "resource/propertyset/PropertySet.h"

namespace dlg_object_props_map_test {

using namespace dlgtest;

// Named group sets in the handle cache, and settings in force for the test.
class DlgObjectPropsMapTest : public DlgResourceTest {
protected:
    void SetUp() override {
        DlgResourceTest::SetUp();
        DlgSystemSettings::SetCurrent(&mSettings);
    }
    void TearDown() override {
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
    text.mDlgObjectProps.GetPropertySet(1)->AddParent(stray, false, false, false, false);
    text.mDlgObjectProps.GetPropertySet(4)->AddParent(stray, false, false, false, false);
    text.SyncGroupProps(1);
    EXPECT_TRUE(text.mDlgObjectProps.FindPropertySet(1)->HasParent(nodes, false));
    EXPECT_FALSE(text.mDlgObjectProps.FindPropertySet(1)->HasParent(stray, false)) << "no group: removed";
    text.SyncGroupProps(4);
    EXPECT_EQ(text.mDlgObjectProps.FindPropertySet(4)->GetParentList().size(), 0u);
}

TEST_F(DlgObjectPropsMapTest, DefinitionsWithoutIdsAreNumberedAndCopiesKeepIds) {
    DlgObjectPropsMap map;
    for (int i = 0; i < 3; ++i)
        map.mGroupDefinitions.AddElement(new DlgObjectPropsMap::GroupDefinition());
    map.AssignMissingIDs();
    EXPECT_EQ(map.mGroupDefinitions[0]->miUniqueID, 1);
    EXPECT_EQ(map.mGroupDefinitions[2]->miUniqueID, 3);
    map.RemoveGroupDefinition(2);
    DlgObjectPropsMap copy;
    copy = map;
    ASSERT_EQ(copy.mGroupDefinitions.GetSize(), 2);
    EXPECT_EQ(copy.mGroupDefinitions[1]->miUniqueID, 3);
    EXPECT_EQ(copy.AddGroupDefinition()->miUniqueID, 4);
    EXPECT_EQ(copy.FindGroupDefinition(1), copy.mGroupDefinitions[0]);
    EXPECT_EQ(copy.FindGroupDefinition(2), nullptr);
}

}  // namespace dlg_object_props_map_test
