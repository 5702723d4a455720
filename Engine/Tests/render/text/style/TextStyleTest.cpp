// Text styles: colour values, the style attributes markup sets, and style equality.
#include <gtest/gtest.h>

#include <cmath>

#include "render/text/TextLayoutTestSupport.h"
#include "render/text/style/StyleAttributeRegistry.h"
#include "render/text/style/TextColorTable.h"

namespace text_style_test {

using namespace texttest;

// Gives the tests that build fonts the shared text layout set-up; parsing a colour needs none of
// it, so that test is a plain TEST.
class TextStyleTest : public TextLayoutFixture {};

// A value that cannot be parsed gives opaque white instead of an error, so each white row here is
// a rejected value.
TEST(TextColor, ValuesParseAsTheTableAndHexadecimalSay) {
    const struct {
        const char* mpValue;
        Color mColor;
    } cases[] = {
        {"#FF8000", {1.0f, 0x80 * 0.003921569f, 0.0f, 1.0f}},
        {"#00ff20", {0.0f, 1.0f, 0x20 * 0.003921569f, 1.0f}},
        {"#FF8000FF", {1.0f, 0x80 * 0.003921569f, 0.0f, 1.0f}},  // past six digits: ignored
        {"#FF", {1.0f, 1.0f, 1.0f, 1.0f}},                        // too few digits
        {"#GG0000", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"Red", {1.0f, 1.0f, 1.0f, 1.0f}},                        // names are case-sensitive
        {"red", {1.0f, 0.0f, 0.0f, 1.0f}},
        {"dark-red", {0.5f, 0.0f, 0.0f, 1.0f}},
        {"dark-yellow", {0.5f, 0.5f, 0.0f, 1.0f}},
        {"gray", {0.5f, 0.5f, 0.5f, 1.0f}},
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        const Color color = ParseTextColor(c.mpValue);
        EXPECT_EQ(color, c.mColor) << c.mpValue;
    }
    // The byte 0x80 is 128, and 128 * 0.003921569 is about 0.5019608. The literal checks the
    // result apart from the product the table uses.
    EXPECT_FLOAT_EQ(ParseTextColor("#FF8000").g, 0.5019608f);
}

TEST_F(TextStyleTest, AttributesParseTheirValues) {
    TextStyle style;
    style.mhFont = Cached(MakeTestFont(), "Body.font");
    // Taken after the font is set, so that the resets and the whole-style comparison below include
    // Body.font.
    const TextStyle defaults = style;
    const struct {
        const char* mpName;
        const char* mpValue;
        // A pointer to member lets one loop check a different field for each row.
        float TextStyle::* mpField;
        float mExpected;
    } numbers[] = {
        {"kerning", "abc", &TextStyle::mKerning, 0.0f},
        {"kerning", " 1.5", &TextStyle::mKerning, 1.5f},
        {"glyphScale", "2.5x", &TextStyle::mGlyphScale, 2.5f},
        {"imageScale", "0.5", &TextStyle::mImageScale, 0.5f},
        {"skew", "-0.25", &TextStyle::mSkew, -0.25f},
        {"shadowHeight", "2", &TextStyle::mShadowHeight, 2.0f},
        {"glyphScale", "1e300", &TextStyle::mGlyphScale, INFINITY},  // past the float range
    };
    // Number parsing skips leading blanks, stops at the first character that does not fit ("2.5x"
    // gives 2.5) and yields 0 when nothing does.
    for (const auto& n : numbers) {
        StyleAttributeRegistry::Apply(n.mpName, n.mpValue, style);
        EXPECT_EQ(style.*n.mpField, n.mExpected) << n.mpName << ":" << n.mpValue;
        // Undoes the row before the next one runs; the comparison with the defaults after the loop
        // relies on it.
        StyleAttributeRegistry::Reset(n.mpName, defaults, style);
        EXPECT_EQ(style.*n.mpField, defaults.*n.mpField) << n.mpName;
    }
    // No such attribute: leading, and names in another case.
    StyleAttributeRegistry::Apply("leading", "2", style);
    StyleAttributeRegistry::Apply("Kerning", "3", style);
    // Comparing the whole style shows that an unknown name changes no field at all, not just the
    // one it resembles.
    EXPECT_EQ(style, defaults);
    EXPECT_EQ(style.mLeading, 1.0f);

    StyleAttributeRegistry::Apply("shadowColor", "blue", style);
    EXPECT_EQ(style.mShadowColor, Color(0.0f, 0.0f, 1.0f, 1.0f));
    StyleAttributeRegistry::Apply("imageColor", "#102030", style);
    EXPECT_EQ(style.mImageColor.a, 1.0f);
    // The shadow and image colours are separate fields, so setting them leaves the text colour
    // alone.
    EXPECT_EQ(style.mColor, defaults.mColor);

    // A font loads by its name with or without ".font"; a missing one keeps the font.
    const Handle<Font> other = Cached(MakeTestFont(20.0f, 16.0f), "Title.font");
    StyleAttributeRegistry::Apply("font", "Title", style);
    // Compares the cached object behind each handle, so it tells which font was loaded and not
    // merely that the fonts look alike.
    EXPECT_EQ(style.mhFont.GetHandleObjectInfo(), other.GetHandleObjectInfo());
    StyleAttributeRegistry::Apply("font", "NoSuchFont", style);
    EXPECT_EQ(style.mhFont.GetHandleObjectInfo(), other.GetHandleObjectInfo());
    StyleAttributeRegistry::Apply("font", "Body.font", style);
    EXPECT_EQ(style.mhFont.GetHandleObjectInfo(), defaults.mhFont.GetHandleObjectInfo());
    // Moves away from Body first; otherwise the handle would already hold it and the load without
    // ".font" would prove nothing.
    StyleAttributeRegistry::Apply("font", "Title", style);
    StyleAttributeRegistry::Apply("font", "Body", style);
    EXPECT_EQ(style.mhFont.GetHandleObjectInfo(), defaults.mhFont.GetHandleObjectInfo());
}

TEST_F(TextStyleTest, EqualityComparesEveryFieldAndTheFontsResource) {
    TextStyle a;
    a.mhFont = Cached(MakeTestFont(), "a.font");
    const TextStyle copy = a;
    EXPECT_TRUE(a == copy);
    EXPECT_TRUE(a == a);
    for (float Color::* channel : {&Color::r, &Color::g, &Color::b, &Color::a}) {
        for (Color TextStyle::* field : {&TextStyle::mColor, &TextStyle::mImageColor, &TextStyle::mShadowColor}) {
            // A fresh copy for each pair of field and channel, so exactly one float differs in
            // each comparison.
            TextStyle b = a;
            (b.*field).*channel += 0.25f;
            EXPECT_FALSE(a == b);
        }
    }
    for (float TextStyle::* field : {&TextStyle::mKerning, &TextStyle::mLeading, &TextStyle::mSkew,
                                     &TextStyle::mShadowHeight, &TextStyle::mGlyphScale, &TextStyle::mImageScale}) {
        TextStyle b = a;
        b.*field += 1.0f;
        EXPECT_FALSE(a == b);
        // A NaN field therefore matches any number, which makes equality non-transitive: 0 equals
        // NaN and NaN equals 1, yet 0 differs from 1.
        b.*field = NAN;  // neither less nor greater: equal
        EXPECT_TRUE(a == b);
    }
    TextStyle otherFont = a;
    // Built by the same call but cached under another name: equality goes by the resource, not by
    // the font's contents.
    otherFont.mhFont = Cached(MakeTestFont(), "b.font");
    EXPECT_FALSE(a == otherFont);
    TextStyle noFont = a;
    noFont.mhFont.Clear();
    EXPECT_FALSE(a == noFont);
}

}  // namespace text_style_test
