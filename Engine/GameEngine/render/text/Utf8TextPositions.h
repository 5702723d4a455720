#pragma once
// Positions in UTF-8 text: reading, peeking, advancing and counting code points through a
// byte position that moves forward from the text's start to its end (the byte after the
// last). Each reader takes a flag that selects UTF-8 decoding or one byte per character.
//
// A sequence's length comes from its lead byte: below 0x80 one byte, 110xxxxx two, 1110xxxx
// three, 11110xxx four; any other byte (a continuation byte, 11111xxx) is a sequence of one
// byte. Continuation bytes are not checked, overlong forms and surrogates pass as they are.
// A sequence cut short by the end of the text never reads or moves past the end: it reads as
// its lead byte's value and its bytes up to the end are taken as one character.
#include <cstdint>

// The length of the sequence that `lead` starts (1 to 4).
int32_t Utf8SequenceLength(uint8_t lead);

// Decodes the sequence at `position` (before `end`) and returns its code point; the number of
// bytes it took goes to `pOutLength` (0 at the end of the text, which reads as 0).
uint32_t Utf8Decode(const char* position, const char* end, int32_t* pOutLength);

// With `utf8`, the code point at `position`, moving past its sequence; without, the byte
// (0-255), moving one byte. At the end of the text: 0, not moving.
uint32_t Utf8NextChar(const char*& position, const char* end, bool utf8);
// The same without moving.
uint32_t Utf8PeekChar(const char* position, const char* end, bool utf8);
// Moves forward by `count` sequences (nothing for a count of 0 or less), stopping at the end.
void Utf8Advance(const char*& position, const char* end, int32_t count);
// The number of sequences that start before `to`.
int32_t Utf8CountChars(const char* from, const char* to);
