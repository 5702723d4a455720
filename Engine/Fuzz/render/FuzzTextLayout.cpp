// Displayed text comes with game data (dialog lines, localised strings) and carries markup:
// the bytes as UTF-8 text read into element spans, then laid out at several wrap widths,
// alignments and page sizes, in both directions, with every page's quads written; and the
// same bytes measured, paged, split and laid out by the legacy text object.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/boxes/GlyphQuadCollector.h"
#include "render/text/elements/SpanBuilder.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "resource/handles/HandleObjectCache.h"

namespace {

Font::GlyphInfo FuzzTextGlyph(float advance, float width, int32_t page) {
    Font::GlyphInfo glyph;
    glyph.mTexturePage = page;
    glyph.mGlyph = {0.0f, 0.25f, 0.0f, 0.25f};
    glyph.mWidth = width;
    glyph.mHeight = 9.0f;
    glyph.mXAdvance = advance;
    return glyph;
}

// Two fonts (one of two pages, one a distance field) and one texture, which markup may name
// as "body", "title" and "icon".
Handle<Font> FuzzTextSetUp() {
    FuzzSetUpOnce();
    HandleObjectCache* cache = HandleObjectCache::Get();
    Handle<Font> body;
    for (const char* name : {"body.font", "title.font"}) {
        auto* font = new Font;
        const bool title = name[0] == 't';
        font->mHeight = title ? 16.0f : 10.0f;
        font->mBase = title ? 12.0f : 8.0f;
        font->mIsDistanceField = title;
        font->mGlyphInfo[0] = FuzzTextGlyph(10.0f, 9.0f, 0);
        for (uint32_t code = 0x20; code < 0x7F; ++code)
            font->mGlyphInfo[code] = FuzzTextGlyph(code == ' ' ? 3.0f : 6.0f, code == '|' ? 0.0f : 5.0f, code & 1);
        font->mTexturePages.AddPage();
        font->mTexturePages.AddPage();
        const Handle<Font> handle(cache->AddGeneratedObject(font, GetTypeDescription<Font>(), Symbol(name), false));
        if (!title)
            body = handle;
    }
    auto* icon = new K3Texture;
    icon->mWidth = 12;
    icon->mHeight = 8;
    cache->AddGeneratedObject(icon, GetTypeDescription<K3Texture>(), Symbol("icon.d3dtx"), false);
    return body;
}

void FuzzTextWritePage(TextLayout& layout, int32_t index) {
    const TextPage* page = layout.GetPage(index);
    if (page == nullptr)
        return;
    std::vector<const K3Texture*> mainPages(size_t(page->mGlyphCount)), shadowPages(size_t(page->mGlyphCount));
    GlyphQuadCollector collector(&mainPages, &shadowPages);
    float y = 0.0f;
    int32_t glyph = 0;
    for (const TextLine& line : page->mLines) {
        float x = 0.0f;
        y -= line.mHeight;
        for (const Ptr<IInlineBox>& box : line.mBoxes) {
            box->Emit(x, y, line.mReference, glyph, collector);
            x += box->GetWidth();
            glyph += box->GetGlyphCount();
        }
    }
    if (glyph != page->mGlyphCount)
        __builtin_trap();  // the boxes' glyphs are the page's
    std::vector<TextVertex> vertices(size_t(collector.GetVertexCount()));
    std::vector<TextDrawRange> mainRanges, shadowRanges;
    if (collector.WriteVertices(vertices.data(), int32_t(vertices.size()), mainRanges, shadowRanges) !=
        int32_t(vertices.size()))
        __builtin_trap();  // a buffer of the counted size takes every vertex
}

template <class E>
E FuzzLegacyEnum(int32_t value) {
    E e;
    e.mVal = value;
    return e;
}

// Page starts rise from 0 to the character count; the quad runs fit the page's vertices.
void FuzzLegacyText(const String& text, const Handle<Font>& font) {
    RenderObject_Text legacy(nullptr);
    legacy.OnFont(font);
    legacy.OnString(text);
    const float widths[] = {0.0f, 0.07f, 0.2f, 0.55f};
    for (int32_t pass = 0; pass < 8; ++pass) {
        legacy.OnWidth(widths[pass % 4]);
        legacy.OnHorizontalAlignment(FuzzLegacyEnum<EnumHTextAlignmentType>(pass % 4));
        legacy.OnVerticalAlignment(FuzzLegacyEnum<EnumVTextAlignmentType>((pass / 2) % 4));
        legacy.OnMaxLines(pass % 3);
        legacy.OnBackground(pass >= 4);
        legacy.BuildGeometry(legacy.GetText());
        const DCArray<int32_t>& starts = legacy.GetPageStarts();
        const int32_t count = legacy.GetCharCount(text);
        if (starts.GetSize() < 2 || starts[0] != 0 || starts[starts.GetSize() - 1] != count)
            __builtin_trap();  // the table runs from 0 to the character count
        for (int32_t i = 1; i < starts.GetSize(); ++i)
            if (starts[i] < starts[i - 1] || starts[i] > count)
                __builtin_trap();
        int32_t previous = 0;
        for (int32_t indices : legacy.GetPageIndexCounts()) {
            if (indices < previous || indices / 6 * 4 > int32_t(legacy.GetGlyphVertices().size()))
                __builtin_trap();  // runs follow each other inside the page's vertices
            previous = indices;
        }
        (void)legacy.GetVisibleGlyphCount(0);
        DCArray<String> lines;
        if (legacy.SplitLines(text, &lines) < 1)
            __builtin_trap();  // a text has at least one line
        (void)legacy.MeasureHeight(text);
        (void)legacy.GetWidth(text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Handle<Font> sBody = FuzzTextSetUp();
    const String text(reinterpret_cast<const char*>(data), size);

    TextStyle style;
    style.mhFont = sBody;
    std::vector<Ptr<IElementSpan>> spans;
    BuildElementSpans(text, style, spans);
    for (const Ptr<IElementSpan>& span : spans)
        if (span->GetCount() <= 0)
            __builtin_trap();  // span building makes no empty span

    TextLayout layout;
    layout.SetFont(sBody);
    layout.SetText(text);
    layout.SetShadowHeight(1.0f);
    const float widths[] = {0.0f, 7.0f, 20.0f, 55.0f};
    for (int32_t pass = 0; pass < 8; ++pass) {
        layout.SetWidth(widths[pass % 4]);
        layout.SetAlignment(uint32_t(pass % 4));
        layout.SetMaxLines(pass % 3);
        layout.SetRightToLeft(pass >= 4);
        const int32_t pages = layout.GetPageCount();
        const DCArray<int32_t>& starts = layout.GetPageGlyphStarts();
        if (pages > 0 && (starts.GetSize() != pages + 1 || starts[pages] != layout.GetTotalGlyphs()))
            __builtin_trap();  // one start per page and the total behind them
        for (float progress : {0.0f, 0.5f, 1.0f}) {
            const int32_t page = layout.GetPageForProgress(progress);
            int32_t first = 0, end = 0;
            layout.GetPageGlyphRange(page, progress, 1.0f, first, end);
            if (first > end || end > layout.GetTotalGlyphs())
                __builtin_trap();  // a range inside the glyphs
            (void)layout.GetPageStartProgress(page + 1);
        }
        FuzzTextWritePage(layout, 0);
        FuzzTextWritePage(layout, pages - 1);
    }
    DCArray<String> lines;
    layout.GetLineTexts(lines);
    FuzzLegacyText(text, sBody);
    return 0;
}
