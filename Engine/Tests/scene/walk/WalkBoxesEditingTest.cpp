#include <gtest/gtest.h>

#include <vector>

#include "scene/walk/WalkBoxesTestSupport.h"
#include "support/engine/ConsoleCapture.h"

namespace walk_boxes_editing_test {

using walktest::ExpectNear;
using walktest::MakeGrid;

namespace {

std::vector<int> Items(const Set<int>& set) { return std::vector<int>(set.begin(), set.end()); }

std::vector<int> Corners(const WalkBoxes& boxes, int tri) {
    const SArray<int, 3>& v = boxes.mTris[tri].mVerts;
    return {v[0], v[1], v[2]};
}

// The two triangles of each cell of a grid made quad buddies.
WalkBoxes MakeQuadGrid(int columns, int rows) {
    WalkBoxes boxes = MakeGrid(columns, rows);
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        boxes.mTris[t].mQuadBuddy = t ^ 1;
    return boxes;
}

// Two triangles on vertices of their own: A (0, 1, 2) at x 0-1 and B (3, 4, 5) at x 2-3.
WalkBoxes MakeApart() {
    WalkBoxes boxes;
    boxes.AddTri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true);
    boxes.AddTri({2, 0, 0}, {3, 0, 0}, {2, 0, 1}, true);
    return boxes;
}

const Vector3 kDown(0, -1, 0);

}  // namespace

TEST(WalkBoxesEditing, RemovingTrianglesRenumbersAndRebuilds) {
    // Cells (0, 1, 3, 4) and (1, 2, 4, 5): triangles (0,1,3) (4,3,1) (1,2,4) (5,4,2).
    WalkBoxes boxes = MakeQuadGrid(2, 1);
    boxes.RemoveTri(1);
    ASSERT_EQ(boxes.mTris.GetSize(), 3);
    EXPECT_EQ(boxes.mVerts.GetSize(), 6);  // every vertex still used
    // The removed triangle's buddy has none; later buddies move down with their triangles.
    EXPECT_EQ(boxes.mTris[0].mQuadBuddy, -1);
    EXPECT_EQ(boxes.mTris[1].mQuadBuddy, 2);
    EXPECT_EQ(boxes.mTris[2].mQuadBuddy, 1);
    // Neighbours name the triangles where they are now.
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, -1);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, -1);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[1].mEdgeDest, 2);
    EXPECT_EQ(boxes.mTris[2].mEdgeInfo[1].mEdgeDest, 1);

    // Vertices 0 and 3 are left unused: the others move down.
    boxes.RemoveTri(0);
    ASSERT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_EQ(Corners(boxes, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Corners(boxes, 1), (std::vector<int>{3, 2, 1}));
    ExpectNear(boxes.mVerts[0].mPos, Vector3(1, 0, 0));
    ExpectNear(boxes.mVerts[3].mPos, Vector3(2, 0, 1));
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, 1);

    {
        ConsoleCapture console;
        boxes.RemoveTri(2);
        EXPECT_TRUE(console.Contains("no triangle 2"));
    }
    EXPECT_EQ(boxes.mTris.GetSize(), 2);

    boxes.AddVert({9, 0, 9}, true);
    const int builds = boxes.GetDerivedDataBuilds();
    boxes.RemoveUnusedVerts();
    EXPECT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_EQ(boxes.GetDerivedDataBuilds(), builds + 1);
    boxes.RemoveUnusedVerts();  // nothing to remove, nothing rebuilt
    EXPECT_EQ(boxes.GetDerivedDataBuilds(), builds + 1);
}

