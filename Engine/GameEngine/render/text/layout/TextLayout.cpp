/*
 * Turns a text into pages of lines and answers questions about them, such as which glyphs show at
 * a given progress. Layout does the work on demand: it takes the current text, makes spans, wraps
 * them into boxes, gathers the boxes into lines and the lines into pages. The setters only clear
 * mbValid when a value really changes, and the page and line queries call Layout first, so several
 * changes cost one layout. A page pointer handed out is therefore good only until the next layout.
 */
#include "render/text/layout/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "render/features/RenderPreferences.h"
#include "render/text/elements/SpanBuilder.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/wrap/WordWrap.h"

namespace {

// The reference descent of a line: the smallest descent of its boxes that report one, by
// the descent truncated toward zero (compared as floats, so that a huge scale cannot overflow
// an integer); of equals, the first.
float TextLineReference(const std::vector<Ptr<IInlineBox>>& boxes) {
    const IInlineBox* smallest = nullptr;
    float smallestKey = 0.0f;
    for (const Ptr<IInlineBox>& box : boxes) {
        const float descent = box->GetDescent();
        // Written as a negated test so that a NaN is skipped along with the negative values.
        if (!(descent >= 0.0f))
            continue;
        const float key = std::trunc(descent);
        if (smallest == nullptr || key < smallestKey) {
            smallest = box.Get();
            smallestKey = key;
        }
    }
    // The key only picks the box; its full descent is returned. Descents of 3.9 and 3.2 both have
    // the key 3, so the first wins and the answer is 3.9.
    return smallest != nullptr ? smallest->GetDescent() : 0.0f;
}

}  // namespace

// Gathers one line from `start` and reports how many boxes it used up, the break included, so that
// the caller can step to the next line. Boxes A, B, break, C give a first line of A and B with a
// count of 3, and the next call starts at C. At the end of the boxes it returns false and leaves
// the outputs alone.
bool BuildLine(const std::vector<Ptr<IInlineBox>>& boxes, size_t start, bool trimTrailing, float leading,
               bool leadingFix, TextLine& line, size_t* pOutCount) {
    if (start >= boxes.size())
        return false;
    line.mBoxes.clear();
    // Room for the boxes up to the line's break at once, rather than growing box by box.
    size_t extent = start;
    while (extent < boxes.size() && !boxes[extent]->IsLineBreak())
        ++extent;
    line.mBoxes.reserve(extent - start + 1);
    size_t count = 0;
    float width = 0.0f;
    for (size_t i = start; i < boxes.size(); ++i) {
        const Ptr<IInlineBox>& box = boxes[i];
        ++count;
        width += box->GetWidth();
        if (!box->IsLineBreak()) {
            line.mBoxes.push_back(box);
            continue;
        }
        if (line.mBoxes.empty())
            line.mBoxes.push_back(box);  // an empty line keeps its break, for its height
        break;
    }
    // Trims the last box only, and takes the trimmed amount off the width so that trailing blanks
    // do not push the line off its place.
    if (trimTrailing && !line.mBoxes.empty())
        width -= line.mBoxes.back()->TrimTrailingWhitespace();

    const float reference = TextLineReference(line.mBoxes);
    // Both start at the baseline, so the top is never below 0 and the bottom never above it,
    // whatever the boxes report.
    float top = 0.0f, bottom = 0.0f;
    int32_t glyphs = 0;
    for (const Ptr<IInlineBox>& box : line.mBoxes) {
        top = std::max(top, box->GetTop(reference));
        bottom = std::min(bottom, box->GetBottom(reference));
        glyphs += box->GetGlyphCount();
    }
    line.mWidth = width;
    line.mHeight = leadingFix ? top - bottom : (top - bottom) * leading;
    line.mDescent = std::fabs(bottom);
    line.mReference = reference;
    line.mGlyphCount = glyphs;
    *pOutCount = count;
    return true;
}

