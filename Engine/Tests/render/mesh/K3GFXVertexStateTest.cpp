/*
 * Fills one vertex state step by step and checks the bookkeeping after each step: empty slots
 * first, then the packing of a multi-element buffer, an attribute taken over by a second buffer,
 * and finally the limit on buffers. The steps share the state, so their order matters.
 */
#include <gtest/gtest.h>

#include "render/mesh/K3GFXVertexState.h"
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
    EXPECT_EQ(buffer->mStride, 20u);
    EXPECT_EQ(buffer->mElementCount, 10u);
    EXPECT_EQ(state->mAttributes[slots[1]].mBufferOffset, 12u);
    EXPECT_EQ(state->mAttributes[slots[2]].mBufferOffset, 16u);
    EXPECT_EQ(state->mAttributes[slots[2]].mExtraFlag, 1);
    // An attribute that exists already moves to the new buffer instead of taking a slot.
    const K3GFXVertexState::VertexElement second[] = {{1, 6, 0}};
    state->AddVertexBuffer(4, second, 1, 0, 0, slots);
    EXPECT_EQ(state->mAttributeCount, 3u);
    EXPECT_EQ(state->mAttributes[slots[0]].mBufferIndex, 1u);
    EXPECT_EQ(state->mAttributes[slots[0]].mBufferOffset, 0u);
    // The newer buffer has only 4 elements, yet the count stays at the first buffer's 10.
    EXPECT_EQ(state->GetVertexCount(), 10u);
    // That is 200 + 16 = 216 bytes: the first buffer keeps its stride of 20 although one of its
    // attributes has moved away.
    EXPECT_EQ(state->GetGPUMemorySize(), 10u * 20u + 4u * 4u);

    // Past the sixteen buffer slots nothing is added.
    for (int i = 2; i < 16; ++i)
        ASSERT_NE(state->AddVertexBuffer(1, second, 1, 0, 0), nullptr);
    // Two buffers existed before the loop and it added fourteen, so the next call is the
    // seventeenth.
    ConsoleCapture console;
    EXPECT_EQ(state->AddVertexBuffer(1, second, 1, 0, 0), nullptr);
    EXPECT_EQ(state->mVertexBufferCount, 16u);
}
