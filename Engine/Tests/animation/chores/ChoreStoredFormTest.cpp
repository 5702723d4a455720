// The stored form of chores: a small chore against bytes written by hand from the layout,
// the embedded part at resource versions 0, 1 and 2 (with the older look-at conversion), a
// round trip of a chore with embedded, cut and linked resources, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/handles/HandleObjectInfo.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/LayoutTestSupport.h"

using layouttest::Bytes;
using layouttest::ByteWriter;
using layouttest::MemberNames;
using layouttest::OperationIds;
using layouttest::ReadBytes;
using layouttest::StoredLayoutTest;
using layouttest::StreamImage;
using layouttest::WriteImage;

namespace {

// Where two byte strings first differ, with the bytes around it, for failure messages.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
    // Walks the common prefix. If one string is a prefix of the other, the walk stops at the
    // shorter length, so a pure length difference is reported there.
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    std::string text = "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
                       std::to_string(at) + ":";
    // One byte prints as a space and two hex digits, so with the terminator four of the eight
    // characters are used.
    char hex[8];
    for (const Bytes* bytes : {&a, &b}) {
        text += "\n ";
        // The window runs from eight bytes before the difference to sixteen from it on, clipped to
        // each string by itself. A difference at 20 shows bytes 12 to 35, and one at 3 starts at
        // byte 0, since the test on at keeps the unsigned subtraction from wrapping.
        for (size_t i = at >= 8 ? at - 8 : 0; i < std::min(bytes->size(), at + 16); ++i) {
            std::snprintf(hex, sizeof(hex), " %02x", (*bytes)[i]);
            text += hex;
        }
    }
    return text;
}

// Puts a size in front of the bytes, and that size counts its own four bytes. A lone I32 is
// therefore stored with size 8, and an empty inside would give 4.
ByteWriter& StoredBlock(ByteWriter& out, const Bytes& inside) {
    return out.U32(static_cast<uint32_t>(inside.size() + 4)).Append(inside);
}

// A string member is a string inside a block. The version 0 type names of embedded objects use a
// bare Str instead, so the two forms can't be swapped.
ByteWriter& StringBlock(ByteWriter& out, const char* text) {
    return StoredBlock(out, ByteWriter().Str(text).Get());
}

// A bool is one character, '1' or '0', and not a byte of value 1 or 0.
ByteWriter& Bool(ByteWriter& out, bool value) {
    return out.U8(value ? '1' : '0');
}

// The tiny chore: "tiny", one agent resource "Sam" with one looping block 0.5 to 2, one
// agent "Sam" acting with it.
void BuildTiny(Chore& chore) {
    // Flags, length and block scale are left alone here, yet the hand-written bytes hold 0x4, 1
    // and 1 for them. A change to those defaults in the constructors therefore shows up in the
    // byte comparison.
    chore.mName = "tiny";
    const int index = chore.AddResource(Symbol("Sam"), nullptr, eAddResource_AgentResource);
    // The first resource gets index 0, which is the index that TinyBytes stores for the agent by
    // default.
    ChoreResource::Block* block = chore.GetResource(index)->mBlocks.AddElement();
    block->mStartTime = 0.5f;
    block->mEndTime = 2.0f;
    block->mbLoopingBlock = true;
    block->mbSelected = true;  // never stored
    chore.GetAgent(chore.AddAgent("Sam"))->AddResourceIndex(index);
}

// Stored forms of nested objects that belong to other types. They come from those types' own
// writers, so the chore tests pin down where the parts sit in a chore and not what is inside them.
struct TinyParts {
    Bytes mEmptySet;      // PropertySet, no flags
    Bytes mResourceSet;   // PropertySet with flag 0x4
    Bytes mAnimation;     // an empty Animation
    Bytes mRule;          // an empty Rule flagged 0x40
};

// The chore members: name, flags 0x4, length 1, counts, editor props, scene file, render
// delay, localisation, dependencies, tool props, walk paths.
ByteWriter& ChoreMembers(ByteWriter& out, const TinyParts& parts, int32_t resources, int32_t agents) {
    // The counts are written just as passed, with no check that as many resources and agents
    // follow. The damaged-stream test depends on this to state counts that the data does not back
    // up.
    StringBlock(out, "tiny").I32(0x4).F32(1.0f).I32(resources).I32(agents);
    StoredBlock(out, parts.mEmptySet);
    StringBlock(out, "").I32(0);
    StoredBlock(out, ByteWriter().I32(0).Get());            // LocalizeInfo: mFlags
    StoredBlock(out, ByteWriter().U8('0').Get());           // DependencyLoader<1>: none
    // This one is a bare character with no block size, unlike the members on either side of it.
    // Wrapping it would shift all that follows by four bytes.
    out.U8('0');                                      // ToolProps
    return StoredBlock(out, ByteWriter().I32(0).Get());     // mWalkPaths: no entries
}

