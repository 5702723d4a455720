// Cutting a page into vertex chunks: whole lines up to 5451 glyphs, empty lines joining the
// chunk that follows, and lines too long for the quad index list split by glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/text/geometry/TextChunkPlan.h"
#include "render/text/layout/TextLayout.h"

namespace textchunkplantest {

// A box of a given glyph count and nothing else.
class CountBox final : public IInlineBox {
public:
    explicit CountBox(int32_t glyphs) : mGlyphs(glyphs) {}
    float TrimTrailingWhitespace() override { return 0.0f; }
    float GetDescent() const override { return 0.0f; }
    float GetWidth() const override { return float(mGlyphs); }
    float GetHeight() const override { return 1.0f; }
    float GetTop(float) const override { return 1.0f; }
    float GetBottom(float) const override { return 0.0f; }
    void Emit(float, float, float, int32_t, GlyphQuadCollector&) const override {}
    int32_t GetGlyphCount() const override { return mGlyphs; }
    String GetText() const override { return String(); }

private:
    int32_t mGlyphs;
};

// A page of lines, each a list of box glyph counts.
TextPage MakePage(const std::vector<std::vector<int32_t>>& lines) {
    TextPage page;
    for (const std::vector<int32_t>& boxes : lines) {
        TextLine line;
        for (int32_t glyphs : boxes) {
            line.mBoxes.push_back(Ptr<IInlineBox>(new CountBox(glyphs)));
            line.mGlyphCount += glyphs;
        }
        page.mLines.push_back(std::move(line));
        page.mGlyphCount += page.mLines.back().mGlyphCount;
    }
    return page;
}

// "count:line[first,end) ..." per chunk, chunks joined by " | ".
std::string Describe(const std::vector<TextChunkRun>& chunks) {
    std::string out;
    for (const TextChunkRun& chunk : chunks) {
        if (!out.empty())
            out += " | ";
        out += std::to_string(chunk.mGlyphCount) + ":";
        for (const TextChunkRunPiece& piece : chunk.mPieces)
            out += " " + std::to_string(piece.mLine) + "[" + std::to_string(piece.mFirstGlyph) + "," +
                   std::to_string(piece.mEndGlyph) + ")";
    }
    return out;
}

struct ChunkCase {
    const char* mName;
    std::vector<std::vector<int32_t>> mLines;
    int32_t mQuadsPerGlyph;
    const char* mExpected;
};

}  // namespace textchunkplantest

TEST(TextChunkPlan, CutsPagesBetweenWholeLines) {
    using namespace textchunkplantest;
    const ChunkCase cases[] = {
        {"three lines of 3000", {{3000}, {3000}, {3000}}, 1, "3000: 0[0,3000) | 3000: 1[0,3000) | 3000: 2[0,3000)"},
        {"2000, 2000 and 1000", {{2000}, {2000}, {1000}}, 1, "5000: 0[0,2000) 1[0,2000) 2[0,1000)"},
        {"one line of 6000", {{3000, 3000}}, 2, "6000: 0[0,6000)"},
        {"empty lines join the next", {{}, {0}, {5451}, {1}}, 1, "5451: 0[0,0) 1[0,0) 2[0,5451) | 1: 3[0,1)"},
        {"exactly 5451 fits", {{5000}, {451}}, 1, "5451: 0[0,5000) 1[0,451)"},
        {"twelve thousand", {{4000}, {4000}, {4000}}, 2, "4000: 0[0,4000) | 4000: 1[0,4000) | 4000: 2[0,4000)"},
        {"trailing empty line", {{10}, {}}, 1, "10: 0[0,10) 1[0,0)"},
        {"empty page", {}, 1, ""},
    };
    for (const ChunkCase& c : cases)
        EXPECT_EQ(Describe(PlanTextChunks(MakePage(c.mLines), c.mQuadsPerGlyph)), c.mExpected) << c.mName;
}

// A line whose quads overrun the 16-bit quad list is shared out by glyphs: with a shadow at
// most 8191 glyphs a chunk, without one 16383.
TEST(TextChunkPlan, SplitsLinesTooLongForTheQuadList) {
    using namespace textchunkplantest;
    const ChunkCase cases[] = {
        {"shadowed 9000", {{4000, 4000, 1000}}, 2, "8191: 0[0,8191) | 809: 0[8191,9000)"},
        {"unshadowed 9000 fits", {{4000, 4000, 1000}}, 1, "9000: 0[0,9000)"},
        {"unshadowed 20000", {{10000, 10000}}, 1, "16383: 0[0,16383) | 3617: 0[16383,20000)"},
        {"after a chunk and an empty line", {{100}, {}, {8000, 8000}, {50}}, 2,
         "100: 0[0,100) 1[0,0) | 8191: 2[0,8191) | 7809: 2[8191,16000) | 50: 3[0,50)"},
        {"a single box is split too", {{9000}}, 2, "8191: 0[0,8191) | 809: 0[8191,9000)"},
    };
    for (const ChunkCase& c : cases)
        EXPECT_EQ(Describe(PlanTextChunks(MakePage(c.mLines), c.mQuadsPerGlyph)), c.mExpected) << c.mName;
}
