/*
 * Checks how a vertex state keeps its attribute slots, vertex buffers and interned layout in step
 * while buffers are added, attributes aliased and states cloned or merged. A slot refers to its
 * buffer by index, and an attribute is found by a usage and a usage index, so adding one that
 * exists redirects its slot. The last test covers strides, byte sizes and the conditions for
 * updating a buffer in place. No test here creates a device.
 */
#include <gtest/gtest.h>

#include "render/mesh/vertex/K3GFXVertexState.h"
#include "support/engine/ConsoleCapture.h"

TEST(K3GFXVertexState, NewStatesAndAddedBuffers) {
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    EXPECT_EQ(state->mAttributeCount, 0u);
    EXPECT_EQ(state->mVertexBufferCount, 0u);
    EXPECT_EQ(state->mpIndexBuffer, nullptr);
    for (const GFXPlatformAttributeParams& slot : state->mAttributes)
        EXPECT_EQ(slot, (GFXPlatformAttributeParams{-1, 4, 0, 0, 0, 0}));

    // Sizes 12, 4 and 2 land at offsets 0, 12 and 16; the stride is 20.
    const K3GFXVertexState::VertexElement first[] = {{3, 0, 0}, {1, 6, 0}, {16, 4, 0}};
    int32_t slots[3] = {};
    K3GFXBuffer* buffer = state->AddVertexBuffer(10, first, 3, 2, 1, slots);
    ASSERT_NE(buffer, nullptr);
    // The three elements end at byte 18, so the stride of 20 leaves two bytes of padding and the
    // next vertex starts on a multiple of four.
    EXPECT_EQ(buffer->mStride, 20u);
    EXPECT_EQ(buffer->mElementCount, 10u);
    EXPECT_EQ(state->mAttributes[slots[1]].mBufferOffset, 12u);
    EXPECT_EQ(state->mAttributes[slots[2]].mBufferOffset, 16u);
    EXPECT_EQ(state->mAttributes[slots[2]].mExtraFlag, 1);
    // An attribute that exists already moves to the new buffer instead of taking a slot.
    const K3GFXVertexState::VertexElement second[] = {{1, 6, 0}};
    // This call overwrites slots[0], which from here on names the slot of attribute (6, 0), the
    // one that was in slots[1] before.
    state->AddVertexBuffer(4, second, 1, 0, 0, slots);
    EXPECT_EQ(state->mAttributeCount, 3u);
    EXPECT_EQ(state->mAttributes[slots[0]].mBufferIndex, 1u);
    EXPECT_EQ(state->mAttributes[slots[0]].mBufferOffset, 0u);
    // The second buffer's 4 elements leave the vertex count at 10, while the memory size sums both
    // buffers: 200 + 16 = 216 bytes.
    EXPECT_EQ(state->GetVertexCount(), 10u);
    EXPECT_EQ(state->GetGPUMemorySize(), 10u * 20u + 4u * 4u);

    // Past the sixteen buffer slots nothing is added.
    for (int i = 2; i < 16; ++i)
        ASSERT_NE(state->AddVertexBuffer(1, second, 1, 0, 0), nullptr);
    ConsoleCapture console;
    EXPECT_EQ(state->AddVertexBuffer(1, second, 1, 0, 0), nullptr);
    EXPECT_EQ(state->mVertexBufferCount, 16u);
}

