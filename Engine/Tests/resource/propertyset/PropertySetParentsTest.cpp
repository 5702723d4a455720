#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text/Symbol.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "support/engine/ConsoleCapture.h"

namespace property_set_parents_test {

namespace {

int ValueOf(PropertySet& set, const char* key) {
    int* value = set.GetKeyValue<int>(Symbol(key));
    return value != nullptr ? *value : -1;
}

// Anonymous handles come from the handle object cache.
class PropertySetParentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterAllTypes();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override { HandleObjectCache::Destroy(); }
};

}  // namespace

TEST_F(PropertySetParentsTest, InheritedLookupIsDepthFirstInParentOrder) {
    // child -> {first -> grand, second}; "k" lives in grand and second.
    PropertySet grand, first, second, child;
    grand.SetKeyValue(Symbol("k"), 1);
    second.SetKeyValue(Symbol("k"), 2);
    second.SetKeyValue(Symbol("only2"), 22);
    ASSERT_TRUE(first.AddParent(grand.GetHandle(), false, true, false, false));
    ASSERT_TRUE(child.AddParent(first.GetHandle(), false, true, false, false));
    ASSERT_TRUE(child.AddParent(second.GetHandle(), false, true, false, false));

    // The first parent's whole ancestry is searched before the second parent.
    EXPECT_EQ(ValueOf(child, "k"), 1);
    EXPECT_EQ(ValueOf(child, "only2"), 22);
    EXPECT_EQ(child.GetKeyValue<int>(Symbol("k"), false), nullptr);
    EXPECT_TRUE(child.ParentsHaveKey(Symbol("k")));
    EXPECT_FALSE(child.ParentsHaveKey(Symbol("absent")));
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    child.FindKeyInfo(Symbol("k"), &info, &owner, PropertySet::eFindSearchParents);
    EXPECT_EQ(owner, &grand);

    // Origin: the deepest set along the first path; owner: the first set holding it.
    Handle<PropertySet> origin;
    child.GetKeyOriginHandle(origin, Symbol("k"));
    EXPECT_EQ(origin.GetObject(), &grand);

    // Promoting the second parent makes it the first searched.
    EXPECT_TRUE(child.PromoteParent(second.GetHandle()));
    EXPECT_EQ(ValueOf(child, "k"), 2);
    EXPECT_FALSE(child.PromoteParent(grand.GetHandle()));  // not a direct parent

    // A local value overrides every parent.
    child.SetKeyValue(Symbol("k"), 7);
    EXPECT_EQ(ValueOf(child, "k"), 7);
    EXPECT_EQ(ValueOf(second, "k"), 2);

    // Adding at the front puts a parent ahead of the others.
    PropertySet front;
    front.SetKeyValue(Symbol("only2"), 99);
    ASSERT_TRUE(child.AddParent(front.GetHandle(), false, true, true, false));
    EXPECT_EQ(ValueOf(child, "only2"), 99);

    // Keys with parents: every distinct ancestor counts once.
    Set<Symbol> keys;
    child.GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 2u);  // k and only2, each once
    EXPECT_EQ(child.GetNumKeys(false), 1);
    EXPECT_EQ(child.GetNumKeys(true), 1 + 1 + 2 + 0 + 1);
}

