/*
 * Runs table-driven checks on text that carries bracket and brace markup: stripping it, finding
 * and removing delimited spans, and reading key:value pairs and numeric tags. Each row pairs an
 * input with the exact output wanted, and SCOPED_TRACE names the row's text when a check fails.
 * The tag checks also capture the console, because a missing tag and a refused number both come
 * back as -1 and differ only in the line that is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/DialogMarkup.h"
#include "support/engine/ConsoleCapture.h"

namespace dialog_markup_test {

using namespace DialogMarkup;

// Blanks on both sides of a removed span merge into one, or into two when a full stop stands in
// front, and blanks at the ends of the text go as well. In "  [a] b  {c}d {e}" the brace form
// gives "[a] b d": the two blanks before {c} become one although none follows it. The bracket form
// leaves those two alone, since no bracket span touches them.
TEST(DialogMarkup, StrippingKeepsOneBlankBetweenWordsAndTwoAfterAFullStop) {
    struct Case {
        const char* mpText;
        const char* mpBrackets;  // StripBracketMarkup
        const char* mpBraces;    // StripBraceMarkup
        const char* mpBoth;      // StripDialogMarkup
    } cases[] = {
        {"Well [smile] done.", "Well done.", "Well [smile] done.", "Well done."},
        {"Done. [nod] Next", "Done.  Next", "Done. [nod] Next", "Done.  Next"},
        {"[wave]Hello", "Hello", "[wave]Hello", "Hello"},
        {"Hi {aside} there [grin]", "Hi {aside} there", "Hi there [grin]", "Hi there"},
        {"  [a] b  {c}d {e}\t\n", "b  {c}d {e}", "[a] b d", "b d"},
        {"[open without close", "[open without close", "[open without close", "[open without close"},
        {"close] without open", "close] without open", "close] without open", "close] without open"},
        {"[a][b]", "", "[a][b]", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpText);
        // Each function gets its own String, so no call sees text that another has already
        // stripped.
        String brackets(c.mpText), braces(c.mpText), both(c.mpText);
        EXPECT_EQ(std::string(StripBracketMarkup(brackets).c_str()), c.mpBrackets);
        EXPECT_EQ(std::string(StripBraceMarkup(braces).c_str()), c.mpBraces);
        EXPECT_EQ(std::string(StripDialogMarkup(both).c_str()), c.mpBoth);
    }
}

// Ranges include both end positions and cover the delimiters, while pieces hold just the text
// between them. In "x [a [b] c] y" the span opens at 2 and ends at the first close, 7; the inner
// '[' is plain text, so the piece is "a [b" and "x  c] y" remains.
TEST(DialogMarkup, SpansAreFoundWithoutNestingAndUnterminatedOnesAreDropped) {
    struct Case {
        const char* mpText;
        const char* mpOpen;
        const char* mpClose;
        std::vector<std::pair<int32_t, int32_t>> mRanges;
        std::vector<std::string> mPieces;
        const char* mpRemoved;
    } cases[] = {
        {"{a}{b}", "{", "}", {{0, 2}, {3, 5}}, {"a", "b"}, ""},
        {"x [a [b] c] y", "[", "]", {{2, 7}}, {"a [b"}, "x  c] y"},
        {"[open without close", "[", "]", {}, {}, "[open without close"},
        {"<<Tag>> and <<TAG>>", "<<", ">>", {{0, 6}, {12, 18}}, {"Tag", "TAG"}, " and "},
        {"say <B>hi</b> now", "<b>", "</B>", {{4, 12}}, {"hi"}, "say  now"},
        {"[]", "[", "]", {{0, 1}}, {""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpText);
        std::vector<TRange<int32_t>> ranges;
        std::vector<String> pieces;
        // Delimiters are matched without regard to letter case: "<b>" and "</B>" find "<B>hi</b>"
        // at 4 to 12.
        SplitTextIntoRanges(String(c.mpText), pieces, c.mpOpen, c.mpClose, &ranges);
        std::vector<std::pair<int32_t, int32_t>> found;
        for (const TRange<int32_t>& range : ranges)
            found.emplace_back(range.min, range.max);
        EXPECT_EQ(found, c.mRanges);
        std::vector<std::string> texts;
        for (const String& piece : pieces)
            texts.emplace_back(piece.c_str());
        EXPECT_EQ(texts, c.mPieces);
        EXPECT_EQ(std::string(RemoveDelimitedSpans(String(c.mpText), c.mpOpen, c.mpClose).c_str()), c.mpRemoved);
    }
    // Starts with an entry in it, so that an output left untouched would show.
    std::vector<TRange<int32_t>> ranges{{1, 1}};
    FindDelimitedRanges("[a]", nullptr, "]", ranges);
    EXPECT_TRUE(ranges.empty()) << "no delimiter: nothing found, the output emptied";
    EXPECT_EQ(std::string(RemoveDelimitedSpans(String("[a]"), nullptr, "]").c_str()), "[a]");
    // {1, 2} takes out "bc" and moves the position on to 3; {0, 0} then lies behind it and {4, 9}
    // runs past the last index, 5.
    EXPECT_EQ(std::string(RemoveRanges("abcdef", {{1, 2}, {0, 0}, {4, 9}}).c_str()), "adef")
        << "out-of-order and out-of-text ranges are left out";
}

TEST(DialogMarkup, KeyValueTextAndTags) {
    struct Split {
        const char* mpText;
        bool mbResult;
        const char* mpKey;
        const char* mpValue;
    } splits[] = {
        {"id: 12 ", true, "id", "12"}, {":value", false, "", "value"}, {"key:", false, "key", ""},
        {"plain", false, "", ""},      {"a:b:c", true, "a", "b:c"},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.mpText);
        // Both outputs start as "old" because they must be overwritten even when the result is
        // false: "plain" has no colon and empties both. The split is at the first colon, so
        // "a:b:c" gives "a" and "b:c".
        String key("old"), value("old");
        EXPECT_EQ(SplitKeyValue(String(s.mpText), key, value), s.mbResult);
        EXPECT_EQ(std::string(key.c_str()), s.mpKey);
        EXPECT_EQ(std::string(value.c_str()), s.mpValue);
    }
    EXPECT_EQ(std::string(MakeKeyValueText(String("id"), String("7")).c_str()), "id:7");

    // Zero counts as a number only when written as "0": "[id:00]" and "[id:0x]" are refused and
    // reported. Text behind a nonzero number is ignored, so "12x" gives 12. Two tags of the same
    // name are refused too.
    struct Tag {
        const char* mpText;
        int32_t mValue;
        bool mbReported;
    } tags[] = {
        {"[id:12] text", 12, false}, {"[ID: 12 ]", 12, false}, {"[id:x]", -1, true},  {"[id:0]", 0, false},
        {"[id:1][id:2]", -1, true},  {"no tag", -1, false},    {"[other:3]", -1, false}, {"[id:-4]", -4, false},
        {"[id:99999999999]", -1, true}, {"[id:12x]", 12, false}, {"[id:2.5]", 2, false}, {"[id:00]", -1, true},
        {"[id:0x]", -1, true},
    };
    for (const Tag& t : tags) {
        SCOPED_TRACE(t.mpText);
        ConsoleCapture console;
        EXPECT_EQ(GetTagValue(String(t.mpText), String("ID"), "[", "]"), t.mValue);
        EXPECT_EQ(console.GetLineCount() > 0, t.mbReported);
        if (t.mbReported) {
            // The fatal form stops here when no line was captured, since the next check indexes
            // the first one.
            ASSERT_EQ(console.GetLines().size(), 1u);
            EXPECT_EQ(console.GetLines()[0].mChannel, "Dialog System");
        }
    }
    EXPECT_EQ(GetTagValue(String("[id:1]"), String(), "[", "]"), -1);
    EXPECT_EQ(GetTagValue(String("[id:1]"), String("id"), nullptr, "]"), -1);
}

}  // namespace dialog_markup_test
