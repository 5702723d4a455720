/*
 * Finds, extracts and removes spans of text between an opening and a closing delimiter, and reads
 * integers from "key:value" tags inside them. FindDelimitedRanges does the scanning and yields
 * inclusive byte indices that cover the delimiters too; splitting and span removal build on these
 * ranges. GetTagValue chains the splitter, SplitKeyValue and an integer read, and reports
 * malformed or repeated tags to the console. The Strip functions edit their argument in place
 * through String's own RemoveDelimited.
 */
#include "core/text/DialogMarkup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/console/ConsoleBase.h"

namespace DialogMarkup {

namespace {

constexpr const char* kDialogMarkupChannel = "Dialog System";

bool MarkupMatchesAt(const char* text, size_t at, size_t length, const char* token, size_t tokenLength) {
    // The length test keeps a token from matching past the end of the text. Letter case is
    // ignored.
    return at + tokenLength <= length && strncasecmp(text + at, token, tokenLength) == 0;
}

void MarkupAppendRange(std::vector<TRange<int32_t>>& ranges, int32_t start, int32_t end) {
    ranges.push_back(TRange<int32_t>{start, end});
}

// Reads the decimal integer the trimmed text starts with ("12 sec" reads 12); a 0 counts only
// for the text "0" itself, since anything that does not start with digits also reads 0.
// A number beyond int32 is refused rather than wrapped.
bool MarkupReadInt(const String& text, int32_t* pOut) {
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value == 0 && text != "0")
        return false;
    // Where long has 64 bits, 3000000000 is read without an error and only the range test refuses
    // it.
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX)
        return false;
    *pOut = static_cast<int32_t>(value);
    return true;
}

void MarkupReport(const String& text) {
    // Passed as an argument and not as the format, so a percent sign in the dialogue is printed as
    // it is.
    ConsoleBase::Get().PrintfAt(0, kDialogMarkupChannel, "%s\n", text.c_str());
}

}  // namespace

void FindDelimitedRanges(const char* text, const char* open, const char* close, std::vector<TRange<int32_t>>& ranges) {
    ranges.clear();
    if (text == nullptr || open == nullptr || close == nullptr || *open == '\0' || *close == '\0')
        return;
    const size_t length = std::strlen(text);
    const size_t openLength = std::strlen(open);
    const size_t closeLength = std::strlen(close);
    if (length > static_cast<size_t>(INT32_MAX))
        return;  // indices are int32
    bool inside = false;
    size_t start = 0;
    // Spans do not nest: an opening delimiter inside a span is plain text, and a span left
    // unclosed yields no range. With "[" and "]", "a [b] c" gives {2, 4} and "[a[b]" gives {0, 4}.
    for (size_t i = 0; i < length; ++i) {
        if (!inside) {
            if (MarkupMatchesAt(text, i, length, open, openLength)) {
                start = i;
                inside = true;
            }
        } else if (MarkupMatchesAt(text, i, length, close, closeLength)) {
            MarkupAppendRange(ranges, static_cast<int32_t>(start), static_cast<int32_t>(i + closeLength - 1));
            inside = false;
        }
    }
}

void SplitTextIntoRanges(const String& text, std::vector<String>& pieces, const char* open, const char* close,
                         std::vector<TRange<int32_t>>* pRanges) {
    pieces.clear();
    std::vector<TRange<int32_t>> local;
    std::vector<TRange<int32_t>>& ranges = pRanges != nullptr ? *pRanges : local;
    FindDelimitedRanges(text.c_str(), open, close, ranges);
    if (ranges.empty())
        return;
    // A non-empty result proves that both delimiters are non-null, so strlen may be called on
    // them.
    const int32_t openLength = static_cast<int32_t>(std::strlen(open));
    const int32_t closeLength = static_cast<int32_t>(std::strlen(close));
    for (const TRange<int32_t>& range : ranges) {
        const int32_t first = range.min + openLength;
        const int32_t last = range.max - closeLength;  // inclusive end of the inner text
        // For "[]" at the start, first is 1 and last is 0. An empty piece is still added, so piece
        // i always belongs to range i.
        pieces.push_back(first <= last ? text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1))
                                        : String());
    }
}