TEST(K3GFXVertexState, LookupsAliasesClonesAndMerges) {
    Ptr<K3GFXVertexState> state(new K3GFXVertexState);
    const K3GFXVertexState::VertexElement positions[] = {{3, 0, 0}, {38, 1, 0}};  // position, normal
    K3GFXBuffer* first = state->AddVertexBuffer(6, positions, 2, 0, 0);
    const K3GFXVertexState::VertexElement uvs[] = {{2, 6, 0}};
    K3GFXBuffer* second = state->AddVertexBuffer(6, uvs, 1, 2, 0);
    second->mFlags |= eGFXBuffer_ShaderResource;
    ASSERT_NE(state->mpPlatformLayout, nullptr);
    // A buffer matches when it has all the requested bits, and the earliest match wins: both
    // buffers are vertex buffers, but the second alone also has the shader resource bit set above.
    EXPECT_EQ(state->FindBufferWithUsage(eGFXBuffer_Vertex), first);
    EXPECT_EQ(state->FindBufferWithUsage(eGFXBuffer_Vertex | eGFXBuffer_ShaderResource), second);
    EXPECT_EQ(state->FindBufferWithUsage(eGFXBuffer_Index), nullptr);
    EXPECT_EQ(state->FindBufferWithAttribute(eGFXBuffer_Vertex, 6, 0), second);
    // Attribute (1, 0) does exist, but it lives in the first buffer, which lacks the shader
    // resource bit. Usage and attribute have to match together.
    EXPECT_EQ(state->FindBufferWithAttribute(eGFXBuffer_ShaderResource, 1, 0), nullptr);
    EXPECT_EQ(state->FindBufferWithAttribute(eGFXBuffer_Vertex, 6, 1), nullptr);
    ASSERT_NE(state->FindAttributeWithUsage(eGFXBuffer_Vertex, 1, 0), nullptr);
    EXPECT_EQ(state->FindAttributeWithUsage(eGFXBuffer_Vertex, 1, 0)->mBufferOffset, 12u);

    // A second normal aliases the first: same buffer, offset and format; a missing source or
    // an existing target changes nothing.
    const GFXPlatformVertexLayoutDesc* before = state->mpPlatformLayout;
    // The arguments are source usage and index, then target usage and index. There is no normal
    // with index 5, so nothing is added.
    EXPECT_EQ(state->AliasAttribute(1, 5, 1, 1), -1);
    const int32_t alias = state->AliasAttribute(1, 0, 1, 1);
    ASSERT_EQ(alias, 3);
    EXPECT_EQ(state->mAttributes[alias].mBufferOffset, 12u);
    EXPECT_EQ(state->mAttributes[alias].mFormat, 38);
    EXPECT_NE(state->mpPlatformLayout, before);
    // The target exists by now, so its slot 3 comes back although another source is named, and the
    // count stays at 4.
    EXPECT_EQ(state->AliasAttribute(0, 0, 1, 1), alias);
    EXPECT_EQ(state->mAttributeCount, 4u);

    // Equal layouts share one interned description.
    Ptr<K3GFXVertexState> twin(new K3GFXVertexState);
    // The vertex counts differ from those of the first state, and no buffer here gets the shader
    // resource bit; neither is part of the layout, so the pointers compare equal.
    twin->AddVertexBuffer(2, positions, 2, 0, 0);
    twin->AddVertexBuffer(9, uvs, 1, 2, 0);
    twin->AliasAttribute(1, 0, 1, 1);
    EXPECT_EQ(twin->mpPlatformLayout, state->mpPlatformLayout);

    // A clone shares the buffers and waits for its source's jobs.
    state->mVertexCountPerInstance = 4;
    Ptr<K3GFXVertexState> clone(K3GFXVertexState::Clone(state.Get()));
    EXPECT_EQ(clone->mpSourceState, state);
    EXPECT_EQ(clone->mpVertexBuffers[1].Get(), second);
    EXPECT_EQ(clone->mAttributeCount, 4u);
    // The per-instance vertex count of 4 set just before cloning is not carried over.
    EXPECT_EQ(clone->mVertexCountPerInstance, 0u);
    // The two holds are those of the state and its clone; the raw pointer kept in this test does
    // not count.
    EXPECT_EQ(second->GetRefCount(), 2);

    // A merge adds the other state's new buffers and attributes and takes its index buffer.
    Ptr<K3GFXVertexState> extra(new K3GFXVertexState);
    const K3GFXVertexState::VertexElement colours[] = {{38, 5, 0}, {2, 6, 0}};
    K3GFXBuffer* third = extra->AddVertexBuffer(6, colours, 2, 0, 0);
    // The shared buffer is put in by hand, past AddVertexBuffer, so the buffer count has to be set
    // by hand too. It lets the merge meet a buffer the clone already holds.
    extra->mpVertexBuffers[1] = first;
    extra->mVertexBufferCount = 2;
    extra->mpIndexBuffer = K3GFXBuffer::CreateIndexBuffer(3, 16, 0);
    ASSERT_TRUE(clone->MergeFrom(*extra));
    EXPECT_EQ(clone->mVertexBufferCount, 3u);  // `first` was there already
    EXPECT_EQ(clone->mpVertexBuffers[2].Get(), third);
    EXPECT_EQ(clone->mAttributes[clone->FindAttribute(5, 0)].mBufferIndex, 2u);
    // The clone had this attribute at offset 0 of its second buffer. The merged state's version
    // wins, at offset 4 behind the four-byte colour.
    EXPECT_EQ(clone->mAttributes[clone->FindAttribute(6, 0)].mBufferIndex, 2u);  // moved to the merged buffer
    EXPECT_EQ(clone->mAttributes[clone->FindAttribute(6, 0)].mBufferOffset, 4u);
    EXPECT_EQ(clone->mpIndexBuffer, extra->mpIndexBuffer);
    EXPECT_EQ(extra->mpIndexBuffer->mStride, 2u);
    EXPECT_EQ(extra->mpIndexBuffer->mFlags, uint32_t(eGFXBuffer_Index));
}

