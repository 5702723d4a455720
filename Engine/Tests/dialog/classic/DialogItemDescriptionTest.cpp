// The descriptions of classic dialog items and their shared part: the member records and
// operations, the abstract lifecycle of the shared part, the playback-mode wrapper's names, the
// notes' map, and one item's stored bytes written by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/List.h"
#include "containers/Map.h"
#include "core/base/MetaOperationHook.h"
#include "dialog/classic/DialogItem.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/notes/NoteCollection.h"
#include "meta/reflection/values/IntrinsicText.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "render/mesh/texture/K3Texture.h"
#include "support/engine/LayoutTestSupport.h"
#include "animation/chores/Chore.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace dialog_item_description_test {

using namespace layouttest;

// One expected member record. The flags are compared as an exact value, so an extra flag fails as
// well as a missing one.
struct MemberRow {
    const char* mpName;
    MetaClassDescription* mpType;
    uint32_t mFlags;
};

// Follows the linked member records from the first to the null end, so the result is in
// registration order.
std::vector<std::string> MemberNames(const MetaClassDescription* type) {
    std::vector<std::string> names;
    for (const MetaMemberRecord* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

// Walks the rows and the linked records side by side, so order counts as well as content. A list
// that ends early stops the helper at the null check, before the record is read.
void ExpectMembers(const MetaClassDescription* type, const std::vector<MemberRow>& rows) {
    const MetaMemberRecord* member = type->mpFirstMember;
    for (const MemberRow& row : rows) {
        SCOPED_TRACE(row.mpName);
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, row.mpName);
        EXPECT_EQ(member->mpMemberDesc, row.mpType);
        EXPECT_EQ(member->mFlags, row.mFlags);
        member = member->mpNextMember;
    }
    // After the last row the record list must be at its end too; a member that is registered but
    // not listed in the rows fails here.
    EXPECT_EQ(member, nullptr);
}

TEST(DialogItemDescription, MembersAndOperationsFollowTheStoredOrder) {
    MetaClassDescription* item = GetTypeDescription<DialogItem>();
    MetaClassDescription* base = GetTypeDescription<DialogBase>();
    MetaClassDescription* text = GetTypeDescription<String>();
    MetaClassDescription* b = GetTypeDescription<bool>();
    MetaClassDescription* i32 = GetTypeDescription<int32_t>();
    ExpectMembers(base, {{"mDialogElemType", i32, 0x40},
                         {"mUID", GetTypeDescription<uint32_t>(), 0},
                         {"mhBackgroundChore", GetTypeDescription<Handle<Chore>>(), 0},
                         {"mbHasStyleGuides", b, 0},
                         {"mDependentVisBranch", text, 0},
                         {"mDescriptiveName", text, 0},
                         {"mFlags", GetTypeDescription<Flags>(), 0},
                         {"mTaskID", GetTypeDescription<uint32_t>(), 0}});
    // The shared part appears as the first member record of the item, under a base class name, and
    // its own members are not repeated in this list.
    ExpectMembers(item, {{"Baseclass_DialogBase", base, 0x10},
                         {"mExchanges", GetTypeDescription<DArray<int>>(), 0},
                         {"mName", text, 0},
                         {"mDispTextProxy", GetTypeDescription<LanguageResourceProxy>(), 0},
                         {"mPlaybackMode", GetTypeDescription<DialogItem::EnumPlaybackMode>(), 0},
                         {"mEnterScript", text, 0},
                         {"mExitScript", text, 0},
                         {"mExitTrigger", i32, 0},
                         {"mBranchLink", text, 0},
                         {"mbSpoken", b, 0},
                         {"mbFallbackModeOn", b, 0},
                         {"mFallbackInput", i32, 0},
                         {"mbResetCurExchangeOnBranchReEntry", b, 0},
                         {"mbAllowAutoActing", b, 0},
                         {"mbCutscene", b, 0},
                         {"mhTexture", GetTypeDescription<Handle<K3Texture>>(), 0},
                         {"mUserData", GetTypeDescription<Symbol>(), 0}});
    for (int op : {eMetaOperation_DeclareSupport, eMetaOperation_Serialize, eMetaOperation_CollectByType})
        EXPECT_NE(item->FindOperation(op), nullptr) << op;
    for (int op : {eMetaOperation_Serialize, eMetaOperation_SerializeFinish})
        EXPECT_NE(base->FindOperation(op), nullptr) << op;
    // A default item, owned by no resource, must be able to answer the support question.
    DialogItem loose;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_DeclareSupport, &loose, item, nullptr, nullptr), eMetaOp_Succeed);
}