namespace {

// BuildPage over `lines`, whose lines it moves into the page when they are not const (a
// layout's own lines, used once).
template <class Lines>
bool TextPageFromLines(Lines& lines, size_t start, int32_t maxLines, float leading, bool leadingFix,
                       TextPage& page) {
    // The page may have been moved from by the previous round, so it is cleared before use, and
    // its other fields are set only once a line was taken.
    page.mLines.clear();
    // Room for the page's lines at once, rather than growing line by line.
    const size_t left = start < lines.size() ? lines.size() - start : 0;
    page.mLines.reserve(maxLines > 0 && size_t(maxLines) < left ? size_t(maxLines) : left);
    float height = 0.0f, offset = 0.0f;
    int32_t glyphs = 0, taken = 0;
    for (size_t i = start; i < lines.size(); ++i) {
        auto& line = lines[i];
        const float h = line.mHeight;
        glyphs += line.mGlyphCount;
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(line)>>)
            page.mLines.push_back(line);
        else
            page.mLines.push_back(std::move(line));
        // With leadingFix the leading spaces the lines but adds nothing below the last: two lines
        // of 16 at 1.5 start at 0 and 24 and make a page of 40. Without it each line's height
        // times the leading is summed.
        if (leadingFix)
            height = std::max(height, offset + h);
        else
            height += h * leading;
        offset += h * leading;
        ++taken;
        // A limit of zero or less means no limit, and all remaining lines go on one page.
        if (maxLines > 0 && taken >= maxLines)
            break;
    }
    // No line left at `start`: this is what ends the loop in BuildPages.
    if (taken == 0)
        return false;
    page.mHeight = height;
    page.mGlyphCount = glyphs;
    return true;
}

}  // namespace

bool BuildPage(const std::vector<TextLine>& lines, size_t start, int32_t maxLines, float leading, bool leadingFix,
               TextPage& page) {
    return TextPageFromLines(lines, start, maxLines, leading, leadingFix, page);
}

// ---- TextLayout ----------------------------------------------------------------------------

TextLayout::~TextLayout() {
    mDialogText.clear();
    mNodeName.clear();
    mhDialog.Clear();
    mPageGlyphStarts.Truncate(0);
    mPages.clear();
    mText.clear();
    mhFont.Clear();
}

TextStyle TextLayout::GetDefaultStyle() const {
    TextStyle style;
    style.mhFont = mhFont;
    style.mColor = mColor;
    style.mImageColor = mImageColor;
    style.mShadowColor = mShadowColor;
    style.mKerning = mKerning;
    style.mLeading = mLeading;
    style.mSkew = mSkew;
    style.mShadowHeight = mShadowHeight;
    style.mGlyphScale = mGlyphScale;
    style.mImageScale = mImageScale;
    return style;
}

String TextLayout::GetText() { return CurrentText(); }

const String& TextLayout::CurrentText() {
    if (mbDialogTextStale) {
        // Cleared before the lookup, so a node that is not found is not searched for again until
        // the dialog or node name changes.
        mbDialogTextStale = false;
        mDialogText.clear();
        if (!mNodeName.empty()) {
            String found;
            if (DialogTextLookup::FindNodeText(mhDialog, Symbol(mNodeName), &found))
                mDialogText = found;
        }
    }
    // Updates the direction as a side effect, so Layout has to fetch the text before it tests
    // mbRightToLeft. With no language answer installed the layout's own value stays.
    if (DialogTextLookup::HasLanguageDirection())
        mbRightToLeft = DialogTextLookup::IsRightToLeft();
    // A dialog text that was found takes precedence over the text set directly.
    return !mDialogText.empty() ? mDialogText : mText;
}

void TextLayout::Layout() {
    if (mbValid)
        return;
    const bool leadingFix = RenderPreferences::GetTextLeadingFix();
    mPages.clear();
    mPageGlyphStarts.Truncate(0);
    mTotalGlyphs = 0;
    // Set before the early returns, so a missing font or an empty text counts as a finished layout
    // with no pages, and is not tried again until a setter changes something.
    mbValid = true;
    if (HandleBase::IsUnavailable(mhFont))
        return;
    // The layout asks for each glyph's record several times; nothing changes the font meanwhile.
    const Font::GlyphScope glyphs(mhFont.GetObject());

    std::vector<Ptr<IElementSpan>> spans;
    BuildElementSpans(CurrentText(), GetDefaultStyle(), spans);
    if (spans.empty())
        return;
    // The first of two reversals: the spans are turned round before wrapping, and BuildLines turns
    // round the boxes of each finished line.
    if (mbRightToLeft) {
        std::reverse(spans.begin(), spans.end());
        for (const Ptr<IElementSpan>& span : spans)
            span->Reverse();
    }

    std::vector<Ptr<IInlineBox>> boxes;
    ElementCursor cursor(spans);
    WrapElements(mAlignment < kAlignNone, mWidth > 0.0f, mWidth, cursor, boxes);

    std::vector<TextLine> lines;
    BuildLines(boxes, leadingFix, lines);
    BuildPages(lines, leadingFix);
}

