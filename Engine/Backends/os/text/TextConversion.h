#pragma once
// Conversion between UTF-8 (the engine's text) and UTF-16 (the text of system interfaces
// that want wide characters). Ill-formed input is never an error: each ill-formed part becomes
// one U+FFFD, so a conversion always succeeds and never reads past the given length.
#include <cstddef>

class TextConversion {
public:
    static constexpr char32_t kReplacementCharacter = 0xFFFD;

    // Converts `length` bytes of UTF-8 to UTF-16 (code points above U+FFFF as surrogate pairs).
    // A byte that cannot start a sequence, and the longest start of a sequence that cannot be
    // completed (overlong forms, surrogates, values above U+10FFFF, truncation), each become
    // one U+FFFD. Returns the number of UTF-16 units of the whole result; writes them to `out`
    // only when `out` is not null and `capacity` holds them all, else writes nothing.
    // A NUL byte converts like any other; no terminator is added.
    static size_t Utf8ToUtf16(const char* text, size_t length, char16_t* out, size_t capacity);

    // Converts `length` UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD.
    // Returns the number of bytes of the whole result; writes them as Utf8ToUtf16 does.
    static size_t Utf16ToUtf8(const char16_t* text, size_t length, char* out, size_t capacity);
};