// A resource's members, version `version`.
ByteWriter& ResourceMembers(ByteWriter& out, const TinyParts& parts, int32_t version, const char* name, int32_t flags,
                            bool embedded, bool agentResource, const Bytes& blocks, uint64_t handleName = 0) {
    // The name goes in as the 64-bit CRC of the symbol, so its text does not appear here. The
    // version comes first because the reader needs it to know the form of the embedded part that
    // may follow the members.
    out.I32(version).U64(Symbol(name).GetCRC()).F32(2.0f).I32(1).I32(flags);
    StringBlock(out, "");
    // An untyped handle: its name, then (when there is one) its type's name CRC.
    StoredBlock(out, handleName == 0 ? ByteWriter().U64(0).Get()
                                     : ByteWriter().U64(handleName).U64(GetTypeDescription<Animation>()->mHash.GetCRC()).Get());
    // This animation is a member that each resource has, embedded or not, and it sits in a block.
    // The object of an embedded resource is something else: it comes after all the members and has
    // no block size of its own.
    StoredBlock(out, parts.mAnimation);
    // The whole array gets an outer block around the sizes of its elements. TinyBlocks gives 4
    // bytes of count and 17 of block, so 21 bytes inside and an outer size of 25.
    StoredBlock(out, blocks);
    Bool(out, false);           // mbNoPose
    Bool(out, embedded);
    Bool(out, true);            // mbEnabled
    Bool(out, agentResource);
    Bool(out, false).U8('1').U8('0').U8('0');  // the view settings
    StoredBlock(out, parts.mResourceSet);
    StoredBlock(out, ByteWriter().I32(0).Get());     // mResourceGroupInclude
    return StoredBlock(out, ByteWriter().I32(0).Get());  // mAAStatus
}

// The owning chore is a described member of an agent but is not among these bytes. The reader has
// to set that pointer itself, which the small chore test checks.
ByteWriter& AgentBytes(ByteWriter& out, const TinyParts& parts, const char* name, std::initializer_list<int32_t> indices) {
    StringBlock(out, name).I32(0);
    ByteWriter list;
    // The count comes before the indices, so a list with the single index 0 takes 8 bytes and its
    // block says 12. The indices are not checked here, which lets a test store 5 or -1.
    list.I32(static_cast<int32_t>(indices.size()));
    for (int32_t index : indices)
        list.I32(index);
    StoredBlock(out, list.Get());
    ByteWriter attachment;
    Bool(attachment, false);
    StringBlock(attachment, "");
    StringBlock(attachment, "");
    attachment.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    Bool(attachment, true);
    Bool(attachment, false);
    StoredBlock(out, attachment.Get());
    ByteWriter binding;
    StringBlock(binding, "");
    // A block within a block: the inner one belongs to the string, the outer one to the binding
    // that holds it.
    StoredBlock(out, binding.Get());
    return StoredBlock(out, parts.mRule);
}

// The block array: its count, then each block in a block of its own (size 4 + 13).
Bytes TinyBlocks() {
    // The 13 bytes are two floats, one character and one float: 4 + 4 + 1 + 4. The selected mark
    // that BuildTiny sets has no place in them.
    return ByteWriter().I32(1).U32(17).F32(0.5f).F32(2.0f).U8('1').F32(1.0f).Get();
}


TinyParts MakeParts() {
    TinyParts parts;
    PropertySet empty;
    parts.mEmptySet = WriteImage(empty).mMain;
    PropertySet resourceSet;
    // A resource's own property set carries this flag while the chore's editor set does not, which
    // is why two images of an empty set are needed.
    resourceSet.mPropertyFlags.Set(0x4);
    parts.mResourceSet = WriteImage(resourceSet).mMain;
    Animation animation;
    parts.mAnimation = WriteImage(animation).mMain;
    // The rule is taken from a default agent and not built on its own, so whatever flags the agent
    // gives its rule are in the image.
    ChoreAgent agent;
    parts.mRule = WriteImage(agent.mAgentEnabledRule).mMain;
    return parts;
}

// One resource and one agent are written whatever the counts say. With the defaults the bytes are
// sound; any other count or index gives a stream whose numbers disagree with its contents.
Bytes TinyBytes(const TinyParts& parts, int32_t resources = 1, int32_t agents = 1, int32_t agentIndex = 0) {
    ByteWriter out;
    ChoreMembers(out, parts, resources, agents);
    // Resources come before agents, and the agents refer back to them by index. Swapping the two
    // calls would have the reader take agent bytes for a resource.
    ResourceMembers(out, parts, 2, "Sam", 0, false, true, TinyBlocks());
    AgentBytes(out, parts, "Sam", {agentIndex});
    return out.Get();
}


}  // namespace

