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

const IElement* ElementCursor::PeekNext() const {
    if (mIndex + 1 < mCount)
        return mSpans[mSpan]->GetElement(mIndex + 1);
    if (mSpan + 1 < mSpans.size() && mSpans[mSpan + 1]->GetCount() > 0)
        return mSpans[mSpan + 1]->GetElement(0);
    return nullptr;
}

bool ElementCursor::NextWord(float lineWidth, bool trimLeading, std::vector<WordElement>& word, float* pOutWidth,
                             bool* pOutLineBreak, const TextStyle** pOutStyle) {
    word.clear();
    float width = 0.0f;
    *pOutLineBreak = false;
    int32_t consumed = 0;
    while (mIndex < mCount) {
        const IElementSpan& span = *mSpans[mSpan];
        const TextStyle& style = span.GetStyle();
        *pOutStyle = &style;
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
        width += elementWidth;
        word.push_back({element, &style, elementWidth});
        const IElement* next = PeekNext();
        Step();
        const TextElement* text = element->AsText();
        const TextElement* nextText = next != nullptr ? next->AsText() : nullptr;
        if (text == nullptr || nextText == nullptr || IsBreakAllowed(text->mCode, nextText->mCode))
            break;
    }
    *pOutWidth = width;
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
    for (size_t i = first; i < last; ++i)
        word[i].mpElement->Emit(builder, *word[i].mpStyle);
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

void WrapElements(bool trimLeading, bool wrap, float wrapWidth, ElementCursor& cursor,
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
