// Laying out 10,000 glyphs of mixed markup (colour changes, an image every 200 glyphs, runs of
// Japanese) into pages of four lines 400 units wide, in glyphs a second; beside two peers. A
// plain greedy wrap over the same characters' advances (break at blanks, or anywhere in the
// Japanese runs) leaves out the cost of the markup, the styles, the break rules, the boxes and
// the pages. The plain layout does that same work written straight: decoding and the markup,
// each advance from a flat table, the same break rules, runs of one style in lines, pages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/mesh/texture/K3Texture.h"
#include "render/text/Font.h"
#include "render/text/Utf8TextPositions.h"
#include "render/text/layout/TextLayout.h"
#include "render/text/wrap/LineBreakRules.h"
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

    // The cache must exist before the font and the icon are added to it, and Build comes last
    // because it only writes the text that refers to them.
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
            // A letter is 6, 7 or 8 units wide by its code: 'a' is 97, 97 % 3 is 1, so 7. Build
            // repeats this formula for mAdvances, so a change here must be made there too, or the
            // greedy wrap would measure other widths than the two layouts.
            glyph.mXAdvance = code == ' ' ? 4.0f : float(6 + code % 3);
            // Codes 1 to 0x1F get no entry. Code 0 does, since it supplies the advance of
            // characters the font lacks.
            if (code == 0 || code >= 0x20)
                font->mGlyphInfo[code] = glyph;
        }
        font->mGlyphInfo[0].mXAdvance = 16.0f;  // the Japanese characters show glyph 0
        mhFont = Handle<Font>(HandleObjectCache::Get()->AddGeneratedObject(font, GetTypeDescription<Font>(),
                                                                            Symbol("bench.font"), false));
        auto* icon = new K3Texture;
        // The 16 units are repeated in Build's advance for an image and in the plain layout's
        // image table; the three must agree for the benchmarks to wrap the same widths.
        icon->mWidth = 16;
        icon->mHeight = 16;
        HandleObjectCache::Get()->AddGeneratedObject(icon, GetTypeDescription<K3Texture>(), Symbol("icon.d3dtx"),
                                                     false);
        Build();
    }

    // Keeps the three forms in step: the bytes the layouts decode, and the code and advance the
    // greedy wrap reads. Markup is added to mText directly, so it has no entry in the two vectors.
    void AddGlyph(uint32_t code, float advance, const char* utf8) {
        mText += utf8;
        mCodes.push_back(code);
        mAdvances.push_back(advance);
    }

    // The seed is fixed, so each run lays out the same text. A pass of the loop adds exactly one
    // glyph, which makes the index the glyph's place in the text and ends the loop at exactly
    // kGlyphs.
    void Build() {
        static const char* const kColors[] = {"^color:red^", "^color:#80FF20^", "^^", "^color:dark-blue^"};
        uint32_t seed = 12345;
        int32_t sinceColor = 0, word = 0;
        while (int32_t(mCodes.size()) < kGlyphs) {
            const int32_t glyph = int32_t(mCodes.size());
            // Tested before the Japanese range, so glyph 999 of a thousand is an image and the run
            // before it covers glyphs 900 to 998. The last glyph of all, 9999, is an image too.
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
            // Counts letters and blanks, not images or Japanese characters, so a colour tag comes
            // before every 51st of them. The tag adds no glyph.
            if (++sinceColor > 50) {
                mText += kColors[(seed >> 16) % 4];
                sinceColor = 0;
            }
            // The limit is drawn anew for each glyph, from 3 to 8, so a word has at least 3
            // letters and a blank comes at the latest after 8.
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
    // Built on the first call, which the benchmarks make ahead of their timed loops, then shared
    // by all of them.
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
        // Comes before the page count in each pass, so that no pass rests on the layout of the one
        // before.
        layout.Invalidate();
        benchmark::DoNotOptimize(layout.GetPageCount());
        glyphs = layout.GetTotalGlyphs();
    }
    state.counters["glyphs"] = glyphs;
    state.counters["lines"] = layout.GetLineCount();
    // The rate counts the glyphs put in, the same 10,000 for the three benchmarks, whatever number
    // is left on the lines once blanks are trimmed.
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
            // Added before the break test, so a blank's 4 units count with the word it ends, and
            // letters directly before an image are measured together with it. The text ends with
            // an image, so no word is left over after the loop.
            word += text.mAdvances[i];
            if (code == ' ' || code >= 0x3000 || code == 0x1B) {
                // Reaching the width exactly already wraps: 392 on the line and a word of 8 make
                // 400, which starts a new line. The plain layout uses the same comparison.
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
        // Rounds up to whole pages: 5 lines give 8 / 4 = 2.
        benchmark::DoNotOptimize((lines + 3) / 4);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_GreedyWrapPeer);

// ---- The plain layout ----------------------------------------------------------------------

// The font as a plain layout keeps it: advances of the first 256 codes in a flat table, the
// others (and the fallback, glyph 0) in a hash map; the line metrics.
struct PlainLayoutFont {
    float mAdvances[256];
    std::unordered_map<uint32_t, float> mOthers;
    float mFallback = 0.0f;
    float mHeight = 0.0f, mBase = 0.0f;

    explicit PlainLayoutFont(const Font& font) {
        mHeight = font.mHeight;
        mBase = font.mBase;
        for (const auto& [code, glyph] : font.mGlyphInfo) {
            if (code == 0)
                mFallback = glyph.mXAdvance;
        }
        // Find is run for codes without a glyph as well, so the table already holds the fallback:
        // 0xE9 is not in the benchmark's font and gets glyph 0's 16 units.
        for (uint32_t code = 0; code < 256; ++code)
            mAdvances[code] = Find(font, code);
        for (const auto& [code, glyph] : font.mGlyphInfo)
            if (code >= 256)
                mOthers[code] = Find(font, code);
    }
    static float Find(const Font& font, uint32_t code) {
        const auto found = font.mGlyphInfo.find(code);
        // A glyph with no width on its texture counts as missing and takes the fallback.
        if (found != font.mGlyphInfo.end() && found->second.mGlyph.right - found->second.mGlyph.left != 0.0f)
            return found->second.mXAdvance;
        // Looks for glyph 0 at the front of the map, where the lowest code stands when the keys
        // are in order.
        return !font.mGlyphInfo.empty() && font.mGlyphInfo.begin()->first == 0 ? font.mGlyphInfo.begin()->second.mXAdvance
                                                                             : -1.0f;
    }
    float Advance(uint32_t code) const {
        if (code < 256)
            return mAdvances[code];
        // The benchmark's font has no code this high, so mOthers is empty and a character such as
        // 0x65E5 takes mFallback, 16.
        const auto found = mOthers.find(code);
        return found != mOthers.end() ? found->second : mFallback;
    }
};

struct PlainLayoutColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// A colour value: "#RRGGBB" or a name.
PlainLayoutColor PlainParseColor(std::string_view value) {
    static const std::unordered_map<std::string_view, PlainLayoutColor> kNames = {
        {"black", {0, 0, 0, 1}},  {"white", {1, 1, 1, 1}},       {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},  {"blue", {0, 0, 1, 1}},        {"dark-red", {0.5f, 0, 0, 1}},
        {"dark-green", {0, 0.5f, 0, 1}}, {"dark-blue", {0, 0, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
    };
    // Six digits must follow the '#'; anything after them is ignored. They are copied because
    // strtoul needs a terminated string and the view points into the middle of the text. "#80FF20"
    // gives 128/255, 255/255 and 32/255.
    if (!value.empty() && value[0] == '#' && value.size() >= 7) {
        char digits[7] = {};
        std::memcpy(digits, value.data() + 1, 6);
        const unsigned long rgb = std::strtoul(digits, nullptr, 16);
        return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, 1.0f};
    }
    const auto found = kNames.find(value);
    // An unknown name, or a '#' value that is too short, gives opaque white.
    return found != kNames.end() ? found->second : PlainLayoutColor{};
}

// Returns a narrower view of the same characters, valid as long as the text it was cut from.
std::string_view PlainTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool PlainIsBlank(uint32_t code) { return code == ' ' || code == '\t' || code == '\n' || code == '\r'; }

// The order of the tests matters: blanks are settled first, then pairs below 0x250 are kept
// together without asking the shared rules. Only pairs with a character outside that range, such
// as a letter beside a kanji, reach IsBreakAllowed.
bool PlainBreakAllowed(uint32_t previous, uint32_t next) {
    if (PlainIsBlank(previous) || PlainIsBlank(next))
        return true;
    if (previous < 0x250 && next < 0x250)
        return false;  // inside a word of the Latin range
    return IsBreakAllowed(previous, next);
}

struct PlainLayoutGlyph {
    uint32_t mCode;  // 0x1B for an image
    float mAdvance;
    float mHeight;   // an image's height, 0 for a character
    int32_t mStyle;
};

// mFirst and mCount are a range in the glyph vector local to PlainLayout, so the range must be
// unbroken, and it can't be followed once that function has returned.
struct PlainLayoutRun {
    int32_t mFirst, mCount, mStyle;
    float mWidth, mTop, mBottom;
    bool mbImage;
};

struct PlainLayoutLine {
    int32_t mFirstRun, mRunCount, mGlyphs;
    float mWidth, mHeight;
};

struct PlainLayoutPage {
    int32_t mFirstLine, mLineCount, mGlyphs;
    float mHeight;
};

struct PlainLayoutResult {
    std::vector<PlainLayoutColor> mStyles;
    std::vector<PlainLayoutRun> mRuns;
    std::vector<PlainLayoutLine> mLines;
    std::vector<PlainLayoutPage> mPages;
    // The glyph index at which each page starts, plus the total at the end: pages of 90 and 80
    // glyphs give 0, 90, 170.
    std::vector<int32_t> mPageStarts;
};

// The same layout written straight: the text's glyphs with their styles and advances, then the
// greedy wrap of its words into lines of runs (a run ends at a style change and around an
// image; blanks at a line's start dropped, at its end trimmed), then pages of `maxLines`.
void PlainLayout(const std::string& text, const PlainLayoutFont& font,
                 const std::unordered_map<std::string, float>& images, float width, int32_t maxLines,
                 PlainLayoutResult& out) {
    std::vector<PlainLayoutGlyph> glyphs;
    // A glyph takes at least one byte of text, so the vector never has to grow while decoding.
    glyphs.reserve(text.size());
    // Style 0 is the default white. Only the styles are reset here; runs, lines and pages are
    // appended, so the caller must pass an empty result.
    out.mStyles.assign(1, PlainLayoutColor{});
    int32_t style = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        uint32_t code = uint8_t(*at);
        int32_t length = 1;
        if (code >= 0x80) {
            // The lead byte gives the length: for 日, E6 97 A5, it is 3, and 6 << 12 | 0x17 << 6 |
            // 0x25 makes 0x65E5. A stray continuation byte counts as one character with its own
            // value.
            length = (code & 0xE0) == 0xC0 ? 2 : (code & 0xF0) == 0xE0 ? 3 : (code & 0xF8) == 0xF0 ? 4 : 1;
            // A sequence cut off by the end of the text is shortened to what is left, which keeps
            // the reads below inside the text; its code stays the lead byte.
            if (length > end - at)
                length = int32_t(end - at);
            else if (length == 2)
                code = (code & 0x1F) << 6 | (uint8_t(at[1]) & 0x3F);
            else if (length == 3)
                code = (code & 0x0F) << 12 | (uint8_t(at[1]) & 0x3F) << 6 | (uint8_t(at[2]) & 0x3F);
            else if (length == 4)
                code = (code & 0x07) << 18 | (uint8_t(at[1]) & 0x3F) << 12 | (uint8_t(at[2]) & 0x3F) << 6 |
                       (uint8_t(at[3]) & 0x3F);
        }
        at += length;
        // The byte after a backslash is taken as it is, so "\^" shows a caret instead of opening a
        // tag. A backslash at the very end adds nothing.
        if (code == '\\') {
            if (at < end)
                glyphs.push_back({uint8_t(*at), font.Advance(uint8_t(*at)), 0.0f, style}), ++at;
            continue;
        }
        if (code == '^' || code == '<') {
            const char* close = static_cast<const char*>(std::memchr(at, code == '^' ? '^' : '>', size_t(end - at)));
            // A tag that is never closed ends the decoding; the glyphs gathered so far are still
            // laid out.
            if (close == nullptr)
                break;
            const std::string_view content(at, size_t(close - at));
            at = close + 1;
            if (code == '<') {
                const auto found = images.find(std::string(PlainTrim(content)) + ".d3dtx");
                // The one value serves as advance and height, so images are square. An image that
                // is not in the table adds no glyph.
                if (found != images.end())
                    glyphs.push_back({0x1B, found->second, found->second, style});
                continue;
            }
            PlainLayoutColor color;
            if (!content.empty()) {
                const size_t colon = content.find(':');
                if (colon == std::string_view::npos)
                    break;
                if (PlainTrim(content.substr(0, colon)) == "color")
                    color = PlainParseColor(PlainTrim(content.substr(colon + 1)));
            }
            // Each tag gets a new style, even when the colour is the same as before, so two
            // "^color:red^" tags in the text still separate runs. The empty tag "^^" leaves the
            // colour at the default white.
            out.mStyles.push_back(color);
            style = int32_t(out.mStyles.size()) - 1;
            continue;
        }
        glyphs.push_back({code, font.Advance(code), 0.0f, style});
    }

    const float descent = font.mHeight - font.mBase;
    int32_t lineStart = int32_t(out.mRuns.size());
    float lineWidth = 0.0f;
    // Closes the runs from lineStart to the end of mRuns as one line, then moves lineStart past
    // them, which makes the next place call open a new run.
    auto endLine = [&]() {
        PlainLayoutLine line{lineStart, int32_t(out.mRuns.size()) - lineStart, 0, 0.0f, 0.0f};
        float top = 0.0f, bottom = 0.0f;
        for (int32_t r = lineStart; r < int32_t(out.mRuns.size()); ++r) {
            PlainLayoutRun& run = out.mRuns[size_t(r)];
            // Done before the widths and counts are summed, so trimmed blanks are in neither. Only
            // a text run at the end of the line is trimmed, never one before an image.
            if (r == int32_t(out.mRuns.size()) - 1 && !run.mbImage)
                while (run.mCount > 0 && glyphs[size_t(run.mFirst + run.mCount - 1)].mCode == ' ')
                    run.mWidth -= glyphs[size_t(run.mFirst + --run.mCount)].mAdvance;
            line.mWidth += run.mWidth;
            line.mGlyphs += run.mCount;
            if (run.mbImage) {
                // With a height of 16 and a base of 12 the descent is 4. A 16 unit image then
                // reaches from 4 to 20, so a line with one is 20 high and a line of text alone is
                // 16.
                run.mTop = run.mWidth + descent;
                run.mBottom = descent;
            } else {
                run.mTop = font.mHeight;
                run.mBottom = 0.0f;
            }
            top = std::max(top, run.mTop);
            bottom = std::min(bottom, run.mBottom);
        }
        line.mHeight = top - bottom;
        out.mLines.push_back(line);
        lineStart = int32_t(out.mRuns.size());
        lineWidth = 0.0f;
    };
    auto place = [&](size_t i) {
        const PlainLayoutGlyph& glyph = glyphs[i];
        const bool image = glyph.mCode == 0x1B;
        // The test for an empty line comes first because back() may not be called on an empty
        // vector, and because a run of the line before must not be extended.
        if (int32_t(out.mRuns.size()) == lineStart || image || out.mRuns.back().mbImage ||
            out.mRuns.back().mStyle != glyph.mStyle)
            out.mRuns.push_back({int32_t(i), 0, glyph.mStyle, 0.0f, 0.0f, 0.0f, image});
        PlainLayoutRun& run = out.mRuns.back();
        ++run.mCount;
        run.mWidth += glyph.mAdvance;
    };
    for (size_t i = 0; i < glyphs.size();) {
        // Without this, blanks following a wrap would indent the new line.
        if (glyphs[i].mCode == ' ' && !(lineWidth > 0.0f)) {
            ++i;  // no blank starts a line
            continue;
        }
        size_t next = i;
        float word = 0.0f;
        // Takes at least one glyph, then goes on until a break is allowed or an image stands on
        // either side. A blank allows a break on both sides, so it is a word of its own.
        do {
            word += glyphs[next].mAdvance;
            ++next;
        } while (next < glyphs.size() && glyphs[next - 1].mCode != 0x1B && glyphs[next].mCode != 0x1B &&
                 !PlainBreakAllowed(glyphs[next - 1].mCode, glyphs[next].mCode));
        size_t first = i;
        // For a blank that no longer fits, say 4 units after 397, the line ends, the loop below
        // skips the blank and word falls to 0, so the next line is still empty.
        if (lineWidth + word >= width) {
            endLine();
            while (first < next && glyphs[first].mCode == ' ')
                word -= glyphs[first++].mAdvance;
        }
        for (size_t g = first; g < next; ++g)
            place(g);
        lineWidth += word;
        i = next;
    }
    // A line is otherwise closed by the word that does not fit on it, and the last one has no such
    // word.
    if (int32_t(out.mRuns.size()) > lineStart)
        endLine();

    int32_t glyphStart = 0;
    // maxLines is the step, so it must be at least 1. Ten lines at 4 a page give pages of 4, 4 and
    // 2.
    for (size_t l = 0; l < out.mLines.size(); l += size_t(maxLines)) {
        PlainLayoutPage page{int32_t(l), 0, 0, 0.0f};
        for (size_t k = l; k < out.mLines.size() && k < l + size_t(maxLines); ++k) {
            ++page.mLineCount;
            page.mGlyphs += out.mLines[k].mGlyphs;
            page.mHeight += out.mLines[k].mHeight;
        }
        out.mPageStarts.push_back(glyphStart);
        glyphStart += page.mGlyphs;
        out.mPages.push_back(page);
    }
    // Written even when there are no pages, so mPageStarts.back() is valid for an empty text and
    // is then 0.
    out.mPageStarts.push_back(glyphStart);
}

void BM_PlainMarkupLayoutPeer(benchmark::State& state) {
    const TextCase& text = Case();
    const PlainLayoutFont font(*text.mhFont.GetObject());
    // The key is the tag's name with ".d3dtx" added, as PlainLayout builds it from "<icon>".
    const std::unordered_map<std::string, float> images = {{"icon.d3dtx", 16.0f}};
    int32_t glyphs = 0, lines = 0;
    for (auto _ : state) {
        // A new result for each pass, since PlainLayout appends to it; its allocations and their
        // release are part of the time.
        PlainLayoutResult result;
        PlainLayout(text.mText, font, images, 400.0f, 4, result);
        benchmark::DoNotOptimize(result.mPages.size());
        glyphs = result.mPageStarts.back();
        lines = int32_t(result.mLines.size());
    }
    // The same two counters as the engine's benchmark, so the results can be set side by side to
    // see whether both laid out the same lines.
    state.counters["glyphs"] = glyphs;
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}
BENCHMARK(BM_PlainMarkupLayoutPeer);

}  // namespace
