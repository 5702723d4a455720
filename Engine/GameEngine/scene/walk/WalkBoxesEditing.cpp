// Editing walk boxes in an authoring tool: removing and merging, selection, picking with a
// ray, and moving the selected vertices.
#include <iterator>
#include <vector>

#include "core/console/ErrorMacros.h"
#include "core/math/shapes/Geometry.h"
#include "scene/walk/WalkBoxes.h"

namespace {

// World-space distance within which a vertex counts as hit. The test is strict, so a vertex
// exactly 0.5 from the ray is missed.
constexpr float kPickVertRadius = 0.5f;
// Starting best distance in PickVert, and therefore what the caller reads through pDistance when
// no vertex is hit. It must stay above kPickVertRadius, or vertices inside the radius would be
// turned down.
constexpr float kPickVertNone = 111111110.0f;
// Plays the same part in PickTri, where no radius applies: a triangle whose centroid lies this far
// from the ray or farther can't be picked.
constexpr float kPickTriNone = 10000000.0f;
constexpr float kPickEdgeRadius = 0.5f;
constexpr float kPickEdgeRayLength = 1000.0f;
constexpr float kSnapDistance = 0.05f;
// Compared with a squared length, so vertices closer than 1e-6 count as one.
constexpr float kCoincidentSquared = 1e-12f;
constexpr float kCentroidWeight = 0.33333334f;

float DistanceToRay(const Vector3& origin, const Vector3& direction, const Vector3& p) {
    return (ClosestPointOnRay(origin, direction, p) - p).Length();
}

}  // namespace

// ---- Removing and merging -------------------------------------------------------------------

void WalkBoxes::RemoveTri(int32_t tri) {
    KV_FAIL_COND_MSG(tri < 0 || tri >= mTris.GetSize(), "Walk boxes '%s': no triangle %d to remove (of %d)",
                     mName.c_str(), tri, mTris.GetSize());
    mTris.RemoveElement(tri);
    // Quad buddies are indices too: the removed one's partner loses its buddy, later ones move
    // down with their triangles.
    for (Tri& other : mTris) {
        // Removing triangle 3 turns buddy 3 into -1 and buddy 5 into 4, while buddy 1 stays.
        if (other.mQuadBuddy == tri)
            other.mQuadBuddy = -1;
        else if (other.mQuadBuddy > tri)
            --other.mQuadBuddy;
    }
    DropUnusedVerts();
    // Runs even when no vertex was dropped, because the triangle list has changed in any case.
    UpdateDerivedData();
}

void WalkBoxes::RemoveUnusedVerts() {
    if (DropUnusedVerts() > 0)
        UpdateDerivedData();
}

// Packs the used vertices to the front in their old order and returns how many went. Derived data
// is left to the caller. With five vertices of which 1 and 3 are unused, newIndex becomes 0, -1,
// 1, -1, 2, the array is cut to three and 2 is returned.
int32_t WalkBoxes::DropUnusedVerts() {
    const int32_t vertCount = mVerts.GetSize();
    // Quads not yet split still name their vertices: those count as used.
    std::vector<bool> used(static_cast<size_t>(vertCount), false);
    // Indices are used unchecked here, so every triangle and quad must name vertices that exist.
    for (const Tri& tri : mTris) {
        for (int index : tri.mVerts)
            used[index] = true;
    }
    for (const Quad& quad : mQuads) {
        for (int index : quad.mVerts)
            used[index] = true;
    }
    std::vector<int32_t> newIndex(static_cast<size_t>(vertCount), -1);
    int32_t kept = 0;
    for (int32_t v = 0; v < vertCount; ++v) {
        if (!used[v])
            continue;
        newIndex[v] = kept;
        // kept never exceeds v, so a vertex is copied down only over a slot that has already been
        // read.
        if (kept != v)
            mVerts[kept] = mVerts[v];
        ++kept;
    }
    // Nothing was dropped, so every new index equals the old one and the rewriting below can be
    // skipped.
    if (kept == vertCount)
        return 0;
    mVerts.Truncate(kept);
    for (Tri& tri : mTris) {
        for (int& index : tri.mVerts)
            index = newIndex[index];
    }
    for (Quad& quad : mQuads) {
        for (int& index : quad.mVerts)
            index = newIndex[index];
    }
    return vertCount - kept;
}

