// Path search over walk boxes: best first over the crossing points of shared edges, then the
// route is straightened on flat ground by a line-of-sight test through the crossed edges.
#include <cmath>
#include <deque>

#include "containers/Set.h"
#include "core/math/shapes/Geometry.h"
#include "scene/walk/PathSegment.h"
#include "scene/walk/WalkBoxes.h"
#include "scene/walk/WalkBoxesPathFinder.h"
#include "scene/walk/WalkBoxesSearchElement.h"
#include "scene/walk/WalkPath.h"

// The open set, and every element the search made (freed together when it ends).
struct SearchElementOpenSet {
    // Ordered by the element's total, so begin() is the next crossing to expand. It holds pointers
    // into mCreated.
    Set<SearchElement*, SearchElement::Compare> mOpen;
    // A deque, because emplace_back leaves existing elements where they are. The pointers in mOpen
    // and the mpParent links would dangle if the storage moved as it grew. An element refused for
    // an equal total stays here unqueued.
    std::deque<SearchElement> mCreated;

    SearchElement* Create() { return &mCreated.emplace_back(); }
};

namespace {

constexpr float kFlatSlope = 0.009999f;
constexpr float kLineEpsilon = 1e-6f;

float HorizontalDistance(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, 0.0f, a.z - b.z).Length(); }

}  // namespace

// Edge k runs from vertex k to vertex (k + 1) % 3, so edge 2 closes the triangle back to vertex 0.
// Both ends move inwards by the radius: an edge of length 4 with radius 1 leaves the stretch from
// 1 to 3.
void WalkBoxes::GetEdgePortal(int32_t tri, int edge, float radius, Vector3* pStart, Vector3* pEnd) const {
    const Vector3 start = GetVertPos(tri, edge);
    const Vector3 end = GetVertPos(tri, (edge + 1) % 3);
    Vector3 u = end - start;
    const float lengthSquared = u.LengthSquared();
    // A nearly zero edge is left unnormalised, which avoids dividing by zero and keeps the shift
    // below negligible.
    if (lengthSquared >= kNormalizeMinLengthSquared)
        u *= 1.0f / std::sqrt(lengthSquared);
    *pStart = start + u * radius;
    *pEnd = end - u * radius;
}

// Takes the point of the inset edge closest to the segment a-b, so a route bends only as far as
// the edge forces it to.
Vector3 WalkBoxes::GetEdgeCrossing(int32_t tri, int edge, float radius, const Vector3& a, const Vector3& b) const {
    Vector3 portalStart, portalEnd, crossing;
    GetEdgePortal(tri, edge, radius, &portalStart, &portalEnd);
    ClosestPointsOfSegments(portalStart, portalEnd, a, b, &crossing, nullptr);
    return crossing;
}

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& goal, float radius, WalkPath& path, bool retry) {
    return FindPathBy(false, start, goal, radius, path, retry);
}

bool WalkBoxes::FindPathRevisiting(const Vector3& start, const Vector3& goal, float radius, WalkPath& path) {
    return FindPathBy(true, start, goal, radius, path, false);
}

