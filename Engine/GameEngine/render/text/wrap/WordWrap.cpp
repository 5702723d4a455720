#include "render/text/wrap/WordWrap.h"

#include "render/text/boxes/InlineBoxBuilder.h"
#include "render/text/wrap/LineBreakRules.h"

ElementCursor::ElementCursor(const std::vector<Ptr<IElementSpan>>& spans) : mSpans(spans) {
    mCount = mSpans.empty() ? 0 : mSpans[0]->GetCount();
}

void ElementCursor::Step() {
    ++mIndex;
    if (mIndex < mCount)
        return;
    ++mSpan;
    mIndex = 0;
    mCount = mSpan < mSpans.size() ? mSpans[mSpan]->GetCount() : 0;
}

float ElementCursor::LookUpAdvance(const Font* font, uint32_t code) {
    const float advance = font != nullptr ? font->GetGlyph(code).mXAdvance : Font::GetEmptyGlyph().mXAdvance;
    if (code >= 128)
        return advance;
    if (font != mpAdvanceFont) {
        mpAdvanceFont = font;
        mAdvanceKnown[0] = mAdvanceKnown[1] = 0;
    }
    mAdvances[code] = advance;
    mAdvanceKnown[code >> 6] |= uint64_t(1) << (code & 63);
    return advance;
}

const IElement* ElementCursor::PeekNext(int32_t index) const {
    if (index + 1 < mCount)
        return mSpans[mSpan]->GetElement(index + 1);
    if (mSpan + 1 < mSpans.size() && mSpans[mSpan + 1]->GetCount() > 0)
        return mSpans[mSpan + 1]->GetElement(0);
    return nullptr;
}

namespace {

// IsBreakAllowed, decided inline between two characters of the first alphabetic range (the
// common case): there a line breaks only at white space.
bool WordWrapIsBlank(uint32_t code) {
    constexpr uint64_t kBlanks = uint64_t(1) << ' ' | uint64_t(1) << '\t' | uint64_t(1) << '\n' | uint64_t(1) << '\r';
    return code <= ' ' && ((kBlanks >> code) & 1) != 0;
}

bool WordWrapBreakAllowed(uint32_t previous, uint32_t next) {
    if (previous < 0x250 && next < 0x250)
        return WordWrapIsBlank(previous) || WordWrapIsBlank(next);
    return IsBreakAllowed(previous, next);
}

// The width of a word: its elements' widths added in order (as they were read), outside the
// reading loop, whose calls would keep a running sum in memory.
float WordWrapWidth(const std::vector<WordElement>& word) {
    float width = 0.0f;
    for (const WordElement& element : word)
        width += element.mWidth;
    return width;
}

// The rest of a word of ASCII letters (no blanks) whose advances are known, from text[end]:
// the widths added to `width` in order, `end` and `previous` moved past them. Stops at the
// first character that needs a lookup or the break rules. Kept out of line: inside the
// flattened wrap the sum would live in memory, a store and a load on its chain each glyph.
[[gnu::noinline]] float WordWrapAsciiRun(const TextElement* text, int32_t& end, int32_t count, const float* advances,
                       const uint64_t* known, float scale, float kerning, float width, uint32_t& previous) {
    const uint64_t known0 = known[0], known1 = known[1];
    int32_t at = end;
    uint32_t last = previous;
    while (at < count) {
        const uint32_t next = text[at].mCode;
        if (next <= ' ' || next >= 128 || (((next < 64 ? known0 : known1) >> (next & 63)) & 1) == 0)
            break;  // a blank, a control, past ASCII or not known yet
        width += scale * advances[next] * kerning;
        last = next;
        ++at;
    }
    end = at;
    previous = last;
    return width;
}

// The words from text[at] on that WrapElements would place on the current line one after the
// other without a line break: blanks, and words that end inside the span whose advances are
// known without a lookup (ASCII ones in `advances`, where `knownBits` has their bits; others
// remembered by the glyph scope of `font`). Answers where they end; `lineWidth` grows by each
// word's width (added from zero in order, as WordWrapWidth adds them). Stops before a word
// that would not fit, a blank it would trim, a line break, or a word that needs a lookup or
// the next span.
[[gnu::noinline]] int32_t WordWrapFittingWords(const TextElement* text, int32_t at, int32_t count, const Font* font,
                                               const float* advances, const uint64_t* knownBits, float scale,
                                               float kerning, bool wrap, float wrapWidth, bool trimLeading,
                                               float& lineWidthInOut) {
    const uint64_t known0 = knownBits[0], known1 = knownBits[1];
    const auto known = [known0, known1](uint32_t code) {
        return (((code < 64 ? known0 : known1) >> (code & 63)) & 1) != 0;
    };
    const auto advanceOf = [&](uint32_t code, float* pOut) {
        if (code < 128) {
            *pOut = advances[code];
            return known(code);
        }
        const Font::GlyphInfo* glyph = font != nullptr ? font->GetRememberedGlyph(code) : nullptr;
        if (glyph == nullptr)
            return false;
        *pOut = glyph->mXAdvance;
        return true;
    };
    float lineWidth = lineWidthInOut;
    while (at < count) {
        const uint32_t code = text[at].mCode;
        float advance = 0.0f;
        if (code == '\n' || code == '\r' || !advanceOf(code, &advance))
            break;
        float width = 0.0f;
        width += scale * advance * kerning;
        int32_t next = at + 1;
        if (code == ' ' || code == '\t') {
            if (trimLeading && !(lineWidth > 0.0f))
                break;
        } else {
            uint32_t previous = code;
            bool measured = true;
            for (; next < count; ++next) {
                const uint32_t letter = text[next].mCode;
                if (letter > ' ' && letter < 128 && previous < 0x250 && known(letter)) {
                    advance = advances[letter];  // no break between two such characters
                } else if (previous < 0x250 && letter < 0x250 ? WordWrapIsBlank(letter)
                                                              : IsBreakAllowed(previous, letter)) {
                    break;
                } else if (!advanceOf(letter, &advance)) {
                    measured = false;
                    break;
                }
                width += scale * advance * kerning;
                previous = letter;
            }
            if (!measured || next >= count)
                break;  // the word may go on in the next span
        }
        if (wrap && width + lineWidth >= wrapWidth)
            break;
        lineWidth += width;
        at = next;
    }
    lineWidthInOut = lineWidth;
    return at;
}

}  // namespace

