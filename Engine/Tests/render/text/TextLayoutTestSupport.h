#pragma once
// Fonts and textures made in memory for the text layout tests, entered in the handle object
// cache (which owns them), and short descriptions of spans and boxes to compare with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/boxes/InlineBox.h"
#include "render/text/elements/TextElement.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace texttest {

// The handle object cache and the resource operations it deletes objects through.
class TextLayoutFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
    }
    void TearDown() override { HandleObjectCache::Destroy(); }
};

template <class T>
Handle<T> Cached(T* object, const char* name) {
    return Handle<T>(HandleObjectCache::Get()->AddGeneratedObject(object, GetTypeDescription<T>(), Symbol(name), false));
}

inline Font::GlyphInfo TestGlyph(float advance, float width, int32_t page = 0) {
    Font::GlyphInfo glyph;
    glyph.mTexturePage = page;
    glyph.mGlyph = {0.125f, 0.25f, 0.5f, 0.75f};
    glyph.mWidth = width;
    glyph.mHeight = 7.0f;
    glyph.mXOffset = 1.0f;
    glyph.mYOffset = 2.0f;
    glyph.mXAdvance = advance;
    return glyph;
}

// A font of line height `height` with its baseline `base` below the top: every printable
// ASCII character advances 6 (5 wide), a blank 3, a tab 4, 'W' 8 (on page 1 when the font
// has two pages), '|' advances 2 with a quad of width 0; everything else shows glyph 0,
// which advances 10.
inline Font* MakeTestFont(float height = 10.0f, float base = 8.0f, int32_t pages = 1, bool distanceField = false) {
    auto* font = new Font;
    font->mHeight = height;
    font->mBase = base;
    font->mbUnicode = true;
    font->mIsDistanceField = distanceField;
    font->mGlyphInfo[0] = TestGlyph(10.0f, 9.0f);
    for (uint32_t code = 0x21; code < 0x7F; ++code)
        font->mGlyphInfo[code] = TestGlyph(6.0f, 5.0f);
    font->mGlyphInfo[' '] = TestGlyph(3.0f, 1.0f);
    font->mGlyphInfo['\t'] = TestGlyph(4.0f, 1.0f);
    font->mGlyphInfo['W'] = TestGlyph(8.0f, 7.0f, pages > 1 ? 1 : 0);
    font->mGlyphInfo['|'] = TestGlyph(2.0f, 0.0f);
    for (int32_t i = 0; i < pages; ++i)
        font->mTexturePages.AddPage();
    return font;
}

inline K3Texture* MakeTestTexture(uint32_t width, uint32_t height) {
    auto* texture = new K3Texture;
    texture->mWidth = width;
    texture->mHeight = height;
    return texture;
}

// "ab" for a text box, "|" for a line break, "#" for an image.
inline std::string DescribeBoxes(const std::vector<Ptr<IInlineBox>>& boxes) {
    std::string text;
    for (const Ptr<IInlineBox>& box : boxes) {
        if (!text.empty())
            text += ' ';
        if (box->IsLineBreak())
            text += '|';
        else if (dynamic_cast<const ImageInlineBox*>(box.Get()) != nullptr)
            text += '#';
        else
            text += '"' + std::string(box->GetText().c_str()) + '"';
    }
    return text;
}

}  // namespace texttest
