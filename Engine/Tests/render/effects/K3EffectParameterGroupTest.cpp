// Parameter groups as stored words: headers id | kind << 8 | offset << 16, padding to the
// largest alignment, payloads at their binding type's alignment. The expected words are
// written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/BinaryBuffer.h"
#include "core/memory/LinearHeap.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace k3effectparametergrouptest {

// Four words hold ids 0 to 127: the high bits of the id pick the word, the low five the bit, so id
// 40 is bit 8 of mask[1]. The mask keeps no insertion order.
void AddId(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

// Takes a snapshot of the whole block, headers and padding included, so a later write to the group
// doesn't alter words already taken.
std::vector<uint32_t> GroupWords(const K3EffectParameterGroup& group) {
    return std::vector<uint32_t>(group.mpBlock, group.mpBlock + group.mBlockWords);
}

uint32_t PtrLo(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
// Payloads hold a pointer as two words, low half first. Widening before the shift matters where
// pointers are 32 bits: shifting those by 32 would be undefined.
uint32_t PtrHi(const void* p) { return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(p)) >> 32); }

// One float (1 word, alignment 1) at id 3 and a 4-word type of alignment 4 at id 40.
const K3EffectParameterType* HandTypes(int32_t id) {
    // Static, because the caller gets a pointer that must outlive the call. Ids other than 3 and
    // 40 have no type here and give null.
    static const K3EffectParameterType kFloat{3, 1, 1};
    static const K3EffectParameterType kWide{0, 4, 4};
    return id == 3 ? &kFloat : id == 40 ? &kWide : nullptr;
}

}  // namespace k3effectparametergrouptest

using namespace k3effectparametergrouptest;

