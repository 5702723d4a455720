#pragma once
// DelaunayTriangleSet: a 2D triangulation packed in one raw block, closed towards infinity by
// hull cells, over which blend graphs blend their entries by a 2D parameter. The block holds
// mTriCount cells of 20 bytes (three int32 neighbours, three uint16 point indices, two bytes
// of padding), then mVertexCount points and mVertexCount hull rays (two floats each).
//
// Stored form: "mTriCount" and "mVertexCount" (int32) as members, then the raw block exactly
// as laid out. Reading checks the counts and the block's size against the bytes that follow
// before it allocates; a copy duplicates the block.
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "scene/lighting/LightProbeData.h"

class DelaunayTriangleSet {
public:
    static constexpr uint64_t kTriangleBytes = 20;
    static constexpr uint64_t kVertexBytes = 16;  // a point and a hull ray

    // The raw block's size for the current counts, in 64 bits; 0 for negative counts.
    uint64_t GetRawSize() const;
    // Frees the block and zeroes everything.
    void Clear();

    // The walk from cell `start` (0 when outside the cells) to the cell holding the point
    // (x, y), across the neighbour opposite the most negative weight, never back to the cell
    // it came from and at most once per cell unless nothing else is left; the point's three
    // weights in that cell go to `weights` (for a hull cell, along its edge: the third is 0).
    // `pInside` is cleared when the walk passes a hull cell. A neighbour outside the cells
    // ends the walk there and is answered as it is (no cell is read). 0 without cells.
    int32_t FindTriangle(float x, float y, float (&weights)[3], int32_t start, bool* pInside) const;
    // The three point indices of cell `cell` (the third 0xFFFE or 0xFFFF in a hull cell);
    // left as they are for an index outside the cells.
    void GetCellPoints(int32_t cell, uint16_t (&points)[3]) const;

    int32_t mTriCount = 0;
    int32_t mVertexCount = 0;
    ProbeBlock mRaw;
    int32_t mBuildState = 0;  // not stored; reset when written
};

KV_META_CLASS_NAME(DelaunayTriangleSet)
KV_META_DECLARE_TYPE(DelaunayTriangleSet)