String RemoveDelimitedSpans(const String& text, const char* open, const char* close) {
    if (open == nullptr || close == nullptr)
        return text;
    std::vector<TRange<int32_t>> ranges;
    FindDelimitedRanges(text.c_str(), open, close, ranges);
    return RemoveRanges(text.c_str(), ranges);
}

String RemoveRanges(const char* text, const std::vector<TRange<int32_t>>& ranges) {
    if (text == nullptr)
        return String();
    const String source(text);
    String result;
    size_t at = 0;
    for (const TRange<int32_t>& range : ranges) {
        // `at` is the first byte not yet copied or removed, so ranges must come in ascending
        // order; one that starts before `at` or reaches past the text is skipped. Removing {2, 4}
        // from "a [b] c" leaves "a  c", with both spaces.
        if (range.min < 0 || range.max < range.min || static_cast<size_t>(range.min) < at ||
            static_cast<size_t>(range.max) >= source.size())
            continue;
        result += source.substr(at, static_cast<size_t>(range.min) - at);
        at = static_cast<size_t>(range.max) + 1;
    }
    result += source.substr(at);
    return result;
}

String MakeKeyValueText(const String& key, const String& value) {
    String text(key);
    text += ":";
    text += value;
    return text;
}

bool SplitKeyValue(const String& text, String& key, String& value) {
    // The outputs are cleared before `text` is read, so neither may be the same object as `text`.
    key = String();
    value = String();
    // The first colon separates, so a value may contain colons but a key cannot: "a:b:c" gives "a"
    // and "b:c".
    const size_t colon = text.find(':');
    if (colon == String::npos)
        return false;
    const bool hasKey = colon > 0;
    const bool hasValue = colon + 1 < text.size();
    if (hasKey)
        key = text.substr(0, colon);
    if (hasValue)
        value = text.substr(colon + 1);
    key.Trim();
    value.Trim();
    // Judged before trimming, so "k: " returns true with an empty value.
    return hasKey && hasValue;
}

String& StripBracketMarkup(String& text) { return text.RemoveDelimited(kBracketOpen, kBracketClose, true).Trim(); }

String& StripBraceMarkup(String& text) { return text.RemoveDelimited(kBraceOpen, kBraceClose, true).Trim(); }

String& StripDialogMarkup(String& text) {
    text.RemoveDelimited(kBracketOpen, kBracketClose, true);
    text.RemoveDelimited(kBraceOpen, kBraceClose, true);
    // Trimmed after both removals, since each can leave spaces at the ends.
    return text.Trim();
}

int32_t GetTagValue(const String& text, const String& key, const char* open, const char* close) {
    if (open == nullptr || close == nullptr || key.empty())
        return -1;
    std::vector<String> pieces;
    SplitTextIntoRanges(text, pieces, open, close);
    bool found = false;
    int32_t result = -1;
    for (const String& piece : pieces) {
        String pieceKey, value;
        // The return value is not needed: without a colon the key is empty and cannot match, and
        // an empty value is refused by MarkupReadInt. For "[wait: 12 sec]" and the key "wait", the
        // value is "12 sec" and the result 12.
        SplitKeyValue(piece, pieceKey, value);
        if (strcasecmp(pieceKey.c_str(), key.c_str()) != 0)
            continue;
        if (found) {
            MarkupReport(text);  // the key twice
            return -1;
        }
        // Set before the value is read, so an unreadable first tag still makes a second one a
        // duplicate: "[n:x][n:5]" gives -1.
        found = true;
        if (!MarkupReadInt(value, &result)) {
            MarkupReport(text);
            result = -1;
        }
    }
    return result;
}

}  // namespace DialogMarkup
