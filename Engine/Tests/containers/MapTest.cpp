#include <gtest/gtest.h>

#include "ContainerTestTypes.h"
#include "support/engine/ConsoleCapture.h"
#include "containers/Map.h"
#include "core/base/MetaOperationHook.h"
#include "containers/Set.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

namespace {

// ToString of String keys copies the text, as the meta layer's does.
int StringKeyRunner(int32_t operationId, void* object, MetaClassDescription* type, MetaMemberRecord*, void* userData) {
    if (operationId != eContainerOp_ToString || type != FakeDescription<String>())
        return 0;
    *static_cast<String*>(userData) = *static_cast<const String*>(object);
    return 1;
}

class StringKeyMeta {
public:
    StringKeyMeta() { MetaOperationHook::Install(&StringKeyRunner); }
    ~StringKeyMeta() { MetaOperationHook::Install(nullptr); }

private:
    ScopedFakeDescription<String> mString;
};

}  // namespace

TEST(Map, PlacesValuesByKeyIgnoringPositions) {
    StringKeyMeta meta;
    Map<String, String> map;
    { // New: nothing anywhere.
        EXPECT_EQ(map.GetNumElements(), 0);
        EXPECT_EQ(map.GetElement(0), nullptr);
        EXPECT_EQ(map.GetElementName(0), "");
    }
    const String b("b"), a("a"), x("x"), y("y"), z("z");
    map.SetElement(7, &b, &x, nullptr);
    map.SetElement(0, &a, &y, nullptr);
    ASSERT_EQ(map.GetNumElements(), 2);
    EXPECT_EQ(map.GetElementName(0), "a");
    EXPECT_EQ(map.GetElementName(1), "b");
    EXPECT_EQ(map.GetElementName(2), "");
    EXPECT_EQ(*static_cast<String*>(map.GetElement(1)), "x");
    EXPECT_EQ(*static_cast<String*>(map.GetElement(-4)), "y");  // 0 or less: the first
    EXPECT_EQ(*static_cast<String*>(map.GetKey(1)), "b");
    EXPECT_EQ(map.GetKey(2), nullptr);
    { // An existing key is replaced in place.
        map.InsertElement(0, &b, &z, nullptr);
        EXPECT_EQ(map.GetNumElements(), 2);
        EXPECT_EQ(*static_cast<String*>(map.GetElement(1)), "z");
    }
    { // A null value stores the default.
        map.SetElement(0, &a, nullptr, nullptr);
        EXPECT_EQ(*map.FindValue(a), "");
    }
    { // Without a key: refused and reported, nothing changes.
        ConsoleCapture console;
        map.SetElement(3, nullptr, &x, nullptr);
        map.InsertElement(0, nullptr, nullptr, nullptr);
        EXPECT_EQ(map.GetNumElements(), 2);
        EXPECT_TRUE(console.Contains("Map element 3 set without a key"));
    }
    EXPECT_EQ(map.FindValue(String("c")), nullptr);
}

TEST(Map, RemoveElement) {
    Map<int, String> map;
    for (int key : {3, 1, 2})
        map[key] = String(key * 10);
    map.RemoveElement(-1);
    map.RemoveElement(3);
    EXPECT_EQ(map.GetNumElements(), 3);
    map.RemoveElement(0);
    EXPECT_EQ(map.GetNumElements(), 2);
    EXPECT_EQ(map.begin()->first, 2);
    map.RemoveElement(1);
    EXPECT_EQ(map.begin()->first, 2);
    EXPECT_EQ(map.size(), 1u);
}

TEST(Map, KeyNames) {
    { // Untyped pointer keys have no name, even with the meta layer.
        StringKeyMeta meta;
        Map<void*, int> map;
        int object = 0;
        map[&object] = 1;
        EXPECT_EQ(map.GetElementName(0), "");
    }
    { // A key type without a description (no meta layer) gives empty names.
        Map<String, int> map;
        map[String("k")] = 1;
        EXPECT_EQ(map.GetElementName(0), "");
    }
}

TEST(Map, KeyOrders) {
    { // Case-insensitive keys: one entry, under the first spelling, with the last value.
        Map<String, int, StringCompareCaseInsensitive> map;
        const String bob("Bob"), upper("BOB");
        const int one = 1, two = 2;
        map.SetElement(0, &bob, &one, nullptr);
        map.SetElement(0, &upper, &two, nullptr);
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.begin()->first, "Bob");
        EXPECT_EQ(map.begin()->second, 2);
    }
    { // Byte-wise keys: two entries, upper case first.
        Map<String, int> map;
        map[String("Bob")] = 1;
        map[String("BOB")] = 2;
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map.begin()->first, "BOB");
    }
    { // Symbols order by their 64-bit value as an unsigned number.
        Set<Symbol> set;
        set.insert(Symbol(uint64_t(0x8000000000000000ull)));
        set.insert(Symbol(uint64_t(1)));
        EXPECT_EQ(static_cast<Symbol*>(set.GetElement(0))->GetCRC(), 1u);
        set.InsertElement(0, nullptr, nullptr, nullptr);  // the default: the empty Symbol
        EXPECT_TRUE(static_cast<Symbol*>(set.GetElement(0))->IsEmpty());
    }
}

TEST(Set, InsertsByOrderAndNeverReplaces) {
    Set<Counted> set;
    const Counted seven(7), three(3);
    set.InsertElement(5, nullptr, &seven, nullptr);
    set.InsertElement(0, nullptr, &three, nullptr);
    set.InsertElement(0, nullptr, &seven, nullptr);  // already there
    ASSERT_EQ(set.GetNumElements(), 2);
    EXPECT_EQ(static_cast<Counted*>(set.GetElement(0))->mValue, 3);
    EXPECT_EQ(set.GetElementName(1), "1");
    set.SetElement(0, nullptr, &seven, nullptr);  // does nothing
    EXPECT_EQ(static_cast<Counted*>(set.GetElement(0))->mValue, 3);
    set.RemoveElement(-1);
    set.RemoveElement(2);
    EXPECT_EQ(set.GetNumElements(), 2);
    set.RemoveElement(0);
    EXPECT_EQ(static_cast<Counted*>(set.GetElement(0))->mValue, 7);
    set.ClearElements();
    EXPECT_EQ(Counted::sLive, 2);  // the two locals
}
