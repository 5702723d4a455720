#include "render/text/geometry/TextChunkPlan.h"

#include <algorithm>

#include "render/text/layout/TextLayout.h"

namespace textchunkplan {

// Shares a line too long for one chunk out over chunks of at most `limit` glyphs, the first
// piece going into `open` (which holds no glyphs yet), the last left open.
void SplitLine(int32_t glyphs, int32_t lineIndex, int32_t limit, TextChunkRun& open, std::vector<TextChunkRun>& chunks) {
    for (int32_t first = 0; first < glyphs; first += limit) {
        const int32_t end = std::min(first + limit, glyphs);
        if (first > 0) {
            chunks.push_back(std::move(open));
            open = TextChunkRun{};
        }
        open.mGlyphCount += end - first;
        open.mPieces.push_back(TextChunkRunPiece{lineIndex, first, end});
    }
}

}  // namespace textchunkplan

std::vector<TextChunkRun> PlanTextChunks(const TextPage& page, int32_t quadsPerGlyph) {
    const int32_t lineLimit = kTextChunkMaxQuads / std::max(quadsPerGlyph, 1);
    std::vector<TextChunkRun> chunks;
    TextChunkRun open;
    for (size_t index = 0; index < page.mLines.size(); ++index) {
        const TextLine& line = page.mLines[index];
        const int32_t glyphs = line.mGlyphCount;
        if (open.mGlyphCount > 0 && open.mGlyphCount + glyphs > kTextChunkGlyphs) {
            chunks.push_back(std::move(open));
            open = TextChunkRun{};
        }
        if (glyphs > lineLimit) {
            textchunkplan::SplitLine(glyphs, int32_t(index), lineLimit, open, chunks);
            continue;
        }
        open.mGlyphCount += glyphs;
        open.mPieces.push_back(TextChunkRunPiece{int32_t(index), 0, glyphs});
    }
    if (!open.mPieces.empty())
        chunks.push_back(std::move(open));
    return chunks;
}
