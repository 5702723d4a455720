#include <gtest/gtest.h>

#include "render/text/BumpBuffer.h"

TEST(BumpBuffer, HandsOutPiecesRoundedToFourBytes) {
    uint8_t block[16] = {};
    BumpBuffer buffer{block, sizeof(block), 0};
    EXPECT_EQ(buffer.Allocate(3), block);
    EXPECT_EQ(buffer.mUsed, 4);
    EXPECT_EQ(buffer.Allocate(0), block + 4);
    EXPECT_EQ(buffer.mUsed, 4);
    EXPECT_EQ(buffer.Allocate(8), block + 4);
    EXPECT_EQ(buffer.Allocate(4), block + 12);
    EXPECT_EQ(buffer.mUsed, 16);
}

TEST(BumpBuffer, RefusesWhatTheBlockCannotHold) {
    uint8_t block[8] = {};
    { // One byte past the end: refused, nothing handed out.
        BumpBuffer buffer{block, sizeof(block), 4};
        EXPECT_EQ(buffer.Allocate(5), nullptr);
        EXPECT_EQ(buffer.mUsed, 4);
        EXPECT_EQ(buffer.Allocate(4), block + 4);
    }
    { // No block at all.
        BumpBuffer buffer;
        EXPECT_EQ(buffer.Allocate(4), nullptr);
    }
    { // A negative count, and a count whose rounding passes the end.
        BumpBuffer buffer{block, 6, 0};
        EXPECT_EQ(buffer.Allocate(-4), nullptr);
        EXPECT_EQ(buffer.Allocate(5), nullptr);
        EXPECT_EQ(buffer.mUsed, 0);
    }
}

TEST(BumpBuffer, AlignsToThirtyTwoBytesWithinTheBlock) {
    uint8_t block[40] = {};
    BumpBuffer buffer{block, sizeof(block), 6};
    EXPECT_EQ(buffer.Allocate(5), block + 6);
    EXPECT_EQ(buffer.mUsed, 14);
    buffer.Align32();
    EXPECT_EQ(buffer.mUsed, 32);
    buffer.Align32();  // already aligned
    EXPECT_EQ(buffer.mUsed, 32);
    buffer.Allocate(4);
    buffer.Align32();  // 64 would pass the end
    EXPECT_EQ(buffer.mUsed, 40);
}
