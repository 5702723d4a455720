// Text layouts: lines, pages, alignment, progress, the leading fix, measuring other texts,
// dialog-node text and right-to-left layout through the dialog text lookup.
#include <gtest/gtest.h>

#include <cmath>

#include "FontGenerator.h"
#include "app/prefs/GlobalPrefsObject.h"
#include "render/features/RenderPreferences.h"
#include "render/text/TextLayoutTestSupport.h"
#include "render/text/layout/DialogTextLookup.h"
#include "render/text/layout/TextLayout.h"

namespace text_layout_test {

using namespace texttest;

namespace {

// Each test gives mLayout a text and settings, then reads back lines, pages, progress or glyph
// ranges; reading a result brings the layout up to date first, so no test runs a layout pass by
// hand. The leading preference, the dialog lookup and the right-to-left flag live outside the
// layout: a test that changes the preference or the flag after a read must call Invalidate, and
// TearDown puts all three back so that no test leaks into the next. The cast here is unchecked, so
// slot 5 must hold a bool preference.
GlobalPrefsObject<bool>& LeadingFix() {
    return *static_cast<GlobalPrefsObject<bool>*>(RenderPreferences::GetObject(5));
}

// The lookup a dialog area would install: node "greeting" of any dialog has a text.
bool sTestRightToLeft = false;
// On a miss pOut stays untouched and false sends the layout back to its plain text. The hit
// carries a colour tag so that tests can see markup in node texts being parsed as well.
bool TestFindNodeText(const HandleBase& dialog, const Symbol& nodeName, String* pOut) {
    if (dialog.GetHandleObjectInfo() == nullptr || nodeName != Symbol("greeting"))
        return false;
    *pOut = "Hi ^color:red^there";
    return true;
}
// Reads the flag at call time, so a test can switch direction while the lookup stays installed.
bool TestRightToLeft() { return sTestRightToLeft; }

class TextLayoutTest : public TextLayoutFixture {
protected:
    void SetUp() override {
        TextLayoutFixture::SetUp();
        // The widths expected below come from this font: two letters such as "ab" take 12 units, a
        // blank takes 3, and a line is 10 high.
        mhFont = Cached(MakeTestFont(10.0f, 8.0f), "layout.font");
        mLayout.SetFont(mhFont);
    }
    void TearDown() override {
        DialogTextLookup::Uninstall();
        sTestRightToLeft = false;
        LeadingFix().Set(false);
        // mLayout is a member and is destroyed only after TearDown, so it gives up its font here,
        // before the base fixture cleans up.
        mLayout.SetFont(Handle<Font>());
        TextLayoutFixture::TearDown();
    }
    // Copies the line texts into standard strings, so that they compare with brace lists and print
    // readably when a check fails.
    std::vector<std::string> Lines() {
        DCArray<String> texts;
        mLayout.GetLineTexts(texts);
        std::vector<std::string> lines;
        for (const String& text : texts)
            lines.emplace_back(text.c_str());
        return lines;
    }
    Handle<Font> mhFont;
    TextLayout mLayout;
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(TextLayoutTest, LinesAndBreaks) {
    const struct {
        const char* mpText;
        Strings mLines;
    } cases[] = {
        {"\n", {"\n"}},                      // only a break: one line holding it
        {"ab\n\ncd", {"ab", "\n", "cd"}},    // a second break is a line of its own
        {"ab\n", {"ab"}},                    // a break at the end adds no line
        {"\nab", {"\n", "ab"}},
        {"", {}},
        {"^nocolon^ab", {}},
    };
    for (const auto& c : cases) {
        mLayout.SetText(c.mpText);
        EXPECT_EQ(Lines(), c.mLines) << c.mpText;
        // The count must agree with the texts, also for the cases that have no lines at all.
        EXPECT_EQ(mLayout.GetLineCount(), int32_t(c.mLines.size()));
    }
    mLayout.SetText("\n");
    const TextPage* page = mLayout.GetPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->mLines.size(), 1u);
    EXPECT_TRUE(page->mLines[0].mBoxes[0]->IsLineBreak());
    EXPECT_EQ(page->mLines[0].mHeight, 10.0f);  // the style's font
    EXPECT_EQ(page->mGlyphCount, 0);

