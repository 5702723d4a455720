/*
 * Implements a length-counted byte string that keeps short text inside the object and longer text
 * in a block from StringAllocator, with search, wildcard, token, path and formatting helpers built
 * on it, and a small UTF-16 holder at the end. Edits that can lengthen the text run through
 * MakeGap, mostly by way of replace and insert: it finds the room, moves the tail and sets size
 * and NUL, and its caller then fills the gap. The text may hold NUL bytes itself, so mSize decides
 * where it ends, while a NUL behind it serves C callers. A single edit whose allocation fails
 * leaves the String as it was. Functions that join many pieces therefore build aside and compare
 * the final size with the expected one before they take the result.
 */
#include "core/text/String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/digest/CRC.h"
#include "core/memory/EngineHeap.h"
#include "core/tlsf/StringAllocator.h"
#include "core/threads/ThreadScratch.h"
#include "os/text/TextConversion.h"

// Constant-initialised, so static initialisers in other files can refer to it whatever order they
// run in.
constinit const String String::EmptyString;

namespace {

// Folding touches the 26 ASCII letters and ignores the locale. Bytes from 0x80 up pass unchanged,
// so a multi-byte UTF-8 sequence is not damaged by a change of case.
constexpr unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
constexpr unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
// Plain char may be signed; without this step a byte such as 0xE9 would compare as negative and
// index a table out of range.
inline unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
inline size_t SafeLength(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// Both pointers must have `count` readable bytes. With a count of 0 neither is read, which is why
// callers may pass a null text of length 0.
bool EqualBytesNoCase(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (LowerAscii(Byte(a[i])) != LowerAscii(Byte(b[i])))
            return false;
    return true;
}

bool IsWordByte(char c, const char* extraWordChars) {
    const unsigned char b = Byte(c);
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_')
        return true;
    // strchr also finds the terminator of the set, so the test for 0 keeps a NUL byte from
    // counting as part of a word.
    return b != 0 && extraWordChars != nullptr && std::strchr(extraWordChars, c) != nullptr;
}

bool IsBlankOrNewline(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsWhitespace(char c) { return IsBlankOrNewline(c) || c == '\v' || c == '\f'; }
bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
// The set includes the blank. strchr would report a hit on the set's own terminator, hence the
// extra test that lets NUL bytes through as legal.
bool IsIllegalFileChar(char c) { return std::strchr(":\"<> *?", c) != nullptr && c != '\0'; }

// Copies `count` bytes; up to 16 without a library call (two overlapping fixed-size moves), as
// most names and labels are that short.
inline void CopyBytes(char* target, const char* text, size_t count) {
    // Two 8-byte moves cover 8 to 16 bytes. For 11 bytes the first writes 0 to 7 and the second 3
    // to 10; bytes 3 to 7 are written twice with the same values. The 4 to 7 case works alike with
    // 4-byte moves. Source and target must not overlap.
    if (count >= 8 && count <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + count - 8, 8);
        std::memcpy(target, &head, 8);
        std::memcpy(target + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        uint32_t head, tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + count - 4, 4);
        std::memcpy(target, &head, 4);
        std::memcpy(target + count - 4, &tail, 4);
    } else if (count > 0 && count < 4) {
        // Three single writes cover 1 to 3 bytes without a branch: for 1 they all hit byte 0, for
        // 2 they hit 0, 1 and 1, for 3 they hit 0, 1 and 2.
        target[0] = text[0];
        target[count / 2] = text[count / 2];
        target[count - 1] = text[count - 1];
    } else if (count > 16) {
        std::memcpy(target, text, count);
    }
}

}  // namespace

// ---- Storage ------------------------------------------------------------------------------

size_t String::GrownCapacity(size_t required, size_t oldCapacity) {
    const size_t rounded = required | kInsideCapacity;  // next 16k - 1 (kMaxCapacity is one)
    // Tested by subtraction, because the sum below could pass the maximum or wrap around. Callers
    // have already checked that `required` itself does not exceed kMaxCapacity.
    if (oldCapacity > kMaxCapacity - oldCapacity / 2)
        return kMaxCapacity;
    // Growing by at least half keeps repeated appends from reallocating each time. With an old
    // capacity of 47 and 48 required, rounding gives 63 and growth gives 70, so 70 is taken.
    return std::max(rounded, oldCapacity + oldCapacity / 2);
}

// True when the `count` bytes at `text` touch this String's buffer, including the unused part and
// the NUL. Compared as integers, since ordering pointers into unrelated blocks is not defined. An
// empty range overlaps nothing.
bool String::Overlaps(const char* text, size_t count) const {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(Text());
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return count != 0 && address < begin + mCapacity + 1 && address + count > begin;
}

void String::ReleaseHeapBuffer() {
    // The block was allocated with one byte more than the capacity, for the NUL, and is given back
    // with that same size. This has to come before mCapacity is reset, or the size would be lost.
    // Afterwards the object is a valid empty String that can be used again.
    if (!IsInside())
        StringAllocator::Deallocate(mStorage.mpHeap, mCapacity + 1);
    mCapacity = kInsideCapacity;
    mSize = 0;
    mStorage.mInside[0] = '\0';
}

char* String::MakeGap(size_t position, size_t removeCount, size_t insertCount) {
    // Replaces `removeCount` bytes at `position` by `insertCount` bytes of unset content and
    // returns their address, or null with nothing changed. The caller must have clamped the range
    // so that position + removeCount does not exceed mSize, and must fill the gap itself. The
    // address holds until the next edit that reallocates.
    const size_t kept = mSize - removeCount;
    // Written as a subtraction so that a huge insertCount cannot wrap the sum and slip past the
    // limit.
    if (insertCount > kMaxCapacity - kept)
        return nullptr;
    const size_t newSize = kept + insertCount;
    const size_t tail = mSize - position - removeCount;
    char* text = Text();
    if (newSize <= mCapacity) {
        // Source and target of the tail can overlap, so memmove is required. Replacing 1 byte by 3
        // at position 2 in "abcde" moves "de" from offset 3 to offset 5.
        std::memmove(text + position + insertCount, text + position + removeCount, tail);
    } else {
        const size_t newCapacity = GrownCapacity(newSize, mCapacity);
        char* buffer = static_cast<char*>(StringAllocator::Allocate(newCapacity + 1));
        if (buffer == nullptr)
            return nullptr;
        // The inside bytes and the heap pointer both live in mStorage. The text in front of and
        // behind the gap is therefore copied out, and the old block released, before the new
        // pointer is stored.
        std::memcpy(buffer, text, position);
        std::memcpy(buffer + position + insertCount, text + position + removeCount, tail);
        if (!IsInside())
            StringAllocator::Deallocate(mStorage.mpHeap, mCapacity + 1);
        mStorage.mpHeap = buffer;
        mCapacity = newCapacity;
        text = buffer;
    }
    mSize = newSize;
    text[newSize] = '\0';
    return text + position;
}

bool String::reserve(size_t count) {
    // Makes room for `count` bytes without changing the text. It does not shrink, and false means
    // that the String is untouched.
    if (count <= mCapacity)
        return true;
    if (count > kMaxCapacity)
        return false;
    const size_t newCapacity = GrownCapacity(count, mCapacity);
    char* buffer = static_cast<char*>(StringAllocator::Allocate(newCapacity + 1));
    if (buffer == nullptr)
        return false;
    // The extra byte carries the NUL along. As in MakeGap, the copy comes first because storing
    // the heap pointer overwrites the storage of inside text.
    std::memcpy(buffer, Text(), mSize + 1);
    if (!IsInside())
        StringAllocator::Deallocate(mStorage.mpHeap, mCapacity + 1);
    mStorage.mpHeap = buffer;
    mCapacity = newCapacity;
    return true;
}

// ---- Construction -------------------------------------------------------------------------

String::String(const char* text) : String() { assign(text); }
// These constructors start from the empty String and then assign, so an allocation that fails
// leaves a valid empty object. A caller that must notice compares size() with the length it asked
// for.
String::String(const char* text, size_t count) : String() { assign(text, count); }
String::String(size_t count, char c) : String() { assign(count, c); }
String::String(const String& other, size_t position, size_t count) : String() { assign(other, position, count); }
String::String(const String& other) : String() { assign(other.data(), other.size()); }

// Takes the storage over as it is, whether inside bytes or heap pointer. The source is then reset
// to an empty inside String; otherwise both destructors would release the same block.
String::String(String&& other) noexcept : mStorage(other.mStorage), mSize(other.mSize), mCapacity(other.mCapacity) {
    other.mCapacity = kInsideCapacity;
    other.mSize = 0;
    other.mStorage.mInside[0] = '\0';
}

// Numbers are formatted on the stack (the largest, DBL_MAX with "%f", takes 316 bytes); a
// failed conversion leaves the String empty.
#define PLAYHOST_ASSIGN_NUMBER(format, value)                                  \
    do {                                                                       \
        char digits[400];                                                      \
        const int count = std::snprintf(digits, sizeof(digits), format, value); \
        if (count >= 0 && static_cast<size_t>(count) < sizeof(digits))         \
            assign(digits, static_cast<size_t>(count));                        \
    } while (false)

String::String(int value) : String() { PLAYHOST_ASSIGN_NUMBER("%d", value); }
String::String(unsigned int value) : String() { PLAYHOST_ASSIGN_NUMBER("%u", value); }
// The cast makes the argument match "%lld" on platforms where int64_t is long rather than long
// long; the unsigned constructor does the same for "%llu".
String::String(int64_t value) : String() { PLAYHOST_ASSIGN_NUMBER("%lld", static_cast<long long>(value)); }
String::String(uint64_t value) : String() { PLAYHOST_ASSIGN_NUMBER("%llu", static_cast<unsigned long long>(value)); }
// "%f" writes six decimals, so 1.5 becomes "1.500000" and very small values print as zero.
String::String(float value) : String() { PLAYHOST_ASSIGN_NUMBER("%f", static_cast<double>(value)); }
String::String(double value) : String() { PLAYHOST_ASSIGN_NUMBER("%f", value); }

#undef PLAYHOST_ASSIGN_NUMBER

String::~String() { ReleaseHeapBuffer(); }

String& String::operator=(const String& other) {
    if (this != &other)
        assign(other.data(), other.size());
    return *this;
}

String& String::operator=(String&& other) noexcept {
    // Without this test a self-assignment would release the text first and then read from the
    // emptied object.
    if (this != &other) {
        ReleaseHeapBuffer();
        mStorage = other.mStorage;
        mSize = other.mSize;
        mCapacity = other.mCapacity;
        other.mCapacity = kInsideCapacity;
        other.mSize = 0;
        other.mStorage.mInside[0] = '\0';
    }
    return *this;
}

String& String::operator=(const char* text) { return assign(text); }
String& String::assign(const char* text, size_t count) {
    // Most assignments fit the storage already held (a stream's names and labels, read one by
    // one into the same strings): copied in place, with no gap to make.
    if (text != nullptr && count <= mCapacity && !Overlaps(text, count)) {
        char* target = Text();
        CopyBytes(target, text, count);
        mSize = count;
        target[count] = '\0';
        return *this;
    }
    // Reached for text that needs more room, text that lies in this String's own buffer, and null.
    // replace copies overlapping text aside first and treats null as empty, so assigning null
    // clears the String.
    return replace(0, mSize, text, count);
}
String& String::assign(const char* text) { return assign(text, SafeLength(text)); }

String& String::assign(const String& other, size_t position, size_t count) {
    // A position past the end is pulled back to the end and the count cut to what is left, so an
    // out-of-range request yields empty text. `other` may be this String: the overlap is handled
    // further down in replace.
    position = std::min(position, other.mSize);
    return assign(other.data() + position, std::min(count, other.mSize - position));
}

String& String::assign(size_t count, char c) {
    // Replaces the whole text. When no room can be had the old text stays, not an empty one.
    if (char* gap = MakeGap(0, mSize, count))
        std::memset(gap, c, count);
    return *this;
}

String String::FromUInt64(uint64_t value, int radix) {
    // Digits run from 0 to 9 and a to z, which allows radix 2 to 36; others give an empty String.
    if (radix < 2 || radix > 36)
        return String();
    // Radix 2 needs the most room, 64 digits for a 64-bit value.
    char digits[65];
    size_t count = 0;
    // The lowest digit comes out first and the buffer is reversed afterwards: 26 in radix 16 gives
    // 'a', then '1', and ends as "1a". A do loop, so that 0 still yields "0".
    do {
        digits[count++] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % radix];
        value /= radix;
    } while (value != 0);
    std::reverse(digits, digits + count);
    return String(digits, count);
}

