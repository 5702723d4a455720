#pragma once
// Rasterises a TrueType (or other FreeType-readable) font into a bitmap Font: each glyph's
// coverage is packed into square page textures (RGBA8 white with the coverage as alpha, or A8
// coverage alone), and the glyph records hold their rectangles in texture coordinates, sizes,
// offsets from the pen and the line top, and advances in pixels, as FreeType gives them.
//
// Code 0 holds the font's missing-glyph shape, which text shows for codes the font lacks.
// Blank glyphs (a space) get a rectangle one transparent texel wide: a glyph without width on
// its page would be looked up as glyph 0.
#include <cstdint>
#include <string>
#include <vector>

class Font;

struct FontGenSettings {
    std::string mFontPath;           // the font file
    std::string mName;               // the Font's name; the page textures are "<name>_<n>.d3dtx"
    int32_t mPixelSize = 16;         // the em size in pixels
    int32_t mPageSize = 256;         // page width and height in texels
    bool mbAlphaOnly = false;        // A8 pages instead of RGBA8
    // Pages hold each glyph's signed distance field (FreeType's SDF renderer; 0.5 on the
    // edge, more inside) with `mDistanceSpread` pixels around it, and the font is marked as a
    // distance-field font, drawn by "SceneText".
    bool mbDistanceField = false;
    int32_t mDistanceSpread = 4;     // 2 to 32 pixels
    std::vector<uint32_t> mCodes;    // the codes to include (0 is always included)

    // Codes 32-126 and 160-255.
    static std::vector<uint32_t> Latin1Codes();
};

namespace FontGenerator {

// Fills `pOut` (an empty Font) from the settings; false, with the reason in `pError`, when
// the font cannot be read, a glyph cannot be rendered or a glyph is larger than a page.
bool Build(const FontGenSettings& settings, Font* pOut, std::string* pError);

}  // namespace FontGenerator
