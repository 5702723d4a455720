#pragma once
// How a piece of laid-out text looks: its font, three colours, spacing, slant, shadow and
// scales. A layout builds its default style from its settings; style markup changes a copy of
// it; spans and inline boxes keep copies of their own, so they outlive the markup.
#include "core/math/colour/Color.h"
#include "render/text/Font.h"
#include "resource/handles/Handle.h"

struct TextStyle {
    Handle<Font> mhFont;
    Color mColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color mImageColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mKerning = 1.0f;      // advance multiplier
    float mLeading = 1.0f;      // carried and compared; line heights use the layout's leading
    float mSkew = 0.0f;         // horizontal slant of glyph quads
    float mShadowHeight = 0.0f; // shadows only when greater than 0
    float mGlyphScale = 1.0f;
    float mImageScale = 1.0f;

    // The same record, or fonts that are one resource and all eighteen floats equal. Floats
    // compare as neither less nor greater, so a NaN equals anything.
    bool operator==(const TextStyle& other) const;
    bool operator!=(const TextStyle& other) const { return !(*this == other); }

    // The style's font, loaded on demand; null when there is none or it does not load.
    Font* GetFont() const { return mhFont.GetObject(); }
    // The glyph of `code` in the style's font (the font's empty glyph without a font).
    const Font::GlyphInfo& GetGlyph(uint32_t code) const;
};
