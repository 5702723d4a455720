#include "core/math/shapes/Geometry.h"

#include "core/math/shapes/BoundingBox.h"

Plane PlaneFromTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    Plane plane;
    plane.mNormal = Vector3::Cross(b - a, c - a).Normalized();
    plane.mD = -Vector3::Dot(plane.mNormal, a);
    return plane;
}

bool PointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = Vector3::Cross(b - a, c - b).Normalized();
    return Vector3::Dot(Vector3::Cross(b - a, p - a), n) >= 0.0f &&
           Vector3::Dot(Vector3::Cross(c - b, p - b), n) >= 0.0f &&
           Vector3::Dot(Vector3::Cross(a - c, p - c), n) >= 0.0f;
}

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 ab = b - a;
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

// ---- BoundingBox --------------------------------------------------------------------------

uint32_t BoundingBox::GetOutcode(const Vector3& p) const {
    uint32_t code = 0;
    if (p.x < mMin.x)
        code |= 4;
    if (p.x > mMax.x)
        code |= 8;
    if (p.y < mMin.y)
        code |= 2;
    if (p.y > mMax.y)
        code |= 1;
    if (p.z < mMin.z)
        code |= 0x10;
    if (p.z > mMax.z)
        code |= 0x20;
    return code;
}

namespace {

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Whether the segment a-b meets the plane `axis` = `value` at a point inside the box's face
// rectangle on the other two axes.
bool SegmentHitsFace(const BoundingBox& box, const Vector3& a, const Vector3& b, int axis, float value) {
    const float from = Axis(a, axis);
    const float to = Axis(b, axis);
    if (from == to)
        return false;
    const float t = (value - from) / (to - from);
    if (t < 0.0f || t > 1.0f)
        return false;
    const Vector3 hit = a + (b - a) * t;
    for (int other = 0; other < 3; ++other) {
        if (other == axis)
            continue;
        const float coordinate = Axis(hit, other);
        if (coordinate < Axis(box.mMin, other) || coordinate > Axis(box.mMax, other))
            return false;
    }
    return true;
}

}  // namespace

bool BoundingBox::SegmentCrossesFaces(const Vector3& a, const Vector3& b, uint32_t code) const {
    struct Face {
        uint32_t mBit;
        int mAxis;
        bool mMax;
    };
    static constexpr Face kFaces[6] = {{4, 0, false}, {8, 0, true},     {2, 1, false},
                                       {1, 1, true},  {0x10, 2, false}, {0x20, 2, true}};
    for (const Face& face : kFaces) {
        if ((code & face.mBit) == 0)
            continue;
        const float value = Axis(face.mMax ? mMax : mMin, face.mAxis);
        if (SegmentHitsFace(*this, a, b, face.mAxis, value))
            return true;
    }
    return false;
}

bool BoundingBox::IntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c) const {
    const uint32_t ca = GetOutcode(a), cb = GetOutcode(b), cc = GetOutcode(c);
    if ((ca & cb & cc) != 0)
        return false;
    if (ca == 0 || cb == 0 || cc == 0)
        return true;
    if (SegmentCrossesFaces(a, b, ca ^ cb) || SegmentCrossesFaces(b, c, cb ^ cc) || SegmentCrossesFaces(c, a, ca ^ cc))
        return true;
    const Plane plane = PlaneFromTriangle(a, b, c);
    const Vector3 diagonals[4][2] = {
        {mMin, mMax},
        {{mMin.x, mMin.y, mMax.z}, {mMax.x, mMax.y, mMin.z}},
        {{mMin.x, mMax.y, mMin.z}, {mMax.x, mMin.y, mMax.z}},
        {{mMin.x, mMax.y, mMax.z}, {mMax.x, mMin.y, mMin.z}},
    };
    for (const auto& diagonal : diagonals) {
        const float ds = Vector3::Dot(plane.mNormal, diagonal[0]) + plane.mD;
        const float de = Vector3::Dot(plane.mNormal, diagonal[1]) + plane.mD;
        if ((ds >= 0.0f) == (de >= 0.0f))
            continue;
        const Vector3 crossing = diagonal[0] + (diagonal[1] - diagonal[0]) * (ds / (ds - de));
        if (PointInTriangle(crossing, a, b, c))
            return true;
    }
    return false;
}