int32_t ElementCursor::TakeFittingWords(bool wrap, float wrapWidth, bool trimLeading, float& lineWidth,
                                        const TextElement** pOutFirst, const TextStyle** pOutStyle) {
    if (mIndex >= mCount)
        return 0;
    const IElementSpan& span = *mSpans[mSpan];
    const TextElement* text = span.GetTextElements();
    if (text == nullptr)
        return 0;
    const TextStyle& style = span.GetStyle();
    if (mFontSpan != mSpan) {
        mFontSpan = mSpan;
        mpSpanFont = style.GetFont();
    }
    if (mpSpanFont != mpAdvanceFont)
        return 0;  // NextRun's lookups start the table of this font
    const int32_t first = mIndex;
    const int32_t end = WordWrapFittingWords(text, first, mCount, mpSpanFont, mAdvances, mAdvanceKnown, style.mGlyphScale,
                                             style.mKerning, wrap, wrapWidth, trimLeading, lineWidth);
    if (end == first)
        return 0;
    *pOutFirst = text + first;
    *pOutStyle = &style;
    mIndex = end - 1;
    Step();
    return end - first;
}

bool ElementCursor::NextRun(float lineWidth, bool trimLeading, WordRun& run) {
    if (mIndex >= mCount)
        return false;
    const IElementSpan& span = *mSpans[mSpan];
    const TextElement* text = span.GetTextElements();
    if (text == nullptr)
        return false;
    int32_t first = mIndex;
    if (trimLeading && !(lineWidth > 0.0f))
        while (first < mCount && (text[first].mCode == ' ' || text[first].mCode == '\t'))
            ++first;
    if (first >= mCount)
        return false;
    const uint32_t code = text[first].mCode;
    if (code == '\n' || code == '\r')
        return false;
    const TextStyle& style = span.GetStyle();
    if (mFontSpan != mSpan) {
        mFontSpan = mSpan;
        mpSpanFont = style.GetFont();
    }
    const Font* font = mpSpanFont;
    // Each width as NextWord takes it, added from zero in order as WordWrapWidth adds them.
    float width = 0.0f;
    width += style.mGlyphScale * GetAdvance(font, code) * style.mKerning;
    int32_t end = first + 1;
    if (!WordWrapIsBlank(code)) {  // a blank is a word of its own
        uint32_t previous = code;
        const float scale = style.mGlyphScale;
        const float kerning = style.mKerning;
        for (;;) {
            if (previous < 128 && font == mpAdvanceFont)
                width = WordWrapAsciiRun(text, end, mCount, mAdvances, mAdvanceKnown, scale, kerning, width, previous);
            if (end >= mCount)
                break;
            // Between two characters of the first alphabetic range only white space breaks: the
            // break classes are looked up only outside it.
            const uint32_t next = text[end].mCode;
            if (previous < 0x250 && next < 0x250 ? WordWrapIsBlank(next) : IsBreakAllowed(previous, next))
                break;
            width += scale * GetAdvance(font, next) * kerning;
            previous = next;
            ++end;
        }
        if (end == mCount) {
            const IElement* after = PeekNext(end - 1);
            const TextElement* afterText = after != nullptr ? after->AsText() : nullptr;
            if (afterText != nullptr && !WordWrapBreakAllowed(previous, afterText->mCode))
                return false;  // the word goes on in the next span
        }
    }
    run.mpFirst = text + first;
    run.mCount = end - first;
    run.mpStyle = &style;
    run.mWidth = width;
    mIndex = end - 1;
    Step();
    return true;
}

