#include "core/digest/Base64.h"

#include <new>

namespace {

// 6-bit value of each 7-bit character code; 0 for "=" and everything outside the alphabet.
// Built at compile time, so it is complete before any decode on any thread reads it.
struct DecodeTable {
    uint8_t mValue[128] = {};
    constexpr DecodeTable() {
        constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            mValue[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
};
constexpr DecodeTable kDecodeTable;

uint32_t SixBits(char c) {
    const unsigned char code = static_cast<unsigned char>(c);
    return code < 128 ? kDecodeTable.mValue[code] : 0;
}

}  // namespace

uint8_t* Base64Decode(const char* text, size_t length, size_t* outLength) {
    if (length % 4 != 0 || outLength == nullptr || (text == nullptr && length > 0))
        return nullptr;
    size_t size = length / 4 * 3;
    if (length > 0 && text[length - 1] == '=') {
        --size;
        if (text[length - 2] == '=')
            --size;
    }
    *outLength = size;
    uint8_t* bytes = static_cast<uint8_t*>(::operator new[](size, std::nothrow));
    if (bytes == nullptr)
        return nullptr;

    size_t written = 0;
    for (size_t i = 0; i < length; i += 4) {
        const uint32_t v = SixBits(text[i]) << 18 | SixBits(text[i + 1]) << 12 |
                           SixBits(text[i + 2]) << 6 | SixBits(text[i + 3]);
        const uint8_t group[3] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        for (uint8_t byte : group)
            if (written < size)
                bytes[written++] = byte;
    }
    return bytes;
}
