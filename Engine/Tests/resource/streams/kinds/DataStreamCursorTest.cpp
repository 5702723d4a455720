/*
 * Reads and writes integers and length-prefixed strings through a cursor over memory streams and
 * checks the position after each kind of outcome. Fields lie back to back with the lowest byte
 * first, so the order of calls has to match the order of the bytes. A string is a 4-byte length
 * followed by its text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "resource/StreamTestEnvironment.h"
#include "resource/streams/kinds/DataStreamCursor.h"

TEST(DataStreamCursor, SequentialFieldsAndStrings) {
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    // Two strings: length 3 with "abc", then length 0 with no text.
    const std::vector<uint8_t> tail = {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    DataStreamCursor cursor(MemoryStreamOf(bytes));
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    ASSERT_TRUE(cursor.ReadU32(&u32));
    EXPECT_EQ(u32, 1u);
    ASSERT_TRUE(cursor.ReadU64(&u64));
    EXPECT_EQ(u64, 0x1122334455667788ull);
    String text("old");
    ASSERT_TRUE(cursor.ReadString(text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(cursor.ReadString(text));  // length 0
    EXPECT_EQ(text, "");
    // At the end: true with 0 bytes, position kept.
    uint8_t buffer[4];
    // Starts at 7 so that the 0 below must have been stored by Read.
    uint64_t done = 7;
    const uint64_t end = cursor.GetPosition();
    EXPECT_TRUE(cursor.Read(buffer, 4, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(cursor.GetPosition(), end);
    // A field needs all its bytes, so this fails where the plain Read above succeeded with none.
    EXPECT_FALSE(cursor.ReadU32(&u32));
}

TEST(DataStreamCursor, StringLimits) {
    { // A length of 65,536 is read.
        std::vector<uint8_t> bytes(4 + 65536, 'x');
        // Lowest byte first, the third byte counts 65,536s: 1 * 65,536 = 65,536.
        const uint8_t length[4] = {0, 0, 1, 0};
        std::copy(length, length + 4, bytes.begin());
        DataStreamCursor cursor(MemoryStreamOf(bytes));
        String text;
        EXPECT_TRUE(cursor.ReadString(text));
        EXPECT_EQ(text.size(), 65536u);
    }
    { // 65,537 is refused after the 4 length bytes.
        std::vector<uint8_t> bytes(4 + 65537, 'x');
        const uint8_t length[4] = {1, 0, 1, 0};
        std::copy(length, length + 4, bytes.begin());
        DataStreamCursor cursor(MemoryStreamOf(bytes));
        String text("kept");
        EXPECT_FALSE(cursor.ReadString(text));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(cursor.GetPosition(), 4u);
    }
    { // Text cut short by the end: false, text kept, position past what was read.
        // The length promises 5 bytes but 2 follow, so the position ends at 4 + 2 = 6.
        DataStreamCursor cursor(MemoryStreamOf({5, 0, 0, 0, 'a', 'b'}));
        String text("kept");
        EXPECT_FALSE(cursor.ReadString(text));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(cursor.GetPosition(), 6u);
    }
    // Writes advance too.
    DataStreamCursor writer(MemoryStreamOf({}));
    EXPECT_TRUE(writer.WriteU32(0x04030201));
    EXPECT_TRUE(writer.WriteU64(7));
    // 4 bytes for the first field and 8 for the second.
    EXPECT_EQ(writer.GetPosition(), 12u);
    EXPECT_EQ(ReadAll(writer.GetStream()), (std::vector<uint8_t>{1, 2, 3, 4, 7, 0, 0, 0, 0, 0, 0, 0}));
}