// The shared part makes nothing; an element seen through it resolves to its own kind.
TEST(DialogItemDescription, TheSharedPartIsAbstractAndResolvesToTheItem) {
    MetaClassDescription* base = GetTypeDescription<DialogBase>();
    ASSERT_NE(base->mpLifecycle, nullptr);
    // The shared part has a lifecycle, but its create function returns null, so a caller going
    // through it must be ready for no object.
    EXPECT_EQ(base->mpLifecycle->mpCreate(), nullptr);
    DialogItem item;
    item.mName = "Ask";
    // Both calls are given a live item on purpose. Were either to do real work, the name set above
    // would be lost, and the item's own destructor would later run on a destroyed object.
    base->mpLifecycle->mpConstruct(&item);
    base->mpLifecycle->mpDestroy(&item);
    EXPECT_EQ(item.mName, String("Ask"));  // neither touched it
    for (MetaClassDescription* seenAs : {base, GetTypeDescription<DialogItem>()}) {
        // Object and type are both passed by address and may be rewritten. The pointer starts out
        // as the shared part, the type as whichever description the element is seen through, and
        // both must end at the item itself.
        void* object = static_cast<DialogBase*>(&item);
        MetaClassDescription* type = seenAs;
        ASSERT_NE(seenAs->mpLifecycle->mpResolveConcrete, nullptr);
        seenAs->mpLifecycle->mpResolveConcrete(&object, &type);
        EXPECT_EQ(type, GetTypeDescription<DialogItem>());
        EXPECT_EQ(object, &item);
    }
}

// The element kinds are made only by their resource: their descriptions make nothing but
// resolve an element to its own kind; lines and the resource itself are made through theirs.
TEST(DialogItemDescription, OnlyLinesAndTheResourceAreMadeThroughTheirDescriptions) {
    const struct {
        MetaClassDescription* mpType;
        bool mbMakes;
    } kinds[] = {
        {GetTypeDescription<DialogDialog>(), false},   {GetTypeDescription<DialogBranch>(), false},
        {GetTypeDescription<DialogItem>(), false},     {GetTypeDescription<DialogExchange>(), false},
        {GetTypeDescription<DialogText>(), false},     {GetTypeDescription<DialogLine>(), true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.mpType->mpTypeInfoName);
        ASSERT_NE(kind.mpType->mpLifecycle, nullptr);
        void* made = kind.mpType->mpLifecycle->mpCreate();
        EXPECT_EQ(made != nullptr, kind.mbMakes);
        // Called for every kind, so for those that make nothing it receives the null pointer from
        // above.
        kind.mpType->DeleteObject(made);
        EXPECT_NE(kind.mpType->mpLifecycle->mpResolveConcrete, nullptr);
    }
    MetaClassDescription* resource = GetTypeDescription<DialogResource>();
    void* made = resource->mpLifecycle->mpCreate();
    ASSERT_NE(made, nullptr);
    resource->DeleteObject(made);
    ASSERT_NE(resource->mpLifecycle->mpCopyConstruct, nullptr);
    // Raw storage with the right size and alignment, because the copy function constructs in place
    // and allocates no object of its own. No destructor runs for it by itself, hence the explicit
    // mpDestroy at the end.
    alignas(DialogResource) unsigned char storage[sizeof(DialogResource)];
    DialogResource source;
    // A value other than the starting 1, so that a copied counter (7) can be told from that of a
    // fresh resource (1).
    source.miNextItemID = 7;
    resource->mpLifecycle->mpCopyConstruct(storage, &source);
    auto* copy = reinterpret_cast<DialogResource*>(storage);
    EXPECT_EQ(copy->miNextItemID, 1);  // a copy through the description is a new empty resource
    resource->mpLifecycle->mpDestroy(copy);
}