void TextLayout::BuildLines(const std::vector<Ptr<IInlineBox>>& boxes, bool leadingFix,
                            std::vector<TextLine>& lines) const {
    // Blanks at the end of a line matter only where its right edge or middle decides its position.
    const bool trimTrailing = mAlignment == kAlignCentre || mAlignment == kAlignRight;
    size_t start = 0;
    TextLine line;
    size_t count = 0;
    while (BuildLine(boxes, start, trimTrailing, mLeading, leadingFix, line, &count)) {
        // Done after BuildLine, because trimming there looks for the trailing blanks in the last
        // box of the wrap's order.
        if (mbRightToLeft) {
            std::reverse(line.mBoxes.begin(), line.mBoxes.end());
            for (const Ptr<IInlineBox>& box : line.mBoxes)
                box->Reverse();
        }
        // The line is reused after the move: BuildLine clears its boxes and sets all the
        // measurements again.
        lines.push_back(std::move(line));
        start += count;
    }
}

void TextLayout::BuildPages(std::vector<TextLine>& lines, bool leadingFix) {
    size_t start = 0;
    TextPage page;
    while (TextPageFromLines(lines, start, mMaxLines, mLeading, leadingFix, page)) {
        mTotalGlyphs += page.mGlyphCount;
        // Read before the page is moved into mPages, since afterwards its line count could no
        // longer be relied on. The moved lines leave their vector's size unchanged, so `start`
        // stays a valid index.
        start += page.mLines.size();
        mPages.push_back(std::move(page));
    }
    int32_t sum = 0;
    // Pages of 10 and 5 glyphs give the starts 0, 10 and the closing total 15. The list is thus
    // one longer than the pages, or empty when there are none.
    for (const TextPage& built : mPages) {
        mPageGlyphStarts.AddElement(sum);
        sum += built.mGlyphCount;
    }
    if (!mPages.empty())
        mPageGlyphStarts.AddElement(sum);
}

int32_t TextLayout::GetPageCount() {
    Layout();
    return int32_t(mPages.size());
}

const TextPage* TextLayout::GetPage(int32_t index) {
    Layout();
    return index >= 0 && size_t(index) < mPages.size() ? &mPages[size_t(index)] : nullptr;
}

int32_t TextLayout::GetLineCount() {
    Layout();
    size_t lines = 0;
    for (const TextPage& page : mPages)
        lines += page.mLines.size();
    return int32_t(lines);
}

const DCArray<int32_t>& TextLayout::GetPageGlyphStarts() {
    Layout();
    return mPageGlyphStarts;
}

int32_t TextLayout::GetTotalGlyphs() {
    Layout();
    return mTotalGlyphs;
}

// Finds the last page whose start is not beyond the progress. With starts 0, 10, 15, a progress of
// 0.7 passes 0 and 0.67 but not 1, which gives page 1. A progress of 1 or more, or a NaN, runs off
// the list and is held to the last page; a negative one gives page 0. Without pages the answer is
// -2.
int32_t TextLayout::GetPageForProgress(float progress) {
    Layout();
    const int32_t n = mPageGlyphStarts.GetSize();
    if (n == 0)
        return -2;
    if (mTotalGlyphs <= 0)
        return 0;  // only line breaks: every progress is on the first page
    int32_t i = 0;
    while (i < n && !(progress < float(mPageGlyphStarts[i]) / float(mTotalGlyphs)))
        ++i;
    return std::min(std::max(i - 1, 0), n - 2);
}