// ---- Standard modification ----------------------------------------------------------------

void String::clear() {
    // Keeps the capacity, so a String that is refilled in a loop does not allocate again.
    mSize = 0;
    Text()[0] = '\0';
}

bool String::resize(size_t count, char c) {
    // Shrinking moves the NUL and keeps the storage, so it cannot fail. Growing fills the new
    // bytes with `c`, and returns false with the text unchanged if there is no room.
    if (count <= mSize) {
        mSize = count;
        Text()[count] = '\0';
        return true;
    }
    const size_t added = count - mSize;
    char* gap = MakeGap(mSize, 0, added);
    if (gap == nullptr)
        return false;
    std::memset(gap, c, added);
    return true;
}

void String::push_back(char c) {
    // Quick path for a byte that fits. A full buffer goes through append and MakeGap; if that
    // cannot grow, the byte is dropped and the text stays as it was.
    if (mSize < mCapacity) {
        char* text = Text();
        text[mSize++] = c;
        text[mSize] = '\0';
        return;
    }
    append(1, c);
}

void String::pop_back() {
    if (mSize > 0)
        Text()[--mSize] = '\0';
}

String& String::append(const char* text, size_t count) { return replace(mSize, 0, text, count); }
String& String::append(const char* text) { return append(text, SafeLength(text)); }
String& String::append(const String& other) { return append(other.data(), other.size()); }

String& String::append(const String& other, size_t position, size_t count) {
    position = std::min(position, other.mSize);
    return append(other.data() + position, std::min(count, other.mSize - position));
}

String& String::append(size_t count, char c) { return insert(mSize, count, c); }
String& String::insert(size_t position, const char* text, size_t count) { return replace(position, 0, text, count); }
String& String::insert(size_t position, const char* text) { return insert(position, text, SafeLength(text)); }
String& String::insert(size_t position, const String& other) { return insert(position, other.data(), other.size()); }

