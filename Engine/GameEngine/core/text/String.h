#pragma once
// The engine's byte string. Text is UTF-8 by convention; String counts bytes and never
// decodes. Up to 15 bytes live inside the object; longer text lives in a buffer from the
// string heap (StringAllocator). The text is always NUL-terminated and may hold NUL bytes.
//
// Growth: a buffer that must hold n bytes gets capacity n rounded up to the next 16k - 1,
// or 1.5 times the old capacity when that is larger. Buffers never shrink; only destruction
// gives a heap buffer back.
//
// The standard operations (size, find, substr, append, ...) follow the standard library's
// names and meanings, with two differences: positions beyond the text are clamped to its end
// instead of throwing, and when the string heap cannot supply a buffer the operation leaves
// the text unchanged (reserve and resize report it by returning false).
#include <compare>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class String {
public:
    using size_type = size_t;
    using value_type = char;
    using iterator = char*;
    using const_iterator = const char*;

    static constexpr size_t npos = static_cast<size_t>(-1);
    // Bytes kept inside the object (plus the NUL).
    static constexpr size_t kInsideCapacity = 15;
    // Largest capacity: the buffer (capacity + 1 bytes) stays below 2 GiB.
    static constexpr size_t kMaxCapacity = 0x7FFFFFEF;
    // Room String::Format has on a thread without a scratch block (the size of the main
    // thread's block); longer output is cut to kFormatSpace - 1 bytes.
    static constexpr size_t kFormatSpace = 0x400000;

    // The shared empty String, usable from the first static initialiser on.
    static const String EmptyString;

    // ---- Construction -------------------------------------------------------------------
    constexpr String() noexcept : mStorage{}, mSize(0), mCapacity(kInsideCapacity) {}
    // A null pointer gives the empty String.
    String(const char* text);
    String(const char* text, size_t count);
    // The bytes of [first, last); an empty or reversed range gives the empty String.
    // (A template, so that String(text, 0) still means a count.)
    template <typename Pointer>
        requires std::is_same_v<Pointer, const char*> || std::is_same_v<Pointer, char*>
    String(Pointer first, Pointer last)
        : String(first, (first != nullptr && last > first) ? static_cast<size_t>(last - first) : 0) {}
    String(size_t count, char c);
    // At most `count` bytes of `other` from `position`.
    String(const String& other, size_t position, size_t count = npos);
    String(const String& other);
    String(String&& other) noexcept;
    // Decimal text of a number ("%d", "%u", "%llu", "%lld").
    explicit String(int value);
    explicit String(unsigned int value);
    explicit String(int64_t value);
    explicit String(uint64_t value);
    // Decimal text with six decimals ("%f").
    explicit String(float value);
    explicit String(double value);
    // Gives back a heap buffer; the object is left empty.
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    String& assign(const char* text, size_t count);
    String& assign(const char* text);
    String& assign(const String& other, size_t position, size_t count = npos);
    String& assign(size_t count, char c);

    // The unsigned value in `radix` (2 to 36) with digits 0-9 then a-z, no sign, no leading
    // zeros ("0" for 0). An unsupported radix gives the empty String.
    static String FromUInt64(uint64_t value, int radix);

    // ---- Access -------------------------------------------------------------------------
    size_t size() const { return mSize; }
    size_t length() const { return mSize; }
    size_t capacity() const { return mCapacity; }
    bool empty() const { return mSize == 0; }
    static constexpr size_t max_size() { return kMaxCapacity; }
    const char* c_str() const { return Text(); }
    const char* data() const { return Text(); }
    char* data() { return Text(); }
    char& operator[](size_t position) { return Text()[position]; }
    const char& operator[](size_t position) const { return Text()[position]; }
    char& front() { return Text()[0]; }
    char front() const { return Text()[0]; }
    char& back() { return Text()[mSize - 1]; }
    char back() const { return Text()[mSize - 1]; }
    iterator begin() { return Text(); }
    iterator end() { return Text() + mSize; }
    const_iterator begin() const { return Text(); }
    const_iterator end() const { return Text() + mSize; }

    // ---- Standard modification ----------------------------------------------------------
    // Size 0; the buffer stays.
    void clear();
    // Makes room for `count` bytes by the growth rule; false when the heap refuses or count
    // exceeds kMaxCapacity (the String is then unchanged). Never shrinks.
    bool reserve(size_t count);
    // New size `count`, added bytes set to `c`; false (unchanged) when the heap refuses.
    bool resize(size_t count, char c = '\0');
    void push_back(char c);
    // Removes the last byte; nothing on an empty String.
    void pop_back();
    String& append(const char* text, size_t count);
    String& append(const char* text);
    String& append(const String& other);
    String& append(const String& other, size_t position, size_t count = npos);
    String& append(size_t count, char c);
    String& operator+=(const String& other) { return append(other); }
    String& operator+=(const char* text) { return append(text); }
    String& operator+=(char c) { push_back(c); return *this; }
    String& insert(size_t position, const char* text, size_t count);
    String& insert(size_t position, const char* text);
    String& insert(size_t position, const String& other);
    String& insert(size_t position, size_t count, char c);
    // Removes up to `count` bytes from `position`.
    String& erase(size_t position = 0, size_t count = npos);
    // Replaces up to `count` bytes from `position` by the given text.
    String& replace(size_t position, size_t count, const char* text, size_t textCount);
    String& replace(size_t position, size_t count, const char* text);
    String& replace(size_t position, size_t count, const String& other);
    void swap(String& other) noexcept;

    // ---- Standard search ----------------------------------------------------------------
    // Positions of the first/last match at or before/after `position`; npos when none.
    size_t find(const char* text, size_t position, size_t count) const;
    size_t find(const char* text, size_t position = 0) const;
    size_t find(const String& other, size_t position = 0) const;
    size_t find(char c, size_t position = 0) const;
    size_t rfind(const char* text, size_t position, size_t count) const;
    size_t rfind(const char* text, size_t position = npos) const;
    size_t rfind(const String& other, size_t position = npos) const;
    size_t rfind(char c, size_t position = npos) const;
    size_t find_first_of(const char* set, size_t position = 0) const;
    size_t find_first_of(char c, size_t position = 0) const { return find(c, position); }
    size_t find_last_of(const char* set, size_t position = npos) const;
    size_t find_last_of(char c, size_t position = npos) const { return rfind(c, position); }
    size_t find_first_not_of(const char* set, size_t position = 0) const;
    size_t find_last_not_of(const char* set, size_t position = npos) const;
    // Up to `count` bytes from `position`; empty when position is at or past the end.
    String substr(size_t position = 0, size_t count = npos) const;
    // Byte-wise as unsigned bytes, a shorter text first: <0, 0 or >0. Null counts as empty.
    int compare(const String& other) const;
    int compare(const char* text) const;
    // The same as a static function (a, b).
    static int Compare(const String& a, const String& b) { return a.compare(b); }

    // ---- Comparison and search (case-insensitive forms fold only A-Z/a-z) ---------------
    bool EqualsNoCase(const String& other) const;
    bool EqualsNoCase(const char* text) const;
    // True when the text begins with `prefix`; the empty prefix always counts.
    bool StartsWith(const char* prefix) const;
    bool StartsWith(const String& prefix) const;
    // True when the text ends with `suffix`; false for an empty String, even with "".
    bool EndsWith(const char* suffix) const;
    bool EndsWith(const String& suffix) const;
    // As StartsWith/EndsWith, ignoring case; false when `other` is longer than the text.
    bool StartsWithNoCase(const char* other) const;
    bool EndsWithNoCase(const char* other) const;
    bool Contains(const char* other) const;
    bool Contains(const String& other) const;
    // True when `other` occurs ignoring case; false for an empty String.
    bool ContainsNoCase(const char* other) const;
    // True when some occurrence of `word` is followed by a non-word byte or the end, or when
    // `word` does not end in a word byte. Word bytes: 0-9, A-Z, a-z, '_' and `extraWordChars`.
    bool ContainsWord(const char* word, const char* extraWordChars = nullptr) const;
    // True when the text holds a backslash or a slash.
    bool HasPathSeparator() const;
    // 38 bytes with '{' first, '}' last and '-' at positions 9, 14, 19 and 24.
    bool IsGuidText() const;
    // Runs of non-whitespace bytes.
    size_t CountWords() const;

    // Where a wildcard pattern may lie in the text.
    enum WildcardMode : int {
        eWildcard_Whole = 0,     // the pattern covers the whole text
        eWildcard_Anywhere = 1,  // the pattern occurs somewhere in the text
        eWildcard_Suffix = 2,    // the pattern occurs and ends at the text's end
        eWildcard_Path = 3,      // whole text; pattern lists drop a pattern's part up to its first '/'
    };
    // Wildcard match of `pattern` (`patternCount` bytes) against `text` (`textCount` bytes):
    // '*' matches any run of bytes, '?' any one byte except '.', other bytes match when equal
    // after folding a-z to upper case. Null counts as empty.
    static bool WildcardMatch(const char* pattern, size_t patternCount, const char* text,
                              size_t textCount, WildcardMode mode);
    // This String is the pattern, matched against the whole text.
    bool WildcardMatch(const char* text) const;
    bool WildcardMatch(const String& text) const;
    // A NUL-terminated pattern matched against the whole text.
    static bool WildcardMatch(const char* pattern, const char* text);
    // This String is the text; `patterns` are wildcard patterns separated by ';'. A pattern
    // beginning with '-' excludes; an empty pattern ends the list; the empty list matches.
    // True when a plain pattern matches and no exclusion does. A matching exclusion sets
    // *pOutExcluded (when given) to true and gives false; the flag is never cleared here.
    bool MatchesPatternList(const char* patterns, WildcardMode mode, bool* pOutExcluded) const;

    // ---- Case and character edits, in place ---------------------------------------------
    String& ToLower();
    String& ToUpper();
    // A copy with A-Z lower-cased.
    String ToLowerCopy() const;
    // Removes leading and trailing blanks, tabs, carriage returns and line feeds.
    String& Trim();
    // Removes carriage returns and line feeds at the end.
    String& RemoveTrailingNewlines();
    // Removes every blank.
    String& RemoveSpaces();
    // Removes every byte that occurs in `set`.
    String& RemoveChars(const char* set);
    String& SpacesToUnderscores();
    // Removes every ':', '"', '<', '>', blank, '*' and '?'.
    String& RemoveIllegalFileChars();
    // Replaces every ':', '"', '<', '>', blank, '*' and '?' by '_'.
    String& ReplaceFileNameChars();
    // A backslash before every backslash.
    String& EscapeBackslashes();
    // A backslash before every double quote.
    String& EscapeQuotes();
    // Every blank becomes "%20".
    String& EncodeSpaces();
    String& ToForwardSlashes();
    String& ToBackslashes();
    // Drops everything up to and including the last ':', then up to and including the last '|'.
    String& StripQualifiers();

    // ---- Replacement, in place ----------------------------------------------------------
    // Replaces every occurrence of `from` left to right; the search continues behind each
    // inserted text. Nothing happens when `from` is empty or equals `to`.
    String& ReplaceAll(const char* from, const char* to);
    String& ReplaceAll(const String& from, const String& to);
    // As ReplaceAll(text, ""), in place and without allocating: the start-up type registration
    // cleans thousands of type names with it.
    String& RemoveAll(const char* text);
    // As ReplaceAll, except where `from` ends in a word byte and the byte behind the
    // occurrence is one too: that occurrence is skipped with the rest of its word.
    String& ReplaceWord(const char* from, const char* to, const char* extraWordChars = nullptr);
    // Removes every section from `open` to the next `close` behind it, both included; with
    // `collapseSpaces` the blanks around a section are reduced as sentences need.
    String& RemoveDelimited(const char* open, const char* close, bool collapseSpaces);

    // ---- Substrings and paths ('\' and '/' separate; '!' separates archive and member) --
    // Behind the last '!', else the last '\', else the last '/', else the whole text.
    String StripPath() const;
    // StripPath, then cut at its last '.'.
    String GetFileNameWithoutExtension() const;
    // Up to and including the last '\' (else the last '/'); empty when there is none.
    String GetPath() const;
    // One trailing separator dropped, then GetPath.
    String GetParentDirectory() const;
    // The name of the containing directory: cut at the last separator of either kind, then
    // StripPath; the whole text when there is no separator.
    String GetParentDirectoryName() const;
    // The text behind the last '.'; empty when there is none.
    String GetExtension() const;
    // A leading '.' of `extension` is skipped; with no '.' in the text, '.' and the extension
    // are appended, else the text behind the last '.' is replaced.
    String& SetExtension(const char* extension);
    String& SetExtension(const String& extension);
    // Erases from the last '.' to the end; no '.' leaves the text unchanged.
    String& RemoveExtension();
    // Erases from the second '.' to the end.
    String& TruncateAtSecondDot();
    // All but the last `count` bytes; empty when count is at least the size.
    String DropLast(size_t count) const;

    // ---- Formatting and conversion ------------------------------------------------------
    // printf-style text, formatted in the free tail of the calling thread's scratch block
    // (the mark does not move); output that needs more than the free bytes is cut to the
    // free bytes less one (nothing from a full block). A thread without a scratch block
    // formats through the heap, cut to kFormatSpace - 1 bytes. A format error gives the
    // empty String.
    [[gnu::format(printf, 1, 2)]] static String Format(const char* format, ...);
    static String FormatV(const char* format, va_list arguments);
    // Two lower-case hexadecimal digits per byte, in order.
    static String FromBytesAsHex(const void* bytes, size_t count);
    // CRC-32 of the bytes, or of the bytes with A-Z folded to a-z when `caseSensitive` is
    // false; 0 for an empty String.
    uint32_t CRC32(bool caseSensitive) const;
    // UTF-16 text (NUL-terminated, or `count` units) as UTF-8; unpaired surrogates become
    // U+FFFD. Null gives the empty String, as does a failed allocation.
    static String ToUTF8(const char16_t* text);
    static String ToUTF8(const char16_t* text, size_t count);

    // ---- Tokens ---------------------------------------------------------------------------
    // The delimiters Tokenize uses when given none: blank, tab, line feed, carriage return.
    static constexpr const char* kDefaultDelimiters = " \t\n\r";
    // Finds the next token of `text` at or behind `*pPosition` (see Tokenize), stores it in
    // *pOutToken and moves the position behind it. False, with the position at the end, when
    // no token is left. Null delimiters mean kDefaultDelimiters.
    static bool NextToken(const String& text, size_t* pPosition, const char* delimiters, String* pOutToken);
    // Appends the tokens of `text` to `out` (a DCArray<String>, containers/DCArray.h, or any
    // array with AddElement(const String&)). Delimiters are skipped; a token beginning with a
    // double quote runs to the next double quote and its trimmed content is added even when
    // empty; one beginning with a single quote runs to the next single quote and is added
    // unless empty; a quote without its partner takes the rest of the text, quote included;
    // any other token runs to the next delimiter and is added trimmed unless empty. False
    // when the array cannot grow (the tokens before stay appended).
    template <typename Array>
    static bool Tokenize(const String& text, Array& out, const char* delimiters = nullptr) {
        size_t position = 0;
        String token;
        while (NextToken(text, &position, delimiters, &token))
            if (out.AddElement(token) == nullptr)
                return false;
        return true;
    }

    // ---- Names used elsewhere in the engine for the operations above ---------------------
    bool EqualsIgnoreCase(const String& other) const { return EqualsNoCase(other); }
    bool ContainsIgnoreCase(const char* other) const { return ContainsNoCase(other); }
    String& ToLowerAscii() { return ToLower(); }
    String& TrimTrailingNewlines() { return RemoveTrailingNewlines(); }
    String& RemoveBlanks() { return RemoveSpaces(); }
    String& ReplaceSpacesWithUnderscores() { return SpacesToUnderscores(); }
    String& ToBackSlashes() { return ToBackslashes(); }
    String GetParentDirName() const { return GetParentDirectoryName(); }
    void SetEmpty() { clear(); }
    static String Extension(const String& text) { return text.GetExtension(); }
    static bool MatchWildcard(const String& pattern, const String& text) { return pattern.WildcardMatch(text); }
    static bool MatchesWildcard(const String& pattern, const String& text) { return pattern.WildcardMatch(text); }

