#pragma once
// The walk boxes' path search (WalkBoxes::FindPath): the crossings of
// WalkBoxes::FindPathRevisiting, made and taken off the open set in the same order, with the
// same points, costs, ties, visited marks and nearest-reachable fallback, in flat buffers.
//
// Elements live in one array linked by index; the open set is a binary heap over their totals
// (travelled plus remaining distance) beside a hash set of the queued totals, which refuses a
// total already queued as the revisiting search's ordered set does. Portals are worked out
// once per edge and query. The buffers are kept per thread for the next query (those grown
// past a modest size are given back), so a short query allocates only the path it fills.
//
// Nothing is left out: the search enters a triangle again from every crossing reaching it
// before the triangle is left, as the revisiting one does. A search that settles each
// triangle once, or one that drops a crossing reaching a point of an edge already reached at
// no smaller cost, gives other paths on grids: crossing points depend on the route, and the
// crossings a refused equal total leaves out are not the same.
#include <cstdint>
#include <vector>

#include "core/math/vectors/Vector3.h"

class WalkBoxes;
class WalkPath;

class WalkBoxesPathFinder {
public:
    // The search from start (in startTri) to goal (in goalTri), the ends already on the walk
    // boxes and the triangles different; fills `path` as WalkBoxes::FindPath does.
    static bool Search(WalkBoxes& boxes, const Vector3& start, const Vector3& goal, int32_t startTri,
                       int32_t goalTri, float radius, WalkPath& path, bool retry);

private:
    struct Buffers;
    static Buffers& GetThreadBuffers();

    WalkBoxesPathFinder(WalkBoxes& boxes, Buffers& buffers) : mBoxes(boxes), mBuffers(buffers) {}
    // True with the path when the goal was reached; else false with the fallback triangle (-1
    // none).
    bool Run(const Vector3& start, const Vector3& goal, int32_t startTri, int32_t goalTri, float radius,
             WalkPath& path, int32_t* pFallbackTri);
    void Reset(int32_t triCount);
    // Makes and queues the crossing of edge `edge` of `fromTri` nearest the line from-goal.
    void Push(int32_t parent, int32_t fromTri, int32_t toTri, int edge, float radius, const Vector3& from,
              const Vector3& goal, float cost);
    // False when the total is queued already; else records it.
    bool InsertTotal(uint32_t bits);
    void EraseTotal(uint32_t bits);
    void GrowTotals();
    const Vector3* GetPortal(int32_t tri, int edge, float radius);

    WalkBoxes& mBoxes;
    Buffers& mBuffers;
};
