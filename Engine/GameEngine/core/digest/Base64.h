#pragma once
// Base64 decoding (RFC 4648, standard alphabet). The decoder is deliberately lenient: it
// checks only the length; "=" and any character outside the alphabet read as zero bits.
#include <cstddef>
#include <cstdint>

// Decodes `length` characters at `text` into a new buffer from the engine heap, which the
// caller releases with operator delete[]. *outLength receives length / 4 * 3, less one for
// a trailing "=" and one more for a "=" before it; bytes beyond it are dropped.
// Returns null when the length is not a multiple of 4 or an argument is null (outLength
// untouched), or when the buffer cannot be allocated (outLength already set). An empty
// text gives an empty buffer.
uint8_t* Base64Decode(const char* text, size_t length, size_t* outLength);
