#include "render/text/boxes/InlineBoxBuilder.h"

void InlineBoxBuilder::Flush() {
    if (mPending.empty() || mpStyle == nullptr)
        return;
    mBoxes.push_back(Ptr<IInlineBox>(new TextInlineBox(mPending, *mpStyle)));
    mPending.clear();
}

void InlineBoxBuilder::SetStyle(const TextStyle& style) {
    if (mpStyle != nullptr && *mpStyle == style) {
        mpSameStyle = &style;  // spans' styles do not change while they are wrapped
        return;
    }
    Flush();
    mpStyle = &style;
    mpSameStyle = &style;
}

void InlineBoxBuilder::AddImage(const Handle<K3Texture>& texture, float offset, const TextStyle& style) {
    Flush();
    if (mpStyle == nullptr || *mpStyle != style) {
        mpStyle = &style;
        mpSameStyle = &style;
    }
    mBoxes.push_back(Ptr<IInlineBox>(new ImageInlineBox(texture, offset, *mpStyle)));
}

void InlineBoxBuilder::AddLineBreak() {
    Flush();
    // Only a word cut before anything was emitted gets here without a style: such a break
    // has no font and so no height.
    static const TextStyle kNoStyle;
    mBoxes.push_back(Ptr<IInlineBox>(new LineBreakInlineBox(mpStyle != nullptr ? *mpStyle : kNoStyle)));
}