private:
    bool IsInside() const { return mCapacity == kInsideCapacity; }
    char* Text() { return IsInside() ? mStorage.mInside : mStorage.mpHeap; }
    const char* Text() const { return IsInside() ? mStorage.mInside : mStorage.mpHeap; }
    static size_t GrownCapacity(size_t required, size_t oldCapacity);
    // Makes a gap of `insertCount` bytes at `position` in place of `removeCount` bytes and
    // returns it for the caller to fill; null (String unchanged) when the heap refuses.
    char* MakeGap(size_t position, size_t removeCount, size_t insertCount);
    // True when [text, text + count) lies within this String's buffer.
    bool Overlaps(const char* text, size_t count) const;
    void ReleaseHeapBuffer();
    static String FormatWithoutScratch(const char* format, va_list arguments);

    union Storage {
        char mInside[kInsideCapacity + 1];
        char* mpHeap;
    } mStorage;
    size_t mSize;
    size_t mCapacity;
};

static_assert(sizeof(String) == 32);

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char b);
String operator+(String&& a, const String& b);
String operator+(String&& a, const char* b);

bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
std::strong_ordering operator<=>(const String& a, const String& b);
std::strong_ordering operator<=>(const String& a, const char* b);

inline void swap(String& a, String& b) noexcept { a.swap(b); }