// The operations each kind registers, and the resource's members: its element maps are
// described, but left out of the member-wise serialisation.
TEST(DialogItemDescription, KindsRegisterTheirOperationsAndTheResourceDescribesItsMaps) {
    const struct {
        MetaClassDescription* mpType;
        std::vector<int> mOperations;
    } kinds[] = {
        {GetTypeDescription<DialogBranch>(),
         {eMetaOperation_DeclareSupport, eMetaOperation_Serialize, eMetaOperation_CollectByType}},
        {GetTypeDescription<DialogItem>(),
         {eMetaOperation_DeclareSupport, eMetaOperation_Serialize, eMetaOperation_CollectByType}},
        {GetTypeDescription<DialogExchange>(),
         {eMetaOperation_DeclareSupport, eMetaOperation_Serialize, eMetaOperation_CollectByType}},
        {GetTypeDescription<DialogLine>(), {eMetaOperation_Serialize}},
        {GetTypeDescription<DialogText>(), {eMetaOperation_DeclareSupport}},
    };
    // Only the presence of the listed operations is checked; further ones on a kind do not fail
    // the test.
    for (const auto& kind : kinds)
        for (int op : kind.mOperations)
            EXPECT_NE(kind.mpType->FindOperation(op), nullptr) << kind.mpType->mpTypeInfoName << " " << op;
    // Branch and exchange are default-built and belong to no resource, so the operation has to
    // cope with elements that have no owner.
    DialogBranch branch;
    DialogExchange exchange;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_DeclareSupport, &branch, GetTypeDescription<DialogBranch>(), nullptr,
                                nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_DeclareSupport, &exchange, GetTypeDescription<DialogExchange>(),
                                nullptr, nullptr),
              eMetaOp_Succeed);
    // An exchange without a rule may play, also asked through the shared part.
    EXPECT_TRUE(static_cast<DialogBase&>(exchange).IsAvailable());

    const MetaClassDescription* resource = GetTypeDescription<DialogResource>();
    // Compares the complete list, so adding, dropping or reordering a member of the resource shows
    // up here. The id counters come first, then the lists of top-level elements, and the element
    // maps last.
    EXPECT_EQ(MemberNames(resource),
              (std::vector<std::string>{"miNextDialogID", "miNextBranchID", "miNextItemID", "miNextExchangeID",
                                        "miNextLineID", "miNextTextID", "miNextChoreID", "mDialogs", "mSoloItems",
                                        "mTexts", "mProjectID", "mResourcePath", "mTaskID", "mResDialogs",
                                        "mResBranches", "mResItems", "mResExchanges", "mResLines", "mResTexts"}));
    int maps = 0;
    for (const MetaMemberRecord* m = resource->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        // The prefix alone would also match mResourcePath, which is an ordinary serialised member,
        // so that name is excluded by hand.
        const bool isMap = std::string(m->mpName).rfind("mRes", 0) == 0 && std::string(m->mpName) != "mResourcePath";
        EXPECT_EQ(m->mFlags, isMap ? uint32_t{kMetaMember_NotSerialized} : 0u) << m->mpName;
        if (isMap) {
            ++maps;
            EXPECT_TRUE(m->mpMemberDesc->HasFlag(kMetaClass_Container)) << m->mpName;
        }
    }
    // Guards the loop above: if a map were renamed and lost the prefix, it would be checked as an
    // ordinary member and the count would drop to 5.
    EXPECT_EQ(maps, 6);
    EXPECT_EQ(resource->FindMember("mResItems")->mpMemberDesc, (GetTypeDescription<Map<int, Ptr<DialogItem>>>()));
}

TEST(DialogItemDescription, PlaybackModesAreNamedWrappers) {
    Meta_RegisterIntrinsicSerialize();
    MetaClassDescription* type = GetTypeDescription<DialogItem::EnumPlaybackMode>();
    EXPECT_STREQ(type->mpTypeInfoName, "struct DialogItem::EnumPlaybackMode");
    EXPECT_EQ(type->mClassSize, 4u);
    // The value is registered ahead of the base class record, the reverse of the order used by
    // DialogItem.
    EXPECT_EQ(MemberNames(type), (std::vector<std::string>{"mVal", "Baseclass_EnumBase"}));
    // The position in this table is the stored value: "shuffle_repeat_final" stands at index 4,
    // which is also the number written for that mode in the byte test further down.
    const char* const kNames[] = {"sequential_looping",   "sequential_repeat_final", "sequential_die_off",
                                  "shuffle_repeat_all",   "shuffle_repeat_final",    "shuffle_die_off",
                                  "first_then_shuffle_repeat_remaining"};
    // Each name is turned into its value and back again, so a swapped pair or a misspelt name in
    // either direction is caught.
    for (int32_t value = 0; value < 7; ++value) {
        DialogItem::EnumPlaybackMode mode;
        String name(kNames[value]);
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_FromString, &mode, type, nullptr, &name), eMetaOp_Succeed);
        EXPECT_EQ(mode.mVal, value);
        String written;
        ASSERT_EQ(Meta_RunOperation(eMetaOperation_ToString, &mode, type, nullptr, &written), eMetaOp_Succeed);
        EXPECT_EQ(written, name);
    }
}