String& String::insert(size_t position, size_t count, char c) {
    if (char* gap = MakeGap(std::min(position, mSize), 0, count))
        std::memset(gap, c, count);
    return *this;
}

// Removing bytes fits the storage already held, so erase does not allocate and cannot fail.
String& String::erase(size_t position, size_t count) { return replace(position, count, nullptr, 0); }

String& String::replace(size_t position, size_t count, const char* text, size_t textCount) {
    if (text == nullptr)
        textCount = 0;
    // Position is clamped before count, because the subtraction below would wrap for a position
    // past the end. This is what lets callers pass npos as "to the end".
    position = std::min(position, mSize);
    count = std::min(count, mSize - position);
    if (Overlaps(text, textCount)) {
        // Text from inside this String would be moved or freed by MakeGap before it could be
        // copied. It is saved first, and the inner call then sees a separate buffer, so the
        // recursion goes one level deep. If the copy came out short for want of memory, nothing is
        // replaced.
        const String copy(text, textCount);
        if (copy.size() == textCount)
            replace(position, count, copy.data(), textCount);
        return *this;
    }
    char* gap = MakeGap(position, count, textCount);
    if (gap != nullptr && textCount != 0)
        std::memcpy(gap, text, textCount);
    return *this;
}

String& String::replace(size_t position, size_t count, const char* text) {
    return replace(position, count, text, SafeLength(text));
}

String& String::replace(size_t position, size_t count, const String& other) {
    return replace(position, count, other.data(), other.size());
}

void String::swap(String& other) noexcept {
    // Inside text travels with mStorage by value, so exchanging the three members is enough for
    // any mix of inside and heap Strings.
    std::swap(mStorage, other.mStorage);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
}

// ---- Standard search ----------------------------------------------------------------------

size_t String::find(const char* text, size_t position, size_t count) const {
    // An empty text is found at `position` itself, up to and including the end of the String;
    // beyond that the result is npos.
    if (count == 0)
        return position <= mSize ? position : npos;
    if (text == nullptr || position >= mSize || count > mSize - position)
        return npos;
    const char* base = Text();
    const char* last = base + mSize - count;  // last possible start
    for (const char* p = base + position; p <= last;) {
        // memchr jumps to the next place where the first byte fits. Its range stops at the last
        // possible start, so the comparison below stays within the text.
        p = static_cast<const char*>(std::memchr(p, text[0], last - p + 1));
        if (p == nullptr)
            return npos;
        if (std::memcmp(p, text, count) == 0)
            return p - base;
        ++p;
    }
    return npos;
}

size_t String::find(const char* text, size_t position) const { return find(text, position, SafeLength(text)); }
size_t String::find(const String& other, size_t position) const { return find(other.data(), position, other.size()); }

size_t String::find(char c, size_t position) const {
    if (position >= mSize)
        return npos;
    const char* base = Text();
    const void* hit = std::memchr(base + position, c, mSize - position);
    return hit != nullptr ? static_cast<const char*>(hit) - base : npos;
}

size_t String::rfind(const char* text, size_t position, size_t count) const {
    if (count > mSize || (text == nullptr && count != 0))
        return npos;
    const char* base = Text();
    // Position is clamped to the last possible start before 1 is added, so npos does not wrap. The
    // condition tests and then decrements, which lets the body run for start 0 and end there
    // without an unsigned underflow.
    for (size_t start = std::min(position, mSize - count) + 1; start-- > 0;)
        if (std::memcmp(base + start, text, count) == 0)
            return start;
    return npos;
}

size_t String::rfind(const char* text, size_t position) const { return rfind(text, position, SafeLength(text)); }
size_t String::rfind(const String& other, size_t position) const { return rfind(other.data(), position, other.size()); }

size_t String::rfind(char c, size_t position) const {
    if (mSize == 0)
        return npos;
    const char* base = Text();
    for (size_t i = std::min(position, mSize - 1) + 1; i-- > 0;)
        if (base[i] == c)
            return i;
    return npos;
}

namespace {
// 256 flags: which bytes are in a NUL-terminated set.
struct ByteSet {
    // Built once per search, so a byte is tested by a table lookup instead of a scan of the set.
    // The NUL ends the set and cannot be a member: NUL bytes in a text count as not in the set. A
    // null set is empty.
    explicit ByteSet(const char* set) {
        if (set != nullptr)
            for (; *set != '\0'; ++set)
                mHas[Byte(*set)] = true;
    }
    bool Has(char c) const { return mHas[Byte(c)]; }
    bool mHas[256] = {};
};
}  // namespace

size_t String::find_first_of(const char* set, size_t position) const {
    const ByteSet bytes(set);
    for (size_t i = position; i < mSize; ++i)
        if (bytes.Has(Text()[i]))
            return i;
    return npos;
}

size_t String::find_last_of(const char* set, size_t position) const {
    const ByteSet bytes(set);
    if (mSize == 0)
        return npos;
    for (size_t i = std::min(position, mSize - 1) + 1; i-- > 0;)
        if (bytes.Has(Text()[i]))
            return i;
    return npos;
}

size_t String::find_first_not_of(const char* set, size_t position) const {
    const ByteSet bytes(set);
    for (size_t i = position; i < mSize; ++i)
        if (!bytes.Has(Text()[i]))
            return i;
    return npos;
}

size_t String::find_last_not_of(const char* set, size_t position) const {
    const ByteSet bytes(set);
    if (mSize == 0)
        return npos;
    for (size_t i = std::min(position, mSize - 1) + 1; i-- > 0;)
        if (!bytes.Has(Text()[i]))
            return i;
    return npos;
}

String String::substr(size_t position, size_t count) const { return String(*this, position, count); }

namespace {
int CompareBytes(const char* a, size_t aSize, const char* b, size_t bSize) {
    // The common part decides first, and on a tie the shorter text sorts in front: "ab" against
    // "abc" gives -1. Results are exactly -1, 0 or 1.
    const int common = std::memcmp(a, b, std::min(aSize, bSize));  // memcmp compares unsigned bytes
    if (common != 0)
        return common < 0 ? -1 : 1;
    return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}
}  // namespace

int String::compare(const String& other) const { return CompareBytes(Text(), mSize, other.Text(), other.mSize); }
int String::compare(const char* text) const { return CompareBytes(Text(), mSize, text != nullptr ? text : "", SafeLength(text)); }

// ---- Comparison and search ----------------------------------------------------------------

bool String::EqualsNoCase(const String& other) const {
    return mSize == other.mSize && EqualBytesNoCase(Text(), other.Text(), mSize);
}

bool String::EqualsNoCase(const char* text) const {
    // A null text has length 0 and so equals just the empty String. Lengths are compared first,
    // which also guards the byte comparison against reading past either text.
    return mSize == SafeLength(text) && EqualBytesNoCase(Text(), text, mSize);
}

bool String::StartsWith(const char* prefix) const {
    const size_t count = SafeLength(prefix);
    return count <= mSize && std::memcmp(Text(), prefix != nullptr ? prefix : "", count) == 0;
}

bool String::StartsWith(const String& prefix) const {
    return prefix.mSize <= mSize && std::memcmp(Text(), prefix.Text(), prefix.mSize) == 0;
}