TEST(WalkBoxesEditing, MergingAndSplittingVertices) {
    WalkBoxes boxes;
    boxes.AddTri({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true);
    boxes.AddTri({1, 0, 1}, {0, 0, 1}, {1, 0, 0}, true);
    ASSERT_EQ(boxes.mVerts.GetSize(), 6);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, -1);

    // Vertex 4 joins 2 and 5 joins 1; the triangles become neighbours.
    EXPECT_EQ(boxes.MergeCoincidentVerts(), 4);
    EXPECT_EQ(Corners(boxes, 1), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(boxes.MergeCoincidentVerts(), 4);

    // Splitting the shared vertices 1 and 2: triangle 0 keeps them, triangle 1 gets copies.
    boxes.SelectVert(1, true);
    boxes.SelectVert(2, false);
    boxes.SplitSelectedVerts();
    ASSERT_EQ(boxes.mVerts.GetSize(), 6);
    EXPECT_EQ(Corners(boxes, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Corners(boxes, 1), (std::vector<int>{3, 5, 4}));
    ExpectNear(boxes.mVerts[4].mPos, boxes.mVerts[1].mPos);
    ExpectNear(boxes.mVerts[5].mPos, boxes.mVerts[2].mPos);
    const int32_t flags[6] = {0, WalkBoxes::kVertSelected | WalkBoxes::kVertDetached,
                              WalkBoxes::kVertSelected | WalkBoxes::kVertDetached, 0, WalkBoxes::kVertDetached,
                              WalkBoxes::kVertDetached};
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(boxes.mVerts[v].mFlags.mFlags, flags[v]) << v;
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, -1);
}

TEST(WalkBoxesEditing, SelectionFollowsQuadBuddies) {
    // Triangles (0,1,2) and (3,2,1), buddies of each other.
    WalkBoxes boxes = MakeQuadGrid(1, 1);
    boxes.SelectTri(0, true);
    EXPECT_EQ(Items(boxes.GetSelectedTris()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(boxes.GetSelectedVerts()), (std::vector<int>{1, 2, 3}));  // the buddy's vertices
    EXPECT_EQ(Items(boxes.GetSelectedTriVerts()), (std::vector<int>{0, 1, 2, 3}));
    boxes.SelectTri(-1, true);
    EXPECT_TRUE(boxes.GetSelectedTris().empty());
    boxes.SelectVert(-1, true);
    EXPECT_TRUE(boxes.GetSelectedVerts().empty());

    boxes.SelectVert(0, false);
    boxes.SelectVert(1, false);
    boxes.SelectTrisFromVerts();
    EXPECT_TRUE(boxes.GetSelectedTris().empty());  // no triangle has all three selected
    boxes.SelectVert(2, false);
    boxes.SelectTrisFromVerts();
    EXPECT_EQ(Items(boxes.GetSelectedTris()), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(boxes.GetSelectedVerts()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Items(boxes.GetTrisUsingVert(1)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(boxes.GetTrisUsingVert(3)), (std::vector<int>{1}));

    // A buddy the file names past the triangles is reported, not followed.
    boxes.SelectTri(-1, true);
    boxes.mTris[0].mQuadBuddy = 7;
    ConsoleCapture console;
    boxes.SelectTri(0, false);
    EXPECT_TRUE(console.Contains("quad buddy 7"));
    EXPECT_EQ(Items(boxes.GetSelectedTris()), (std::vector<int>{0}));
}

TEST(WalkBoxesEditing, PickingWithARay) {
    // Triangles (0,1,3) (4,3,1) (1,2,4) (5,4,2) over x 0-2, z 0-1.
    WalkBoxes boxes = MakeGrid(2, 1);
    struct Case {
        Vector3 mOrigin;
        Vector3 mDirection;
        int mVert;
        int mTri;
        float mTriDistance;
    };
    const Case cases[] = {
        {{1.1f, 10, 0.2f}, kDown, 1, 2, 0.2687419f},
        {{0.2f, 10, 0.2f}, kDown, 0, 0, 0.1885618f},
        {{1.8f, 10, 0.8f}, kDown, 5, 3, 0.1885618f},
        {{0.5f, 10, 0.5f}, kDown, -1, 0, 0.2357023f},
        // Behind the origin nothing is near the ray, but its line still meets the triangle.
        {{0.2f, 10, 0.2f}, Vector3(0, 1, 0), -1, 0, 10.0017776f},
        {{5, 10, 5}, kDown, -1, -1, 10000000.0f},
    };
    for (const Case& c : cases) {
        float distance = 0;
        EXPECT_EQ(boxes.PickVert(c.mOrigin, c.mDirection, &distance), c.mVert) << c.mOrigin.x;
        if (c.mVert < 0) {
            EXPECT_EQ(distance, 111111110.0f);
        }
        EXPECT_EQ(boxes.PickTri(c.mOrigin, c.mDirection, &distance), c.mTri) << c.mOrigin.x;
        EXPECT_NEAR(distance, c.mTriDistance, 1e-4f);
    }
    float distance = 0;
    boxes.PickVert({1.1f, 10, 0.2f}, kDown, &distance);
    EXPECT_NEAR(distance, 0.2236068f, 1e-5f);

    // Disabled, degenerate and unpickable triangles are passed over.
    for (int32_t flag : {WalkBoxes::kTriDisabled, WalkBoxes::kTriDegenerate, WalkBoxes::kTriNoPick}) {
        boxes.mTris[0].mFlags.Set(flag);
        EXPECT_EQ(boxes.PickTri({0.2f, 10, 0.2f}, kDown, nullptr), -1) << flag;
        boxes.mTris[0].mFlags.Clear(flag);
    }
}

TEST(WalkBoxesEditing, PickingEdgesLeavesOutTheQuadDiagonal) {
    // Triangles (0,1,2) and (3,2,1); edge 1 of each is the diagonal from (1, 0, 0) to (0, 0, 1).
    WalkBoxes quad = MakeQuadGrid(1, 1);
    struct Case {
        Vector3 mOrigin;
        int mEdge;  // edge + 256 * triangle
    };
    const Case cases[] = {
        {{0.5f, 10, 0.45f}, 0},  // nearest the diagonal, then edge 0 of triangle 0
        {{0.5f, 10, 0.1f}, 0},
        {{0.9f, 10, 0.5f}, 2 + 256},
        {{3, 10, 3}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quad.PickBorderEdge(c.mOrigin, kDown, nullptr), c.mEdge) << c.mOrigin.x << " " << c.mOrigin.z;
    float distance = 0;
    EXPECT_EQ(Items(quad.PickBorderEdgeVerts({0.9f, 10, 0.5f}, kDown, &distance)), (std::vector<int>{1, 3}));
    EXPECT_NEAR(distance, 0.1f, 1e-5f);
    EXPECT_TRUE(quad.PickBorderEdgeVerts({3, 10, 3}, kDown, nullptr).empty());

    // Without buddies the diagonal is an edge like the others.
    WalkBoxes loose = MakeGrid(1, 1);
    EXPECT_EQ(loose.PickBorderEdge({0.5f, 10, 0.45f}, kDown, &distance) % 256, 1);
    EXPECT_NEAR(distance, 0.0353553f, 1e-5f);
}

TEST(WalkBoxesEditing, MovingSelectedVertices) {
    struct Case {
        const char* mName;
        int mVert;       // the one selected vertex
        bool mDetached;  // made by a split
        bool mSnap;
        Vector3 mOffset;
        Vector3 mExpected;
    };
    const Case cases[] = {
        {"onto a vertex", 3, false, true, {-1.03f, 0, 0.03f}, {-1, 0, 0}},
        {"no snapping", 3, false, false, {-1.03f, 0, 0.03f}, {-1.03f, 0, 0.03f}},
        {"onto an edge", 3, false, true, {-1.5f, 0, 0.03f}, {-1.5f, 0, 0}},
        {"a split copy meets the edge, not the vertex", 3, true, true, {-1.03f, 0, 0.03f}, {-1.03f, 0, 0}},
        {"turning a triangle over", 5, false, true, {0, 0, -2}, {0, 0, 0}},
        {"nothing near", 5, false, true, {0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        WalkBoxes boxes = MakeApart();
        boxes.SelectVert(c.mVert, true);
        if (c.mDetached)
            boxes.mVerts[c.mVert].mFlags.Set(WalkBoxes::kVertDetached);
        Vector3 offset = c.mOffset;
        boxes.ConstrainVertMove(&offset, c.mSnap);
        SCOPED_TRACE(c.mName);
        ExpectNear(offset, c.mExpected, 1e-5f);
    }

    WalkBoxes boxes = MakeApart();
    boxes.SelectVert(3, true);
    boxes.mVerts[3].mFlags.Set(WalkBoxes::kVertDetached);
    const int builds = boxes.GetDerivedDataBuilds();
    boxes.MoveSelectedVerts({0.5f, 0, 0.5f});
    ExpectNear(boxes.mVerts[3].mPos, Vector3(2.5f, 0, 0.5f));
    ExpectNear(boxes.mVerts[4].mPos, Vector3(3, 0, 0));
    EXPECT_EQ(boxes.mVerts[3].mFlags.mFlags, WalkBoxes::kVertSelected);
    EXPECT_EQ(boxes.GetDerivedDataBuilds(), builds + 1);
    ExpectNear(boxes.mNormals[boxes.mTris[1].mEdgeInfo[0].mEdgeDir], Vector3(0.7071068f, 0, -0.7071068f));
}

TEST(WalkBoxesEditing, TriangleText) {
    WalkBoxes boxes;
    boxes.AddTri({0, 0, 0}, {1.5f, 0, 0}, {0, -2, 1}, false);
    EXPECT_EQ(boxes.GetTriText(0),
              String("(0.000000,0.000000,0.000000), (1.500000,0.000000,0.000000), (0.000000,-2.000000,1.000000)"));
    ConsoleCapture console;
    EXPECT_EQ(boxes.GetTriText(1), String());
    EXPECT_TRUE(console.Contains("no triangle 1"));
}

}  // namespace walk_boxes_editing_test
