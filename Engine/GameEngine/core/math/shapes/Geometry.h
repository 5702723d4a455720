#pragma once
// Geometric tests on the engine's math values: points, segments, rays, planes and triangles.
// None allocates, fails or keeps state. Normalising here scales by 1 / sqrt(squared length)
// when the squared length is at least 1e-20 and leaves the vector unscaled otherwise.
#include "core/math/vectors/Vector3.h"

// A plane: unit normal and d; p lies on it when Dot(mNormal, p) + mD = 0.
struct Plane {
    Vector3 mNormal;
    float mD = 0.0f;
};

// normal = normalised (b - a) x (c - a), d = -Dot(normal, a).
Plane PlaneFromTriangle(const Vector3& a, const Vector3& b, const Vector3& c);

// With n = normalised (b - a) x (c - b): true when (b - a) x (p - a), (c - b) x (p - b) and
// (a - c) x (p - c) each have a dot product with n of at least 0. Edges count as inside; p
// need not lie in the plane.
bool PointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);

// The point of the segment a-b nearest p, clamped to both ends (exactly a or b there).
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);

// origin + t direction with the nearest t >= 0.
Vector3 ClosestPointOnRay(const Vector3& origin, const Vector3& direction, const Vector3& p);

// The nearest pair of points of the segments a-b and c-d, each clamped to its segment. The
// point on the second is written only when `pOnSecond` is given. Parallel segments are not
// treated specially (their parameters are not numbers; the points then fall back on the
// clamped ends).
void ClosestPointsOfSegments(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                             Vector3* pOnFirst, Vector3* pOnSecond);

// p projected onto the triangle's plane when that projection lies in the triangle, else the
// nearest of the closest points on the three edges.
Vector3 ClosestPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);

// Distance from p to the infinite line through a and b: |(a - p) x (b - a)| / |b - a|; the
// distance to a when a and b coincide.
float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& p);

// The ray from a towards b (direction normalised) against `plane`: false when it runs parallel
// to the plane, points away from it or a and b coincide; else the hit point, to `pOutHit`
// when given.
bool IntersectRayPlane(const Vector3& a, const Vector3& b, const Plane& plane, Vector3* pOutHit);

// Half the length of (b - a) x (c - a).
float TriangleArea(const Vector3& a, const Vector3& b, const Vector3& c);

// Barycentric weights (w0, w1, w2) of p against the triangle a, b, c (p projected into its
// plane). A triangle without area gives (1, 0, 0).
void BarycentricWeights3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, float (&pOut)[3]);
