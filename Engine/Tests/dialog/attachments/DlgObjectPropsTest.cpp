/*
 * Checks an object's property sets, one per kind, with flag bits that record which kinds are held.
 * Sets are made on request, left out of the stream while they have no keys of their own, and made
 * again on reading from the stored flags. The second half syncs an owner's sets with the groups it
 * collects, after which the groups are the set's only parents.
 */
#include <gtest/gtest.h>

#include "dialog/attachments/DlgObjectProps.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/LayoutTestSupport.h"

namespace dlg_object_props_test {

using namespace layouttest;

class DlgPropsLayout : public StoredLayoutTest {};

TEST_F(DlgPropsLayout, SetsWithoutOwnKeysAreNotStored) {
    DlgObjectProps props;
    EXPECT_FALSE(props.HasPropertySet(1));
    Ptr<PropertySet> user = props.GetPropertySet(DlgObjectProps::eUserProps);
    ASSERT_TRUE(user);
    EXPECT_TRUE(props.HasPropertySet(1));
    EXPECT_EQ(props.mFlags.mFlags, 1);
    // Kinds are single bits (1, 2 and 4), and 3 is two of them at once. The request gives null and
    // makes no set.
    EXPECT_FALSE(props.GetPropertySet(3)) << "not a kind";

    // The empty user set is left out: flags 0, nothing follows; the object keeps its set.
    const StreamImage empty = WriteImage(props);
    EXPECT_EQ(empty.mMain, ByteWriter().I32(0).Get());
    EXPECT_EQ(props.FindPropertySet(1), user);
    EXPECT_EQ(props.mFlags.mFlags, 1);

    // A kind-2 set with a key is written after the flags, in the property set's own layout.
    Ptr<PropertySet> production = props.GetPropertySet(DlgObjectProps::eProductionProps);
    const int32_t value = 7;
    production->SetKeyValue(Symbol("Preload - Seconds of Content"), &value, GetTypeDescription<int>(), true);
    // Both kinds are held now, but the user set still has no keys, so the stored flags are 2 and
    // not 3, and one set follows them.
    const StreamImage withSet = WriteImage(props);
    // Writing the set by itself gives the expected tail, so this test does not depend on the
    // layout of a property set.
    const StreamImage setAlone = WriteImage(*production);
    EXPECT_EQ(withSet.mMain, ByteWriter().I32(2).Append(setAlone.mMain).Get());

    DlgObjectProps read;
    read.GetPropertySet(DlgObjectProps::eToolProps);  // held before, not stored: goes
    ASSERT_EQ(ReadBytes(read, withSet.With(withSet.mMain)), eMetaOp_Succeed);
    EXPECT_EQ(read.mFlags.mFlags, 2);
    ASSERT_TRUE(read.FindPropertySet(2)) << "reading bit 2 makes the set";
    EXPECT_EQ(read.FindPropertySet(2)->GetNumKeys(false), 1);
    EXPECT_FALSE(read.FindPropertySet(4));

    // A copy owns sets of its own with the same keys.
    const DlgObjectProps copy(props);
    ASSERT_TRUE(copy.FindPropertySet(2));
    EXPECT_NE(copy.FindPropertySet(2), production);
    EXPECT_EQ(copy.FindPropertySet(2)->GetNumKeys(false), 1);
    // Emptying the source also clears its flags, and the copy must keep its key through that.
    props.DeleteAll();
    EXPECT_EQ(props.mFlags.mFlags, 0);
    EXPECT_EQ(copy.FindPropertySet(2)->GetNumKeys(false), 1);
}

// An owner whose groups are the handles a test gives it.
class DlgPropsTestOwner : public DlgObjectPropsOwner {
public:
    // Groups are given for the user kind alone. For other kinds the list stays as it came in, so a
    // sync of those has nothing to add.
    void CollectGroupProps(int32_t kind, DCArray<Handle<PropertySet>>& pOutGroups) override {
        if (kind == DlgObjectProps::eUserProps) {
            for (const Handle<PropertySet>& group : mGroups)
                pOutGroups.AddElement(group);
        }
    }
    DCArray<Handle<PropertySet>> mGroups;
};

TEST_F(DlgPropsLayout, GroupsBecomeTheOnlyParentsOfTheSet) {
    // Declared before the owner and so destroyed after it: the owner's set refers to these objects
    // as its parents.
    PropertySet groupA, groupB, stranger;
    DlgPropsTestOwner owner;
    owner.SyncGroupProps(DlgObjectProps::eUserProps);
    EXPECT_FALSE(owner.mDlgObjectProps.HasPropertySet(1)) << "no groups: no set is made";

    owner.mGroups.AddElement(groupA.GetHandle());
    owner.mGroups.AddElement(groupB.GetHandle());
    owner.SyncGroupProps(DlgObjectProps::eUserProps);
    Ptr<PropertySet> user = owner.mDlgObjectProps.FindPropertySet(1);
    ASSERT_TRUE(user) << "a group to add makes the set";
    EXPECT_TRUE(user->HasParent(groupA.GetHandle(), false));
    EXPECT_TRUE(user->HasParent(groupB.GetHandle(), false));

    ASSERT_TRUE(user->AddParent(stranger.GetHandle(), false, true, false, false));
    // The set now has three parents, groupA, groupB and stranger, while only groupA is still a
    // group. The sync has to drop two of them for different reasons: one is no longer a group, the
    // other never was.
    owner.mGroups.Truncate(1);
    owner.SyncGroupProps(DlgObjectProps::eUserProps);
    EXPECT_EQ(user->GetNumParents(), 1) << "parents that are no group go";
    EXPECT_TRUE(user->HasParent(groupA.GetHandle(), false));
    owner.SyncGroupProps(DlgObjectProps::eToolProps);
    EXPECT_FALSE(owner.mDlgObjectProps.HasPropertySet(4));
    owner.mDlgObjectProps.DeleteAll();
}

}  // namespace dlg_object_props_test
