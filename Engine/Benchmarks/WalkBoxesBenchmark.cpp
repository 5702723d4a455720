// Walk boxes: path queries between random points on a grid of about 10,000 triangles with
// walls (a maze of columns with one gap each), beside a plain A* over the same triangle
// adjacency with std::priority_queue (centroid to centroid, straight-line heuristic); then
// closest-point queries beside a scan of every triangle with ClosestPointOnTriangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "core/math/Geometry.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"

namespace {

// Times two pairs of walk-mesh queries on one shared maze that is built on first use and kept for
// the whole run. Each pair draws its points with the same seeds, so the engine call and its plain
// counterpart answer the same 64 queries. Meshes, points and centroids are prepared before the
// timed loops, and one iteration runs the whole batch.
constexpr int kColumns = 106;
constexpr int kRows = 50;
constexpr int kQueries = 64;

// Cells of every 8th column are walls, except one gap per wall.
WalkBoxes* BuildMaze() {
    // The walls are missing cells, not marked triangles. Columns 7, 15, ... 103 make 13 walls of
    // 49 absent cells each, so 5,300 - 637 = 4,663 cells remain, or 9,326 triangles.
    WalkBoxes* boxes = new WalkBoxes();
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c)
            boxes->mVerts.AddElement()->mPos = Vector3(float(c), 0.0f, float(r));
    }
    std::mt19937 random(7);
    // Must match the order in which the vertices were added: row by row, 107 to a row. For
    // example, vert(1, 1) is 108.
    auto vert = [](int c, int r) { return r * (kColumns + 1) + c; };
    for (int c = 0; c < kColumns; ++c) {
        // Drawn for every column, wall or not, so changing the wall spacing leaves each column's
        // gap row where it was.
        const int gap = static_cast<int>(random() % kRows);
        for (int r = 0; r < kRows; ++r) {
            if (c % 8 == 7 && r != gap)
                continue;
            WalkBoxes::Tri* lower = boxes->mTris.AddElement();
            // The two triangles of a cell share the diagonal from (c + 1, r) to (c, r + 1). Both
            // wind the same way, so they run along that diagonal in opposite directions.
            lower->mVerts = SArray<int, 3>{{vert(c, r), vert(c + 1, r), vert(c, r + 1)}};
            WalkBoxes::Tri* upper = boxes->mTris.AddElement();
            upper->mVerts = SArray<int, 3>{{vert(c + 1, r + 1), vert(c, r + 1), vert(c + 1, r)}};
        }
    }
    // Comes after the last triangle: the loops above set only positions and corner indices, while
    // the queries and AStar also use the edge information.
    boxes->UpdateDerivedData();
    return boxes;
}

WalkBoxes& Maze() {
    static WalkBoxes* sMaze = BuildMaze();
    return *sMaze;
}

// The same count, seed and margin give the same points, which is what makes the paired benchmarks
// comparable. With margin 0 the points stay within the grid's bounds but can land in a wall cell;
// with margin 5, x runs from -5 to 111 and z from -5 to 55.
std::vector<Vector3> RandomPoints(int count, unsigned seed, float margin) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-margin, kColumns + margin), z(-margin, kRows + margin);
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(x(random), 0.0f, z(random));
    return points;
}

Vector3 Centroid(const WalkBoxes& boxes, int tri) {
    return (boxes.GetVertPos(tri, 0) + boxes.GetVertPos(tri, 1) + boxes.GetVertPos(tri, 2)) * (1.0f / 3.0f);
}

// Plain A* over the triangle adjacency: the triangles from start to goal, empty when none.
std::vector<int> AStar(const WalkBoxes& boxes, const std::vector<Vector3>& centroids, int start, int goal) {
    const int count = boxes.mTris.GetSize();
    std::vector<float> cost(count, INFINITY);
    std::vector<int> parent(count, -1);
    std::vector<char> closed(count, 0);
    using Entry = std::pair<float, int>;
    // std::greater turns the queue into a min-heap on cost so far plus straight-line distance to
    // the goal; equal estimates fall back to the lower triangle index.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const Vector3 target = centroids[goal];
    cost[start] = 0.0f;
    open.push({(centroids[start] - target).Length(), start});
    while (!open.empty()) {
        const int tri = open.top().second;
        open.pop();
        // A triangle is pushed again whenever a cheaper way to it turns up, and its older entries
        // stay queued. The first pop closes it and the later ones are dropped here.
        if (closed[tri])
            continue;
        closed[tri] = 1;
        // Tested on the pop, not on the push: a queued goal may still be reached more cheaply. The
        // straight-line estimate never exceeds the remaining centroid distance, so the first pop
        // has the lowest cost.
        if (tri == goal) {
            std::vector<int> route;
            // The parent links lead backwards, so the route holds the goal first and the start
            // last. The start's parent stays -1, which ends the walk; when start and goal are
            // equal the route has one entry.
            for (int t = goal; t >= 0; t = parent[t])
                route.push_back(t);
            return route;
        }
        for (const WalkBoxes::Edge& edge : boxes.mTris[tri].mEdgeInfo) {
            const int next = edge.mEdgeDest;
            if (next < 0 || closed[next] || boxes.mTris[next].IsExcluded())
                continue;
            // Steps are measured between centroids. Crossing a cell's diagonal, for example, costs
            // sqrt(2) / 3, about 0.47.
            const float reached = cost[tri] + (centroids[next] - centroids[tri]).Length();
            if (reached < cost[next]) {
                cost[next] = reached;
                parent[next] = tri;
                open.push({reached + (centroids[next] - target).Length(), next});
            }
        }
    }
    return {};
}

