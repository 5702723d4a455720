// Glyph and image quads: vertex layout, shadows first, one range per texture, pass and kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/text/TextLayoutTestSupport.h"
#include "render/text/boxes/GlyphQuadCollector.h"
#include "support/engine/LayoutTestSupport.h"

namespace glyph_quad_collector_test {

using namespace texttest;

// Fonts and textures entered through Cached belong to the handle object cache, so the tests do not
// destroy them; the fixture's TearDown does.
class GlyphQuadCollectorTest : public TextLayoutFixture {};

// Channels are clamped to 0 to 1, then scaled and cut off, not rounded: 0.5 * 255 = 127.5 gives
// 127. NaN has to give 0, which a clamp built on comparisons does not do by itself, since every
// comparison with NaN is false.
TEST(GlyphQuadVertex, ColourChannelsPackClampedAndTruncated) {
    const struct {
        float mChannel;
        uint8_t mByte;
    } cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {NAN, 0}, {INFINITY, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(PackTextColorChannel(c.mChannel), c.mByte) << c.mChannel;
}

TEST_F(GlyphQuadCollectorTest, AGlyphAndItsShadowWriteTheirVertices) {
    const Handle<Font> font = Cached(MakeTestFont(10.0f, 8.0f), "quad.font");
    const Font::GlyphInfo& glyph = font.GetObject()->GetGlyph('a');  // 5 x 7 at offset (1, 2)
    const K3Texture* page = &font.GetObject()->mTexturePages[0];
    // The lists get their size before the collector sees them, as AddGlyph stores the page at the
    // index passed as its first argument, here 2.
    std::vector<const K3Texture*> mainPages(3), shadowPages(3);
    GlyphQuadCollector collector(&mainPages, &shadowPages);
    collector.AddGlyph(2, page, glyph, font, 10.0f, 20.0f, 0.25f, Color(1.5f, -0.2f, 0.5f, 1.0f), 2.0f,
                       Color(0.0f, 0.0f, 0.0f, 0.5f), 2.0f);
    // The glyph and its shadow are one quad of four vertices each.
    EXPECT_EQ(collector.GetVertexCount(), 8);
    EXPECT_EQ(mainPages[2], page);
    EXPECT_EQ(shadowPages[2], page);

    std::vector<TextVertex> vertices(8);
    std::vector<TextDrawRange> main, shadow;
    ASSERT_EQ(collector.WriteVertices(vertices.data(), 8, main, shadow), 8);
    ASSERT_EQ(shadow.size(), 1u);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(shadow[0].mpTexture, page);
    EXPECT_EQ(shadow[0].mVertexCount, 4);
    // Two triangles share the quad's four vertices, hence six indices.
    EXPECT_EQ(shadow[0].mIndexCount, 6);
    EXPECT_EQ(main[0].mDistanceField, 0);

    // Scale 2: top = y + 2 x 10 - 2 x 2, bottom = top - 2 x 7, left = x + 2 x 1, right =
    // left + 2 x 5; skew 0.25 moves the top 0.5 right and the bottom 0.5 left. The shadow,
    // first, is the same at (12, 18).
    const struct {
        float x, y, u, v;
    } shape[] = {{0.5f, 0.0f, 0.125f, 0.5f}, {-0.5f, -14.0f, 0.125f, 0.75f},
                 {9.5f, -14.0f, 0.25f, 0.75f}, {10.5f, 0.0f, 0.25f, 0.5f}};
    // Quad 0 is the shadow, moved 2 right and 2 down from the glyph, so its unskewed left and top
    // are 14 and 34 against 12 and 36 for the main quad.
    for (int quad = 0; quad < 2; ++quad) {
        const float left = (quad == 0 ? 12.0f : 10.0f) + 2.0f;
        const float top = (quad == 0 ? 18.0f : 20.0f) + 20.0f - 4.0f;
        for (int i = 0; i < 4; ++i) {
            const TextVertex& v = vertices[size_t(quad * 4 + i)];
            EXPECT_EQ(v.x, left + shape[i].x) << quad << " " << i;
            EXPECT_EQ(v.y, top + shape[i].y) << quad << " " << i;
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.u, shape[i].u);
            EXPECT_EQ(v.v, shape[i].v);
        }
    }
    // The main quad's first vertex, byte for byte: five little-endian floats, then R G B A.
    const layouttest::Bytes expected = layouttest::ByteWriter()
                                           .F32(12.5f)
                                           .F32(36.0f)
                                           .F32(0.0f)
                                           .F32(0.125f)
                                           .F32(0.5f)
                                           .U8(255)
                                           .U8(0)
                                           .U8(127)
                                           .U8(255)
                                           .Get();
    // The copy is as large as TextVertex itself, so the comparison also fails if the struct is not
    // exactly 24 bytes: five floats and four colour bytes.
    layouttest::Bytes written(sizeof(TextVertex));
    std::memcpy(written.data(), &vertices[4], sizeof(TextVertex));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(vertices[0].rgba[3], 127);  // the shadow's colour
}

TEST_F(GlyphQuadCollectorTest, RangesGoPerTexturePassAndKind) {
    const Handle<Font> twoPages = Cached(MakeTestFont(10.0f, 8.0f, 2), "pages.font");
    const Handle<Font> field = Cached(MakeTestFont(10.0f, 8.0f, 1, true), "field.font");
    const Handle<K3Texture> picture = Cached(MakeTestTexture(32, 16), "quad.d3dtx");
    K3Texture* image = picture.GetObject();
    // Offset and scale each add up to 1, so the image's quad should run from (0.5, 0.25) to (1,
    // 1).
    image->mUVOffset = Vector2(0.5f, 0.25f);
    image->mUVScale = Vector2(0.5f, 0.75f);
    const Font& pages = *twoPages.GetObject();
    // The page lists are optional; with null for both, glyphs are collected without recording
    // their pages.
    GlyphQuadCollector collector(nullptr, nullptr);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    // The glyphs alternate between page 0, page 1 and page 0, so a range per texture has to bring
    // together quads that were not added one after the other.
    collector.AddGlyph(0, &pages.mTexturePages[0], pages.GetGlyph('a'), twoPages, 0, 0, 0, white, 0, white, 1);
    collector.AddGlyph(1, &pages.mTexturePages[1], pages.GetGlyph('W'), twoPages, 6, 0, 0, white, 0, white, 1);
    collector.AddGlyph(2, &pages.mTexturePages[0], pages.GetGlyph('b'), twoPages, 14, 0, 0, white, 0, white, 1);
    collector.AddGlyph(3, &field.GetObject()->mTexturePages[0], field.GetObject()->GetGlyph('c'), field, 20, 0, 0,
                       white, 0, white, 1);
    collector.AddImage(4, image, 30.0f, 5.0f, white, 0.0f, white, 0.5f);
    std::set<Handle<Font>> fonts;
    collector.CollectFonts(fonts);
    // Three glyphs share one font and count once; the image adds no font.
    EXPECT_EQ(fonts.size(), 2u);

    // Shadow height 0: no shadow range; bitmap pages, then the distance field, then images.
    const int32_t count = collector.GetVertexCount();
    // Four glyphs and one image make five quads of four vertices, with no shadows among them.
    ASSERT_EQ(count, 20);
    std::vector<TextVertex> vertices(static_cast<size_t>(count));
    std::vector<TextDrawRange> main, shadow;
    // The failed call must leave the collected quads as they were, since the next call writes all
    // 20 vertices from the same collector.
    EXPECT_EQ(collector.WriteVertices(vertices.data(), count - 1, main, shadow), 0);  // too small: nothing
    EXPECT_TRUE(main.empty());
    ASSERT_EQ(collector.WriteVertices(vertices.data(), count, main, shadow), count);
    EXPECT_TRUE(shadow.empty());
    ASSERT_EQ(main.size(), 4u);
    int32_t total = 0;
    for (const TextDrawRange& range : main) {
        // Each quad has 4 vertices and 6 indices, so 6 * 2 = 4 * 3, and the relation holds for a
        // range of several quads too.
        EXPECT_EQ(range.mIndexCount * 2, range.mVertexCount * 3);
        total += range.mVertexCount;
    }
    EXPECT_EQ(total, count);
    // Page 0 has two quads and page 1 has one, 8 + 4 = 12. The sum is checked because the order of
    // the two ranges is left open.
    EXPECT_EQ(main[0].mVertexCount + main[1].mVertexCount, 12);  // the two pages of one font
    EXPECT_EQ(main[2].mDistanceField, 1);
    EXPECT_EQ(main[2].mpTexture, &field.GetObject()->mTexturePages[0]);
    EXPECT_EQ(main[3].mpTexture, image);
    // The image: 32 x 16 at scale 0.5 from (30, 5), with the texture's UV offset and scale.
    const TextVertex* quad = &vertices[16];
    EXPECT_EQ(quad[0].x, 30.0f);
    // Vertices run top left, bottom left, bottom right, top right, with y growing upwards: the top
    // is 5 + 16 * 0.5 = 13 and the right edge 30 + 32 * 0.5 = 46.
    EXPECT_EQ(quad[0].y, 13.0f);
    EXPECT_EQ(quad[1].y, 5.0f);
    EXPECT_EQ(quad[2].x, 46.0f);
    EXPECT_EQ(quad[0].u, 0.5f);
    EXPECT_EQ(quad[0].v, 0.25f);
    EXPECT_EQ(quad[2].u, 1.0f);
    EXPECT_EQ(quad[2].v, 1.0f);
}

}  // namespace glyph_quad_collector_test