bool String::EndsWith(const char* suffix) const {
    const size_t count = SafeLength(suffix);
    // An empty String ends in nothing, not even in an empty suffix, while a non-empty one ends in
    // the empty suffix. StartsWith differs here: it accepts an empty prefix for an empty String
    // too.
    return mSize != 0 && count <= mSize && std::memcmp(Text() + mSize - count, suffix != nullptr ? suffix : "", count) == 0;
}

bool String::EndsWith(const String& suffix) const {
    return mSize != 0 && suffix.mSize <= mSize && std::memcmp(Text() + mSize - suffix.mSize, suffix.Text(), suffix.mSize) == 0;
}

bool String::StartsWithNoCase(const char* other) const {
    const size_t count = SafeLength(other);
    return count <= mSize && EqualBytesNoCase(Text(), other, count);
}

bool String::EndsWithNoCase(const char* other) const {
    const size_t count = SafeLength(other);
    return mSize != 0 && count <= mSize && EqualBytesNoCase(Text() + mSize - count, other, count);
}

bool String::Contains(const char* other) const { return find(other) != npos; }
bool String::Contains(const String& other) const { return find(other) != npos; }

bool String::ContainsNoCase(const char* other) const {
    const size_t count = SafeLength(other);
    // An empty String contains nothing here, not even the empty text, unlike Contains, where find
    // reports an empty text at position 0.
    if (mSize == 0 || count > mSize)
        return false;
    for (size_t start = 0; start + count <= mSize; ++start)
        if (EqualBytesNoCase(Text() + start, other, count))
            return true;
    return false;
}

bool String::ContainsWord(const char* word, const char* extraWordChars) const {
    const size_t count = SafeLength(word);
    // The check behind a hit matters when the searched word itself ends in a word byte. For a word
    // ending in, say, ')' whatever follows is accepted.
    const bool endsInWordByte = count != 0 && IsWordByte(word[count - 1], extraWordChars);
    // A rejected hit moves the search on by one byte, so hits that overlap it are still tried.
    // Looking for "cat", "catalog" is refused because of the 'a' behind it, while "cat." and "cat"
    // at the end of the text are accepted.
    for (size_t at = find(word, 0, count); at != npos; at = find(word, at + 1, count)) {
        const size_t behind = at + count;
        if (!endsInWordByte || behind == mSize || !IsWordByte(Text()[behind], extraWordChars))
            return true;
    }
    return false;
}

bool String::HasPathSeparator() const { return find_first_of("\\/") != npos; }

bool String::IsGuidText() const {
    const char* t = Text();
    // Checks the shape {8-4-4-4-12}: 38 bytes, the braces, and dashes at 9, 14, 19 and 24. What
    // stands between them is not looked at. The length comes first, so the fixed indexes stay in
    // range.
    return mSize == 38 && t[0] == '{' && t[37] == '}' && t[9] == '-' && t[14] == '-' && t[19] == '-' && t[24] == '-';
}

size_t String::CountWords() const {
    size_t words = 0;
    bool inWord = false;
    // A word is counted where a non-white byte follows white space or the start, so runs of blanks
    // count once: " a  b " has 2 words.
    for (char c : *this) {
        const bool wordByte = !IsWhitespace(c);
        words += (wordByte && !inWord) ? 1 : 0;
        inWord = wordByte;
    }
    return words;
}

// ---- Wildcards ----------------------------------------------------------------------------

bool String::WildcardMatch(const char* pattern, size_t patternCount, const char* text, size_t textCount,
                           WildcardMode mode) {
    const char* p = pattern != nullptr ? pattern : "";
    const char* const pEnd = p + (pattern != nullptr ? patternCount : 0);
    const char* t = text != nullptr ? text : "";
    const char* const tEnd = t + (text != nullptr ? textCount : 0);
    // Where to restart on a mismatch: the pattern behind the last run of stars, and the text
    // byte that run is tried at next. Modes that may begin anywhere start as if behind a star.
    bool haveStar = mode == eWildcard_Anywhere || mode == eWildcard_Suffix;
    const char* starPattern = p;
    const char* starText = t;
    const bool mayEndEarly = mode == eWildcard_Anywhere;
    // Runs without recursion by remembering just the last star. For "*b" on "abb" the star is
    // first tried at 'a', which fails, then at the first 'b', where the pattern ends too soon, and
    // then at the last 'b', which matches. Earlier stars need no retry, since a later star can
    // absorb whatever they would give up.
    while (t != tEnd) {
        if (p != pEnd && *p == '*') {
            while (p != pEnd && *p == '*')
                ++p;
            if (p == pEnd)
                return true;  // a trailing star takes the rest at once
            haveStar = true;
            starPattern = p;
            starText = t;
            continue;
        }
        if (p == pEnd && mayEndEarly)
            return true;
        // '?' stands for one byte other than '.', so it does not reach across a file name's
        // extension dot. Other bytes compare without regard to ASCII case.
        if (p != pEnd && (*p == '?' ? *t != '.' : UpperAscii(Byte(*p)) == UpperAscii(Byte(*t)))) {
            ++p;
            ++t;
            continue;
        }
        if (!haveStar)
            return false;
        // Mismatch: the last star swallows one more text byte and the pattern resumes behind it.
        // starText moves forward on each retry, so the loop ends.
        p = starPattern;
        t = ++starText;
    }
    // The text is used up, so what is left of the pattern must be able to match nothing, and only
    // stars can.
    while (p != pEnd && *p == '*')
        ++p;
    return p == pEnd;
}

bool String::WildcardMatch(const char* text) const {
    return WildcardMatch(Text(), mSize, text, SafeLength(text), eWildcard_Whole);
}

bool String::WildcardMatch(const String& text) const {
    return WildcardMatch(Text(), mSize, text.Text(), text.mSize, eWildcard_Whole);
}

bool String::WildcardMatch(const char* pattern, const char* text) {
    return WildcardMatch(pattern, SafeLength(pattern), text, SafeLength(text), eWildcard_Whole);
}

bool String::MatchesPatternList(const char* patterns, WildcardMode mode, bool* pOutExcluded) const {
    // Patterns are separated by ';' and a leading '-' marks an exclusion. No list at all accepts
    // every text; a list holding just exclusions accepts none, because `matched` is set by an
    // ordinary pattern alone. pOutExcluded is written only when an exclusion hits, so the caller
    // sets it to false beforehand.
    if (patterns == nullptr || *patterns == '\0')
        return true;
    bool matched = false;
    for (const char* p = patterns;;) {
        const char* end = std::strchr(p, ';');
        if (end == nullptr)
            end = p + std::strlen(p);
        if (end == p)
            break;  // an empty pattern ends the list
        const bool exclusion = *p == '-';
        const char* start = p + (exclusion ? 1 : 0);
        if (mode == eWildcard_Path)
            if (const void* slash = std::memchr(start, '/', end - start))
                start = static_cast<const char*>(slash) + 1;
        // Once something has matched, ordinary patterns are skipped but exclusions are still
        // tried, since a later one overrides the match: "*.txt;-a*" refuses "a.txt" although its
        // first pattern accepts it.
        if ((!matched || exclusion) && WildcardMatch(start, end - start, Text(), mSize, mode)) {
            if (exclusion) {
                if (pOutExcluded != nullptr)
                    *pOutExcluded = true;
                return false;
            }
            matched = true;
        }
        if (*end == '\0')
            break;
        p = end + 1;
    }
    return matched;
}

