#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "containers/DCArray.h"
#include "core/math/transforms/Matrix4.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/vectors/Vector3.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/registration/MetaRegistration.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/propertyset/PropertyValue.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// Restores the global "report unchanged writes" switch after a test.
struct UnchangedKeysScope {
    explicit UnchangedKeysScope(bool value) : mbSaved(gbCallbacksForUnchangedKeys) {
        gbCallbacksForUnchangedKeys = value;
    }
    ~UnchangedKeysScope() { gbCallbacksForUnchangedKeys = mbSaved; }
    bool mbSaved;
};

PropertySet* MakeRuntimeSet() {
    PropertySet* set = new PropertySet();
    set->mPropertyFlags.Set(eRuntime);
    return set;
}

// The intrinsic types' operations (equality, conversion) are installed at start-up.
class PropertySetTest : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

}  // namespace

TEST_F(PropertySetTest, ValueHoldsSmallAndLargeValues) {
    PropertyValue value;
    EXPECT_FALSE(value.HasValue());
    EXPECT_EQ(value.GetData(), nullptr);
    EXPECT_EQ(value.GetValue<int>(), nullptr);

    const int seven = 7;
    ASSERT_TRUE(value.Assign(&seven, GetTypeDescription<int>()));
    ASSERT_NE(value.GetValue<int>(), nullptr);
    EXPECT_EQ(*value.GetValue<int>(), 7);
    EXPECT_EQ(value.GetValue<float>(), nullptr);  // wrong type: null, no message

    // Larger than the inline storage: lives in a heap block, copies deeply.
    Matrix4 matrix;
    matrix.m[3][0] = 5.0f;
    ASSERT_GT(sizeof(Matrix4), PropertyValue::kInlineSize);
    ASSERT_TRUE(value.Assign(&matrix, GetTypeDescription<Matrix4>()));
    PropertyValue copy(value);
    ASSERT_NE(copy.GetValue<Matrix4>(), nullptr);
    EXPECT_NE(copy.GetData(), value.GetData());
    EXPECT_EQ(copy.GetValue<Matrix4>()->m[3][0], 5.0f);

    // A null value pointer gives the type's default; a null type empties.
    ASSERT_TRUE(value.Assign(nullptr, GetTypeDescription<String>()));
    ASSERT_NE(value.GetValue<String>(), nullptr);
    EXPECT_TRUE(value.GetValue<String>()->empty());
    EXPECT_TRUE(value.Assign(nullptr, nullptr));
    EXPECT_FALSE(value.HasValue());

    // Assigning the held value to itself keeps it.
    const String text("kept");
    value.Assign(&text, GetTypeDescription<String>());
    value.Assign(value.GetData(), value.GetType());
    EXPECT_EQ(*value.GetValue<String>(), "kept");

    { // Types marked kMetaClass_ScriptEnum read each other's values; others do not.
      MetaClassDescription marked;
      MetaClassDescription alsoMarked;
      marked.mClassSize = sizeof(int);
      marked.mpLifecycle = &MetaStandardLifecycle<int>::kTable;
      marked.AddFlags(kMetaClass_ScriptEnum);
      alsoMarked.AddFlags(kMetaClass_ScriptEnum);
      PropertyValue enumValue;
      ASSERT_TRUE(enumValue.Assign(&seven, &marked));
      EXPECT_EQ(enumValue.GetDataAs(&alsoMarked), enumValue.GetData());
      EXPECT_EQ(enumValue.GetDataAs(GetTypeDescription<int>()), nullptr);
      EXPECT_EQ(enumValue.GetDataAs(nullptr), nullptr); }
}

