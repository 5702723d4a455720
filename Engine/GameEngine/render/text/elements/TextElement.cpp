#include "render/text/elements/TextElement.h"

#include <algorithm>

#include "render/text/boxes/InlineBoxBuilder.h"
#include "render/mesh/texture/K3Texture.h"

float TextElement::GetWidth(const TextStyle& style) const {
    return style.mGlyphScale * style.GetGlyph(mCode).mXAdvance * style.mKerning;
}

void TextElement::Emit(InlineBoxBuilder& builder, const TextStyle& style) const { builder.AddChar(mCode, style); }

float ImageElement::GetWidth(const TextStyle& style) const {
    const K3Texture* texture = mhTexture.GetObject();
    return texture != nullptr ? float(texture->mWidth) * style.mImageScale : 0.0f;
}

void ImageElement::Emit(InlineBoxBuilder& builder, const TextStyle& style) const {
    builder.AddImage(mhTexture, mOffset, style);
}

TextElementSpan::TextElementSpan(const std::vector<uint32_t>& codes, const TextStyle& style)
    : IElementSpan(style), mElements(codes.begin(), codes.end()) {  // each element made from its code
    mpTextElements = mElements.data();
}

void TextElementSpan::Reverse() { std::reverse(mElements.begin(), mElements.end()); }