// The notes' map: named with its comparator, element names are the keys in ascending order,
// and a pair set through the interface with a null value holds no note.
TEST(DialogItemDescription, TheNoteMapNamesItsKeysInOrder) {
    Meta_RegisterIntrinsicToString();
    MetaOperationHook::Install(&Meta_RunOperation);  // the key texts run the int32 operation
    MetaClassDescription* type = GetTypeDescription<Map<int32_t, Ptr<Note>>>();
    // The comparator is part of the hashed name. Leaving it out would give a different hash, and
    // the type would no longer be found under this name.
    EXPECT_EQ(type->mHash, Symbol("Map<int,Ptr<Note>,less<int>>"));
    EXPECT_EQ(type->mHash.GetCRC(), Symbol("Map<int,Ptr<Note>,less<int>>").GetCRC());
    Map<int32_t, Ptr<Note>> notes;
    ContainerInterface& container = notes;
    // Both calls pass position 0, yet two entries result: the key decides the place, not the
    // index. 7 goes in before 3, so the ascending names below cannot come from insertion order.
    for (int32_t key : {7, 3})
        container.SetElement(0, &key, nullptr, nullptr);
    // With two entries index 2 is past the end, and its name is the empty text.
    const struct {
        int mIndex;
        const char* mpName;
    } kCases[] = {{0, "3"}, {1, "7"}, {2, ""}};
    for (const auto& c : kCases)
        EXPECT_EQ(container.GetElementName(c.mIndex), String(c.mpName)) << c.mIndex;
    // FindValue gives a pointer to the stored value. The entry for 3 exists, so the pointer can be
    // followed, and the note pointer in it is null.
    EXPECT_FALSE(*notes.FindValue(3));
}

// The missing-chores report list through its container interface: inserts before a position
// (appending past the end), sets in place, a missing value is the empty text, removal from an
// empty list does nothing, the list answers its own description and is deleted through the
// interface.
TEST(DialogItemDescription, TheReportListWorksThroughItsInterface) {
    ContainerInterface* container = new List<String>();
    // Removing from the empty list must leave the count at 0.
    container->RemoveElement(0);
    EXPECT_EQ(container->GetNumElements(), 0);
    const String first("FILE: a"), second("FILE: b");
    // Step by step the list becomes a; then a and empty; then b, a and empty; then b, a, b.
    // Position 9 changes nothing, and the null value at position 0 blanks the first entry, giving
    // empty, a, b.
    container->InsertElement(0, nullptr, &first, GetTypeDescription<String>());
    container->InsertElement(5, nullptr, nullptr, nullptr);  // past the end: appended, empty
    container->InsertElement(0, nullptr, &second, GetTypeDescription<String>());
    container->SetElement(2, nullptr, &second, GetTypeDescription<String>());
    container->SetElement(9, nullptr, &first, GetTypeDescription<String>());  // nothing there
    container->SetElement(0, nullptr, nullptr, nullptr);
    auto& list = *static_cast<List<String>*>(container);
    EXPECT_EQ(std::vector<String>(list.begin(), list.end()), (std::vector<String>{"", "FILE: a", "FILE: b"}));
    container->RemoveElement(1);
    EXPECT_EQ(std::vector<String>(list.begin(), list.end()), (std::vector<String>{"", "FILE: b"}));
    EXPECT_EQ(container->GetMetaClassDescription(), GetTypeDescription<List<String>>());
    EXPECT_EQ(GetTypeDescription<List<String>>()->mHash, Symbol("List<String>"));
    delete container;
}

// Adds nothing to the shared fixture; it gives the byte tests a suite name of their own.
class DialogItemBytesTest : public StoredLayoutTest {};

// Wraps a body in a size-prefixed block. The size counts its own four bytes: a body of 4 bytes is
// written as 8 followed by the body, and an empty one as just 4.
Bytes Blk(const Bytes& body) { return ByteWriter().I32(static_cast<int32_t>(body.size() + 4)).Append(body).Get(); }
Bytes StrBlk(const char* text) { return Blk(ByteWriter().Str(text).Get()); }

