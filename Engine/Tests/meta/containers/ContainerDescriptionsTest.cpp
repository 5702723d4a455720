// The descriptions of container instances: names, sizes, flags, members, the operations in
// their registration order, and the lifecycle entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/callbacks/FunctionBase.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "core/math/numbers/TRange.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/registration/MetaRegistration.h"

namespace {

class ContainerDescriptions : public ::testing::Test {
protected:
    void SetUp() override { Meta_RegisterAllTypes(); }
};

// The operation ids in the order they were registered (the list runs from the last).
std::vector<int32_t> RegisteredOperations(const MetaClassDescription* desc) {
    std::vector<int32_t> ids;
    for (const MetaOperationEntry* entry = desc->mpFirstOperation; entry != nullptr; entry = entry->mpNext)
        ids.push_back(entry->mId);
    std::reverse(ids.begin(), ids.end());
    return ids;
}

struct ExpectedMember {
    const char* mpName;
    uint32_t mFlags;
    MetaClassDescription* mpType;
};

struct ExpectedDescription {
    const char* mpCleanName;
    MetaClassDescription* mpDesc;
    uint32_t mSize;
    uint32_t mFlags;  // besides the registered flag
    std::vector<ExpectedMember> mMembers;
    std::vector<int32_t> mOperations;
};

}  // namespace

TEST_F(ContainerDescriptions, EachKindIsDescribedAsStoredDataKnowsIt) {
    MetaClassDescription* base = GetTypeDescription<ContainerInterface>();
    MetaClassDescription* int32 = GetTypeDescription<int>();
    const ExpectedMember kBase{"Baseclass_ContainerInterface", kMetaMember_BaseClass, base};
    const ExpectedDescription kCases[] = {
        {"DCArray<int>", GetTypeDescription<DCArray<int>>(), sizeof(DCArray<int>), kMetaClass_Container,
         {kBase, {"mSize", 0, int32}, {"mCapacity", 0, int32}},
         {74, 75, 15, 9, 10, 23, 54}},
        {"DCArray<DCArray<String>>", GetTypeDescription<DCArray<DCArray<String>>>(), sizeof(DCArray<int>),
         kMetaClass_Container, {kBase, {"mSize", 0, int32}, {"mCapacity", 0, int32}}, {74, 75, 15, 9, 10, 23, 54}},
        {"Map<String,String,less<String>>", GetTypeDescription<Map<String, String>>(), sizeof(Map<String, String>),
         kMetaClass_Container, {kBase}, {74, 75, 15, 9}},
        {"Map<int,bool,less<int>>", GetTypeDescription<Map<int, bool>>(), sizeof(Map<int, bool>),
         kMetaClass_Container, {kBase}, {74, 75, 15, 9}},
        {"Set<String,less<String>>", GetTypeDescription<Set<String>>(), sizeof(Set<String>), kMetaClass_Container,
         {kBase}, {74, 75, 9}},
        {"List<Ptr<ContainerInterface>>", GetTypeDescription<List<Ptr<ContainerInterface>>>(),
         sizeof(List<Ptr<ContainerInterface>>), kMetaClass_Container, {kBase}, {74, 75, 9, 15}},
        {"Deque<int>", GetTypeDescription<Deque<int>>(), sizeof(Deque<int>), 0, {kBase}, {74, 75, 9}},
        {"SArray<int,3>", GetTypeDescription<SArray<int, 3>>(), 12, 0, {}, {74, 75}},
        {"SArray<TRange<float>,3>", GetTypeDescription<SArray<TRange<float>, 3>>(), 24, 0, {}, {74, 75}},
        {"DArray<int>", GetTypeDescription<DArray<int>>(), 16, 0, {{"mSize", 0, int32}, {"mCapacity", 0, int32}},
         {74, 75, 15, 9}},
        {"BitSetBase<2>", GetTypeDescription<BitSetBase<2>>(), 8, 0, {}, {74, 6}},
    };
    for (const ExpectedDescription& test : kCases) {
        const MetaClassDescription* desc = test.mpDesc;
        EXPECT_EQ(desc->GetCleanTypeName(), test.mpCleanName);
        EXPECT_EQ(desc->mHash, Symbol(test.mpCleanName)) << test.mpCleanName;
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(test.mpCleanName)), desc) << test.mpCleanName;
        EXPECT_EQ(desc->mClassSize, test.mSize) << test.mpCleanName;
        EXPECT_EQ(desc->GetFlags(), test.mFlags | kMetaClass_Registered) << test.mpCleanName;
        EXPECT_NE(desc->mpLifecycle, nullptr) << test.mpCleanName;
        EXPECT_EQ(RegisteredOperations(desc), test.mOperations) << test.mpCleanName;
        const MetaMemberRecord* member = desc->mpFirstMember;
        for (const ExpectedMember& expected : test.mMembers) {
            ASSERT_NE(member, nullptr) << test.mpCleanName;
            EXPECT_STREQ(member->mpName, expected.mpName);
            EXPECT_EQ(member->mFlags, expected.mFlags) << expected.mpName;
            EXPECT_EQ(member->mpMemberDesc, expected.mpType) << expected.mpName;
            EXPECT_EQ(member->mpHostClass, desc) << expected.mpName;
            member = member->mpNextMember;
        }
        EXPECT_EQ(member, nullptr) << test.mpCleanName;
    }

    // The size fields sit where the members say.
    DCArray<int> array;
    array.AddElement(4);
    const MetaMemberRecord* size = GetTypeDescription<DCArray<int>>()->FindMember("mSize");
    const MetaMemberRecord* capacity = GetTypeDescription<DCArray<int>>()->FindMember("mCapacity");
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&array) + size->mOffset), 1);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&array) + capacity->mOffset), 10);
    EXPECT_EQ(GetTypeDescription<DCArray<int>>()->mpFirstMember->mOffset, 0);
    DArray<int> plain;
    plain.AddElement(4);
    EXPECT_EQ(GetTypeDescription<DArray<int>>()->FindMember("mSize")->mOffset, 0);
    EXPECT_EQ(GetTypeDescription<DArray<int>>()->FindMember("mCapacity")->mOffset, 4);

    // Every Ptr element shares one description; containers report their own.
    EXPECT_EQ(List<Ptr<ContainerInterface>>().GetElementMetaClassDescription(), GetTypeDescription<Ptr<PtrBase>>());
    DCArray<int> reported;
    EXPECT_EQ(reported.GetMetaClassDescription(), GetTypeDescription<DCArray<int>>());
    EXPECT_TRUE((GetTypeDescription<Map<int, bool>>()->InheritsFrom(base)));
    EXPECT_FALSE((GetTypeDescription<SArray<int, 3>>()->InheritsFrom(base)));
}

