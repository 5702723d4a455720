#pragma once
// TextLayout turns one text into pages of lines of inline boxes: a plain text, or the
// localized text of a dialog's text node, with inline markup (render/text/elements/
// SpanBuilder.h). Text -> element spans -> inline boxes by word wrap -> lines -> pages ->
// the glyph offset at which each page starts. Layout is lazy: each setting change marks the
// layout invalid and each query lays out again first. Sizes are in font units (advances and
// font heights times the style's scales); y grows upwards. Main thread only.
//
// Failures are silent: without a font that loads there are no pages; without spans (an
// empty text, markup that ends the text at once) neither.
#include <cstdint>
#include <vector>

#include "containers/DCArray.h"
#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "render/text/boxes/InlineBox.h"
#include "render/text/style/TextStyle.h"

class Dlg;

struct TextLine {
    float mWidth = 0.0f;      // the boxes' widths, less trimmed trailing white space
    float mHeight = 0.0f;
    float mDescent = 0.0f;    // magnitude of the lowest box bottom
    float mReference = 0.0f;  // reference descent the boxes are aligned by
    std::vector<Ptr<IInlineBox>> mBoxes;
    int32_t mGlyphCount = 0;
};

struct TextPage {
    float mHeight = 0.0f;
    std::vector<TextLine> mLines;
    int32_t mGlyphCount = 0;
};

class TextLayout {
public:
    // The owner's dialog and plain text while another text is measured (PushText).
    struct SavedText {
        Handle<Dlg> mhDialog;
        String mText;
    };

    // Horizontal alignment codes.
    static constexpr uint32_t kAlignLeft = 0;
    static constexpr uint32_t kAlignCentre = 1;
    static constexpr uint32_t kAlignRight = 2;
    static constexpr uint32_t kAlignNone = 3;

    TextLayout() = default;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    // Lets go of the dialog text, node name, dialog, glyph offsets, pages, text and font, in
    // that order.
    ~TextLayout();

    // Lays out when the layout is not valid.
    void Layout();
    // The text to lay out: the dialog node's localized text when there is one, else the plain
    // text. Fetches a stale node text again and reads the language's direction.
    String GetText();

    int32_t GetPageCount();
    // Null below 0 and at or past the page count.
    const TextPage* GetPage(int32_t index);
    // Lines over all pages.
    int32_t GetLineCount();
    // The page a progress fraction (of all glyphs) falls in: 0 at 0, the last page at 1 or
    // more, -2 without pages.
    int32_t GetPageForProgress(float progress);
    // The fraction of all glyphs before page `page`: 0 below 0 and when there are no glyphs,
    // 1 for the last page and beyond.
    float GetPageStartProgress(int32_t page);
    // The glyphs of page `page` shown at `progress` typed at `speed`: the whole page at 1 or
    // more; an empty range for a missing page or a page without glyphs. Right to left, the
    // range runs to the page's end.
    void GetPageGlyphRange(int32_t page, float progress, float speed, int32_t& first, int32_t& end);
    // Appends each line's text (its boxes' GetText), page by page.
    void GetLineTexts(DCArray<String>& out);

    // Each setter stores a new value and invalidates; answers whether the value changed.
    bool SetDialog(const Handle<Dlg>& dialog);
    bool SetDialogNodeName(const String& name);
    bool SetFont(const Handle<Font>& font);
    bool SetText(const String& text);
    bool SetLeading(float leading) { return Change(mLeading, leading); }
    bool SetWidth(float width) { return Change(mWidth, width); }
    bool SetMaxLines(int32_t maxLines) { return Change(mMaxLines, maxLines); }
    bool SetAlignment(uint32_t alignment) { return Change(mAlignment, alignment); }
    bool SetKerning(float kerning) { return Change(mKerning, kerning); }
    bool SetSkew(float skew) { return Change(mSkew, skew); }
    bool SetColor(const Color& color) { return Change(mColor, color); }
    bool SetImageColor(const Color& color) { return Change(mImageColor, color); }
    bool SetShadowColor(const Color& color) { return Change(mShadowColor, color); }
    bool SetShadowHeight(float height) { return Change(mShadowHeight, height); }
    bool SetGlyphScale(float scale) { return Change(mGlyphScale, scale); }
    bool SetImageScale(float scale) { return Change(mImageScale, scale); }
    bool SetRightToLeft(bool rightToLeft) { return Change(mbRightToLeft, rightToLeft); }
    void Invalidate() { mbValid = false; }
    // The dialog node's text is looked up again at the next layout (a language change).
    void MarkDialogTextStale() { mbDialogTextStale = true; }

    // Measuring another plain text: PushText saves the dialog and text and sets the given
    // text without a dialog; PopText puts them back.
    SavedText PushText(const String& text);
    void PopText(SavedText& saved);
    int32_t GetNumLinesOfText(const String& text);
    void GetLineTextsOfText(const String& text, DCArray<String>& out);

    bool IsValid() const { return mbValid; }
    bool IsRightToLeft() const { return mbRightToLeft; }
    const Handle<Dlg>& GetDialog() const { return mhDialog; }
    const String& GetPlainText() const { return mText; }
    const String& GetDialogNodeName() const { return mNodeName; }
    const Handle<Font>& GetFont() const { return mhFont; }
    float GetLeading() const { return mLeading; }
    float GetWidth() const { return mWidth; }
    int32_t GetMaxLines() const { return mMaxLines; }
    uint32_t GetAlignment() const { return mAlignment; }
    // The style laid-out text starts in, from the settings.
    TextStyle GetDefaultStyle() const;
    // Page start offsets and the total behind them (none without pages); lays out first.
    const DCArray<int32_t>& GetPageGlyphStarts();
    int32_t GetTotalGlyphs();

private:
    template <class T>
    bool Change(T& field, const T& value) {
        if (field == value)
            return false;
        field = value;
        mbValid = false;
        return true;
    }
    void BuildLines(const std::vector<Ptr<IInlineBox>>& boxes, bool leadingFix, std::vector<TextLine>& lines) const;
    // Moves the lines into the pages.
    void BuildPages(std::vector<TextLine>& lines, bool leadingFix);
    // GetText's text, without a copy.
    const String& CurrentText();

    float mLeading = 1.0f;
    float mWidth = 0.0f;
    int32_t mMaxLines = 0;
    uint32_t mAlignment = kAlignNone;
    Handle<Font> mhFont;
    float mKerning = 1.0f;
    float mSkew = 0.0f;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color mImageColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mShadowHeight = 0.0f;
    float mGlyphScale = 1.0f;
    float mImageScale = 1.0f;
    String mText;
    bool mbValid = false;
    std::vector<TextPage> mPages;
    DCArray<int32_t> mPageGlyphStarts;
    int32_t mTotalGlyphs = 0;
    Handle<Dlg> mhDialog;
    String mNodeName;
    String mDialogText;
    bool mbDialogTextStale = false;
    bool mbRightToLeft = false;
};

// Fills `line` from boxes[start...] up to and including the next line break (kept only when
// it is the line's first box); `pOutCount` gets the boxes consumed. False at the end.
bool BuildLine(const std::vector<Ptr<IInlineBox>>& boxes, size_t start, bool trimTrailing, float leading,
               bool leadingFix, TextLine& line, size_t* pOutCount);
// Fills `page` with lines[start...], at most `maxLines` when above 0. False at the end.
bool BuildPage(const std::vector<TextLine>& lines, size_t start, int32_t maxLines, float leading, bool leadingFix,
               TextPage& page);
