/*
 * Measures and emits the boxes that a line of text is built from: runs of code points, images and
 * line breaks. The constructors derive a box's size from its style, so sizes are known before
 * anything is drawn. Text and line breaks compare their font's descent with the line's reference
 * descent to find how far they hang below the line. Emit then passes glyphs or the image to a
 * GlyphQuadCollector, numbering them from the first glyph index it is given.
 */
#include "render/text/boxes/InlineBox.h"

#include <algorithm>
#include <utility>

#include "render/text/boxes/GlyphQuadCollector.h"
#include "render/mesh/texture/K3Texture.h"

namespace {

// The descent below the baseline of a style's font, scaled.
float InlineBoxFontDescent(const TextStyle& style) {
    const Font* font = style.GetFont();
    // With a height of 32, a base of 26 and a scale of 0.5 the descent is 3; without a font it is
    // 0.
    return font != nullptr ? (font->mHeight - font->mBase) * style.mGlyphScale : 0.0f;
}

float InlineBoxFontHeight(const TextStyle& style) {
    const Font* font = style.GetFont();
    return font != nullptr ? font->mHeight * style.mGlyphScale : 0.0f;
}

// How far a box of descent `descent` hangs below a line whose reference descent is `reference`.
float InlineBoxDrop(float descent, float reference) { return std::max(0.0f, descent - reference); }

// The rest of a run's width from `width` on, each glyph looked up as needed.
[[gnu::noinline]] float InlineBoxRunWidthSlowly(const Font& font, const uint32_t* codes, size_t count, float width,
                                                float kerning, float scale) {
    for (size_t i = 0; i < count; ++i)
        width += font.GetGlyph(codes[i]).mXAdvance * kerning * scale;
    return width;
}

// A run's width, the advances added in order. The loop makes no call while the font's scope
// remembers the glyphs (the word wrap has just asked for them), so the sum stays in a
// register: a call in the loop would keep it in memory.
float InlineBoxRunWidth(const Font& font, const uint32_t* codes, size_t count, float kerning, float scale) {
    float width = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const Font::GlyphInfo* glyph = font.GetRememberedGlyph(codes[i]);
        // The slow loop takes over at this glyph with the width so far, so the same terms are
        // added in the same order and the sum does not depend on which loop ran.
        if (glyph == nullptr)
            return InlineBoxRunWidthSlowly(font, codes + i, count - i, width, kerning, scale);
        width += glyph->mXAdvance * kerning * scale;
    }
    return width;
}

}  // namespace

