/*
 * Answers overlap, containment and hit questions for axis-aligned boxes, and refits a box after a
 * move. The segment, triangle and ray tests share one path: GetOutcode classifies the end points,
 * the exclusive-or of two outcodes picks the faces worth testing, and SegmentHitsFace does the
 * geometry. Two placed boxes are instead turned into world-space PlacedBox values and compared
 * axis by axis. Outcodes and face codes number the sides differently (4 is below min x in an
 * outcode but the max-x face in a face code), so the two must not be mixed.
 */
#include "core/math/shapes/BoundingBox.h"

#include <algorithm>
#include <cmath>

#include "core/math/shapes/Geometry.h"
#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Transform.h"

namespace {

constexpr float kBoxHuge = 3.4028235e38f;

}  // namespace

void BoundingBox::SetEmpty() {
    mMin = {kBoxHuge, kBoxHuge, kBoxHuge};
    mMax = {-kBoxHuge, -kBoxHuge, -kBoxHuge};
}

void BoundingBox::SetPoint(const Vector3& p) {
    mMin = p;
    mMax = p;
}

void BoundingBox::Repair() {
    // The pointers let one loop treat the axes separately: a box with x from 2 down to 1 and y
    // from 0 to 5 has only its x range collapsed to 0.
    float* lo[3] = {&mMin.x, &mMin.y, &mMin.z};
    float* hi[3] = {&mMax.x, &mMax.y, &mMax.z};
    for (int axis = 0; axis < 3; ++axis)
        if (!(*hi[axis] >= *lo[axis]))
            *lo[axis] = *hi[axis] = 0.0f;
}

Vector3 BoundingBox::ClosestPoint(const Vector3& p) const {
    // std::clamp requires its lower bound not to exceed its upper one. The std::max keeps that
    // true for an inverted axis, where the result is then the minimum.
    return {std::clamp(p.x, mMin.x, std::max(mMin.x, mMax.x)), std::clamp(p.y, mMin.y, std::max(mMin.y, mMax.y)),
            std::clamp(p.z, mMin.z, std::max(mMin.z, mMax.z))};
}

Sphere BoundingBox::GetBoundingSphere() const {
    Sphere sphere;
    sphere.mCenter = (mMin + mMax) * 0.5f;
    sphere.mRadius = (mMax - mMin).Length() * 0.5f;
    return sphere;
}

// A bit set in the outcodes of two points means both lie beyond the same face, so the segment
// between them cannot reach the box. A bit set in only one of them means that the face's plane
// separates the two points.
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

float BoxAxis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Whether the segment a-b meets the plane `axis` = `value` at a point inside the box's face
// rectangle on the other two axes; the segment parameter goes to `pOutT`.
bool SegmentHitsFace(const BoundingBox& box, const Vector3& a, const Vector3& b, int axis, float value,
                     float* pOutT = nullptr) {
    const float from = BoxAxis(a, axis);
    const float to = BoxAxis(b, axis);
    // A segment parallel to the plane has no single crossing, and the division below would be by
    // zero.
    if (from == to)
        return false;
    const float t = (value - from) / (to - from);
    if (t < 0.0f || t > 1.0f)
        return false;
    // This is written before the rectangle test, so it may hold the parameter of a crossing that
    // misses the face. Callers may use it only when the function returns true.
    if (pOutT != nullptr)
        *pOutT = t;
    const Vector3 hit = a + (b - a) * t;
    for (int other = 0; other < 3; ++other) {
        // The hit lies on the plane by construction; comparing that axis as well could fail
        // through rounding alone.
        if (other == axis)
            continue;
        const float coordinate = BoxAxis(hit, other);
        if (coordinate < BoxAxis(box.mMin, other) || coordinate > BoxAxis(box.mMax, other))
            return false;
    }
    return true;
}

// Ties an outcode bit to the plane it stands for: the axis index (0 is x, 1 is y, 2 is z) and
// whether the plane is at the box's maximum or minimum.
struct BoxFace {
    uint32_t mBit;
    int mAxis;
    bool mMax;
};
constexpr BoxFace kBoxFaces[6] = {{4, 0, false}, {8, 0, true},     {2, 1, false},
                                  {1, 1, true},  {0x10, 2, false}, {0x20, 2, true}};

}  // namespace

