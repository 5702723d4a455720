#pragma once
// Turns the elements the word wrap hands it into inline boxes: consecutive characters of
// equal style become one text box; a style change, an image or a line break ends it.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "render/text/boxes/InlineBox.h"

class InlineBoxBuilder {
public:
    explicit InlineBoxBuilder(std::vector<Ptr<IInlineBox>>& boxes) : mBoxes(boxes) {}

    // Appends a text box of the pending characters, when there are any.
    void Flush();
    // Makes `style` current, flushing first, unless the current style equals it. The style
    // must outlive the builder (it is a span's).
    void SetStyle(const TextStyle& style);
    // Inline: a character of the current style (the same record) only joins the pending run.
    void AddChar(uint32_t code, const TextStyle& style) {
        if (&style != mpSameStyle)
            SetStyle(style);
        mPending.push_back(code);
    }
    void AddImage(const Handle<K3Texture>& texture, float offset, const TextStyle& style);
    // Appends a line-break box in the current style (a style-less one before any style).
    void AddLineBreak();

private:
    std::vector<Ptr<IInlineBox>>& mBoxes;
    std::vector<uint32_t> mPending;
    const TextStyle* mpStyle = nullptr;
    // The current style, or the last record found equal to it (an equal span's style stays
    // current, so its characters would be compared field by field one by one).
    const TextStyle* mpSameStyle = nullptr;
};
