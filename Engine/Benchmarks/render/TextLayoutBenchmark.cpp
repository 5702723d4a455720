// Laying out 10,000 glyphs of mixed markup (colour changes, an image every 200 glyphs, runs of
// Japanese) into pages of four lines 400 units wide, in glyphs a second; beside a plain greedy
// wrap over the same characters' advances (break at blanks, or anywhere in the Japanese runs),
// which leaves the cost of the markup, the styles, the break rules, the boxes and the pages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/Utf8TextPositions.h"
#include "render/text/layout/TextLayout.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace {

constexpr int32_t kGlyphs = 10000;

// The text, its glyphs and their advances (markup left out), on a font and a texture in the
// handle object cache.
struct TextCase {
    Handle<Font> mhFont;
    std::string mText;
    std::vector<uint32_t> mCodes;
    std::vector<float> mAdvances;

    TextCase() {
        Meta_RegisterResourceOperations();
        HandleObjectCache::Create();
        auto* font = new Font;
        font->mHeight = 16.0f;
        font->mBase = 12.0f;
        font->mTexturePages.AddPage();
        for (uint32_t code = 0; code < 0x7F; ++code) {
            Font::GlyphInfo glyph;
            glyph.mGlyph = {0.0f, 0.0625f, 0.0f, 0.125f};
            glyph.mWidth = code == ' ' ? 1.0f : 7.0f;
            glyph.mHeight = 12.0f;
            glyph.mXAdvance = code == ' ' ? 4.0f : float(6 + code % 3);
            if (code == 0 || code >= 0x20)
                font->mGlyphInfo[code] = glyph;
        }
        font->mGlyphInfo[0].mXAdvance = 16.0f;  // the Japanese characters show glyph 0
        mhFont = Handle<Font>(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                            Symbol("bench.font"), false));
        auto* icon = new K3Texture;
        icon->mWidth = 16;
        icon->mHeight = 16;
        HandleObjectCache::Get()->AddGeneratedObject(icon, GetTypeDescription<K3Texture>(), Symbol("icon.d3dtx"),
                                                     false);
        Build();
    }

    void AddGlyph(uint32_t code, float advance, const char* utf8) {
        mText += utf8;
        mCodes.push_back(code);
        mAdvances.push_back(advance);
    }

    void Build() {
        static const char* const kColors[] = {"^color:red^", "^color:#80FF20^", "^^", "^color:dark-blue^"};
        uint32_t seed = 12345;
        int32_t sinceColor = 0, word = 0;
        while (int32_t(mCodes.size()) < kGlyphs) {
            const int32_t glyph = int32_t(mCodes.size());
            if (glyph % 200 == 199) {
                mText += "<icon>";
                mCodes.push_back(0x1B);
                mAdvances.push_back(16.0f);
                continue;
            }
            if (glyph % 1000 >= 900) {  // a run of Japanese: 日本語 and 。
                const char* kanji[] = {"\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E", "\xE3\x80\x82"};
                const uint32_t codes[] = {0x65E5, 0x672C, 0x8A9E, 0x3002};
                AddGlyph(codes[glyph % 4], 16.0f, kanji[glyph % 4]);
                continue;
            }
            seed = seed * 1103515245u + 12345u;
            if (++sinceColor > 50) {
                mText += kColors[(seed >> 16) % 4];
                sinceColor = 0;
            }
            if (word >= int32_t(3 + (seed >> 20) % 6)) {
                AddGlyph(' ', 4.0f, " ");
                word = 0;
            } else {
                const char letter[2] = {char('a' + (seed >> 24) % 26), 0};
                AddGlyph(uint32_t(letter[0]), float(6 + uint32_t(letter[0]) % 3), letter);
                ++word;
            }
        }
    }
};

TextCase& Case() {
    static TextCase sCase;
    return sCase;
}

void BM_TextLayoutMixedMarkup(benchmark::State& state) {
    TextCase& text = Case();
    TextLayout layout;
    layout.SetFont(text.mhFont);
    layout.SetText(String(text.mText.c_str()));
    layout.SetWidth(400.0f);
    layout.SetMaxLines(4);
    layout.SetAlignment(TextLayout::kAlignCentre);
    int32_t glyphs = 0;
    for (auto _ : state) {
        layout.Invalidate();
        benchmark::DoNotOptimize(layout.GetPageCount());
        glyphs = layout.GetTotalGlyphs();
    }
    state.counters["glyphs"] = glyphs;
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_TextLayoutMixedMarkup);

// A greedy wrap over the advances: words end at blanks and around each Japanese character;
// a word that does not fit starts a new line; four lines make a page.
void BM_GreedyWrapPeer(benchmark::State& state) {
    const TextCase& text = Case();
    for (auto _ : state) {
        int32_t lines = 1;
        float line = 0.0f, word = 0.0f;
        for (size_t i = 0; i < text.mCodes.size(); ++i) {
            const uint32_t code = text.mCodes[i];
            word += text.mAdvances[i];
            if (code == ' ' || code >= 0x3000 || code == 0x1B) {
                if (line + word >= 400.0f) {
                    ++lines;
                    line = word;
                } else {
                    line += word;
                }
                word = 0.0f;
            }
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize((lines + 3) / 4);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_GreedyWrapPeer);

}  // namespace
