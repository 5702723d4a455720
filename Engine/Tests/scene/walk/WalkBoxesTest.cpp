#include <gtest/gtest.h>

#include <cmath>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Transform.h"
#include "scene/walk/WalkBoxesTestSupport.h"

namespace walk_boxes_test {

using walktest::ExpectNear;
using walktest::MakeGrid;

TEST(WalkBoxesRebuild, QuadsBecomeTrianglesOverTheSameVertices) {
    WalkBoxes boxes = MakeGrid(1, 1);
    EXPECT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_EQ(boxes.mQuads.GetSize(), 0);
    ASSERT_EQ(boxes.mTris.GetSize(), 2);
    const int expected[2][3] = {{0, 1, 2}, {3, 2, 1}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(boxes.mTris[t].mVerts[k], expected[t][k]);
            EXPECT_EQ(boxes.mTris[t].mEdgeInfo[k].mV1, expected[t][k]);
            EXPECT_EQ(boxes.mTris[t].mEdgeInfo[k].mV2, expected[t][(k + 1) % 3]);
        }
        EXPECT_EQ(boxes.mTris[t].mMaxRadius, 100000.0f);
        EXPECT_FALSE(boxes.mTris[t].mFlags.Test(WalkBoxes::kTriDegenerate));
    }
    // The shared diagonal (vertices 1 and 2) is edge 1 of both triangles.
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            const WalkBoxes::Edge& edge = boxes.mTris[t].mEdgeInfo[k];
            EXPECT_EQ((edge.mEdgeFlags & WalkBoxes::kEdgeShared) != 0, k == 1) << t << k;
            EXPECT_EQ(edge.mEdgeDest, k == 1 ? 1 - t : -1);
            if (k == 1) {
                EXPECT_EQ(edge.mEdgeDestEdge, 1);
            }
        }
    }
    // Both faces share one normal; (p1 - p0) x (p2 - p0) of a counter-clockwise triangle seen
    // from above points down.
    EXPECT_EQ(boxes.mTris[0].mNormal, boxes.mTris[1].mNormal);
    ExpectNear(boxes.mNormals[boxes.mTris[0].mNormal], Vector3(0, -1, 0));
    ExpectNear(boxes.mNormals[boxes.mTris[0].mEdgeInfo[0].mEdgeDir], Vector3(1, 0, 0));
}

TEST(WalkBoxesRebuild, NeighboursAreFoundByVertexIndexOnly) {
    WalkBoxes boxes;
    boxes.AddTri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, false);
    // Same positions on the shared edge, but new vertices: not a neighbour.
    boxes.AddTri({1, 0, 1}, {0, 0, 1}, {1, 0, 0}, true);
    EXPECT_EQ(boxes.mVerts.GetSize(), 6);
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(boxes.mTris[t].mEdgeInfo[k].mEdgeDest, -1);
    }
    // Without forcing, the second triangle reuses the vertices and links.
    WalkBoxes linked;
    linked.AddTri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, false);
    EXPECT_EQ(linked.AddTri({1, 0, 1}, {0, 0, 1}, {1, 0, 0}, false), 1);
    EXPECT_EQ(linked.mVerts.GetSize(), 4);
    EXPECT_EQ(linked.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(linked.mTris[1].mEdgeInfo[1].mEdgeDest, 0);
    EXPECT_EQ(linked.GetDerivedDataBuilds(), 2);
}

TEST(WalkBoxesRebuild, DegenerateTrianglesAndToleranceOfSharedEntries) {
    WalkBoxes boxes;
    // p1 and p2 on the same side of p0, on one line.
    boxes.AddTri({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false);
    EXPECT_TRUE(boxes.mTris[0].mFlags.Test(WalkBoxes::kTriDegenerate));
    EXPECT_EQ(boxes.FindTri({1, 0, 0}), -1);
    Vector3 out(7, 7, 7);
    EXPECT_FALSE(boxes.GetPosOnTri(0, {1, 0, 0}, 0.0f, &out, false));
    ExpectNear(out, Vector3(7, 7, 7));

    WalkBoxes table;
    const int32_t first = table.AddNormal({0, 1, 0});
    EXPECT_EQ(table.AddNormal({0, 1.0009f, 0}), first);  // squared distance 8.1e-7
    EXPECT_EQ(table.AddNormal({0, 1.0011f, 0}), first + 1);
    const int32_t vert = table.AddVert({1, 2, 3}, false);
    EXPECT_EQ(table.AddVert({1, 2, 3.0000005f}, false), vert);
    EXPECT_EQ(table.AddVert({1, 2, 3.00001f}, false), vert + 1);
    EXPECT_EQ(table.AddVert({1, 2, 3}, true), vert + 2);
}

TEST(WalkBoxesRebuild, CornersAreInsetAlongTheBorder) {
    // A lone right-angled triangle: the right angle moves along its bisector by r / sin(45).
    WalkBoxes lone;
    lone.AddTri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, false);
    EXPECT_NEAR(lone.mTris[0].mVertScales[0], 1.41421f, 1e-4f);
    ExpectNear(lone.GetInsetCorner(0, 0, 0.1f), Vector3(0.1f, 0, 0.1f));

    // In a square of two triangles the corners on the diagonal are inset from the square's
    // border edges, not from the diagonal: (1, 0) moves to (1 - r, r).
    WalkBoxes square = MakeGrid(1, 1);
    ExpectNear(square.GetInsetCorner(0, 1, 0.1f), Vector3(0.9f, 0, 0.1f));
    ExpectNear(square.GetInsetCorner(0, 2, 0.1f), Vector3(0.1f, 0, 0.9f));
    ExpectNear(square.GetInsetCorner(1, 1, 0.1f), Vector3(0.1f, 0, 0.9f));
    ExpectNear(square.GetInsetCorner(1, 2, 0.1f), Vector3(0.9f, 0, 0.1f));
    EXPECT_NEAR(square.mTris[0].mVertScales[1], 1.41421f, 1e-3f);

    // Inside a larger grid an inner corner touches no border edge and keeps its plain inset.
    WalkBoxes grid = MakeGrid(3, 3);
    // Cell (1, 1) is triangles 8 and 9; corner 0 of triangle 8 is the vertex (1, 1) with a
    // right angle.
    ExpectNear(grid.GetInsetCorner(8, 0, 0.1f), Vector3(1.1f, 0, 1.1f));
}

