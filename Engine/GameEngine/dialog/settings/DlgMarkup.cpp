/*
 * Lets callers that hold DCArray use the DialogMarkup routines, which work on std::vector: results
 * are collected in a local vector and copied to the caller's array, and ranges passed in are
 * copied the other way.
 */
#include "dialog/settings/DlgMarkup.h"

#include <vector>

#include "core/text/DialogMarkup.h"

namespace {

template <class T>
void DlgMarkupCopyOut(const std::vector<T>& from, DCArray<T>& to) {
    // The result replaces what the array held; without this, a reused array would keep its old
    // entries in front.
    to.Truncate(0);
    for (const T& value : from)
        to.AddElement(value);
}

}  // namespace

void DlgFindDelimitedRanges(const char* text, DCArray<TRange<int32_t>>& ranges, const char* open, const char* close) {
    std::vector<TRange<int32_t>> found;
    // The delimiters come before the output here, the reverse of this function's own parameter
    // order.
    DialogMarkup::FindDelimitedRanges(text, open, close, found);
    DlgMarkupCopyOut(found, ranges);
}

void DlgSplitTextIntoRanges(const String& text, DCArray<String>& pieces, const char* open, const char* close,
                            DCArray<TRange<int32_t>>* pRanges) {
    std::vector<String> found;
    std::vector<TRange<int32_t>> ranges;
    DialogMarkup::SplitTextIntoRanges(text, found, open, close, &ranges);
    DlgMarkupCopyOut(found, pieces);
    // Ranges are always collected, but copied only for a caller that asked for them.
    if (pRanges != nullptr)
        DlgMarkupCopyOut(ranges, *pRanges);
}

String DlgRemoveDelimitedRanges(const String& text, const char* open, const char* close) {
    return DialogMarkup::RemoveDelimitedSpans(text, open, close);
}

String DlgRemoveRanges(const char* text, const DCArray<TRange<int32_t>>& ranges) {
    return DialogMarkup::RemoveRanges(text, std::vector<TRange<int32_t>>(ranges.begin(), ranges.end()));
}

String DlgJoinColonPair(const String& left, const String& right) { return DialogMarkup::MakeKeyValueText(left, right); }

bool DlgSplitColonPair(const String& text, String& left, String& right) {
    return DialogMarkup::SplitKeyValue(text, left, right);
}

String& DlgStripBracketMarkup(String& text) { return DialogMarkup::StripBracketMarkup(text); }
String& DlgStripBraceMarkup(String& text) { return DialogMarkup::StripBraceMarkup(text); }
String& DlgStripMarkup(String& text) { return DialogMarkup::StripDialogMarkup(text); }
