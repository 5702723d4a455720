/*
 * Checks bit-level reads, writes, appends and copies on a BitBuffer, both over borrowed bytes and
 * over bytes it owns. One cursor is shared by reads and writes, so a test sets the position back
 * to 0 before it reads what it wrote; the static ReadAt and WriteAt take their position as an
 * argument instead. At the end of the data a read gives the bits that remain, and a write drops
 * those that do not fit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation/compressed/BitBuffer.h"

namespace {

// Two little-endian words: 0x01FF5AB4 and 0x03000080.
const std::vector<uint8_t> kBytes = {0xB4, 0x5A, 0xFF, 0x01, 0x80, 0x00, 0x00, 0x03};

}  // namespace

TEST(BitBuffer, ReadsFieldsLeastSignificantBitFirst) {
    BitBuffer bits;
    bits.Attach(kBytes.data(), static_cast<uint32_t>(kBytes.size()));
    EXPECT_EQ(bits.GetBitCount(), 64u);
    EXPECT_FALSE(bits.OwnsData());
    EXPECT_EQ(bits.Read(0), 0u);
    EXPECT_EQ(bits.Read(3), 4u);       // 0xB4 low bits 100
    EXPECT_EQ(bits.Read(5), 22u);      // 0xB4 >> 3
    EXPECT_EQ(bits.Read(12), 0xF5Au);  // crosses a byte
    bits.SetPosition(28);
    // Bits 28-31 of word 0 are zero and fill the low four bits; the low 28 bits of word 1 come
    // above them, so 0x03000080 shifted left by 4 gives 0x30000800.
    EXPECT_EQ(bits.Read(32), 0x30000800u);  // runs from word 0 into word 1
    EXPECT_EQ(bits.GetPosition(), 60u);
    EXPECT_FALSE(bits.Overran());

    bits.SetPosition(0);
    EXPECT_EQ(bits.Read(32), 0x01FF5AB4u);
    EXPECT_EQ(BitBuffer::ReadAt(kBytes.data(), kBytes.size(), 32, 32), 0x03000080u);
    EXPECT_EQ(BitBuffer::ReadAt(kBytes.data(), kBytes.size(), 63, 1), 0u);
    // Bit 57 is bit 1 of the last byte, 0x03, and is set; bit 63 is the top bit of that byte and
    // is clear.
    EXPECT_EQ(BitBuffer::ReadAt(kBytes.data(), kBytes.size(), 57, 1), 1u);
}

TEST(BitBuffer, TruncatedReadStopsAtTheEnd) {
    BitBuffer bits;
    bits.Attach(kBytes.data(), 3);  // only 24 bits are ours, though more bytes follow
    bits.SetPosition(20);
    EXPECT_EQ(bits.Read(8), 0xFu);  // bits 20-23 of 0xFF, nothing from byte 3
    EXPECT_TRUE(bits.Overran());
    EXPECT_EQ(bits.GetPosition(), 24u);
    EXPECT_EQ(bits.Read(32), 0u);
    EXPECT_EQ(bits.ReadFloat(), 0.0f);
    // Two bytes hold 16 bits, so only bits 12-15 are left of the eight asked for: the high half of
    // 0x5A.
    EXPECT_EQ(BitBuffer::ReadAt(kBytes.data(), 2, 12, 8), 0x5u);
}

TEST(BitBuffer, WritesAndAppendsKeepingOtherBits) {
    BitBuffer bits;
    // Exactly the three fields below: 3 + 32 + 10 = 45 bits, which leaves the last byte partly
    // used and the end inside it.
    bits.AllocateBits(45);
    EXPECT_TRUE(bits.OwnsData());
    EXPECT_EQ(bits.GetBitCount(), 45u);
    bits.Write(0x5, 3);
    bits.WriteFloat(1.5f);
    bits.Write(0x3FF, 10);
    EXPECT_FALSE(bits.Overran());
    bits.Write(1, 1);  // one past the end: dropped
    EXPECT_TRUE(bits.Overran());

    bits.SetPosition(0);
    EXPECT_EQ(bits.Read(3), 0x5u);
    EXPECT_EQ(bits.ReadFloat(), 1.5f);
    EXPECT_EQ(bits.Read(10), 0x3FFu);

    uint8_t raw[2] = {0xFF, 0xFF};
    // Clears bits 4-7 of the first byte and bits 0-1 of the second; the bits on both sides must
    // stay set.
    BitBuffer::WriteAt(raw, sizeof raw, 0x0, 4, 6);
    EXPECT_EQ(raw[0], 0x0F);
    EXPECT_EQ(raw[1], 0xFC);
    BitBuffer::WriteAt(raw, sizeof raw, 0xFFFF, 14, 8);  // past the array: dropped
    EXPECT_EQ(raw[1], 0xFC | 0xC0);

    BitBuffer joined;
    joined.Allocate(8);
    joined.Write(1, 2);
    // The reads above left the cursor of bits at its end, yet all 45 bits are appended from its
    // start: 2 + 45 = 47.
    joined.Append(bits);
    EXPECT_EQ(joined.GetPosition(), 47u);
    BitBuffer copy = joined;  // owned bytes are copied, not shared
    EXPECT_NE(copy.GetData(), joined.GetData());
    copy.SetPosition(2);
    EXPECT_EQ(copy.Read(3), 0x5u);
    EXPECT_EQ(copy.ReadFloat(), 1.5f);

    uint32_t fields[3] = {9, 9, 9};
    const uint8_t widths[3] = {3, 0, 32};
    // The widths add up to 3 + 0 + 32 = 35, the position returned. A field of width 0 is still
    // written, as 0 over the 9 that was there.
    EXPECT_EQ(bits.ReadFields(0, widths, 3, fields), 35u);
    EXPECT_EQ(fields[0], 0x5u);
    EXPECT_EQ(fields[1], 0u);
}
