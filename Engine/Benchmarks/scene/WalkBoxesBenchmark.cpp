// Walk boxes: path queries between random points on grids of about 5,000 and 10,000
// triangles (argument: rows) with walls (a maze of columns with one gap each), beside a plain
// A* over the same triangle adjacency with std::priority_queue (centroid to centroid,
// straight-line heuristic), and beside the search in its first form (the figures before the
// search moved to flat buffers); the set-up checks that FindPath and the plain A* find a way
// for the same queries. Then closest-point queries beside a scan of every triangle with
// ClosestPointOnTriangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <vector>

#include "core/math/shapes/Geometry.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkPath.h"
#include "scene/walk/WalkBoxesMaze.h"

namespace {

constexpr int kColumns = walkmaze::kMazeColumns;
constexpr int kRows = 50;  // the largest maze; rows are the benchmarks' argument
constexpr int kQueries = 64;

using walkmaze::BuildMaze;

WalkBoxes& Maze(int rows = kRows) {
    static WalkBoxes* sMazes[kRows + 1] = {};
    WalkBoxes*& maze = sMazes[rows];
    if (maze == nullptr)
        maze = BuildMaze(rows);
    return *maze;
}

std::vector<Vector3> RandomPoints(int count, unsigned seed, float margin, int rows = kRows) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-margin, kColumns + margin), z(-margin, rows + margin);
    std::vector<Vector3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(x(random), 0.0f, z(random));
    return points;
}

Vector3 Centroid(const WalkBoxes& boxes, int tri) {
    return (boxes.GetVertPos(tri, 0) + boxes.GetVertPos(tri, 1) + boxes.GetVertPos(tri, 2)) * (1.0f / 3.0f);
}

std::vector<Vector3> Centroids(const WalkBoxes& boxes) {
    std::vector<Vector3> centroids;
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        centroids.push_back(Centroid(boxes, t));
    return centroids;
}

// Plain A* over the triangle adjacency: the triangles from start to goal, empty when none.
std::vector<int> AStar(const WalkBoxes& boxes, const std::vector<Vector3>& centroids, int start, int goal) {
    const int count = boxes.mTris.GetSize();
    std::vector<float> cost(count, INFINITY);
    std::vector<int> parent(count, -1);
    std::vector<char> closed(count, 0);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const Vector3 target = centroids[goal];
    cost[start] = 0.0f;
    open.push({(centroids[start] - target).Length(), start});
    while (!open.empty()) {
        const int tri = open.top().second;
        open.pop();
        if (closed[tri])
            continue;
        closed[tri] = 1;
        if (tri == goal) {
            std::vector<int> route;
            for (int t = goal; t >= 0; t = parent[t])
                route.push_back(t);
            return route;
        }
        for (const WalkBoxes::Edge& edge : boxes.mTris[tri].mEdgeInfo) {
            const int next = edge.mEdgeDest;
            if (next < 0 || closed[next] || boxes.mTris[next].IsExcluded())
                continue;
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

// The start and goal triangles of a query as both sides locate them (a point off the walk
// boxes moves onto them first); -1 when none.
int LocateTri(WalkBoxes& boxes, Vector3 point) {
    int tri = boxes.FindTri(point);
    if (tri < 0) {
        boxes.GetPosOnWalkBoxes(Vector3(point), 0.1f, &point, false, -1.0f);
        tri = boxes.FindTri(point);
    }
    return tri;
}

void BM_WalkBoxesFindPath(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    WalkBoxes& boxes = Maze(rows);
    const std::vector<Vector3> starts = RandomPoints(kQueries, 1, 0.0f, rows);
    const std::vector<Vector3> goals = RandomPoints(kQueries, 2, 0.0f, rows);
    // The search kept as it is against the plain one: both must find a way for the same queries.
    const std::vector<Vector3> centroids = Centroids(boxes);
    WalkPath path;
    for (int i = 0; i < kQueries; ++i) {
        const int a = LocateTri(boxes, starts[i]), b = LocateTri(boxes, goals[i]);
        const bool plain = a >= 0 && b >= 0 && !AStar(boxes, centroids, a, b).empty();
        if (boxes.FindPath(starts[i], goals[i], 0.1f, path) != plain) {
            state.SkipWithError("the searches disagree on a query");
            return;
        }
    }
    size_t segments = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            benchmark::DoNotOptimize(boxes.FindPath(starts[i], goals[i], 0.1f, path));
            segments += path.GetSegmentCount();
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
    state.counters["triangles"] = boxes.mTris.GetSize();
    state.counters["segments/query"] = double(segments) / double(state.iterations() * kQueries);
}

// The same queries by the search in its first form (an ordered set of elements made one by
// one), which FindPath is held to in the tests.
void BM_WalkBoxesFindPathRevisiting(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    WalkBoxes& boxes = Maze(rows);
    const std::vector<Vector3> starts = RandomPoints(kQueries, 1, 0.0f, rows);
    const std::vector<Vector3> goals = RandomPoints(kQueries, 2, 0.0f, rows);
    WalkPath path;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(boxes.FindPathRevisiting(starts[i], goals[i], 0.1f, path));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_PlainAStarOverTriangles(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    WalkBoxes& boxes = Maze(rows);
    const std::vector<Vector3> starts = RandomPoints(kQueries, 1, 0.0f, rows);
    const std::vector<Vector3> goals = RandomPoints(kQueries, 2, 0.0f, rows);
    const std::vector<Vector3> centroids = Centroids(boxes);
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            // Both sides locate their triangles the same way.
            const int startTri = LocateTri(boxes, starts[i]);
            const int goalTri = LocateTri(boxes, goals[i]);
            if (startTri >= 0 && goalTri >= 0)
                benchmark::DoNotOptimize(AStar(boxes, centroids, startTri, goalTri));
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_WalkBoxesClosestPoint(benchmark::State& state) {
    WalkBoxes& boxes = Maze();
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

BENCHMARK(BM_WalkBoxesFindPath)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBoxesFindPathRevisiting)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAStarOverTriangles)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBoxesClosestPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOfClosestPointOnTriangle)->Unit(benchmark::kMillisecond);