TEST_F(PropertySetParentsTest, LookupsFollowEveryChangeOfTheAncestry) {
    // child -> a -> b -> c, "k" held by c; each set also has keys of its own.
    PropertySet child, a, b;
    auto* c = new PropertySet();
    PropertySet* chain[] = {&child, &a, &b, c};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 20; ++j)
            chain[i]->SetKeyValue(Symbol(("own " + std::to_string(i) + " " + std::to_string(j)).c_str()), j);
    c->SetKeyValue(Symbol("k"), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(chain[i]->AddParent(chain[i + 1]->GetHandle(), false, true, false, false));
    EXPECT_EQ(ValueOf(child, "k"), 3);
    EXPECT_EQ(ValueOf(child, "own 3 19"), 19);
    EXPECT_EQ(ValueOf(child, "absent"), -1);

    // Values and keys changed up the chain are seen at once.
    c->SetKeyValue(Symbol("k"), 30);
    EXPECT_EQ(ValueOf(child, "k"), 30);
    b.SetKeyValue(Symbol("k"), 20);
    EXPECT_EQ(ValueOf(child, "k"), 20);
    EXPECT_TRUE(b.RemoveKey(Symbol("k")));
    EXPECT_EQ(ValueOf(child, "k"), 30);

    // A parent removed from the middle, then added again.
    a.RemoveParent(b.GetHandle(), 0, false);
    EXPECT_EQ(ValueOf(child, "k"), -1);
    EXPECT_EQ(ValueOf(child, "own 1 4"), 4);
    ASSERT_TRUE(a.AddParent(b.GetHandle(), false, true, false, false));
    EXPECT_EQ(ValueOf(child, "k"), 30);

    // More parents than the set keeps beside its list: the order still decides. "k" is in the
    // last of six parents of a, then in the third as well.
    PropertySet extra[5];
    for (PropertySet& set : extra)
        ASSERT_TRUE(a.AddParent(set.GetHandle(), false, true, true, false));
    ASSERT_EQ(a.GetNumParents(), 6);
    EXPECT_EQ(ValueOf(child, "k"), 30);
    extra[2].SetKeyValue(Symbol("k"), 2);
    EXPECT_EQ(ValueOf(child, "k"), 2);
    EXPECT_TRUE(a.PromoteParent(b.GetHandle()));
    EXPECT_EQ(ValueOf(child, "k"), 30);
    for (int i = 0; i < 3; ++i)
        a.RemoveParent(extra[i].GetHandle(), 0, false);
    ASSERT_EQ(a.GetNumParents(), 3);
    EXPECT_EQ(ValueOf(child, "k"), 30);
    a.RemoveParent(b.GetHandle(), 0, false);
    EXPECT_EQ(ValueOf(child, "k"), -1);
    ASSERT_TRUE(a.AddParent(b.GetHandle(), false, true, false, false));

    // The holder destroyed: nobody reaches it any more.
    delete c;
    EXPECT_EQ(b.GetNumParents(), 0);
    EXPECT_EQ(ValueOf(child, "k"), -1);
    EXPECT_EQ(ValueOf(child, "own 2 0"), 0);
    PropertySet::KeyInfo* info = nullptr;
    PropertySet* owner = &child;
    child.FindKeyInfo(Symbol("k"), &info, &owner, PropertySet::eFindSearchParents);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(owner, nullptr);
    child.FindKeyInfo(Symbol("own 2 0"), &info, &owner, PropertySet::eFindSearchParents);
    EXPECT_EQ(owner, &b);

    // Released hooks leave no parent behind.
    a.ReleaseParentHooks(0);
    EXPECT_EQ(ValueOf(child, "own 2 0"), -1);
    EXPECT_EQ(ValueOf(child, "own 1 0"), 0);
}

TEST_F(PropertySetParentsTest, RemoveParentAndChildLocks) {
    PropertySet parent, child, other;
    parent.SetKeyValue(Symbol("a"), 1);
    parent.SetKeyValue(Symbol("b"), 2);
    Handle<PropertySet> handle = parent.GetHandle();
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    ASSERT_NE(record, nullptr);

    // The first child locks the parent's record, the last one to leave unlocks it.
    ASSERT_TRUE(child.AddParent(handle, false, true, false, false));
    ASSERT_TRUE(other.AddParent(handle, false, true, false, false));
    EXPECT_EQ(parent.GetNumChildren(), 2);
    EXPECT_EQ(record->GetLockCount(), 1);
    other.RemoveParent(handle, 0, false);
    EXPECT_EQ(record->GetLockCount(), 1);

    // Mode 1 removes the keys that came from the parent and keeps the set's own.
    child.SetKeyValue(Symbol("a"), 10);     // also in the parent: origin is the parent
    child.SetKeyValue(Symbol("mine"), 3);   // only here
    child.RemoveParent(handle, 1, false);
    EXPECT_EQ(child.GetNumParents(), 0);
    EXPECT_EQ(parent.GetNumChildren(), 0);
    EXPECT_EQ(record->GetLockCount(), 0);
    EXPECT_FALSE(child.HasKey(Symbol("a"), true));
    EXPECT_FALSE(child.HasKey(Symbol("b"), true));
    EXPECT_EQ(ValueOf(child, "mine"), 3);

    { // A handle that is not a direct parent changes nothing, also in mode 1.
      ASSERT_TRUE(child.AddParent(other.GetHandle(), false, true, false, false));
      child.RemoveParent(handle, 1, false);
      EXPECT_EQ(child.GetNumParents(), 1);
      EXPECT_EQ(ValueOf(child, "mine"), 3); }
    { // An empty handle is no parent and no change.
      EXPECT_TRUE(child.AddParent(Handle<PropertySet>(), false, true, false, false));
      child.RemoveParent(Handle<PropertySet>(), 1, false);
      EXPECT_EQ(child.GetNumParents(), 1); }
}

