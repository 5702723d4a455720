/*
 * Turns float4 values into the packed bytes of a vertex format, and reverses the byte order of
 * data already packed. PackVertexElements steps through an interleaved buffer and hands each value
 * to PackVertexElement, whose switch picks a converter by format number. The integer converters
 * clamp before they cast, so a value out of range saturates instead of wrapping. Results are
 * written with memcpy in the machine's own byte order, so a destination needs no alignment, but
 * the caller must provide the room. Nothing is kept between calls.
 */
#include "render/mesh/vertex/VertexElementPacking.h"

#include <cmath>
#include <cstring>

namespace {

// c clamped to [lo, hi]; NaN gives lo.
float ClampPacked(float c, float lo, float hi) {
    // The negated test is what catches NaN, since every ordered comparison with NaN is false.
    // Written as c < lo it would let NaN through to the integer casts, where the conversion is
    // undefined.
    if (!(c >= lo))
        return lo;
    return c > hi ? hi : c;
}

int32_t ToS8(float c) { return int32_t(ClampPacked(c, -128.0f, 127.0f)); }
int32_t ToU8(float c) { return int32_t(ClampPacked(c, 0.0f, 255.0f)); }
// Scaling comes before the clamp, so -1 gives -127 and only an input below -1 can reach -128:
// -1.01 scales to -128.27 and is clamped. 0.5 scales to 63.5 and truncates to 63.
int32_t ToSN8(float c) { return int32_t(ClampPacked(c * 127.0f, -128.0f, 127.0f)); }
int32_t ToUN8(float c) { return int32_t(ClampPacked(c * 255.0f, 0.0f, 255.0f)); }
int32_t ToS16(float c) { return int32_t(ClampPacked(c, -32768.0f, 32767.0f)); }
int32_t ToU16(float c) { return int32_t(ClampPacked(c, 0.0f, 65535.0f)); }
int32_t ToSN16(float c) { return int32_t(ClampPacked(c * 32767.0f, -32768.0f, 32767.0f)); }
int32_t ToUN16(float c) { return int32_t(ClampPacked(c * 65535.0f, 0.0f, 65535.0f)); }

// A signed field: positive values scaled by `up`, negative ones by `down`.
uint32_t SignedField(float c, float up, float down, uint32_t mask) {
    const float clamped = ClampPacked(c, -1.0f, 1.0f);
    // Masking keeps the low bits of the two's complement value, so sign bits don't spill into the
    // neighbouring fields. With 1023, 1024 and 0x7FF, 0.5 gives 511 and -1 gives -1024, stored as
    // 0x400.
    const int32_t v = clamped > 0.0f ? int32_t(clamped * up) : -int32_t(-clamped * down);
    return uint32_t(v) & mask;
}

// Convert must clamp to the range of T, so that the narrowing cast loses nothing; count can be at
// most 4, the size of the local array.
template <class T, int32_t (*Convert)(float)>
void PackComponents(void* pDest, const float value[4], int count) {
    T out[4];
    for (int i = 0; i < count; ++i)
        out[i] = T(Convert(value[i]));
    std::memcpy(pDest, out, sizeof(T) * size_t(count));
}

void PackHalves(void* pDest, const float value[4], int count) {
    uint16_t out[4];
    for (int i = 0; i < count; ++i)
        out[i] = PackVertexHalf(value[i]);
    std::memcpy(pDest, out, sizeof(uint16_t) * size_t(count));
}

void PackWord(void* pDest, uint32_t word) { std::memcpy(pDest, &word, 4); }

uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void SwapWords(uint8_t* p, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, p + size_t(i) * 4, 4);
        v = Swap32(v);
        std::memcpy(p + size_t(i) * 4, &v, 4);
    }
}

}  // namespace

uint16_t PackVertexHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // NaN has to be taken out first: it would fail the magnitude comparison below and go on to be
    // packed as an ordinary number.
    if (magnitude > 0x7F800000u)
        return uint16_t(sign | 0x7FFFu);
    if (std::fabs(value) > 65504.0f)
        return uint16_t(sign | 0x7C00u);
    const int32_t exponent = int32_t(magnitude >> 23) - 127;
    // Zero also lands here and keeps just its sign. A value just under 2^-14 can round up to 1024
    // units, which is 0x400, the smallest normal half, so the two ranges join without a special
    // case.
    if (exponent < -14) {
        // Subnormal: whole units of 2^-24, rounded to nearest even by the default mode.
        return uint16_t(sign | uint16_t(std::nearbyint(std::fabs(value) * 16777216.0f)));
    }
    const uint32_t mantissa = magnitude & 0x7FFFFFu;
    uint32_t half = (uint32_t(exponent + 15) << 10) | (mantissa >> 13);
    // These are the 13 mantissa bits a half can't hold, and 0x1000 is exactly halfway. 1 + 2^-11
    // is such a tie and stays at the even 0x3C00, while 1 + 3 x 2^-11 starts from the odd 0x3C01
    // and goes up to 0x3C02.
    const uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))
        ++half;  // a carry into the exponent is the next power of two, still finite here
    return uint16_t(sign | half);
}