TEST_F(PropertySetTest, SetsAndGetsTypedValues) {
    PropertySet set;
    set.SetKeyValue(Symbol("count"), 42);
    set.SetKeyValue(Symbol("speed"), 2.5f);
    set.SetKeyValue(Symbol("visible"), true);
    set.SetKeyValue(Symbol("name"), String("Wilhelmina"));
    set.SetKeyValue(Symbol("style"), Symbol("walk"));
    set.SetKeyValue(Symbol("pos"), Vector3(1.0f, 2.0f, 3.0f));

    ASSERT_NE(set.GetKeyValue<int>(Symbol("count")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<int>(Symbol("count")), 42);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("speed")), 2.5f);
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("visible")));
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("name")), "Wilhelmina");
    EXPECT_EQ(*set.GetKeyValue<Symbol>(Symbol("style")), Symbol("walk"));
    const Vector3* pos = set.GetKeyValue<Vector3>(Symbol("pos"));
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->y, 2.0f);
    EXPECT_EQ(set.GetKeyValueType(Symbol("pos")), GetTypeDescription<Vector3>());
    EXPECT_EQ(set.GetNumKeys(false), 6);

    { // Wrong type: a clean null, the key untouched.
      EXPECT_EQ(set.GetKeyValue<float>(Symbol("count")), nullptr);
      EXPECT_EQ(set.GetKeyValue<String>(Symbol("pos")), nullptr);
      EXPECT_EQ(*set.GetKeyValue<int>(Symbol("count")), 42); }
    { // Absent key: null and false.
      EXPECT_EQ(set.GetKeyValue<int>(Symbol("missing")), nullptr);
      EXPECT_EQ(set.GetKeyValuePtr(Symbol("missing"), true), nullptr);
      EXPECT_EQ(set.GetKeyValueType(Symbol("missing")), nullptr);
      EXPECT_FALSE(set.HasKey(Symbol("missing"), true)); }
    { // A null type writes nothing.
      set.SetKeyValue(Symbol("untyped"), nullptr, nullptr, true);
      EXPECT_FALSE(set.HasKey(Symbol("untyped"), false)); }

    // Writing another type replaces value and type.
    set.SetKeyValue(Symbol("count"), String("many"));
    EXPECT_EQ(set.GetKeyValue<int>(Symbol("count")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("count")), "many");

    // Overwrite false keeps the existing value, but creates an absent key.
    set.SetKeyValue(Symbol("speed"), 9.0f, false);
    set.SetKeyValue(Symbol("fresh"), 9.0f, false);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("speed")), 2.5f);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("fresh")), 9.0f);
}