bool BoundingBox::SegmentCrossesFaces(const Vector3& a, const Vector3& b, uint32_t code) const {
    for (const BoxFace& face : kBoxFaces) {
        if ((code & face.mBit) == 0)
            continue;
        const float value = BoxAxis(face.mMax ? mMax : mMin, face.mAxis);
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
    // No vertex is inside at this point, but an edge may still pass through the box. Only planes
    // that separate an edge's two ends are tried.
    if (SegmentCrossesFaces(a, b, ca ^ cb) || SegmentCrossesFaces(b, c, cb ^ cc) || SegmentCrossesFaces(c, a, ca ^ cc))
        return true;
    // The remaining case is a triangle larger than the box's cross-section, whose edges all pass
    // outside while its interior cuts through. Such a cut is found where a main diagonal pierces
    // the triangle.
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
        // Ends on the same side give no crossing. Past this test the distances have different
        // signs, so ds - de is not 0; with ds = 1 and de = -3 the crossing lies a quarter of the
        // way along.
        if ((ds >= 0.0f) == (de >= 0.0f))
            continue;
        const Vector3 crossing = diagonal[0] + (diagonal[1] - diagonal[0]) * (ds / (ds - de));
        if (PointInTriangle(crossing, a, b, c))
            return true;
    }
    return false;
}

bool BoundingBox::SegmentFirstHit(const Vector3& a, const Vector3& b, uint32_t code, Vector3* pOutHit,
                                  float* pOutT) const {
    // An accepted parameter is at most 1, so 2 serves as the mark for no hit yet.
    float best = 2.0f;
    for (const BoxFace& face : kBoxFaces) {
        if ((code & face.mBit) == 0)
            continue;
        float t = 2.0f;
        if (SegmentHitsFace(*this, a, b, face.mAxis, BoxAxis(face.mMax ? mMax : mMin, face.mAxis), &t) && t < best)
            best = t;
    }
    if (!(best < 2.0f))
        return false;
    if (pOutHit != nullptr)
        *pOutHit = a + (b - a) * best;
    if (pOutT != nullptr)
        *pOutT = best;
    return true;
}

uint32_t BoundingBox::GetFaceOfPoint(const Vector3& p) const {
    // The order of the tests decides for points on an edge or corner: a point on both the max-z
    // and max-x faces reports 16.
    constexpr float kOnFace = 1e-6f;
    if (std::fabs(p.z - mMax.z) <= kOnFace)
        return 16;
    if (std::fabs(p.z - mMin.z) <= kOnFace)
        return 32;
    if (std::fabs(p.x - mMax.x) <= kOnFace)
        return 4;
    if (std::fabs(p.x - mMin.x) <= kOnFace)
        return 8;
    if (std::fabs(p.y - mMax.y) <= kOnFace)
        return 1;
    return 2;
}

Vector3 BoundingBox::GetFaceCenter(uint32_t code) const {
    // Starts at the middle of the box and moves one coordinate onto the face: for a box from 0 to
    // 2 on each axis, code 4 gives (2, 1, 1).
    Vector3 centre = (mMin + mMax) * 0.5f;
    switch (code) {
        case 1: centre.y = mMax.y; break;
        case 2: centre.y = mMin.y; break;
        case 4: centre.x = mMax.x; break;
        case 8: centre.x = mMin.x; break;
        case 32: centre.z = mMin.z; break;
        default: centre.z = mMax.z; break;
    }
    return centre;
}

void BoundingBox::MoveFace(uint32_t code, const Vector3& v) {
    switch (code) {
        // Nothing here stops a face from passing the opposite one, which leaves that axis
        // inverted. Repair sets such an axis to 0.
        case 1: mMax.y += v.y; break;
        case 2: mMin.y += v.y; break;
        case 4: mMax.x += v.x; break;
        case 8: mMin.x += v.x; break;
        case 16: mMax.z += v.z; break;
        case 32: mMin.z += v.z; break;
        default: break;
    }
}

