/*
 * Renders the glyphs of one font face through FreeType and packs them into texture pages,
 * recording for each code where its bitmap lies and how text places it. Build checks the settings,
 * opens the library and face, then loops over the sorted codes: render, reserve a box with the
 * packer, copy the coverage, fill in the glyph entry. The packer keeps one page open and never
 * returns to an earlier one. A failure returns false with a message and can leave the font partly
 * filled.
 */
#include "FontGenerator.h"

#include <algorithm>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"

namespace {

constexpr int32_t kPadding = 1;  // transparent texels between glyphs
constexpr int32_t kSurfaceRGBA8 = 10;
constexpr int32_t kSurfaceA8 = 16;

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Glyphs placed row by row on the current page.
class PagePacker {
public:
    // Keeps a reference to the settings, so they must outlive the packer.
    PagePacker(const FontGenSettings& settings, Font* font) : mSettings(settings), mpFont(font) {}

    // A place for a w x h bitmap: its page and top left corner.
    bool Place(int32_t w, int32_t h, int32_t* pPage, int32_t* pX, int32_t* pY) {
        const int32_t size = mSettings.mPageSize;
        // Refused before any state changes: a bitmap too large for an empty page would otherwise
        // be written past its edge. With 256 texel pages the limit is 254 either way.
        if (w + 2 * kPadding > size || h + 2 * kPadding > size)
            return false;
        // Starts a new row below the tallest glyph of the last one. On a 256 page a glyph 20 wide
        // still fits at x = 235 (235 + 20 + 1 = 256) but wraps at 236.
        if (mpPage == nullptr || mX + w + kPadding > size) {
            mX = kPadding;
            mY += mRowHeight + kPadding;
            mRowHeight = 0;
        }
        // Tested after the wrap, since that moves mY down; NewPage then sets the corner back to
        // the padding.
        if (mpPage == nullptr || mY + h + kPadding > size) {
            if (!NewPage())
                return false;
        }
        *pPage = mpFont->mTexturePages.GetSize() - 1;
        *pX = mX;
        *pY = mY;
        mX += w + kPadding;
        mRowHeight = std::max(mRowHeight, h);
        return true;
    }

    // Writes coverage `value` at (x, y) of the current page.
    void Put(int32_t x, int32_t y, uint8_t value) {
        // No bounds check: (x, y) must lie in the box the latest Place returned, as an earlier box
        // may be on another page.
        const int32_t size = mSettings.mPageSize;
        if (mSettings.mbAlphaOnly) {
            mpPage->mPendingPixelData[size_t(y) * size + x] = value;
            return;
        }
        uint8_t* texel = &mpPage->mPendingPixelData[(size_t(y) * size + x) * 4];
        texel[0] = texel[1] = texel[2] = 255;
        texel[3] = value;
    }

private:
    bool NewPage() {
        const int32_t size = mSettings.mPageSize;
        mpPage = mpFont->mTexturePages.AddPage();
        if (mpPage == nullptr)
            return false;
        const int32_t texelBytes = mSettings.mbAlphaOnly ? 1 : 4;
        mpPage->mName = String::Format("%s_%d.d3dtx", mSettings.mName.c_str(), mpFont->mTexturePages.GetSize() - 1);
        mpPage->mWidth = mpPage->mHeight = uint32_t(size);
        mpPage->mNumMipLevels = 1;
        mpPage->mSurfaceFormat = mSettings.mbAlphaOnly ? kSurfaceA8 : kSurfaceRGBA8;
        mpPage->mSurfaceGamma = eSurfaceGamma_Linear;
        mpPage->mAlphaMode = 2;  // blended
        // Whole size, row size and whole size again, in bytes: 262144, 1024 and 262144 for a 256
        // RGBA8 page.
        mpPage->mRegionHeaders.AddElement({0, 0, 1, size * size * texelBytes, size * texelBytes, size * size * texelBytes});
        mpPage->mPendingPixelData.assign(size_t(size) * size * texelBytes, 0);
        // Empty texels are white with zero alpha, like the colour Put writes, so filtering at a
        // glyph's edge blends alpha alone and brings in no dark fringe.
        if (!mSettings.mbAlphaOnly)
            for (size_t i = 0; i < mpPage->mPendingPixelData.size(); i += 4)
                mpPage->mPendingPixelData[i] = mpPage->mPendingPixelData[i + 1] = mpPage->mPendingPixelData[i + 2] = 255;
        mX = mY = kPadding;
        mRowHeight = 0;
        return true;
    }

    const FontGenSettings& mSettings;
    Font* mpFont;
    K3Texture* mpPage = nullptr;
    int32_t mX = 0, mY = 0, mRowHeight = 0;
};

}  // namespace