// Rewrites indices for a vertex about to leave mVerts. With removed 5 and replacement 2, index 5
// becomes 2, 7 becomes 6 and 4 stays. The replacement is stored as given, so it must be lower than
// the removed index, or it would be one too high after the removal.
void WalkBoxes::RenumberVertsAfterRemoval(int32_t removed, int32_t replacement) {
    auto renumber = [removed, replacement](int& index) {
        if (index == removed)
            index = replacement;
        else if (index > removed)
            --index;
    };
    for (Tri& tri : mTris) {
        for (int& index : tri.mVerts)
            renumber(index);
    }
    for (Quad& quad : mQuads) {
        for (int& index : quad.mVerts)
            renumber(index);
    }
}

// Folds each later vertex into the earliest one it coincides with, and returns the number of
// vertices left, not the number merged.
int32_t WalkBoxes::MergeCoincidentVerts() {
    bool merged = false;
    // Removing k moves no vertex, so the pairs before (j, k) still do not match and the scan
    // can go on from j instead of from the start.
    for (int32_t j = 0; j < mVerts.GetSize(); ++j) {
        // k advances only when nothing is removed: after a removal the next vertex has slid into
        // slot k and has yet to be compared.
        for (int32_t k = j + 1; k < mVerts.GetSize();) {
            if ((mVerts[k].mPos - mVerts[j].mPos).LengthSquared() >= kCoincidentSquared) {
                ++k;
                continue;
            }
            RenumberVertsAfterRemoval(k, j);
            mVerts.RemoveElement(k);
            merged = true;
        }
    }
    if (merged)
        UpdateDerivedData();
    return mVerts.GetSize();
}

// Gives each triangle around a selected vertex a vertex of its own. With three users, the first in
// the set keeps the vertex and the other two get copies at the same position.
void WalkBoxes::SplitSelectedVerts() {
    bool split = false;
    // Fixed before the loop, so the copies appended below are not themselves visited.
    const int32_t vertCount = mVerts.GetSize();
    for (int32_t v = 0; v < vertCount; ++v) {
        if (!IsVertSelected(v))
            continue;
        const Set<int> users = GetTrisUsingVert(v);
        // A vertex with one user or none has nothing to be parted from, and isn't marked as
        // detached either.
        if (users.size() < 2)
            continue;
        // Both the original and its copies carry the flag: they lie on the same spot, and
        // SnapOffset would otherwise pull them straight back together.
        mVerts[v].mFlags.Set(kVertDetached);
        for (auto it = std::next(users.begin()); it != users.end(); ++it) {
            // Taken by value before the call, so that the argument doesn't point into the array
            // AddVert adds to.
            const Vector3 pos = mVerts[v].mPos;
            const int32_t copy = AddVert(pos, true);
            KV_FAIL_COND_MSG(copy < 0, "Walk boxes '%s': no memory to split vertex %d", mName.c_str(), v);
            mVerts[copy].mFlags.Set(kVertDetached);
            for (int& index : mTris[*it].mVerts) {
                if (index == v)
                    index = copy;
            }
            split = true;
        }
    }
    if (split)
        UpdateDerivedData();
}

// ---- Selection --------------------------------------------------------------------------------

void WalkBoxes::SelectQuadBuddy(const Tri& tri) {
    const int32_t buddy = tri.mQuadBuddy;
    if (buddy < 0)
        return;
    // The buddy comes from the file: a bad one is reported, not followed.
    KV_FAIL_COND_MSG(buddy >= mTris.GetSize(), "Walk boxes '%s': quad buddy %d of %d triangles", mName.c_str(), buddy,
                     mTris.GetSize());
    mTris[buddy].mFlags.Set(kTriSelected);
    for (int index : mTris[buddy].mVerts)
        mVerts[index].mFlags.Set(kVertSelected);
}

