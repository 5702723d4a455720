/*
 * Checks the identifiers dialog objects carry: a counter that hands out integers, owners that keep
 * one of them, and owners of symbol-based or task identifiers. The counter tests set
 * miNextUniqueID by hand to reach the wrap point. The layout tests write an object, compare the
 * bytes of its main section, then read a fresh object from bytes built with ByteWriter. Those
 * tests call Meta_RegisterIntrinsicSerialize before their first write.
 */
#include <gtest/gtest.h>

#include <set>

#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/ids/TaskOwner.h"
#include "dialog/ids/UID.h"
#include "dialog/notes/DlgLineCollection.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "support/engine/LayoutTestSupport.h"

namespace uid_test {

using namespace layouttest;

// IsIDValid accepts numbers from 1 up to, but not including, the counter. After two advancing
// calls the counter stands at 3, so 1 is valid while 0 and 3 are not.
TEST(UIDGenerator, IssuesFromOneAndWrapsBeforeTheLargestInt) {
    UID::Generator generator;
    EXPECT_FALSE(generator.IsIDValid(1)) << "nothing issued yet";
    EXPECT_EQ(generator.GetNextUniqueID(false), 1);
    EXPECT_EQ(generator.GetNextUniqueID(false), 1) << "asking without advancing";
    EXPECT_EQ(generator.GetNextUniqueID(true), 1);
    EXPECT_EQ(generator.GetNextUniqueID(true), 2);
    EXPECT_TRUE(generator.IsIDValid(1));
    EXPECT_FALSE(generator.IsIDValid(0));
    EXPECT_FALSE(generator.IsIDValid(3)) << "the counter itself is not issued yet";
    EXPECT_EQ(UID::Generator::GetUnassignedID(), -1);

    // The largest int itself is not handed out: with the counter there, the next answer is 1. One
    // lower, 2147483646 is still issued and the wrap to 1 follows.
    generator.miNextUniqueID = 2147483647;  // as loaded from a stream
    EXPECT_EQ(generator.GetNextUniqueID(true), 1);
    EXPECT_EQ(generator.GetNextUniqueID(true), 2);
    generator.miNextUniqueID = 2147483646;
    EXPECT_EQ(generator.GetNextUniqueID(true), 2147483646);
    EXPECT_EQ(generator.GetNextUniqueID(true), 1);
    generator.Reset();
    EXPECT_EQ(generator.miNextUniqueID, 1);
}

TEST(UIDOwner, StartsUnassignedOrTakesTheNextIdentifier) {
    EXPECT_EQ(UID::Owner().miUniqueID, -1);
    UID::Generator generator;
    generator.miNextUniqueID = 17;
    const UID::Owner owner(generator);
    EXPECT_EQ(owner.miUniqueID, 17);
    EXPECT_EQ(generator.miNextUniqueID, 18);
}

// An owner's description resolves to the most derived object and its description (a dialog
// line seen as its owner part gives the line); a copy through it carries the source's id.
TEST(UIDOwner, DescriptionResolvesAndCopiesTheId) {
    MetaClassDescription* type = GetTypeDescription<UID::Owner>();
    DlgLine line;
    UID::Owner* part = &line;
    // Both variables are in and out arguments: they go in as the owner part with its description
    // and come back as the whole line with the DlgLine description.
    void* object = part;
    MetaClassDescription* resolved = type;
    type->ResolveConcrete(&object, &resolved);
    EXPECT_EQ(object, static_cast<void*>(&line));
    EXPECT_EQ(resolved, GetTypeDescription<DlgLine>());
    UID::Owner owner;
    owner.miUniqueID = 5;
    // Raw aligned storage, because the description constructs the copy in place. No destructor
    // runs for it by itself, so DestroyObject has to end its life.
    alignas(UID::Owner) unsigned char storage[sizeof(UID::Owner)];
    type->CopyConstructObject(storage, &owner);
    auto* copy = reinterpret_cast<UID::Owner*>(storage);
    EXPECT_EQ(copy->miUniqueID, 5);
    type->DestroyObject(copy);
}

TEST(UIDGeneratorLayout, CounterIsStoredAndContinues) {
    Meta_RegisterIntrinsicSerialize();
    UID::Generator generator;
    generator.miNextUniqueID = 17;
    const StreamImage image = WriteImage(generator);
    EXPECT_EQ(image.mMain, ByteWriter().I32(17).Get());
    UID::Generator read;
    ASSERT_EQ(ReadBytes(read, image.With(ByteWriter().I32(17).Get())), eMetaOp_Succeed);
    // The stored value is the next number to issue, not the last one issued, so a generator loaded
    // with 17 gives 17 first.
    EXPECT_EQ(read.GetNextUniqueID(true), 17);
    EXPECT_EQ(MemberNames(GetTypeDescription<UID::Owner>()), std::vector<String>{"miUniqueID"});
    EXPECT_EQ(GetTypeDescription<UID::Owner>()->mpFirstMember->mFlags, uint32_t(kMetaMember_Marker20));
}

TEST(DlgObjIDOwner, DefaultIsTheSentinelAndFreshIdentifiersDiffer) {
    const DlgObjIDOwner owner;
    EXPECT_EQ(owner.mDlgObjID.mID, Symbol("_*_**_TheEnd_**_*_"));
    EXPECT_EQ(owner.mDlgObjID.mID.GetCRC(), 0x988D0903F713877Bull);
    EXPECT_EQ(DlgObjIDOwner(DlgObjID(Symbol(uint64_t{5}))).GetID().mID.GetCRC(), 5u);

    // A set drops duplicates, so 200 entries remain only if every generated CRC differs.
    std::set<uint64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const DlgObjID fresh = GenerateDlgObjID();
        EXPECT_NE(fresh, DlgObjID());
        EXPECT_NE(fresh.mID, Symbol::EmptySymbol);
        seen.insert(fresh.mID.GetCRC());
    }
    EXPECT_EQ(seen.size(), 200u) << "regenerated objects must not collide in a dialog's indices";

    // Operation 31 gives the owner a fresh identifier.
    DlgObjIDOwner regenerated;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_RegenerateDlgObjIDs, &regenerated,
                                GetTypeDescription<DlgObjIDOwner>(), nullptr, nullptr),
              eMetaOp_Succeed);
    EXPECT_NE(regenerated.mDlgObjID, DlgObjID());
}

TEST(TaskOwner, OperationsAndLayout) {
    Meta_RegisterIntrinsicSerialize();
    TaskOwner owner;
    EXPECT_EQ(owner.mTaskID, 0u);
    EXPECT_FALSE(owner.HasTaskData());
    MetaClassDescription* type = GetTypeDescription<TaskOwner>();
    EXPECT_EQ(OperationIds(type), (std::vector<int32_t>{4, 74}));
    EXPECT_EQ(Meta_RunOperation(4, &owner, type, nullptr, nullptr), eMetaOp_Succeed);
    owner.mTaskID = 0xA1B2C3D4u;
    const StreamImage image = WriteImage(owner);
    // The identifier is stored as four plain bytes, with no block size in front.
    EXPECT_EQ(image.mMain, ByteWriter().U32(0xA1B2C3D4u).Get());
    TaskOwner read;
    ASSERT_EQ(ReadBytes(read, image.With(ByteWriter().U32(77).Get())), eMetaOp_Succeed);
    EXPECT_EQ(read.mTaskID, 77u);
    const TaskOwner copy(read);
    EXPECT_EQ(copy.mTaskID, 77u);
}

}  // namespace uid_test