// ---- Case and character edits -------------------------------------------------------------

namespace {
// Removes every byte for which `drop` is true, in place; returns the new size.
template <typename Predicate>
size_t CompactBytes(char* text, size_t size, Predicate drop) {
    // `kept` cannot run ahead of `i`, so a byte is read before its place is overwritten. Only the
    // bytes and the NUL are updated here; the caller has to store the returned size in mSize.
    size_t kept = 0;
    for (size_t i = 0; i < size; ++i)
        if (!drop(text[i]))
            text[kept++] = text[i];
    text[kept] = '\0';
    return kept;
}
}  // namespace

String& String::ToLower() {
    for (char& c : *this)
        c = static_cast<char>(LowerAscii(Byte(c)));
    return *this;
}

String& String::ToUpper() {
    for (char& c : *this)
        c = static_cast<char>(UpperAscii(Byte(c)));
    return *this;
}

String String::ToLowerCopy() const {
    String copy(*this);
    return copy.ToLower();
}

String& String::Trim() {
    // The end is found first and bounds the search for the start, so a text of nothing but blanks
    // gives end 0 and start 0. Cutting the tail before erasing the front also leaves fewer bytes
    // to move. Vertical tabs and form feeds are not trimmed.
    size_t end = mSize;
    while (end > 0 && IsBlankOrNewline(Text()[end - 1]))
        --end;
    size_t start = 0;
    while (start < end && IsBlankOrNewline(Text()[start]))
        ++start;
    resize(end);
    return erase(0, start);
}

bool String::NextToken(const String& text, size_t* pPosition, const char* delimiters, String* pOutToken) {
    // Call repeatedly with the same `pPosition`, starting at 0, until it returns false. pOutToken
    // must be another String than `text`, as it is assigned while the bytes of `text` are still in
    // use. With "," as delimiter, the text a, ,"",b gives "a", an empty token for the double
    // quotes, and "b"; the lone blank is skipped.
    if (delimiters == nullptr)
        delimiters = kDefaultDelimiters;
    const size_t size = text.size();
    const char* bytes = text.data();
    size_t position = *pPosition < size ? *pPosition : size;
    for (;;) {
        // strchr would take a NUL byte for the end of the delimiter list and report a hit, so NUL
        // bytes are excluded and count as token content.
        while (position < size && std::strchr(delimiters, bytes[position]) != nullptr && bytes[position] != '\0')
            ++position;
        if (position >= size) {
            *pPosition = size;
            return false;
        }
        const char first = bytes[position];
        size_t start = position;
        size_t end;
        size_t next;
        bool keepEmpty = false;
        // A quote matters only as the first byte of a token. Delimiters up to the matching quote
        // belong to the token, and the quotes themselves are left out.
        if (first == '"' || first == '\'') {
            const char* close = static_cast<const char*>(std::memchr(bytes + position + 1, first, size - position - 1));
            if (close != nullptr) {
                start = position + 1;
                end = static_cast<size_t>(close - bytes);
                next = end + 1;
                // An empty pair of double quotes is returned as an empty token, while an empty
                // pair of single quotes is skipped like a blank one.
                keepEmpty = first == '"';
            } else {
                end = size;  // a quote without its partner takes the rest, quote included
                next = size;
            }
        } else {
            end = position;
            while (end < size && (bytes[end] == '\0' || std::strchr(delimiters, bytes[end]) == nullptr))
                ++end;
            next = end;
        }
        pOutToken->assign(bytes + start, end - start);
        // Quoted text is trimmed as well. An unquoted token can become empty here, when blanks are
        // not among the delimiters, and the loop then goes on to the next one.
        pOutToken->Trim();
        position = next;
        if (keepEmpty || !pOutToken->empty()) {
            *pPosition = position;
            return true;
        }
    }
}

String& String::RemoveTrailingNewlines() {
    size_t end = mSize;
    while (end > 0 && (Text()[end - 1] == '\r' || Text()[end - 1] == '\n'))
        --end;
    resize(end);
    return *this;
}

String& String::RemoveSpaces() {
    mSize = CompactBytes(Text(), mSize, [](char c) { return c == ' '; });
    return *this;
}

String& String::RemoveChars(const char* set) {
    const ByteSet bytes(set);
    mSize = CompactBytes(Text(), mSize, [&bytes](char c) { return bytes.Has(c); });
    return *this;
}

String& String::SpacesToUnderscores() {
    std::replace(begin(), end(), ' ', '_');
    return *this;
}

String& String::RemoveIllegalFileChars() {
    mSize = CompactBytes(Text(), mSize, IsIllegalFileChar);
    return *this;
}

String& String::ReplaceFileNameChars() {
    std::replace_if(begin(), end(), IsIllegalFileChar, '_');
    return *this;
}

namespace {
// Replaces every byte `c` of `text` by `replacement`, in place, growing by the usual rule;
// unchanged when the buffer cannot grow.
void ExpandEach(String& text, char c, const char* replacement) {
    // The replacement must have at least two characters, since `extra` is a divisor below.
    const size_t extra = std::strlen(replacement) - 1;
    const size_t hits = static_cast<size_t>(std::count(text.begin(), text.end(), c));
    // Dividing the free room by `extra` checks the final size without a product that could
    // overflow.
    if (hits == 0 || hits > (String::kMaxCapacity - text.size()) / extra)
        return;
    const size_t oldSize = text.size();
    if (!text.resize(oldSize + hits * extra))
        return;
    char* out = text.data() + text.size();
    // Filled from the back, so that the longer text does not overwrite bytes still to be read.
    // With "a b" and "%20" the size grows from 3 to 5: 'b' goes to 4, "%20" to 1 to 3 and 'a' to
    // 0. The write position meets the read position once the last hit has been expanded.
    for (size_t i = oldSize; i-- > 0;) {
        const char byte = text[i];
        if (byte == c) {
            out -= extra + 1;
            std::memcpy(out, replacement, extra + 1);
        } else {
            *--out = byte;
        }
    }
}
}  // namespace

String& String::EscapeBackslashes() {
    ExpandEach(*this, '\\', "\\\\");
    return *this;
}

String& String::EscapeQuotes() {
    ExpandEach(*this, '"', "\\\"");
    return *this;
}

String& String::EncodeSpaces() {
    ExpandEach(*this, ' ', "%20");
    return *this;
}

String& String::ToForwardSlashes() {
    std::replace(begin(), end(), '\\', '/');
    return *this;
}

String& String::ToBackslashes() {
    std::replace(begin(), end(), '/', '\\');
    return *this;
}

String& String::StripQualifiers() {
    // Cuts through the last ':' first and then through the last '|' of what remains: "ns:x|y"
    // becomes "x|y" and then "y".
    const size_t colon = rfind(':');
    if (colon != npos)
        erase(0, colon + 1);
    const size_t bar = rfind('|');
    if (bar != npos)
        erase(0, bar + 1);
    return *this;
}

// ---- Replacement --------------------------------------------------------------------------

String& String::ReplaceAll(const char* from, const char* to) {
    return ReplaceAll(String(from), String(to));
}