TEST_F(PropertySetParentsTest, RefusesCycles) {
    PropertySet grand, parent, self, child;
    ASSERT_TRUE(parent.AddParent(grand.GetHandle(), false, true, false, false));
    ASSERT_TRUE(self.AddParent(parent.GetHandle(), false, true, false, false));
    ASSERT_TRUE(child.AddParent(self.GetHandle(), false, true, false, false));

    struct Case {
        const char* what;
        PropertySet* parent;
    };
    const Case cases[] = {
        {"itself", &self},
        {"a direct parent again", &parent},
        {"a grandparent", &grand},
        {"its own child (closing a cycle)", &child},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleCapture console;
        EXPECT_FALSE(self.AddParent(c.parent->GetHandle(), false, true, false, false));
        EXPECT_TRUE(console.Contains("its own ancestor"));
        EXPECT_EQ(self.GetNumParents(), 1);
        EXPECT_EQ(child.GetNumParents(), 1);
    }
    EXPECT_TRUE(self.HasParent(grand.GetHandle(), true));
    EXPECT_FALSE(self.HasParent(grand.GetHandle(), false));
    EXPECT_TRUE(self.HasParent(self.GetHandle(), false));
}

TEST_F(PropertySetParentsTest, AnonymousHandle) {
    auto* a = new PropertySet();
    PropertySet b;
    Handle<PropertySet> first = a->GetHandle();
    Handle<PropertySet> again = a->GetHandle();
    ASSERT_NE(first.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(first.GetHandleObjectInfo(), again.GetHandleObjectInfo());
    EXPECT_EQ(first.GetObject(), a);
    EXPECT_TRUE(a->mPropertyFlags.Test(eAnonymousHandle));
    EXPECT_TRUE(first.GetHandleObjectInfo()->HasFlags(eHandleObjectNotOwned));

    // The name spells the address byte by byte in memory order.
    const PropertySet* address = a;
    unsigned char bytes[sizeof(address)];
    std::memcpy(bytes, &address, sizeof(address));
    std::string name = "(anonymous property set ";
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        name += hex;
    }
    name += ")";
    EXPECT_EQ(first.GetObjectName(), Symbol(name.c_str()));
    EXPECT_NE(b.GetHandle().GetObjectName(), first.GetObjectName());

    // The record outlives the set without reaching it.
    HandleObjectInfo* record = first.GetHandleObjectInfo();
    delete a;
    EXPECT_EQ(record->mpObject, nullptr);
}

TEST_F(PropertySetParentsTest, DestroyedParentLeavesItsChildren) {
    PropertySet child;
    {
        PropertySet parent;
        parent.SetKeyValue(Symbol("k"), 5);
        ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));
        EXPECT_EQ(ValueOf(child, "k"), 5);
    }
    EXPECT_EQ(child.GetNumParents(), 0);
    EXPECT_FALSE(child.HasKey(Symbol("k"), true));

    // Clear unhooks from the parents too.
    PropertySet parent;
    ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));
    child.Clear(0);
    EXPECT_EQ(child.GetNumParents(), 0);
    EXPECT_EQ(parent.GetNumChildren(), 0);
}