TEST_F(PropertySetTest, CreateAndEnsureKeys) {
    PropertySet set;
    int* value = static_cast<int*>(set.CreateKeyValue(Symbol("n"), GetTypeDescription<int>()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 0);
    *value = 5;
    set.EnsureKey(Symbol("n"), GetTypeDescription<int>());
    EXPECT_EQ(*set.GetKeyValue<int>(Symbol("n")), 5);
    // CreateKeyValue on a held key keeps the key and resets it to the type's default.
    set.CreateKeyValue(Symbol("n"), GetTypeDescription<String>());
    EXPECT_EQ(set.GetNumKeys(false), 1);
    ASSERT_NE(set.GetKeyValue<String>(Symbol("n")), nullptr);
    EXPECT_TRUE(set.GetKeyValue<String>(Symbol("n"))->empty());

    // A key created in a transient set is transient.
    PropertySet transient;
    transient.mPropertyFlags.Set(eTransient);
    PropertySet::KeyInfo* info = transient.GetOrCreateKeyInfo(Symbol("t"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->mFlags.Test(eKeyTransient));
    EXPECT_FALSE(info->mValue.HasValue());
    EXPECT_EQ(transient.GetKeyValuePtr(Symbol("t"), false), nullptr);  // valueless key
    EXPECT_EQ(transient.GetOrCreateKeyInfo(Symbol("t")), info);
}

TEST_F(PropertySetTest, RemovesKeys) {
    PropertySet set;
    set.SetKeyValue(Symbol("a"), 1);
    set.SetKeyValue(Symbol("b"), 2);
    EXPECT_TRUE(set.RemoveKey(Symbol("a")));
    EXPECT_FALSE(set.HasKey(Symbol("a"), true));
    EXPECT_EQ(set.GetNumKeys(false), 1);
    { // Absent key: false, nothing changes.
      EXPECT_FALSE(set.RemoveKey(Symbol("a")));
      EXPECT_EQ(set.GetNumKeys(false), 1); }

    // During the key's own callbacks the removal waits.
    PropertySet::KeyInfo* info = set.GetLocalKeyInfo(Symbol("b"));
    ASSERT_NE(info, nullptr);
    info->mFlags.Set(eKeyInCallback);
    EXPECT_TRUE(set.RemoveKey(Symbol("b")));
    EXPECT_TRUE(set.HasKey(Symbol("b"), false));
    EXPECT_TRUE(info->mFlags.Test(eKeyRemovePending));

    set.ClearKeys(true);
    EXPECT_EQ(set.GetNumKeys(false), 0);
    EXPECT_EQ(set.begin(), set.end());
}

TEST_F(PropertySetTest, IteratesKeysAscendingBySymbolValue) {
    PropertySet set;
    const char* names[] = {"zeta", "alpha", "mid", "omega", "beta", "k1", "k2", "k3", "k4", "k5"};
    for (const char* name : names)
        set.SetKeyValue(Symbol(name), 1);
    ASSERT_EQ(set.GetNumKeys(true), 10);
    uint64_t previous = 0;
    int count = 0;
    for (PropertySet::KeyInfo* info : set) {
        if (count > 0) {
            EXPECT_LT(previous, info->mKeyName.GetCRC());
        }
        previous = info->mKeyName.GetCRC();
        ++count;
    }
    EXPECT_EQ(count, 10);

    Set<Symbol> keys;
    set.GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 10u);
    EXPECT_TRUE(keys.contains(Symbol("omega")));
}

TEST_F(PropertySetTest, KeyLookupsFollowInsertionsAndRemovals) {
    // Raw symbol values: a run of small numbers (neighbouring slots) and random ones, added
    // and removed in a mixed order through several growths, checked against a plain map.
    std::mt19937_64 random(12);
    std::vector<uint64_t> pool;
    for (uint64_t i = 0; i < 150; ++i)
        pool.push_back(i);
    for (int i = 0; i < 150; ++i)
        pool.push_back(random());
    PropertySet set;
    std::map<uint64_t, int> expected;
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(set.GetKeyMapSize(), int(expected.size()));
        auto want = expected.begin();
        for (PropertySet::KeyInfo* info : set) {  // ascending by value, as the map
            ASSERT_EQ(info->mKeyName.GetCRC(), want->first);
            ++want;
        }
        for (uint64_t value : pool) {
            const int* found = set.GetKeyValue<int>(Symbol(value), false);
            auto it = expected.find(value);
            if (it == expected.end())
                ASSERT_EQ(found, nullptr) << value;
            else
                ASSERT_TRUE(found != nullptr && *found == it->second) << value;
        }
    };
    for (int step = 0; step < 1500; ++step) {
        const uint64_t value = pool[random() % pool.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(set.RemoveKey(Symbol(value)), expected.erase(value) == 1);
        } else {
            set.SetKeyValue(Symbol(value), step);
            expected[value] = step;
        }
        if (step % 100 == 99)
            check(step);
    }
    // Emptied and filled again, the set finds only the new keys.
    set.ClearKeys(true);
    expected.clear();
    check(-1);
    for (uint64_t i = 0; i < 40; ++i) {
        set.SetKeyValue(Symbol(pool[i * 7]), int(i));
        expected[pool[i * 7]] = int(i);
    }
    check(-2);
}

