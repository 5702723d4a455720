#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/digest/CRC.h"

namespace {

// Bit-at-a-time forms straight from the definitions, to check the table-driven routines.
uint64_t BitwiseCRC64(uint64_t crc, const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= uint64_t(bytes[i]) << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & (1ull << 63)) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
    }
    return crc;
}

uint32_t BitwiseCRC32(uint32_t crc, const unsigned char* bytes, size_t count) {
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::vector<unsigned char> PseudoRandomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    uint32_t x = 2463534242u;  // xorshift32
    for (unsigned char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

}  // namespace

// Hashed at compile time: name constants need no static initialiser.
static_assert(CRC64_String(0, "123456789") == 0x6C40DF5F0B497347ull);
static_assert(CRC64_StringFolded(0, "ABC") == 0x66501A349A0E0855ull);

TEST(CRC64, CheckValues) {
    EXPECT_EQ(CRC64_Buffer(0, "123456789", 9), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(CRC64_String(0, "123456789"), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(CRC64_StringFolded(0, "abc"), 0x66501A349A0E0855ull);
    EXPECT_EQ(CRC64_StringFolded(0, "aBc"), CRC64_String(0, "abc"));
    EXPECT_NE(CRC64_String(0, "ABC"), CRC64_String(0, "abc"));
    EXPECT_EQ(CRC64_Buffer(0, "", 0), 0u);
    { // Null input leaves the running value as it is.
        EXPECT_EQ(CRC64_Buffer(77, nullptr, 5), 77u);
        EXPECT_EQ(CRC64_String(77, nullptr), 77u);
        EXPECT_EQ(CRC64_StringFolded(77, nullptr), 77u);
    }
}

TEST(CRC64, FoldingLeavesBytesAbove0x7FAlone) {
    EXPECT_NE(CRC64_StringFolded(0, "\xC9"), CRC64_StringFolded(0, "\xE9"));
    EXPECT_EQ(CRC64_StringFolded(0, "\xC9"), CRC64_String(0, "\xC9"));
    for (int b = 1; b < 256; ++b) {
        const unsigned char folded = FoldNameByte(static_cast<unsigned char>(b));
        EXPECT_EQ(folded, (b >= 'A' && b <= 'Z') ? b + 32 : b) << b;
    }
}

TEST(CRC64, ContinuesAndMatchesTheBitwiseDefinition) {
    const std::vector<unsigned char> data = PseudoRandomBytes(300);
    for (size_t offset : {0, 1, 3, 7}) {
        for (size_t count : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 255}) {
            const unsigned char* p = data.data() + offset;
            EXPECT_EQ(CRC64_Buffer(0x1234, p, count), BitwiseCRC64(0x1234, p, count)) << offset << "+" << count;
        }
    }
    const uint64_t whole = CRC64_Buffer(0, data.data(), data.size());
    for (size_t split : {0, 1, 5, 8, 150, 299, 300})
        EXPECT_EQ(CRC64_Buffer(CRC64_Buffer(0, data.data(), split), data.data() + split, data.size() - split), whole);
    EXPECT_EQ(CRC64_String(CRC64_String(0, "1234"), "56789"), 0x6C40DF5F0B497347ull);
}

TEST(CRC64, StringFormsMatchTheBufferFormOverEveryByte) {
    // Texts of every length up to 40 over all non-NUL bytes; the string forms take eight bytes
    // per round, so every byte value must fold (or not) in every position of a round.
    const std::vector<unsigned char> noise = PseudoRandomBytes(41 * 40);
    size_t next = 0;
    for (size_t length = 0; length <= 40; ++length) {
        for (int round = 0; round < 40; ++round) {
            char text[41];
            unsigned char folded[41];
            for (size_t i = 0; i < length; ++i) {
                const unsigned char b = static_cast<unsigned char>(noise[next++ % noise.size()] | 1);  // never NUL
                text[i] = static_cast<char>(b);
                folded[i] = (b >= 'A' && b <= 'Z') ? b + 32 : b;
            }
            text[length] = '\0';
            EXPECT_EQ(CRC64_String(5, text), BitwiseCRC64(5, reinterpret_cast<unsigned char*>(text), length));
            EXPECT_EQ(CRC64_StringFolded(5, text), BitwiseCRC64(5, folded, length));
        }
    }
    // The letters' neighbours in ASCII, and the same bytes with the top bit set, stay as they are.
    EXPECT_EQ(CRC64_StringFolded(0, "@[`{\xC1\xDA@[`{\xC1\xDA"), CRC64_String(0, "@[`{\xC1\xDA@[`{\xC1\xDA"));
    EXPECT_EQ(CRC64_StringFolded(0, "AZAZAZAZazazazaz"), CRC64_String(0, "azazazazazazazaz"));
}

TEST(CRC32, CheckValuesAndContinuation) {
    EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32(CRC32(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(CRC32(0, "", 0), 0u);
    EXPECT_EQ(CRC32(0xDEADBEEFu, "x", 0), 0xDEADBEEFu);  // nothing to add
    { // Null bytes give 0.
        EXPECT_EQ(CRC32(0xDEADBEEFu, nullptr, 4), 0u);
    }
    const std::vector<unsigned char> data = PseudoRandomBytes(300);
    for (size_t offset : {0, 1, 2, 3}) {
        for (size_t count : {1, 3, 4, 5, 7, 8, 9, 31, 32, 33, 257}) {
            const unsigned char* p = data.data() + offset;
            EXPECT_EQ(CRC32(0x55AA55AAu, p, count), BitwiseCRC32(0x55AA55AAu, p, count)) << offset << "+" << count;
        }
    }
    const uint32_t whole = CRC32(0, data.data(), data.size());
    for (size_t split : {1, 4, 9, 299})
        EXPECT_EQ(CRC32(CRC32(0, data.data(), split), data.data() + split, data.size() - split), whole);
}

TEST(CRC32, HashWords) {
    // By hand: from 0, word 1 looks up entry 0 (0) and gives 1; then word 0x01000000 looks up
    // entry (1 + 0x01000000) >> 24 = 1, which is 0x77073096: 0x100 ^ 0x77073096 ^ 0x01000000.
    const uint32_t words[] = {1, 0x01000000};
    EXPECT_EQ(HashWords32(0, words, 1), 1u);
    EXPECT_EQ(HashWords32(0, words, 2), 0x76073196u);
    EXPECT_EQ(HashWords32(HashWords32(0, words, 1), words + 1, 1), 0x76073196u);
    EXPECT_EQ(HashWords32(9, words, 0), 9u);
    EXPECT_EQ(HashWords32(9, nullptr, 3), 9u);
}
