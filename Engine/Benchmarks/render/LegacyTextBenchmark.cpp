// Measuring, breaking and building a 2,000-character subtitle in pages of two lines 400 units
// wide with the legacy text object (pages, line strings, the first page's quads), in
// characters a second; beside the dialog text layout of the same text into the same pages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "meta/reflection/values/TextAlignmentType.h"
#include "render/text/Font.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// The text is cut to exactly this length, and both benchmarks multiply it by their iterations for
// the rate, so the two change together.
constexpr int32_t kChars = 2000;

struct SubtitleCase {
    Handle<Font> mhFont;
    String mText;

    // The resource operations are registered and the handle cache created first, because the font
    // below goes into the cache through HandleObjectCache::Get().
    SubtitleCase() {
        Meta_RegisterResourceOperations();
        HandleObjectCache::Create();
        auto* font = new Font;
        font->mHeight = 16.0f;
        font->mBase = 12.0f;
        font->mbUnicode = true;
        font->mTexturePages.AddPage();
        // Codes 0 and 0x20 to 0x7E get a glyph, 1 to 0x1F get none. Advances run from 6 to 8 so
        // that line widths depend on the letters: 'a' is 97, 97 % 3 is 1, so it advances 7, while
        // a space advances 4.
        for (uint32_t code = 0; code < 0x7F; ++code) {
            Font::GlyphInfo glyph;
            glyph.mGlyph = {0.0f, 0.0625f, 0.0f, 0.125f};
            glyph.mWidth = code == ' ' ? 1.0f : 7.0f;
            glyph.mHeight = 12.0f;
            glyph.mXAdvance = code == ' ' ? 4.0f : float(6 + code % 3);
            if (code == 0 || code >= 0x20)
                font->mGlyphInfo[code] = glyph;
        }
        mhFont = Handle<Font>(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                            Symbol("subtitle.font"), false));
        static const char* const kWords[] = {"the", "harbour", "lights", "were", "out", "when", "she", "came,",
                                             "and", "nobody", "saw", "her."};
        std::string text;
        // The loop stops at or past kChars, so the resize after it only ever cuts, possibly in the
        // middle of a word.
        for (int32_t i = 0; int32_t(text.size()) < kChars; ++i) {
            if (!text.empty())
                text += ' ';
            text += kWords[i % 12];
        }
        text.resize(size_t(kChars));
        mText = String(text.c_str());
    }
};

// Built on the first call and shared by both benchmarks. Each calls it before its timed loop, so
// making the font and the text is not measured.
SubtitleCase& Case() {
    static SubtitleCase sCase;
    return sCase;
}

void BM_LegacyTextSubtitle(benchmark::State& state) {
    SubtitleCase& subtitle = Case();
    RenderObject_Text text(nullptr);
    text.OnFont(subtitle.mhFont);
    text.OnString(subtitle.mText);
    // The peer below passes 400.0f for the same line width; change both together or the two no
    // longer break the text into the same pages.
    text.OnWidth(4.0f);
    text.OnMaxLines(2);
    EnumHTextAlignmentType left;
    left.mVal = 1;
    text.OnHorizontalAlignment(left);
    for (auto _ : state) {
        text.BuildGeometry(subtitle.mText);
        DCArray<String> lines;
        benchmark::DoNotOptimize(text.SplitLines(subtitle.mText, &lines));
        benchmark::DoNotOptimize(text.GetPageStarts().GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_LegacyTextSubtitle)->Unit(benchmark::kMicrosecond);

void BM_TextLayoutSubtitlePeer(benchmark::State& state) {
    SubtitleCase& subtitle = Case();
    TextLayout layout;
    layout.SetFont(subtitle.mhFont);
    layout.SetWidth(400.0f);
    layout.SetMaxLines(2);
    layout.SetAlignment(0);
    String texts[2] = {subtitle.mText, subtitle.mText + String(" ")};
    // Flipped before use, so the iterations take texts 1, 0, 1 and so on, and no two neighbouring
    // iterations set the same string.
    int32_t flip = 0;
    for (auto _ : state) {
        layout.SetText(texts[flip ^= 1]);  // a changed text lays out again
        benchmark::DoNotOptimize(layout.GetPageCount());
        DCArray<String> lines;
        layout.GetLineTexts(lines);
    }
    state.SetItemsProcessed(state.iterations() * kChars);
}
BENCHMARK(BM_TextLayoutSubtitlePeer)->Unit(benchmark::kMicrosecond);

}  // namespace
