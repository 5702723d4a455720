#include "render/text/boxes/InlineBoxBuilder.h"

void InlineBoxBuilder::Flush() {
    if (mPending.empty() || mpStyle == nullptr)
        return;
    mBoxes.push_back(Ptr<IInlineBox>(new TextInlineBox(mPending, *mpStyle)));
    mPending.clear();
}

void InlineBoxBuilder::SetStyle(const TextStyle& style) {
    if (mpStyle != nullptr && *mpStyle == style)
        return;
    Flush();
    mpStyle = &style;
}

void InlineBoxBuilder::AddChar(uint32_t code, const TextStyle& style) {
    SetStyle(style);
    mPending.push_back(code);
}

void InlineBoxBuilder::AddImage(const Handle<K3Texture>& texture, float offset, const TextStyle& style) {
    Flush();
    if (mpStyle == nullptr || *mpStyle != style)
        mpStyle = &style;
    mBoxes.push_back(Ptr<IInlineBox>(new ImageInlineBox(texture, offset, *mpStyle)));
}

void InlineBoxBuilder::AddLineBreak() {
    Flush();
    // Only a word cut before anything was emitted gets here without a style: such a break
    // has no font and so no height.
    static const TextStyle kNoStyle;
    mBoxes.push_back(Ptr<IInlineBox>(new LineBreakInlineBox(mpStyle != nullptr ? *mpStyle : kNoStyle)));
}
