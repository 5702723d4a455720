/*
 * Checks the vertex and index data that DefaultGeometry builds in memory for the numbered default
 * shapes, with no device involved. One test compares formats and counts for the table of states,
 * the next compares single vertices and runs of indices with values worked out by hand, and the
 * last covers arcs. BuildShape fills a shape with raw bytes and 16-bit indices, so the helpers
 * turn bytes at a given stride back into vectors and compare them with a small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "render/defaults/DefaultGeometry.h"

namespace {

Vector3 VertexAt(const DefaultShape& shape, uint32_t i, uint32_t stride) {
    Vector3 v;
    std::memcpy(&v, shape.mVertices.data() + size_t(i) * stride, sizeof(v));
    return v;
}

bool Near(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

}  // namespace

// Each state's format, vertex and index counts, and that every index names a vertex.
TEST(DefaultGeometry, StatesHaveTheCountsOfTheTable) {
    // The counts follow from grids: 231 is 11 rings of 21 points and 800 is 10 * 20 cells of two
    // lines; 247 is 19 columns of 13 and 1296 is 18 * 12 cells of 6 indices; 432 is 2 tubes of 12
    // rings of 18 and 2376 is 2 * 11 * 18 * 6. Stride 0 marks the boxes 8 and 9, which have
    // indices but no vertex bytes of their own.
    const struct {
        int32_t mIndex, mFormat;
        uint32_t mVertices, mStride;
        size_t mIndices;
    } rows[] = {
        {0, 2, 65535, 4, 0},  {1, 4, 65535, 4, 0},  {3, 3, 4, 8, 0},      {4, 8, 4, 16, 0},
        {5, 8, 4, 16, 0},     {6, 10, 4, 24, 0},    {7, 0, 8, 12, 0},     {8, 0, 8, 0, 16},
        {9, 0, 8, 0, 36},     {10, 0, 231, 12, 800}, {11, 0, 247, 12, 1296}, {12, 0, 432, 12, 2376},
        {13, 0, 14, 12, 0},   {14, 6, 6, 16, 0},    {15, 0, 34, 12, 0},   {16, 0, 34, 12, 0},
    };
    for (const auto& row : rows) {
        DefaultShape shape;
        ASSERT_TRUE(DefaultGeometry::BuildShape(row.mIndex, &shape)) << row.mIndex;
        EXPECT_EQ(shape.mFormat, row.mFormat) << row.mIndex;
        EXPECT_EQ(shape.mVertexCount, row.mVertices) << row.mIndex;
        EXPECT_EQ(shape.mVertices.size(), size_t(row.mVertices) * row.mStride) << row.mIndex;
        EXPECT_EQ(shape.mIndices.size(), row.mIndices) << row.mIndex;
        for (uint16_t index : shape.mIndices)
            ASSERT_LT(index, row.mVertices) << row.mIndex;
    }
    DefaultShape none;
    for (int32_t index : {-1, 2, 17})
        EXPECT_FALSE(DefaultGeometry::BuildShape(index, &none)) << index;
}

// Vertices and indices against the formulas, at a few places each.
TEST(DefaultGeometry, VerticesFollowTheFormulas) {
    DefaultShape s;
    for (int32_t colours : {0, 1}) {  // every one of the 65535 colours is opaque black
        ASSERT_TRUE(DefaultGeometry::BuildShape(colours, &s));
        for (size_t i = 0; i < s.mVertices.size(); ++i)
            ASSERT_EQ(s.mVertices[i], i % 4 == 3 ? 0xFF : 0x00) << colours << " byte " << i;
    }

    ASSERT_TRUE(DefaultGeometry::BuildShape(7, &s));
    EXPECT_TRUE(Near(VertexAt(s, 0, 12), Vector3(-1, -1, -1)));
    EXPECT_TRUE(Near(VertexAt(s, 5, 12), Vector3(1, -1, 1)));   // bits 2 and 0
    EXPECT_TRUE(Near(VertexAt(s, 6, 12), Vector3(1, 1, -1)));   // bits 2 and 1

    ASSERT_TRUE(DefaultGeometry::BuildShape(8, &s));
    EXPECT_EQ(s.mVertexSource, 7);
    std::set<std::pair<int, int>> edges;  // the four strips trace the cube's 12 edges
    for (size_t strip = 0; strip < 4; ++strip)
        for (size_t i = 0; i < 3; ++i) {
            const int a = s.mIndices[strip * 4 + i], b = s.mIndices[strip * 4 + i + 1];
            // Corner numbers are three sign bits, so two corners share an edge exactly when one
            // bit differs. As there are 4 * 3 = 12 segments and 12 distinct edges, no edge is
            // drawn twice.
            EXPECT_EQ(__builtin_popcount(a ^ b), 1) << a << "-" << b;
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    EXPECT_EQ(edges.size(), 12u);

    ASSERT_TRUE(DefaultGeometry::BuildShape(10, &s));  // ring 5 point 5: theta pi/2, phi pi/2
    EXPECT_TRUE(Near(VertexAt(s, 21 * 5 + 5, 12), Vector3(0, 0, 1)));
    // One line goes to the next point of the ring, the other from there to the matching point of
    // the next ring, 1 + 21 = 22.
    EXPECT_EQ(std::vector<uint16_t>(s.mIndices.begin(), s.mIndices.begin() + 4), (std::vector<uint16_t>{0, 1, 1, 22}));

    ASSERT_TRUE(DefaultGeometry::BuildShape(11, &s));  // column 0: (0, sin t, cos t); column 18 closes
    EXPECT_TRUE(Near(VertexAt(s, 6, 12), Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 18 * 13 + 6, 12), Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(VertexAt(s, 12, 12), Vector3(0, 0, -1)));
    EXPECT_EQ(std::vector<uint16_t>(s.mIndices.begin(), s.mIndices.begin() + 6),
              (std::vector<uint16_t>{0, 13, 1, 13, 14, 1}));

    ASSERT_TRUE(DefaultGeometry::BuildShape(12, &s));
    EXPECT_TRUE(Near(VertexAt(s, 18 * 11 + 0, 12), Vector3(0, 1, 1)));       // last ring of tube 1
    EXPECT_TRUE(Near(VertexAt(s, 216 + 18 * 11, 12), Vector3(0, 1, 3)));     // tube 2: z + 2
    // Cell 17 is the last of its ring and joins point 17 back to point 0. These rings reuse their
    // first point, whereas the sphere repeats its first column.
    EXPECT_EQ(std::vector<uint16_t>(s.mIndices.begin() + 6 * 17, s.mIndices.begin() + 6 * 18),
              (std::vector<uint16_t>{17, 0, 35, 35, 0, 18}));                 // the seam wraps
    // Tube 1 takes 11 * 18 * 6 = 1188 indices, so tube 2 starts here with its first vertex, 216.
    EXPECT_EQ(s.mIndices[1188], 216);

    ASSERT_TRUE(DefaultGeometry::BuildShape(6, &s));
    float corner[6];
    std::memcpy(corner, s.mVertices.data() + 3 * 24, sizeof(corner));
    EXPECT_EQ(std::vector<float>(corner, corner + 6), (std::vector<float>{1, 1, 0.5f, 1, 0, 3}));
}

TEST(DefaultGeometry, ArcsTakeThirtyTwoStepsAndEndExactly) {
    const std::vector<Vector3> full = DefaultGeometry::ArcPoints(0.0f, 360.0f);
    ASSERT_EQ(full.size(), 33u);
    EXPECT_TRUE(Near(full[0], Vector3(0, 0, 1)));
    // A step is 360 / 32 = 11.25 degrees, which puts point 8 at 90.
    EXPECT_TRUE(Near(full[8], Vector3(-1, 0, 0)));  // 90 degrees
    EXPECT_TRUE(Near(full[32], Vector3(0, 0, 1)));
    const std::vector<Vector3> part = DefaultGeometry::ArcPoints(10.0f, 20.0f);
    EXPECT_EQ(part.size(), 33u);
    // Equal angles collapse to one point, while an arc as short as 10 to 20 degrees still takes 32
    // steps.
    EXPECT_EQ(DefaultGeometry::ArcPoints(30.0f, 30.0f).size(), 1u);
    EXPECT_EQ(DefaultGeometry::OctagonIndices().size(), 42u);
    DefaultShape filled;
    ASSERT_TRUE(DefaultGeometry::BuildShape(16, &filled));
    EXPECT_TRUE(Near(VertexAt(filled, 0, 12), Vector3(0, 0, 0)));
    // The centre takes slot 0, so arc point 8 sits at 9.
    EXPECT_TRUE(Near(VertexAt(filled, 9, 12), Vector3(-1, 0, 0)));
}
