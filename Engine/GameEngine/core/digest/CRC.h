#pragma once
// The engine's checksums. CRC-64 (ECMA-182 polynomial, most significant bit first, no
// inversion) names things: a Symbol is the CRC-64 of its text with A-Z folded to lower case.
// CRC-32 (reflected, IEEE 802.3) checks data. Every routine continues from a running value,
// so a text or buffer may be hashed in pieces.
//
// The string forms of CRC-64 are constexpr, so name constants can be hashed at compile time
// and exist before any static initialiser runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr uint64_t kCRC64Polynomial = 0x42F0E1EBA9EA3693ull;
constexpr uint32_t kCRC32Polynomial = 0xEDB88320u;  // reflected form of 0x04C11DB7

namespace CRCDetail {

constexpr std::array<uint64_t, 256> MakeCRC64Table() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i << 56;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & (1ull << 63)) ? (value << 1) ^ kCRC64Polynomial : value << 1;
        table[i] = value;
    }
    return table;
}

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i + ('a' - 'A') : i);
    return table;
}

inline constexpr std::array<uint64_t, 256> kCRC64Table = MakeCRC64Table();
// A-Z to a-z; every other byte, 0x80 and above included, maps to itself.
inline constexpr std::array<unsigned char, 256> kFoldTable = MakeFoldTable();

constexpr uint64_t CRC64Step(uint64_t crc, unsigned char byte) {
    return (crc << 8) ^ kCRC64Table[((crc >> 56) ^ byte) & 0xFF];
}

// Run-time forms of the two string routines below: eight bytes per round.
uint64_t CRC64_StringRuntime(uint64_t crc, const char* text, bool fold);

}  // namespace CRCDetail

// The byte with A-Z folded to a-z, as names are hashed.
constexpr unsigned char FoldNameByte(unsigned char byte) { return CRCDetail::kFoldTable[byte]; }

// Continues a CRC-64 over `count` bytes, no folding. Null bytes with a count of 0 are fine.
uint64_t CRC64_Buffer(uint64_t crc, const void* bytes, size_t count);

// Continues a CRC-64 over a NUL-terminated text, no folding. A null text leaves crc unchanged.
constexpr uint64_t CRC64_String(uint64_t crc, const char* text) {
    if (!std::is_constant_evaluated())
        return CRCDetail::CRC64_StringRuntime(crc, text, false);
    if (text == nullptr)
        return crc;
    for (; *text != '\0'; ++text)
        crc = CRCDetail::CRC64Step(crc, static_cast<unsigned char>(*text));
    return crc;
}

// Continues a CRC-64 over a NUL-terminated text with A-Z folded to a-z: the Symbol hash.
// A null text leaves crc unchanged.
constexpr uint64_t CRC64_StringFolded(uint64_t crc, const char* text) {
    if (!std::is_constant_evaluated())
        return CRCDetail::CRC64_StringRuntime(crc, text, true);
    if (text == nullptr)
        return crc;
    for (; *text != '\0'; ++text)
        crc = CRCDetail::CRC64Step(crc, FoldNameByte(static_cast<unsigned char>(*text)));
    return crc;
}

// Continues a CRC-32 over `count` bytes: the running value is inverted on entry and exit, so
// starting from 0 gives the standard CRC-32 and a result can be passed back in to continue.
// Null bytes give 0; a count of 0 returns crc unchanged.
uint32_t CRC32(uint32_t crc, const void* bytes, size_t count);

// Hash over 32-bit words with the CRC-32 table: for each word v,
// hash = (hash << 8) ^ table[(hash + v) >> 24] ^ v. No inversion. Null words leave hash as is.
uint32_t HashWords32(uint32_t hash, const uint32_t* words, size_t count);
