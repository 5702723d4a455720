// ConvexVolume: a box swept along a direction (faces, moved faces and silhouette planes), what
// a box hides from a point light, the pyramid round a cone, and the clip of a hexahedron to the part inside.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/MathExpect.h"
#include "core/math/shapes/ConvexVolume.h"

namespace convex_volume_test {

using math_expect::Near;

// The box [lo, hi] in the hexahedron corner order: face 0 1 2 3 at z = lo, then z = hi.
void AxisBox(const Vector3& lo, const Vector3& hi, Vector3 (&out)[8]) {
    const Vector3 quad[4] = {{lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}};
    for (int k = 0; k < 4; ++k) {
        out[k] = Vector3{quad[k].x, quad[k].y, lo.z};
        out[k + 4] = Vector3{quad[k].x, quad[k].y, hi.z};
    }
}

ConvexVolume SweptUnitBox(const Vector3& direction, float distance) {
    Vector3 box[8];
    AxisBox({0, 0, 0}, {1, 1, 1}, box);
    ConvexVolume volume;
    volume.SetSweptBox({0.5f, 0.5f, 0.5f}, box, direction.Normalized(), distance);
    return volume;
}

TEST(ConvexVolume, SweptBoxHoldsTheHullOfBothBoxes) {
    const Vector3 diagonal = Vector3{1, 1, 0}.Normalized();
    struct Case {
        const char* name;
        Vector3 direction;
        float distance;
        int32_t planes;
        Vector3 point;
        bool inside;
    };
    const Case cases[] = {
        {"along x, inside the sweep", {1, 0, 0}, 4.0f, 6, {4.5f, 0.5f, 0.5f}, true},
        {"along x, past the moved box", {1, 0, 0}, 4.0f, 6, {5.5f, 0.5f, 0.5f}, false},
        {"along x, behind the box", {1, 0, 0}, 4.0f, 6, {-0.1f, 0.5f, 0.5f}, false},
        {"diagonal, along the middle", diagonal, 2.0f, 8, Vector3{0.5f, 0.5f, 0.5f} + diagonal * 1.9f, true},
        // Below the silhouette edge from (1, 0) to the moved (2.41, 1.41).
        {"diagonal, outside the silhouette", diagonal, 2.0f, 8, {1.5f, 0.2f, 0.5f}, false},
        {"diagonal, inside the silhouette", diagonal, 2.0f, 8, {1.5f, 0.6f, 0.5f}, true},
        {"skew, six silhouette edges", {1, 2, 3}, 3.0f, 12, Vector3{0.5f, 0.5f, 0.5f} + Vector3{1, 2, 3}.Normalized() * 2.5f,
         true},
        {"skew, beside the sweep", {1, 2, 3}, 3.0f, 12, {1.8f, 0.2f, 0.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvexVolume volume = SweptUnitBox(c.direction, c.distance);
        EXPECT_EQ(volume.GetPlaneCount(), c.planes);
        EXPECT_EQ(volume.Contains(c.point), c.inside);
        // Both boxes' corners lie inside.
        EXPECT_TRUE(volume.Contains({0, 0, 0}));
        EXPECT_TRUE(volume.Contains(Vector3{1, 1, 1} + c.direction.Normalized() * c.distance));
    }
}

// What the unit box hides from a point light widens away from it, and is nothing with the
// light inside the box.
TEST(ConvexVolume, PointLitBoxWidensAwayFromTheLight) {
    Vector3 box[8];
    AxisBox({0, 0, 0}, {1, 1, 1}, box);
    struct Case {
        const char* name;
        Vector3 light;
        int32_t planes;
        Vector3 point;
        bool inside;
    };
    const Case cases[] = {
        // Below the face z = 0: one lit face and its four edges. At z = 3 the hidden square
        // is four times as wide, from -1.5 to 2.5.
        {"below, wider than the box far off", {0.5f, 0.5f, -1}, 5, {2.4f, -1.4f, 3}, true},
        {"below, past the widened square", {0.5f, 0.5f, -1}, 5, {2.6f, 0.5f, 3}, false},
        {"below, between the light and the box", {0.5f, 0.5f, -1}, 5, {0.5f, 0.5f, -0.5f}, false},
        // Off a corner: three lit faces, six outline edges.
        {"off a corner, along the line through the box", {-1, -1, -1}, 9, {3, 3, 3}, true},
        {"off a corner, beside it", {-1, -1, -1}, 9, {3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexVolume volume;
        ASSERT_TRUE(volume.SetPointLitBox(c.light, {0.5f, 0.5f, 0.5f}, box));
        EXPECT_EQ(volume.GetPlaneCount(), c.planes);
        EXPECT_EQ(volume.Contains(c.point), c.inside);
        EXPECT_TRUE(volume.Contains({0.5f, 0.5f, 0.5f}));  // the box itself
    }
    ConvexVolume inside;
    EXPECT_FALSE(inside.SetPointLitBox({0.5f, 0.5f, 0.4f}, {0.5f, 0.5f, 0.5f}, box));
    EXPECT_EQ(inside.GetPlaneCount(), 0);
}

TEST(ConvexVolume, PyramidRoundACone) {
    Matrix4 frame;  // apex at the origin, axis +z
    frame.MakeTranslation({0, 0, 0});
    ConvexVolume volume;
    volume.SetPyramid(frame, 1.5707964f, 2.0f);  // 45 degrees each side
    EXPECT_EQ(volume.GetPlaneCount(), 5);
    struct Case {
        Vector3 point;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0, 1}, true}, Case{{0.9f, 0, 1}, true}, Case{{1.1f, 0, 1}, false},
                          Case{{0, -1.1f, 1}, false}, Case{{0.9f, 0.9f, 1}, true}, Case{{0, 0, 2.5f}, false},
                          Case{{0, 0, -0.5f}, false}}) {
        EXPECT_EQ(volume.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    ConvexVolume open;
    open.SetPyramid(frame, 1.5707964f, 0.0f);
    EXPECT_EQ(open.GetPlaneCount(), 4);
    EXPECT_TRUE(open.Contains({0, 0, 50}));
}

TEST(ConvexVolume, ClipHexahedronKeepsTheBoxOfWhatIsInside) {
    const ConvexVolume sweep = SweptUnitBox({1, 0, 0}, 4.0f);  // [0, 5] x [0, 1] x [0, 1]
    struct Case {
        const char* name;
        Vector3 lo, hi;
        bool inside;
        Vector3 boxMin, boxMax;
    };
    const Case cases[] = {
        {"a slab through the sweep", {0.5f, 0.25f, 0.25f}, {10, 0.75f, 0.75f}, true, {0.5f, 0.25f, 0.25f}, {5, 0.75f, 0.75f}},
        // The whole sweep inside the hexahedron: the box comes from the cut faces alone.
        {"round the whole sweep", {-10, -10, -10}, {10, 10, 10}, true, {0, 0, 0}, {5, 1, 1}},
        {"beside the sweep", {0, 2, 0}, {5, 3, 1}, false, {}, {}},
        {"past the moved box", {6, 0, 0}, {9, 1, 1}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 hexahedron[8];
        AxisBox(c.lo, c.hi, hexahedron);
        Vector3 lo, hi;
        ASSERT_EQ(sweep.ClipHexahedron(hexahedron, &lo, &hi), c.inside);
        if (!c.inside)
            continue;
        EXPECT_TRUE(Near(lo, c.boxMin, 1e-4f));
        EXPECT_TRUE(Near(hi, c.boxMax, 1e-4f));
    }
    // The diagonal sweep cut by a box over its far end: the silhouette planes trim the box.
    const ConvexVolume diagonal = SweptUnitBox(Vector3{1, 1, 0}, 2.0f);
    Vector3 hexahedron[8];
    AxisBox({2, 0, 0}, {3, 3, 1}, hexahedron);
    Vector3 lo, hi;
    ASSERT_TRUE(diagonal.ClipHexahedron(hexahedron, &lo, &hi));
    const float far = 1.0f + 2.0f / std::sqrt(2.0f);
    EXPECT_TRUE(Near(lo, {2, 1, 0}, 1e-4f));  // the lower silhouette line y = x - 1
    EXPECT_TRUE(Near(hi, {far, far, 1}, 1e-4f));
}

}  // namespace convex_volume_test
