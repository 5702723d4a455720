/*
 * Computes distances, projections and hits for points, segments, rays, planes and triangles with
 * plain vector algebra, each function working from its arguments alone. The triangle query is
 * built in layers: it makes a plane, projects onto it, tests the projection, and falls back on the
 * segment query for the edges. The segment-to-segment query also leans on that segment query to
 * repair a point once the other one has been clamped.
 */
#include "core/math/shapes/Geometry.h"

#include <cmath>

Plane PlaneFromTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    Plane plane;
    // The corner order picks the side the normal points to: swapping b and c negates both the
    // normal and mD.
    plane.mNormal = Vector3::Cross(b - a, c - a).Normalized();
    plane.mD = -Vector3::Dot(plane.mNormal, a);
    return plane;
}

bool PointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    // The normal comes from the triangle's own winding, so the three edge tests below work for
    // either corner order.
    const Vector3 n = Vector3::Cross(b - a, c - b).Normalized();
    return Vector3::Dot(Vector3::Cross(b - a, p - a), n) >= 0.0f &&
           Vector3::Dot(Vector3::Cross(c - b, p - b), n) >= 0.0f &&
           Vector3::Dot(Vector3::Cross(a - c, p - c), n) >= 0.0f;
}

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 ab = b - a;
    // Left undivided so both clamps can run before the division. With a = (0,0,0), b = (4,0,0), p
    // = (1,3,0), s is 4 against a squared length of 16, giving the fraction 0.25 and the point
    // (1,0,0).
    const float s = Vector3::Dot(ab, p - a);
    if (s < 0.0f)
        return a;
    const float lengthSquared = ab.LengthSquared();
    if (s > lengthSquared)
        return b;
    // s = 0 with a zero-length segment lands here: a, not a division by zero.
    if (s == 0.0f)
        return a;
    return a + ab * (s / lengthSquared);
}

Vector3 ClosestPointOnRay(const Vector3& origin, const Vector3& direction, const Vector3& p) {
    const float s = Vector3::Dot(direction, p - origin);
    // A zero direction gives s = 0 and returns here, ahead of the division. The direction need not
    // be unit length, since dividing by its squared length cancels the scale.
    if (s <= 0.0f)
        return origin;
    return origin + direction * (s / direction.LengthSquared());
}

void ClosestPointsOfSegments(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                             Vector3* pOnFirst, Vector3* pOnSecond) {
    const Vector3 u = b - a;
    const Vector3 v = d - c;
    const Vector3 n = Vector3::Cross(u, v);
    const float nn = n.LengthSquared();
    const Vector3 ca = c - a;
    // Solves for where the common perpendicular meets both infinite lines; s and t are fractions
    // of u and v, so 0 to 1 lies on the segment.
    const float s = Vector3::Dot(Vector3::Cross(ca, v), n) / nn;
    const float t = Vector3::Dot(Vector3::Cross(ca, u), n) / nn;

    // Comparisons with a parameter that is not a number fail; such a parameter is clamped to
    // the start, which keeps parallel segments on defined points.
    bool firstClamped = true;
    Vector3 first;
    if (s >= 1.0f)
        first = b;
    else if (s > 0.0f)
        first = a + u * s, firstClamped = false;
    else
        first = a;

    Vector3 second;
    bool secondClamped = true;
    if (t >= 1.0f)
        second = d;
    else if (t > 0.0f)
        second = c + v * t, secondClamped = false;
    else
        second = c;

    // Clamping one point moves the best partner on the other segment, so the partner is projected
    // again. For (0,0,0)-(2,0,0) and (1,1,0)-(1,3,0), t = -0.5 clamps the second point to c, and
    // the first becomes (1,0,0). When both were clamped, the second is then recomputed from this
    // updated first.
    if (secondClamped)
        first = ClosestPointOnSegment(a, b, second);
    if (pOnFirst != nullptr)
        *pOnFirst = first;
    if (pOnSecond != nullptr)
        *pOnSecond = firstClamped ? ClosestPointOnSegment(c, d, first) : second;
}

Vector3 ClosestPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Plane plane = PlaneFromTriangle(a, b, c);
    const Vector3 projected = p - plane.mNormal * (Vector3::Dot(plane.mNormal, p) + plane.mD);
    if (PointInTriangle(projected, a, b, c))
        return projected;
    const Vector3 candidates[3] = {ClosestPointOnSegment(a, b, p), ClosestPointOnSegment(b, c, p),
                                   ClosestPointOnSegment(c, a, p)};
    Vector3 best = candidates[0];
    float bestDistance = (candidates[0] - p).LengthSquared();
    for (int i = 1; i < 3; ++i) {
        const float distance = (candidates[i] - p).LengthSquared();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidates[i];
        }
    }
    return best;
}

float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 line = b - a;
    const float length = line.Length();
    if (length == 0.0f)
        return (a - p).Length();
    // Parallelogram area over base length gives the height, for example 12 / 4 = 3.
    return Vector3::Cross(a - p, line).Length() / length;
}

bool IntersectRayPlane(const Vector3& a, const Vector3& b, const Plane& plane, Vector3* pOutHit) {
    const Vector3 direction = (b - a).Normalized();
    const float facing = Vector3::Dot(plane.mNormal, direction);
    // Coinciding points leave a direction too short to be normalised, which the length test
    // catches.
    if (facing == 0.0f || direction.LengthSquared() < kNormalizeMinLengthSquared)
        return false;
    const float t = (-plane.mD - Vector3::Dot(plane.mNormal, a)) / facing;
    // Since direction is unit length, t is a distance and the hit may lie beyond b. The negated
    // comparison also rejects a t that is not a number.
    if (!(t >= 0.0f))
        return false;
    if (pOutHit != nullptr)
        *pOutHit = a + direction * t;
    return true;
}

float TriangleArea(const Vector3& a, const Vector3& b, const Vector3& c) {
    return Vector3::Cross(b - a, c - a).Length() * 0.5f;
}

void BarycentricWeights3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, float (&pOut)[3]) {
    // Solves the two-by-two system of dot products for the weights of b and c. Any part of q
    // perpendicular to the triangle vanishes in those products. Weights go negative outside the
    // triangle.
    const Vector3 e1 = b - a, e2 = c - a, q = p - a;
    const float d11 = Vector3::Dot(e1, e1), d22 = Vector3::Dot(e2, e2), d12 = Vector3::Dot(e1, e2);
    const float den = d11 * d22 - d12 * d12;
    if (den == 0.0f) {
        pOut[0] = 1.0f, pOut[1] = 0.0f, pOut[2] = 0.0f;
        return;
    }
    const float q1 = Vector3::Dot(q, e1), q2 = Vector3::Dot(q, e2);
    pOut[1] = (q1 * d22 - q2 * d12) / den;
    pOut[2] = (q2 * d11 - q1 * d12) / den;
    pOut[0] = 1.0f - pOut[1] - pOut[2];
}
