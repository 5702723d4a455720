/*
 * Answers geometric and ranking questions about one light: whether it reaches a sphere or another
 * light, whether it is active, how it ranks, and which screen rectangle and depth range it covers.
 * The cone tests share one method: they split the offset from the apex into a part along the spot
 * axis and a part away from it, then work in that plane. They rely on GetSpotAxis being of unit
 * length and on the spot angles being full angles in radians, which are halved before use. Both
 * screen bounds build a few view-space points around the light and pass them to one projection
 * helper.
 */
#include "render/lighting/LightEnvParams.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector4.h"
#include "render/lighting/LightVolumeTests.h"

// The sign of the reach is checked because squaring would lose it: a light radius of -3 and a
// sphere radius of 1 give -2, whose square 4 would wrongly accept centres up to 2 away. Touching
// exactly counts as in range.
bool LightEnvParams::SphereInRange(const Vector3& centre, float radius, const LightEnvParams& light) {
    const float reach = light.mRadius + radius;
    return reach >= 0.0f && (centre - light.mPosition).LengthSquared() <= reach * reach;
}

bool LightEnvParams::SphereInSpotCone(const Vector3& centre, float radius, const LightEnvParams& light) {
    if (!SphereInRange(centre, radius, light))
        return false;
    const Vector3 toCentre = centre - light.mPosition;
    const float distanceSquared = toCentre.LengthSquared();
    if (distanceSquared <= radius * radius)
        return true;  // the sphere holds the apex
    // The wider of the two angles bounds the cone, so the order of inner and outer does not
    // matter.
    const float halfAngle = std::max(light.mSpotAngleInner, light.mSpotAngleOuter) * 0.5f;
    const float sine = std::sin(halfAngle);
    const float cosine = std::cos(halfAngle);
    const Vector3 axis = light.GetSpotAxis();
    // In the plane of the axis and the centre: a along the axis, p away from it.
    const float a = Vector3::Dot(toCentre, axis);
    // Rounding can make the difference slightly negative when the centre lies on the axis; the
    // clamp keeps the root from giving NaN.
    const float p = std::sqrt(std::max(distanceSquared - a * a, 0.0f));
    // The signed distance from the centre to the cone's side (negative inside the cone).
    if (p * cosine - a * sine > radius)
        return false;
    // Behind the apex the nearest point of the cone is the apex, which the sphere misses.
    return a * cosine + p * sine >= 0.0f;
}

float LightEnvParams::GetLuminance() const {
    return 0.3f * mColor.r + 0.59f * mColor.g + 0.11f * mColor.b;
}

// The rotation turns local +Z into the axis. It has to be a unit rotation, as the cone tests use
// the result without normalising it.
Vector3 LightEnvParams::GetSpotAxis() const {
    return mRotation * Vector3(0.0f, 0.0f, 1.0f);
}

bool LightEnvParams::IsActive(int32_t quality, bool includeBaked) const {
    constexpr uint32_t kRequired = kStateEnabled | kStateTileVisible | kStateEnabledGroup;
    // Written as negated comparisons so that a NaN intensity, dimmer, radius or luminance also
    // makes the light inactive.
    if ((mStateFlags & kRequired) != kRequired || !(mIntensity > 0.0f) || !(mIntensityDimmer > 0.0f) ||
        !(mRadius > 0.000001f) || !(GetLuminance() > 0.0f))
        return false;
    // Must precede the shift below, which picks one of three neighbouring state bits by quality.
    if (quality < 0 || quality > 2)
        return false;
    // The LOD behaviour matters only when the bit for this quality is set. Then eLODDisable turns
    // the light off in every case, while eLODBake, like a static light, leaves it active only with
    // includeBaked.
    const bool lod = (mStateFlags & (kStateLODHigh << quality)) != 0;
    return (!lod || mLODBehavior != eLODDisable) &&
           (includeBaked || (mMobility != eStatic && (!lod || mLODBehavior != eLODBake)));
}

uint32_t LightEnvParams::GetSortKey() const {
    // Widened to 64 bits so that adding 2047 cannot overflow for a large priority. Priorities from
    // -2047 to 2048 stay distinct; those outside are clamped.
    const int64_t priority = std::clamp<int64_t>(int64_t(mPriority) + 2047, 0, 4095);
    const float brightness = std::clamp(GetLuminance() * mIntensity * mIntensityDimmer * 255.0f, 0.0f, 65535.0f);
    // A NaN brightness sorts as 0 (the clamp passes it through).
    const uint32_t b = brightness >= 0.0f ? static_cast<uint32_t>(brightness) : 0u;
    // The top bit puts every non-static light above every static one, then priority decides, then
    // brightness. A moveable light of priority 0 with a brightness product of 0.5 gets 0x87FF in
    // the upper half and 127 in the lower, so its key is 0x87FF007F.
    const uint32_t p = static_cast<uint32_t>(priority) | (mMobility != eStatic ? 0x8000u : 0u);
    return (p << 16) | b;
}