TEST(K3GFXVertexState, BufferCreationSizesAndInPlaceUpdates) {
    Ptr<K3GFXBuffer> vertices(K3GFXBuffer::CreateVertexBuffer(10, 24, 2));
    EXPECT_EQ(vertices->GetGPUMemorySize(), 240u);
    // Typed and index buffers take the element size of the format table, packed formats too.
    const struct {
        int32_t mFormat;
        uint32_t mStride;
    } kFormatStrides[] = {{1, 4}, {3, 12}, {4, 16}, {6, 8}, {16, 2}, {8, 4}, {28, 1}, {38, 4}, {39, 4}, {40, 4}, {41, 4}};
    for (const auto& row : kFormatStrides) {
        Ptr<K3GFXBuffer> typed(K3GFXBuffer::CreateWithFormat(eGFXBuffer_ShaderResource, 8, row.mFormat, 1));
        Ptr<K3GFXBuffer> indices(K3GFXBuffer::CreateIndexBuffer(8, row.mFormat, 0));
        EXPECT_EQ(typed->mStride, row.mStride) << row.mFormat;
        EXPECT_EQ(indices->mStride, row.mStride) << row.mFormat;
        EXPECT_EQ(typed->GetGPUMemorySize(), 8 * row.mStride) << row.mFormat;
    }
    // The arguments are usage, current element count and new count. Usage 2 accepts as many
    // elements as the buffer has but not one more; usages 0 and 4 refuse even a single one.
    EXPECT_TRUE(K3GFXBuffer::CanUpdateInPlace(2, 10, 10));
    EXPECT_FALSE(K3GFXBuffer::CanUpdateInPlace(2, 10, 11));
    EXPECT_FALSE(K3GFXBuffer::CanUpdateInPlace(0, 10, 1));
    EXPECT_FALSE(K3GFXBuffer::CanUpdateInPlace(4, 10, 1));
    // Counts whose bytes pass 32 bits are refused, not wrapped.
    Ptr<K3GFXBuffer> huge(K3GFXBuffer::CreateVertexBuffer(0x40000000u, 16, 2));
    ConsoleCapture console;
    EXPECT_FALSE(huge->Upload(0x40000000u, nullptr));
    EXPECT_EQ(huge->GetByteSize(), uint64_t(0x40000000u) * 16);
    EXPECT_EQ(huge->GetGPUMemorySize(), UINT32_MAX);
}
