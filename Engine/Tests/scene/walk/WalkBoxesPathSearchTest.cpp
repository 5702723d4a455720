#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/walk/WalkPath.h"
#include "scene/walk/WalkBoxesTestSupport.h"

namespace walk_boxes_path_search_test {

using walktest::ExpectNear;
using walktest::MakeGrid;

namespace {

// The corners of a path: the start of every segment, then the end of the last.
std::vector<Vector3> Corners(const WalkPath& path) {
    std::vector<Vector3> corners;
    for (PathBase* segment = path.GetHead(); segment != nullptr; segment = segment->mpNext)
        corners.push_back(segment->GetStart());
    if (path.GetTail() != nullptr)
        corners.push_back(path.GetTail()->GetEnd());
    return corners;
}

void ExpectCorners(const WalkPath& path, const std::vector<Vector3>& expected) {
    const std::vector<Vector3> corners = Corners(path);
    ASSERT_EQ(corners.size(), expected.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(corners[i], expected[i]);
    }
}

int32_t TriOf(const PathBase* segment) { return static_cast<const PathSegment*>(segment)->GetTri(); }

// A 3 x 3 grid whose middle cell is missing. Triangles by cell: (0,0) 0-1, (1,0) 2-3, (2,0) 4-5,
// (0,1) 6-7, (2,1) 8-9, (0,2) 10-11, (1,2) 12-13, (2,2) 14-15.
WalkBoxes GridWithHole() {
    return MakeGrid(3, 3, [](int c, int r) { return c == 1 && r == 1; });
}

}  // namespace

TEST(WalkBoxesPathSearch, SameAndNeighbouringTriangles) {
    WalkBoxes square = MakeGrid(1, 1);
    WalkPath path;
    // The same triangle: one segment.
    ASSERT_TRUE(square.FindPath({0.1f, 0, 0.2f}, {0.3f, 0, 0.4f}, 0.0f, path));
    ASSERT_EQ(path.GetSegmentCount(), 1);
    ExpectCorners(path, {{0.1f, 0, 0.2f}, {0.3f, 0, 0.4f}});
    EXPECT_EQ(TriOf(path.GetHead()), 0);
    EXPECT_TRUE(path.ReachesDestination());

    // The neighbour across the diagonal: one straight segment carrying the start triangle.
    ASSERT_TRUE(square.FindPath({0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}, 0.0f, path));
    ASSERT_EQ(path.GetSegmentCount(), 1);
    ExpectCorners(path, {{0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}});
    EXPECT_EQ(TriOf(path.GetHead()), 0);
    EXPECT_EQ(path.GetWalkBoxTris().size(), 1u);

    // A start off the walk boxes is moved onto them; the path keeps what was asked for.
    ASSERT_TRUE(square.FindPath({-1, 0, 0.5f}, {0.8f, 0, 0.8f}, 0.0f, path));
    ExpectNear(path.mPathStart, Vector3(0, 0, 0.5f));
    ExpectNear(path.mRequestedStart, Vector3(-1, 0, 0.5f));
    ExpectNear(path.GetHead()->GetStart(), Vector3(0, 0, 0.5f));

    // Nothing to walk on: false, no segments, the requested ends kept.
    WalkBoxes none;
    EXPECT_FALSE(none.FindPath({0, 0, 0}, {1, 0, 1}, 0.0f, path));
    EXPECT_EQ(path.GetSegmentCount(), 0);
    ExpectNear(path.mRequestedEnd, Vector3(1, 0, 1));
}

TEST(WalkBoxesPathSearch, StraightOnFlatGroundCornersOnARamp) {
    // Across eight triangles of a flat strip the line of sight removes every corner.
    WalkBoxes strip = MakeGrid(4, 1);
    WalkPath path;
    ASSERT_TRUE(strip.FindPath({0.3f, 0, 0.5f}, {3.5f, 0, 0.5f}, 0.0f, path));
    ExpectCorners(path, {{0.3f, 0, 0.5f}, {3.5f, 0, 0.5f}});
    // Its triangle is the one the last kept crossing leads into (the goal's neighbour).
    EXPECT_EQ(TriOf(path.GetHead()), 6);

    // The same strip rising 0.1 per unit: every crossing of a diagonal or a cell edge on the
    // line z = 0.5 stays a corner, except the last one, into the goal triangle.
    WalkBoxes ramp = MakeGrid(4, 1, [](int, int) { return false; }, 0.0f, 0.1f);
    ASSERT_TRUE(ramp.FindPath({0.3f, 0.03f, 0.5f}, {3.5f, 0.35f, 0.5f}, 0.0f, path));
    ExpectCorners(path, {{0.3f, 0.03f, 0.5f},
                         {0.5f, 0.05f, 0.5f},
                         {1, 0.1f, 0.5f},
                         {1.5f, 0.15f, 0.5f},
                         {2, 0.2f, 0.5f},
                         {2.5f, 0.25f, 0.5f},
                         {3.5f, 0.35f, 0.5f}});
    EXPECT_NEAR(path.GetLength(), 3.2f * std::sqrt(1.01f), 1e-4f);
    const int tris[] = {0, 1, 2, 3, 4, 6};
    int i = 0;
    for (PathBase* segment = path.GetHead(); segment != nullptr; segment = segment->mpNext)
        EXPECT_EQ(TriOf(segment), tris[i++]);
    // The list runs from start to goal, the array from goal to start.
    EXPECT_EQ(path.GetSegmentArray().front(), path.GetTail());
    EXPECT_EQ(path.GetSegmentArray().back(), path.GetHead());
}

TEST(WalkBoxesPathSearch, ACrossingThroughASharedVertexLeavesNoEmptySegment) {
    // On a ramp every crossing is a corner; the line from (0.5, 0.5) to (3.5, 1.5) passes the
    // vertex (2, 1), where an edge and two diagonals meet: their crossings coincide.
    WalkBoxes ramp = MakeGrid(4, 2, [](int, int) { return false; }, 0.0f, 0.1f);
    const Vector3 start(0.5f, 0.05f, 0.5f);
    const Vector3 goal(3.5f, 0.35f, 1.5f);
    WalkPath path;
    ASSERT_TRUE(ramp.FindPath(start, goal, 0.0f, path));
    ASSERT_GT(path.GetSegmentCount(), 1);
    Vector3 previous = start;
    for (PathBase* segment = path.GetHead(); segment != nullptr; segment = segment->mpNext) {
        EXPECT_GT(segment->GetLength(), 1e-5f);
        ExpectNear(segment->GetStart(), previous);
        previous = segment->GetEnd();
    }
    ExpectNear(previous, goal);
    // The triangles of the segments left out stay the path's: the start triangle 0 (the start
    // lies on its diagonal) and 10, 11, 12 and 6, passed at the vertices (2, 1) and (3, 1).
    const std::vector<int> tris(path.GetWalkBoxTris().begin(), path.GetWalkBoxTris().end());
    EXPECT_EQ(tris, (std::vector<int>{0, 1, 2, 3, 5, 6, 10, 11, 12, 14}));
}

TEST(WalkBoxesPathSearch, AroundAnObstacle) {
    WalkBoxes boxes = GridWithHole();
    WalkPath path;
    // Radius 0: below the hole, along its lower edge to its corner (2, 1). The first corner
    // is the start element's crossing on the edge z = 1 (parallel to the straight line, so
    // the point of the edge nearest the start).
    ASSERT_TRUE(boxes.FindPath({0.4f, 0, 1.5f}, {2.6f, 0, 1.5f}, 0.0f, path));
    ExpectCorners(path, {{0.4f, 0, 1.5f}, {0.4f, 0, 1}, {2, 0, 1}, {2.6f, 0, 1.5f}});
    EXPECT_NEAR(path.GetLength(), 0.5f + 1.6f + std::sqrt(0.36f + 0.25f), 1e-4f);
    EXPECT_TRUE(path.ReachesDestination());

    // Radius 0.1: portals stop 0.1 short of their ends, so the route passes the hole's corner
    // (2, 2) 0.1 along the diagonal of cell (1, 2), at (2 - 0.1 / sqrt 2, 2 + 0.1 / sqrt 2).
    ASSERT_TRUE(boxes.FindPath({0.4f, 0, 1.5f}, {2.6f, 0, 1.5f}, 0.1f, path));
    const float d = 0.1f / std::sqrt(2.0f);
    ExpectCorners(path, {{0.4f, 0, 1.5f}, {0.5f, 0, 1.5f}, {0.5f, 0, 2}, {2 - d, 0, 2 + d}, {2.6f, 0, 1.5f}});
    // No point of the path lies in the hole.
    for (float s = 0.0f; s <= path.GetLength(); s += 0.05f) {
        const Vector3 p = path.GetPosAtDistance(s);
        EXPECT_FALSE(p.x > 1.0f && p.x < 2.0f && p.z > 1.0f && p.z < 2.0f) << s;
    }
}

TEST(WalkBoxesPathSearch, UnreachableGoals) {
    // The last cell of a strip disabled, the goal on it: the route leads to the reachable
    // point nearest the goal, and the path does not claim to reach the goal.
    WalkBoxes strip = MakeGrid(4, 1);
    strip.mTris[6].mFlags.Set(WalkBoxes::kTriDisabled);
    strip.mTris[7].mFlags.Set(WalkBoxes::kTriDisabled);
    WalkPath path;
    ASSERT_TRUE(strip.FindPath({0.5f, 0, 0.4f}, {3.5f, 0, 0.5f}, 0.0f, path));
    ExpectNear(path.mPathEnd, Vector3(3, 0, 0.5f));
    ExpectNear(path.GetTail()->GetEnd(), Vector3(3, 0, 0.5f));
    ExpectNear(path.mRequestedEnd, Vector3(3.5f, 0, 0.5f));
    EXPECT_FALSE(path.ReachesDestination());
    // The search marks what it reached; the next search starts afresh.
    EXPECT_TRUE(strip.mTris[0].mFlags.Test(WalkBoxes::kTriVisited));

    // A separate island: the nearest reachable point is on the strip's far border.
    WalkBoxes boxes = MakeGrid(2, 1);
    boxes.AddTri({3, 0, 0}, {4, 0, 0}, {3, 0, 1}, true);
    ASSERT_TRUE(boxes.FindPath({0.5f, 0, 0.4f}, {3.2f, 0, 0.5f}, 0.0f, path));
    ExpectNear(path.mPathEnd, Vector3(2, 0, 0.5f));
    EXPECT_FALSE(path.ReachesDestination());

    // From the island nothing is reachable: false.
    EXPECT_FALSE(boxes.FindPath({3.2f, 0, 0.5f}, {0.5f, 0, 0.4f}, 0.0f, path));
    EXPECT_EQ(path.GetSegmentCount(), 0);

    // A disabled start triangle is still a start.
    WalkBoxes square = MakeGrid(2, 1);
    square.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    ASSERT_TRUE(square.FindPath({0.2f, 0, 0.2f}, {1.8f, 0, 0.8f}, 0.0f, path));
    EXPECT_TRUE(path.ReachesDestination());
}

}  // namespace walk_boxes_path_search_test
