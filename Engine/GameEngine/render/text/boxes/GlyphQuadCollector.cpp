/*
 * Turns laid-out glyphs and images into textured quads in two steps. The Add calls only store
 * records, grouped in maps by texture; WriteVertices later walks those maps and computes corners,
 * texture coordinates and colours straight into the caller's buffer. The collector drops indices
 * outside its window, sends the rest to the main set and, for a shadow height above 0, an offset
 * copy to the shadow set. A draw range holds counts but no start, so ranges and vertices have to
 * be produced in the same order.
 */
#include "render/text/boxes/GlyphQuadCollector.h"

#include "render/mesh/texture/K3Texture.h"

namespace {

void GlyphQuadVertex(TextVertex& vertex, float x, float y, float u, float v, const uint8_t (&rgba)[4]) {
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.0f;
    vertex.u = u;
    vertex.v = v;
    for (int i = 0; i < 4; ++i)
        vertex.rgba[i] = rgba[i];
}

void GlyphQuadPack(const Color& color, uint8_t (&rgba)[4]) {
    rgba[0] = PackTextColorChannel(color.r);
    rgba[1] = PackTextColorChannel(color.g);
    rgba[2] = PackTextColorChannel(color.b);
    rgba[3] = PackTextColorChannel(color.a);
}

void GlyphQuadWriteGlyph(const GlyphQuadSet::GlyphRecord& record, TextVertex* quad) {
    const Font::GlyphInfo& g = *record.mpGlyph;
    const float s = record.mGlyphScale;
    // Here y grows upwards and record.y is the bottom of the font's box, while mYOffset counts
    // down from its top. With y 100, scale 1, font height 32, offset 4 and glyph height 20, top is
    // 128 and bottom is 108.
    const float top = record.y + s * record.mFontHeight - s * g.mYOffset;
    const float bottom = top - s * g.mHeight;
    const float left = record.x + s * g.mXOffset;
    const float right = left + s * g.mWidth;
    // The top edge moves right and the bottom edge left by this amount, so the glyph leans about
    // its middle: a slant of 2 sets the edges 4 apart.
    const float slant = s * record.mSkew;
    uint8_t rgba[4];
    GlyphQuadPack(record.mColor, rgba);
    // Corners run top left, bottom left, bottom right, top right. GlyphQuadWriteImage keeps the
    // same order, so one index pattern fits both kinds of quad.
    GlyphQuadVertex(quad[0], left + slant, top, g.mGlyph.left, g.mGlyph.top, rgba);
    GlyphQuadVertex(quad[1], left - slant, bottom, g.mGlyph.left, g.mGlyph.bottom, rgba);
    GlyphQuadVertex(quad[2], right - slant, bottom, g.mGlyph.right, g.mGlyph.bottom, rgba);
    GlyphQuadVertex(quad[3], right + slant, top, g.mGlyph.right, g.mGlyph.top, rgba);
}

void GlyphQuadWriteImage(const GlyphQuadSet::ImageRecord& record, TextVertex* quad) {
    // Without a texture the quad spans the whole 0 to 1 range.
    float ou = 0.0f, ov = 0.0f, su = 1.0f, sv = 1.0f;
    if (record.mpTexture != nullptr) {
        ou = record.mpTexture->mUVOffset.x;
        ov = record.mpTexture->mUVOffset.y;
        su = record.mpTexture->mUVScale.x;
        sv = record.mpTexture->mUVScale.y;
    }
    const float w = record.mScale * record.mWidth, h = record.mScale * record.mHeight;
    uint8_t rgba[4];
    GlyphQuadPack(record.mColor, rgba);
    // Here record.y is the image's bottom edge. The top edge takes the smaller v, as v grows
    // downwards in the texture while y grows upwards.
    GlyphQuadVertex(quad[0], record.x, record.y + h, ou, ov, rgba);
    GlyphQuadVertex(quad[1], record.x, record.y, ou, ov + sv, rgba);
    GlyphQuadVertex(quad[2], record.x + w, record.y, ou + su, ov + sv, rgba);
    GlyphQuadVertex(quad[3], record.x + w, record.y + h, ou + su, ov, rgba);
}

TextDrawRange GlyphQuadRange(const K3Texture* texture, size_t quads, uint8_t distanceField) {
    TextDrawRange range;
    range.mpTexture = texture;
    range.mIndexCount = int32_t(6 * quads);
    range.mVertexCount = int32_t(4 * quads);
    range.mDistanceField = distanceField;
    return range;
}

}  // namespace

