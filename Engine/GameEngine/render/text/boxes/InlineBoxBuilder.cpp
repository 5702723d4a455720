#include "render/text/boxes/InlineBoxBuilder.h"

#include <utility>

void InlineBoxBuilder::CopyRun() {
    const size_t used = mPending.size();
    mPending.resize(used + mRunCount);
    mpCopyRun(mpRunFirst, mRunCount, mPending.data() + used);
    mpRunFirst = mpRunEnd = nullptr;
    mRunCount = 0;
}

void InlineBoxBuilder::StartRun(const void* elements, CopyCodesFunction copy) {
    if (mRunCount != 0)
        CopyRun();
    mpRunFirst = mpRunEnd = elements;
    mpCopyRun = copy;
}

void InlineBoxBuilder::Flush() {
    if (mpStyle == nullptr)
        return;
    if (mPending.empty()) {
        if (mRunCount == 0)
            return;
        // Only a run of elements: its codes go straight into the box's own list.
        std::vector<uint32_t> codes(mRunCount);
        mpCopyRun(mpRunFirst, mRunCount, codes.data());
        mpRunFirst = mpRunEnd = nullptr;
        mRunCount = 0;
        mBoxes.push_back(Ptr<IInlineBox>(new TextInlineBox(std::move(codes), *mpStyle)));
        return;
    }
    if (mRunCount != 0)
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