TEST(WalkBoxesRebuild, StoredDerivedDataDoesNotMatter) {
    const WalkBoxes reference = MakeGrid(3, 2, [](int c, int r) { return c == 1 && r == 0; });
    WalkBoxes scrambled = reference;
    scrambled.mNormals.Truncate(0);
    for (WalkBoxes::Tri& tri : scrambled.mTris) {
        tri.mNormal = 99;
        tri.mMaxRadius = 3.0f;
        tri.mFlags.Set(WalkBoxes::kTriDegenerate);
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k] = WalkBoxes::Edge{WalkBoxes::kEdgeShared, 5, 5, 5, 5, 5, 0.0f};
            tri.mVertOffsets[k] = -4;
            tri.mVertScales[k] = 0.0f;
        }
    }
    scrambled.UpdateDerivedData();
    ASSERT_EQ(scrambled.mNormals.GetSize(), reference.mNormals.GetSize());
    for (int i = 0; i < reference.mNormals.GetSize(); ++i)
        EXPECT_EQ(scrambled.mNormals[i], reference.mNormals[i]);
    for (int t = 0; t < reference.mTris.GetSize(); ++t) {
        const WalkBoxes::Tri& a = scrambled.mTris[t];
        const WalkBoxes::Tri& b = reference.mTris[t];
        EXPECT_EQ(a.mNormal, b.mNormal);
        EXPECT_EQ(a.mFlags, b.mFlags);
        EXPECT_EQ(a.mMaxRadius, b.mMaxRadius);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.mEdgeInfo[k].mEdgeFlags, b.mEdgeInfo[k].mEdgeFlags);
            EXPECT_EQ(a.mEdgeInfo[k].mV1, b.mEdgeInfo[k].mV1);
            EXPECT_EQ(a.mEdgeInfo[k].mEdgeDest, b.mEdgeInfo[k].mEdgeDest);
            EXPECT_EQ(a.mEdgeInfo[k].mEdgeDir, b.mEdgeInfo[k].mEdgeDir);
            EXPECT_EQ(a.mVertOffsets[k], b.mVertOffsets[k]);
            EXPECT_EQ(a.mVertScales[k], b.mVertScales[k]);
        }
    }
}

TEST(WalkBoxesRebuild, TrianglesInABoxAreDisabledAndEnabled) {
    WalkBoxes boxes = MakeGrid(4, 1);
    // A box around x = 2.5 in a space moved by (2, 0, 0) and turned half a turn about y.
    const BoundingBox box{{-0.6f, -1, -0.1f}, {-0.4f, 1, 0.1f}};
    const Transform space(Quaternion(Vector3(0, 1, 0), 3.14159265f), Vector3(2, 0, 0.5f));
    boxes.SetTrisInBoxEnabled(box, space, false);
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        EXPECT_EQ(boxes.mTris[t].mFlags.Test(WalkBoxes::kTriDisabled), t == 4 || t == 5) << t;
    boxes.SetTrisInBoxEnabled(box, space, true);
    EXPECT_FALSE(boxes.mTris[4].mFlags.Test(WalkBoxes::kTriDisabled));
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    boxes.EnableAllTris();
    EXPECT_FALSE(boxes.mTris[0].mFlags.Test(WalkBoxes::kTriDisabled));
}

// Where two border edges meet in a straight line, the corner moves straight off the border by
// the radius. (Taken literally, the closest points of the two coinciding inset lines are not
// defined, and the corner would land about 0.98 units away per 0.01 of inset, far outside.)
TEST(WalkBoxesRebuild, StraightBordersInsetPerpendicularly) {
    WalkBoxes strip = MakeGrid(3, 1);
    // The vertex (1, 0) in each of its three triangles, (2, 1) likewise.
    for (int t : {0, 1, 2})
        for (int k = 0; k < 3; ++k)
            if (strip.GetVertPos(t, k) == Vector3(1, 0, 0))
                ExpectNear(strip.GetInsetCorner(t, k, 0.1f), Vector3(1, 0, 0.1f));
    for (int t : {3, 4, 5})
        for (int k = 0; k < 3; ++k)
            if (strip.GetVertPos(t, k) == Vector3(2, 0, 1))
                ExpectNear(strip.GetInsetCorner(t, k, 0.1f), Vector3(2, 0, 0.9f));
    // So points off the strip are not taken for points on it.
    Vector3 out;
    EXPECT_FALSE(strip.GetPosOnWalkBoxes({5, 0, 0.5f}, 0.1f, &out, false, -1.0f));
    ExpectNear(out, Vector3(2.9f, 0, 0.5f));
    EXPECT_FALSE(strip.GetPosOnWalkBoxes({1.5f, 0, -0.5f}, 0.1f, &out, false, -1.0f));
    ExpectNear(out, Vector3(1.5f, 0, 0.1f));
}

}  // namespace walk_boxes_test