void BM_WalkBoxesFindPath(benchmark::State& state) {
    WalkBoxes& boxes = Maze();
    const std::vector<Vector3> starts = RandomPoints(kQueries, 1, 0.0f);
    const std::vector<Vector3> goals = RandomPoints(kQueries, 2, 0.0f);
    WalkPath path;
    size_t segments = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            benchmark::DoNotOptimize(boxes.FindPath(starts[i], goals[i], 0.1f, path));
            // The one path object is reused by every query, so the count is read right after each
            // call. The sum spans all iterations and is averaged per query below.
            segments += path.GetSegmentCount();
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
    state.counters["triangles"] = boxes.mTris.GetSize();
    state.counters["segments/query"] = double(segments) / double(state.iterations() * kQueries);
}

void BM_PlainAStarOverTriangles(benchmark::State& state) {
    WalkBoxes& boxes = Maze();
    const std::vector<Vector3> starts = RandomPoints(kQueries, 1, 0.0f);
    const std::vector<Vector3> goals = RandomPoints(kQueries, 2, 0.0f);
    std::vector<Vector3> centroids;
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        centroids.push_back(Centroid(boxes, t));
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            // Both sides locate their triangles the same way.
            Vector3 start = starts[i], goal = goals[i];
            int startTri = boxes.FindTri(start);
            // A point in a wall cell has no triangle, which on average concerns about 12% of the
            // grid's area (637 of 5,300 cells). It is moved onto the mesh and looked up again;
            // this work is part of the timed loop.
            if (startTri < 0) {
                boxes.GetPosOnWalkBoxes(starts[i], 0.1f, &start, false, -1.0f);
                startTri = boxes.FindTri(start);
            }
            int goalTri = boxes.FindTri(goal);
            if (goalTri < 0) {
                boxes.GetPosOnWalkBoxes(goals[i], 0.1f, &goal, false, -1.0f);
                goalTri = boxes.FindTri(goal);
            }
            // AStar indexes its arrays with both triangles unchecked, so a negative index must not
            // reach it.
            if (startTri >= 0 && goalTri >= 0)
                benchmark::DoNotOptimize(AStar(boxes, centroids, startTri, goalTri));
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_WalkBoxesClosestPoint(benchmark::State& state) {
    WalkBoxes& boxes = Maze();
    // The margin of 5 puts about a quarter of the points outside the grid, where the closest point
    // lies on the mesh's border.
    const std::vector<Vector3> points = RandomPoints(kQueries, 3, 5.0f);
    Vector3 out;
    for (auto _ : state) {
        for (const Vector3& p : points) {
            benchmark::DoNotOptimize(boxes.GetPosOnWalkBoxes(p, 0.0f, &out, false, -1.0f));
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_ScanOfClosestPointOnTriangle(benchmark::State& state) {
    WalkBoxes& boxes = Maze();
    const std::vector<Vector3> points = RandomPoints(kQueries, 3, 5.0f);
    for (auto _ : state) {
        for (const Vector3& p : points) {
            Vector3 best;
            float bestDistance = INFINITY;
            for (int t = 0; t < boxes.mTris.GetSize(); ++t) {
                const Vector3 q =
                    ClosestPointOnTriangle(p, boxes.GetVertPos(t, 0), boxes.GetVertPos(t, 1), boxes.GetVertPos(t, 2));
                // Squared distances rank the triangles just as distances do, without a square root
                // for each one. The strict comparison keeps the first triangle on a tie.
                const float distance = (q - p).LengthSquared();
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = q;
                }
            }
            benchmark::DoNotOptimize(best);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

}  // namespace

// The reported milliseconds cover a batch of 64 queries; the items rate is the per-query figure.
BENCHMARK(BM_WalkBoxesFindPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAStarOverTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBoxesClosestPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOfClosestPointOnTriangle)->Unit(benchmark::kMillisecond);
