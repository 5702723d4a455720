#include "render/text/style/TextStyle.h"

namespace {

bool TextStyleSameFloat(float a, float b) { return !(a < b) && !(b < a); }

bool TextStyleSameColor(const Color& a, const Color& b) {
    return TextStyleSameFloat(a.r, b.r) && TextStyleSameFloat(a.g, b.g) && TextStyleSameFloat(a.b, b.b) &&
           TextStyleSameFloat(a.a, b.a);
}

}  // namespace

bool TextStyle::operator==(const TextStyle& other) const {
    if (this == &other)
        return true;
    return mhFont.GetHandleObjectInfo() == other.mhFont.GetHandleObjectInfo() &&
           TextStyleSameColor(mColor, other.mColor) && TextStyleSameColor(mImageColor, other.mImageColor) &&
           TextStyleSameColor(mShadowColor, other.mShadowColor) && TextStyleSameFloat(mKerning, other.mKerning) &&
           TextStyleSameFloat(mLeading, other.mLeading) && TextStyleSameFloat(mSkew, other.mSkew) &&
           TextStyleSameFloat(mShadowHeight, other.mShadowHeight) &&
           TextStyleSameFloat(mGlyphScale, other.mGlyphScale) && TextStyleSameFloat(mImageScale, other.mImageScale);
}

const Font::GlyphInfo& TextStyle::GetGlyph(uint32_t code) const {
    const Font* font = GetFont();
    return font != nullptr ? font->GetGlyph(code) : Font::GetEmptyGlyph();
}
