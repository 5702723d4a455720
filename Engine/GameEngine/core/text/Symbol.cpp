#include "core/text/Symbol.h"

#include <algorithm>
#include <cstring>

#include "core/text/SymbolTextRing.h"

Symbol::Symbol(const String& text) : mCrc64(CRC64_StringFolded(0, text.c_str())) {}

const char* Symbol::AsCString() const {
    SymbolTextRing* ring = SymbolTextRing::GetCurrent();
    if (ring == nullptr)
        return "[TLS UNAVAILABLE]";
    // "%llu" written out: digits from the back of a scratch array, then into the slot.
    char digits[SymbolTextRing::kSlotBytes];
    char* first = digits + sizeof(digits) - 1;
    *first = '\0';
    uint64_t value = mCrc64;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char* slot = ring->NextSlot();
    std::memcpy(slot, first, digits + sizeof(digits) - first);
    return slot;
}

String Symbol::AsString() const { return String(mCrc64); }

bool Symbol::RecoverFromCRC(uint64_t crc, String& text) {
    static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyz0123456789.:-_/\\?()";
    String candidate = text.ToLowerCopy();
    if (candidate.size() != text.size())
        return false;  // no room for the work copy
    // Only the text up to a first NUL byte counts, as in Symbol(const String&).
    const size_t length = std::strlen(candidate.c_str());
    for (size_t at = 0; at < candidate.size(); ++at) {
        const char original = candidate[at];
        if (original != '\0' && std::strchr(kNameBytes, original) != nullptr)
            continue;
        // Bytes before `at` are the same for every try: hash them once.
        const uint64_t prefix = CRC64_Buffer(0, candidate.data(), std::min(at, length));
        for (const char* replacement = kNameBytes; *replacement != '\0'; ++replacement) {
            candidate[at] = *replacement;
            const uint64_t value = at <= length ? CRC64_StringFolded(prefix, candidate.c_str() + at)
                                                : prefix;  // behind the first NUL: not hashed
            if (value == crc) {
                text = candidate;
                return true;
            }
        }
        candidate[at] = original;
    }
    return false;
}
