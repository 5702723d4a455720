// Line-break opportunities and the word wrap's boxes.
#include <gtest/gtest.h>

#include "render/text/TextLayoutTestSupport.h"
#include "render/text/elements/SpanBuilder.h"
#include "render/text/wrap/LineBreakRules.h"
#include "render/text/wrap/WordWrap.h"

namespace word_wrap_test {

using namespace texttest;

namespace {

int32_t CountCodes(bool (*test)(uint32_t)) {
    int32_t count = 0;
    for (uint32_t code = 0; code < 0x20000; ++code)
        count += test(code) ? 1 : 0;
    return count;
}

class WordWrapTest : public TextLayoutFixture {
protected:
    void SetUp() override {
        TextLayoutFixture::SetUp();
        mStyle.mhFont = Cached(MakeTestFont(), "wrap.font");
        Cached(MakeTestTexture(30, 10), "wide.d3dtx");
    }
    std::string Wrap(const char* text, float width, bool trim) {
        std::vector<Ptr<IElementSpan>> spans;
        BuildElementSpans(text, mStyle, spans);
        ElementCursor cursor(spans);
        std::vector<Ptr<IInlineBox>> boxes;
        WrapElements(trim, width > 0.0f, width, cursor, boxes);
        return DescribeBoxes(boxes);
    }
    TextStyle mStyle;
};

}  // namespace

TEST(LineBreakRules, TheSetsAndTheirOrder) {
    EXPECT_EQ(CountCodes(&IsNoBreakBefore), 89);
    EXPECT_EQ(CountCodes(&IsNoBreakAfter), 24);
    const struct {
        uint32_t mPrevious, mNext;
        bool mAllowed;
    } cases[] = {
        {'d', 'o', false},      {'n', 0x2019, false},   {0x2019, 't', false},  // "don't" is one word
        {'a', ' ', true},       {' ', 0x3002, true},    {'\n', 'a', true},     // white space first
        {0x65E5, 0x672C, true},                                                // 日本: ideographs break
        {0x8A9E, 0x3002, false}, {0x8A9E, 0x3001, false}, {0x8A9E, 0x300D, false},  // 。、」
        {0x3042, 0x3063, false}, {0x3042, 0x30E3, false},                      // small kana
        {0x300C, 0x3042, false}, {0x3042, 0x300C, true},                       // 「 opens
        {'a', 0x65E5, true},    {0x65E5, 'a', true},    {'(', 0x65E5, false},  // no break after (
        {0x65E5, '!', false},   {0x0410, 0x0411, false}, {0x0627, 0x0628, false},
        {0x1F600, 0x1F600, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsBreakAllowed(c.mPrevious, c.mNext), c.mAllowed) << std::hex << c.mPrevious << " " << c.mNext;
    EXPECT_TRUE(IsWordScript(0x24F));
    EXPECT_FALSE(IsWordScript(0x250));
    EXPECT_TRUE(IsWordScript(0x1EEFF));
    EXPECT_FALSE(IsWordScript(0x3042));
}

// Advances: letters 6, blank 3, 'W' 8, other characters (the ideographs) 10, the image 30.
TEST_F(WordWrapTest, WordsFillLinesGreedily) {
    const struct {
        const char* mpText;
        float mWidth;
        bool mbTrim;
        const char* mpBoxes;
    } cases[] = {
        // The first word and its blank fit, the second word does not: the blank stays behind.
        {"ab cd", 20, true, R"("ab " | "cd")"},
        // Each word fits, the first word with its blank does not: the blank overflows.
        {"ab cd", 14, true, R"("ab" | "cd")"},
        {"ab cd", 14, false, R"("ab" | " " | "cd")"},
        // A word that makes the line exactly as wide as the wrap width moves on.
        {"ab cd", 27, true, R"("ab " | "cd")"},
        {"ab cd", 27.5f, true, R"("ab cd")"},
        // Wider than a line: split at element boundaries.
        {"abcdef", 20, true, R"("abc" | "def")"},
        {"abcdefg", 13, true, R"("ab" | "cd" | "ef" | "g")"},
        {"x abcdef", 20, true, R"("x a" | "bcd" | "ef")"},
        // An element as wide as the line starting a part is passed over; a break follows
        // unless it ended the word.
        {"aWb", 8, true, R"("a" | | "b")"},
        {"aW", 8, true, R"("a" |)"},
        {"<wide>", 20, true, ""},
        {"a<wide>b", 20, true, R"("ab")"},
        // Line breaks: first, doubled, and alone with wrap off.
        {"\nab", 0, true, R"(| "ab")"},
        {"ab\n\ncd", 0, true, R"("ab" | | "cd")"},
        {"ab cd  ef\ngh", 0, true, R"("ab cd  ef" | "gh")"},
        {"ab\n  cd", 0, true, R"("ab" | "cd")"},
        {"ab\n  cd", 0, false, R"("ab" | "  cd")"},
        // Japanese breaks between characters, not before 。 and not after 「.
        {"日本語。です", 25, true, R"("日本" | "語。" | "です")"},
        {"日「本」語", 35, true, R"("日" | "「本」" | "語")"},
        // A style change ends a text box.
        {"a^color:red^b", 0, true, R"("a" "b")"},
        // A word that goes on into the next span, between words read a span at a time: in an
        // equal style the characters stay one box, in order; in another the box ends in it.
        {"ab cd^^ef gh", 0, true, R"("ab cdef gh")"},
        {"ab c^color:red^d ef", 0, true, R"("ab c" "d ef")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wrap(c.mpText, c.mWidth, c.mbTrim), c.mpBoxes) << c.mpText << " at " << c.mWidth;
}

// The break decision between any two characters is the one the three sets give (the rules
// decide the common ranges from a table of classes).
TEST(LineBreakRules, EveryCodeBreaksAsItsSetsSay) {
    const auto blank = [](uint32_t code) { return code == ' ' || code == '\t' || code == '\n' || code == '\r'; };
    const auto expected = [&](uint32_t previous, uint32_t next) {
        if (blank(previous) || blank(next))
            return true;
        return !(IsWordScript(previous) && IsWordScript(next)) && !IsNoBreakBefore(next) && !IsNoBreakAfter(previous);
    };
    const uint32_t partners[] = {'a', ' ', 0x65E5, 0x3002, 0x300C, 0x0627};
    int32_t wrong = 0;
    for (uint32_t code = 0; code < 0x20000; ++code)
        for (uint32_t partner : partners)
            wrong += (IsBreakAllowed(code, partner) != expected(code, partner)) +
                     (IsBreakAllowed(partner, code) != expected(partner, code));
    EXPECT_EQ(wrong, 0);
}

// Each span's characters measure in the span's own font, the same letters in another font
// included.
TEST_F(WordWrapTest, EachSpanMeasuresInItsOwnFont) {
    Font* wide = MakeTestFont();
    wide->mGlyphInfo['a'].mXAdvance = 12.0f;
    Cached(wide, "wide.font");
    // 12 + 3, then 24 + 3 in the wide font, then 12: 54 in all.
    EXPECT_EQ(Wrap("aa ^font:wide^aa ^font:^aa", 55, true), R"("aa " "aa " "aa")");
    EXPECT_EQ(Wrap("aa ^font:wide^aa ^font:^aa", 54, true), R"("aa " "aa " | "aa")");
}

TEST_F(WordWrapTest, WordsWithUnmeasurableWidthsStillEnd) {
    // A NaN or infinite kerning from markup: each word is placed or passed over, never retried.
    for (const char* text : {"^kerning:nan^abc def", "^kerning:inf^abc def", "^glyphScale:-1e30^abc"}) {
        const std::string boxes = Wrap(text, 20, true);
        EXPECT_LT(boxes.size(), 64u) << text;
    }
}

}  // namespace word_wrap_test