uint8_t PackTextColorChannel(float channel) {
    // Written as a negated test so that NaN, which fails every comparison, is caught here and does
    // not reach the cast below.
    if (!(channel > 0.0f))
        return 0;
    if (channel >= 1.0f)
        return 255;
    // Truncates without rounding: 0.5 gives 127.5 and so 127.
    return uint8_t(channel * 255.0f);
}

// ---- GlyphQuadSet --------------------------------------------------------------------------

void GlyphQuadSet::AddGlyph(const K3Texture* page, const Font::GlyphInfo& glyph, const Handle<Font>& font, float x,
                            float y, float skew, const Color& color, float glyphScale) {
    mFonts.insert(font);
    const Font* object = font.GetObject();
    // A handle without an object files its glyph with the bitmap glyphs, with a font height of 0.
    GlyphMap& map = object != nullptr && object->mIsDistanceField ? mDistanceFieldGlyphs : mBitmapGlyphs;
    GlyphRecord record;
    // Only the address is kept, so the glyph must stay alive and in place until the vertices are
    // written.
    record.mpGlyph = &glyph;
    record.mFontHeight = object != nullptr ? object->mHeight : 0.0f;
    record.x = x;
    record.y = y;
    record.mSkew = skew;
    record.mColor = color;
    record.mGlyphScale = glyphScale;
    // A null page is a valid key: glyphs without a page share one range whose texture is null.
    map[page].push_back(record);
}

void GlyphQuadSet::AddImage(const K3Texture* texture, float x, float y, float width, float height, const Color& color,
                            float scale) {
    ImageRecord record;
    record.x = x;
    record.y = y;
    record.mWidth = width;
    record.mHeight = height;
    record.mColor = color;
    record.mScale = scale;
    record.mpTexture = texture;
    mImages[texture].push_back(record);
}

int32_t GlyphQuadSet::GetVertexCount() const {
    size_t quads = 0;
    for (const GlyphMap* map : {&mBitmapGlyphs, &mDistanceFieldGlyphs})
        for (const auto& [texture, records] : *map)
            quads += records.size();
    for (const auto& [texture, records] : mImages)
        quads += records.size();
    // Four vertices per quad, the same step the write loops take, so this count is exactly what
    // WriteVertices fills.
    return int32_t(4 * quads);
}

int32_t GlyphQuadSet::WriteGlyphs(const GlyphMap& map, uint8_t distanceField, TextVertex* vertices,
                                  std::vector<TextDrawRange>& ranges) {
    int32_t written = 0;
    for (const auto& [texture, records] : map) {
        // The range is appended before its quads are written; a reader finds where a range starts
        // by adding up the vertex counts before it.
        ranges.push_back(GlyphQuadRange(texture, records.size(), distanceField));
        for (const GlyphRecord& record : records) {
            GlyphQuadWriteGlyph(record, vertices + written);
            written += 4;
        }
    }
    return written;
}