TEST_F(PropertySetTest, CopiesAndImports) {
    PropertySet source;
    source.mPropertyFlags.Set(eImmediateCallbacks | eRuntime);
    source.SetKeyValue(Symbol("a"), 1);
    source.SetKeyValue(Symbol("m"), Matrix4());

    PropertySet copy(source);
    EXPECT_TRUE(copy.mPropertyFlags.Test(eImmediateCallbacks));
    EXPECT_FALSE(copy.mPropertyFlags.Test(eRuntime));  // only the embedded and callback bits
    EXPECT_EQ(*copy.GetKeyValue<int>(Symbol("a")), 1);
    EXPECT_NE(copy.GetKeyValuePtr(Symbol("m"), false), source.GetKeyValuePtr(Symbol("m"), false));
    EXPECT_TRUE(copy.IsEqual(source));

    PropertySet assigned;
    assigned.SetKeyValue(Symbol("a"), 9);
    assigned.SetKeyValue(Symbol("own"), 3);
    assigned = source;  // overwrites the imported keys, keeps its own others
    EXPECT_EQ(*assigned.GetKeyValue<int>(Symbol("a")), 1);
    EXPECT_EQ(*assigned.GetKeyValue<int>(Symbol("own")), 3);

    PropertySet target;
    target.SetKeyValue(Symbol("a"), 5);
    target.ImportFrom(source, false, false, Handle<PropertySet>(), false);  // overwrite false keeps "a"
    EXPECT_EQ(*target.GetKeyValue<int>(Symbol("a")), 5);
    EXPECT_TRUE(target.HasKey(Symbol("m"), false));
    target.ImportFrom(source, false, false, Handle<PropertySet>(), true);
    EXPECT_EQ(*target.GetKeyValue<int>(Symbol("a")), 1);
    EXPECT_TRUE(target.HasAllKeysOf(source));
    EXPECT_FALSE(source.HasAllKeysOf(assigned));

    // A transient source contributes no own keys.
    PropertySet transient;
    transient.mPropertyFlags.Set(eTransient);
    transient.SetKeyValue(Symbol("t"), 1);
    PropertySet receiver;
    receiver.ImportFrom(transient, true, true, Handle<PropertySet>(), true);
    EXPECT_EQ(receiver.GetNumKeys(false), 0);
}

TEST_F(PropertySetTest, ComparesSets) {
    PropertySet a;
    PropertySet b;
    EXPECT_TRUE(a.IsEqual(b));
    a.SetKeyValue(Symbol("x"), 1);
    EXPECT_FALSE(a.IsEqual(b));  // key counts differ
    b.SetKeyValue(Symbol("x"), 2);
    EXPECT_FALSE(a.IsEqual(b));  // values differ
    b.SetKeyValue(Symbol("x"), 1.0f);
    EXPECT_FALSE(a.IsEqual(b));  // types differ
    b.SetKeyValue(Symbol("x"), 1);
    EXPECT_TRUE(a.IsEqual(b));
    b.RemoveKey(Symbol("x"));
    b.SetKeyValue(Symbol("y"), 1);
    EXPECT_FALSE(a.IsEqual(b));  // same count, other key

    // Through the type's equality operation, as generic code compares.
    b.RemoveKey(Symbol("y"));
    b.SetKeyValue(Symbol("x"), 1);
    EXPECT_TRUE(Meta_AreEqual(&a, &b, GetTypeDescription<PropertySet>()));
    EXPECT_STREQ(GetTypeDescription<PropertySet>()->mpExt, "prop");

    // A set can be a key's value.
    PropertySet outer;
    outer.SetKeyValue(Symbol("inner"), a);
    ASSERT_NE(outer.GetKeyValue<PropertySet>(Symbol("inner")), nullptr);
    EXPECT_EQ(*outer.GetKeyValue<PropertySet>(Symbol("inner"))->GetKeyValue<int>(Symbol("x")), 1);
}

TEST_F(PropertySetTest, ConformsKeysToReference) {
    PropertySet reference;
    reference.SetKeyValue(Symbol("n"), 3);
    reference.SetKeyValue(Symbol("f"), 1.5f);
    PropertySet set;
    set.SetKeyValue(Symbol("n"), 7);
    set.SetKeyValue(Symbol("f"), true);  // bool where the reference has float: converted
    EXPECT_TRUE(set.ConformKeysTo(reference));
    EXPECT_EQ(*set.GetKeyValue<int>(Symbol("n")), 7);
    ASSERT_NE(set.GetKeyValue<float>(Symbol("f")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("f")), 1.0f);
    EXPECT_FALSE(set.ConformKeysTo(reference));  // nothing left to write
}

