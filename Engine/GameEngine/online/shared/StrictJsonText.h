#pragma once
// What yajl's lexer takes and strict JSON does not: a form feed or a vertical tab between
// tokens. Inside a string either is an unescaped control character, invalid JSON too, and no
// byte of a multi-byte UTF-8 sequence is one, so a strict reader refuses any text holding one.
#include <cstddef>
#include <cstdint>

// The offset of the first form feed or vertical tab of the `size` bytes at `text`; -1 when
// there is none.
int64_t FindNonJsonWhitespace(const char* text, size_t size);

// Whether the text is free of them; when not, prints "<reader>: <what> holds a form feed (or a
// vertical tab) at byte <n>, which JSON does not allow; it is refused".
bool CheckJsonWhitespace(const char* text, size_t size, const char* reader, const char* what);
