#include "render/text/boxes/InlineBoxBuilder.h"

#include <utility>

void InlineBoxBuilder::CopyRun() {
    const size_t used = mPending.size();
    mPending.resize(used + size_t(mpRunEnd - mpRunFirst));
    uint32_t* out = mPending.data() + used;
    for (const TextElement* element = mpRunFirst; element != mpRunEnd; ++element)
        *out++ = element->mCode;
    mpRunFirst = mpRunEnd = nullptr;
}

void InlineBoxBuilder::StartRun(const TextElement* elements) {
    if (mpRunFirst != mpRunEnd)
        CopyRun();
    mpRunFirst = mpRunEnd = elements;
}

void InlineBoxBuilder::Flush() {
    if (mpStyle == nullptr)
        return;
    if (mPending.empty()) {
        if (mpRunFirst == mpRunEnd)
            return;
        // Only a run of elements: its codes go straight into the box's own list.
        std::vector<uint32_t> codes(size_t(mpRunEnd - mpRunFirst));
        uint32_t* out = codes.data();
        for (const TextElement* element = mpRunFirst; element != mpRunEnd; ++element)
            *out++ = element->mCode;
        mpRunFirst = mpRunEnd = nullptr;
        mBoxes.push_back(Ptr<IInlineBox>(new TextInlineBox(std::move(codes), *mpStyle)));
        return;
    }
    if (mpRunFirst != mpRunEnd)
        CopyRun();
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
