/*
 * Pins the bit-level behaviour of the render state and sampler state blocks, which pack small
 * fields into 32-bit words. The checks compare raw words as well as field values, so a moved field
 * or a changed default fails here even when setter and getter still agree with each other. Blend
 * modes are covered by a table that ties each mode to its state fields and its shader variant
 * bits.
 */
#include <gtest/gtest.h>

#include "render/state/K3RenderStateBlock.h"
#include "render/texture/K3SamplerStateBlock.h"

TEST(K3RenderStateBlock, FieldPlacesAndDefault) {
    K3RenderStateBlock::InitTables();
    // The rows include the word boundaries: field 12 is still in word 0, 13 opens word 1 at shift
    // 0, 22 is still in word 1 and 23 opens word 2.
    struct Place {
        int32_t field, word, shift;
    } places[] = {{0, 0, 0},   {3, 0, 3},   {9, 0, 14},  {12, 0, 26}, {13, 1, 0},  {18, 1, 16},
                  {22, 1, 27}, {23, 2, 0},  {26, 2, 19}, {28, 2, 28}, {31, 2, 31}};
    for (const Place& p : places) {
        EXPECT_EQ(K3RenderStateBlock::GetPlace(p.field).mWord, p.word) << p.field;
        EXPECT_EQ(K3RenderStateBlock::GetPlace(p.field).mShift, p.shift) << p.field;
    }
    const K3RenderStateBlock& def = K3RenderStateBlock::GetDefault();
    EXPECT_EQ(def.mData[0], 0x04000058u);
    EXPECT_EQ(def.mData[1], 0x000000F0u);
    EXPECT_EQ(def.mData[2], 0x80000000u);
    EXPECT_EQ(K3RenderStateBlock{}, def);  // a new block is the default
    EXPECT_FALSE(def.UsesDepthOrStencil());
    // The key is the arithmetic sum of the three words. 0x58 + 0xF0 carries to 0x148, where OR-ing
    // them would give 0xF8.
    EXPECT_EQ(K3RenderStateBlock::GetDefault().GetCacheKey(), 0x04000058ull + 0xF0 + 0x80000000ull);
}

TEST(K3RenderStateBlock, FieldOperations) {
    K3RenderStateBlock block;
    block.mData = {{0xFFFFFFFFu, 0, 0}};
    block.SetValue(eRSF_AlphaTestRef, 0);  // clears only bits 14-21 of word 0
    EXPECT_EQ(block.mData[0], 0xFFFFFFFFu & ~(0xFFu << 14));
    block = K3RenderStateBlock{};
    block.SetValue(eRSF_CullMode, 7);  // too wide: masked to its two bits, the neighbours keep theirs
    EXPECT_EQ(block.GetValue(eRSF_CullMode), 3u);
    EXPECT_EQ(block.GetValue(eRSF_FrontClockwise), 0u);
    EXPECT_EQ(block.GetValue(eRSF_DepthFunc), 3u);
    // On a field wider than one bit SetFlag sets the whole field, hence 255. A write mask alone
    // does not count as using stencil; the test itself must be on.
    block.SetFlag(eRSF_StencilWriteMask);
    EXPECT_EQ(block.GetValue(eRSF_StencilWriteMask), 255u);
    EXPECT_TRUE(block.GetValue(eRSF_StencilTest) == 0 && !block.UsesDepthOrStencil());
    block.SetFlag(eRSF_StencilTest);
    EXPECT_TRUE(block.UsesDepthOrStencil());
    // Depth clipping is the top bit of word 2 and is on in the default block, so clearing it
    // empties that bit.
    block.ClearFlag(eRSF_DepthClip);
    EXPECT_EQ(block.mData[2] >> 31, 0u);
    block.SetValue(40, 1);  // no such field: nothing changes
    EXPECT_EQ(block.GetValue(40), 0u);

    K3RenderStateBlock values, mask;
    values.mData = {{0xAAAAAAAAu, 0x12345678u, 0}};
    mask.mData = {{0xFFFF0000u, 0, 0xFFFFFFFFu}};
    // Mask bits that are set take from values, the others from the default. Word 0 joins
    // 0xAAAA0000 with 0x0058, word 1 ignores 0x12345678 because its mask is 0, and word 2 loses
    // its default top bit to a zero value.
    const K3RenderStateBlock merged = K3RenderStateBlock::Merge(K3RenderStateBlock::GetDefault(), values, mask);
    EXPECT_EQ(merged.mData[0], 0xAAAA0058u);
    EXPECT_EQ(merged.mData[1], 0x000000F0u);
    EXPECT_EQ(merged.mData[2], 0u);
}