void PackVertexElement(void* pDest, const float value[4], int32_t format) {
    switch (format) {
        // For these four formats the format number is also the count of floats to copy.
        case 1: case 2: case 3: case 4: std::memcpy(pDest, value, sizeof(float) * size_t(format)); break;
        case 5: PackHalves(pDest, value, 2); break;
        case 6: PackHalves(pDest, value, 4); break;
        case 17: PackComponents<int16_t, &ToS16>(pDest, value, 2); break;
        case 19: PackComponents<int16_t, &ToS16>(pDest, value, 4); break;
        case 18: PackComponents<uint16_t, &ToU16>(pDest, value, 2); break;
        case 20: PackComponents<uint16_t, &ToU16>(pDest, value, 4); break;
        case 23: PackComponents<int16_t, &ToSN16>(pDest, value, 2); break;
        case 25: PackComponents<int16_t, &ToSN16>(pDest, value, 4); break;
        case 24: PackComponents<uint16_t, &ToUN16>(pDest, value, 2); break;
        case 26: PackComponents<uint16_t, &ToUN16>(pDest, value, 4); break;
        case 31: PackComponents<int8_t, &ToS8>(pDest, value, 4); break;
        case 32: PackComponents<uint8_t, &ToU8>(pDest, value, 4); break;
        case 37: PackComponents<int8_t, &ToSN8>(pDest, value, 4); break;
        case 38: PackComponents<uint8_t, &ToUN8>(pDest, value, 4); break;
        case 39:
            PackWord(pDest, SignedField(value[0], 1023.0f, 1024.0f, 0x7FFu) |
                                SignedField(value[1], 1023.0f, 1024.0f, 0x7FFu) << 11 |
                                SignedField(value[2], 511.0f, 512.0f, 0x3FFu) << 22);
            break;
        case 40: {
            // Anything strictly between -1 and 1 truncates to 0; -1 is stored as 3, its two's
            // complement in two bits.
            const uint32_t w = uint32_t(int32_t(ClampPacked(value[3], -1.0f, 1.0f))) & 3u;
            PackWord(pDest, SignedField(value[0], 511.0f, 511.0f, 0x3FFu) |
                                SignedField(value[1], 511.0f, 511.0f, 0x3FFu) << 10 |
                                SignedField(value[2], 511.0f, 511.0f, 0x3FFu) << 20 | w << 30);
            break;
        }
        case 41: {
            const float bgra[4] = {value[2], value[1], value[0], value[3]};
            PackComponents<uint8_t, &ToUN8>(pDest, bgra, 4);
            break;
        }
        default: break;
    }
}

void PackVertexElements(void* pDest, const float (*values)[4], uint32_t count, int32_t format, uint32_t stride,
                        uint32_t offset) {
    uint8_t* at = static_cast<uint8_t*>(pDest) + offset;
    // Only the element's own bytes are written at each step, so attributes interleaved between
    // them keep their contents.
    for (uint32_t i = 0; i < count; ++i, at += stride)
        PackVertexElement(at, values[i], format);
}

void SwapVertexElementBytes(void* pData, uint32_t count, int32_t sizeClass, int32_t formatKind) {
    auto* p = static_cast<uint8_t*>(pData);
    switch (sizeClass) {
        case 0:
            if (formatKind == 2 && count == 4)
                SwapWords(p, 1);
            break;
        case 1:
            // Here count means components, not vertex elements: a single element of four halves
            // needs a count of 4.
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t v;
                std::memcpy(&v, p + size_t(i) * 2, 2);
                v = Swap16(v);
                std::memcpy(p + size_t(i) * 2, &v, 2);
            }
            break;
        case 2: SwapWords(p, count); break;
        case 3: SwapWords(p, 1); break;
        default: break;
    }
}