class ChoreStoredForm : public StoredLayoutTest {
protected:
    void SetUp() override {
        StoredLayoutTest::SetUp();
        Chore_RegisterTypes();
    }

    // The main section of a default object of T: the forms of the neighbours' types a chore
    // holds (property sets, animations, rules), written by their own tested writers.
    template <class T>
    static Bytes Fragment(T& object) {
        return WriteImage(object).mMain;
    }

    // Wraps an object in a handle without going through a stored resource. The callers pass
    // objects made with new and do not delete them afterwards.
    static HandleBase Detached(const char* name, void* object, MetaClassDescription* type) {
        return HandleObjectCache::Get()->CreateDetachedHandle(Symbol(name), object, type, true);
    }

    // The image of the tiny chore with an embedded animation: its version table lists every
    // type a hand-written chore main section uses.
    static StreamImage ReferenceImage();
};

// The callers use the image for its head and put their own main section in through With, so the
// name and contents of this chore do not reach the chore they read.
StreamImage ChoreStoredForm::ReferenceImage() {
    HandleBase handle = Detached("walk.anm", new Animation(), GetTypeDescription<Animation>());
    Chore reference;
    BuildTiny(reference);
    reference.AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &handle);
    return WriteImage(reference);
}

// The writer is compared with bytes made by hand, and then those same bytes are read, not the
// writer's output. A mistake made alike in writer and reader would survive a plain round trip but
// not this.
TEST_F(ChoreStoredForm, SmallChoreMatchesTheLayoutBothWays) {
    const TinyParts parts = MakeParts();
    Chore chore;
    BuildTiny(chore);
    const StreamImage image = WriteImage(chore);
    EXPECT_EQ(image.mMain, TinyBytes(parts)) << FirstDifference(image.mMain, TinyBytes(parts));
    EXPECT_EQ(chore.GetResource(0)->mVersion, 2);

    Chore read;
    ASSERT_EQ(ReadBytes(read, image.With(TinyBytes(parts))), eMetaOp_Succeed);
    EXPECT_EQ(read.mName, String("tiny"));
    EXPECT_EQ(read.mNumResources, 1);
    ASSERT_EQ(read.GetNumAgents(), 1);
    EXPECT_EQ(read.GetAgent(0)->mAgentName, String("Sam"));
    // The stored form holds no pointer to the chore, neither for the agent nor for the resource
    // below, so both must have been set while reading.
    EXPECT_EQ(read.GetAgent(0)->mpChore.Get(), &read);
    EXPECT_EQ(read.GetAgent(0)->mResources.GetSize(), 1);
    Ptr<ChoreResource> resource = read.GetResource(0);
    EXPECT_EQ(resource->mpChore.Get(), &read);
    EXPECT_EQ(resource->mResName, Symbol("Sam"));
    ASSERT_EQ(resource->mBlocks.GetSize(), 1);
    const ChoreResource::Block& block = resource->mBlocks[0];
    EXPECT_EQ(block.mStartTime, 0.5f);
    EXPECT_EQ(block.mEndTime, 2.0f);
    EXPECT_TRUE(block.mbLoopingBlock);
    EXPECT_EQ(block.mScale, 1.0f);
    // The block written had this set to true. Reading gives false because the bytes have no such
    // field and the new block keeps its default.
    EXPECT_FALSE(block.mbSelected);  // lost by the write, as it should be
    EXPECT_TRUE(resource->mResourceProperties.mPropertyFlags.Test(0x4));

    // An agent resource read with a stored handle ends without one.
    ByteWriter withHandle;
    // Zero agents, so the stream may end right after the resource and no AgentBytes are needed.
    ChoreMembers(withHandle, parts, 1, 0);
    ResourceMembers(withHandle, parts, 2, "Sam", 0, false, true, TinyBlocks(), Symbol("walk.anm").GetCRC());
    Chore agentRead;
    ASSERT_EQ(ReadBytes(agentRead, image.With(withHandle.Get())), eMetaOp_Succeed);
    EXPECT_EQ(agentRead.GetResource(0)->mhObject.GetHandleObjectInfo(), nullptr);
}

