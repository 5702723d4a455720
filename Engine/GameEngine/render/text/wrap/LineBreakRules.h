#pragma once
// Where a line may end between two characters: always at white space, never inside a word of
// an alphabetic script (Latin, Greek, Cyrillic, Arabic... and U+2019 within them), never
// before closing punctuation and small kana, never after opening brackets; anywhere else, so
// ideographic text breaks between any two characters.
#include <cstdint>

// Whether `code` belongs to a script whose words break only at white space.
bool IsWordScript(uint32_t code);
// Whether a line may end between `previous` and `next`.
bool IsBreakAllowed(uint32_t previous, uint32_t next);
// The characters that a line may not start with (89 code points), and may not end with (24).
bool IsNoBreakBefore(uint32_t code);
bool IsNoBreakAfter(uint32_t code);