// Stricter than SphereInSpotCone near the far rim, because the cone's side is treated as a segment
// of length mRadius and not as an endless ray.
bool LightEnvParams::SpotTouchesSphere(const Vector3& centre, float r) const {
    const Vector3 d = centre - mPosition;
    const float distanceSquared = d.LengthSquared();
    const float reach = r + mRadius;
    if (distanceSquared > reach * reach)
        return false;
    const float theta = std::max(mSpotAngleInner, mSpotAngleOuter) * 0.5f;
    const float a = Vector3::Dot(GetSpotAxis(), d);
    const float o = std::sqrt(std::max(distanceSquared - a * a, 0.0f));
    // Turns (a, o) into the frame of the cone's side: along runs down the side from the apex, and
    // across is its distance from the side, positive inside the cone.
    const float along = a * std::cos(theta) + o * std::sin(theta);
    const float across = a * std::sin(theta) - o * std::cos(theta);
    if (across >= 0.0f)
        return true;  // the centre lies inside the cone, within range
    // Distance past either end of the side, 0 between them. With a half angle of 30 degrees, a =
    // 10, o = 8 and mRadius = 12, along is 12.66 and across -1.93, so the squared distance is
    // about 4.15 and a sphere of radius 2 misses.
    const float beyond = along - std::clamp(along, 0.0f, mRadius);
    return beyond * beyond + across * across <= r * r;
}

// Goes from cheap to costly: the two range spheres, each cone against the other's range sphere,
// the apex test, and last this cone against a triangle mesh of the other.
bool LightEnvParams::SpotTouchesSpot(const LightEnvParams& other) const {
    const Vector3& p1 = mPosition;
    const Vector3& p2 = other.mPosition;
    const float r1 = mRadius, r2 = other.mRadius;
    if ((p1 - p2).LengthSquared() > (r1 + r2) * (r1 + r2))
        return false;
    if (!other.SpotTouchesSphere(p1, r1) || !SpotTouchesSphere(p2, r2))
        return false;
    const float cosine1 = std::cos(std::max(mSpotAngleInner, mSpotAngleOuter) * 0.5f);
    const float cos2 = cosine1 * cosine1;
    const Vector3 axis1 = GetSpotAxis();
    const Vector3 axis2 = other.GetSpotAxis();
    const float theta2 = std::max(other.mSpotAngleInner, other.mSpotAngleOuter) * 0.5f;
    // This light's apex inside the other's cone.
    const Vector3 d = p1 - p2;
    const float a = Vector3::Dot(axis2, d);
    const float cosine2 = std::cos(theta2);
    // Compares squares to avoid a root. The sign of a must be checked separately, since a point
    // behind the apex would give the same square.
    if (a >= 0.0f && a * a >= d.LengthSquared() * cosine2 * cosine2)
        return true;
    // An octagon around the other cone's base circle (1.0823921 = 1 / cos 22.5 degrees).
    const float s = std::tan(theta2) * r2 * 1.0823921f;
    Vector3 ring[8];
    for (int i = 0; i < 8; ++i) {
        Vector3 local(std::cos(i * 0.7853975f) * s, std::sin(i * 0.7853975f) * s, r2);
        ring[i] = local.RotateByQuaternion(other.mRotation) + p2;
    }
    const Vector3 base = p2 + axis2 * r2;
    for (int j = 0; j < 8; ++j) {
        const int k = (j + 1) % 8;
        // Each edge of the ring gives two triangles, one up to the apex for the side and one to
        // the base centre for the cap. The index k wraps, so the last edge closes the ring.
        if (ConeIntersectsTriangle(ring[j], ring[k], p2, p1, axis1, cos2) ||
            ConeIntersectsTriangle(ring[j], ring[k], base, p1, axis1, cos2))
            return true;
    }
    return false;
}

bool LightEnvParams::Overlaps(const LightEnvParams& other) const {
    if ((mGroups & other.mGroups) == 0)
        return false;
    // Comes before the type check below, so a directional key light overlaps a light of any type
    // that shares a group with it.
    if (mType == eDirectionalKey || other.mType == eDirectionalKey)
        return true;
    if (mType > eSpot || other.mType > eSpot)
        return false;
    // Two point lights that share a group overlap by definition here; their distance is not
    // tested.
    if (mType == ePoint && other.mType == ePoint)
        return true;
    if (mType == eSpot && other.mType == eSpot)
        return SpotTouchesSpot(other);
    // One spot and one point light remain, in either order, so the result does not depend on which
    // of them is asked.
    const LightEnvParams& spot = mType == eSpot ? *this : other;
    const LightEnvParams& point = mType == eSpot ? other : *this;
    return spot.SpotTouchesSphere(point.mPosition, point.mRadius);
}

