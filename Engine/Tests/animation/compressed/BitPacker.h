#pragma once
// Test helper: lays out fields bit by bit, least significant bit first, the way the stream
// tables describe them, so tests can spell a stream field by field.
#include <cstdint>
#include <cstring>
#include <vector>

struct BitPacker {
    std::vector<uint8_t> bytes;
    uint64_t bitCount = 0;

    BitPacker& Put(uint32_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++bitCount) {
            if (bitCount / 8 >= bytes.size())
                bytes.push_back(0);
            if ((value >> i) & 1u)
                bytes[bitCount / 8] |= static_cast<uint8_t>(1u << (bitCount % 8));
        }
        return *this;
    }
    BitPacker& PutFloat(float x) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return Put(bits, 32);
    }
};