// Both searches share this preparation: old results are cleared, the ends are put on the walk
// boxes, and the one-triangle case is answered without a search. When an end finds no triangle,
// the path keeps the requested ends but has no segments.
bool WalkBoxes::FindPathBy(bool revisiting, const Vector3& start, const Vector3& goal, float radius, WalkPath& path,
                           bool retry) {
    path.Clear();
    // The visited marks live in the triangles themselves, so those of the previous search would
    // close triangles to this one.
    for (Tri& tri : mTris)
        tri.mFlags.Clear(kTriVisited);
    path.SetRequestedEnds(start, goal);

    Vector3 s = start;
    int32_t startTri = FindTri(s);
    if (startTri < 0) {
        // The result is not needed: even when no floor lies under the point, s receives the
        // nearest position found. The second FindTri decides whether it is usable.
        GetPosOnWalkBoxes(start, radius, &s, false, -1.0f);
        startTri = FindTri(s);
    }
    Vector3 g = goal;
    int32_t goalTri = FindTri(g);
    if (goalTri < 0) {
        GetPosOnWalkBoxes(goal, radius, &g, false, -1.0f);
        goalTri = FindTri(g);
    }
    if (startTri < 0 || goalTri < 0)
        return false;
    path.SetEnds(s, g);

    // A triangle is convex, so the straight line between two of its points stays inside and no
    // edge has to be crossed.
    if (startTri == goalTri) {
        PathSegment* segment = new PathSegment();
        segment->SetStart(s);
        segment->SetEnd(g);
        segment->SetTri(startTri);
        path.AddSegmentFront(segment);
        return true;
    }

    if (!revisiting) {
        const bool found = WalkBoxesPathFinder::Search(*this, s, g, startTri, goalTri, radius, path, retry);
        if (!retry)
            path.SetRequestedEnds(start, goal);
        return found;
    }
    SearchElementOpenSet open;
    const Tri& first = mTris[startTri];
    for (int i = 0; i < 3; ++i) {
        const Edge& edge = first.mEdgeInfo[i];
        if ((edge.mEdgeFlags & kEdgeShared) == 0 || mTris[edge.mEdgeDest].IsExcluded())
            continue;
        SearchElement* element = open.Create();
        element->mFromTri = startTri;
        // The start triangle rather than the neighbour: if no later crossing comes as near to the
        // goal, the fallback is the start triangle itself. SearchPath reads the triangle entered
        // from the edge instead.
        element->mToTri = startTri;
        element->mEdge = i;
        element->mCrossing = GetEdgeCrossing(startTri, i, radius, s, g);
        element->mCost = (s - element->mCrossing).Length();
        element->mRemaining = (element->mCrossing - g).Length();
        // A crossing 3 from s and 5 from g has total 8; a second one of exactly 8 is refused by
        // the set.
        open.mOpen.insert(element);
    }
    const bool found = SearchPath(s, g, startTri, goalTri, radius, path, retry, open);
    if (!retry) {
        // A retry asked for the nearest reachable point; the path still records what the
        // caller asked for, so that it does not claim to reach an unreachable goal.
        path.SetRequestedEnds(start, goal);
    }
    return found;
}

// Expands the crossing with the smallest total until one leads into the goal triangle. If the set
// runs empty first, the search runs again towards the point of the fallback triangle nearest the
// goal; `retry` limits that to one repeat.
bool WalkBoxes::SearchPath(const Vector3& start, const Vector3& goal, int32_t, int32_t goalTri, float radius,
                           WalkPath& path, bool retry, SearchElementOpenSet& open) {
    float smallestRemaining = 9999999.0f;
    int32_t fallbackTri = -1;
    while (!open.mOpen.empty()) {
        SearchElement* element = *open.mOpen.begin();
        open.mOpen.erase(open.mOpen.begin());
        // Marked when a crossing is taken off, not when it is queued, so several routes into one
        // triangle can wait in the set together. The mark also keeps the neighbours from stepping
        // back into the triangle just left.
        mTris[element->mFromTri].mFlags.Set(kTriVisited);
        if (element->mRemaining < smallestRemaining)
            smallestRemaining = element->mRemaining;
        // Compared after the update, so a tie moves the fallback to the later element: remaining
        // distances 5, 3, 4, 3 set it at the first, second and fourth.
        if (element->mRemaining == smallestRemaining)
            fallbackTri = element->mToTri;

        const int32_t entered = mTris[element->mFromTri].mEdgeInfo[element->mEdge].mEdgeDest;
        if (entered == goalTri) {
            BuildPathSegments(element, start, goal, 0.0f, path);
            return true;
        }
        const Tri& tri = mTris[entered];
        if (tri.IsExcluded())
            continue;
        for (int i = 0; i < 3; ++i) {
            const Edge& edge = tri.mEdgeInfo[i];
            if ((edge.mEdgeFlags & kEdgeShared) == 0 ||
                mTris[edge.mEdgeDest].mFlags.Test(kTriVisited | kTriDisabled | kTriDegenerate))
                continue;
            SearchElement* next = open.Create();
            next->mFromTri = entered;
            next->mToTri = edge.mEdgeDest;
            next->mEdge = i;
            next->mpParent = element;
            // Aimed from the previous crossing, not from the start, so the point depends on the
            // route taken here.
            next->mCrossing = GetEdgeCrossing(entered, i, radius, element->mCrossing, goal);
            next->mCost = element->mCost + (next->mCrossing - element->mCrossing).Length();
            next->mRemaining = (next->mCrossing - goal).Length();
            open.mOpen.insert(next);
        }
    }
    // No fallback exists when the start triangle had no usable edge and nothing was queued.
    if (fallbackTri < 0 || retry)
        return false;
    Vector3 target = goal;
    GetPosOnTri(fallbackTri, goal, radius, &target, false);
    // The set goes first, since it points into the deque. Neither is needed by the second search,
    // which makes its own.
    open.mOpen.clear();
    open.mCreated.clear();
    return FindPathBy(true, start, target, radius, path, true);
}

