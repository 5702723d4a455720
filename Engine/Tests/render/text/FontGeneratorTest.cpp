/*
 * Builds fonts with FontGenerator from the demo font file and checks them against FreeType run
 * directly on the same file at the same pixel size. The tests start from one shared set of
 * settings and change just the fields a case is about. Each result goes into a Font that the test
 * allocates and hands back to K3RenderResource::Destroy. Two tests also pass a font through
 * WriteImage and ReadBytes, so the stored form is checked as well as the built one.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontGenerator.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "support/engine/LayoutTestSupport.h"

namespace font_generator_test {

using namespace layouttest;

namespace {

class FontGeneratorOutput : public StoredLayoutTest {};

FontGenSettings DemoSettings() {
    FontGenSettings settings;
    settings.mFontPath = PLAYHOST_DEMO_FONT_SOURCE;
    settings.mName = "default";
    settings.mPixelSize = 16;
    // 0x4E00 is requested although the demo font has no glyph for it; the first test needs that to
    // see the fallback to glyph 0.
    settings.mCodes = {' ', 'A', 'W', 'g', 0xE9, 0x4E00};
    return settings;
}

// The coverage of texel (x, y) of an RGBA8 page.
uint8_t Coverage(const K3Texture& page, int32_t x, int32_t y) {
    // A texel is four bytes with alpha last, so on a page 256 wide texel (2, 1) is byte (256 + 2)
    // * 4 + 3 = 1035. The offset is wrong for an A8 page, which has one byte per texel.
    return page.mPendingPixelData[(size_t(y) * page.mWidth + size_t(x)) * 4 + 3];
}

}  // namespace

// The generated font, written and read back through the engine, has FreeType's metrics.
TEST_F(FontGeneratorOutput, GlyphsReadBackWithFreeTypesMetrics) {
    auto* built = new Font;
    std::string error;
    ASSERT_TRUE(FontGenerator::Build(DemoSettings(), built, &error)) << error;
    auto* font = new Font;
    const StreamImage image = WriteImage(*built);
    ASSERT_EQ(ReadBytes(*font, image.With(image.mMain)), eMetaOp_Succeed);
    K3RenderResource::Destroy(built);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, PLAYHOST_DEMO_FONT_SOURCE, 0, &face), 0);
    // A width of 0 means the same as the height. The 16 has to match mPixelSize in DemoSettings,
    // or every metric below differs.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    // FreeType gives these metrics in 1/64 pixel, so the shift leaves whole pixels: 1216 >> 6 is
    // 19.
    EXPECT_EQ(font->mHeight, float(face->size->metrics.height >> 6));
    EXPECT_EQ(font->mBase, float(face->size->metrics.ascender >> 6));
    EXPECT_TRUE(font->mbUnicode);
    ASSERT_EQ(font->mTexturePages.GetSize(), 1);
    K3Texture& page = font->mTexturePages[0];
    ASSERT_TRUE(page.LoadPendingPixels());  // a page read keeps a window on its pixels
    EXPECT_EQ(page.mSurfaceFormat, 10);
    EXPECT_EQ(page.mWidth, 256u);
    for (uint32_t code : {uint32_t('A'), uint32_t('g'), uint32_t('W'), 0xE9u}) {
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
        const Font::GlyphInfo& glyph = font->GetGlyph(code);
        // GetGlyph may answer with glyph 0, so the address is compared to prove that the code has
        // its own entry. If it had none, operator[] would insert one, but at another address, and
        // the check would still fail.
        EXPECT_EQ(&glyph, &font->mGlyphInfo[code]) << code;
        EXPECT_EQ(glyph.mXAdvance, float(face->glyph->advance.x >> 6)) << code;
        EXPECT_EQ(glyph.mWidth, float(face->glyph->bitmap.width)) << code;
        EXPECT_EQ(glyph.mHeight, float(face->glyph->bitmap.rows)) << code;
        EXPECT_EQ(glyph.mXOffset, float(face->glyph->bitmap_left)) << code;
        // FreeType measures bitmap_top upwards from the baseline, while mYOffset runs down from
        // the top of the line: a base of 15 and a bitmap_top of 11 give 4.
        EXPECT_EQ(glyph.mYOffset, font->mBase - float(face->glyph->bitmap_top)) << code;
        // The page holds the bitmap under the glyph's rectangle.
        const int32_t x = int32_t(glyph.mGlyph.left * 256.0f + 0.5f), y = int32_t(glyph.mGlyph.top * 256.0f + 0.5f);
        EXPECT_EQ(glyph.mGlyph.Width() * 256.0f, glyph.mWidth) << code;
        // Differing texels are counted and checked once, so a misplaced glyph gives one failure
        // instead of hundreds. Rows of the FreeType bitmap are stepped by its pitch, which may be
        // larger than its width.
        int32_t differences = 0;
        for (uint32_t row = 0; row < face->glyph->bitmap.rows; ++row)
            for (uint32_t column = 0; column < face->glyph->bitmap.width; ++column)
                differences += Coverage(page, x + int32_t(column), y + int32_t(row)) !=
                               face->glyph->bitmap.buffer[row * face->glyph->bitmap.pitch + column];
        EXPECT_EQ(differences, 0) << code;
    }
    // A space keeps its own advance; a code the font lacks shows glyph 0.
    EXPECT_EQ(&font->GetGlyph(' '), &font->mGlyphInfo[' ']);
    EXPECT_GT(font->GetGlyph(' ').mXAdvance, 0.0f);
    // count looks without inserting; operator[] with this code would add an entry and spoil the
    // fallback check that follows.
    EXPECT_EQ(font->mGlyphInfo.count(0x4E00), 0u);
    EXPECT_EQ(&font->GetGlyph(0x4E00), &font->mGlyphInfo[0]);
    // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
    // library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    K3RenderResource::Destroy(font);
}

// Each case makes one change to fresh demo settings, and Build must return false with an error
// containing the given fragment. A refused font still belongs to the caller, who destroys it.
TEST_F(FontGeneratorOutput, RefusesWhatItCannotBuild) {
    const struct {
        const char* mpName;
        void (*mpChange)(FontGenSettings&);
        const char* mpError;
    } cases[] = {
        {"missing font file", [](FontGenSettings& s) { s.mFontPath = "/nonexistent/font.ttf"; }, "cannot read"},
        {"glyphs larger than a page", [](FontGenSettings& s) { s.mPageSize = 8; }, "does not fit"},
        {"no pixel size", [](FontGenSettings& s) { s.mPixelSize = 0; }, "no size"},
        {"distance spread below 2",
         [](FontGenSettings& s) {
             s.mbDistanceField = true;
             s.mDistanceSpread = 1;
         },
         "distance spread"},
    };
    for (const auto& c : cases) {
        FontGenSettings settings = DemoSettings();
        c.mpChange(settings);
        auto* font = new Font;
        std::string error;
        EXPECT_FALSE(FontGenerator::Build(settings, font, &error)) << c.mpName;
        EXPECT_NE(error.find(c.mpError), std::string::npos) << c.mpName << ": " << error;
        K3RenderResource::Destroy(font);
    }
    { // A8 pages hold the coverage alone.
        FontGenSettings settings = DemoSettings();
        settings.mbAlphaOnly = true;
        auto* font = new Font;
        std::string error;
        ASSERT_TRUE(FontGenerator::Build(settings, font, &error)) << error;
        EXPECT_EQ(font->mTexturePages[0].mSurfaceFormat, 16);
        // One byte per texel gives 65536 bytes, where an RGBA8 page of this size would take
        // 262144.
        EXPECT_EQ(font->mTexturePages[0].mPendingPixelData.size(), 256u * 256u);
        K3RenderResource::Destroy(font);
    }
}

// A distance-field font: marked as one (and stored so), each glyph's field a spread wider on
// every side than its coverage, above 0.5 inside the outline and below it at the corners.
TEST_F(FontGeneratorOutput, DistanceFieldGlyphs) {
    FontGenSettings settings = DemoSettings();
    settings.mbDistanceField = true;
    settings.mDistanceSpread = 4;
    auto* built = new Font;
    std::string error;
    ASSERT_TRUE(FontGenerator::Build(settings, built, &error)) << error;
    EXPECT_TRUE(built->mIsDistanceField);
    auto* plain = new Font;
    ASSERT_TRUE(FontGenerator::Build(DemoSettings(), plain, &error)) << error;
    for (uint32_t code : {uint32_t('A'), uint32_t('W'), uint32_t('g')}) {
        const Font::GlyphInfo& field = built->mGlyphInfo[code];
        const Font::GlyphInfo& coverage = plain->mGlyphInfo[code];
        // A spread of 4 adds 4 texels on the left and 4 on the right, so a glyph 11 wide should
        // come out near 19; 17 to 21 is accepted.
        EXPECT_NEAR(field.mWidth, coverage.mWidth + 2.0f * 4.0f, 2.0f) << code;
        EXPECT_NEAR(field.mXOffset, coverage.mXOffset - 4.0f, 1.0f) << code;
        // The spread widens the quad alone. The advance must stay equal, or text would be spaced
        // differently in the two kinds of font.
        EXPECT_EQ(field.mXAdvance, coverage.mXAdvance) << code;
        const K3Texture& page = built->mTexturePages[field.mTexturePage];
        const int32_t x = int32_t(field.mGlyph.left * 256.0f + 0.5f), y = int32_t(field.mGlyph.top * 256.0f + 0.5f);
        // The outline lies at 0.5, which is about 128 in a byte: lower values are outside, higher
        // ones inside.
        EXPECT_LT(Coverage(page, x, y), 128) << code;  // a corner lies outside the outline
        int32_t inside = 0;
        for (int32_t row = 0; row < int32_t(field.mHeight); ++row)
            for (int32_t column = 0; column < int32_t(field.mWidth); ++column)
                inside += Coverage(page, x + column, y + row) > 128;
        EXPECT_GT(inside, 4) << code;
    }
    const StreamImage image = WriteImage(*built);
    auto* read = new Font;
    ASSERT_EQ(ReadBytes(*read, image.With(image.mMain)), eMetaOp_Succeed);
    EXPECT_TRUE(read->mIsDistanceField);
    for (Font* font : {built, plain, read})
        K3RenderResource::Destroy(font);
}

}  // namespace font_generator_test
