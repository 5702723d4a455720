/*
 * Pins down the stored bytes of the dialog preload data and how that data behaves in memory. Small
 * helpers build the expected bytes from nested length-prefixed blocks, and the tests compare them
 * with what the engine writes or feed them to its reader. For reading, an image written from an
 * existing object supplies everything around the main section, and only that section is swapped
 * for handmade bytes. A change to the order of members or to which values get a block therefore
 * fails here. The remaining tests cover comparison, deep copies and containers of identifiers.
 */
#include <gtest/gtest.h>

#include "containers/Set.h"
#include "dialog/ids/DlgObjIDOwner.h"
#include "dialog/preload/DialogPreloadTypes.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/SetDescription.h"
#include "support/engine/LayoutTestSupport.h"

namespace dialog_preload_data_test {

using namespace layouttest;
using PreloadPackage::RuntimeDataDialog;
using Info = RuntimeDataDialog::DialogResourceInfo;

// The stored length includes its own four bytes: a body of 8 bytes gets the length 12, and an
// empty body would get 4.
Bytes PreloadBlock(const Bytes& body) {
    return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get();
}

// A stored DlgObjID: its block around the Symbol.
Bytes StoredID(uint64_t symbol) { return PreloadBlock(ByteWriter().U64(symbol).Get()); }

// A stored resource: key (name, type CRC) and times, with no further scenes.
Bytes StoredResource(uint64_t name, uint64_t typeCrc, float earliest, float latest) {
    // Comes to 40 bytes. The key is 4 + 8 + 8 = 20, and the times are 4 for the length, 8 for the
    // two floats and 8 for the scene set, which has a block of its own around its zero count.
    return ByteWriter()
        .Append(PreloadBlock(ByteWriter().U64(name).U64(typeCrc).Get()))
        .Append(PreloadBlock(ByteWriter().F32(earliest).F32(latest).Append(PreloadBlock(ByteWriter().I32(0).Get())).Get()))
        .Get();
}

// The counterpart in memory of StoredResource. The type is the same for each entry and the scene
// set stays empty, so two results differ only by the name and times passed in.
Info MakeInfo(uint64_t name, float earliest, float latest) {
    Info info;
    info.mResourceKey.mResourceName = Symbol(name);
    info.mResourceKey.mMetaClassDescriptionCrc = 0xC0FFEE;
    info.mResourceSeenTimes.mfEarliest = earliest;
    info.mResourceSeenTimes.mfLatest = latest;
    return info;
}

class DialogPreloadDataTest : public StoredLayoutTest {};

TEST_F(DialogPreloadDataTest, AnEmptyObjectIsTwoZeroCounts) {
    RuntimeDataDialog empty;
    const StreamImage image = WriteImage(empty);
    // Each empty list is a block of length 8 around the count 0, which makes 16 bytes in all.
    const Bytes expected = ByteWriter()
                               .Append(PreloadBlock(ByteWriter().I32(0).Get()))
                               .Append(PreloadBlock(ByteWriter().I32(0).Get()))
                               .Get();
    EXPECT_EQ(image.mMain, expected);
    // The list is exact and in stored order. The object's mName is not among the described
    // members, so it does not reach the stream.
    EXPECT_EQ(MemberNames(GetTypeDescription<RuntimeDataDialog>()),
              (std::vector<String>{"mDialogResourceVectors", "mStartNodeOffsets"}));
    EXPECT_STREQ(GetTypeDescription<RuntimeDataDialog>()->mpExt, "preloadpackagertd");
    EXPECT_EQ(MemberNames(GetTypeDescription<PreloadPackage::StartNodeOffset>()),
              (std::vector<String>{"mStartNodeChain", "fStartTimeSeconds", "mfMinDurationToPreload"}));
    // Declared without braces, so the zeros must come from the type's own initialisation.
    const PreloadPackage::ResourceSeenTimes times;
    EXPECT_EQ(times.mfEarliest, 0.0f);
    EXPECT_EQ(times.mfLatest, 0.0f);
}

TEST_F(DialogPreloadDataTest, HandWrittenDataReadsAndUnsortedListsAreSorted) {
    RuntimeDataDialog empty;
    // Written only for what surrounds the main section; With puts the handmade bytes in its place.
    const StreamImage image = WriteImage(empty);
    // The entries are stored with earliest times 4, 1, 4, so the reader has to reorder them, and
    // the two equal times show whether the sort is stable.
    const Bytes chain = ByteWriter()
                            .Append(StoredID(0xA1))  // mID
                            .Append(PreloadBlock(ByteWriter()
                                                     .I32(3)
                                                     .Append(StoredResource(0x10, 0xC1, 4.0f, 6.0f))
                                                     .Append(StoredResource(0x11, 0xC1, 1.0f, 2.0f))
                                                     .Append(StoredResource(0x12, 0xC2, 4.0f, 5.0f))
                                                     .Get()))
                            .Get();
    // The offset refers to the resource list by its identifier, 0xA1, and not by position. Unlike
    // the list element around it, the offset has a block of its own.
    const Bytes start = ByteWriter()
                            .Append(StoredID(0xB2))
                            .Append(PreloadBlock(ByteWriter().Append(StoredID(0xA1)).F32(2.5f).F32(1.25f).Get()))
                            .Get();
    // Each list is a block holding a count and then its elements, which follow without a block
    // around each.
    const Bytes main = ByteWriter()
                           .Append(PreloadBlock(ByteWriter().I32(1).Append(chain).Get()))
                           .Append(PreloadBlock(ByteWriter().I32(1).Append(start).Get()))
                           .Get();
    RuntimeDataDialog read;
    ASSERT_EQ(ReadBytes(read, image.With(main)), eMetaOp_Succeed);
    const auto* list = read.FindResourceVector(DlgObjID(Symbol(uint64_t{0xA1})));
    // The lookup goes by the identifier stored in front of the list, so the index of the element
    // plays no part.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->mVector.GetSize(), 3);
    // In mfEarliest order, equal times in their stored order.
    EXPECT_EQ(list->mVector[0].mResourceKey.mResourceName, Symbol(uint64_t{0x11}));
    // 0x10 is last seen at 6 and 0x12 at 5, yet 0x10 stays in front, so the latest time does not
    // break the tie.
    EXPECT_EQ(list->mVector[1].mResourceKey.mResourceName, Symbol(uint64_t{0x10}));
    EXPECT_EQ(list->mVector[2].mResourceKey.mResourceName, Symbol(uint64_t{0x12}));
    EXPECT_EQ(list->mVector[2].mResourceKey.mMetaClassDescriptionCrc, 0xC2u);
    // The search relies on the sorted order. With earliest times 1, 4, 4, asking from 3 gives
    // index 1, and asking from 9 gives 3, the size of the list, which stands for no match.
    EXPECT_EQ(RuntimeDataDialog::FindFirstSeenFrom(list->mVector, 3.0f), 1);
    EXPECT_EQ(RuntimeDataDialog::FindFirstSeenFrom(list->mVector, 9.0f), 3);
    // 0xB2 exists only among the start offsets. The two lists are searched separately, and a
    // missing identifier gives null.
    EXPECT_EQ(read.FindResourceVector(DlgObjID(Symbol(uint64_t{0xB2}))), nullptr);
    const auto* offset = read.FindStartNodeOffset(DlgObjID(Symbol(uint64_t{0xB2})));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->mOffset.mStartNodeChain, DlgObjID(Symbol(uint64_t{0xA1})));
    EXPECT_EQ(offset->mOffset.fStartTimeSeconds, 2.5f);
    EXPECT_EQ(offset->mOffset.mfMinDurationToPreload, 1.25f);

