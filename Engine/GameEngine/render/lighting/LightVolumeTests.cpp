#include "render/lighting/LightVolumeTests.h"

#include <cmath>

#include "core/math/shapes/Geometry.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"

bool ConeContainsPoint(const Vector3& point, const Vector3& apex, const Vector3& axis, float cos2) {
    const Vector3 w = point - apex;
    const float a = Vector3::Dot(axis, w);
    return a >= 0.0f && a * a >= w.LengthSquared() * cos2;
}

bool ConeIntersectsSegment(const Vector3& p0, const Vector3& p1, const Vector3& apex, const Vector3& axis, float cos2) {
    const Vector3 e = p1 - p0;
    // An end inside counts first: a test of the quadratic's vertex alone misses a segment that
    // starts inside and leaves the cone, and a degenerate triangle comes here untested.
    if (ConeContainsPoint(p0, apex, axis, cos2))
        return true;
    if (e.LengthSquared() < 1e-8f)
        return false;
    if (ConeContainsPoint(p1, apex, axis, cos2))
        return true;
    const Vector3 w = p0 - apex;
    const float o0 = Vector3::Dot(axis, w);
    const float m = Vector3::Dot(axis, e);
    if (o0 < 0.0f && o0 + m < 0.0f)
        return false;  // wholly behind the apex
    // With both ends outside, the segment meets the (convex) cone where it crosses its surface
    // on the forward side: (axis . (w + t e))^2 - cos2 |w + t e|^2 = A t^2 + B t + K = 0 for
    // some t in 0..1 with axis . (w + t e) >= 0.
    const float A = m * m - cos2 * e.LengthSquared();
    const float B = 2.0f * (m * o0 - cos2 * Vector3::Dot(e, w));
    const float K = o0 * o0 - cos2 * w.LengthSquared();
    const auto forwardCrossing = [&](float t) { return t >= 0.0f && t <= 1.0f && o0 + t * m >= 0.0f; };
    if (std::fabs(A) < 1e-12f)
        return B != 0.0f && forwardCrossing(-K / B);
    const float discriminant = B * B - 4.0f * A * K;
    if (discriminant < 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    return forwardCrossing((-B - root) / (2.0f * A)) || forwardCrossing((-B + root) / (2.0f * A));
}

bool ConeIntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& apex,
                            const Vector3& axis, float cos2) {
    if ((a - b).LengthSquared() < 1e-8f)
        return ConeIntersectsSegment(a, c, apex, axis, cos2);
    if ((b - c).LengthSquared() < 1e-8f)
        return ConeIntersectsSegment(b, a, apex, axis, cos2);
    if ((c - a).LengthSquared() < 1e-8f)
        return ConeIntersectsSegment(c, b, apex, axis, cos2);
    if (Vector3::Dot(axis, a - apex) < 0.0f && Vector3::Dot(axis, b - apex) < 0.0f &&
        Vector3::Dot(axis, c - apex) < 0.0f)
        return false;
    if (ConeContainsPoint(a, apex, axis, cos2) || ConeContainsPoint(b, apex, axis, cos2) ||
        ConeContainsPoint(c, apex, axis, cos2))
        return true;
    if (ConeIntersectsSegment(a, b, apex, axis, cos2) || ConeIntersectsSegment(b, c, apex, axis, cos2) ||
        ConeIntersectsSegment(c, a, apex, axis, cos2))
        return true;
    // The axis through the triangle's inside.
    const Vector3 n = Vector3::Cross(b - a, c - b);
    const float facing = Vector3::Dot(axis, n);
    if (facing == 0.0f)
        return false;
    const float t = Vector3::Dot(a - apex, n) / facing;
    return t > 0.0f && PointInTriangle(apex + axis * t, a, b, c);
}

float ShadowResolutionForArea(int32_t quality, float area) {
    static constexpr float kTexelsPerUnit[3] = {16.0f, 32.0f, 64.0f};
    if (quality < 0 || quality > 2)
        return 0.0f;
    return std::sqrt(area) * kTexelsPerUnit[quality];
}

int32_t GetShadowCacheFormat() { return GetShadowCacheFormat(RenderFeatures::GetTechniqueLevel()); }

int32_t GetShadowCacheFormat(int32_t techniqueLevel) {
    switch (techniqueLevel) {
        case 0: return RenderFeatures::IsEnabled(eRenderFeature_ShadowsHQ) ? 6 : 14;
        case 2: return 18;
        case 3: return -1;
        default: return RenderDevice::HasCapability(9) ? 20 : 16;
    }
}