uint32_t BoundingBox::RayHitFace(const Vector3& p, const Vector3& direction, Vector3* pOutHit) const {
    // The reach is 1000 times the length of direction, so a direction of length 0.5 looks only 500
    // units ahead.
    const Vector3 far = p + direction * 1000.0f;
    const uint32_t nearCode = GetOutcode(p);
    const uint32_t farCode = GetOutcode(far);
    Vector3 hit = p;
    // The search runs only when both ends are outside. Otherwise hit keeps its starting value p,
    // and the face is looked up for p itself.
    if (nearCode != 0 && farCode != 0) {
        if ((nearCode & farCode) != 0 || !SegmentFirstHit(p, far, nearCode ^ farCode, &hit, nullptr))
            return 0;
    }
    if (pOutHit != nullptr)
        *pOutHit = hit;
    return GetFaceOfPoint(hit);
}

bool BoundingBox::ContainsTransformedBox(const Transform& ownTransform, const BoundingBox& other,
                                         const Transform& otherTransform) const {
    // Every corner of the other box is carried on its own: under a rotation the two carried
    // extreme corners alone do not span the carried box.
    const Transform relative = otherTransform / ownTransform;
    // The three low bits of the counter choose minimum or maximum for x, y and z: corner 5, binary
    // 101, is (max x, min y, max z). Testing corners is enough because a box is convex.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 local((corner & 1) != 0 ? other.mMax.x : other.mMin.x, (corner & 2) != 0 ? other.mMax.y : other.mMin.y,
                            (corner & 4) != 0 ? other.mMax.z : other.mMin.z);
        if (GetOutcode(relative.TransformPoint(local)) != 0)
            return false;
    }
    return true;
}

// With flag set the codes run through one cycle of six, 1, 16, 8, 32, 4, 2 and back to 1. With
// flag clear they run through it backwards, so a turn one way undoes a turn the other way, and the
// two tables must be changed together.
uint32_t RotateFaceCode(uint32_t code, bool flag) {
    switch (code) {
        case 1: return flag ? 16 : 2;
        case 2: return flag ? 1 : 4;
        case 4: return flag ? 2 : 32;
        case 8: return flag ? 32 : 16;
        case 16: return flag ? 8 : 1;
        case 32: return flag ? 4 : 8;
        default: return 0;
    }
}

namespace {

// One box as the separating-axis test sees it: centre, half extents and axes in world space.
struct PlacedBox {
    Vector3 mCentre;
    float mHalf[3];
    Vector3 mAxes[3];
};

PlacedBox PlaceBox(const BoundingBox& box, const Transform& place) {
    PlacedBox placed;
    placed.mCentre = place.TransformPoint((box.mMin + box.mMax) * 0.5f);
    const Vector3 half = (box.mMax - box.mMin) * 0.5f;
    // The absolute values keep the extents non-negative for an inverted box; a negative extent
    // would shrink the projected radius.
    placed.mHalf[0] = std::fabs(half.x);
    placed.mHalf[1] = std::fabs(half.y);
    placed.mHalf[2] = std::fabs(half.z);
    // Axes are directions, so they take the rotation without the translation.
    placed.mAxes[0] = place.mRot * Vector3(1.0f, 0.0f, 0.0f);
    placed.mAxes[1] = place.mRot * Vector3(0.0f, 1.0f, 0.0f);
    placed.mAxes[2] = place.mRot * Vector3(0.0f, 0.0f, 1.0f);
    return placed;
}

// The box's reach along `axis` (not necessarily of unit length).
float ProjectedRadius(const PlacedBox& box, const Vector3& axis) {
    // The absolute values pick the corner farthest along the axis. A box of half extents 1 turned
    // 45 degrees about z reaches about 1.414 along world x.
    return box.mHalf[0] * std::fabs(Vector3::Dot(box.mAxes[0], axis)) +
           box.mHalf[1] * std::fabs(Vector3::Dot(box.mAxes[1], axis)) +
           box.mHalf[2] * std::fabs(Vector3::Dot(box.mAxes[2], axis));
}

bool SeparatedAlong(const PlacedBox& a, const PlacedBox& b, const Vector3& axis, const Vector3& between) {
    // Edge pairs that are (nearly) parallel give no axis; the face axes decide for them.
    if (axis.LengthSquared() < 1e-12f)
        return false;
    // Both sides grow in step with the length of the axis, so it need not be normalised. The
    // strict comparison makes boxes that just touch count as overlapping.
    return std::fabs(Vector3::Dot(between, axis)) > ProjectedRadius(a, axis) + ProjectedRadius(b, axis);
}

}  // namespace