    // The reference descent is the smallest text descent (images take no part): a deeper
    // font hangs below it, an image stands on it, raised by its offset.
    Cached(MakeTestFont(12.0f, 7.0f), "deep.font");
    // Markup names resources without their extension: "deep" finds deep.font and "tall" finds
    // tall.d3dtx, so both must be cached before the text is laid out.
    Cached(MakeTestTexture(8, 20), "tall.d3dtx");
    mLayout.SetText("a^font:deep^b<tall:2>");
    const TextLine& mixed = mLayout.GetPage(0)->mLines[0];
    // The plain font has a descent of 10 - 8 = 2 and the deep one 12 - 7 = 5. The smaller is the
    // reference, and the remaining 3 is what hangs below it.
    EXPECT_EQ(mixed.mReference, 2.0f);
    EXPECT_EQ(mixed.mDescent, 3.0f);
    EXPECT_EQ(mixed.mHeight, 20.0f + 2.0f + 2.0f + 3.0f);  // the image's top down to the deep bottom
    // The image counts as a glyph beside the two letters.
    EXPECT_EQ(mixed.mGlyphCount, 3);

    // Without a font that loads: no pages.
    mLayout.SetText("ab");
    mLayout.SetFont(Handle<Font>());
    EXPECT_EQ(mLayout.GetPageCount(), 0);
    Handle<Font> missing;
    missing.SetObject(Symbol("missing.font"));
    mLayout.SetFont(missing);
    EXPECT_EQ(mLayout.GetPageCount(), 0);
    // A pass that finds no usable font still counts as done: the layout is valid and merely has no
    // pages.
    EXPECT_TRUE(mLayout.IsValid());
}

TEST_F(TextLayoutTest, PagesHoldMaxLinesAndStartAtGlyphOffsets) {
    mLayout.SetText("a\nbc\nd\ne\nf");
    mLayout.SetMaxLines(2);
    ASSERT_EQ(mLayout.GetPageCount(), 3);
    const size_t lines[] = {2, 2, 1};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(mLayout.GetPage(i)->mLines.size(), lines[i]);
    EXPECT_EQ(mLayout.GetPage(-1), nullptr);
    EXPECT_EQ(mLayout.GetPage(3), nullptr);
    // One entry more than there are pages, the last being the total. Breaks are not glyphs: pages
    // "a/bc", "d/e" and "f" hold 3, 2 and 1, which gives 0, 3, 5, 6.
    const DCArray<int32_t>& starts = mLayout.GetPageGlyphStarts();
    ASSERT_EQ(starts.GetSize(), 4);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 3);
    EXPECT_EQ(starts[2], 5);
    EXPECT_EQ(starts[3], 6);
    EXPECT_EQ(mLayout.GetTotalGlyphs(), 6);
    EXPECT_EQ(mLayout.GetPage(0)->mHeight, 20.0f);