// A negative index selects nothing, so with clearOthers it serves to deselect all triangles.
// Clearing touches triangle flags only; vertex flags stay as they are.
void WalkBoxes::SelectTri(int32_t tri, bool clearOthers) {
    if (clearOthers) {
        for (Tri& other : mTris)
            other.mFlags.Clear(kTriSelected);
    }
    if (tri < 0)
        return;
    KV_FAIL_COND_MSG(tri >= mTris.GetSize(), "Walk boxes '%s': no triangle %d to select (of %d)", mName.c_str(), tri,
                     mTris.GetSize());
    mTris[tri].mFlags.Set(kTriSelected);
    SelectQuadBuddy(mTris[tri]);
}

// Only adds to the selection: a triangle already selected stays so even if its corners are not.
void WalkBoxes::SelectTrisFromVerts() {
    for (Tri& tri : mTris) {
        if (IsVertSelected(tri.mVerts[0]) && IsVertSelected(tri.mVerts[1]) && IsVertSelected(tri.mVerts[2])) {
            tri.mFlags.Set(kTriSelected);
            SelectQuadBuddy(tri);
        }
    }
}

// As with triangles, a negative index together with clearOthers empties the vertex selection.
void WalkBoxes::SelectVert(int32_t vert, bool clearOthers) {
    if (clearOthers) {
        for (Vert& other : mVerts)
            other.mFlags.Clear(kVertSelected);
    }
    if (vert < 0)
        return;
    KV_FAIL_COND_MSG(vert >= mVerts.GetSize(), "Walk boxes '%s': no vertex %d to select (of %d)", mName.c_str(), vert,
                     mVerts.GetSize());
    mVerts[vert].mFlags.Set(kVertSelected);
}

Set<int> WalkBoxes::GetSelectedTris() const {
    Set<int> selected;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        if (mTris[t].mFlags.Test(kTriSelected))
            selected.insert(t);
    }
    return selected;
}

Set<int> WalkBoxes::GetSelectedVerts() const {
    Set<int> selected;
    for (int32_t v = 0; v < mVerts.GetSize(); ++v) {
        if (IsVertSelected(v))
            selected.insert(v);
    }
    return selected;
}

// Goes by the triangles' flags, not the vertices' own, so a corner may be listed without being
// selected itself. A corner shared by two selected triangles appears once.
Set<int> WalkBoxes::GetSelectedTriVerts() const {
    Set<int> verts;
    for (const Tri& tri : mTris) {
        if (!tri.mFlags.Test(kTriSelected))
            continue;
        for (int index : tri.mVerts)
            verts.insert(index);
    }
    return verts;
}

Set<int> WalkBoxes::GetTrisUsingVert(int32_t vert) const {
    Set<int> users;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const SArray<int, 3>& v = mTris[t].mVerts;
        if (v[0] == vert || v[1] == vert || v[2] == vert)
            users.insert(t);
    }
    return users;
}

// ---- Picking ----------------------------------------------------------------------------------

int32_t WalkBoxes::PickVert(const Vector3& origin, const Vector3& direction, float* pDistance) const {
    int32_t best = -1;
    float bestDistance = kPickVertNone;
    for (int32_t v = 0; v < mVerts.GetSize(); ++v) {
        const float distance = DistanceToRay(origin, direction, mVerts[v].mPos);
        // Strictly smaller, so of two vertices equally far from the ray the lower index wins.
        if (distance < kPickVertRadius && distance < bestDistance) {
            best = v;
            bestDistance = distance;
        }
    }
    if (pDistance != nullptr)
        *pDistance = bestDistance;
    return best;
}

