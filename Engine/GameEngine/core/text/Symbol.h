#pragma once
// A name reduced to one 64-bit number: the CRC-64 of its text with A-Z folded to lower case.
// The text is not kept; symbols compare and order by their numbers and print as decimal.
// Construction from a literal is constexpr, so name constants can be constinit.
#include <compare>
#include <cstdint>

#include "core/digest/CRC.h"
#include "core/text/String.h"

class Symbol {
public:
    // The value; read directly by the type description.
    uint64_t mCrc64 = 0;

    // The empty symbol, 0.
    static const Symbol EmptySymbol;

    constexpr Symbol() = default;
    // The folded CRC-64 of the text; a null pointer and the empty text give the empty symbol.
    constexpr Symbol(const char* text) : mCrc64(CRC64_StringFolded(0, text)) {}
    // The same over the String's text, up to its first NUL byte.
    Symbol(const String& text);
    // A raw value.
    constexpr explicit Symbol(uint64_t crc) : mCrc64(crc) {}

    constexpr uint64_t GetCRC() const { return mCrc64; }
    constexpr void SetCRC(uint64_t crc) { mCrc64 = crc; }
    constexpr bool IsEmpty() const { return mCrc64 == 0; }

    // Continues the CRC over more text with folding, in place: Symbol(a).Concat(b) equals
    // Symbol of a and b joined. A null text changes nothing.
    constexpr Symbol& Concat(const char* text) {
        mCrc64 = CRC64_StringFolded(mCrc64, text);
        return *this;
    }
    // As Concat, into a new Symbol; this one is unchanged.
    constexpr Symbol Concatenated(const char* text) const { return Symbol(CRC64_StringFolded(mCrc64, text)); }

    // The decimal text of the value ("0" for the empty symbol) in the calling thread's text
    // ring; valid until the same thread has asked for three more. "[TLS UNAVAILABLE]" when
    // the thread has no ring.
    const char* AsCString() const;
    const char* FormatCRC() const { return AsCString(); }
    // The decimal text as a String.
    String AsString() const;

    // Repairs a damaged name: lower-cases `text` (A-Z), then for each byte outside
    // "abcdefghijklmnopqrstuvwxyz0123456789.:-_/\?()" in turn (the others left as they are)
    // tries every byte of that set in its place. The first text whose Symbol is `crc`
    // replaces `text` and gives true; otherwise false and `text` is unchanged.
    static bool RecoverFromCRC(uint64_t crc, String& text);

    friend constexpr bool operator==(const Symbol&, const Symbol&) = default;
    friend constexpr std::strong_ordering operator<=>(const Symbol&, const Symbol&) = default;
};

inline constexpr Symbol Symbol::EmptySymbol{};

static_assert(sizeof(Symbol) == 8);