// Key order of maps and sets that ignore case: a before b when a.ToLowerCopy() orders
// before b.ToLowerCopy().
struct StringCompareCaseInsensitive {
    bool operator()(const String& a, const String& b) const;
};

// printf into `buffer` of `size` bytes. Returns the bytes written; on overflow the text is cut
// with a NUL at the last byte and the result is size - 1. A format error leaves an empty text
// and gives 0; so does a size of 0 (nothing is written).
[[gnu::format(printf, 3, 4)]] int FormatTruncated(char* buffer, size_t size, const char* format, ...);
int FormatTruncatedV(char* buffer, size_t size, const char* format, va_list arguments);

// Copies at most size - 1 bytes of `source` and a NUL; returns the bytes copied. A size of 0
// writes nothing; a null source copies nothing.
size_t CopyStringTruncated(char* buffer, const char* source, size_t size);

// Parses two hexadecimal digits per output byte; false as soon as a pair is not two
// hexadecimal digits (bytes before it are already written).
bool HexToBytes(void* output, const char* hexText, size_t count);

// The leading unsigned number of `text` in `radix` as the standard strtoull reads it (leading
// white space and a sign; radix 16 or 0 accept 0x, radix 0 a leading 0 for octal). 0 for a
// null text, no digits, or a radix other than 0 and 2 to 36; the largest value on overflow.
uint64_t ParseUnsigned(const char* text, int radix);

// A UTF-16 copy of a String for interfaces that take wide text. Short text (up to 259 units)
// stays inside the object; longer text goes to the engine heap.
class WideString {
public:
    static constexpr int kCodePageUTF8 = 65001;
    static constexpr int kInsideCount = 260;

    WideString() = default;
    // Converts `text` with `codePage`; only UTF-8 exists here, any other code page gives the
    // empty WideString, as does a failed allocation. Ill-formed UTF-8 becomes U+FFFD.
    explicit WideString(const String& text, int codePage = kCodePageUTF8);
    ~WideString();
    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;

    // The NUL-terminated text; never null.
    const char16_t* GetText() const { return mpText; }
    // Units including the NUL; 0 for the empty WideString (failed or not converted).
    int32_t GetCount() const { return mCount; }
    // Units without the NUL.
    int32_t GetLength() const { return mCount > 0 ? mCount - 1 : 0; }
    bool IsEmpty() const { return GetLength() == 0; }

private:
    int32_t mCount = 0;
    char16_t* mpText = mInside;
    char16_t mInside[kInsideCount] = {};
};