String& String::ReplaceAll(const String& from, const String& to) {
    if (from.empty() || from == to)
        return *this;
    // Built aside and assigned at the end, so a failed allocation changes nothing and the
    // arguments may point into this String.
    String result;
    size_t expected = 0;
    size_t start = 0;
    // The search resumes behind the matched text, so matches do not overlap and inserted text is
    // not searched again: replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t at = find(from); at != npos; at = find(from, start)) {
        result.append(Text() + start, at - start).append(to);
        expected += at - start + to.size();
        start = at + from.size();
    }
    // `from` is not empty, so a hit would have moved `start` past 0; 0 means that nothing was
    // found.
    if (start == 0)
        return *this;
    result.append(Text() + start, mSize - start);
    expected += mSize - start;
    // An append that could not grow leaves `result` short of the tallied length, and this String
    // then keeps its text.
    if (result.size() == expected)
        assign(result.data(), result.size());
    return *this;
}

String& String::RemoveAll(const char* text) {
    const size_t count = SafeLength(text);
    if (count == 0 || count > mSize)
        return *this;
    char* base = Text();
    // The removal works in place, without a second buffer, so `text` must not lie in the bytes
    // being moved. Such a text is copied into a String of its own first.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    if (address >= reinterpret_cast<uintptr_t>(base) && address <= reinterpret_cast<uintptr_t>(base + mSize))
        return ReplaceAll(String(text), String());  // a text inside this String would be overwritten
    size_t at = find(text, 0, count);
    if (at == npos)
        return *this;
    // The kept bytes move down behind the read position, so every match is found in the
    // original text, as ReplaceAll finds it.
    size_t kept = at;
    // mSize keeps its old value until the loop is done, so find sees the full text. Removing "ab"
    // from "xabyabz" keeps 'x', moves 'y' to 1 and 'z' to 2, and ends with "xyz". Pieces that meet
    // are not searched again: "aabb" becomes "ab".
    while (at != npos) {
        at += count;
        const size_t next = find(text, at, count);
        const size_t end = next != npos ? next : mSize;
        std::memmove(base + kept, base + at, end - at);
        kept += end - at;
        at = next;
    }
    base[kept] = '\0';
    mSize = kept;
    return *this;
}

String& String::ReplaceWord(const char* from, const char* to, const char* extraWordChars) {
    const String target(from);
    const String with(to);
    if (target.empty())
        return *this;
    const bool endsInWordByte = IsWordByte(target.back(), extraWordChars);
    String result;
    size_t expected = 0;
    size_t start = 0;  // first byte not yet copied to the result
    size_t search = 0;
    for (size_t at = find(target, search); at != npos; at = find(target, search)) {
        size_t behind = at + target.size();
        // Replacing "cat" by "dog" in "cat catalog" accepts the first hit, followed by a blank,
        // and refuses the second, followed by 'a'. The refused word stays uncopied: `search` moves
        // past it while `start` stays, so it is carried over with the next piece.
        if (endsInWordByte && behind < mSize && IsWordByte(Text()[behind], extraWordChars)) {
            while (behind < mSize && IsWordByte(Text()[behind], extraWordChars))
                ++behind;  // part of a longer word: skip the whole word
            search = behind;
            continue;
        }
        result.append(Text() + start, at - start).append(with);
        expected += at - start + with.size();
        start = search = behind;
    }
    if (start == 0)
        return *this;
    result.append(Text() + start, mSize - start);
    expected += mSize - start;
    if (result.size() == expected)
        assign(result.data(), result.size());
    return *this;
}

String& String::RemoveDelimited(const char* open, const char* close, bool collapseSpaces) {
    const String opener(open);
    const String closer(close);
    if (opener.empty() || closer.empty())
        return *this;
    for (;;) {
        size_t first = find(opener);
        if (first == npos)
            break;
        // Searching from behind the first byte of the opener lets the same character open and
        // close a section, as in "*note*". An opener without a closer ends the work and stays in
        // the text.
        const size_t closeAt = find(closer, first + 1);
        if (closeAt == npos)
            break;
        size_t last = closeAt + closer.size();  // one past the section
        if (collapseSpaces) {
            size_t before = 0;
            while (before < first && Text()[first - before - 1] == ' ')
                ++before;
            size_t after = 0;
            while (last + after < mSize && Text()[last + after] == ' ')
                ++after;
            const bool dotBefore = before < first && Text()[first - before - 1] == '.';
            // The blanks on both sides are counted together and one is left over, or two behind a
            // full stop. "Hi [x] there" has 1 + 1, so one is spare and the result is "Hi there";
            // in "Hi. [x] there" none is spare and both stay. The type is signed because the
            // result can be negative.
            const ptrdiff_t spare = static_cast<ptrdiff_t>(before + after) - (dotBefore ? 1 : 0) - 1;
            if (spare > 0) {
                // Spare blanks are taken from the left first, the rest from the right, by widening
                // the range to be erased.
                const size_t left = std::min(before, static_cast<size_t>(spare));
                const size_t right = std::min(after, static_cast<size_t>(spare) - left);
                first -= left;
                last += right;
            }
        }
        erase(first, last - first);
    }
    return *this;
}

// ---- Substrings and paths -----------------------------------------------------------------

String String::StripPath() const {
    // The separators are tried in this order and the first kind present decides, at its last
    // occurrence: "pack!dir/a.txt" gives "dir/a.txt". Without a separator the whole text is
    // returned.
    for (char separator : {'!', '\\', '/'}) {
        const size_t at = rfind(separator);
        if (at != npos)
            return substr(at + 1);
    }
    return *this;
}

String String::GetFileNameWithoutExtension() const {
    String name = StripPath();
    // The last dot counts: "dir/a.b.txt" gives "a.b", and a name such as ".cfg" gives an empty
    // text.
    const size_t dot = name.rfind('.');
    if (dot != npos)
        name.resize(dot);
    return name;
}

String String::GetPath() const {
    // The separator stays at the end of the result, so a file name can be appended directly:
    // "a/b.txt" gives "a/". A backslash takes precedence over '/', and a text without either gives
    // an empty path.
    size_t at = rfind('\\');
    if (at == npos)
        at = rfind('/');
    return at != npos ? substr(0, at + 1) : String();
}

String String::GetParentDirectory() const {
    String path(*this);
    // One trailing separator is dropped first, since GetPath would otherwise return the same
    // directory: "a/b/" becomes "a/b" and then "a/".
    if (!path.empty() && IsPathSeparator(path.back()))
        path.pop_back();
    return path.GetPath();
}

String String::GetParentDirectoryName() const {
    // Cuts off the last component and takes the name in front of it: "a/b/c.txt" becomes "a/b" and
    // then "b". A text without a separator is returned whole.
    const size_t at = find_last_of("\\/");
    return at != npos ? substr(0, at).StripPath() : *this;
}

String String::GetExtension() const {
    const size_t dot = rfind('.');
    return dot != npos ? substr(dot + 1) : String();
}

String& String::SetExtension(const char* extension) { return SetExtension(String(extension)); }

String& String::SetExtension(const String& extension) {
    // The extension may be given with or without its dot: both ".png" and "png" turn "a.txt" into
    // "a.png".
    const size_t skip = (!extension.empty() && extension[0] == '.') ? 1 : 0;
    const String bare(extension, skip);  // own copy: `extension` may be this String
    const size_t dot = rfind('.');
    if (dot == npos)
        return append(".").append(bare);
    return replace(dot + 1, npos, bare);
}

