// Two-dimensional helpers: areas, the symmetric transform, ray crossings, barycentric weights
// and collinear segment overlaps.
#include <gtest/gtest.h>

#include "core/math/shapes/Geometry2D.h"

// The sign of the area follows the winding: (0,0), (2,0), (0,2) runs counter-clockwise and gives
// +2, and swapping the last two corners gives -2.
TEST(Geometry2D, AreasAndTransforms) {
    EXPECT_FLOAT_EQ(SignedArea2D({0, 0}, {2, 0}, {0, 2}), 2.0f);
    EXPECT_FLOAT_EQ(SignedArea2D({0, 0}, {0, 2}, {2, 0}), -2.0f);
    EXPECT_FLOAT_EQ(SignedArea2D({0, 0}, {1, 1}, {2, 2}), 0.0f);
    EXPECT_FLOAT_EQ(HalfCross2D({2, 0}, {0, 3}), 3.0f);
    const float m[3] = {2, 1, 3};
    // The three numbers pack the symmetric matrix with rows (2, 1) and (1, 3), so (1, 2) goes to
    // (2 + 2, 1 + 6).
    EXPECT_EQ(SymmetricTransform2D({1, 2}, m), Vector2(4, 7));
    // m (b - a) = (2, 1), m (c - a) = (1, 3): half of 2 x 3 - 1 x 1.
    EXPECT_FLOAT_EQ(TransformedSignedArea2D({1, 1}, {2, 1}, {1, 2}, m), 2.5f);

    float w[3];
    // The weights come in corner order: the point is 0.25 of b plus 0.5 of c, which leaves 0.25
    // for a.
    BarycentricWeights2D({0.25f, 0.5f}, {0, 0}, {1, 0}, {0, 1}, w);
    EXPECT_FLOAT_EQ(w[0], 0.25f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
    EXPECT_FLOAT_EQ(w[2], 0.5f);
    BarycentricWeights2D({3, 3}, {0, 0}, {1, 1}, {2, 2}, w);  // no area
    // Without an area there is nothing to divide by, so the whole weight falls to the first
    // corner.
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], 0.0f);
}

TEST(Geometry2D, RayCrossings) {
    Vector2 hit;
    // The second and fourth arguments are directions, not end points: going up from (2, -1) meets
    // the x axis at 2, while a line to the point (0, 1) would cross it at 1.
    ASSERT_TRUE(IntersectRays2D({0, 0}, {1, 0}, {2, -1}, {0, 1}, &hit));
    EXPECT_FLOAT_EQ(hit.x, 2.0f);
    EXPECT_FLOAT_EQ(hit.y, 0.0f);
    EXPECT_FALSE(IntersectRays2D({0, 0}, {1, 0}, {0, 1}, {2, 0}, &hit));   // parallel
    EXPECT_FALSE(IntersectRays2D({0, 0}, {-1, 0}, {2, -1}, {0, 1}, &hit));  // behind the first start
    EXPECT_FALSE(IntersectRays2D({0, 0}, {1, 0}, {2, 1}, {0, 1}, &hit));    // behind the second start
    EXPECT_FALSE(IntersectRays2D({0, 0}, {0, 0}, {2, 1}, {0, 1}, &hit));    // no direction
}

TEST(Geometry2D, CollinearSegmentOverlaps) {
    // The two expected numbers name the end points that bound the shared stretch, with a, b, c, d
    // as 0 to 3. With a-b from 0 to 2 and c-d from 4 to 1, the overlap runs from 1 to 2, between d
    // and b, and is reported as 1 and 3.
    const struct {
        const char* mpWhat;
        Vector2 mA, mB, mC, mD;
        bool mResult;
        int32_t mKind, mCode;
    } rows[] = {
        {"a-b inside c-d", {1, 0}, {2, 0}, {0, 0}, {4, 0}, true, 0, 1},
        {"c-d inside a-b", {0, 0}, {4, 0}, {1, 0}, {2, 0}, true, 2, 3},
        {"a and d inside", {1, 0}, {4, 0}, {0, 0}, {2, 0}, true, 0, 3},
        {"c and b inside", {0, 0}, {2, 0}, {1, 0}, {4, 0}, true, 2, 1},
        {"d and b inside, reversed", {0, 0}, {2, 0}, {4, 0}, {1, 0}, true, 1, 3},
        {"a and c inside, reversed", {1, 0}, {4, 0}, {2, 0}, {0, 0}, true, 0, 2},
        {"disjoint beyond d", {5, 0}, {6, 0}, {0, 0}, {4, 0}, false, -1, -1},
        {"disjoint before c", {-3, 0}, {-1, 0}, {0, 0}, {4, 0}, false, -1, -1},
        {"not collinear", {0, 0}, {4, 0}, {1, 1}, {2, 1}, false, -1, -1},
        {"a-b without length", {1, 0}, {1, 0}, {0, 0}, {4, 0}, false, -1, -1},
    };
    for (const auto& row : rows) {
        // Both start at -1, which the rows without an overlap expect back, so an end point number
        // written on failure is caught.
        int32_t kind = -1, code = -1;
        EXPECT_EQ(ClassifyCollinearSegments(row.mA, row.mB, row.mC, row.mD, &kind, &code), row.mResult) << row.mpWhat;
        EXPECT_EQ(kind, row.mKind) << row.mpWhat;
        EXPECT_EQ(code, row.mCode) << row.mpWhat;
    }
}