namespace {

// Grows the normalised-device rectangle by the view-space points, projected with their
// depth pulled to the near plane where they lie nearer; the z range takes -z before the pull.
void BoundViewPoints(const Vector3* points, int count, Vector3& pOutMin, Vector3& pOutMax, const Matrix4& projection,
                     float nearClip, bool depthFromPoints) {
    // Starting from the opposite screen edges means the minimum never exceeds 1 and the maximum
    // never falls below -1. Points with x from 1.5 to 2 give 1 to 2, so a light off screen still
    // yields an ordered rectangle.
    pOutMin = Vector3(1.0f, 1.0f, FLT_MAX);
    pOutMax = Vector3(-1.0f, -1.0f, -FLT_MAX);
    // (x, y, z, 1) * projection written out (the out-of-line product was most of a frame's
    // light selection); the same sums in the same order.
    const float (&m)[4][4] = projection.m;
    for (int i = 0; i < count; ++i) {
        const Vector3& p = points[i];
        // View space looks down -z. Without the pull, a point at or behind the eye would have its
        // divide by clipW blow up or change sign under a perspective projection.
        const float z = std::min(p.z, -nearClip), one = 1.0f;
        const float clipX = p.x * m[0][0] + p.y * m[1][0] + z * m[2][0] + one * m[3][0];
        const float clipY = p.x * m[0][1] + p.y * m[1][1] + z * m[2][1] + one * m[3][1];
        const float clipW = p.x * m[0][3] + p.y * m[1][3] + z * m[2][3] + one * m[3][3];
        const float x = clipX / clipW, y = clipY / clipW;
        pOutMin.x = std::min(pOutMin.x, x);
        pOutMin.y = std::min(pOutMin.y, y);
        pOutMax.x = std::max(pOutMax.x, x);
        pOutMax.y = std::max(pOutMax.y, y);
        if (depthFromPoints) {
            pOutMin.z = std::min(pOutMin.z, -p.z);
            pOutMax.z = std::max(pOutMax.z, -p.z);
        }
    }
}

}  // namespace

void LightEnvParams::GetPointScreenBounds(Vector3& pOutMin, Vector3& pOutMax, const Matrix4& view,
                                          const Matrix4& projection, float nearClip) const {
    const Vector3 c = view.TransformPoint(mPosition);
    const float r = mRadius;
    Vector3 corners[8];
    // The three low bits of i choose the signs of x, y and z, which gives all eight corners of the
    // view-aligned box around the sphere.
    for (int i = 0; i < 8; ++i)
        corners[i] = c + Vector3((i & 1) != 0 ? r : -r, (i & 2) != 0 ? r : -r, (i & 4) != 0 ? r : -r);
    BoundViewPoints(corners, 8, pOutMin, pOutMax, projection, nearClip, false);
    // The helper left z at its start values, so depth is set here from the sphere: a centre at z =
    // -10 with radius 3 covers 7 to 13. It can be negative when the sphere reaches behind the eye.
    pOutMin.z = -c.z - r;
    pOutMax.z = -c.z + r;
}

void LightEnvParams::GetSpotScreenBounds(Vector3& pOutMin, Vector3& pOutMax, const Matrix4& view,
                                         const Matrix4& projection, float nearClip) const {
    const Vector3 p = view.TransformPoint(mPosition);
    // The directions are normalised after the view transform, so the lengths r and w below apply
    // unscaled.
    const Vector3 axis = view.TransformVector(GetSpotAxis()).Normalized();
    const Vector3 side = view.TransformVector(mRotation * Vector3(-1.0f, 0.0f, 0.0f)).Normalized();
    const Vector3 up = view.TransformVector(mRotation * Vector3(0.0f, 1.0f, 0.0f)).Normalized();
    const float r = mRadius;
    Vector3 points[8];
    int count = 0;
    // Close to 180 degrees the tangent of the half angle grows without bound, so wide cones take a
    // box from the apex plane to r along the axis.
    if (mSpotAngleOuter > 2.9670599f) {
        // Wider than 170 degrees: the box over the light's half space.
        for (int i = 0; i < 8; ++i) {
            const Vector3 base = (i & 4) != 0 ? p + axis * r : p;
            points[count++] = base + side * ((i & 1) != 0 ? r : -r) + up * ((i & 2) != 0 ? r : -r);
        }
    } else {
        // The square around the base circle, turned by 45 degrees, and the apex.
        const Vector3 base = p + axis * r;
        // The factor is the square root of 2: corners on the side and up axes must lie that much
        // further out for the square's edges to touch the circle. At 90 degrees and r = 10 the
        // circle's radius is 10 and w is 14.14.
        const float w = std::tan(mSpotAngleOuter * 0.5f) * r * 1.4142135f;
        points[count++] = p;
        points[count++] = base + side * w;
        points[count++] = base - side * w;
        points[count++] = base + up * w;
        points[count++] = base - up * w;
    }
    // Here the depth range comes from the points themselves, before any pull to the near plane.
    BoundViewPoints(points, count, pOutMin, pOutMax, projection, nearClip, true);
}
