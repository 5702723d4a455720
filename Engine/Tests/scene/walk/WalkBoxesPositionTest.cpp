#include <gtest/gtest.h>

#include "scene/walk/WalkBoxesTestSupport.h"

namespace walk_boxes_position_test {

using walktest::ExpectNear;
using walktest::MakeGrid;

// The unit square: triangle 0 below the diagonal x + z = 1, triangle 1 above it.
TEST(WalkBoxesPosition, PointsInsideOutsideAndOnEdges) {
    const WalkBoxes square = MakeGrid(1, 1);
    struct Case {
        Vector3 mPoint;
        int32_t mTri;  // FindTri
        bool mOnTri0;  // GetPosOnTri(0, radius 0)
        bool mOnTri1;
    };
    const Case cases[] = {
        {{0.2f, 0, 0.2f}, 0, true, false},
        {{0.8f, 0, 0.8f}, 1, false, true},
        {{0.2f, 5, 0.2f}, 0, true, false},      // above: projected down
        {{0.5f, 0, 0.5f}, 0, true, true},       // on the shared diagonal: the lower index
        {{0.5f, 0, 0.500005f}, 0, true, true},  // within the tolerance of 1e-5
        {{0.0f, 0, 0.3f}, 0, true, false},      // on a border edge
        {{1.0f, 0, 0.0f}, 0, true, true},       // on a shared corner
        {{2.0f, 0, 2.0f}, -1, false, false},
        {{-0.01f, 0, 0.5f}, -1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(square.FindTri(c.mPoint), c.mTri) << c.mPoint.x << "," << c.mPoint.z;
        EXPECT_EQ(square.GetPosOnTri(0, c.mPoint, 0.0f, nullptr, true), c.mOnTri0) << c.mPoint.x << "," << c.mPoint.z;
        EXPECT_EQ(square.GetPosOnTri(1, c.mPoint, 0.0f, nullptr, true), c.mOnTri1) << c.mPoint.x << "," << c.mPoint.z;
    }
    EXPECT_TRUE(square.IsPosInsideTri(0, {0.2f, 3, 0.2f}));
    EXPECT_FALSE(square.IsPosInsideTri(0, {0.8f, 0, 0.8f}));
    EXPECT_TRUE(square.IsPosInsideTri(1, {0.8f, 0, 0.8f}));
}

TEST(WalkBoxesPosition, RadiusKeepsPointsOffTheEdges) {
    // Triangle 8 of a 3 x 3 grid lies inside: every corner keeps its plain inset, so its
    // shared edges are inset too. 0.035 from its diagonal x + z = 3, a point is outside the
    // triangle inset by 0.1; it is moved onto the inset edge, and the answer is still true.
    const WalkBoxes grid = MakeGrid(3, 3);
    Vector3 out;
    EXPECT_FALSE(grid.GetPosOnTri(8, {1.5f, 0, 1.45f}, 0.1f, nullptr, false));
    EXPECT_TRUE(grid.GetPosOnTri(8, {1.5f, 0, 1.45f}, 0.1f, &out, false));
    EXPECT_NEAR(out.x + out.z, 3.0f - 0.1f * 1.41421f, 1e-4f);
    EXPECT_NEAR(out.x - out.z, 0.05f, 1e-4f);
    // Project-only reports the projection and the test's result.
    EXPECT_FALSE(grid.GetPosOnTri(8, {1.5f, 2, 1.45f}, 0.1f, &out, true));
    ExpectNear(out, Vector3(1.5f, 0, 1.45f));

    // In a lone square the corners on the diagonal are inset along the border only, so the
    // diagonal, which is no wall, stays where it is.
    const WalkBoxes square = MakeGrid(1, 1);
    EXPECT_TRUE(square.GetPosOnTri(0, {0.5f, 0, 0.45f}, 0.1f, nullptr, false));
    // Past a border edge of triangle 1: onto the inset border.
    EXPECT_TRUE(square.GetPosOnTri(1, {0.95f, 0, 0.5f}, 0.1f, &out, false));
    ExpectNear(out, Vector3(0.9f, 0, 0.5f));
    // Beyond a corner: the corner of the inset triangle.
    EXPECT_TRUE(square.GetPosOnTri(1, {1.5f, 0, 1.5f}, 0.1f, &out, false));
    ExpectNear(out, Vector3(0.9f, 0, 0.9f));
}

TEST(WalkBoxesPosition, DroppedOntoTheWalkBoxes) {
    WalkBoxes boxes;
    Vector3 out(7, 7, 7);
    EXPECT_FALSE(boxes.GetPosOnWalkBoxes({0, 0, 0}, 0.0f, &out, false, -1.0f));
    EXPECT_FALSE(boxes.GetPosAlongLine({0, 1, 0}, {0, -1, 0}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(7, 7, 7));

    // Two floors: triangles 0 and 1 at height 0, 2 and 3 at height 2.
    boxes = MakeGrid(1, 1);
    const WalkBoxes upper = MakeGrid(1, 1, [](int, int) { return false; }, 2.0f);
    boxes.AddTri(upper.GetVertPos(0, 0), upper.GetVertPos(0, 1), upper.GetVertPos(0, 2), false);
    boxes.AddTri(upper.GetVertPos(1, 0), upper.GetVertPos(1, 1), upper.GetVertPos(1, 2), false);

    // The vertical form keeps to the floor under the point (the highest not above it), else
    // the nearest above it, whichever comes first in triangle order.
    WalkBoxes reversed = upper;
    for (int tri = 0; tri < 2; ++tri)
        reversed.AddTri(boxes.GetVertPos(tri, 0), boxes.GetVertPos(tri, 1), boxes.GetVertPos(tri, 2), false);
    struct FloorCase {
        float mY;
        float mFloor;
    };
    const FloorCase floors[] = {{2.1f, 2.0f}, {2.0f, 2.0f}, {1.9f, 0.0f}, {0.3f, 0.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f},
                                {9.0f, 2.0f}};
    for (const WalkBoxes* mesh : {&boxes, &reversed}) {
        for (const FloorCase& c : floors) {
            EXPECT_TRUE(mesh->GetPosOnWalkBoxes({0.2f, c.mY, 0.7f}, 0.0f, &out, false, -1.0f)) << c.mY;
            ExpectNear(out, Vector3(0.2f, c.mFloor, 0.7f));
        }
    }
    // The height window ignores floors more than h away.
    EXPECT_TRUE(boxes.GetPosOnWalkBoxes({0.2f, 2.1f, 0.2f}, 0.0f, &out, false, 0.5f));
    ExpectNear(out, Vector3(0.2f, 2, 0.2f));
    EXPECT_TRUE(boxes.GetPosOnWalkBoxes({0.2f, 0.3f, 0.2f}, 0.0f, &out, false, 0.5f));
    ExpectNear(out, Vector3(0.2f, 0, 0.2f));

    // Off the walk boxes: false with the nearest walkable point.
    const WalkBoxes square = MakeGrid(1, 1);
    EXPECT_FALSE(square.GetPosOnWalkBoxes({2, 0, 0.5f}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(1, 0, 0.5f));
    EXPECT_FALSE(square.GetPosOnWalkBoxes({2, 0, 0.5f}, 0.25f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.75f, 0, 0.5f));

    // A line meeting the upper floor first in index order only after the lower one.
    EXPECT_TRUE(boxes.GetPosAlongLine({0.5f, 5, 0.2f}, {0, -1, 0}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.5f, 0, 0.2f));
    // A line parallel to every triangle: nothing qualifies, the zero vector.
    EXPECT_FALSE(boxes.GetPosAlongLine({0.5f, 1, 0.5f}, {1, 0, 0}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3());
}

TEST(WalkBoxesPosition, DisabledTrianglesAndWalls) {
    WalkBoxes boxes = MakeGrid(2, 1);
    for (int t : {2, 3})
        boxes.mTris[t].mFlags.Set(WalkBoxes::kTriDisabled);
    const Vector3 onDisabled(1.8f, 0, 0.8f);
    EXPECT_EQ(boxes.FindTri(onDisabled), 3);  // FindTri does not look at the disabled bit
    Vector3 out;
    EXPECT_FALSE(boxes.GetPosOnWalkBoxes(onDisabled, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(1, 0, 0.8f));
    EXPECT_TRUE(boxes.GetPosOnWalkBoxes(onDisabled, 0.0f, &out, true, -1.0f));
    ExpectNear(out, onDisabled);
    EXPECT_FALSE(boxes.GetPosAlongLine(onDisabled + Vector3(0, 1, 0), {0, -1, 0}, 0.0f, &out, false, -1.0f));
    EXPECT_TRUE(boxes.GetPosAlongLine(onDisabled + Vector3(0, 1, 0), {0, -1, 0}, 0.0f, &out, true, -1.0f));

    // A vertical wall never gives the vertical form a candidate: the point itself comes back.
    WalkBoxes wall;
    wall.AddTri({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, false);
    EXPECT_FALSE(wall.GetPosOnWalkBoxes({0.2f, 0.2f, 5}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.2f, 0.2f, 5));
    // Along a horizontal line it is met.
    EXPECT_TRUE(wall.GetPosAlongLine({0.2f, 0.2f, 0}, {0, 0, 1}, 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.2f, 0.2f, 5));
}

}  // namespace walk_boxes_position_test