// Two blocks, each in its own block; what the engine wrote before (bare elements) reads the
// same and is written back in the blocked form.
TEST_F(ChoreStoredForm, BlocksAreStoredEachInItsOwnBlock) {
    const TinyParts parts = MakeParts();
    const StreamImage image = ReferenceImage();
    // Everything but the block array is held fixed, so any difference between the two streams
    // below comes from the array and the size of the block around it.
    auto chore = [&](const Bytes& blocks) {
        ByteWriter out;
        ChoreMembers(out, parts, 1, 1);
        ResourceMembers(out, parts, 2, "Sam", 0, false, true, blocks);
        AgentBytes(out, parts, "Sam", {0});
        return out.Get();
    };
    // The blocked form takes 4 + 2 * 17 = 38 bytes and the bare one below 4 + 2 * 13 = 30. After
    // the count the first holds the size 17, while the second holds the start time 0.0, whose four
    // bytes are all zero.
    const Bytes blocked = chore(ByteWriter()
                                    .I32(2)
                                    .U32(17).F32(0.0f).F32(1.5f).U8('0').F32(1.0f)
                                    .U32(17).F32(2.0f).F32(3.0f).U8('1').F32(0.5f)
                                    .Get());
    const Bytes bare = chore(ByteWriter()
                                 .I32(2)
                                 .F32(0.0f).F32(1.5f).U8('0').F32(1.0f)
                                 .F32(2.0f).F32(3.0f).U8('1').F32(0.5f)
                                 .Get());
    for (const Bytes* bytes : {&blocked, &bare}) {
        Chore read;
        ASSERT_EQ(ReadBytes(read, image.With(*bytes)), eMetaOp_Succeed);
        const DCArray<ChoreResource::Block>& blocks = read.GetResource(0)->mBlocks;
        ASSERT_EQ(blocks.GetSize(), 2);
        EXPECT_EQ(blocks[0].mStartTime, 0.0f);
        EXPECT_EQ(blocks[0].mEndTime, 1.5f);
        EXPECT_FALSE(blocks[0].mbLoopingBlock);
        EXPECT_EQ(blocks[1].mStartTime, 2.0f);
        EXPECT_TRUE(blocks[1].mbLoopingBlock);
        EXPECT_EQ(blocks[1].mScale, 0.5f);
        // Both passes compare with the blocked bytes, so the bare form is accepted on reading but
        // must not come out of the writer.
        const Bytes written = WriteImage(read).mMain;
        EXPECT_EQ(written, blocked) << FirstDifference(written, blocked);
    }
    { // A block size past the data.
        Bytes broken = blocked;
        // The size 17 followed by a start time of 2.0 picks out the second block, as the first one
        // has 0.0 after its size. The reader thus gets through a good element before it meets the
        // bad size.
        const Bytes marker = ByteWriter().U32(17).F32(2.0f).Get();
        auto at = std::search(broken.begin(), broken.end(), marker.begin(), marker.end());
        // Must stop the test when the marker is missing, since the copy below writes through this
        // iterator.
        ASSERT_NE(at, broken.end());
        const uint32_t huge = 4000;
        std::memcpy(&*at, &huge, 4);
        ConsoleCapture console;
        Chore read;
        EXPECT_NE(ReadBytes(read, image.With(broken)), eMetaOp_Succeed);
    }
}

TEST_F(ChoreStoredForm, EmbeddedTypeNamesAreStringsAtVersionZeroAndSymbolsAfter) {
    const TinyParts parts = MakeParts();
    const StreamImage image = ReferenceImage();

    struct Case {
        int32_t mVersion;
    };
    for (const Case& c : {Case{0}, Case{1}, Case{2}}) {
        ByteWriter out;
        ChoreMembers(out, parts, 1, 0);
        // Embedded, not an agent resource, with an empty block array. The flag for embedding is
        // what makes the type names and the object follow the members.
        ResourceMembers(out, parts, c.mVersion, "walk.anm", 0, true, false, ByteWriter().I32(0).Get());
        // Two type names stand in front of the object in each version. From version 1 on they take
        // 8 bytes each, 16 in all; at version 0 they are strings with no block around them.
        if (c.mVersion == 0)
            out.Str("Animation").Str("Animation");
        else
            out.U64(Symbol("Animation").GetCRC()).U64(Symbol("Animation").GetCRC());
        // The object follows the names directly with no size in front, so the reader can find its
        // end only by reading it through.
        out.Append(parts.mAnimation);
        Chore read;
        ASSERT_EQ(ReadBytes(read, image.With(out.Get())), eMetaOp_Succeed) << "version " << c.mVersion;
        Ptr<ChoreResource> resource = read.GetResource(0);
        ASSERT_TRUE(resource);
        EXPECT_TRUE(resource->mbEmbedded);
        HandleObjectInfo* record = resource->mhObject.GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mpDescription, GetTypeDescription<Animation>());
        EXPECT_NE(record->mpObject, nullptr);
        // After reading, the resource's handle accounts for the one lock on the record, and the
        // record is marked so that it is not purged.
        EXPECT_EQ(record->GetLockCount(), 1);
        EXPECT_TRUE(record->HasFlags(eHandleNonPurgable));
        // The handle member was stored with name 0, so this name can only have come from the name
        // of the resource.
        EXPECT_EQ(resource->mhObject.GetObjectName(), Symbol("walk.anm"));
    }
}