// ---- Lifecycle ------------------------------------------------------------------------------

namespace {

// Records how often the modification callbacks ran.
class CallCounter : public FunctionBase {
public:
    explicit CallCounter(int* count) : mpCount(count) {}
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call(void*, MetaClassDescription*) override { ++*mpCount; }

private:
    int* mpCount;
};

template <class C>
class ContainerLifecycle : public ContainerDescriptions {};

using LifecycleKinds = ::testing::Types<DCArray<String>, Map<int, String>, Set<String>, List<String>, Deque<String>>;
TYPED_TEST_SUITE(ContainerLifecycle, LifecycleKinds);

// Three elements "text 0" .. "text 2" (keyed 0 .. 2 where the container is keyed).
template <class C>
void Fill(C& container) {
    for (int i = 0; i < 3; ++i) {
        const String value = String::Format("text %d, long enough for a heap buffer", i);
        container.InsertElement(i, &i, &value, nullptr);
    }
}

}  // namespace

TYPED_TEST(ContainerLifecycle, EntriesMakeCopyAndDestroyContainers) {
    MetaClassDescription* desc = GetTypeDescription<TypeParam>();

    void* created = desc->CreateObject();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<TypeParam*>(created)->GetNumElements(), 0);
    Fill(*static_cast<TypeParam*>(created));
    EXPECT_EQ(static_cast<TypeParam*>(created)->GetNumElements(), 3);
    desc->DeleteObject(created);
    desc->DeleteObject(nullptr);

    TypeParam source;
    Fill(source);
    int calls = 0;
    source.GetModifiedCallbacks().AddCallback(new CallCounter(&calls));

    alignas(TypeParam) unsigned char storage[sizeof(TypeParam)];
    desc->CopyConstructObject(storage, &source);
    auto* copy = reinterpret_cast<TypeParam*>(storage);
    ASSERT_EQ(copy->GetNumElements(), 3);
    EXPECT_EQ(*static_cast<String*>(copy->GetElement(2)), *static_cast<String*>(source.GetElement(2)));
    // The copy takes the elements only: its callbacks are its own.
    EXPECT_TRUE(copy->GetModifiedCallbacks().IsEmpty());
    copy->NotifyModified();
    EXPECT_EQ(calls, 0);
    desc->DestroyObject(copy);

    desc->ConstructObject(storage);
    EXPECT_EQ(reinterpret_cast<TypeParam*>(storage)->GetNumElements(), 0);
    desc->DestroyObject(storage);

    { // Null addresses are left alone.
        desc->ConstructObject(nullptr);
        desc->CopyConstructObject(nullptr, &source);
        desc->DestroyObject(nullptr);
    }
}

TEST_F(ContainerDescriptions, PlainTemplatesMakeZeroObjects) {
    using Ranges = SArray<TRange<float>, 3>;
    auto* ranges = static_cast<Ranges*>(GetTypeDescription<Ranges>()->CreateObject());
    ASSERT_NE(ranges, nullptr);
    for (const TRange<float>& range : *ranges)
        EXPECT_TRUE(range.min == 0.0f && range.max == 0.0f);
    GetTypeDescription<Ranges>()->DeleteObject(ranges);

    MetaClassDescription* bitsDesc = GetTypeDescription<BitSetBase<3>>();
    BitSetBase<3> bits;
    bits.mWords[1] = 0xFFu;
    bitsDesc->ConstructObject(&bits);
    EXPECT_TRUE(bits.IsEmpty());
    BitSetBase<3> source;
    source.Set(70);
    bitsDesc->CopyConstructObject(&bits, &source);
    EXPECT_TRUE(bits.IsSet(70));

    MetaClassDescription* arrayDesc = GetTypeDescription<DArray<int>>();
    auto* array = static_cast<DArray<int>*>(arrayDesc->CreateObject());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetCapacity(), 0);
    EXPECT_EQ(array->GetData(), nullptr);
    array->AddElement(3);
    DArray<int> copy;
    arrayDesc->DestroyObject(&copy);
    arrayDesc->CopyConstructObject(&copy, array);
    ASSERT_EQ(copy.GetSize(), 1);
    EXPECT_EQ(copy[0], 3);
    arrayDesc->DeleteObject(array);
}
