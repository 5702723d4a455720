#pragma once
// Hand-built walk boxes for the walk-box tests: grids of unit cells on the x-z plane, each cell
// a quad split into two triangles along its diagonal from (x + 1, z) to (x, z + 1).
#include <gtest/gtest.h>

#include <vector>

#include "scene/walk/WalkBoxes.h"

namespace walktest {

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A grid of `columns` x `rows` unit cells from the origin, at height y + slope * x, leaving
// out the cells for which `skip(column, row)` is true. Cell (c, r) becomes the triangles
// 2k and 2k + 1 (k counting the cells kept, row by row): (c, r), (c + 1, r), (c, r + 1) and
// (c + 1, r + 1), (c, r + 1), (c + 1, r).
template <class Skip>
WalkBoxes MakeGrid(int columns, int rows, Skip skip, float y = 0.0f, float slope = 0.0f) {
    WalkBoxes boxes;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c)
            boxes.mVerts.AddElement()->mPos = Vector3(float(c), y + slope * float(c), float(r));
    }
    auto vert = [columns](int c, int r) { return r * (columns + 1) + c; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (skip(c, r))
                continue;
            WalkBoxes::Quad* quad = boxes.mQuads.AddElement();
            quad->mVerts = SArray<int, 4>{{vert(c, r), vert(c + 1, r), vert(c, r + 1), vert(c + 1, r + 1)}};
        }
    }
    EXPECT_TRUE(boxes.ConvertQuads());
    return boxes;
}

inline WalkBoxes MakeGrid(int columns, int rows) {
    return MakeGrid(columns, rows, [](int, int) { return false; });
}

}  // namespace walktest