TEST_F(ChoreStoredForm, OlderLookAtIsReadAsAnAnimationAndReplaced) {
    const TinyParts parts = MakeParts();
    auto* look = new Procedural_LookAt();
    HandleBase handle = Detached("look.look", look, GetTypeDescription<Procedural_LookAt>());
    Chore reference;
    reference.mName = "tiny";
    reference.AddResource(Symbol("look.look"), GetTypeDescription<Procedural_LookAt>(), eAddResource_Embed, &handle);
    Animation animation;
    const StreamImage animationImage = WriteImage(animation);  // the table must know Animation
    StreamImage image = WriteImage(reference);
    // The reference's table lacks Animation: take the version table entries of both.
    ByteWriter head;
    // The head is 16 bytes, then the entry count at offset 16, then entries of 12 bytes from
    // offset 20.
    uint32_t entries = 0, more = 0;
    std::memcpy(&entries, image.mHead.data() + 16, 4);
    std::memcpy(&more, animationImage.mHead.data() + 16, 4);
    // The new count is the sum and both entry lists are copied one after the other, without
    // dropping types listed twice. With 3 and 2 entries the head would be 16 + 4 + 36 + 24 = 80
    // bytes. Count and entries must change together, or the reader would look for entries in the
    // wrong place.
    head.Raw(image.mHead.data(), 16).U32(entries + more);
    head.Raw(image.mHead.data() + 20, 12 * entries).Raw(animationImage.mHead.data() + 20, 12 * more);
    image.mHead = head.Get();

    for (int32_t version : {1, 2}) {
        ByteWriter out;
        ChoreMembers(out, parts, 1, 0);
        ResourceMembers(out, parts, version, "look.look", 0, true, false, ByteWriter().I32(0).Get());
        // Both versions name the look-at type. In version 1 the body that follows is an animation
        // all the same, so the reader must go by the version and not by the name alone.
        out.U64(Symbol("Procedural_LookAt").GetCRC()).U64(Symbol("Procedural_LookAt").GetCRC());
        if (version < 2)
            out.Append(parts.mAnimation);  // the older form; a current look-at stores nothing yet
        // The stream is opened here and not through ReadBytes because the checks below need its
        // flags and the bytes left after the read.
        MetaStream stream;
        ASSERT_TRUE(stream.OpenOnStorage(metatest::MakeStorage(image.With(out.Get())), eMetaStream_Read,
                                         MetaStreamOpenParams{}));
        Chore read;
        ASSERT_EQ(Meta_SerializeFull(&stream, &read, GetTypeDescription<Chore>()), eMetaOp_Succeed) << version;
        // Flag 0x1 on the stream tells that an old look-at was converted: it must be set after
        // version 1 and clear after version 2.
        EXPECT_EQ((stream.GetFlags() & 0x1) != 0, version < 2);
        ASSERT_TRUE(read.GetResource(0));
        EXPECT_EQ(read.GetResource(0)->mhObject.GetHandleMetaClassDescription(), GetTypeDescription<Procedural_LookAt>());
        // A real look-at with its defaults: every setting comes from the resource's keys.
        HandleObjectInfo* record = read.GetResource(0)->mhObject.GetHandleObjectInfo();
        ASSERT_NE(record, nullptr);
        const auto* converted = static_cast<const Procedural_LookAt*>(record->mpObject);
        ASSERT_NE(converted, nullptr);
        EXPECT_TRUE(converted->mbUsePrivateNode);
        EXPECT_TRUE(converted->mbRotateHostNode);
        EXPECT_EQ(converted->mConstraints.GetSize(), 0);
        EXPECT_EQ(converted->mLookAtComputeStage.mVal, Procedural_LookAt::eDialogChoreLookAt);
        EXPECT_EQ(converted->GetLookAtValue(), nullptr);
        // Nothing may be left over. At version 1 this shows that the animation was read past
        // before being replaced, and at version 2 that the look-at ends with its type names.
        EXPECT_EQ(stream.GetBytesLeft(), 0u);
        stream.Close();
    }
}