String& String::RemoveExtension() {
    const size_t dot = rfind('.');
    if (dot != npos)
        resize(dot);
    return *this;
}

String& String::TruncateAtSecondDot() {
    // "a.b.c" becomes "a.b"; with fewer than two dots the text stays.
    const size_t first = find('.');
    const size_t second = first != npos ? find('.', first + 1) : npos;
    if (second != npos)
        resize(second);
    return *this;
}

String String::DropLast(size_t count) const { return count >= mSize ? String() : substr(0, mSize - count); }

// ---- Formatting and conversion ------------------------------------------------------------

String String::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    String result = FormatV(format, arguments);
    va_end(arguments);
    return result;
}

namespace {

// Writes `value` in decimal before `end`; the first digit's address.
char* WriteDecimal(char* end, unsigned long long value) {
    do {
        *--end = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

// The common formats (text and %s, %d, %i, %u, %x, %c and %% without flags, width, precision
// or length) written as vsnprintf writes them, without its stream machinery; false, with
// `arguments` untouched, for any other format, a null %s and output past `capacity` - 1 bytes.
// One pass: an unknown conversion met on the way ends it, the output so far being scratch;
// a first pass looking for them cost as much as the formatting.
bool FormatPlain(char* out, size_t capacity, const char* format, va_list arguments, size_t* pLength) {
    va_list list;
    // Works on a copy of the argument list, so that the caller can still hand the untouched list
    // to vsnprintf when this function gives up.
    va_copy(list, arguments);
    size_t length = 0;
    bool fits = true;
    const auto put = [&](const char* text, size_t count) {
        // The comparison with >= leaves one byte free, the room vsnprintf would need for its NUL.
        // No NUL is written here; the caller goes by the length.
        if (count >= capacity - length) {
            fits = false;
            return;
        }
        std::memcpy(out + length, text, count);
        length += count;
    };
    for (const char* at = format; *at != '\0' && fits;) {
        const char* percent = std::strchr(at, '%');
        if (percent == nullptr) {
            put(at, std::strlen(at));
            break;
        }
        put(at, static_cast<size_t>(percent - at));
        char digits[24];
        char* const digitsEnd = digits + sizeof(digits);
        switch (percent[1]) {  // the NUL of a format ending in '%' is refused here
            case 's': {
                const char* text = va_arg(list, const char*);
                if (text == nullptr)
                    fits = false;  // vsnprintf's own text for it
                else
                    put(text, std::strlen(text));
                break;
            }
            case 'd':
            case 'i': {
                const int value = va_arg(list, int);
                // Negating in unsigned arithmetic also works for the smallest int, whose positive
                // value does not fit an int: -5 converts to 2^64 - 5, and 0 minus that is 5.
                const unsigned long long magnitude =
                    value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
                char* first = WriteDecimal(digitsEnd, magnitude);
                if (value < 0)
                    *--first = '-';
                put(first, static_cast<size_t>(digitsEnd - first));
                break;
            }
            case 'u': {
                char* first = WriteDecimal(digitsEnd, va_arg(list, unsigned int));
                put(first, static_cast<size_t>(digitsEnd - first));
                break;
            }
            case 'x': {
                unsigned int value = va_arg(list, unsigned int);
                char* first = digitsEnd;
                do {
                    *--first = "0123456789abcdef"[value & 0xFu];
                    value >>= 4;
                } while (value != 0);
                put(first, static_cast<size_t>(digitsEnd - first));
                break;
            }
            case 'c': {
                const char character = static_cast<char>(static_cast<unsigned char>(va_arg(list, int)));
                put(&character, 1);
                break;
            }
            case '%':
                put("%", 1);
                break;
            default:
                fits = false;
                break;
        }
        at = percent + 2;
    }
    va_end(list);
    *pLength = length;
    return fits;
}

}  // namespace

String String::FormatV(const char* format, va_list arguments) {
    if (format == nullptr)
        return String();
    // The tail is locked only while a format is under way on this thread; it is not ours then.
    const bool scratch = ThreadScratch::HasBlock() && !ThreadScratch::IsLocked();
    const int32_t room = scratch ? ThreadScratch::GetFreeBytes() : 0;
    if (scratch && room <= 0)
        return String();  // a full block: the text is cut to nothing
    // Short texts of the common formats skip vsnprintf; they fit every cut below.
    char plain[512];
    size_t plainLength = 0;
    // With a scratch block the short path is taken only if more than 512 bytes are free; a text
    // that fits `plain` would then not have been cut by the block either, and both paths give the
    // same result.
    if ((!scratch || static_cast<size_t>(room) > sizeof(plain)) &&
        FormatPlain(plain, sizeof(plain), format, arguments, &plainLength)) {
        String result;
        result.assign(plain, plainLength);
        return result;
    }
    // A thread without a block (a library's thread, one past the registry's table) still
    // gets its text: an empty result would lose every message such a thread formats.
    if (!scratch)
        return FormatWithoutScratch(format, arguments);
    char* tail = ThreadScratch::Begin();
    const int written = std::vsnprintf(tail, static_cast<size_t>(room), format, arguments);
    // The formatter reports the length it wanted; only what fitted was written.
    String result;
    // vsnprintf returns the full length even when it had to cut, so the copy is limited to room -
    // 1, the last byte being the NUL. The copy is made before End, while the tail is still held by
    // this call.
    if (written >= 0)
        result.assign(tail, std::min(static_cast<size_t>(written), static_cast<size_t>(room) - 1));
    ThreadScratch::End();
    return result;
}

String String::FormatWithoutScratch(const char* format, va_list arguments) {
    // Most texts fit a small stack buffer and are formatted once. Longer ones are measured
    // there, then written straight into the result, cut as the main thread's block would
    // cut it.
    char small[256];
    va_list first;
    // vsnprintf uses up the list it is given. Measuring works on a copy, which leaves `arguments`
    // for the second run on long texts.
    va_copy(first, arguments);
    const int wanted = std::vsnprintf(small, sizeof(small), format, first);
    va_end(first);
    String result;
    if (wanted < 0)
        return result;
    if (static_cast<size_t>(wanted) < sizeof(small)) {
        result.assign(small, static_cast<size_t>(wanted));
        return result;
    }
    const size_t length = std::min(static_cast<size_t>(wanted), kFormatSpace - 1);
    // MakeGap has already set the size to `length`, so the second run must fill exactly that many
    // bytes; `length` is no more than the measured size.
    char* out = result.MakeGap(0, 0, length);
    if (out == nullptr)
        return result;
    // The gap has room for the NUL behind it, which the formatter writes.
    std::vsnprintf(out, length + 1, format, arguments);
    return result;
}

String String::FromBytesAsHex(const void* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    String text;
    // Compared with half the maximum, so that count * 2 cannot overflow.
    if (bytes == nullptr || count > kMaxCapacity / 2)
        return text;
    // Two lower-case digits per byte, the high half first: the bytes 0x0A 0xFF become "0aff".
    char* out = text.MakeGap(0, 0, count * 2);
    if (out == nullptr)
        return text;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        *out++ = kDigits[in[i] >> 4];
        *out++ = kDigits[in[i] & 0x0F];
    }
    return text;
}

uint32_t String::CRC32(bool caseSensitive) const {
    if (mSize == 0)
        return 0;
    if (caseSensitive)
        return ::CRC32(0, Text(), mSize);
    // The case-insensitive form folds into a fixed stack buffer, 256 bytes at a time, and hands
    // the running value back in, so long texts need no allocation and this String is not modified.
    // A text of 600 bytes runs as 256, 256 and 88.
    uint32_t crc = 0;
    unsigned char folded[256];
    for (size_t done = 0; done < mSize;) {
        const size_t chunk = std::min(sizeof(folded), mSize - done);
        for (size_t i = 0; i < chunk; ++i)
            folded[i] = FoldNameByte(Byte(Text()[done + i]));
        crc = ::CRC32(crc, folded, chunk);
        done += chunk;
    }
    return crc;
}

String String::ToUTF8(const char16_t* text) {
    size_t count = 0;
    if (text != nullptr)
        while (text[count] != u'\0')
            ++count;
    return ToUTF8(text, count);
}

String String::ToUTF8(const char16_t* text, size_t count) {
    String result;
    if (text == nullptr)
        return result;
    // Runs twice: once without a target to learn the number of bytes, then into a gap of that
    // size. The same input has to be given both times, or the size set by MakeGap would not fit.
    const size_t bytes = TextConversion::Utf16ToUtf8(text, count, nullptr, 0);
    char* out = result.MakeGap(0, 0, bytes);
    if (out == nullptr)
        return result;
    TextConversion::Utf16ToUtf8(text, count, out, bytes);
    return result;
}

// ---- Free functions -----------------------------------------------------------------------

String operator+(const String& a, const String& b) {
    String result;
    // Reserving the sum up front means that the two appends allocate at most once between them.
    result.reserve(a.size() + b.size());
    return result.append(a).append(b);
}

String operator+(const String& a, const char* b) {
    String result;
    result.reserve(a.size() + SafeLength(b));
    return result.append(a).append(b);
}

String operator+(const char* a, const String& b) {
    String result;
    result.reserve(SafeLength(a) + b.size());
    return result.append(a).append(b);
}

String operator+(const String& a, char b) {
    String result;
    result.reserve(a.size() + 1);
    result.append(a).push_back(b);
    return result;
}

// Reuses the storage of the temporary, so a chain such as a + b + c goes on appending to one
// buffer. append returns an lvalue reference, and without the move the result would be copied.
String operator+(String&& a, const String& b) { return std::move(a.append(b)); }
String operator+(String&& a, const char* b) { return std::move(a.append(b)); }

bool operator==(const String& a, const String& b) {
    // Sizes are compared first, so texts with NUL bytes inside compare in full. Against a C string
    // the length up to its first NUL counts, and null equals the empty String.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

bool operator==(const String& a, const char* b) {
    return a.size() == SafeLength(b) && std::memcmp(a.data(), b != nullptr ? b : "", a.size()) == 0;
}

std::strong_ordering operator<=>(const String& a, const String& b) { return a.compare(b) <=> 0; }
std::strong_ordering operator<=>(const String& a, const char* b) { return a.compare(b) <=> 0; }

bool StringCompareCaseInsensitive::operator()(const String& a, const String& b) const {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // Folding to lower case fixes the order as well as equality: '_' sorts in front of the
        // letters, where upper case would put it behind them. Names that differ just in ASCII case
        // are equivalent, so a sorted container treats them as one key.
        const unsigned char x = LowerAscii(Byte(a[i]));
        const unsigned char y = LowerAscii(Byte(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

int FormatTruncated(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = FormatTruncatedV(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

int FormatTruncatedV(char* buffer, size_t size, const char* format, va_list arguments) {
    // Returns the number of characters now in the buffer, not the length the format wanted:
    // "hello" into 4 bytes leaves "hel" and returns 3. A null format gives an empty text and 0.
    if (buffer == nullptr || size == 0)
        return 0;
    const int written = format != nullptr ? std::vsnprintf(buffer, size, format, arguments) : -1;
    if (written < 0) {
        buffer[0] = '\0';  // what a failed formatter left is not text
        return 0;
    }
    if (static_cast<size_t>(written) >= size) {
        buffer[size - 1] = '\0';
        return static_cast<int>(size - 1);
    }
    return written;
}

size_t CopyStringTruncated(char* buffer, const char* source, size_t size) {
    if (buffer == nullptr || size == 0)
        return 0;
    // strnlen stops after size - 1 bytes, so a source without a NUL is not read past that. Source
    // and buffer must not overlap.
    const size_t count = source != nullptr ? strnlen(source, size - 1) : 0;
    std::memcpy(buffer, source != nullptr ? source : "", count);
    buffer[count] = '\0';
    return count;
}

namespace {
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool HexToBytes(void* output, const char* hexText, size_t count) {
    // `count` is the number of output bytes, so twice as many digits are read; text behind them is
    // ignored. On false, the bytes decoded before the bad digit have already been written.
    if (count == 0)
        return true;
    if (output == nullptr || hexText == nullptr)
        return false;
    unsigned char* out = static_cast<unsigned char*>(output);
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigitValue(hexText[2 * i]);
        if (high < 0)
            return false;  // also stops at the NUL before reading past it
        const int low = HexDigitValue(hexText[2 * i + 1]);
        if (low < 0)
            return false;
        // The digits "1f" give 1 * 16 + 15 = 31.
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

uint64_t ParseUnsigned(const char* text, int radix) {
    // Radix 0 is let through: strtoull then goes by the prefix, so "0x10" gives 16 and "010" gives
    // 8. Reading stops at the first character that is not a digit; without digits the result is 0,
    // and a value too large gives the 64-bit maximum.
    if (text == nullptr || radix == 1 || radix < 0 || radix > 36)
        return 0;
    return std::strtoull(text, nullptr, radix);
}

// ---- WideString ---------------------------------------------------------------------------

WideString::WideString(const String& text, int codePage) {
    // Code pages other than UTF-8 are not converted, and the members keep their initial values.
    if (codePage != kCodePageUTF8)
        return;
    const size_t units = TextConversion::Utf8ToUtf16(text.data(), text.size(), nullptr, 0);
    // Guards mCount, which is 32 bits wide and includes the NUL: units + 1 is at most INT32_MAX.
    if (units >= static_cast<size_t>(INT32_MAX))
        return;
    const size_t count = units + 1;
    char16_t* buffer = mInside;
    // Text that fits stays in the object and longer text gets a heap buffer. mpText is set only
    // after that buffer exists, so a failed allocation leaves the initial state.
    if (count > static_cast<size_t>(kInsideCount)) {
        buffer = static_cast<char16_t*>(EngineHeap::Alloc(count * sizeof(char16_t), alignof(char16_t)));
        if (buffer == nullptr)
            return;
    }
    TextConversion::Utf8ToUtf16(text.data(), text.size(), buffer, units);
    buffer[units] = u'\0';
    mpText = buffer;
    mCount = static_cast<int32_t>(count);
}

WideString::~WideString() {
    // Whether mpText points away from mInside is the sole record that a heap buffer is owned, so
    // the pointer must not be set to memory that came from elsewhere.
    if (mpText != mInside)
        EngineHeap::Free(mpText);
}
