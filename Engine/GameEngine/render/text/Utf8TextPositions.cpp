/*
 * Walks text one character at a time between a position and an end pointer. Utf8SequenceLength
 * sizes a sequence from its lead byte, and decoding, advancing and counting all rest on it, so
 * they agree on where characters start. Steps are clamped to the end pointer, which keeps
 * malformed text from running past it.
 */
#include "render/text/Utf8TextPositions.h"

int32_t Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

uint32_t Utf8Decode(const char* position, const char* end, int32_t* pOutLength) {
    if (position == nullptr || position >= end) {
        *pOutLength = 0;
        return 0;
    }
    const auto* b = reinterpret_cast<const uint8_t*>(position);
    const int32_t length = Utf8SequenceLength(b[0]);
    // Checked before the switch, which reads up to three bytes beyond the lead.
    if (length > end - position) {
        *pOutLength = int32_t(end - position);
        return b[0];
    }
    *pOutLength = length;
    switch (length) {
        case 2: return uint32_t(b[0] & 0x1F) << 6 | uint32_t(b[1] & 0x3F);
        // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C, which is 0x20AC.
        case 3: return uint32_t(b[0] & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | uint32_t(b[2] & 0x3F);
        case 4:
            return uint32_t(b[0] & 0x07) << 18 | uint32_t(b[1] & 0x3F) << 12 | uint32_t(b[2] & 0x3F) << 6 |
                   uint32_t(b[3] & 0x3F);
        default: return b[0];
    }
}

uint32_t Utf8PeekChar(const char* position, const char* end, bool utf8) {
    if (position == nullptr || position >= end)
        return 0;
    if (!utf8)
        return static_cast<uint8_t>(*position);
    int32_t length = 0;
    return Utf8Decode(position, end, &length);
}

uint32_t Utf8NextChar(const char*& position, const char* end, bool utf8) {
    // A zero byte in the text also reads as 0 but moves the position, so only comparing the
    // position with the end tells the two apart.
    if (position == nullptr || position >= end)
        return 0;
    if (!utf8)
        return static_cast<uint8_t>(*position++);
    int32_t length = 0;
    const uint32_t code = Utf8Decode(position, end, &length);
    position += length;
    return code;
}

void Utf8Advance(const char*& position, const char* end, int32_t count) {
    for (int32_t i = 0; i < count && position != nullptr && position < end; ++i) {
        const int32_t length = Utf8SequenceLength(static_cast<uint8_t>(*position));
        position += length < end - position ? length : end - position;
    }
}

int32_t Utf8CountChars(const char* from, const char* to) {
    int32_t count = 0;
    // Ends because a sequence is at least one byte long, so each step moves forward.
    for (const char* at = from; at != nullptr && at < to; ++count)
        Utf8Advance(at, to, 1);
    return count;
}
