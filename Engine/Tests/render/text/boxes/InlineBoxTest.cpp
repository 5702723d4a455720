// Inline boxes: their measures against the font, their text and how they emit quads.
#include <gtest/gtest.h>

#include <cstring>

#include "render/text/TextLayoutTestSupport.h"
#include "render/text/boxes/GlyphQuadCollector.h"

namespace inline_box_test {

using namespace texttest;

namespace {

class InlineBoxTest : public TextLayoutFixture {
protected:
    void SetUp() override {
        TextLayoutFixture::SetUp();
        mStyle.mhFont = Cached(MakeTestFont(10.0f, 8.0f), "box.font");
    }
    TextStyle mStyle;
};

std::vector<uint32_t> Codes(const char* text) { return std::vector<uint32_t>(text, text + std::strlen(text)); }

}  // namespace

TEST_F(InlineBoxTest, TextBoxesMeasureTrimAndReverse) {
    TextInlineBox blanks(Codes("   "), mStyle);
    EXPECT_EQ(blanks.GetWidth(), 9.0f);
    EXPECT_EQ(blanks.TrimTrailingWhitespace(), 9.0f);
    EXPECT_EQ(blanks.GetWidth(), 0.0f);
    EXPECT_EQ(blanks.GetGlyphCount(), 0);
    EXPECT_EQ(blanks.TrimTrailingWhitespace(), 0.0f);

    TextInlineBox word(Codes("ab \t"), mStyle);
    EXPECT_EQ(word.TrimTrailingWhitespace(), 7.0f);
    EXPECT_EQ(word.GetText(), String("ab"));

    TextStyle scaled = mStyle;
    scaled.mGlyphScale = 2.0f;
    scaled.mKerning = 1.5f;
    TextInlineBox xyz(Codes("xyWz"), scaled);
    EXPECT_EQ(xyz.GetWidth(), 3.0f * (6 + 6 + 8 + 6));
    EXPECT_EQ(xyz.GetHeight(), 20.0f);
    EXPECT_EQ(xyz.GetDescent(), 4.0f);  // (10 - 8) x 2
    xyz.Reverse();
    EXPECT_EQ(xyz.GetText(), String("zWyx"));
    EXPECT_EQ(xyz.GetWidth(), 3.0f * (6 + 6 + 8 + 6));

    // UTF-8 of one to four bytes.
    TextInlineBox wide({0x41, 0xE9, 0x65E5, 0x1F600}, mStyle);
    EXPECT_EQ(wide.GetText(), String("A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"));
}

TEST_F(InlineBoxTest, ImagesAndBreaksPlaceAgainstTheReference) {
    const Handle<K3Texture> texture = Cached(MakeTestTexture(32, 16), "pic.d3dtx");
    TextStyle half = mStyle;
    half.mImageScale = 0.5f;
    ImageInlineBox image(texture, 4.0f, half);
    EXPECT_EQ(image.GetWidth(), 16.0f);
    EXPECT_EQ(image.GetHeight(), 8.0f);
    EXPECT_EQ(image.GetDescent(), -1.0f);
    for (float r : {0.0f, 2.0f, 5.0f}) {
        EXPECT_EQ(image.GetTop(r), 8.0f + r + 2.0f);
        EXPECT_EQ(image.GetBottom(r), r + 2.0f);
    }
    EXPECT_EQ(image.GetGlyphCount(), 1);
    EXPECT_EQ(image.GetText(), String("\x1b"));
    EXPECT_EQ(image.TrimTrailingWhitespace(), 0.0f);

    // A line of the letters A and B, an image and a break reads "AB", U+001B, U+000A.
    const TextInlineBox ab(Codes("AB"), mStyle);
    EXPECT_EQ(ab.GetText() + image.GetText() + LineBreakInlineBox(mStyle).GetText(), String("AB\x1b\n"));

    LineBreakInlineBox lineBreak(mStyle);
    EXPECT_TRUE(lineBreak.IsLineBreak());
    EXPECT_EQ(lineBreak.GetWidth(), 0.0f);
    EXPECT_EQ(lineBreak.GetHeight(), 10.0f);
    EXPECT_EQ(lineBreak.GetGlyphCount(), 0);
    EXPECT_EQ(lineBreak.GetText(), String("\n"));

    // A font with a larger descent than the reference hangs below the line by the difference.
    TextStyle deep = mStyle;
    deep.mhFont = Cached(MakeTestFont(12.0f, 7.0f), "deep.font");
    TextInlineBox low(Codes("a"), deep);
    EXPECT_EQ(low.GetBottom(2.0f), -3.0f);
    EXPECT_EQ(low.GetTop(2.0f), 9.0f);
    EXPECT_EQ(low.GetBottom(6.0f), 0.0f);
    GlyphQuadCollector collector(nullptr, nullptr);
    low.Emit(0.0f, 20.0f, 2.0f, 0, collector);
    std::vector<TextVertex> vertices(size_t(collector.GetVertexCount()));
    std::vector<TextDrawRange> main, shadow;
    ASSERT_EQ(collector.WriteVertices(vertices.data(), int32_t(vertices.size()), main, shadow), 4);
    // Drawn 3 lower: top = (20 - 3) + 12 - 2 (the glyph's y offset).
    EXPECT_EQ(vertices[0].y, 27.0f);
}

TEST_F(InlineBoxTest, ZeroWidthGlyphsCountButNeitherDrawNorAdvance) {
    std::vector<const K3Texture*> pages(5, nullptr);
    GlyphQuadCollector collector(&pages, nullptr);
    TextInlineBox box(Codes("a|b c"), mStyle);
    EXPECT_EQ(box.GetWidth(), 6 + 2 + 6 + 3 + 6);
    box.Emit(100.0f, 0.0f, 2.0f, 0, collector);
    // a, b and c drawn (the blank and the bar not); b right after a, c after the blank.
    std::vector<TextVertex> vertices(size_t(collector.GetVertexCount()));
    ASSERT_EQ(vertices.size(), 12u);
    std::vector<TextDrawRange> main, shadow;
    collector.WriteVertices(vertices.data(), 12, main, shadow);
    EXPECT_EQ(vertices[0].x, 101.0f);
    EXPECT_EQ(vertices[4].x, 107.0f);
    EXPECT_EQ(vertices[8].x, 116.0f);
    const K3Texture* page = &mStyle.GetFont()->mTexturePages[0];
    const std::vector<const K3Texture*> expected = {page, nullptr, page, nullptr, page};
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(box.GetGlyphCount(), 5);
}

}  // namespace inline_box_test