// (The longer of the minimum and maximum corners alone is too short for a box such as
// (-1, 0, 0)-(0, 1, 0), whose corner (-1, 1, 0) lies farther out, and would reject boxes that
// do overlap.)
float BoundingBox::GetCornerRadius() const {
    const Vector3 far(std::max(std::fabs(mMin.x), std::fabs(mMax.x)), std::max(std::fabs(mMin.y), std::fabs(mMax.y)),
                      std::max(std::fabs(mMin.z), std::fabs(mMax.z)));
    return far.Length();
}

bool BoundingBox::IntersectsTransformed(const BoundingBox& a, const Transform& placeA, const BoundingBox& b,
                                        const Transform& placeB) {
    // Corner radii are measured from each box's own origin, not its centre, so they are compared
    // with the distance between the translations. This cheap test spares distant pairs the full
    // axis tests.
    if ((placeB.mTrans - placeA.mTrans).Length() > a.GetCornerRadius() + b.GetCornerRadius())
        return false;
    const PlacedBox boxA = PlaceBox(a, placeA);
    const PlacedBox boxB = PlaceBox(b, placeB);
    const Vector3 between = boxB.mCentre - boxA.mCentre;
    for (int i = 0; i < 3; ++i)
        if (SeparatedAlong(boxA, boxB, boxA.mAxes[i], between) || SeparatedAlong(boxA, boxB, boxB.mAxes[i], between))
            return false;
    // Boxes can be apart with no face axis showing it, when an edge of one passes an edge of the
    // other. The nine cross products cover those cases.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (SeparatedAlong(boxA, boxB, Vector3::Cross(boxA.mAxes[i], boxB.mAxes[j]), between))
                return false;
    return true;
}

BoundingBox& BoundingBox::Merge(const BoundingBox& other) {
    // A comparison with a not-a-number is false, so both helpers then take the other box's value.
    const auto low = [](float own, float theirs) { return own < theirs ? own : theirs; };
    const auto high = [](float own, float theirs) { return own >= theirs ? own : theirs; };
    mMin = {low(mMin.x, other.mMin.x), low(mMin.y, other.mMin.y), low(mMin.z, other.mMin.z)};
    mMax = {high(mMax.x, other.mMax.x), high(mMax.y, other.mMax.y), high(mMax.z, other.mMax.z)};
    return *this;
}

void BoundingBox::GetCorners(Vector3 (&corners)[8]) const {
    const Vector3& a = mMin;
    const Vector3& b = mMax;
    // Corners 0 to 3 go round the min-x face and 4 to 7 round the max-x face in the same order, so
    // corners i and i + 4 differ only in x.
    corners[0] = {a.x, a.y, a.z};
    corners[1] = {a.x, a.y, b.z};
    corners[2] = {a.x, b.y, b.z};
    corners[3] = {a.x, b.y, a.z};
    corners[4] = {b.x, a.y, a.z};
    corners[5] = {b.x, a.y, b.z};
    corners[6] = {b.x, b.y, b.z};
    corners[7] = {b.x, b.y, a.z};
}

void BoundingBox::MoveByTransform(const Transform& transform, BoundingBox& out) const {
    // Moving only the two corners as points would leave a rotated box inside out (a minimum
    // above its maximum), which then culls wrongly: the eight corners are fitted instead.
    Vector3 corners[8];
    GetCorners(corners);
    BoundingBox moved;
    // A default box is a point at the origin, and without this step the result would stretch to
    // include it.
    moved.SetEmpty();
    for (Vector3& corner : corners) {
        corner.RotateByQuaternion(transform.mRot);
        moved.AddPoint(corner + transform.mTrans);
    }
    out = moved;
}

bool BoundingBox::IntersectsPlanes(const Plane (&planes)[6]) const {
    Vector3 corners[8];
    GetCorners(corners);
    for (const Plane& plane : planes) {
        // One corner on the inner side is enough to pass a plane. The planes are judged
        // separately, so a box outside the enclosed volume can still pass when no single plane has
        // all eight corners on its outer side.
        bool inside = false;
        for (const Vector3& c : corners)
            if (plane.mNormal.x * c.x + plane.mNormal.y * c.y + plane.mNormal.z * c.z + plane.mD > 0.0f) {
                inside = true;
                break;
            }
        if (!inside)
            return false;
    }
    return true;
}
