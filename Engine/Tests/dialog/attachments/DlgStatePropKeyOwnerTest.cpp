/*
 * Checks the keys under which a dialog object keeps its state in a property set. A key is the
 * object's identifier continued over a text for the kind, so it equals the symbol of both texts
 * joined. Keys have to be registered per kind first; reading and removing work on the registered
 * ones.
 */
#include <gtest/gtest.h>

#include "dialog/attachments/DlgStatePropKeyOwner.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

TEST(DlgStatePropKeyOwner, KeysAreTheIdentifierContinuedOverTheKindText) {
    const DlgObjID id(Symbol("{0A1B2C3D-0000-1111-2222-333344445555}"));
    DlgStatePropKeyOwner owner;
    for (int32_t kind : {1, 2, 4, 5, 6, 7, 256}) {
        EXPECT_TRUE(owner.GetKey(kind).IsEmpty());
        owner.EnsureStatePropKey(id, kind, DlgStatePropKeyOwner::GetKindSuffix(kind));
    }
    EXPECT_EQ(owner.GetKey(256), Symbol("{0A1B2C3D-0000-1111-2222-333344445555}vis died off"));
    // The identifier is in lower case here and still gives the same key, because a Symbol does not
    // depend on the case of its text.
    EXPECT_EQ(owner.GetKey(1), Symbol("{0a1b2c3d-0000-1111-2222-333344445555}complete cycles"));
    EXPECT_EQ(owner.GetKey(7), Symbol("{0A1B2C3D-0000-1111-2222-333344445555}elem uses in cycle"));
    EXPECT_TRUE(owner.GetStatePropKey(3).IsEmpty()) << "not a kind in use";
    EXPECT_EQ(DlgStatePropKeyOwner::GetKindSuffix(3), nullptr);

    // The first name stays.
    owner.RegisterKey(id.mID, 256, "something else");
    EXPECT_EQ(owner.GetKey(256), Symbol("{0A1B2C3D-0000-1111-2222-333344445555}vis died off"));

    // Two objects never share a key.
    DlgStatePropKeyOwner other;
    other.EnsureStatePropKey(DlgObjID(Symbol("another node")), 256, "vis died off");
    EXPECT_NE(other.GetKey(256), owner.GetKey(256));
}

TEST(DlgStatePropKeyOwner, RemovesItsKeysFromTheStateSet) {
    const DlgObjID id(Symbol("node 4"));
    DlgStatePropKeyOwner owner;
    owner.EnsureStatePropKey(id, 1, "complete cycles");
    owner.EnsureStatePropKey(id, 256, "vis died off");
    PropertySet state;
    state.SetKeyValue(owner.GetKey(1), int32_t(2));
    state.SetKeyValue(owner.GetKey(256), true);
    state.SetKeyValue(Symbol("someone else's"), int32_t(9));
    // Only the two keys registered above are removed. The third value belongs to someone else and
    // stays, which leaves a count of 1.
    owner.RemoveStateProps(&state);
    EXPECT_EQ(state.GetNumKeys(false), 1);
    // Null is accepted and does nothing.
    owner.RemoveStateProps(nullptr);
}
