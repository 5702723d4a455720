#pragma once
// The markup routines as the dialog system names them: each passes its arguments to the
// routine of DialogMarkup (core/text) and answers its result, converting between the engine's
// arrays and the routines' own.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/math/numbers/TRange.h"
#include "core/text/String.h"

void DlgFindDelimitedRanges(const char* text, DCArray<TRange<int32_t>>& ranges, const char* open, const char* close);
void DlgSplitTextIntoRanges(const String& text, DCArray<String>& pieces, const char* open, const char* close,
                            DCArray<TRange<int32_t>>* pRanges = nullptr);
String DlgRemoveDelimitedRanges(const String& text, const char* open, const char* close);
String DlgRemoveRanges(const char* text, const DCArray<TRange<int32_t>>& ranges);
String DlgJoinColonPair(const String& left, const String& right);
bool DlgSplitColonPair(const String& text, String& left, String& right);
String& DlgStripBracketMarkup(String& text);
String& DlgStripBraceMarkup(String& text);
String& DlgStripMarkup(String& text);
