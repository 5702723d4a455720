#pragma once
// Test helper: packs the values of the compressed skeleton-pose blocks the way the block
// tables describe them (10/11/11-bit words, 20/22/22-bit word pairs, little-endian fields).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/Symbol.h"

struct PoseBytes {
    std::vector<uint8_t> bytes;

    template <class T>
    PoseBytes& Put(T value) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof raw);
        bytes.insert(bytes.end(), raw, raw + sizeof raw);
        return *this;
    }
    PoseBytes& PutVector(float x, float y, float z, float w = 0.0f) { return Put(x).Put(y).Put(z).Put(w); }
    PoseBytes& PutName(const char* name) { return Put(Symbol(name).GetCRC()); }
    PoseBytes& Zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
};

// n with n * step + minimum nearest to value, within `bits` bits.
inline uint32_t Quantize(float value, float minimum, float step, uint32_t bits) {
    const double n = std::round((static_cast<double>(value) - minimum) / step);
    const double top = static_cast<double>((1u << bits) - 1u);
    return static_cast<uint32_t>(n < 0 ? 0 : (n > top ? top : n));
}

// One word of three fields: a (10 bits), b (11), c (11).
inline uint32_t PackWord(uint32_t a, uint32_t b, uint32_t c) {
    return (a & 0x3FFu) | ((b & 0x7FFu) << 10) | ((c & 0x7FFu) << 21);
}
// The two words of a 20/22/22-bit value.
inline void PackWide(uint32_t x, uint32_t y, uint32_t z, uint32_t& low, uint32_t& high) {
    low = PackWord(x, y, z);
    high = PackWord(x >> 10, y >> 11, z >> 11);
}