float TextLayout::GetPageStartProgress(int32_t page) {
    Layout();
    const int32_t n = mPageGlyphStarts.GetSize();
    if (page < 0)
        return 0.0f;
    // The closing entry is not a page, so its index and those beyond give 1, as does page 0 of an
    // empty layout.
    if (page >= n - 1)
        return 1.0f;
    if (mTotalGlyphs <= 0)
        return 0.0f;
    return float(mPageGlyphStarts[page]) / float(mTotalGlyphs);
}

// Gives the glyphs of a page to show as [first, end), counted over the whole text. For a page from
// 10 to 15 of 15 glyphs, progress 0.9 is 0.7 of the way through; at speed 1 that is 3.5 of 5
// glyphs, cut to 3, so the range is 10 to 13. At speed 2 the result exceeds 5 and the whole page
// shows.
void TextLayout::GetPageGlyphRange(int32_t page, float progress, float speed, int32_t& first, int32_t& end) {
    first = 0;
    end = 0;
    const TextPage* shown = GetPage(page);
    if (shown == nullptr)
        return;
    const int32_t s = mPageGlyphStarts[page];
    // Always present for a valid page, thanks to the closing total at the end of the list.
    const int32_t e = mPageGlyphStarts[page + 1];
    int32_t count = shown->mGlyphCount;
    first = s;
    // Also keeps the divisions below from having a zero divisor.
    if (count <= 0 || mTotalGlyphs <= 0 || e <= s) {
        end = s;  // a page without glyphs shows none
        return;
    }
    if (progress < 1.0f) {
        const float total = float(mTotalGlyphs);
        const float startFraction = float(s) / total;
        const float fraction = (progress - startFraction) / (float(e) / total - startFraction);
        const float shownGlyphs = std::trunc(fraction * speed * float(count));
        // Clamped as a float first: a huge speed or a NaN must not overflow the conversion.
        if (!(shownGlyphs > 0.0f))
            count = 0;
        else if (shownGlyphs < float(count))
            count = int32_t(shownGlyphs);
    }
    // A right-to-left page is shown whole at once, whatever the progress.
    end = mbRightToLeft ? e : s + count;
}

// Appends one string per line to `out` without emptying it first.
void TextLayout::GetLineTexts(DCArray<String>& out) {
    Layout();
    for (const TextPage& page : mPages)
        for (const TextLine& line : page.mLines) {
            String text;
            for (const Ptr<IInlineBox>& box : line.mBoxes)
                text += box->GetText();
            out.AddElement(text);
        }
}

bool TextLayout::SetDialog(const Handle<Dlg>& dialog) {
    if (mhDialog == dialog)
        return false;
    mhDialog = dialog;
    // The node text depends on both the dialog and the node name, so changing either asks for a
    // new lookup as well as a new layout.
    mbDialogTextStale = true;
    mbValid = false;
    return true;
}

bool TextLayout::SetDialogNodeName(const String& name) {
    if (mNodeName == name)
        return false;
    mNodeName = name;
    mbDialogTextStale = true;
    mbValid = false;
    return true;
}

bool TextLayout::SetFont(const Handle<Font>& font) {
    if (mhFont == font)
        return false;
    mhFont = font;
    mbValid = false;
    return true;
}

bool TextLayout::SetText(const String& text) {
    if (mText == text)
        return false;
    mText = text;
    mbValid = false;
    return true;
}

// Swaps in a text for measuring. The dialog is cleared too, because its node text would otherwise
// take precedence over the text given here. Each call needs a PopText with the saved state.
TextLayout::SavedText TextLayout::PushText(const String& text) {
    SavedText saved;
    saved.mhDialog = mhDialog;
    saved.mText = mText;
    SetDialog(Handle<Dlg>());
    SetText(text);
    return saved;
}

// Goes through the setters, so restoring a different text makes the layout invalid and the next
// query builds it again.
void TextLayout::PopText(SavedText& saved) {
    SetDialog(saved.mhDialog);
    SetText(saved.mText);
}

int32_t TextLayout::GetNumLinesOfText(const String& text) {
    SavedText saved = PushText(text);
    // Must be read before PopText, while the temporary text is still the one laid out.
    const int32_t lines = GetLineCount();
    PopText(saved);
    return lines;
}

void TextLayout::GetLineTextsOfText(const String& text, DCArray<String>& out) {
    SavedText saved = PushText(text);
    GetLineTexts(out);
    PopText(saved);
}