TEST_F(ChoreStoredForm, EmbeddedCutAndLinkedResourcesRoundTrip) {
    // base.chore: an embedded animation, an embedded master cut whose resource links back
    // to the base, and the agent Sam with a blocking resource.
    auto* cut = new Chore();
    cut->mName = "base_cut";
    cut->mLength = 7.0f;
    cut->mFlags.Set(eChoreIsCut);
    HandleBase none;
    // An empty handle: the link starts with a name only and no object, and gets its target when
    // the links are resolved.
    cut->AddResource(Symbol("base.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
    HandleBase cutHandle = Detached("base_cut", cut, GetTypeDescription<Chore>());
    HandleBase walkHandle = Detached("walk.anm", new Animation(), GetTypeDescription<Animation>());
    Chore base;
    base.mName = "base.chore";
    base.mLength = 5.0f;
    base.AddResource(Symbol("walk.anm"), GetTypeDescription<Animation>(), eAddResource_Embed, &walkHandle);
    const int cutIndex = base.AddResource(Symbol("base_cut"), GetTypeDescription<Chore>(), eAddResource_Embed, &cutHandle);
    // The resource has to be marked as a cut, and as the master one, for GetCuts and GetMasterCut
    // to find it after reading. The cut flag on the inner chore is a separate thing.
    base.GetResource(cutIndex)->mFlags.Set(eChoreResCut | eChoreResMasterCut);
    const int sam = base.AddAgent("Sam");
    base.GetAgent(sam)->AddResourceIndex(0);
    // With true the blocking resource is made if the agent has none. It becomes the third
    // resource, after the animation at 0 and the cut at 1.
    base.GetAgent(sam)->GetBlockingResource(true);
    // Resolved as reading will resolve it, so that the bytes written twice compare.
    cut->SetBaseChore(Ptr<Chore>(&base));
    cut->ResolveLinks();
    EXPECT_EQ(cut->GetResource(0)->mhObject.GetObjectName(), Symbol("base.chore"));
    const StreamImage image = WriteImage(base);

    Chore read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    // The animation, the cut and the blocking resource that was made on request.
    ASSERT_EQ(read.GetNumResources(), 3);
    ASSERT_EQ(read.GetCuts().GetSize(), 1);
    Ptr<Chore> master = read.GetMasterCut();
    ASSERT_TRUE(master);
    EXPECT_NE(master.Get(), &read);
    EXPECT_EQ(master->mLength, 7.0f);
    // The base chore is not among the stored members, so reading the outer chore must have set it
    // on the cut.
    EXPECT_EQ(master->GetBaseChore().Get(), &read);
    // The cut and the resource that embeds it share one handle record; a second record for the
    // same object would fail here.
    EXPECT_EQ(master->GetHandleObjectInfo(), read.GetResource(cutIndex)->mhObject.GetHandleObjectInfo());
    // The cut's link was resolved to the base chore's name.
    ASSERT_EQ(master->GetNumResources(), 1);
    EXPECT_EQ(master->GetResource(0)->mhObject.GetObjectName(), Symbol("base.chore"));
    EXPECT_TRUE(read.GetResource(0)->mhObject.GetHandleObjectPointer() != nullptr);
    // With false nothing is made, so a resource found here came out of the stream.
    Ptr<ChoreResource> blocking = read.GetAgent(0)->GetBlockingResource(false);
    ASSERT_TRUE(blocking);
    EXPECT_EQ(blocking->mhObject.GetHandleObjectInfo(), nullptr);
    EXPECT_EQ(blocking->mPriority, 100000);

    // Written again, the read chore gives the same bytes.
    const Bytes again = WriteImage(read).mMain;
    EXPECT_EQ(again, image.mMain) << FirstDifference(again, image.mMain);
}

TEST_F(ChoreStoredForm, ReadingResolvesLinksUnlessFlaggedNotTo) {
    struct Case {
        int32_t mFlags;
        bool mResolved;
    };
    // Only the plain chore resolves its links by itself. The no-resolve flag turns that off, and a
    // cut is left alone too, since its links wait for a base chore, as in the round trip test.
    for (const Case& c : {Case{0x4, true}, Case{0x4 | eChoreNoLinkResolve, false}, Case{0x4 | eChoreIsCut, false}}) {
        Chore chore;
        chore.mName = "looped.chore";
        // Replaces the whole flag word, so each case has exactly the flags listed and none left
        // from the constructor.
        chore.mFlags.mFlags = c.mFlags;
        HandleBase none;
        // The chore links to its own name, so the target is the chore being read and no other
        // resource has to be present.
        chore.AddResource(Symbol("looped.chore"), GetTypeDescription<Chore>(), eAddResource_Link, &none);
        const StreamImage image = WriteImage(chore);
        Chore read;
        ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
        // A resolved link has a handle with the target's name. In the two false cases the name
        // must still differ, so adding and writing did not set it either.
        EXPECT_EQ(read.GetResource(0)->mhObject.GetObjectName() == Symbol("looped.chore"), c.mResolved) << c.mFlags;
    }
}

TEST_F(ChoreStoredForm, DamagedStreamsAreRefusedWithAMessage) {
    const TinyParts parts = MakeParts();
    const StreamImage image = ReferenceImage();

    ByteWriter notAChore;  // an animation marked as a cut
    ChoreMembers(notAChore, parts, 1, 0);
    // The bytes are in order in every other way; only the cut flag clashes with the animation
    // type. The refusal must come from checking the type, not from running out of data.
    ResourceMembers(notAChore, parts, 2, "walk.anm", eChoreResCut, true, false, ByteWriter().I32(0).Get());
    notAChore.U64(Symbol("Animation").GetCRC()).U64(Symbol("Animation").GetCRC()).Append(parts.mAnimation);
    ByteWriter unknownType;
    ChoreMembers(unknownType, parts, 1, 0);
    ResourceMembers(unknownType, parts, 2, "walk.anm", 0, true, false, ByteWriter().I32(0).Get());
    // No object follows the names, as the reader should give up at the first one and not get that
    // far.
    unknownType.U64(Symbol("NoSuchType").GetCRC()).U64(Symbol("Animation").GetCRC());
    ByteWriter blocksPastTheEnd;
    ChoreMembers(blocksPastTheEnd, parts, 1, 0);
    // The block around the array has the right size, 8, for the count it holds. Only the count is
    // false: a million blocks that are not there.
    ResourceMembers(blocksPastTheEnd, parts, 2, "Sam", 0, false, true, ByteWriter().I32(1000000).Get());

    struct Case {
        const char* mWhat;
        Bytes mMain;
        const char* mMessage;
    };
    const Case cases[] = {
        {"resources past the end", TinyBytes(parts, 100000, 1), "more than the stream holds"},
        {"negative agents", TinyBytes(parts, 1, -1), "more than the stream holds"},
        {"an agent index past the resources", TinyBytes(parts, 1, 1, 5), "names resource 5 of 1"},
        {"a negative agent index", TinyBytes(parts, 1, 1, -1), "names resource -1 of 1"},
        {"a non-chore marked as a cut", notAChore.Get(), "not a chore"},
        {"an unknown embedded type", unknownType.Get(), "unknown type"},
        {"blocks past the end", blocksPastTheEnd.Get(), ""},
    };
    for (const Case& c : cases) {
        // The capture and the chore are new for each case, so a message from one case can't
        // satisfy the next.
        ConsoleCapture console;
        Chore read;
        EXPECT_NE(ReadBytes(read, image.With(c.mMain)), eMetaOp_Succeed) << c.mWhat;
        EXPECT_TRUE(console.Contains(c.mMessage)) << c.mWhat;
        // After a failed read the counts must agree with the arrays. A count of 100000 taken from
        // the stream must not stay behind, or later loops over mNumResources would run past the
        // resources that exist.
        EXPECT_EQ(read.mNumResources, read.GetNumResources()) << c.mWhat;
        EXPECT_EQ(read.mNumAgents, read.GetNumAgents()) << c.mWhat;
    }
    // Every truncation of the tiny chore fails cleanly.
    const Bytes whole = TinyBytes(parts);
    // The sizes tried are 0, 7, 14 and so on, all short of the whole. As 7 is odd, the cuts fall
    // at each of the four offsets within a 4-byte field in turn.
    for (size_t size = 0; size < whole.size(); size += 7) {
        ConsoleCapture console;
        Chore read;
        EXPECT_NE(ReadBytes(read, image.With(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)))),
                  eMetaOp_Succeed)
            << size;
    }
}

