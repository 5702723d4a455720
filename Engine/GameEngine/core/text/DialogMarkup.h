#pragma once
// Markup inside dialog lines: delimited spans such as "[smile]" (stage directions) or
// "{laugh}" (director's comments), and "key:value" tags inside them ("[id:12]"). Malformed
// markup is not an error: a span still open at the end of the text is ignored, and a close
// without an open is ordinary text. Spans do not nest. Delimiters match ignoring case.
//
// A span range covers the span with its delimiters, both ends inclusive character indices.
#include <cstdint>
#include <vector>

#include "core/math/numbers/TRange.h"
#include "core/text/String.h"

namespace DialogMarkup {

inline constexpr const char* kBracketOpen = "[";
inline constexpr const char* kBracketClose = "]";
inline constexpr const char* kBraceOpen = "{";
inline constexpr const char* kBraceClose = "}";

// The ranges of every span of `text` (the output is emptied first). Nothing for a null or
// empty delimiter.
void FindDelimitedRanges(const char* text, const char* open, const char* close, std::vector<TRange<int32_t>>& ranges);
// The inner texts of every span (delimiters left out); their ranges too when asked for.
void SplitTextIntoRanges(const String& text, std::vector<String>& pieces, const char* open, const char* close,
                         std::vector<TRange<int32_t>>* pRanges = nullptr);
// `text` without its spans; unchanged for a null delimiter.
String RemoveDelimitedSpans(const String& text, const char* open, const char* close);
// `text` without the given ranges (in order; ranges outside the text are left out).
String RemoveRanges(const char* text, const std::vector<TRange<int32_t>>& ranges);
// key + ":" + value.
String MakeKeyValueText(const String& key, const String& value);
// Splits at the first ":"; both parts trimmed. True only when both parts are present.
bool SplitKeyValue(const String& text, String& key, String& value);
// Remove square-bracket spans, brace spans, or both (brackets first), keeping one blank where a
// span stood between words (two after a full stop), then trim.
String& StripBracketMarkup(String& text);
String& StripBraceMarkup(String& text);
String& StripDialogMarkup(String& text);
// The integer of the one tag `key` (ignoring case) among the spans: -1 without one, for a value
// that does not start with a number ("0" alone reads as 0), or when the key appears twice (the
// last two go to the console on the "Dialog System" channel with the whole text).
int32_t GetTagValue(const String& text, const String& key, const char* open, const char* close);

}  // namespace DialogMarkup
