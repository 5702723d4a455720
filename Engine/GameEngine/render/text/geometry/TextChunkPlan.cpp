#include "render/text/geometry/TextChunkPlan.h"

#include <algorithm>

#include "render/text/layout/TextLayout.h"

namespace textchunkplan {

// Shares a line too long for one chunk out over chunks of at most `limit` glyphs, the first
// piece going into `open` (which holds no glyphs yet).
void SplitLine(const TextLine& line, int32_t lineIndex, int32_t limit, TextChunkRun& open,
               std::vector<TextChunkRun>& chunks) {
    TextChunkRun* current = &open;
    TextChunkRunPiece piece{lineIndex, 0, 0};
    const int32_t boxCount = int32_t(line.mBoxes.size());
    for (int32_t box = 0; box < boxCount; ++box) {
        const int32_t glyphs = line.mBoxes[size_t(box)]->GetGlyphCount();
        if (current->mGlyphCount > 0 && current->mGlyphCount + glyphs > limit) {
            piece.mEndBox = box;
            current->mPieces.push_back(piece);
            chunks.push_back(std::move(*current));
            *current = TextChunkRun{};
            piece = TextChunkRunPiece{lineIndex, box, box};
        }
        current->mGlyphCount += glyphs;
    }
    piece.mEndBox = boxCount;
    current->mPieces.push_back(piece);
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
            textchunkplan::SplitLine(line, int32_t(index), lineLimit, open, chunks);
            continue;
        }
        open.mGlyphCount += glyphs;
        open.mPieces.push_back(TextChunkRunPiece{int32_t(index), 0, int32_t(line.mBoxes.size())});
    }
    if (!open.mPieces.empty())
        chunks.push_back(std::move(open));
    return chunks;
}