TEST(K3EffectParameterGroup, LayoutsOfMasks) {
    struct Case {
        const char* mpName;
        std::vector<int32_t> mIds;
        K3EffectParameterGroup::TypeLookup mLookup;
        int32_t mCount, mAlign, mHeader, mTotal;
        // Offsets here count from the end of the header area, and -1 marks an id missing from the
        // mask. A stored header holds the sum instead: id 30 in "slots" is at 4 here and at 4 + 4
        // = 8 in its header.
        std::vector<std::pair<int32_t, int32_t>> mOffsets;  // id, payload offset
    };
    // Totals are the padded headers plus the payloads. In "slots", 3 headers round up to 4 at
    // alignment 2, and 4 + 2 + 4 payload words make 14. With the float, its payload ends at 1, the
    // wide one starts at 4 and ends at 8, and 4 + 8 makes 12.
    const Case cases[] = {
        {"empty", {}, nullptr, 0, 1, 0, 0, {}},
        // uniform buffer 4 words, buffer 2, texture 4, all at alignment 2
        {"slots", {0, 30, 40}, nullptr, 3, 2, 4, 14, {{0, 0}, {30, 4}, {40, 6}, {1, -1}}},
        // 2 headers padded to 4; the wide type rounds its payload up to 4
        {"float and align 4", {3, 40}, HandTypes, 2, 4, 4, 12, {{3, 0}, {40, 4}}},
    };
    for (const Case& c : cases) {
        uint32_t mask[4] = {};
        for (int32_t id : c.mIds)
            AddId(mask, id);
        K3EffectParameterLayout layout;
        K3EffectParameterGroup::ComputeLayout(mask, &layout, c.mLookup);
        EXPECT_EQ(layout.mEntryCount, c.mCount) << c.mpName;
        EXPECT_EQ(layout.mMaxAlignment, c.mAlign) << c.mpName;
        EXPECT_EQ(layout.mHeaderWords, c.mHeader) << c.mpName;
        EXPECT_EQ(layout.mTotalWords, c.mTotal) << c.mpName;
        EXPECT_EQ(layout.GetByteSize(), c.mTotal * 4) << c.mpName;
        for (auto [id, offset] : c.mOffsets)
            EXPECT_EQ(layout.mPayloadOffsets[id], offset) << c.mpName << " id " << id;
    }

    // The hand-typed layout written into caller storage.
    uint32_t mask[4] = {};
    AddId(mask, 3);
    AddId(mask, 40);
    K3EffectParameterLayout layout;
    K3EffectParameterGroup::ComputeLayout(mask, &layout, HandTypes);
    // The non-zero fill proves that the build clears padding and payloads itself: a word it
    // skipped would still read 0xCDCDCDCD. The expected headers have kind 0, unbound, and block
    // offsets 4 and 8.
    std::vector<uint32_t> storage(size_t(layout.mTotalWords), 0xCDCDCDCDu);
    K3EffectParameterGroup group;
    group.BuildFromLayout(storage.data(), mask, layout);
    EXPECT_EQ(storage, (std::vector<uint32_t>{0x00040003u, 0x00080028u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(group.mEntryCount, 2);
}

TEST(K3EffectParameterGroup, BuildsAndBindsTheStoredWords) {
    LinearHeap heap(1 << 14);
    uint32_t mask[4] = {};
    // Added out of order on purpose: the headers still come out by ascending id, 0, 30, 40.
    AddId(mask, 40);
    AddId(mask, 0);
    AddId(mask, 30);
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(group->mpBlock) % 8, 0u);  // the largest alignment, 2 words
    EXPECT_EQ(GroupWords(*group), (std::vector<uint32_t>{0x00040000u, 0x0008001Eu, 0x000A0028u, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0}));

    int buffer = 0, resource = 0;
    // The offset needs more than 32 bits, so both of its payload words are checked: low word 2,
    // high word 1.
    EXPECT_TRUE(group->SetBuffer(0, &buffer, 0x100000002ull));
    EXPECT_TRUE(group->SetResource(30, &resource));
    EXPECT_TRUE(group->SetRenderTarget(40, 7, true, 0x55));
    // Binding rewrites the kind byte of a header and leaves id and offset alone: 0x0008001E
    // becomes 0x0008031E for kind 3.
    const std::vector<uint32_t> bound = {0x00040100u, 0x0008031Eu, 0x000A0628u, 0,  // headers, padding
                                         PtrLo(&buffer), PtrHi(&buffer), 2, 1,            // kind 1: buffer, offset
                                         PtrLo(&resource), PtrHi(&resource),              // kind 3
                                         0x55, 0, 7, 0};                            // kind 6: sampler, target
    EXPECT_EQ(GroupWords(*group), bound);

    // An id the group lacks changes nothing.
    EXPECT_FALSE(group->SetTexture(41, &buffer));
    EXPECT_FALSE(group->SetData(3, &buffer, 4));
    EXPECT_EQ(group->AllocateData(nullptr, 3, 0), nullptr);
    EXPECT_EQ(GroupWords(*group), bound);

    // Read back through the entry view.
    K3EffectParameterEntry entry;
    ASSERT_TRUE(group->FindEntry(0, &entry));
    EXPECT_EQ(entry.mKind, eK3Parameter_Buffer);
    EXPECT_EQ(entry.mpObject, &buffer);
    // GetEntry takes a position in header order, not an id: position 2 is id 40. Find turns an id
    // into such a position, or -1 if the group lacks it.
    EXPECT_EQ(group->GetEntry(2).mValue, 7u);
    EXPECT_EQ(group->GetEntry(2).mSampler, 0x55u);
    EXPECT_EQ(group->Find(41), -1);

    // A texture: sampler word first, then the texture.
    group->SetTexture(40, &resource, 0x1234);
    // Rebinding reuses the slot: kind 6 gives way to 4 while offset 0x0A stays, which is why the
    // payload is read from word 10. All four words are replaced, so nothing of the old target
    // remains.
    EXPECT_EQ(group->mpBlock[2], 0x000A0428u);
    EXPECT_EQ(std::vector<uint32_t>(group->mpBlock + 10, group->mpBlock + 14),
              (std::vector<uint32_t>{0x1234, 0, PtrLo(&resource), PtrHi(&resource)}));

    // A copy holds the same words in its own block; a buffer-built group the same headers.
    K3EffectParameterGroup* copy = K3EffectParameterGroup::Copy(heap, *group);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->mpBlock, group->mpBlock);
    EXPECT_EQ(GroupWords(*copy), GroupWords(*group));
    // A copy is expected on a 16-byte boundary, stricter than the 8 bytes checked for the created
    // group.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->mpBlock) % 16, 0u);
    // The kept group points straight into this buffer's data and owns no block of its own, so the
    // buffer must outlive it and its data must not move. It is built from the mask alone, hence
    // kind 0 again for id 40 although the first group has a texture there.
    BinaryBuffer stored;
    K3EffectParameterGroup kept;
    ASSERT_TRUE(kept.BuildInBuffer(stored, mask));
    EXPECT_EQ(stored.mDataSize, 14 * 4);
    EXPECT_EQ(kept.mpBlock, stored.mpData);
    EXPECT_EQ(kept.mpBlock[2], 0x000A0028u);

    // One entry: the header area is the type's alignment.
    K3EffectParameterGroup* single = K3EffectParameterGroup::CreateSingle(heap, 40);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(GroupWords(*single), (std::vector<uint32_t>{0x00020028u, 0, 0, 0, 0, 0}));
    K3EffectParameterGroup* buffers = K3EffectParameterGroup::CreateSingle(heap, 31);
    ASSERT_NE(buffers, nullptr);
    EXPECT_EQ(GroupWords(*buffers), (std::vector<uint32_t>{0x0002001Fu, 0, 0, 0}));

    // An empty mask: no block.
    const uint32_t none[4] = {};
    // Creation still succeeds with nothing to store, so callers get a group with a null block and
    // can't take a null block for a failed call.
    K3EffectParameterGroup* empty = K3EffectParameterGroup::Create(heap, none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mpBlock, nullptr);
    EXPECT_EQ(empty->mBlockWords, 0);
    EXPECT_EQ(empty->mEntryCount, 0);
}

TEST(K3EffectParameterGroup, SharedBlocksBoundByOffset) {
    LinearHeap heap(1 << 14);
    uint32_t mask[4] = {};
    AddId(mask, 0);
    AddId(mask, 3);
    AddId(mask, 12);
    AddId(mask, 40);
    // Indexed by parameter id and counted in 32-bit words from the start of the block; a negative
    // value means the id has no place in it.
    int32_t offsets[kK3EffectBufferParameterCount];
    for (int32_t& o : offsets)
        o = -1;
    offsets[0] = 0;
    offsets[3] = 192;  // 12 has no place: it stays unbound

    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    ASSERT_NE(group, nullptr);
    std::vector<uint32_t> block(256);
    void* pointers[kK3EffectBufferParameterCount] = {};
    // Sizes aren't passed in but follow from the offsets: id 0 runs to the next placed block, 192
    // - 0 = 192 words, and id 3 to the end, 256 - 192 = 64. The last array receives the address
    // for each id, null for one without a place.
    group->BindInlineData(block.data(), offsets, 256, pointers);
    K3EffectParameterEntry camera, object, simple;
    ASSERT_TRUE(group->FindEntry(0, &camera) && group->FindEntry(3, &object) && group->FindEntry(12, &simple));
    EXPECT_EQ(camera.mKind, eK3Parameter_Data);
    EXPECT_EQ(camera.mpObject, block.data());
    EXPECT_EQ(camera.mValue, 192u);  // to the next bound block
    EXPECT_EQ(object.mpObject, block.data() + 192);
    EXPECT_EQ(object.mValue, 64u);  // to the end
    EXPECT_EQ(simple.mKind, eK3Parameter_None);
    EXPECT_EQ(pointers[3], block.data() + 192);
    EXPECT_EQ(pointers[12], nullptr);

    int buffer = 0;
    // The base offset 64 goes into the entry only, 64 + 192 = 256; the returned pointer is still
    // the base pointer plus 192. The same entries change from data to buffer kind.
    group->BindBuffers(&buffer, block.data(), offsets, 64, pointers);
    ASSERT_TRUE(group->FindEntry(3, &object));
    EXPECT_EQ(object.mKind, eK3Parameter_Buffer);
    EXPECT_EQ(object.mValue, 256u);
    EXPECT_EQ(pointers[3], block.data() + 192);
    group->BindBuffers(&buffer, nullptr, offsets, 0, pointers);
    EXPECT_EQ(pointers[0], nullptr);  // no base pointer
}

TEST(K3EffectParameterGroup, TextureRecordsAndTargetRequests) {
    LinearHeap heap(1 << 14);
    uint32_t mask[4] = {};
    AddId(mask, 3);
    AddId(mask, 40);
    AddId(mask, 41);
    AddId(mask, 42);
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    ASSERT_NE(group, nullptr);
    int data = 0, texture = 0;
    // Both are bound beforehand so that the records have something to keep and something to clear:
    // id 3 must survive, id 42 must end up unbound.
    group->SetData(3, &data, 4);
    group->SetTexture(42, &texture);
    // Records are indexed from id 40, so records[1] goes to id 41, which is entry 2 of the group.
    // The call takes no count, so the array has to reach every id it looks up.
    K3EffectTextureRecord records[77] = {};
    records[0] = {eK3Parameter_Texture, 9, reinterpret_cast<K3Texture*>(&texture), 0};
    records[1] = {eK3Parameter_RenderTargetFlip, 3, nullptr, 5, 2};
    records[2] = {9, 0, nullptr, 0};  // neither texture nor target: unbound
    group->SetParameters(records);
    EXPECT_EQ(group->GetKind(0), eK3Parameter_Data);  // below 40: kept
    EXPECT_EQ(group->GetEntry(1).mpObject, &texture);
    EXPECT_EQ(group->GetEntry(1).mSampler, 9u);
    EXPECT_EQ(group->GetKind(2), eK3Parameter_RenderTargetFlip);
    EXPECT_EQ(group->GetEntry(2).mValue, 5u);
    const uint32_t* target = group->GetPayload(2);
    EXPECT_EQ(std::vector<uint32_t>(target, target + 4), (std::vector<uint32_t>{3, 0, 5, 2}));  // sampler, id, variant
    EXPECT_EQ(group->GetKind(3), eK3Parameter_None);

    // Target requests are appended after what the list holds.
    group->SetRenderTarget(42, 8);
    K3EffectTargetRequest first;
    first.mTargetId = 1;
    // The head is passed by address and already has a node. New nodes go behind it in entry order,
    // which gives 1, 5, 8.
    K3EffectTargetRequest* list = &first;
    ASSERT_TRUE(group->RequestRenderTargets(heap, nullptr, &list));
    std::vector<int32_t> ids;
    for (const K3EffectTargetRequest* node = list; node != nullptr; node = node->mpNext)
        ids.push_back(node->mTargetId);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 5, 8}));
}

TEST(K3EffectParameterGroup, MarkUsedRaisesBuffersAndSkipsEmptyTextures) {
    LinearHeap heap(1 << 14);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(heap, lists, 12, 0);
    uint32_t mask[4] = {};
    AddId(mask, 0);
    AddId(mask, 40);
    K3EffectParameterGroup* group = K3EffectParameterGroup::Create(heap, mask);
    ASSERT_NE(group, nullptr);
    // Tests that only compare addresses get by with an int, but MarkUsed writes through the stored
    // pointer, so a real buffer is needed here. It takes over the frame's number, 12.
    K3EffectParameterBuffer buffer;
    group->SetBuffer(0, &buffer, 0);
    group->SetTexture(40, nullptr);
    group->MarkUsed(&frame);  // a texture entry without a texture is skipped
    EXPECT_EQ(buffer.GetLastUsed(), 12u);
    // Id 40 is in the group but holds a texture entry, so asking for it as a buffer gives null.
    EXPECT_EQ(group->GetBuffer(&frame, 40, 4), nullptr);
}
