/*
 * Decodes text one character at a time and answers where a line may break between two of them.
 * LegacyTextNextChar yields the codes, through Utf8DecodeStrict for Unicode text, and
 * TextBreakAllowed judges a neighbouring pair of codes against two sorted tables. Nothing is kept
 * between calls; the caller's position pointer carries the progress.
 */
#include "render/text/legacy/LegacyTextBreak.h"

#include <algorithm>
#include <iterator>

namespace {

// Sorted, so that a binary search answers membership.
constexpr uint32_t kLegacyNoBreakBefore[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x00BB, 0x2010, 0x2013, 0x2014, 0x2015,
    0x2019, 0x201D, 0x2025, 0x2026, 0x203C, 0x2047, 0x2048, 0x2049, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B,
    0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301C, 0x301F, 0x3033, 0x3034, 0x3035, 0x303B, 0x3041,
    0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x30A0, 0x30A1,
    0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC,
    0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF1A, 0xFF1F, 0xFF5D, 0xFF60,
};

// Sorted as well, since the search can miss an entry that is out of order. Codes up to 0xFF count
// only beside a character above 0xFF.
constexpr uint32_t kLegacyNoBreakAfter[] = {
    0x0028, 0x005B, 0x00AB, 0x2014, 0x2015, 0x2018, 0x201C, 0x2025, 0x2026, 0x3008,
    0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301D, 0x3033, 0x3034, 0x3035, 0xFF08, 0xFF5B,
    0xFF5F,
};

bool LegacyBreakIn(const uint32_t* first, const uint32_t* last, uint32_t code) {
    return std::binary_search(first, last, code);
}

bool LegacyIsBlank(uint32_t code) { return code == '\t' || code == '\n' || code == '\r' || code == ' '; }

}  // namespace

int32_t Utf8DecodeStrict(const char** pPosition, const char* end, uint32_t* pCode) {
    *pCode = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(*pPosition);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    if (p >= e)
        return eUtf8Truncated;
    const unsigned char lead = p[0];
    int32_t length = 0;
    uint32_t value = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return eUtf8BadLead;
    }
    // Tested before a continuation byte is read, so the loop below stays before `end`.
    if (e - p < length)
        return eUtf8Truncated;
    for (int32_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return eUtf8BadContinuation;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    // The least value for each length rejects padded forms: C0 80 decodes to 0, below 0x80.
    if (length > 1 && value < least)
        return eUtf8Overlong;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return eUtf8OutOfRange;
    *pCode = value;
    *pPosition += length;
    return eUtf8Decoded;
}

bool TextBreakAllowed(uint32_t before, uint32_t after) {
    if (LegacyIsBlank(after))
        return true;
    // Within Latin-1 only a blank allows a break, so the tables decide for the other pairs: 'a'
    // then U+3042 may break, U+3042 then a comma may not.
    if (before <= 0xFF && after <= 0xFF)
        return false;
    if (LegacyBreakIn(std::begin(kLegacyNoBreakBefore), std::end(kLegacyNoBreakBefore), after) || (after >= 0x31F0 && after <= 0x31FF))
        return false;
    return !LegacyBreakIn(std::begin(kLegacyNoBreakAfter), std::end(kLegacyNoBreakAfter), before);
}

uint32_t LegacyTextNextChar(const char** pPosition, const char* end, bool unicode) {
    if (!unicode) {
        const auto byte = static_cast<unsigned char>(**pPosition);
        ++*pPosition;
        return byte;
    }
    uint32_t code = 0;
    // A failed decode leaves the position alone; this step keeps the caller's walk moving. E2 82
    // at the end reads as two zeros.
    if (Utf8DecodeStrict(pPosition, end, &code) != eUtf8Decoded)
        ++*pPosition;
    return code;
}