// Of all triangles the ray's line passes through, the one whose centroid lies closest to the ray
// wins, which need not be the one nearest the origin.
int32_t WalkBoxes::PickTri(const Vector3& origin, const Vector3& direction, float* pDistance) const {
    int32_t best = -1;
    float bestDistance = kPickTriNone;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        if (tri.mFlags.Test(kTriDisabled | kTriDegenerate | kTriNoPick) || tri.mNormal < 0 ||
            tri.mNormal >= mNormals.GetSize())
            continue;
        // Where the ray's line (either way along it) meets the triangle's plane.
        const Vector3 n = mNormals[tri.mNormal];
        const float along = Vector3::Dot(n, direction);
        // The ray runs parallel to the plane, and the division below would be by zero.
        if (along == 0.0f)
            continue;
        // Solves Dot(n, origin + direction * s - corner) = 0 for s. From (0,0,10) along (0,0,-1)
        // to a plane through (0,0,2) with normal (0,0,1), s is -8 / -1 = 8 and the hit is (0,0,2).
        const Vector3 hit = origin + direction * (Vector3::Dot(n, GetVertPos(t, 0) - origin) / along);
        if (!GetPosOnTri(t, hit, 0.0f, nullptr, false))
            continue;
        const Vector3 centroid = (GetVertPos(t, 0) + GetVertPos(t, 1) + GetVertPos(t, 2)) * kCentroidWeight;
        const float distance = DistanceToRay(origin, direction, centroid);
        if (distance < bestDistance) {
            best = t;
            bestDistance = distance;
        }
    }
    if (pDistance != nullptr)
        *pDistance = bestDistance;
    return best;
}

void WalkBoxes::FindPickedEdge(const Vector3& origin, const Vector3& direction, float* pDistance, int32_t* pTri,
                               int* pEdge) const {
    *pTri = -1;
    *pEdge = -1;
    // Starting at the radius makes it the limit as well: when no edge is hit, pDistance receives
    // 0.5 and the outputs stay -1.
    float bestDistance = kPickEdgeRadius;
    // The ray is treated as a segment, which reaches 1000 units only if direction has unit length;
    // a longer or shorter vector scales the reach.
    const Vector3 rayEnd = origin + direction * kPickEdgeRayLength;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            // The diagonal inside an authored quad is no border.
            if (tri.mQuadBuddy >= 0 && tri.mEdgeInfo[k].mEdgeDest == tri.mQuadBuddy)
                continue;
            Vector3 onEdge, onRay;
            // Edge k runs from corner k to the next one, so edge 2 joins corners 2 and 0.
            ClosestPointsOfSegments(GetVertPos(t, k), GetVertPos(t, (k + 1) % 3), origin, rayEnd, &onEdge, &onRay);
            const float distance = (onEdge - onRay).Length();
            if (distance < bestDistance) {
                bestDistance = distance;
                *pTri = t;
                *pEdge = k;
            }
        }
    }
    if (pDistance != nullptr)
        *pDistance = bestDistance;
}

int32_t WalkBoxes::PickBorderEdge(const Vector3& origin, const Vector3& direction, float* pDistance) const {
    int32_t tri;
    int edge;
    FindPickedEdge(origin, direction, pDistance, &tri, &edge);
    // Packs both numbers into one: edge 2 of triangle 5 gives 1282, from which 1282 / 256 = 5 and
    // 1282 % 256 = 2 are recovered.
    return tri < 0 ? -1 : edge + 256 * tri;
}

Set<int> WalkBoxes::PickBorderEdgeVerts(const Vector3& origin, const Vector3& direction, float* pDistance) const {
    int32_t tri;
    int edge;
    FindPickedEdge(origin, direction, pDistance, &tri, &edge);
    Set<int> verts;
    if (tri >= 0) {
        verts.insert(mTris[tri].mVerts[edge]);
        verts.insert(mTris[tri].mVerts[(edge + 1) % 3]);
    }
    return verts;
}

// ---- Moving -----------------------------------------------------------------------------------

void WalkBoxes::MoveSelectedVerts(const Vector3& offset) {
    for (Vert& vert : mVerts) {
        if (!vert.mFlags.Test(kVertSelected))
            continue;
        vert.mPos = vert.mPos + offset;
        // Once moved, a split vertex may snap to other vertices again.
        vert.mFlags.Clear(kVertDetached);
    }
    UpdateDerivedData();
}