int32_t GlyphQuadSet::WriteVertices(TextVertex* vertices, int32_t capacity, std::vector<TextDrawRange>& ranges) const {
    const int32_t count = GetVertexCount();
    // Tested before anything is written, so a set that does not fit leaves both the buffer and
    // `ranges` untouched instead of half filled.
    if (count == 0 || vertices == nullptr || count > capacity)
        return 0;
    int32_t written = WriteGlyphs(mBitmapGlyphs, 0, vertices, ranges);
    // The offset places these glyphs right behind the bitmap ones, and `written` then carries on
    // into the images.
    written += WriteGlyphs(mDistanceFieldGlyphs, 1, vertices + written, ranges);
    for (const auto& [texture, records] : mImages) {
        ranges.push_back(GlyphQuadRange(texture, records.size(), 0));
        for (const ImageRecord& record : records) {
            GlyphQuadWriteImage(record, vertices + written);
            written += 4;
        }
    }
    return written;
}

void GlyphQuadSet::CollectFonts(std::set<Handle<Font>>& fonts) const { fonts.insert(mFonts.begin(), mFonts.end()); }

// ---- GlyphQuadCollector --------------------------------------------------------------------

void GlyphQuadCollector::Record(std::vector<const K3Texture*>* pages, int32_t index, const K3Texture* texture) {
    if (pages != nullptr && index >= 0 && size_t(index) < pages->size())
        (*pages)[size_t(index)] = texture;
}

void GlyphQuadCollector::AddGlyph(int32_t glyphIndex, const K3Texture* page, const Font::GlyphInfo& glyph,
                                  const Handle<Font>& font, float x, float y, float skew, const Color& color,
                                  float shadowHeight, const Color& shadowColor, float glyphScale) {
    // The end is exclusive: with a window of [100, 200), index 199 is kept and 200 is dropped, so
    // adjoining windows never collect a glyph twice.
    if (glyphIndex < mWindowFirst || glyphIndex >= mWindowEnd)
        return;
    if (shadowHeight > 0.0f) {
        // The shadow lies to the right and below, and keeps the glyph's skew and scale; only
        // position and colour differ.
        mShadow.AddGlyph(page, glyph, font, x + shadowHeight, y - shadowHeight, skew, shadowColor, glyphScale);
        Record(mpShadowPages, glyphIndex, page);
    }
    mMain.AddGlyph(page, glyph, font, x, y, skew, color, glyphScale);
    Record(mpMainPages, glyphIndex, page);
}

void GlyphQuadCollector::AddImage(int32_t glyphIndex, const K3Texture* texture, float x, float y, const Color& color,
                                  float shadowHeight, const Color& shadowColor, float imageScale) {
    if (glyphIndex < mWindowFirst || glyphIndex >= mWindowEnd)
        return;
    // A missing texture still yields a record, with size 0, so its quad has no area.
    const float width = texture != nullptr ? float(texture->mWidth) : 0.0f;
    const float height = texture != nullptr ? float(texture->mHeight) : 0.0f;
    if (shadowHeight > 0.0f) {
        mShadow.AddImage(texture, x + shadowHeight, y - shadowHeight, width, height, shadowColor, imageScale);
        Record(mpShadowPages, glyphIndex, texture);
    }
    mMain.AddImage(texture, x, y, width, height, color, imageScale);
    Record(mpMainPages, glyphIndex, texture);
}

int32_t GlyphQuadCollector::WriteVertices(TextVertex* vertices, int32_t capacity,
                                          std::vector<TextDrawRange>& mainRanges,
                                          std::vector<TextDrawRange>& shadowRanges) const {
    // The main set starts where the shadow set stopped and gets the room that is left. A capacity
    // of GetVertexCount() holds both; a shadow set that does not fit writes 0, and the main set
    // then starts at the front of the buffer.
    const int32_t shadow = mShadow.WriteVertices(vertices, capacity, shadowRanges);
    return shadow + mMain.WriteVertices(vertices + shadow, capacity - shadow, mainRanges);
}

// Adds to what `fonts` already holds; a font used by both sets appears once.
void GlyphQuadCollector::CollectFonts(std::set<Handle<Font>>& fonts) const {
    mMain.CollectFonts(fonts);
    mShadow.CollectFonts(fonts);
}