// A stored number of another numeric type converts by value (towards zero, within the range);
// a value that does not convert keeps what was stored, with a console line naming its key.
TEST_F(PropertySetTest, ConformingConvertsNumbersByValueAndKeepsWhatDoesNotConvert) {
    PropertySet reference;
    reference.SetKeyValue(Symbol("volume"), 0.5f);
    reference.SetKeyValue(Symbol("count"), 1);
    reference.SetKeyValue(Symbol("low"), 1);
    reference.SetKeyValue(Symbol("unsigned"), 1u);
    reference.SetKeyValue(Symbol("huge"), 1.0f);
    reference.SetKeyValue(Symbol("name"), 1);
    PropertySet set;
    set.SetKeyValue(Symbol("volume"), 3);                  // int where the default is a float
    set.SetKeyValue(Symbol("count"), -2.75f);              // float where it is an int
    set.SetKeyValue(Symbol("low"), -1.0e20f);              // below the int range
    set.SetKeyValue(Symbol("unsigned"), -4);               // negative where it is unsigned
    set.SetKeyValue(Symbol("huge"), static_cast<double>(1.0e300));  // beyond the float range
    set.SetKeyValue(Symbol("name"), String("seven"));      // no number at all
    ConsoleCapture console;
    EXPECT_TRUE(set.ConformKeysTo(reference));
    ASSERT_NE(set.GetKeyValue<float>(Symbol("volume")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("volume")), 3.0f);
    ASSERT_NE(set.GetKeyValue<int>(Symbol("count")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<int>(Symbol("count")), -2);
    ASSERT_NE(set.GetKeyValue<int>(Symbol("low")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<int>(Symbol("low")), INT32_MIN);
    ASSERT_NE(set.GetKeyValue<unsigned int>(Symbol("unsigned")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<unsigned int>(Symbol("unsigned")), 0u);
    ASSERT_NE(set.GetKeyValue<float>(Symbol("huge")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("huge")), std::numeric_limits<float>::max());
    ASSERT_NE(set.GetKeyValue<String>(Symbol("name")), nullptr);
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("name")), String("seven"));
    // One line, for the one key that kept its value.
    EXPECT_EQ(console.CountContaining("keeps its value: it does not convert to int32"), 1);
    EXPECT_EQ(console.CountContaining("keeps its value"), 1);
}

TEST_F(PropertySetTest, TracksModificationsOfRuntimeSets) {
    PropertySet plain;
    plain.SetKeyValue(Symbol("a"), 1);
    EXPECT_FALSE(plain.IsModified());

    PropertySet* set = MakeRuntimeSet();
    EXPECT_FALSE(set->IsModified());

    struct Step { const char* mpWhat; void (*mpRun)(PropertySet&); bool mbModifies; };
    const Step steps[] = {
        {"new key", [](PropertySet& s) { s.SetKeyValue(Symbol("a"), 1); }, true},
        {"equal write", [](PropertySet& s) { s.SetKeyValue(Symbol("a"), 1); }, false},
        {"changed write", [](PropertySet& s) { s.SetKeyValue(Symbol("a"), 2); }, true},
        {"in-place change", [](PropertySet& s) { s.KeyValueModified(Symbol("a")); }, true},
        {"absent removal", [](PropertySet& s) { s.RemoveKey(Symbol("none")); }, false},
        {"removal", [](PropertySet& s) { s.RemoveKey(Symbol("a")); }, true},
        {"silent clear", [](PropertySet& s) { s.SetKeyValue(Symbol("b"), 1); s.ClearModified(); s.ClearKeys(true); }, false},
    };
    for (const Step& step : steps) {
        set->ClearModified();
        step.mpRun(*set);
        EXPECT_EQ(set->IsModified(), step.mbModifies) << step.mpWhat;
    }

    { // An unchanged write counts once the global switch asks for it.
      UnchangedKeysScope scope(true);
      set->SetKeyValue(Symbol("c"), 1);
      set->ClearModified();
      set->SetKeyValue(Symbol("c"), 1);
      EXPECT_TRUE(set->IsModified()); }

    // A container held by a key reports its own changes to the set.
    set->SetKeyValue(Symbol("list"), DCArray<int>());
    DCArray<int>* list = set->GetKeyValue<DCArray<int>>(Symbol("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetModifiedCallbacks().GetCount(), 1);
    set->ClearModified();
    list->ClearElements();
    list->NotifyModified();
    EXPECT_TRUE(set->IsModified());

    // Replacing the container's value, then the set, leaves nothing dangling (ASan checks).
    set->SetKeyValue(Symbol("list"), 5);
    EXPECT_EQ(*set->GetKeyValue<int>(Symbol("list")), 5);
    delete set;
}