TEST_F(PropertySetParentsTest, ImportWithParents) {
    PropertySet grand, parent, source;
    grand.SetKeyValue(Symbol("g"), 1);
    parent.SetKeyValue(Symbol("p"), 2);
    parent.SetKeyValue(Symbol("shared"), 20);
    source.SetKeyValue(Symbol("shared"), 30);
    ASSERT_TRUE(parent.AddParent(grand.GetHandle(), false, true, false, false));
    ASSERT_TRUE(source.AddParent(parent.GetHandle(), false, true, false, false));

    // A copy has the source's parents, hooked.
    PropertySet copy(source);
    EXPECT_EQ(copy.GetNumParents(), 1);
    EXPECT_EQ(parent.GetNumChildren(), 2);
    EXPECT_EQ(ValueOf(copy, "g"), 1);
    EXPECT_TRUE(copy.IsEqual(source));

    // Recursing copies inherited keys without overwriting the source's own.
    PropertySet flat;
    flat.ImportFrom(source, true, false, Handle<PropertySet>(), true);
    EXPECT_EQ(flat.GetNumParents(), 0);
    EXPECT_EQ(ValueOf(flat, "shared"), 30);
    EXPECT_EQ(ValueOf(flat, "p"), 2);
    EXPECT_EQ(ValueOf(flat, "g"), 1);

    // A parent already present is not added twice.
    copy.ImportFrom(source, false, true, Handle<PropertySet>(), true);
    EXPECT_EQ(copy.GetNumParents(), 1);
}

TEST_F(PropertySetParentsTest, EmbeddedSetsInheritAlongTheirOwners) {
    PropertySet inner1, inner2, o1, o2;
    inner1.SetKeyValue(Symbol("x"), 4);
    o1.SetKeyValue(Symbol("K"), inner1);
    o2.SetKeyValue(Symbol("K"), inner2);
    PropertySet* e1 = o1.GetEmbeddedPropertySet(Symbol("K"), false);
    PropertySet* e2 = o2.GetEmbeddedPropertySet(Symbol("K"), false);
    ASSERT_NE(e1, nullptr);
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(o1.GetEmbeddedPropertySet(Symbol("none"), true), nullptr);

    ASSERT_TRUE(o2.AddParent(o1.GetHandle(), false, true, false, true));
    EXPECT_TRUE(e2->HasParent(e1->GetHandle(), false));
    EXPECT_EQ(ValueOf(*e2, "x"), 4);

    o2.RemoveParent(o1.GetHandle(), 0, true);
    EXPECT_EQ(e2->GetNumParents(), 0);
    EXPECT_EQ(e1->GetNumChildren(), 0);
}

