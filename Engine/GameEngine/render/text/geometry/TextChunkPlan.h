#pragma once
// How a page's glyphs are cut into vertex chunks. A chunk takes whole lines while its glyph
// count is 0 or stays at most kTextChunkGlyphs with the next line, so lines without glyphs
// join the chunk that follows them. A single line is split only when its quads would not fit
// in the shared quad index list (16-bit vertex numbers): then its glyphs are shared out over
// chunks that fit (each chunk emits the whole line through a glyph window).
#include <cstdint>
#include <vector>

struct TextPage;

constexpr int32_t kTextChunkGlyphs = 5451;
// Quads one chunk may hold: four vertices a quad within a 16-bit vertex count.
constexpr int32_t kTextChunkMaxQuads = 16383;

// The glyphs [mFirstGlyph, mEndGlyph) of line mLine (all of them for a whole line).
struct TextChunkRunPiece {
    int32_t mLine = 0;
    int32_t mFirstGlyph = 0;
    int32_t mEndGlyph = 0;
};

struct TextChunkRun {
    int32_t mGlyphCount = 0;
    std::vector<TextChunkRunPiece> mPieces;
};

// The chunks of `page`, whose glyphs make `quadsPerGlyph` quads each (2 with a shadow).
std::vector<TextChunkRun> PlanTextChunks(const TextPage& page, int32_t quadsPerGlyph);
