#include <gtest/gtest.h>

#include <cstdint>

#include "core/memory/LinearHeap.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameters.h"

namespace {

void SetBit(uint32_t mask[4], int32_t id) { mask[id >> 5] |= 1u << (id & 31); }

}  // namespace

TEST(K3EffectParameters, ChainsKeepOrderAndMasksUnite) {
    LinearHeap heap(4096);
    K3EffectParameters set;
    K3EffectParameterGroup* first = set.AddSingleParameter(heap, 40);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(set.mpNext, nullptr);  // the first group needs no chain node
    K3EffectParameterGroup* second = set.AddSingleParameter(heap, 75);
    uint32_t mask[4] = {};
    SetBit(mask, 3);
    SetBit(mask, 105);
    K3EffectParameterGroup* third = set.AddGroupFromMask(heap, mask);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->mEntryCount, 2);
    EXPECT_EQ(third->GetParameterId(1), 105);
    EXPECT_TRUE(set.Provides(40) && set.Provides(75) && set.Provides(105) && set.Provides(3));
    EXPECT_FALSE(set.Provides(41));
    EXPECT_EQ(set.FindGroup(40), first);

    K3EffectParameters merged;
    merged.Merge(heap, K3EffectParameters{});  // an empty set adds nothing
    EXPECT_EQ(merged.mpHead, nullptr);
    ASSERT_TRUE(merged.Merge(heap, set));
    const K3EffectParameterGroup* expected[] = {third, second, first};  // newest first
    int32_t n = 0;
    for (const K3EffectParameters* node = &merged; node != nullptr; node = node->mpNext, ++n) {
        ASSERT_LT(n, 3);
        EXPECT_EQ(node->mpHead, expected[n]);
    }
    EXPECT_EQ(n, 3);
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_EQ(merged.mMask[w], set.mMask[w]);

    // A copy of a group keeps its entries; adding it sets the bits it lists.
    first->SetTexture(40, &heap);
    K3EffectParameters copied;
    ASSERT_TRUE(copied.AddCopyOfGroup(heap, *first));
    EXPECT_NE(copied.mpHead, first);
    EXPECT_EQ(copied.mpHead->GetEntry(0).mpObject, &heap);
    EXPECT_TRUE(copied.Provides(40));
}

TEST(K3EffectParameters, ConstantBlocksShareOneHeapBlock) {
    LinearHeap heap(1 << 16);
    uint32_t mask[4] = {};
    SetBit(mask, 0);   // BufferCamera, 164 words: 192 with its rounding
    SetBit(mask, 3);   // BufferObject, 48 words
    SetBit(mask, 12);  // BufferSimple, 28 words
    SetBit(mask, 26);  // a material buffer: sized by each material, no room here
    SetBit(mask, 40);
    void* buffers[kK3EffectBufferParameterCount] = {};
    K3EffectParameters set;
    K3EffectParameterGroup* group = set.AddGroup(heap, nullptr, nullptr, buffers, mask);  // no context: CPU blocks
    ASSERT_NE(group, nullptr);
    ASSERT_NE(buffers[0], nullptr);
    EXPECT_EQ(static_cast<char*>(buffers[3]) - static_cast<char*>(buffers[0]), 192 * 4);
    EXPECT_EQ(static_cast<char*>(buffers[12]) - static_cast<char*>(buffers[0]), 256 * 4);
    EXPECT_EQ(buffers[26], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[0]) % 16, 0u);
    K3EffectParameterEntry object, simple, texture;
    ASSERT_TRUE(group->FindEntry(3, &object) && group->FindEntry(12, &simple) && group->FindEntry(40, &texture));
    EXPECT_EQ(object.mKind, eK3Parameter_Data);
    EXPECT_EQ(object.mValue, 64u);  // up to the next block
    EXPECT_EQ(object.mpObject, buffers[3]);
    EXPECT_EQ(simple.mValue, 64u);  // the last: up to the end of the shared block
    EXPECT_EQ(texture.mKind, eK3Parameter_None);  // textures are filled by the caller

    // No id that needs data: a group without storage.
    uint32_t textures[4] = {};
    SetBit(textures, 41);
    void* none[kK3EffectBufferParameterCount] = {};
    K3EffectParameterGroup* plain = set.AddGroup(heap, nullptr, nullptr, none, textures);
    ASSERT_NE(plain, nullptr);
    for (void* p : none)
        EXPECT_EQ(p, nullptr);
}
