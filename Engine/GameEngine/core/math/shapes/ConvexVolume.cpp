#include "core/math/shapes/ConvexVolume.h"

#include <algorithm>
#include <cmath>

namespace {

// The faces of a hexahedron in the corner order of ConvexVolume.h, each wound the same way
// round, and each edge with the two faces that meet there.
constexpr int kHexFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
constexpr int kHexEdges[12][4] = {{0, 1, 0, 2}, {1, 2, 0, 3}, {2, 3, 0, 4}, {3, 0, 0, 5}, {4, 5, 1, 2}, {5, 6, 1, 3},
                                  {6, 7, 1, 4}, {7, 4, 1, 5}, {0, 4, 2, 5}, {1, 5, 2, 3}, {2, 6, 3, 4}, {3, 7, 4, 5}};

constexpr int kMaxFaceCorners = 32;
constexpr int kMaxFaces = 6 + ConvexVolume::kMaxPlanes + 2;
constexpr int kMaxCapPoints = 2 * kMaxFaces;

struct ClipFace {
    int count = 0;
    Vector3 corners[kMaxFaceCorners];
};

// The clip's two face lists, left uninitialised: only the faces in use are ever read, and
// zeroing some 15 KB per clip would cost more than the clip itself.
union ClipFaceLists {
    ClipFaceLists() {}
    ClipFace lists[2][kMaxFaces];
};

// Newell's normal of a polygon: robust for slightly bent quads.
Vector3 PolygonNormal(const Vector3* corners, int count) {
    Vector3 n{};
    for (int i = 0; i < count; ++i) {
        const Vector3& a = corners[i];
        const Vector3& b = corners[(i + 1) % count];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

float PlaneDistanceOf(const Vector4& plane, const Vector3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

void AddUniquePoint(Vector3* points, int* pCount, const Vector3& p, float tolerance) {
    for (int i = 0; i < *pCount; ++i) {
        if ((points[i] - p).LengthSquared() <= tolerance * tolerance)
            return;
    }
    if (*pCount < kMaxCapPoints)
        points[(*pCount)++] = p;
}

// Orders the points of the cut (all in the plane) round their centroid into a polygon.
bool MakeCapFace(const Vector4& plane, Vector3* points, int count, ClipFace* pOut) {
    if (count < 3)
        return false;
    Vector3 centre{};
    for (int i = 0; i < count; ++i)
        centre += points[i];
    centre *= 1.0f / float(count);
    const Vector3 n{plane.x, plane.y, plane.z};
    Vector3 u = std::fabs(n.x) < 0.9f ? Vector3::Cross(n, Vector3{1, 0, 0}) : Vector3::Cross(n, Vector3{0, 1, 0});
    u.Normalize();
    const Vector3 w = Vector3::Cross(n, u);
    float angles[kMaxCapPoints];
    int order[kMaxCapPoints];
    for (int i = 0; i < count; ++i) {
        const Vector3 r = points[i] - centre;
        angles[i] = std::atan2(Vector3::Dot(r, w), Vector3::Dot(r, u));
        order[i] = i;
    }
    std::sort(order, order + count, [&](int a, int b) { return angles[a] < angles[b]; });
    pOut->count = std::min(count, kMaxFaceCorners);
    for (int i = 0; i < pOut->count; ++i)
        pOut->corners[i] = points[order[i]];
    return true;
}

// Sutherland-Hodgman clip of one face; the points where its edges cross go to the cut.
void ClipFaceByPlane(const ClipFace& face, const Vector4& plane, float tolerance, ClipFace* pOut, Vector3* cut,
                     int* pCutCount) {
    pOut->count = 0;
    for (int i = 0; i < face.count; ++i) {
        const Vector3& a = face.corners[i];
        const Vector3& b = face.corners[(i + 1) % face.count];
        const float da = PlaneDistanceOf(plane, a);
        const float db = PlaneDistanceOf(plane, b);
        if (da >= -tolerance) {
            if (pOut->count < kMaxFaceCorners)
                pOut->corners[pOut->count++] = a;
            if (da <= tolerance)
                AddUniquePoint(cut, pCutCount, a, tolerance);
        }
        if ((da < -tolerance && db > tolerance) || (da > tolerance && db < -tolerance)) {
            const Vector3 p = a + (b - a) * (da / (da - db));
            if (pOut->count < kMaxFaceCorners)
                pOut->corners[pOut->count++] = p;
            AddUniquePoint(cut, pCutCount, p, tolerance);
        }
    }
}

// The plane through `a` with normal `n`, turned so that `inside` is kept; false for a normal
// too short to turn into a unit one.
bool PlaneFacing(Vector3 n, const Vector3& a, const Vector3& inside, Vector4* pOut) {
    if (n.LengthSquared() < kNormalizeMinLengthSquared)
        return false;
    n.Normalize();
    float d = -Vector3::Dot(n, a);
    if (Vector3::Dot(n, inside) + d < 0.0f) {
        n = -n;
        d = -d;
    }
    *pOut = Vector4(n.x, n.y, n.z, d);
    return true;
}

// Face f of the hexahedron as a plane keeping `centre`; false for a flat box's missing face.
bool HexFacePlane(const Vector3 (&corners)[8], int f, const Vector3& centre, Vector4* pOut) {
    const Vector3 quad[4] = {corners[kHexFaces[f][0]], corners[kHexFaces[f][1]], corners[kHexFaces[f][2]],
                             corners[kHexFaces[f][3]]};
    return PlaneFacing(PolygonNormal(quad, 4), quad[0], centre, pOut);
}

}  // namespace

bool ConvexVolume::AddPlane(const Vector3& normal, float d) {
    if (mPlaneCount >= kMaxPlanes)
        return false;
    mPlanes[mPlaneCount++] = Vector4(normal.x, normal.y, normal.z, d);
    return true;
}

void ConvexVolume::SetSweptBox(const Vector3& centre, const Vector3 (&corners)[8], const Vector3& direction,
                               float distance) {
    float facing[6];  // inward normal . direction per face
    for (int f = 0; f < 6; ++f) {
        Vector4 plane;
        facing[f] = 0.0f;
        if (!HexFacePlane(corners, f, centre, &plane))
            continue;  // a flat box has no such face
        facing[f] = plane.x * direction.x + plane.y * direction.y + plane.z * direction.z;
        // Faces that look forward bound the moved box.
        if (facing[f] < 0.0f)
            plane.w -= distance * facing[f];
        AddPlane(Vector3{plane.x, plane.y, plane.z}, plane.w);
    }
    for (const auto& edge : kHexEdges) {
        if (!(facing[edge[2]] * facing[edge[3]] < 0.0f))
            continue;  // not on the silhouette seen along the direction
        const Vector3& a = corners[edge[0]];
        Vector4 plane;
        if (PlaneFacing(Vector3::Cross(corners[edge[1]] - a, direction), a, centre, &plane))
            AddPlane(Vector3{plane.x, plane.y, plane.z}, plane.w);
    }
}

bool ConvexVolume::SetPointLitBox(const Vector3& light, const Vector3& centre, const Vector3 (&corners)[8]) {
    Vector4 faces[6];
    bool lit[6] = {};
    bool anyLit = false;
    for (int f = 0; f < 6; ++f) {
        // Inward normals: the light is outside a face that looks at it.
        lit[f] = HexFacePlane(corners, f, centre, &faces[f]) && PlaneDistanceOf(faces[f], light) < 0.0f;
        anyLit |= lit[f];
    }
    if (!anyLit)
        return false;
    for (int f = 0; f < 6; ++f) {
        if (lit[f])
            AddPlane(Vector3{faces[f].x, faces[f].y, faces[f].z}, faces[f].w);
    }
    for (const auto& edge : kHexEdges) {
        if (lit[edge[2]] == lit[edge[3]])
            continue;  // not on the outline seen from the light
        const Vector3& a = corners[edge[0]];
        Vector4 plane;
        if (PlaneFacing(Vector3::Cross(corners[edge[1]] - a, a - light), a, centre, &plane))
            AddPlane(Vector3{plane.x, plane.y, plane.z}, plane.w);
    }
    return true;
}

void ConvexVolume::SetPyramid(const Matrix4& frame, float fullAngle, float length) {
    const float half = std::clamp(fullAngle * 0.5f, 1e-4f, 1.5690f);  // below 90 degrees
    const float c = std::cos(half), s = std::sin(half);
    Vector3 x{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    Vector3 y{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
    Vector3 z{frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    const Vector3 apex{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    x.Normalize();
    y.Normalize();
    z.Normalize();
    for (const Vector3& side : {x, -x, y, -y}) {
        Vector3 n = side * -c + z * s;
        n.Normalize();
        AddPlane(n, -Vector3::Dot(n, apex));
    }
    if (length > 0.0f)
        AddPlane(-z, Vector3::Dot(z, apex + z * length));
}

bool ConvexVolume::Contains(const Vector3& point, float tolerance) const {
    for (int32_t i = 0; i < mPlaneCount; ++i) {
        if (PlaneDistanceOf(mPlanes[i], point) < -tolerance)
            return false;
    }
    return true;
}

bool ConvexVolume::ClipHexahedron(const Vector3 (&corners)[8], Vector3* pOutMin, Vector3* pOutMax) const {
    float extent = 1.0f;
    for (const Vector3& c : corners)
        extent = std::max({extent, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    const float tolerance = extent * 1e-6f;

    // Quick answers first: wholly outside one plane, or wholly inside all of them.
    bool wholeInside = true;
    for (int32_t p = 0; p < mPlaneCount; ++p) {
        int outside = 0;
        for (const Vector3& c : corners)
            outside += PlaneDistanceOf(mPlanes[p], c) < -tolerance ? 1 : 0;
        if (outside == 8)
            return false;
        wholeInside &= outside == 0;
    }
    if (wholeInside) {
        Vector3 lo = corners[0], hi = corners[0];
        for (const Vector3& v : corners) {
            lo = Vector3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = Vector3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        *pOutMin = lo;
        *pOutMax = hi;
        return true;
    }

    ClipFaceLists storage;
    ClipFace (&faces)[2][kMaxFaces] = storage.lists;
    int faceCount = 6;
    int current = 0;
    for (int f = 0; f < 6; ++f) {
        faces[0][f].count = 4;
        for (int k = 0; k < 4; ++k)
            faces[0][f].corners[k] = corners[kHexFaces[f][k]];
    }
    for (int32_t p = 0; p < mPlaneCount; ++p) {
        const Vector4& plane = mPlanes[p];
        bool anyOutside = false, anyInside = false;
        for (int f = 0; f < faceCount; ++f) {
            for (int k = 0; k < faces[current][f].count; ++k) {
                const float d = PlaneDistanceOf(plane, faces[current][f].corners[k]);
                anyOutside |= d < -tolerance;
                anyInside |= d > tolerance;
            }
        }
        if (!anyOutside)
            continue;
        if (!anyInside)
            return false;
        Vector3 cut[kMaxCapPoints];
        int cutCount = 0;
        int nextCount = 0;
        ClipFace* next = faces[1 - current];
        for (int f = 0; f < faceCount; ++f) {
            ClipFaceByPlane(faces[current][f], plane, tolerance, &next[nextCount], cut, &cutCount);
            if (next[nextCount].count >= 3)
                ++nextCount;
        }
        if (nextCount < kMaxFaces && MakeCapFace(plane, cut, cutCount, &next[nextCount]))
            ++nextCount;
        faceCount = nextCount;
        current = 1 - current;
        if (faceCount == 0)
            return false;
    }
    Vector3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (int f = 0; f < faceCount; ++f) {
        for (int k = 0; k < faces[current][f].count; ++k) {
            const Vector3& v = faces[current][f].corners[k];
            lo = Vector3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = Vector3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    *pOutMin = lo;
    *pOutMax = hi;
    return true;
}
