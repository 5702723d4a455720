#pragma once
// Collects the quads of a page's glyphs and images, grouped so that each texture is drawn
// with one range: per pass (shadows first, so they lie under the text) and per glyph kind
// (bitmap glyphs, distance-field glyphs, images). The owner emits every box of the page into
// one collector, sizes a vertex buffer with GetVertexCount and has WriteVertices fill it.
#include <cstdint>
#include <climits>
#include <map>
#include <set>
#include <vector>

#include "core/math/colour/Color.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"

class K3Texture;

// One vertex of a text quad, 24 bytes: position (z always 0), texture coordinates, RGBA8.
struct TextVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
    uint8_t rgba[4] = {0, 0, 0, 0};
};
static_assert(sizeof(TextVertex) == 24, "text vertices are 24 bytes");

// The quads of one texture in one pass: 6 indices and 4 vertices per quad.
struct TextDrawRange {
    const K3Texture* mpTexture = nullptr;
    int32_t mIndexCount = 0;
    int32_t mVertexCount = 0;
    uint8_t mDistanceField = 0;  // 1 for distance-field glyphs
};

// A colour channel as a byte: clamped to [0, 1], times 255, truncated (NaN gives 0).
uint8_t PackTextColorChannel(float channel);

class GlyphQuadSet {
public:
    struct GlyphRecord {
        const Font::GlyphInfo* mpGlyph = nullptr;
        float mFontHeight = 0.0f;
        float x = 0.0f, y = 0.0f, mSkew = 0.0f;
        Color mColor;
        float mGlyphScale = 1.0f;
    };
    struct ImageRecord {
        float x = 0.0f, y = 0.0f, mWidth = 0.0f, mHeight = 0.0f;
        Color mColor;
        float mScale = 1.0f;
        const K3Texture* mpTexture = nullptr;
    };

    void AddGlyph(const K3Texture* page, const Font::GlyphInfo& glyph, const Handle<Font>& font, float x, float y,
                  float skew, const Color& color, float glyphScale);
    void AddImage(const K3Texture* texture, float x, float y, float width, float height, const Color& color,
                  float scale);
    int32_t GetVertexCount() const;
    // Writes the bitmap glyphs, then the distance-field glyphs, then the images, each texture
    // in address order behind one range appended to `ranges`. Writes nothing (and answers 0)
    // when the set does not fit in `capacity` vertices.
    int32_t WriteVertices(TextVertex* vertices, int32_t capacity, std::vector<TextDrawRange>& ranges) const;
    void CollectFonts(std::set<Handle<Font>>& fonts) const;

private:
    using GlyphMap = std::map<const K3Texture*, std::vector<GlyphRecord>>;

    static int32_t WriteGlyphs(const GlyphMap& map, uint8_t distanceField, TextVertex* vertices,
                               std::vector<TextDrawRange>& ranges);

    std::set<Handle<Font>> mFonts;
    GlyphMap mBitmapGlyphs;
    GlyphMap mDistanceFieldGlyphs;
    std::map<const K3Texture*, std::vector<ImageRecord>> mImages;
};

class GlyphQuadCollector {
public:
    // `mainPages` and `shadowPages` (either may be null) receive the texture of every glyph
    // slot emitted, at its glyph index; indices outside them are not recorded.
    GlyphQuadCollector(std::vector<const K3Texture*>* mainPages, std::vector<const K3Texture*>* shadowPages)
        : mpMainPages(mainPages), mpShadowPages(shadowPages) {}

    // A glyph at (x, y), and its shadow at (x + shadowHeight, y - shadowHeight) when the
    // shadow height is greater than 0.
    void AddGlyph(int32_t glyphIndex, const K3Texture* page, const Font::GlyphInfo& glyph, const Handle<Font>& font,
                  float x, float y, float skew, const Color& color, float shadowHeight, const Color& shadowColor,
                  float glyphScale);
    // An image at (x, y) of its texture's size times `imageScale`, with its shadow the same way.
    void AddImage(int32_t glyphIndex, const K3Texture* texture, float x, float y, const Color& color,
                  float shadowHeight, const Color& shadowColor, float imageScale);
    // Only glyphs and images with an index in [first, end) are collected from now on (a part
    // of a line too long for one vertex chunk); the window starts open.
    void SetGlyphWindow(int32_t first, int32_t end) {
        mWindowFirst = first;
        mWindowEnd = end;
    }
    int32_t GetVertexCount() const { return mShadow.GetVertexCount() + mMain.GetVertexCount(); }
    // The shadow set first, then the main set behind it; answers the vertices written.
    int32_t WriteVertices(TextVertex* vertices, int32_t capacity, std::vector<TextDrawRange>& mainRanges,
                          std::vector<TextDrawRange>& shadowRanges) const;
    void CollectFonts(std::set<Handle<Font>>& fonts) const;

    const GlyphQuadSet& GetMainSet() const { return mMain; }
    const GlyphQuadSet& GetShadowSet() const { return mShadow; }

private:
    static void Record(std::vector<const K3Texture*>* pages, int32_t index, const K3Texture* texture);

    GlyphQuadSet mMain;
    GlyphQuadSet mShadow;
    std::vector<const K3Texture*>* mpMainPages = nullptr;
    std::vector<const K3Texture*>* mpShadowPages = nullptr;
    int32_t mWindowFirst = INT32_MIN;
    int32_t mWindowEnd = INT32_MAX;
};