TEST_F(PropertySetParentsTest, InheritedKeysBecomeLocalOnWrite) {
    PropertySet parent, child;
    parent.SetKeyValue(Symbol("n"), 3);
    PropertySet inner;
    inner.SetKeyValue(Symbol("deep"), 11);
    inner.mPropertyFlags.Set(eImmediateCallbacks);
    parent.SetKeyValue(Symbol("E"), inner);
    ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));

    // A plain value is copied: later changes of the parent no longer show through.
    PropertySet::KeyInfo* local = child.GetLocalKeyInfo(Symbol("n"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(child.GetKeyValue<int>(Symbol("n"), false) != nullptr, true);
    parent.SetKeyValue(Symbol("n"), 4);
    EXPECT_EQ(ValueOf(child, "n"), 3);
    EXPECT_EQ(child.GetLocalKeyInfo(Symbol("absent")), nullptr);

    // An embedded set becomes an empty local set inheriting from the parent's.
    ASSERT_NE(child.GetLocalKeyInfo(Symbol("E")), nullptr);
    PropertySet* localSet = child.GetEmbeddedPropertySet(Symbol("E"), false);
    PropertySet* parentSet = parent.GetEmbeddedPropertySet(Symbol("E"), false);
    ASSERT_NE(localSet, nullptr);
    ASSERT_NE(localSet, parentSet);
    EXPECT_EQ(localSet->GetKeyMapSize(), 0);
    EXPECT_TRUE(localSet->HasParent(parentSet->GetHandle(), false));
    EXPECT_EQ(ValueOf(*localSet, "deep"), 11);
    EXPECT_TRUE(localSet->mPropertyFlags.Test(eImmediateCallbacks));
}

TEST_F(PropertySetParentsTest, PruningFilteringAndResolving) {
    PropertySet parent, child;
    parent.SetKeyValue(Symbol("same"), 1);
    parent.SetKeyValue(Symbol("differs"), 2);
    parent.SetKeyValue(Symbol("typed"), 3);
    ASSERT_TRUE(child.AddParent(parent.GetHandle(), false, true, false, false));
    child.SetKeyValue(Symbol("same"), 1);
    child.SetKeyValue(Symbol("differs"), 20);
    child.SetKeyValue(Symbol("typed"), 3.0f);  // another type counts as different
    child.SetKeyValue(Symbol("kept"), 1);
    child.GetLocalKeyInfo(Symbol("kept"))->mFlags.Set(eKeyKeepLocal);
    parent.SetKeyValue(Symbol("kept"), 1);
    EXPECT_EQ(child.RemoveKeysMatchingParents(), 1);
    EXPECT_FALSE(child.HasKey(Symbol("same"), false));
    EXPECT_TRUE(child.HasKey(Symbol("differs"), false));
    EXPECT_TRUE(child.HasKey(Symbol("typed"), false));
    EXPECT_TRUE(child.HasKey(Symbol("kept"), false));

    // Resolving fills what the set has, then what its ancestors have.
    Map<Symbol, PropertySet::KeyInfo*> keys;
    keys[Symbol("differs")] = nullptr;
    keys[Symbol("same")] = nullptr;
    EXPECT_FALSE(child.ResolveKeys(keys, 0));
    EXPECT_NE(keys[Symbol("differs")], nullptr);
    EXPECT_TRUE(child.ResolveKeys(keys, PropertySet::eFindSearchParents));
    keys[Symbol("nowhere")] = nullptr;
    EXPECT_FALSE(child.ResolveKeys(keys, PropertySet::eFindSearchParents));

    // A filter set limits the imported keys to its own and the parents to itself.
    PropertySet filter, other, source, target;
    filter.SetKeyValue(Symbol("wanted"), 0);
    source.SetKeyValue(Symbol("wanted"), 5);
    source.SetKeyValue(Symbol("unwanted"), 6);
    ASSERT_TRUE(source.AddParent(filter.GetHandle(), false, true, false, false));
    ASSERT_TRUE(source.AddParent(other.GetHandle(), false, true, false, false));
    target.ImportFrom(source, false, true, filter.GetHandle(), true);
    EXPECT_EQ(ValueOf(target, "wanted"), 5);
    EXPECT_FALSE(target.HasKey(Symbol("unwanted"), true));
    EXPECT_TRUE(target.HasParent(filter.GetHandle(), false));
    EXPECT_FALSE(target.HasParent(other.GetHandle(), false));
}

TEST_F(PropertySetParentsTest, RemovingAnEmbeddedKeyRelinksTheSetsThatInheritedFromIt) {
    // o1 -> o0 by inheritance; o2 -> o1. Each holds an embedded set under K, linked alike.
    PropertySet o0, o1, o2, empty;
    o0.SetKeyValue(Symbol("K"), empty);
    o1.SetKeyValue(Symbol("K"), empty);
    o2.SetKeyValue(Symbol("K"), empty);
    o0.GetEmbeddedPropertySet(Symbol("K"), false)->SetKeyValue(Symbol("v"), 1);
    ASSERT_TRUE(o1.AddParent(o0.GetHandle(), false, true, false, true));
    ASSERT_TRUE(o2.AddParent(o1.GetHandle(), false, true, false, true));
    PropertySet* e0 = o0.GetEmbeddedPropertySet(Symbol("K"), false);
    PropertySet* e2 = o2.GetEmbeddedPropertySet(Symbol("K"), false);
    ASSERT_EQ(ValueOf(*e2, "v"), 1);
    o0.GetEmbeddedPropertySet(Symbol("K"), false)->mPropertyFlags.Set(eEmbedded);
    o1.GetEmbeddedPropertySet(Symbol("K"), false)->mPropertyFlags.Set(eEmbedded);
    e2->mPropertyFlags.Set(eEmbedded);

    // o1's embedded set goes: o2's now inherits from o0's directly.
    EXPECT_TRUE(o1.RemoveKey(Symbol("K")));
    EXPECT_TRUE(e2->HasParent(e0->GetHandle(), false));
    EXPECT_EQ(ValueOf(*e2, "v"), 1);
}

}  // namespace property_set_parents_test