TEST_F(ChoreStoredForm, ChoresNestedWithoutEndAreRefused) {
    // Forty chores each embedding the next: deeper than any walk may go.
    Chore* inner = new Chore();
    inner->mName = "level39";
    HandleBase handle = Detached("level39", inner, GetTypeDescription<Chore>());
    // Builds from the inside out: level39 exists already, this loop wraps it in 38 more, and
    // level0 below makes forty.
    for (int level = 38; level >= 1; --level) {
        auto* outer = new Chore();
        outer->mName = String("level") + String(level);
        // The handle still refers to the chore one level further in, and moves on to this one only
        // after the embedding. Done the other way round, a chore would embed itself.
        outer->AddResource(Symbol((String("level") + String(level + 1)).c_str()), GetTypeDescription<Chore>(),
                           eAddResource_Embed, &handle);
        handle = Detached(outer->mName.c_str(), outer, GetTypeDescription<Chore>());
    }
    Chore top;
    top.mName = "level0";
    top.AddResource(Symbol("level1"), GetTypeDescription<Chore>(), eAddResource_Embed, &handle);
    const StreamImage image = WriteImage(top);
    ConsoleCapture console;
    Chore read;
    // Writing the nest is allowed; the depth is refused when it is read back.
    EXPECT_NE(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(console.Contains("nests chores too deep"));
}

TEST_F(ChoreStoredForm, DescriptionsListTheMembersInOrder) {
    EXPECT_EQ(MemberNames(GetTypeDescription<Chore>()),
              (std::vector<String>{"mName", "mFlags", "mLength", "mNumResources", "mNumAgents", "mEditorProps",
                                   "mChoreSceneFile", "mRenderDelay", "mSynchronizedToLocalization", "mDependencies",
                                   "mToolProps", "mWalkPaths"}));
    // The pointer to the chore is described here, as is mbSelected for a block below, though
    // neither is in the stored bytes. Being in a description does not mean that a member is
    // stored.
    EXPECT_EQ(MemberNames(GetTypeDescription<ChoreAgent>()),
              (std::vector<String>{"mpChore", "mAgentName", "mFlags", "mResources", "mAttachment", "mAABinding",
                                   "mAgentEnabledRule"}));
    EXPECT_EQ(MemberNames(GetTypeDescription<ChoreResource::Block>()),
              (std::vector<String>{"mStartTime", "mEndTime", "mbLoopingBlock", "mScale", "mbSelected"}));
    EXPECT_EQ(OperationIds(GetTypeDescription<Chore>()), (std::vector<int32_t>{11, 3, 13, 22, 15, 74, 75, 72, 28, 54}));
    EXPECT_STREQ(GetTypeDescription<Chore>()->mpExt, "chore");
    EXPECT_EQ(GetTypeDescription<ChoreResource>()->GetTypeNameSymbol(), Symbol("ChoreResource"));
    // The full spelling counts here, with "class" before each class name and a space between the
    // closing brackets.
    EXPECT_STREQ(GetTypeDescription<DCArray<Ptr<ChoreAgent>>>()->mpTypeInfoName, "class DCArray<class Ptr<class ChoreAgent> >");
    EXPECT_EQ(GetTypeDescription<DependencyLoader<1>>()->GetTypeNameSymbol(), Symbol("DependencyLoader<1>"));

    // A chore handle makes its computed value, which holds the handle.
    MetaClassDescription* handleType = GetTypeDescription<Handle<Chore>>();
    Handle<Chore> handle;
    handle.SetObject(Symbol("intro.chore"));
    // Room for the computed value, which the operation builds in place. The check on mpResult
    // below shows that it used this storage and not memory of its own.
    alignas(16) unsigned char buffer[128];
    MetaComputedValueData made;
    made.mpStorage = buffer;
    made.mStorageSize = sizeof(buffer);
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_MakeComputedValue, &handle, handleType, nullptr, &made), eMetaOp_Succeed);
    EXPECT_EQ(made.mpResult, static_cast<void*>(buffer));
    // The value lives in the local buffer, so its destructor is called by hand and nothing is
    // deleted. Without the call its hold on the handle would not be let go.
    static_cast<ComputedValueBase*>(made.mpResult)->~ComputedValueBase();
}

