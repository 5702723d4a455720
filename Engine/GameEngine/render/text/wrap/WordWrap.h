#pragma once
// The word wrap: cuts element spans into words at line-break opportunities and places the
// words greedily into lines narrower than the wrap width, producing the flat list of inline
// boxes (text, image and line-break boxes) from which a layout builds its lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "render/text/boxes/InlineBox.h"
#include "render/text/elements/TextElement.h"

// One element of a word, with the style of its span.
struct WordElement {
    const IElement* mpElement = nullptr;
    const TextStyle* mpStyle = nullptr;
    float mWidth = 0.0f;
    // The element's character code when it is a character (mpText), so that emitting it
    // needs no call through the element.
    uint32_t mCode = 0;
    const TextElement* mpText = nullptr;
};

// A word of characters inside one span: `mCount` elements from `mpFirst`, in `mpStyle`, as wide
// as their widths added in order.
struct WordRun {
    const TextElement* mpFirst = nullptr;
    int32_t mCount = 0;
    const TextStyle* mpStyle = nullptr;
    float mWidth = 0.0f;
};

// The read position over a span list.
class ElementCursor {
public:
    explicit ElementCursor(const std::vector<Ptr<IElementSpan>>& spans);

    // NextWord's next word when it lies inside the current span and is no line break: the
    // common case, read with one tight loop over the span's characters and no list of
    // elements. False, leaving the position as it was, for anything else (an image, a line
    // break, a word that goes on into the next span, trimmed blanks that end the span).
    bool NextRun(float lineWidth, bool trimLeading, WordRun& run);
    // Takes the words from the position on that WrapElements would place on the current line
    // one after the other (blanks and words of ASCII letters inside the current span, with
    // known advances), adding their widths to `lineWidth` as it would; answers how many
    // characters they hold (0: none), from `*pOutFirst`, in `*pOutStyle`.
    int32_t TakeFittingWords(bool wrap, float wrapWidth, bool trimLeading, float& lineWidth,
                             const TextElement** pOutFirst, const TextStyle** pOutStyle);

    // Reads the next word into `word` (its width into `pOutWidth`): white space forms words
    // of its own, an image always ends a word, a line break is reported alone with
    // `pOutLineBreak` set. White space at a line start (`lineWidth` not above 0) is skipped
    // when `trimLeading` is set. `pOutStyle` is the style of the last span visited. False
    // when nothing was left.
    bool NextWord(float lineWidth, bool trimLeading, std::vector<WordElement>& word, float* pOutWidth,
                  bool* pOutLineBreak, const TextStyle** pOutStyle);

private:
    void Step();
    // The element after the one at `index` of this span: the next in it, else the first of the next.
    const IElement* PeekNext(int32_t index) const;

    // The advance of an ASCII `code` in `font` (null: the empty glyph's), remembered for the
    // cursor's life: one load a character instead of the font's lookup. Fonts do not change
    // while their text is wrapped.
    float GetAdvance(const Font* font, uint32_t code) {
        if (code < 128 && font == mpAdvanceFont && ((mAdvanceKnown[code >> 6] >> (code & 63)) & 1) != 0)
            return mAdvances[code];
        return LookUpAdvance(font, code);
    }
    float LookUpAdvance(const Font* font, uint32_t code);

    const std::vector<Ptr<IElementSpan>>& mSpans;
    size_t mSpan = 0;
    int32_t mIndex = 0;
    int32_t mCount = 0;
    // The font of span mFontSpan, asked of its handle once rather than once a word.
    size_t mFontSpan = SIZE_MAX;
    const Font* mpSpanFont = nullptr;
    const Font* mpAdvanceFont = nullptr;
    uint64_t mAdvanceKnown[2] = {};
    float mAdvances[128];
};

// Wraps the elements under `cursor` into `boxes`: with `wrap`, a line ends before a word that
// would make it `wrapWidth` wide or wider, and a word wider than a line is split between its
// elements (an element at least as wide as a line that starts a part is left out); without,
// only explicit line breaks end lines. `trimLeading` drops white space at line starts.
void WrapElements(bool trimLeading, bool wrap, float wrapWidth, ElementCursor& cursor,
                  std::vector<Ptr<IInlineBox>>& boxes);
