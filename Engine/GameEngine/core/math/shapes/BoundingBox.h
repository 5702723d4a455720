#pragma once
// Axis-aligned box given by its minimum and maximum corners; zero by default. The empty box
// (SetEmpty) has minima 3.4028235e38 and maxima -3.4028235e38, so that adding a point makes a
// box of that point.
//
// Outcode of a point: bit 4 when x < min.x, 8 when x > max.x, 2 when y < min.y, 1 when
// y > max.y, 0x10 when z < min.z, 0x20 when z > max.z; 0 inside (boundary included).
// Face code: 1 the max-y face, 2 min-y, 4 max-x, 8 min-x, 16 max-z, 32 min-z.
#include <cstdint>

#include "core/math/shapes/Sphere.h"
#include "core/math/vectors/Vector3.h"

struct Plane;
struct Transform;

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;

    void SetEmpty();
    // mMin = mMax = p.
    void SetPoint(const Vector3& p);
    // Grows the box to hold `p`: each minimum takes the smaller coordinate, each maximum the
    // larger.
    void AddPoint(const Vector3& p) {
        mMin = {p.x < mMin.x ? p.x : mMin.x, p.y < mMin.y ? p.y : mMin.y, p.z < mMin.z ? p.z : mMin.z};
        mMax = {p.x > mMax.x ? p.x : mMax.x, p.y > mMax.y ? p.y : mMax.y, p.z > mMax.z ? p.z : mMax.z};
    }
    // Per axis, where the maximum is not at least the minimum (a NaN included), both become 0.
    void Repair();

    // Widens this box to hold `other`: per axis the smaller minimum (the other's on a tie) and
    // the larger maximum (this box's on a tie). Merging with the empty box changes nothing;
    // the empty box merged with a box becomes that box.
    BoundingBox& Merge(const BoundingBox& other);
    // The eight corners as (x, y, z) with - the minimum and + the maximum of an axis:
    // (---), (--+), (-++), (-+-), (+--), (+-+), (+++), (++-).
    void GetCorners(Vector3 (&corners)[8]) const;
    // The box around this box's eight corners carried by `transform` (rotation, then
    // translation), written to `out` (which may be this box). All eight corners are re-fitted,
    // so a rotated box keeps every minimum at or below its maximum.
    void MoveByTransform(const Transform& transform, BoundingBox& out) const;
    // False when, for at least one of the six planes, no corner lies strictly on its inner side
    // (Dot(normal, p) + d > 0); true otherwise. A box lying in a plane is therefore rejected by
    // it.
    bool IntersectsPlanes(const Plane (&planes)[6]) const;

    // `p` clamped into the box.
    Vector3 ClosestPoint(const Vector3& p) const;
    // The squared distance from the sphere's centre to the box (0 inside) is at most its
    // radius squared. Inline: callers test many spheres in a loop.
    bool IntersectsSphere(const Sphere& sphere) const;
    // Centre the middle of the box, radius half its diagonal.
    Sphere GetBoundingSphere() const;

    uint32_t GetOutcode(const Vector3& p) const;

    // Whether the segment a-b meets one of the faces that `code` selects (outcode bits: the
    // exclusive-or of the two ends' outcodes) inside that face's rectangle, edges included.
    bool SegmentCrossesFaces(const Vector3& a, const Vector3& b, uint32_t code) const;
    // As SegmentCrossesFaces, keeping the smallest segment parameter t (below 2) of a face
    // hit; writes that point and t (each when given) and returns true, false when no selected
    // face is hit. A zero-length segment hits nothing.
    bool SegmentFirstHit(const Vector3& a, const Vector3& b, uint32_t code, Vector3* pOutHit, float* pOutT) const;

    // The distance from the box's origin to its farthest corner.
    float GetCornerRadius() const;
    // Whether box `a` placed by `placeA` and box `b` placed by `placeB` overlap (touching
    // counts): false at once when the placements' translations lie farther apart than the sum
    // of the boxes' corner radii (each its farthest corner from its origin), otherwise the
    // separating-axis test of the two oriented boxes.
    static bool IntersectsTransformed(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                                      const Transform& placeB);

    // Whether the triangle a, b, c touches the box: outcodes first, then the triangle's edges
    // against the faces, then the box's four main diagonals against the triangle.
    bool IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const;

    // The first face, in the order 16, 32, 4, 8, 1, whose plane lies within 1e-6 of `p`;
    // otherwise 2.
    uint32_t GetFaceOfPoint(const Vector3& p) const;
    // The centre of face `code`; codes other than 1, 2, 4, 8 and 32 give the max-z face.
    Vector3 GetFaceCenter(uint32_t code) const;
    // Adds the matching component of `v` to face `code`'s coordinate (1, 2: y of max or min;
    // 4, 8: x; 16, 32: z); other codes change nothing.
    void MoveFace(uint32_t code, const Vector3& v);
    // The face that the ray from `p` along `direction` (taken 1000 lengths far) first enters,
    // its hit point written to `pOutHit` when given: p itself, and p's face, when p or the far
    // end is inside. 0, nothing written, when the ray misses.
    uint32_t RayHitFace(const Vector3& p, const Vector3& direction, Vector3* pOutHit) const;

    // Whether `other`, placed by `otherTransform`, lies inside this box placed by
    // `ownTransform`: all eight corners formed from `other`'s two corners carried into this
    // box's frame lie inside (boundary included).
    bool ContainsTransformedBox(const Transform& ownTransform, const BoundingBox& other,
                                const Transform& otherTransform) const;
};

inline bool BoundingBox::IntersectsSphere(const Sphere& sphere) const {
    // The distance to the box axis by axis: 0 where the centre lies between the bounds.
    const auto outside = [](float c, float lo, float hi) { return c < lo ? lo - c : (c > hi ? c - hi : 0.0f); };
    const float dx = outside(sphere.mCenter.x, mMin.x, mMax.x);
    const float dy = outside(sphere.mCenter.y, mMin.y, mMax.y);
    const float dz = outside(sphere.mCenter.z, mMin.z, mMax.z);
    return dx * dx + dy * dy + dz * dz <= sphere.mRadius * sphere.mRadius;
}

// The face code a face turns into (the table of face turns for `flag` set or clear); 0 for a
// code that names no face.
uint32_t RotateFaceCode(uint32_t code, bool flag);