TEST_F(ChoreStoredForm, DependencyLoaderKeepsItsNames) {
    Chore chore;
    chore.mName = "deps";
    auto* names = new DCArray<String>();
    names->AddElement(String("walk.anm"));
    names->AddElement(String("sound.wav"));
    // The list made with new is handed to the loader and not deleted here. In the tiny chore the
    // loader has no list and is stored as a single '0'.
    chore.mDependencies.SetResourceNames(names);
    const StreamImage image = WriteImage(chore);
    Chore read;
    ASSERT_EQ(ReadBytes(read, image.With(image.mMain)), eMetaOp_Succeed);
    ASSERT_NE(read.mDependencies.GetResourceNames(), nullptr);
    EXPECT_EQ(read.mDependencies.GetResourceNames()->GetSize(), 2);
    // The second name is checked so that the order of the list counts as well as its size.
    EXPECT_EQ((*read.mDependencies.GetResourceNames())[1], String("sound.wav"));
    // A copy holds its own list.
    Chore copy(read);
    ASSERT_NE(copy.mDependencies.GetResourceNames(), nullptr);
    // Two different lists, not one shared pointer, so that changing or destroying one chore leaves
    // the names of the other alone.
    EXPECT_NE(copy.mDependencies.GetResourceNames(), read.mDependencies.GetResourceNames());
}
