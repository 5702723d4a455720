#include "core/digest/CRC.h"

#include <cstring>

// Both buffer routines take eight bytes per round through eight tables ("slicing by 8"):
// table k holds the CRC of byte i followed by k zero bytes, so the eight lookups of one round
// give the same value as eight byte-wise steps.
namespace {

using CRC64Tables = std::array<std::array<uint64_t, 256>, 8>;
using CRC32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CRC64Tables MakeCRC64Slices() {
    CRC64Tables tables{};
    tables[0] = CRCDetail::kCRC64Table;
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) {
            const uint64_t previous = tables[k - 1][i];
            tables[k][i] = (previous << 8) ^ tables[0][previous >> 56];
        }
    return tables;
}

constexpr CRC32Tables MakeCRC32Slices() {
    CRC32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kCRC32Polynomial : value >> 1;
        tables[0][i] = value;
    }
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    return tables;
}

constexpr CRC64Tables kCRC64Slices = MakeCRC64Slices();
constexpr CRC32Tables kCRC32Slices = MakeCRC32Slices();

// Loads written out byte by byte; the compiler turns them into single loads.
inline uint64_t LoadBigEndian64(const unsigned char* p) {
    return (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) |
           (uint64_t(p[3]) << 32) | (uint64_t(p[4]) << 24) | (uint64_t(p[5]) << 16) |
           (uint64_t(p[6]) << 8) | uint64_t(p[7]);
}

inline uint32_t LoadLittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Eight bytes at once with A-Z folded to a-z: a byte gets 0x20 when its low seven bits lie
// in 'A'..'Z' and its top bit is clear (bytes 0x80 and above are never folded).
inline uint64_t FoldEightBytes(uint64_t v) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kTop = 0x8080808080808080ull;
    const uint64_t low = v & kLow7;
    const uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;  // top bit set when >= 'A'
    const uint64_t aboveZ = low + 0x2525252525252525ull;    // top bit set when > 'Z'
    return v | (((atLeastA & ~aboveZ & ~v) & kTop) >> 2);
}

template <bool kFold>
uint64_t CRC64Slices(uint64_t crc, const unsigned char* p, size_t count) {
    const CRC64Tables& t = kCRC64Slices;
    for (; count >= 8; count -= 8, p += 8) {
        uint64_t bytes = LoadBigEndian64(p);
        if constexpr (kFold)
            bytes = FoldEightBytes(bytes);
        const uint64_t x = crc ^ bytes;
        crc = t[7][x >> 56] ^ t[6][(x >> 48) & 0xFF] ^ t[5][(x >> 40) & 0xFF] ^
              t[4][(x >> 32) & 0xFF] ^ t[3][(x >> 24) & 0xFF] ^ t[2][(x >> 16) & 0xFF] ^
              t[1][(x >> 8) & 0xFF] ^ t[0][x & 0xFF];
    }
    for (; count > 0; --count, ++p)
        crc = CRCDetail::CRC64Step(crc, kFold ? FoldNameByte(*p) : *p);
    return crc;
}

}  // namespace

uint64_t CRCDetail::CRC64_StringRuntime(uint64_t crc, const char* text, bool fold) {
    if (text == nullptr)
        return crc;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const size_t count = std::strlen(text);
    return fold ? CRC64Slices<true>(crc, p, count) : CRC64Slices<false>(crc, p, count);
}

uint64_t CRC64_Buffer(uint64_t crc, const void* bytes, size_t count) {
    if (bytes == nullptr)
        return crc;
    return CRC64Slices<false>(crc, static_cast<const unsigned char*>(bytes), count);
}

uint32_t CRC32(uint32_t crc, const void* bytes, size_t count) {
    if (bytes == nullptr)
        return 0;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const CRC32Tables& t = kCRC32Slices;
    crc = ~crc;
    for (; count >= 8; count -= 8, p += 8) {
        const uint32_t x = crc ^ LoadLittleEndian32(p);
        crc = t[7][x & 0xFF] ^ t[6][(x >> 8) & 0xFF] ^ t[5][(x >> 16) & 0xFF] ^ t[4][x >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; count > 0; --count, ++p)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return ~crc;
}

uint32_t HashWords32(uint32_t hash, const uint32_t* words, size_t count) {
    if (words == nullptr)
        return hash;
    const std::array<uint32_t, 256>& table = kCRC32Slices[0];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = words[i];
        hash = (hash << 8) ^ table[(hash + v) >> 24] ^ v;
    }
    return hash;
}
