#pragma once
// The character rules of the legacy text object: strict UTF-8 decoding, where a line may
// break, and the walk over a text's characters with a byte or a Unicode font.
#include <cstdint>

// Result codes of Utf8DecodeStrict.
enum Utf8DecodeResult : int32_t {
    eUtf8Decoded = 0,       // one character read, the position moved past it
    eUtf8Truncated = 1,     // the sequence runs past the end
    eUtf8BadLead = 2,       // 10xxxxxx or 11111xxx as a lead byte
    eUtf8BadContinuation = 3,
    eUtf8Overlong = 4,
    eUtf8OutOfRange = 5,    // above U+10FFFF or a surrogate
};

// Decodes one sequence at `*pPosition` (before `end`); on success moves the position past it
// and stores the code point. On any failure the position stays and the code point is 0.
int32_t Utf8DecodeStrict(const char** pPosition, const char* end, uint32_t* pCode);

// Whether a line may break between `before` and `after`: always before a blank; never inside
// Latin text; never before closing punctuation or small kana, nor after opening brackets.
bool TextBreakAllowed(uint32_t before, uint32_t after);

// Reads the character at `*pPosition`: with `unicode` a strict UTF-8 sequence (a malformed
// byte reads as code point 0 and steps one byte), else one byte. Not called at the end.
uint32_t LegacyTextNextChar(const char** pPosition, const char* end, bool unicode);