std::vector<uint32_t> FontGenSettings::Latin1Codes() {
    std::vector<uint32_t> codes;
    for (uint32_t code = 32; code <= 126; ++code)
        codes.push_back(code);
    for (uint32_t code = 160; code <= 255; ++code)
        codes.push_back(code);
    return codes;
}

namespace FontGenerator {

bool Build(const FontGenSettings& settings, Font* pOut, std::string* pError) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        *pError = "FreeType did not start";
        return false;
    }
    // Declared before the face so that it is destroyed after it; FT_Done_FreeType also frees the
    // library's open faces, and closing one afterwards would free it twice.
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
    if (settings.mbDistanceField) {
        if (settings.mDistanceSpread < 2 || settings.mDistanceSpread > 32) {
            *pError = "the distance spread must be 2 to 32 pixels";
            return false;
        }
        FT_Int spread = settings.mDistanceSpread;
        if (FT_Property_Set(rawLibrary, "sdf", "spread", &spread) != 0) {
            *pError = "FreeType has no distance-field renderer";
            return false;
        }
    }
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, settings.mFontPath.c_str(), 0, &rawFace) != 0) {
        *pError = "cannot read the font " + settings.mFontPath;
        return false;
    }
    std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    if (settings.mPixelSize <= 0 || settings.mPageSize <= 0 ||
        FT_Set_Pixel_Sizes(rawFace, 0, FT_UInt(settings.mPixelSize)) != 0) {
        *pError = "the font has no size of " + std::to_string(settings.mPixelSize) + " pixels";
        return false;
    }
    const FT_Size_Metrics& metrics = rawFace->size->metrics;
    pOut->mName = settings.mName.c_str();
    pOut->mbUnicode = true;
    pOut->mIsDistanceField = settings.mbDistanceField;
    // FreeType gives these in 1/64 pixel; the shift rounds down, so 1184 (18.5 pixels) becomes 18.
    pOut->mHeight = float(metrics.height >> 6);
    pOut->mBase = float(metrics.ascender >> 6);

    std::vector<uint32_t> codes = settings.mCodes;
    // Code 0 is put in whatever the caller lists; the sort and unique keep a repeated code from
    // being rendered and packed twice.
    codes.insert(codes.begin(), 0u);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    PagePacker packer(settings, pOut);
    for (uint32_t code : codes) {
        const FT_UInt index = code == 0 ? 0 : FT_Get_Char_Index(rawFace, code);
        if (code != 0 && index == 0)
            continue;  // the font lacks it: text shows glyph 0
        // An outline without points, such as a space, has nothing to turn into a distance field
        // and counts as rendered.
        const bool rendered = settings.mbDistanceField
                                  ? FT_Load_Glyph(rawFace, index, FT_LOAD_DEFAULT) == 0 &&
                                        (rawFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
                                         rawFace->glyph->outline.n_points == 0 ||
                                         FT_Render_Glyph(rawFace->glyph, FT_RENDER_MODE_SDF) == 0)
                                  : FT_Load_Glyph(rawFace, index, FT_LOAD_RENDER) == 0;
        if (!rendered) {
            *pError = "cannot render the glyph of code " + std::to_string(code);
            return false;
        }
        const FT_GlyphSlot slot = rawFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty bitmap still takes a 1 x 1 box, left transparent, so a space gets an entry with
        // its advance.
        const int32_t w = std::max<int32_t>(int32_t(bitmap.width), 1);
        const int32_t h = std::max<int32_t>(int32_t(bitmap.rows), 1);
        int32_t page = 0, x = 0, y = 0;
        if (!packer.Place(w, h, &page, &x, &y)) {
            *pError = "the glyph of code " + std::to_string(code) + " does not fit on a page";
            return false;
        }
        for (uint32_t row = 0; row < bitmap.rows; ++row)
            for (uint32_t column = 0; column < bitmap.width; ++column)
                packer.Put(x + int32_t(column), y + int32_t(row), bitmap.buffer[int64_t(row) * bitmap.pitch + column]);
        const float size = float(settings.mPageSize);
        Font::GlyphInfo& glyph = pOut->mGlyphInfo[code];
        glyph.mTexturePage = page;
        glyph.mChannel = 0;
        // Left, right, top, bottom as fractions of the page: x = 1 and w = 20 on a 256 page give
        // 1/256 and 21/256.
        glyph.mGlyph = {float(x) / size, float(x + w) / size, float(y) / size, float(y + h) / size};
        glyph.mWidth = float(w);
        glyph.mHeight = float(h);
        glyph.mXOffset = float(slot->bitmap_left);
        // bitmap_top counts up from the baseline, the offset down from the line's top: base 18 and
        // top 14 give 4.
        glyph.mYOffset = pOut->mBase - float(slot->bitmap_top);
        glyph.mXAdvance = float(slot->advance.x >> 6);
    }
    return true;
}

}  // namespace FontGenerator
