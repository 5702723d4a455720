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

const IElement* ElementCursor::PeekNext() const {
    if (mIndex + 1 < mCount)
        return mSpans[mSpan]->GetElement(mIndex + 1);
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

}  // namespace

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
                    const IElement* next = PeekNext();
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
        const IElement* next = PeekNext();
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
    while (cursor.NextWord(lineWidth, trimLeading, word, &wordWidth, &lineBreak, &style)) {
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
