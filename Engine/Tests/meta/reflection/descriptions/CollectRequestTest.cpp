/*
 * Checks how a collect operation gathers the addresses of wanted objects inside a larger one. The
 * small structs are given hand-written descriptions, and Collect runs the operation over an object
 * with a CollectRequest that names the wanted type and receives the results. The walk follows the
 * described members, so what is found, and in which order, depends on the descriptors as much as
 * on the structs. The last test also fills a request directly, to watch its storage grow.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "meta/reflection/descriptions/CollectRequest.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/descriptions/TypeDescription.h"

namespace collecttest {
struct Wanted {
    int32_t mValue = 0;
};
// Adds nothing of its own, so the only way to a Wanted inside it is the base-class member its
// descriptor declares.
struct DerivedFromWanted : Wanted {};
// Wanted parts stand on both sides of a plain int and a derived part, so the results reveal both
// the order of the search and what it passes over.
struct Holder {
    Wanted mFirst;
    int32_t mCount = 0;
    DerivedFromWanted mDerived;
    Wanted mSecond;
};
// Twenty items are more than 16, so collecting them takes the result through two doublings, from 8
// to 16 to 32.
struct Many {
    Wanted mItems[20];
};
}  // namespace collecttest

KV_META_STRUCT_NAME(collecttest::Wanted)
KV_META_STRUCT_NAME(collecttest::DerivedFromWanted)
KV_META_STRUCT_NAME(collecttest::Holder)
KV_META_STRUCT_NAME(collecttest::Many)

template <>
struct MetaTypeDescriptor<collecttest::Wanted> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        MetaMemberList(desc).Add(sMembers[0], "mValue", offsetof(collecttest::Wanted, mValue),
                                 GetTypeDescription<int>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<collecttest::Wanted>(&Describe); }
};

template <>
struct MetaTypeDescriptor<collecttest::DerivedFromWanted> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[1];
        // This base-class record is what makes the Wanted part reachable; without it, a search for
        // Wanted with no flags would find nothing in mDerived.
        MetaMemberList(desc).Add(sMembers[0], "Baseclass_Wanted",
                                 MetaBaseClassOffset<collecttest::DerivedFromWanted, collecttest::Wanted>(),
                                 GetTypeDescription<collecttest::Wanted>(), kMetaMember_BaseClass);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<collecttest::DerivedFromWanted>(&Describe); }
};

template <>
struct MetaTypeDescriptor<collecttest::Holder> {
    static void Describe(MetaClassDescription* desc) {
        using collecttest::Holder;
        // The order of the Add calls is the order in which results are expected, so moving one
        // changes the indices checked in MembersAreSearchedInOrderAndBasePartsFound.
        static MetaMemberRecord sMembers[4];
        MetaMemberList members(desc);
        members.Add(sMembers[0], "mFirst", offsetof(Holder, mFirst), GetTypeDescription<collecttest::Wanted>());
        members.Add(sMembers[1], "mCount", offsetof(Holder, mCount), GetTypeDescription<int>());
        members.Add(sMembers[2], "mDerived", offsetof(Holder, mDerived),
                    GetTypeDescription<collecttest::DerivedFromWanted>());
        members.Add(sMembers[3], "mSecond", offsetof(Holder, mSecond), GetTypeDescription<collecttest::Wanted>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<collecttest::Holder>(&Describe); }
};

// An array member is described element by element ("mItems[0]", ...).
template <>
struct MetaTypeDescriptor<collecttest::Many> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sMembers[20];
        static const char* const kNames[20] = {
            "mItems[0]",  "mItems[1]",  "mItems[2]",  "mItems[3]",  "mItems[4]",  "mItems[5]",  "mItems[6]",
            "mItems[7]",  "mItems[8]",  "mItems[9]",  "mItems[10]", "mItems[11]", "mItems[12]", "mItems[13]",
            "mItems[14]", "mItems[15]", "mItems[16]", "mItems[17]", "mItems[18]", "mItems[19]"};
        MetaMemberList members(desc);
        // Item i lies i * sizeof(Wanted) bytes into the struct; with one int32 in Wanted that is 4
        // bytes each, so mItems[3] is at 12. Names, records and the array in Many must keep the
        // same length.
        for (int i = 0; i < 20; ++i)
            members.Add(sMembers[i], kNames[i], static_cast<int64_t>(i * sizeof(collecttest::Wanted)),
                        GetTypeDescription<collecttest::Wanted>());
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<collecttest::Many>(&Describe); }
};

namespace {

// The request travels as the operation's last argument and is filled in place. Success means only
// that the walk finished; whether something was found is told by the request's count.
int Collect(void* object, MetaClassDescription* desc, CollectRequest& request) {
    return Meta_RunOperation(eMetaOperation_CollectByType, object, desc, nullptr, &request);
}

}  // namespace

TEST(CollectRequest, WantedObjectsAreCollectedWithoutSearchingThem) {
    collecttest::Wanted wanted;
    CollectRequest request(GetTypeDescription<collecttest::Wanted>());
    EXPECT_EQ(Collect(&wanted, GetTypeDescription<collecttest::Wanted>(), request), eMetaOp_Succeed);
    // The object itself is the match, so the start of the walk is tested too, not just its
    // members. Asking past the last result gives null.
    ASSERT_EQ(request.GetCount(), 1);
    EXPECT_EQ(request.GetResult(0), &wanted);
    EXPECT_EQ(request.GetResult(1), nullptr);
}

TEST(CollectRequest, MembersAreSearchedInOrderAndBasePartsFound) {
    collecttest::Holder holder;
    MetaClassDescription* holderDesc = GetTypeDescription<collecttest::Holder>();
    {
        // Flags 0: the derived member is not collected as a whole, but its base part is found
        // through its base-class member, at its own address.
        CollectRequest request(GetTypeDescription<collecttest::Wanted>());
        EXPECT_EQ(Collect(&holder, holderDesc, request), eMetaOp_Succeed);
        ASSERT_EQ(request.GetCount(), 3);
        EXPECT_EQ(request.GetResult(0), &holder.mFirst);
        // The cast yields the address of the base part, which is what the request must hold,
        // whatever its offset in the derived object.
        EXPECT_EQ(request.GetResult(1), static_cast<collecttest::Wanted*>(&holder.mDerived));
        EXPECT_EQ(request.GetResult(2), &holder.mSecond);
    }
    {
        // Derived types allowed: the same parts, the derived one taken whole.
        CollectRequest request(GetTypeDescription<collecttest::Wanted>());
        request.SetFlags(CollectRequest::kCollectDerived);
        EXPECT_EQ(Collect(&holder, holderDesc, request), eMetaOp_Succeed);
        // Still three and not four: once the derived member is taken whole, its base part is not
        // collected a second time.
        EXPECT_EQ(request.GetCount(), 3);
    }
    {
        // Only the derived type itself.
        CollectRequest request(GetTypeDescription<collecttest::DerivedFromWanted>());
        EXPECT_EQ(Collect(&holder, holderDesc, request), eMetaOp_Succeed);
        // The search doesn't work the other way round: the two plain Wanted members are no match
        // when the derived type is asked for.
        ASSERT_EQ(request.GetCount(), 1);
        EXPECT_EQ(request.GetResult(0), &holder.mDerived);
    }
}

TEST(CollectRequest, NothingFoundInATypeWithoutMembers) {
    int32_t number = 3;
    CollectRequest request(GetTypeDescription<collecttest::Wanted>());
    EXPECT_EQ(Collect(&number, GetTypeDescription<int>(), request), eMetaOp_Succeed);
    EXPECT_EQ(request.GetCount(), 0);
    // No room is reserved until there is a first result, so a search without a match leaves the
    // capacity at 0.
    EXPECT_EQ(request.GetCapacity(), 0);
}

TEST(CollectRequest, ResultGrowsByEightThenDoubles) {
    collecttest::Many many;
    CollectRequest request(GetTypeDescription<collecttest::Wanted>());
    // The capacity expected after each append: the first makes room for 8, the ninth (index 8)
    // doubles it to 16 and the seventeenth (index 16) to 32.
    const int32_t expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    for (int32_t i = 0; i < 17; ++i) {
        ASSERT_TRUE(request.Append(&many.mItems[i]));
        EXPECT_EQ(request.GetCapacity(), expected[i]) << i;
    }
    CollectRequest all(GetTypeDescription<collecttest::Wanted>());
    EXPECT_EQ(Collect(&many, GetTypeDescription<collecttest::Many>(), all), eMetaOp_Succeed);
    ASSERT_EQ(all.GetCount(), 20);
    EXPECT_EQ(all.GetCapacity(), 32);
    // Checking each address in order also shows that results stored before a growth are kept in
    // place when the capacity rises.
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(all.GetResult(i), &many.mItems[i]);
}
