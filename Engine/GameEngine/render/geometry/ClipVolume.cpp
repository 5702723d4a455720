#include "render/geometry/ClipVolume.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

struct Face {
    int mCorners[4];
};
// Each face's corners in order; the outward axis is +y, -y, -x, +x, -z, +z.
constexpr Face kFaces[6] = {{{7, 3, 2, 6}}, {{4, 5, 1, 0}}, {{0, 1, 2, 3}},
                            {{4, 7, 6, 5}}, {{0, 3, 7, 4}}, {{1, 5, 6, 2}}};

struct Edge {
    int mA;
    int mB;
    uint32_t mFaceMask;   // the two faces that meet at the edge
    uint32_t mFirstFace;  // the bit of the face taken as the edge's first
};
constexpr Edge kEdges[12] = {
    {0, 1, 6, 4},  {1, 2, 36, 4}, {2, 3, 5, 4},  {3, 0, 20, 4}, {5, 4, 10, 8}, {4, 7, 24, 8},
    {7, 6, 9, 8},  {6, 5, 40, 8}, {0, 4, 18, 2}, {5, 1, 34, 2}, {2, 6, 33, 1}, {7, 3, 17, 1},
};

// The vector scaled to unit length; a squared length below 1e-20 counts as length 1.
Vector3 Unit(const Vector3& v) {
    const float lengthSquared = v.LengthSquared();
    return lengthSquared < kNormalizeMinLengthSquared ? v : v * (1.0f / std::sqrt(lengthSquared));
}

float Distance(const Vector4& plane, const Vector3& p) {
    return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

using Polygon = std::vector<Vector3>;

// Orders the points of a convex polygon lying in the plane of `normal` around their centre.
void OrderAround(Polygon& points, const Vector3& normal) {
    Vector3 centre;
    for (const Vector3& p : points)
        centre += p;
    centre *= 1.0f / float(points.size());
    // Two axes spanning the plane.
    const Vector3 helper = std::fabs(normal.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    const Vector3 u = Unit(Vector3::Cross(normal, helper));
    const Vector3 v = Vector3::Cross(normal, u);
    std::sort(points.begin(), points.end(), [&](const Vector3& a, const Vector3& b) {
        const Vector3 da = a - centre;
        const Vector3 db = b - centre;
        return std::atan2(Vector3::Dot(da, v), Vector3::Dot(da, u)) <
               std::atan2(Vector3::Dot(db, v), Vector3::Dot(db, u));
    });
}

}  // namespace

void ClipVolume::AddBoxSweepPlanes(const Vector3 corners[8], const Vector3& direction, float scale) {
    uint32_t facing = 0;
    for (int f = 0; f < 6; ++f) {
        const int* c = kFaces[f].mCorners;
        const Vector3 normal =
            Unit(Vector3::Cross(corners[c[1]] - corners[c[0]], corners[c[3]] - corners[c[0]]));
        if (Vector3::Dot(normal, direction) > -1e-6f)
            facing |= 1u << f;
    }
    for (const Edge& edge : kEdges) {
        const uint32_t shared = facing & edge.mFaceMask;
        if (shared == 0 || shared == edge.mFaceMask || mPlaneCount >= kMaxPlanes)
            continue;  // not on the silhouette (or no room)
        const bool firstFacing = (facing & edge.mFirstFace) != 0;
        const Vector3& a = corners[firstFacing ? edge.mB : edge.mA];
        const Vector3& b = corners[firstFacing ? edge.mA : edge.mB];
        const Vector3 normal = Unit(Vector3::Cross(b - a, direction * scale));
        mPlanes[mPlaneCount++] = Vector4(normal.x, normal.y, normal.z, -Vector3::Dot(normal, a));
    }
}

void ClipVolume::SetPyramid(const Transform& transform, float angle) {
    struct Side {
        Vector3 mNormal;
        Vector3 mAxis;
        float mSign;
    };
    const Side sides[4] = {
        {Vector3(-1, 0, 0), Vector3(0, 1, 0), 1.0f},
        {Vector3(1, 0, 0), Vector3(0, 1, 0), -1.0f},
        {Vector3(0, -1, 0), Vector3(-1, 0, 0), 1.0f},
        {Vector3(0, 1, 0), Vector3(-1, 0, 0), -1.0f},
    };
    for (int i = 0; i < 4; ++i) {
        const float half = sides[i].mSign * angle * 0.5f;  // the turn, θ/2 or -θ/2
        const float s = std::sin(half * 0.5f);
        Quaternion turn(sides[i].mAxis.x * s, sides[i].mAxis.y * s, sides[i].mAxis.z * s, std::cos(half * 0.5f));
        turn.Normalize();
        // The plane through the origin, then moved by the transform.
        const Vector3 normal = transform.mRot * (turn * sides[i].mNormal);
        mPlanes[i] = Vector4(normal.x, normal.y, normal.z, -Vector3::Dot(normal, transform.mTrans));
    }
    mPlaneCount = 4;
}

bool ClipVolume::ClipBoxBounds(const Vector3 corners[8], BoundingBox* pOutBounds) const {
    BoundingBox bounds;
    bounds.mMin = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    bounds.mMax = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // The box as a convex polyhedron of six faces; each plane cuts every face and closes the
    // cut with a new face made of the points where the faces crossed it.
    std::vector<Polygon> faces;
    for (const Face& face : kFaces)
        faces.push_back({corners[face.mCorners[0]], corners[face.mCorners[1]], corners[face.mCorners[2]],
                         corners[face.mCorners[3]]});
    for (int32_t i = 0; i < mPlaneCount && !faces.empty(); ++i) {
        const Vector4& plane = mPlanes[i];
        std::vector<Polygon> kept;
        Polygon cap;
        for (const Polygon& face : faces) {
            Polygon clipped;
            for (size_t k = 0; k < face.size(); ++k) {
                const Vector3& a = face[k];
                const Vector3& b = face[(k + 1) % face.size()];
                const float da = Distance(plane, a);
                const float db = Distance(plane, b);
                if (da >= 0.0f)
                    clipped.push_back(a);
                if ((da >= 0.0f) != (db >= 0.0f)) {
                    const Vector3 cut = a + (b - a) * (da / (da - db));
                    clipped.push_back(cut);
                    cap.push_back(cut);
                }
            }
            if (!clipped.empty())
                kept.push_back(clipped);
        }
        if (cap.size() >= 3) {
            OrderAround(cap, Vector3(plane.x, plane.y, plane.z));
            kept.push_back(cap);
        }
        faces.swap(kept);
    }
    bool any = false;
    for (const Polygon& face : faces) {
        for (const Vector3& p : face) {
            bounds.mMin = Vector3(std::min(bounds.mMin.x, p.x), std::min(bounds.mMin.y, p.y),
                                  std::min(bounds.mMin.z, p.z));
            bounds.mMax = Vector3(std::max(bounds.mMax.x, p.x), std::max(bounds.mMax.y, p.y),
                                  std::max(bounds.mMax.z, p.z));
            any = true;
        }
    }
    if (pOutBounds != nullptr)
        *pOutBounds = bounds;
    return any;
}