bool ElementCursor::NextWord(float lineWidth, bool trimLeading, std::vector<WordElement>& word, float* pOutWidth,
                             bool* pOutLineBreak, const TextStyle** pOutStyle) {
    word.clear();
    *pOutLineBreak = false;
    int32_t consumed = 0;
    while (mIndex < mCount) {
        const IElementSpan& span = *mSpans[mSpan];
        const TextStyle& style = span.GetStyle();
        *pOutStyle = &style;
        if (const TextElement* text = span.GetTextElements()) {
            // A run of characters, walked directly: what the element calls below would do for
            // each, with the span's font found once.
            if (mFontSpan != mSpan) {
                mFontSpan = mSpan;
                mpSpanFont = style.GetFont();
            }
            const Font* font = mpSpanFont;
            for (;;) {
                const TextElement& element = text[mIndex];
                const uint32_t code = element.mCode;
                ++consumed;
                if ((code == ' ' || code == '\t') && trimLeading && !(lineWidth > 0.0f)) {
                    Step();
                    if (mIndex == 0)
                        break;  // the next span
                    continue;
                }
                if (code == '\n' || code == '\r') {
                    *pOutLineBreak = true;
                    Step();
                    *pOutWidth = WordWrapWidth(word);
                    return true;
                }
                const float elementWidth = style.mGlyphScale * GetAdvance(font, code) * style.mKerning;
                word.push_back({&element, &style, elementWidth, code, &element});
                bool allowed;
                if (mIndex + 1 < mCount) {
                    allowed = WordWrapBreakAllowed(code, text[mIndex + 1].mCode);
                } else {
                    const IElement* next = PeekNext(mIndex);
                    const TextElement* nextText = next != nullptr ? next->AsText() : nullptr;
                    allowed = nextText == nullptr || WordWrapBreakAllowed(code, nextText->mCode);
                }
                Step();
                if (allowed) {
                    *pOutWidth = WordWrapWidth(word);
                    return true;
                }
                if (mIndex == 0)
                    break;  // the word goes on in the next span
            }
            continue;
        }
        const IElement* element = span.GetElement(mIndex);
        if (element == nullptr)
            break;
        ++consumed;
        if (element->IsWhitespace() && trimLeading && !(lineWidth > 0.0f)) {
            Step();
            continue;
        }
        if (element->IsLineBreak()) {
            *pOutLineBreak = true;
            Step();
            break;
        }
        const float elementWidth = element->GetWidth(style);
        const TextElement* text = element->AsText();
        word.push_back({element, &style, elementWidth, text != nullptr ? text->mCode : 0, text});
        const IElement* next = PeekNext(mIndex);
        Step();
        const TextElement* nextText = next != nullptr ? next->AsText() : nullptr;
        if (text == nullptr || nextText == nullptr || WordWrapBreakAllowed(text->mCode, nextText->mCode))
            break;
    }
    *pOutWidth = WordWrapWidth(word);
    return consumed > 0;
}