// Does the reverse of Utf8Decode, picking the shortest form that holds the code: 0x20AC becomes E2
// 82 AC.
void AppendUtf8(String& text, uint32_t code) {
    if (code < 0x80) {
        text.push_back(char(code));
    } else if (code < 0x800) {
        text.push_back(char(0xC0 | (code >> 6)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(char(0xE0 | (code >> 12)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    } else {
        // The mask keeps three bits, so the lead byte stays within F0 to F7 even for a code too
        // large for four bytes.
        text.push_back(char(0xF0 | ((code >> 18) & 0x07)));
        text.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(char(0x80 | (code & 0x3F)));
    }
}

// ---- Text ----------------------------------------------------------------------------------

TextInlineBox::TextInlineBox(const std::vector<uint32_t>& codes, const TextStyle& style)
    : IInlineBox(style), mCodes(codes) {
    Measure();
}

TextInlineBox::TextInlineBox(std::vector<uint32_t>&& codes, const TextStyle& style)
    : IInlineBox(style), mCodes(std::move(codes)) {
    // Measure reads mCodes, not the parameter, whose contents have been moved out by now.
    Measure();
}

void TextInlineBox::Measure() {
    // The font once for the run (Advance's GetGlyph finds it again for every code).
    const Font* font = mStyle.GetFont();
    float width = 0.0f;
    if (font == nullptr) {
        // Without a font, every code counts with the empty glyph's advance.
        const float advance = Font::GetEmptyGlyph().mXAdvance;
        for (size_t i = 0; i < mCodes.size(); ++i)
            width += advance * mStyle.mKerning * mStyle.mGlyphScale;
    } else {
        width = InlineBoxRunWidth(*font, mCodes.data(), mCodes.size(), mStyle.mKerning, mStyle.mGlyphScale);
    }
    mWidth = width;
    mHeight = InlineBoxFontHeight(mStyle);
}

float TextInlineBox::Advance(uint32_t code) const {
    return mStyle.GetGlyph(code).mXAdvance * mStyle.mKerning * mStyle.mGlyphScale;
}

float TextInlineBox::TrimTrailingWhitespace() {
    float removed = 0.0f;
    // Only spaces and tabs are dropped. A run made of nothing else ends up empty, which the first
    // test catches before back() is called.
    while (!mCodes.empty() && (mCodes.back() == ' ' || mCodes.back() == '\t')) {
        removed += Advance(mCodes.back());
        mCodes.pop_back();
    }
    // The removed advances are subtracted instead of measuring the run again, and returned so that
    // the caller can correct its own totals.
    mWidth -= removed;
    return removed;
}

float TextInlineBox::GetDescent() const { return InlineBoxFontDescent(mStyle); }

float TextInlineBox::GetTop(float referenceDescent) const {
    // With height 32, descent 8 and reference 6 the box hangs 2 lower: its top is 30 and its
    // bottom -2. A descent of 6 or less gives 32 and 0.
    return mHeight - InlineBoxDrop(GetDescent(), referenceDescent);
}

float TextInlineBox::GetBottom(float referenceDescent) const {
    return -InlineBoxDrop(GetDescent(), referenceDescent);
}

void TextInlineBox::Emit(float x, float y, float referenceDescent, int32_t firstGlyph,
                         GlyphQuadCollector& collector) const {
    const Font* font = mStyle.GetFont();
    if (font == nullptr)
        return;
    const float descent = GetDescent();
    // The same drop that GetTop and GetBottom use, so glyphs are drawn where the box was measured.
    const float dy = descent > referenceDescent ? descent - referenceDescent : 0.0f;
    int32_t index = firstGlyph;
    for (uint32_t code : mCodes) {
        const Font::GlyphInfo& glyph = font->GetGlyph(code);
        if (glyph.mWidth > 0.0f) {
            // Whitespace gets no quad but still moves x on below.
            if (code != ' ' && code != '\t') {
                // A page index outside the font's pages gives a null texture instead of reading
                // past the array.
                const K3Texture* page = glyph.mTexturePage >= 0 && glyph.mTexturePage < font->mTexturePages.GetSize()
                                            ? &font->mTexturePages[glyph.mTexturePage]
                                            : nullptr;
                collector.AddGlyph(index, page, glyph, mStyle.mhFont, x, y - dy, mStyle.mSkew, mStyle.mColor,
                                   mStyle.mShadowHeight, mStyle.mShadowColor, mStyle.mGlyphScale);
            }
            x += glyph.mXAdvance * mStyle.mGlyphScale * mStyle.mKerning;
        }
        // Counts every code, drawn or not, so a glyph's index matches its place in the run, which
        // the collector's window and page slots go by.
        ++index;
    }
}

String TextInlineBox::GetText() const {
    String text;
    for (uint32_t code : mCodes)
        AppendUtf8(text, code);
    return text;
}

// Reverses whole code points, so GetText still yields well-formed sequences; the width is kept
// because the codes are the same ones.
void TextInlineBox::Reverse() { std::reverse(mCodes.begin(), mCodes.end()); }

// ---- Image ---------------------------------------------------------------------------------

ImageInlineBox::ImageInlineBox(const Handle<K3Texture>& texture, float offset, const TextStyle& style)
    : IInlineBox(style), mhTexture(texture) {
    // The offset is scaled like the image, so both keep their proportion. Width and height keep
    // their initial values when the handle has no object.
    mOffset = offset * mStyle.mImageScale;
    if (const K3Texture* image = mhTexture.GetObject()) {
        mWidth = float(image->mWidth) * mStyle.mImageScale;
        mHeight = float(image->mHeight) * mStyle.mImageScale;
    }
}

void ImageInlineBox::Emit(float x, float y, float referenceDescent, int32_t firstGlyph,
                          GlyphQuadCollector& collector) const {
    // Adding the reference descent lifts the image from the line's bottom to its baseline: with y
    // 100, descent 6 and offset 2 its lower edge is at 108. The image takes a single glyph index.
    collector.AddImage(firstGlyph, mhTexture.GetObject(), x, y + referenceDescent + mOffset, mStyle.mImageColor,
                       mStyle.mShadowHeight, mStyle.mShadowColor, mStyle.mImageScale);
}

// ---- Line break ----------------------------------------------------------------------------

LineBreakInlineBox::LineBreakInlineBox(const TextStyle& style) : IInlineBox(style) {
    // A break has no glyphs but is as tall as its font, scaled like text.
    mHeight = InlineBoxFontHeight(mStyle);
}

float LineBreakInlineBox::GetDescent() const { return InlineBoxFontDescent(mStyle); }

float LineBreakInlineBox::GetTop(float referenceDescent) const {
    // Uses the same drop as a text box, so a break and text of the same style cover the same
    // vertical span.
    return mHeight - InlineBoxDrop(GetDescent(), referenceDescent);
}

float LineBreakInlineBox::GetBottom(float referenceDescent) const {
    return -InlineBoxDrop(GetDescent(), referenceDescent);
}
