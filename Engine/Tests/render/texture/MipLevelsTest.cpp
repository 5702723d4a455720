/*
 * Checks the size of a mip level, the number of levels that still cover a whole block, and
 * quaternion normalization at its edge cases. The cases call plain functions, share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "core/math/vectors/Quaternion.h"
#include "render/texture/MipLevels.h"

TEST(MipLevels, DimensionsOfALevel) {
    struct Case {
        uint32_t mWidth, mHeight, mLevel, mOutWidth, mOutHeight;
    };
    // Each level halves both sides, rounding down but never below 1: 5x3 at level 1 is 2x1, and 7
    // at level 3 would be 0 but stays 1.
    const Case cases[] = {
        {1, 7, 3, 1, 1}, {256, 64, 2, 64, 16}, {256, 64, 0, 256, 64}, {256, 64, 8, 1, 1}, {5, 3, 1, 2, 1},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        GetMipDimensions(c.mWidth, c.mHeight, c.mLevel, &w, &h);
        EXPECT_EQ(w, c.mOutWidth) << c.mWidth << "x" << c.mHeight << " level " << c.mLevel;
        EXPECT_EQ(h, c.mOutHeight) << c.mWidth << "x" << c.mHeight << " level " << c.mLevel;
    }
}

TEST(MipLevels, LevelsThatStayAtLeastOneBlock) {
    struct Case {
        uint32_t mBlockWidth, mBlockHeight, mWidth, mHeight, mCount;
    };
    // The side that reaches its block size first ends the count: 64x8 in 4x4 blocks has 64x8 and
    // 32x4, since 16x2 is too low.
    const Case cases[] = {
        {4, 4, 16, 16, 3},   // 16, 8, 4
        {4, 4, 4, 4, 1},     // already one block
        {4, 4, 7, 64, 1},    // half the width is below a block
        {1, 1, 256, 256, 9}, // 256 down to 1
        {1, 1, 256, 64, 7},  // the count follows the height
        {4, 4, 64, 8, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetMipCountForBlocks(c.mBlockWidth, c.mBlockHeight, c.mWidth, c.mHeight), c.mCount)
            << c.mWidth << "x" << c.mHeight << " in " << c.mBlockWidth << "x" << c.mBlockHeight << " blocks";
    }
}

TEST(MipLevels, QuaternionNormalizeReferenceValues) {
    // A zero quaternion has no length to divide by and becomes the identity.
    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, Quaternion(0, 0, 0, 1));
    Quaternion two(0, 0, 0, 2);
    two.Normalize();
    EXPECT_EQ(two, Quaternion(0, 0, 0, 1));
    Quaternion q(0, 3, 0, 4);
    q.Normalize();
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    Quaternion tiny(1e-10f, 0, 0, 0);  // squared length exactly 1e-20 in single precision is scaled
    tiny.Normalize();
    // The tolerance is wider than in the checks above because the squared length is so small.
    EXPECT_NEAR(tiny.x, 1.0f, 1e-3f);
}