    // Zero means no limit, so all five lines fall on one page.
    mLayout.SetMaxLines(0);
    EXPECT_EQ(mLayout.GetPageCount(), 1);
    EXPECT_EQ(mLayout.GetLineCount(), 5);
}

TEST_F(TextLayoutTest, AlignmentTrimsBlanks) {
    const struct {
        uint32_t mAlignment;
        const char* mpText;
        Strings mLines;
        float mFirstWidth;
    } cases[] = {
        {TextLayout::kAlignLeft, "ab cd ef", {"ab ", "cd ", "ef"}, 15.0f},
        {TextLayout::kAlignCentre, "ab cd ef", {"ab", "cd", "ef"}, 12.0f},
        {TextLayout::kAlignRight, "ab cd ef", {"ab", "cd", "ef"}, 12.0f},
        {TextLayout::kAlignNone, "ab cd ef", {"ab ", "cd ", "ef"}, 15.0f},
        {TextLayout::kAlignLeft, " ab", {"ab"}, 12.0f},    // left drops blanks at line starts
        {TextLayout::kAlignNone, " ab", {" ab"}, 15.0f},
        {TextLayout::kAlignCentre, "ab\t ", {"ab"}, 12.0f},
    };
    // "ab cd" needs 12 + 3 + 12 = 27 units, so at 20 each word gets its own line, while "ab " with
    // its blank (15) still fits.
    mLayout.SetWidth(20.0f);
    for (const auto& c : cases) {
        mLayout.SetAlignment(c.mAlignment);
        mLayout.SetText(c.mpText);
        EXPECT_EQ(Lines(), c.mLines) << c.mAlignment << " " << c.mpText;
        // The width follows the trimmed text: 15 where the trailing blank is kept, 12 where it is
        // dropped.
        EXPECT_EQ(mLayout.GetPage(0)->mLines[0].mWidth, c.mFirstWidth) << c.mAlignment << " " << c.mpText;
    }
}

TEST_F(TextLayoutTest, ProgressFindsPagesAndGlyphRanges) {
    // Five glyphs on two pages of 3 and 2, so the second page starts at 3 / 5 = 0.6 of the
    // progress.
    mLayout.SetText("abc\nde");
    mLayout.SetMaxLines(1);
    const struct {
        float mProgress;
        int32_t mPage;
    } pages[] = {{0.0f, 0}, {0.5f, 0}, {0.6f, 1}, {0.99f, 1}, {1.0f, 1}, {2.0f, 1}, {-1.0f, 0}};
    // Progress outside 0 to 1 is held to the first or last page, and exactly 1 stays on the last
    // page instead of moving past it.
    for (const auto& p : pages)
        EXPECT_EQ(mLayout.GetPageForProgress(p.mProgress), p.mPage) << p.mProgress;
    EXPECT_EQ(mLayout.GetPageStartProgress(-1), 0.0f);
    EXPECT_EQ(mLayout.GetPageStartProgress(0), 0.0f);
    EXPECT_FLOAT_EQ(mLayout.GetPageStartProgress(1), 0.6f);
    // The index just past the last page answers the end of the text, 1, while a negative index
    // answers 0.
    EXPECT_EQ(mLayout.GetPageStartProgress(2), 1.0f);

    const struct {
        int32_t mPage;
        float mProgress, mSpeed;
        int32_t mFirst, mEnd;
    } ranges[] = {
        {0, 1.0f, 1.0f, 0, 3},  {0, 5.0f, 1.0f, 0, 3},  {0, 0.3f, 1.0f, 0, 1},  {0, 0.3f, 2.0f, 0, 3},
        {0, 0.0f, 1.0f, 0, 0},  {1, 0.9f, 1.0f, 3, 4},  {1, 0.5f, 1.0f, 3, 3},  {0, 0.3f, 1e30f, 0, 3},
        {0, NAN, 1.0f, 0, 3},   {0, 0.3f, NAN, 0, 0},   {2, 1.0f, 1.0f, 0, 0},  {-1, 1.0f, 1.0f, 0, 0},
    };
    // The end is progress x speed x total glyphs, rounded down and kept within the page. 0.3 x 5 =
    // 1.5 shows one glyph, and 0.9 x 5 = 4.5 ends page 1 at glyph 4. 0.5 x 5 = 2.5 lies before
    // page 1, so its range is empty at 3. A huge speed stops at the page's end, a NaN progress
    // shows the whole page and a NaN speed none of it.
    for (const auto& r : ranges) {
        // Starting at -1 proves that the call writes both values, even when the answer is 0.
        int32_t first = -1, end = -1;
        mLayout.GetPageGlyphRange(r.mPage, r.mProgress, r.mSpeed, first, end);
        EXPECT_EQ(first, r.mFirst) << r.mPage << " " << r.mProgress << " " << r.mSpeed;
        EXPECT_EQ(end, r.mEnd) << r.mPage << " " << r.mProgress << " " << r.mSpeed;
    }

    // No pages: -2, for which every page lookup answers nothing.
    mLayout.SetText("");
    EXPECT_EQ(mLayout.GetPageForProgress(0.5f), -2);
    EXPECT_EQ(mLayout.GetPage(-2), nullptr);
    EXPECT_EQ(mLayout.GetPageStartProgress(-2), 0.0f);
    int32_t first = -1, end = -1;
    mLayout.GetPageGlyphRange(-2, 0.5f, 1.0f, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 0);

    // Pages of breaks only: no glyphs, progress 0 and empty ranges.
    mLayout.SetText("\n\n\n");
    // The limit of one line a page is still in force, so each break becomes a page. With a total
    // of zero glyphs there is nothing to divide by, and the progress must come out as 0, not NaN.
    ASSERT_EQ(mLayout.GetPageCount(), 3);
    EXPECT_EQ(mLayout.GetPageForProgress(0.5f), 0);
    EXPECT_EQ(mLayout.GetPageStartProgress(1), 0.0f);
    mLayout.GetPageGlyphRange(1, 0.5f, 1.0f, first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(TextLayoutTest, TheLeadingFixCountsLeadingOnce) {
    mLayout.SetText("a\nb");
    mLayout.SetLeading(2.0f);
    // Without the fix, leading 2 doubles each line (10 to 20) and then the sum of the lines again:
    // (20 + 20) x 2 = 80.
    EXPECT_EQ(mLayout.GetPage(0)->mHeight, 80.0f);
    EXPECT_EQ(mLayout.GetPage(0)->mLines[0].mHeight, 20.0f);
    LeadingFix().Set(true);
    // The preference changes outside the layout, so the pages already built have to be discarded
    // by hand.
    mLayout.Invalidate();
    // With the fix the lines keep their own height, and leading widens only the step from one line
    // to the next: 10 x 2 + 10 = 30.
    EXPECT_EQ(mLayout.GetPage(0)->mHeight, 30.0f);
    EXPECT_EQ(mLayout.GetPage(0)->mLines[0].mHeight, 10.0f);
}

TEST_F(TextLayoutTest, OtherTextsMeasureWithoutChangingTheLayout) {
    DialogTextLookup::Install(&TestFindNodeText, &TestRightToLeft);
    // A texture can stand in for a dialog because TestFindNodeText only asks whether the handle
    // has object info and never looks at the object.
    const Handle<Dlg> dialog(Cached(MakeTestTexture(1, 1), "stand-in.dlog"));
    mLayout.SetText("own");
    // The setters report whether the value changed, so setting the same one again answers false.
    EXPECT_TRUE(mLayout.SetDialog(dialog));
    EXPECT_FALSE(mLayout.SetDialog(dialog));
    EXPECT_TRUE(mLayout.SetDialogNodeName("greeting"));
    EXPECT_FALSE(mLayout.SetDialogNodeName("greeting"));
    // A node text that is found wins over the layout's own text, and its colour tag does not show
    // in the line.
    EXPECT_EQ(Lines(), Strings({"Hi there"}));

    EXPECT_EQ(mLayout.GetNumLinesOfText("a\nb\nc"), 3);
    DCArray<String> texts;
    mLayout.GetLineTextsOfText("x\ny", texts);
    ASSERT_EQ(texts.GetSize(), 2);
    EXPECT_EQ(texts[1], String("y"));
    // Measuring must leave the own text, the dialog and the lines as they were; the three checks
    // from here cover one each.
    EXPECT_EQ(mLayout.GetPlainText(), String("own"));
    EXPECT_EQ(mLayout.GetDialog().GetHandleObjectInfo(), dialog.GetHandleObjectInfo());
    EXPECT_EQ(Lines(), Strings({"Hi there"}));

    // No such node, no name, no dialog: the plain text.
    mLayout.SetDialogNodeName("missing");
    EXPECT_EQ(Lines(), Strings({"own"}));
    // The node name is put back before the dialog is taken away, so that each fallback is tested
    // with just one part missing.
    mLayout.SetDialogNodeName("greeting");
    mLayout.SetDialog(Handle<Dlg>());
    EXPECT_EQ(Lines(), Strings({"own"}));
    mLayout.SetDialog(dialog);
    mLayout.SetDialogNodeName("");
    EXPECT_EQ(Lines(), Strings({"own"}));
}

TEST_F(TextLayoutTest, RightToLeftReversesSpansElementsAndBoxes) {
    DialogTextLookup::Install(&TestFindNodeText, &TestRightToLeft);
    sTestRightToLeft = true;
    mLayout.SetText("ab^color:red^cd");
    ASSERT_EQ(mLayout.GetPageCount(), 1);
    EXPECT_TRUE(mLayout.IsRightToLeft());
    // On a line that does not wrap, the reversals cancel out: the boxes stand in reading order and
    // "ab" keeps the default white, so the red has not moved to the wrong span.
    const TextLine& line = mLayout.GetPage(0)->mLines[0];
    ASSERT_EQ(line.mBoxes.size(), 2u);
    EXPECT_EQ(line.mBoxes[0]->GetText(), String("ab"));
    EXPECT_EQ(line.mBoxes[0]->GetStyle().mColor, Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(line.mBoxes[1]->GetText(), String("cd"));

    // The wrap sees the reversed text: its last word ends the first line.
    mLayout.SetText("ab cd");
    // 14 units hold two letters (12) but not the blank after them (15). The blank moves to the
    // start of the next line, where left alignment drops it.
    mLayout.SetWidth(14.0f);
    mLayout.SetAlignment(TextLayout::kAlignLeft);
    EXPECT_EQ(Lines(), Strings({"cd", "ab"}));
    int32_t first = -1, end = -1;
    mLayout.GetPageGlyphRange(0, 0.1f, 1.0f, first, end);
    EXPECT_EQ(first, 0);
    // Left to right, 0.1 x 4 glyphs would round down to none; right to left the page shows whole
    // at once.
    EXPECT_EQ(end, 4);  // to the page's end

    // The language's direction is read at every layout pass.
    sTestRightToLeft = false;
    mLayout.Invalidate();
    EXPECT_EQ(Lines(), Strings({"ab", "cd"}));
    EXPECT_FALSE(mLayout.IsRightToLeft());
}

TEST_F(TextLayoutTest, AFontFromTheFontToolWrapsByItsAdvances) {
    FontGenSettings settings;
    settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
    settings.mName = "demo";
    settings.mPixelSize = 16;
    settings.mCodes = FontGenSettings::Latin1Codes();
    auto* font = new Font;
    std::string error;
    // Build reports failure through its result and the error text, and the assert stops the test
    // before a half-built font is cached.
    ASSERT_TRUE(FontGenerator::Build(settings, font, &error)) << error;
    mLayout.SetFont(Cached(font, "demo.font"));
    mLayout.SetText("Welcome to the harbour.");
    mLayout.SetWidth(100.0f);
    mLayout.SetAlignment(TextLayout::kAlignCentre);
    const Strings lines = Lines();
    // With a single line the text would not have wrapped and the checks below would prove little.
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = mLayout.GetPage(0)->mLines[i];
        float advances = 0.0f;
        for (char c : lines[i])
            advances += font->GetGlyph(uint8_t(c)).mXAdvance;
        // Centre alignment trims the blank at each wrap, so the width is just the sum of the
        // advances of the characters left in the line.
        EXPECT_EQ(line.mWidth, advances) << lines[i];
        EXPECT_LT(line.mWidth, 100.0f) << lines[i];
        EXPECT_EQ(line.mHeight, font->mHeight);
        joined += (i > 0 ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, "Welcome to the harbour.");
    // The text has 23 characters, and each wrap loses one blank, which then counts as no glyph:
    // two lines give 23 - 2 + 1 = 22.
    EXPECT_EQ(mLayout.GetTotalGlyphs(), int32_t(joined.size()) - int32_t(lines.size()) + 1);
}

}  // namespace text_layout_test
