#include "os/text/TextConversion.h"

namespace {

// Decodes one code point from [p, end) and advances p; ill-formed input gives U+FFFD after
// consuming the longest valid start of a sequence (at least one byte). The accepted second
// bytes follow the table of well-formed UTF-8 sequences, which excludes overlong forms,
// surrogates and values above U+10FFFF.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int continuation;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return TextConversion::kReplacementCharacter;
    }
    for (int i = 0; i < continuation; ++i) {
        if (p == end || *p < low || *p > high)
            return TextConversion::kReplacementCharacter;  // the failing byte is not consumed
        value = (value << 6) | (*p++ & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

// Decodes one code point from UTF-16 and advances p; an unpaired surrogate gives U+FFFD.
char32_t DecodeUtf16(const char16_t*& p, const char16_t* end) {
    const char32_t unit = *p++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    if (unit <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
    return TextConversion::kReplacementCharacter;
}

size_t Utf16Units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

size_t Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

char16_t* WriteUtf16(char16_t* out, char32_t c) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    return out;
}

char* WriteUtf8(char* out, char32_t c) {
    auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (c < 0x80) {
        *out++ = byte(c);
    } else if (c < 0x800) {
        *out++ = byte(0xC0 | (c >> 6));
        *out++ = byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = byte(0xE0 | (c >> 12));
        *out++ = byte(0x80 | ((c >> 6) & 0x3F));
        *out++ = byte(0x80 | (c & 0x3F));
    } else {
        *out++ = byte(0xF0 | (c >> 18));
        *out++ = byte(0x80 | ((c >> 12) & 0x3F));
        *out++ = byte(0x80 | ((c >> 6) & 0x3F));
        *out++ = byte(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

size_t TextConversion::Utf8ToUtf16(const char* text, size_t length, char16_t* out, size_t capacity) {
    if (text == nullptr)
        return 0;
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = begin + length;
    size_t units = 0;
    for (const unsigned char* p = begin; p != end;)
        units += Utf16Units(DecodeUtf8(p, end));
    if (out == nullptr || units > capacity)
        return units;
    for (const unsigned char* p = begin; p != end;)
        out = WriteUtf16(out, DecodeUtf8(p, end));
    return units;
}

size_t TextConversion::Utf16ToUtf8(const char16_t* text, size_t length, char* out, size_t capacity) {
    if (text == nullptr)
        return 0;
    const char16_t* end = text + length;
    size_t bytes = 0;
    for (const char16_t* p = text; p != end;)
        bytes += Utf8Bytes(DecodeUtf16(p, end));
    if (out == nullptr || bytes > capacity)
        return bytes;
    for (const char16_t* p = text; p != end;)
        out = WriteUtf8(out, DecodeUtf16(p, end));
    return bytes;
}