TEST_F(DialogItemBytesTest, AnItemIsWrittenAndReadFieldByField) {
    // Neighbouring booleans get alternating values, so two of them written in swapped order would
    // change the bytes. The exit script and the fallback mode keep their defaults and are written
    // as such.
    DialogItem item;
    item.mUID = 7;
    item.mExchanges.AddElement(3);
    item.mExchanges.AddElement(5);
    item.mName = "Ask";
    item.mDispTextProxy.mLangID = 21;
    item.mPlaybackMode.mVal = DialogItem::EnumPlaybackMode::eShuffleRepeatFinal;
    item.mEnterScript = "a()";
    item.mExitTrigger = 2;
    item.mBranchLink = "Gulls";
    item.mbSpoken = true;
    item.mFallbackInput = 9;
    item.mbResetCurExchangeOnBranchReEntry = true;
    item.mbAllowAutoActing = false;
    item.mbCutscene = true;
    item.mhTexture.SetObject(Symbol("gull.d3dtx"));
    item.mUserData = Symbol("tag");

    // The shared part forms one block of its own, with further blocks nested inside for the chore
    // handle and the two texts. The plain numbers and the boolean stand in it without a size.
    const Bytes base = Blk(ByteWriter()
                               .I32(2)  // an item
                               .U32(7)
                               .Append(Blk(ByteWriter().U64(0).Get()))  // no background chore
                               .U8('0')
                               .Append(StrBlk(""))
                               .Append(StrBlk(""))
                               .I32(0)
                               .U32(0)
                               .Get());
    // Order follows the member records. The exchange list is a block of the count 2 and the ids 3
    // and 5, so its size is 4 + 12 = 16. Booleans are the characters '0' and '1', not the bytes 0
    // and 1, and the texture is stored as the CRC of its name.
    const Bytes expected = ByteWriter()
                               .Append(base)
                               .Append(Blk(ByteWriter().I32(2).I32(3).I32(5).Get()))
                               .Append(StrBlk("Ask"))
                               .Append(Blk(ByteWriter().I32(21).Get()))
                               .Append(Blk(ByteWriter().I32(4).Get()))
                               .Append(StrBlk("a()"))
                               .Append(StrBlk(""))
                               .I32(2)
                               .Append(StrBlk("Gulls"))
                               .U8('1')
                               .U8('0')
                               .I32(9)
                               .U8('1')
                               .U8('0')
                               .U8('1')
                               .Append(Blk(ByteWriter().U64(Symbol("gull.d3dtx").GetCRC()).Get()))
                               .U64(Symbol("tag").GetCRC())
                               .Get();
    const StreamImage image = WriteImage(item);
    EXPECT_EQ(image.mMain, expected);

    DialogItem read;
    // The hand-written bytes are read back, not the written image, so reading is tested against
    // the layout itself and not merely against the writer.
    ASSERT_EQ(ReadBytes(read, image.With(expected)), eMetaOp_Succeed);
    // The kind is restored from the leading 2 of the shared part.
    EXPECT_EQ(read.mDialogElemType, DialogBase::eItem);
    EXPECT_EQ(read.mUID, 7u);
    EXPECT_EQ(std::vector<int>(read.mExchanges.begin(), read.mExchanges.end()), (std::vector<int>{3, 5}));
    EXPECT_EQ(read.mName, String("Ask"));
    EXPECT_EQ(read.mDispTextProxy.mLangID, 21);
    EXPECT_EQ(read.mPlaybackMode.mVal, 4);
    EXPECT_EQ(read.mEnterScript, String("a()"));
    EXPECT_EQ(read.mExitTrigger, 2);
    EXPECT_EQ(read.mBranchLink, String("Gulls"));
    EXPECT_EQ(read.mFallbackInput, 9);
    EXPECT_TRUE(read.mbResetCurExchangeOnBranchReEntry);
    EXPECT_FALSE(read.mbAllowAutoActing);
    EXPECT_TRUE(read.mbCutscene);
    EXPECT_EQ(read.mhTexture.GetObjectName(), Symbol("gull.d3dtx"));
    EXPECT_EQ(read.mUserData, Symbol("tag"));

    // A stream cut inside the texture's block fails.
    DialogItem cut;
    // The last 12 bytes are the 8 of the user data and half of the 8 in the texture's block, so
    // the texture's name is cut in the middle although its block size promises all of it.
    EXPECT_NE(ReadBytes(cut, image.Truncated(expected.size() - 12)), eMetaOp_Succeed);
}

}  // namespace dialog_item_description_test