    // Written back: the sorted order, the same bytes otherwise.
    const StreamImage again = WriteImage(read);
    RuntimeDataDialog reread;
    ASSERT_EQ(ReadBytes(reread, again.With(again.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(MetaEqual(reread, read));

    // Truncated anywhere, or a count beyond the bytes left: refused, no crash.
    for (size_t cut = 0; cut < main.size(); cut += 7) {
        RuntimeDataDialog damaged;
        EXPECT_NE(ReadBytes(damaged, image.With(Bytes(main.begin(), main.begin() + cut))), eMetaOp_Succeed) << cut;
    }
    // The block is well formed with length 8, but it claims 1,073,741,824 elements and holds none.
    // The list must stay empty, so its size may not be taken from the count before elements are
    // read.
    const Bytes huge = ByteWriter().Append(PreloadBlock(ByteWriter().I32(0x40000000).Get())).Get();
    RuntimeDataDialog damaged;
    EXPECT_NE(ReadBytes(damaged, image.With(huge)), eMetaOp_Succeed);
    EXPECT_EQ(damaged.mDialogResourceVectors.GetSize(), 0);
}

TEST_F(DialogPreloadDataTest, ResourceListsCompareInOrderAndCopyWhole) {
    // The same two entries in opposite order. A list on its own is not sorted when it is compared,
    // so position counts and the two are unequal.
    DCArray<Info> forward, backward;
    forward.AddElement(MakeInfo(1, 1.0f, 2.0f));
    forward.AddElement(MakeInfo(2, 3.0f, 4.0f));
    backward.AddElement(MakeInfo(2, 3.0f, 4.0f));
    backward.AddElement(MakeInfo(1, 1.0f, 2.0f));
    EXPECT_FALSE(MetaEqual(forward, backward));
    DCArray<Info> copy(forward);
    EXPECT_TRUE(MetaEqual(forward, copy));

    RuntimeDataDialog data;
    RuntimeDataDialog::DlgObjIdAndResourceVector chain;
    chain.mID = DlgObjID(Symbol("chain"));
    chain.mVector = forward;
    // The scene goes into the chain's own list after the assignment, so it also travels through
    // the copies made below.
    chain.mVector[0].mResourceSeenTimes.mAdditionalScenes.insert(Symbol("street"));
    data.mDialogResourceVectors.AddElement(chain);
    // As the name is not a described member, a copy that went through the described members alone
    // would lose it.
    data.mName = "intro.dlog.preloadpackagertd";
    RuntimeDataDialog dataCopy(data);
    // Changes the copy two lists deep, from 4 to 9. If any level shared its storage, the original
    // would show 9 as well.
    dataCopy.mDialogResourceVectors[0].mVector[1].mResourceSeenTimes.mfLatest = 9.0f;
    EXPECT_EQ(data.mDialogResourceVectors[0].mVector[1].mResourceSeenTimes.mfLatest, 4.0f) << "a deep copy";
    EXPECT_EQ(dataCopy.mDialogResourceVectors[0].mVector[0].mResourceSeenTimes.mAdditionalScenes.size(), 1u);
    EXPECT_EQ(dataCopy.mName, data.mName);
}

TEST_F(DialogPreloadDataTest, IdentifierContainersInsertAndReadAsTheirKind) {
    DCArray<DlgObjID> ids;
    for (const char* name : {"a", "b", "c"})
        ids.AddElement(DlgObjID(Symbol(name)));
    const DlgObjID first(Symbol("first"));
    // Through this interface elements are passed as untyped pointers with a type description, the
    // way generic code handles a container it does not know.
    ContainerInterface& array = ids;
    // Index 0 pushes the others back: first, a, b, c.
    array.InsertElement(0, nullptr, &first, GetTypeDescription<DlgObjID>());
    ASSERT_EQ(ids.GetSize(), 4);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], DlgObjID(Symbol("a")));
    EXPECT_EQ(ids[3], DlgObjID(Symbol("c")));
    // A null value asks for a default element at index 2, which gives first, a, the default, b, c.
    // Removing index 0 then brings "a" to the front.
    array.InsertElement(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(ids[2], DlgObjID()) << "a default element is the sentinel";
    array.RemoveElement(0);
    EXPECT_EQ(ids[0], DlgObjID(Symbol("a")));

    // A set read with repeated identifiers holds each once.
    Set<DlgObjID> set;
    set.insert(DlgObjID(Symbol("x")));
    const StreamImage image = WriteImage(set);
    // Elements carry no block of their own: a count, then the Symbols.
    EXPECT_EQ(image.mMain, ByteWriter().I32(1).U64(Symbol("x").GetCRC()).Get());
    // The count says three while there are two different identifiers. The repeated x is dropped
    // without an error, so the size after reading can be smaller than the stored count.
    const Bytes repeated = ByteWriter()
                               .I32(3)
                               .U64(Symbol("x").GetCRC())
                               .U64(Symbol("y").GetCRC())
                               .U64(Symbol("x").GetCRC())
                               .Get();
    Set<DlgObjID> read;
    const int answer = ReadBytes(read, image.With(repeated));
    EXPECT_EQ(answer, eMetaOp_Succeed);
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read.count(DlgObjID(Symbol("x"))), 1u);
}

}  // namespace dialog_preload_data_test