namespace {

// Emits word[first, last), leaving out its leading white space when `trim` is set; answers
// the width left out.
float WordWrapEmit(const std::vector<WordElement>& word, size_t first, size_t last, bool trim,
                   InlineBoxBuilder& builder) {
    float lead = 0.0f;
    if (trim)
        while (first < last && word[first].mpElement->IsWhitespace())
            lead += word[first++].mWidth;
    for (size_t i = first; i < last; ++i) {
        if (word[i].mpText != nullptr)
            builder.AddChar(word[i].mCode, *word[i].mpStyle);  // what a character's Emit does
        else
            word[i].mpElement->Emit(builder, *word[i].mpStyle);
    }
    return lead;
}

// Emits a run's characters.
void WordWrapEmitRun(const WordRun& run, InlineBoxBuilder& builder) {
    builder.AddChars(run.mpFirst, size_t(run.mCount), *run.mpStyle);
}

// A run as the general path's list of elements.
void WordWrapRunElements(const WordRun& run, std::vector<WordElement>& word) {
    word.clear();
    const TextStyle& style = *run.mpStyle;
    const Font* font = style.GetFont();
    for (int32_t i = 0; i < run.mCount; ++i) {
        const TextElement& element = run.mpFirst[i];
        const float advance = font != nullptr ? font->GetGlyph(element.mCode).mXAdvance : Font::GetEmptyGlyph().mXAdvance;
        word.push_back({&element, &style, style.mGlyphScale * advance * style.mKerning, element.mCode, &element});
    }
}

// Places a word wider than a line, in parts that fit, each on a line of its own.
void WordWrapSplit(const std::vector<WordElement>& word, bool trimLeading, float wrapWidth, float& lineWidth,
                   InlineBoxBuilder& builder) {
    size_t next = 0;
    while (next < word.size()) {
        const size_t start = next;
        float part = 0.0f;
        while (next < word.size() && part + lineWidth + word[next].mWidth < wrapWidth)
            part += word[next++].mWidth;
        if (next == start) {
            // An element that cannot fit even on an empty line is passed over (NaN widths
            // included, so that the split always moves on).
            if (lineWidth <= 0.0f || !(word[next].mWidth < wrapWidth))
                ++next;
        } else {
            const float lead = WordWrapEmit(word, start, next, trimLeading && !(lineWidth > 0.0f), builder);
            lineWidth += part - lead;
        }
        if (next >= word.size())
            return;
        builder.SetStyle(*word[next].mpStyle);
        builder.AddLineBreak();
        lineWidth = 0.0f;
    }
}

}  // namespace

// Flattened: the cursor's reading of each word is inlined here, so its answers stay in
// registers (a word is a few characters; the call and its answers through memory cost as
// much as reading them).
[[gnu::flatten]] void WrapElements(bool trimLeading, bool wrap, float wrapWidth, ElementCursor& cursor,
                                   std::vector<Ptr<IInlineBox>>& boxes) {
    InlineBoxBuilder builder(boxes);
    std::vector<WordElement> word;
    float lineWidth = 0.0f;
    float wordWidth = 0.0f;
    bool lineBreak = false;
    const TextStyle* style = nullptr;
    WordRun run;
    for (;;) {
        const TextElement* fitting = nullptr;
        const TextStyle* fittingStyle = nullptr;
        if (const int32_t taken =
                cursor.TakeFittingWords(wrap, wrapWidth, trimLeading, lineWidth, &fitting, &fittingStyle)) {
            // Each of the words would be emitted in turn: one run of the span.
            builder.AddChars(fitting, size_t(taken), *fittingStyle);
            continue;
        }
        if (cursor.NextRun(lineWidth, trimLeading, run)) {
            // What the general path below does with the run's word.
            const bool blank = run.mpFirst->IsWhitespace();  // then the run's only character
            if (wrap && run.mWidth + lineWidth >= wrapWidth) {
                if (run.mWidth < wrapWidth) {
                    builder.AddLineBreak();
                    if (trimLeading && blank) {
                        lineWidth = run.mWidth - run.mWidth;
                    } else {
                        WordWrapEmitRun(run, builder);
                        lineWidth = run.mWidth;
                    }
                } else {
                    WordWrapRunElements(run, word);
                    WordWrapSplit(word, trimLeading, wrapWidth, lineWidth, builder);
                }
            } else if (trimLeading && !(lineWidth > 0.0f) && blank) {
                lineWidth += run.mWidth - run.mWidth;
            } else {
                WordWrapEmitRun(run, builder);
                lineWidth += run.mWidth;
            }
            continue;
        }
        if (!cursor.NextWord(lineWidth, trimLeading, word, &wordWidth, &lineBreak, &style))
            break;
        if (lineBreak) {
            builder.SetStyle(*style);
            builder.AddLineBreak();
            lineWidth = 0.0f;
        } else if (wrap && wordWidth + lineWidth >= wrapWidth) {
            if (wordWidth < wrapWidth) {
                builder.AddLineBreak();
                const float lead = WordWrapEmit(word, 0, word.size(), trimLeading, builder);
                lineWidth = wordWidth - lead;
            } else {
                WordWrapSplit(word, trimLeading, wrapWidth, lineWidth, builder);
            }
        } else {
            const float lead = WordWrapEmit(word, 0, word.size(), trimLeading && !(lineWidth > 0.0f), builder);
            lineWidth += wordWidth - lead;
        }
    }
    builder.Flush();
}