TEST(K3RenderStateBlock, BlendModes) {
    // The variant bits cannot be derived from the state columns. Modes 5 and 8 have equal state
    // but only 8 sets bit 15, and mode 10 tests alpha without setting bit 14. Modes 15 and -1 give
    // the same result as mode 0.
    struct Row {
        int32_t mode;
        uint32_t blend, op, src, dest;
        uint32_t alphaTest, func;  // with alpha testing requested
        uint32_t variant;          // 27-bit key bits
    } rows[] = {
        {0, 0, 0, 1, 0, 0, 0, 0},
        {1, 1, 0, 4, 5, 0, 0, 1u << 15},
        {2, 1, 0, 4, 5, 1, 4, 1u << 14 | 1u << 15},
        {3, 0, 0, 1, 0, 1, 4, 1u << 14},
        {4, 0, 0, 1, 0, 1, 3, 1u << 14},
        {5, 1, 0, 4, 1, 0, 0, 0},
        {6, 1, 0, 8, 0, 0, 0, 0},
        {7, 1, 0, 0, 3, 0, 0, 0},
        {8, 1, 0, 4, 1, 0, 0, 1u << 15},
        {9, 1, 2, 4, 1, 0, 0, 1u << 15},
        {10, 1, 0, 4, 5, 1, 3, 1u << 15},
        {11, 1, 0, 4, 1, 1, 4, 1u << 14},
        {12, 1, 0, 4, 1, 1, 3, 1u << 14},
        {13, 1, 0, 8, 0, 1, 4, 1u << 14},
        {14, 1, 0, 8, 0, 1, 3, 1u << 14},
        {15, 0, 0, 1, 0, 0, 0, 0},
        {-1, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        K3RenderStateBlock block;
        block.InitForBlendMode(r.mode, true);
        EXPECT_EQ(block.GetValue(eRSF_BlendEnable), r.blend);
        EXPECT_EQ(block.GetValue(eRSF_BlendOp), r.op);
        EXPECT_EQ(block.GetValue(eRSF_SrcBlend), r.src);
        EXPECT_EQ(block.GetValue(eRSF_DestBlend), r.dest);
        EXPECT_EQ(block.GetValue(eRSF_AlphaTest), r.alphaTest);
        EXPECT_EQ(block.GetValue(eRSF_AlphaTestFunc), r.func);
        EXPECT_EQ(block.GetValue(eRSF_AlphaTestRef), r.alphaTest ? 127u : 0u);
        uint32_t key = 0;
        AddBlendModeVariantFeatures(r.mode, &key);
        EXPECT_EQ(key, r.variant);
    }
    // Mode 2 without alpha testing: blending on, the test off, its old comparison kept.
    K3RenderStateBlock block;
    // Non-default values go in first, so that a kept field can be told from one reset to 0.
    block.SetValue(eRSF_AlphaTest, 1);
    block.SetValue(eRSF_AlphaTestFunc, 6);
    block.SetValue(eRSF_AlphaTestRef, 9);
    block.InitForBlendMode(2, false);
    EXPECT_EQ(block.GetValue(eRSF_BlendEnable), 1u);
    EXPECT_EQ(block.GetValue(eRSF_AlphaTest), 0u);
    EXPECT_EQ(block.GetValue(eRSF_AlphaTestFunc), 6u);
    EXPECT_EQ(block.GetValue(eRSF_AlphaTestRef), 9u);

    // Pairs of a mode and its faded counterpart. Each result blends and carries variant bit 15 in
    // the table above. The alpha comparison survives: 3 becomes 2 (both func 4) and 4 becomes 10
    // (both func 3).
    const int32_t faded[][2] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 10}, {5, 8}, {9, 9}};
    for (const auto& f : faded)
        EXPECT_EQ(GetFadedBlendMode(f[0]), f[1]) << f[0];
}

TEST(K3SamplerStateBlock, FieldOperations) {
    K3SamplerStateBlock::InitTables();
    EXPECT_EQ(K3SamplerStateBlock::GetDefault().mData, 0x111u);
    K3SamplerStateBlock word{0};  // clamp, clamp, point, transparent black
    EXPECT_EQ(word.GetValue(eSSF_AddressU), 0u);
    EXPECT_EQ(word.GetValue(eSSF_Filtered), 0u);
    word.SetValue(eSSF_AddressV, 2);
    word.SetValue(eSSF_BorderColor, 1);
    word.SetFlag(eSSF_Spare);
    EXPECT_EQ(word.mData, 0x20u | 0x200u | 0x2000u);
    word.SetValue(eSSF_Filtered, 3);  // masked to one bit
    EXPECT_EQ(word.GetValue(eSSF_Filtered), 1u);
    EXPECT_EQ(word.GetValue(eSSF_BorderColor), 1u);
    // Only bits 4-7 come from the second block: 0x111 keeps 0x101 and gains 0x20, while the low 2
    // of 0x22 is dropped.
    const K3SamplerStateBlock merged =
        K3SamplerStateBlock::Merge(K3SamplerStateBlock{}, K3SamplerStateBlock{0x22}, K3SamplerStateBlock{0xF0});
    EXPECT_EQ(merged.mData, 0x121u);
}
