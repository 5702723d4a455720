// Placing points on walk boxes: on one triangle, under a point, dropped vertically, along a line.
#include <cfloat>
#include <cmath>

#include "core/math/shapes/Geometry.h"
#include "scene/walk/WalkBoxes.h"

namespace {

constexpr float kInsideTolerance = 1e-5f;
constexpr float kOnTriangle = 1e-5f;
const Vector3 kDown(0.0f, -1.0f, 0.0f);
// How far above the query point a floor still counts as under it (rounding of the point's
// own height on its floor).
constexpr float kFloorTolerance = 1e-3f;

// Of two floors at heights `candidate` and `current` under or over a point at height `y`:
// whether the candidate is the better one, the highest floor not above the point first, then
// the lowest above it.
bool FloorIsBetter(float y, float candidate, float current) {
    const bool candidateUnder = candidate <= y + kFloorTolerance;
    const bool currentUnder = current <= y + kFloorTolerance;
    if (candidateUnder != currentUnder)
        return candidateUnder;
    return candidateUnder ? candidate > current : candidate < current;
}

}  // namespace

bool WalkBoxes::GetPosOnTri(int32_t tri, const Vector3& p, float radius, Vector3* pOut, bool projectOnly) const {
    const Tri& t = mTris[tri];
    if (t.mFlags.Test(kTriDegenerate) || t.mNormal < 0 || t.mNormal >= mNormals.GetSize())
        return false;
    const Vector3 n = mNormals[t.mNormal];
    const Vector3 q = p - n * (Vector3::Dot(n, p) - Vector3::Dot(n, GetVertPos(tri, 0)));
    const Vector3 c[3] = {GetInsetCorner(tri, 0, radius), GetInsetCorner(tri, 1, radius),
                          GetInsetCorner(tri, 2, radius)};
    bool inside = true;
    Vector3 nearest;
    float nearestDistance = FLT_MAX;
    for (int k = 0; k < 3; ++k) {
        const Vector3& from = c[k];
        const Vector3& to = c[(k + 1) % 3];
        if (Vector3::Dot(n, Vector3::Cross(to - from, q - from)) >= -kInsideTolerance)
            continue;
        inside = false;
        const Vector3 candidate = ClosestPointOnSegment(from, to, q);
        const float distance = (candidate - q).LengthSquared();
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = candidate;
        }
    }
    if (pOut == nullptr)
        return inside;
    if (projectOnly) {
        *pOut = q;
        return inside;
    }
    *pOut = inside ? q : nearest;
    return true;
}

int32_t WalkBoxes::FindTri(const Vector3& p) const {
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        Vector3 q;
        if (!GetPosOnTri(t, p, 0.0f, &q, true))
            continue;
        const float distance = (q - p).LengthSquared();
        if (best < 0 || distance < bestDistance) {
            best = t;
            bestDistance = distance;
        }
    }
    return best;
}

bool WalkBoxes::GetPosOnWalkBoxes(const Vector3& p, float radius, Vector3* pOut, bool includeDisabled,
                                  float heightWindow) const {
    if (mTris.IsEmpty())
        return false;
    if (heightWindow != -1.0f)
        return GetPosAlongLine(p + Vector3(0.0f, heightWindow, 0.0f), kDown, 0.0f, pOut, false, heightWindow);
    // Where floors overlap (a bridge over a street), several triangles hold the point's
    // vertical: the floor under the point wins (the highest one not above it), else the one
    // nearest above it. Not the first in triangle order, which could lift an agent onto the
    // bridge from the street below.
    Vector3 best = p;
    bool hasCandidate = false;
    Vector3 held;
    bool hasHeld = false;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        if (tri.mFlags.Test(kTriDegenerate) || (!includeDisabled && tri.IsExcluded()))
            continue;
        const Vector3 n = mNormals[tri.mNormal];
        if (n.y == 0.0f)
            continue;  // a vertical wall
        const Vector3 b = GetVertPos(t, 0);
        const Vector3 q = p + Vector3(0.0f, -Vector3::Dot(n, p - b) / n.y, 0.0f);
        Vector3 m;
        GetPosOnTri(t, q, radius, &m, false);
        const float distance = (m - q).Length();
        if (distance < kOnTriangle) {
            if (!hasHeld || FloorIsBetter(p.y, m.y, held.y))
                held = m;
            hasHeld = true;
            continue;
        }
        if (!hasCandidate || distance < (best - q).Length()) {
            best = m;
            hasCandidate = true;
        }
    }
    if (pOut != nullptr)
        *pOut = hasHeld ? held : best;
    return hasHeld;
}

bool WalkBoxes::GetPosAlongLine(const Vector3& origin, const Vector3& direction, float radius, Vector3* pOut,
                                bool includeDisabled, float heightWindow) const {
    if (mTris.IsEmpty())
        return false;
    float bestDistance = FLT_MAX;
    Vector3 best;
    for (int32_t t = 0; t < mTris.GetSize(); ++t) {
        const Tri& tri = mTris[t];
        if (tri.mFlags.Test(kTriDegenerate) || (!includeDisabled && tri.IsExcluded()))
            continue;
        const Vector3 n = mNormals[tri.mNormal];
        const float along = Vector3::Dot(n, direction);
        if (along == 0.0f)
            continue;  // parallel to the plane
        const Vector3 q = origin + direction * (Vector3::Dot(n, GetVertPos(t, 0) - origin) / along);
        Vector3 m;
        GetPosOnTri(t, q, radius, &m, false);
        float distance;
        if (heightWindow == -1.0f) {
            distance = (m - q).Length();
        } else {
            if (std::fabs(origin.y - heightWindow - q.y) > heightWindow)
                continue;
            distance = Vector3(m.x - q.x, 0.0f, m.z - q.z).Length();
        }
        if (distance < kOnTriangle) {
            if (pOut != nullptr)
                *pOut = m;
            return true;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m;
        }
    }
    if (pOut != nullptr)
        *pOut = best;
    return false;
}

bool WalkBoxes::IsPosInsideTri(int32_t tri, const Vector3& p) const {
    const Tri& t = mTris[tri];
    if (t.mNormal < 0 || t.mNormal >= mNormals.GetSize())
        return false;
    const Vector3 n = mNormals[t.mNormal];
    const Vector3 q = p - n * (Vector3::Dot(n, p) - Vector3::Dot(n, GetVertPos(tri, 0)));
    for (int k = 0; k < 3; ++k) {
        const Vector3 e = mNormals[t.mEdgeInfo[k].mEdgeDir];
        if (Vector3::Dot(n, Vector3::Cross(e, q - GetVertPos(tri, k))) < 0.0f)
            return false;
    }
    return true;
}
