#pragma once
// The maze the walk-box benchmark searches (Engine/Benchmarks/WalkBoxesBenchmark.cpp), shared
// with the tests that hold the path search to the revisiting one on it: a grid of kMazeColumns
// unit cells by `rows` on the x-z plane, every 8th column a wall with one gap at a random row.
#include <random>

#include "scene/walk/WalkBoxes.h"

namespace walkmaze {

constexpr int kMazeColumns = 106;

inline WalkBoxes* BuildMaze(int rows) {
    WalkBoxes* boxes = new WalkBoxes();
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= kMazeColumns; ++c)
            boxes->mVerts.AddElement()->mPos = Vector3(float(c), 0.0f, float(r));
    }
    std::mt19937 random(7);
    auto vert = [](int c, int r) { return r * (kMazeColumns + 1) + c; };
    for (int c = 0; c < kMazeColumns; ++c) {
        const int gap = static_cast<int>(random() % rows);
        for (int r = 0; r < rows; ++r) {
            if (c % 8 == 7 && r != gap)
                continue;
            WalkBoxes::Tri* lower = boxes->mTris.AddElement();
            lower->mVerts = SArray<int, 3>{{vert(c, r), vert(c + 1, r), vert(c, r + 1)}};
            WalkBoxes::Tri* upper = boxes->mTris.AddElement();
            upper->mVerts = SArray<int, 3>{{vert(c + 1, r + 1), vert(c, r + 1), vert(c + 1, r)}};
        }
    }
    boxes->UpdateDerivedData();
    return boxes;
}

}  // namespace walkmaze
