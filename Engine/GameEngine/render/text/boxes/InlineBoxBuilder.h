#pragma once
// Turns the elements the word wrap hands it into inline boxes: consecutive characters of
// equal style become one text box; a style change, an image or a line break ends it.
#include <cstddef>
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
        if (mRunCount != 0)
            CopyRun();
        mPending.push_back(code);
    }
    // The characters elements[0, count) of a span whose style is `style` (elements with a
    // code in `mCode`), as AddChar for each. A run that goes on where the pending one ends (the
    // next word of the same span) only extends it: its codes are copied once, when the box is
    // made. The elements must outlive the builder.
    template <class Element>
    void AddChars(const Element* elements, size_t count, const TextStyle& style) {
        if (&style != mpSameStyle)
            SetStyle(style);
        if (static_cast<const void*>(elements) != mpRunEnd)
            StartRun(elements, &CopyCodes<Element>);
        mRunCount += count;
        mpRunEnd = elements + count;
    }
    void AddImage(const Handle<K3Texture>& texture, float offset, const TextStyle& style);
    // Appends a line-break box in the current style (a style-less one before any style).
    void AddLineBreak();

private:
    using CopyCodesFunction = void (*)(const void* elements, size_t count, uint32_t* out);
    template <class Element>
    static void CopyCodes(const void* elements, size_t count, uint32_t* out) {
        const auto* element = static_cast<const Element*>(elements);
        for (size_t i = 0; i < count; ++i)
            out[i] = element[i].mCode;
    }
    // Moves the pending run of elements into mPending.
    void CopyRun();
    // Ends the pending run of elements and starts another at `elements`.
    void StartRun(const void* elements, CopyCodesFunction copy);

    std::vector<Ptr<IInlineBox>>& mBoxes;
    // The pending characters: the codes of mPending, then those of the mRunCount elements
    // from mpRunFirst (up to mpRunEnd), read by mpCopyRun.
    std::vector<uint32_t> mPending;
    const void* mpRunFirst = nullptr;
    const void* mpRunEnd = nullptr;
    size_t mRunCount = 0;
    CopyCodesFunction mpCopyRun = nullptr;
    const TextStyle* mpStyle = nullptr;
    // The current style, or the last record found equal to it (an equal span's style stays
    // current, so its characters would be compared field by field one by one).
    const TextStyle* mpSameStyle = nullptr;
};