// Works backwards from the goal along the parent links. Each segment is put at the front, so the
// finished list runs from start to goal.
void WalkBoxes::BuildPathSegments(const SearchElement* final, const Vector3& start, const Vector3& goal,
                                  float radius, WalkPath& path) const {
    // Two crossings of the same shared vertex give a corner twice: the segment between them has
    // no length and is dropped, unless the path would be left without any segment. Its
    // triangle stays among the path's triangles: the route still passes through it, and a
    // script asking whether the path is blocked looks for it there.
    auto add = [&path](PathSegment* segment, bool moreToCome) {
        if ((moreToCome || path.GetSegmentCount() > 0) && (segment->GetEnd() - segment->GetStart()).Length() < kLineEpsilon) {
            path.AddWalkBoxTri(segment->GetTri());
            delete segment;
            return;
        }
        path.AddSegmentFront(segment);
    };
    Vector3 corner;
    PathSegment* segment = new PathSegment();
    segment->SetEnd(goal);
    segment->SetTri(final->mToTri);
    const SearchElement* next = FindNextCorner(goal, start, final, radius, &corner);
    segment->SetStart(corner);
    add(segment, next != nullptr);
    while (next != nullptr) {
        segment = new PathSegment();
        segment->SetEnd(next->mCrossing);
        segment->SetTri(next->mFromTri);
        // A copy is needed: FindNextCorner takes `from` by reference and writes the new corner
        // while still testing lines from the old one.
        const Vector3 from = corner;
        next = FindNextCorner(from, start, next, radius, &corner);
        segment->SetStart(corner);
        add(segment, next != nullptr);
    }
}

// Moves the corner back along the parent links for as long as the straight line from `from` passes
// the edges between. Returns the element whose crossing became the corner, or null when the
// segment reaches the start.
const SearchElement* WalkBoxes::FindNextCorner(const Vector3& from, const Vector3& start,
                                               const SearchElement* element, float radius, Vector3* pCorner) const {
    const SearchElement* candidate = element->mpParent;
    if (candidate == nullptr) {
        *pCorner = start;
        return nullptr;
    }
    *pCorner = candidate->mCrossing;
    const float h = HorizontalDistance(from, start);
    // With the two points above one another there is no slope to compute; the large value makes it
    // count as a ramp.
    const float slope = (h >= -kLineEpsilon && h <= kLineEpsilon) ? 999999.9f : (start.y - from.y) / h;
    if (std::fabs(slope) >= kFlatSlope)
        return candidate;  // on a ramp every crossing stays a corner

    bool tested = false;
    bool allThrough = true;
    while (candidate->mpParent != nullptr) {
        const SearchElement* parent = candidate->mpParent;
        tested = true;
        if (IsLineThroughPortals(from, parent->mCrossing, element, radius, parent) != 1) {
            allThrough = false;
            break;
        }
        candidate = parent;
        *pCorner = candidate->mCrossing;
    }
    // The start is tried only after the loop has reached the first crossing with every line clear.
    // If the candidate had no parent, nothing was tested and its crossing stays the corner.
    if (tested && allThrough && IsLineThroughPortals(from, start, element, radius, nullptr) == 1) {
        *pCorner = start;
        return nullptr;
    }
    return candidate;
}

// Seen from above: 1 when the line separates the ends of each portal from `first` up to but not
// including `stop`, 2 when one portal lies wholly to one side, 0 when there was no portal to test.
// Callers accept only 1.
int WalkBoxes::IsLineThroughPortals(const Vector3& from, const Vector3& to, const SearchElement* first, float radius,
                                    const SearchElement* stop) const {
    Vector3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float length = d.Length();
    if (length >= kLineEpsilon)
        d *= 1.0f / length;
    int portals = 0;
    for (const SearchElement* element = first; element != nullptr && element != stop; element = element->mpParent) {
        Vector3 ends[2];
        GetEdgePortal(element->mFromTri, element->mEdge, radius, &ends[0], &ends[1]);
        bool left[2];
        // The sign of the horizontal cross product gives the side. For d = (1, 0, 0) from the
        // origin, ends at z = 1 and z = -1 give true and false, so the line passes between them;
        // ends at z = 1 and z = 2 give true twice.
        for (int i = 0; i < 2; ++i)
            left[i] = d.x * (ends[i].z - from.z) - d.z * (ends[i].x - from.x) > 0.0f;
        if (left[0] == left[1])
            return 2;
        ++portals;
    }
    return portals > 0 ? 1 : 0;
}
