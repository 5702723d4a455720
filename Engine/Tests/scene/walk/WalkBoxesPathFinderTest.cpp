// The path search in flat buffers (WalkBoxes::FindPath) against the one kept in its first
// form (WalkBoxes::FindPathRevisiting): the same segments, bit for bit, the same ends and the
// same visited marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "scene/walk/WalkBoxesMaze.h"
#include "scene/walk/WalkBoxesTestSupport.h"
#include "scene/walk/WalkPath.h"

namespace walk_boxes_path_finder_test {

using walktest::MakeGrid;

namespace {

struct Outcome {
    bool mFound = false;
    std::vector<Vector3> mPoints;  // path start and end, requested ends, then each segment's ends
    std::vector<int32_t> mTris;    // each segment's triangle, then the visited triangles
};

bool SameBits(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

Outcome Run(WalkBoxes& boxes, bool revisiting, const Vector3& start, const Vector3& goal, float radius) {
    WalkPath path;
    Outcome outcome;
    outcome.mFound = revisiting ? boxes.FindPathRevisiting(start, goal, radius, path)
                                : boxes.FindPath(start, goal, radius, path);
    outcome.mPoints = {path.mPathStart, path.mPathEnd, path.mRequestedStart, path.mRequestedEnd};
    for (PathBase* segment = path.GetHead(); segment != nullptr; segment = segment->mpNext) {
        outcome.mPoints.push_back(segment->GetStart());
        outcome.mPoints.push_back(segment->GetEnd());
        outcome.mTris.push_back(static_cast<PathSegment*>(segment)->GetTri());
    }
    outcome.mTris.push_back(-1);
    for (int32_t t = 0; t < boxes.mTris.GetSize(); ++t) {
        if (boxes.mTris[t].mFlags.Test(WalkBoxes::kTriVisited))
            outcome.mTris.push_back(t);
    }
    return outcome;
}

// Runs both searches; true when they agree (the first difference is reported).
bool Agree(WalkBoxes& boxes, const Vector3& start, const Vector3& goal, float radius) {
    const Outcome flat = Run(boxes, false, start, goal, radius);
    const Outcome revisiting = Run(boxes, true, start, goal, radius);
    bool same = flat.mFound == revisiting.mFound && flat.mTris == revisiting.mTris &&
                flat.mPoints.size() == revisiting.mPoints.size();
    for (size_t i = 0; same && i < flat.mPoints.size(); ++i)
        same = SameBits(flat.mPoints[i], revisiting.mPoints[i]);
    EXPECT_TRUE(same) << "from (" << start.x << ", " << start.z << ") to (" << goal.x << ", " << goal.z
                      << ") radius " << radius;
    return same;
}

}  // namespace

TEST(WalkBoxesPathFinder, AgreesOnTheHandBuiltCases) {
    // The cases of the path-search tests, and a few more through walls and holes.
    struct Case {
        const char* mName;
        WalkBoxes (*mMake)();
        Vector3 mStart, mGoal;
        float mRadius;
    };
    auto square = [] { return MakeGrid(1, 1); };
    auto strip = [] { return MakeGrid(4, 1); };
    auto ramp = [] { return MakeGrid(4, 2, [](int, int) { return false; }, 0.0f, 0.1f); };
    auto hole = [] { return MakeGrid(3, 3, [](int c, int r) { return c == 1 && r == 1; }); };
    auto cutStrip = [] {
        WalkBoxes boxes = MakeGrid(4, 1);
        boxes.mTris[6].mFlags.Set(WalkBoxes::kTriDisabled);
        boxes.mTris[7].mFlags.Set(WalkBoxes::kTriDisabled);
        return boxes;
    };
    auto island = [] {
        WalkBoxes boxes = MakeGrid(2, 1);
        boxes.AddTri({3, 0, 0}, {4, 0, 0}, {3, 0, 1}, true);
        return boxes;
    };
    auto disabledStart = [] {
        WalkBoxes boxes = MakeGrid(2, 1);
        boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
        return boxes;
    };
    auto comb = [] { return MakeGrid(9, 6, [](int c, int r) { return c % 2 == 1 && (c % 4 == 1 ? r > 0 : r < 5); }); };
    const Case cases[] = {
        {"same triangle", +square, {0.1f, 0, 0.2f}, {0.3f, 0, 0.4f}, 0.0f},
        {"neighbours", +square, {0.2f, 0, 0.2f}, {0.8f, 0, 0.8f}, 0.0f},
        {"start off the boxes", +square, {-1, 0, 0.5f}, {0.8f, 0, 0.8f}, 0.0f},
        {"strip", +strip, {0.3f, 0, 0.5f}, {3.5f, 0, 0.5f}, 0.0f},
        {"ramp", +ramp, {0.3f, 0.03f, 0.5f}, {3.5f, 0.35f, 0.5f}, 0.0f},
        {"ramp through a vertex", +ramp, {0.5f, 0.05f, 0.5f}, {3.5f, 0.35f, 1.5f}, 0.0f},
        {"around a hole", +hole, {0.4f, 0, 1.5f}, {2.6f, 0, 1.5f}, 0.0f},
        {"around a hole, radius", +hole, {0.4f, 0, 1.5f}, {2.6f, 0, 1.5f}, 0.1f},
        {"hole, corner to corner", +hole, {0.1f, 0, 0.1f}, {2.9f, 0, 2.9f}, 0.05f},
        {"unreachable goal", +cutStrip, {0.5f, 0, 0.4f}, {3.5f, 0, 0.5f}, 0.0f},
        {"island goal", +island, {0.5f, 0, 0.4f}, {3.2f, 0, 0.5f}, 0.0f},
        {"island start", +island, {3.2f, 0, 0.5f}, {0.5f, 0, 0.4f}, 0.0f},
        {"disabled start", +disabledStart, {0.2f, 0, 0.2f}, {1.8f, 0, 0.8f}, 0.0f},
        {"comb", +comb, {0.5f, 0, 0.5f}, {8.5f, 0, 5.5f}, 0.1f},
        {"comb, goal outside", +comb, {8.5f, 0, 0.5f}, {-3.0f, 0, 9.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        WalkBoxes boxes = c.mMake();
        Agree(boxes, c.mStart, c.mGoal, c.mRadius);
    }
}

TEST(WalkBoxesPathFinder, AgreesOnRandomQueriesOverAMaze) {
    // A maze built as the benchmark's, of 9 rows (about 1,700 triangles; each search costs about
    // a third of one over the benchmark's 25). The revisiting search is slow where a wall lies
    // between the ends, so most queries stay within a few cells (some through a wall's gap); one
    // in 150 crosses the maze.
    constexpr int kRows = 9;
    std::unique_ptr<WalkBoxes> maze(walkmaze::BuildMaze(kRows));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-1.0f, walkmaze::kMazeColumns + 1.0f), z(-1.0f, kRows + 1.0f);
    std::uniform_real_distribution<float> near(-3.0f, 3.0f);
    const float radii[] = {0.0f, 0.1f, 0.3f};
    int disagreements = 0;
    for (int i = 0; i < 300 && disagreements < 5; ++i) {
        const bool across = i % 150 == 149;
        const Vector3 start(x(random), 0.0f, z(random));
        Vector3 goal = across ? Vector3(x(random), 0.0f, z(random))
                              : Vector3(start.x + near(random), 0.0f, start.z + near(random));
        if (!across && i % 40 != 0) {
            // Most stay between two walls (columns 8k - 1 are walls but for their gap).
            const float band = 8.0f * std::floor((start.x + 1.0f) / 8.0f) - 1.0f;
            goal.x = std::clamp(goal.x, band + 1.0f, band + 8.0f);
        }
        if (!Agree(*maze, start, goal, radii[i % 3]))
            ++disagreements;
    }
}

}  // namespace walk_boxes_path_finder_test