// Adjusts the offset so that one selected vertex lands exactly on a target; the whole selection
// shares that offset. The first match wins, not the nearest, and vertices go before edges. Without
// a match the offset is untouched.
bool WalkBoxes::SnapOffset(Vector3* pOffset) const {
    // Onto a vertex that stays where it is (a selected one moves along). Split copies are
    // never snapped to vertices: they would join again what the split parted.
    for (int32_t v = 0; v < mVerts.GetSize(); ++v) {
        if (!IsVertSelected(v) || mVerts[v].mFlags.Test(kVertDetached))
            continue;
        const Vector3 moved = mVerts[v].mPos + *pOffset;
        for (int32_t w = 0; w < mVerts.GetSize(); ++w) {
            if (w == v || IsVertSelected(w))
                continue;
            // A vertex at x = 1 with offset 0.97 would reach 1.97; a fixed one at x = 2 is 0.03
            // away, so the offset becomes 1.
            if ((mVerts[w].mPos - moved).Length() < kSnapDistance) {
                *pOffset = mVerts[w].mPos - mVerts[v].mPos;
                return true;
            }
        }
    }
    // Onto a fixed edge of a triangle that does not use the vertex.
    for (int32_t v = 0; v < mVerts.GetSize(); ++v) {
        // Detached vertices are not passed over here: they may still snap to an edge.
        if (!IsVertSelected(v))
            continue;
        const Vector3 moved = mVerts[v].mPos + *pOffset;
        for (int32_t u = 0; u < mTris.GetSize(); ++u) {
            const SArray<int, 3>& corners = mTris[u].mVerts;
            if (corners[0] == v || corners[1] == v || corners[2] == v)
                continue;
            for (int j = 0; j < 3; ++j) {
                const int32_t a = corners[j], b = corners[(j + 1) % 3];
                // Both ends must stay put, otherwise the edge would itself have moved away from
                // the computed point.
                if (IsVertSelected(a) || IsVertSelected(b))
                    continue;
                const Vector3 onEdge = ClosestPointOnSegment(mVerts[a].mPos, mVerts[b].mPos, moved);
                if ((onEdge - moved).Length() < kSnapDistance) {
                    *pOffset = onEdge - mVerts[v].mPos;
                    return true;
                }
            }
        }
    }
    return false;
}

// Tells whether the offset would flip triangle t against its stored normal, which must still be
// the one from before the move. Triangles without a valid normal never block a move.
bool WalkBoxes::WouldTurnOver(int32_t t, const Vector3& offset) const {
    const Tri& tri = mTris[t];
    if (tri.mNormal < 0 || tri.mNormal >= mNormals.GetSize())
        return false;
    // A triangle the move leaves alone keeps its face, whatever rounding says of a thin one.
    const bool moves[3] = {IsVertSelected(tri.mVerts[0]), IsVertSelected(tri.mVerts[1]), IsVertSelected(tri.mVerts[2])};
    if (!moves[0] && !moves[1] && !moves[2])
        return false;
    const Vector3 n = mNormals[tri.mNormal];
    Vector3 p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = GetVertPos(t, k) + (moves[k] ? offset : Vector3());
    for (int k = 0; k < 3; ++k) {
        const Vector3 edge = p[(k + 1) % 3] - p[k];
        const Vector3 toThird = p[(k + 2) % 3] - p[k];
        // With normal (0,0,1) and corners (0,0,0), (1,0,0), (0,1,0) the product is 1; dragging the
        // third corner to (0,-1,0) makes it -1. Exactly zero, a triangle squashed flat, is let
        // through.
        if (Vector3::Dot(n, Vector3::Cross(edge, toThird)) < 0.0f)
            return true;
    }
    return false;
}

void WalkBoxes::ConstrainVertMove(Vector3* pOffset, bool snap) const {
    // Snapping comes first because it changes the offset, and the offset actually used is the one
    // to be tested.
    if (snap)
        SnapOffset(pOffset);
    // All or nothing: a single triangle that would flip cancels the move for the whole selection,
    // rather than shortening it.
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        if (WouldTurnOver(t, *pOffset)) {
            *pOffset = Vector3();
            return;
        }
    }
}

String WalkBoxes::GetTriText(int32_t tri) const {
    KV_FAIL_COND_V_MSG(tri < 0 || tri >= mTris.GetSize(), String(), "Walk boxes '%s': no triangle %d (of %d)",
                       mName.c_str(), tri, mTris.GetSize());
    String text;
    for (int k = 0; k < 3; ++k) {
        const Vector3 p = GetVertPos(tri, k);
        if (k > 0)
            text += ", ";
        text += String::Format("(%f,%f,%f)", p.x, p.y, p.z);
    }
    return text;
}
