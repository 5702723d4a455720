// The legacy text object's display fraction, paging and typing-out, and the queries the
// subtitles and the text scripts make of it.
#include <algorithm>

#include "render/text/Font.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "script/runtime/PlaybackController.h"

namespace {

constexpr float kLegacyRevealEpsilon = 0.000001f;
constexpr float kLegacyControllerLead = 0.75f;  // a controlled text is whole this long before its end
constexpr int32_t kLegacyControllerPagedRoot = 0x100000;
constexpr int32_t kLegacyControllerPaged = 0x2000000;

}  // namespace

float RenderObject_Text::GetDisplayFraction() const {
    float fraction = 1.0f;
    if (mPercentToDisplay < 1.0f) {
        fraction = mPercentToDisplay + kLegacyRevealEpsilon;
    } else if (const PlaybackController* controller = mpPlaybackController.Get()) {
        const float length = controller->GetLength();
        if (length > kLegacyControllerLead)
            fraction = controller->GetTime() / (length - kLegacyControllerLead);
    }
    return std::clamp(fraction, 0.0f, 1.0f);
}

int32_t RenderObject_Text::GetPlaybackPage(const String& text) {
    if (mpPlaybackController == nullptr)
        return 0;
    if (mPageStarts.IsEmpty())
        ComputePages(text);
    const int32_t size = mPageStarts.GetSize();
    const int32_t count = GetCharCount(text);
    // An empty text has one page and nothing to divide by.
    if (count <= 0 || size < 2)
        return 0;
    const float fraction = GetDisplayFraction();
    int32_t index = 0;
    while (index < size && float(mPageStarts[index]) / float(count) <= fraction)
        ++index;
    return std::clamp(index - 1, 0, size - 2);
}

int32_t RenderObject_Text::GetVisibleGlyphCount(int32_t page) {
    if (mCurrentPage < 0 || mCurrentPage + 1 >= mPageStarts.GetSize())
        return 0;
    const int32_t start = mPageStarts[mCurrentPage];
    const int32_t end = mPageStarts[mCurrentPage + 1];
    const int32_t chars = end - start;
    const int32_t count = GetCharCount(GetText());
    const float fraction = GetDisplayFraction();
    int32_t visible = chars;
    if (fraction < 1.0f) {
        if (count <= 0 || chars <= 0) {
            visible = 0;
        } else {
            const float share = (fraction - float(start) / float(count)) / (float(chars) / float(count));
            visible = std::clamp(int32_t(share * mPlaybackSpeed * float(chars)), 0, chars);
        }
    }
    visible = std::min(visible, mGlyphPages.GetSize());
    return int32_t(std::count(mGlyphPages.begin(), mGlyphPages.begin() + visible, page));
}

int32_t RenderObject_Text::GetNumPages() {
    if (mPageStarts.IsEmpty() || mbGeometryDirty)
        ComputePages(GetText());
    return mPageStarts.GetSize() - 1;
}

void RenderObject_Text::SetCurrentPage(int32_t page) {
    if (page == mCurrentPage || page < 0 || page > mPageStarts.GetSize() - 2)
        return;
    mCurrentPage = page;
    mbGeometryDirty = true;
}

bool RenderObject_Text::AdvancePage() {
    PlaybackController* controller = mpPlaybackController.Get();
    if (controller == nullptr)
        return false;
    const String& text = GetText();
    if (mPageStarts.IsEmpty() || mbGeometryDirty)
        ComputePages(text);
    float next = 1.0f;
    const int32_t count = GetCharCount(text);
    if (mCurrentPage < mPageStarts.GetSize() - 1 && count > 0)
        next = float(mPageStarts[mCurrentPage + 1]) / float(count);
    const float delta = controller->GetLength() * next - controller->GetTime();
    PlaybackController* root = controller;
    while (root->GetParent() != nullptr)
        root = root->GetParent().Get();
    root->SetTime(std::min(root->GetTime() + delta, root->GetLength()));
    root->mFlags.Set(kLegacyControllerPagedRoot);
    controller->mFlags.Set(kLegacyControllerPaged);
    return true;
}

void RenderObject_Text::SetPlaybackController(PlaybackController* controller) { mpPlaybackController = controller; }

float RenderObject_Text::GetLineHeight() const {
    const Font* font = LoadedFont();
    return font != nullptr ? font->mHeight * mLeading : 0.0f;
}

int32_t RenderObject_Text::GetPageStart(int32_t page) const {
    return page >= 0 && page < mPageStarts.GetSize() ? mPageStarts[page] : -1;
}

int32_t RenderObject_Text::GetPageEnd(int32_t page) const {
    return page >= 0 && page + 1 < mPageStarts.GetSize() ? mPageStarts[page + 1] - 1 : -1;
}
