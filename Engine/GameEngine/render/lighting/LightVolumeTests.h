#pragma once
// Cone tests of spot light volumes (a cone given by its apex, unit axis and the squared
// cosine of its half angle; only the half on the axis side of the apex counts), and the shadow
// map sizing that the light set-up shares with the shadow passes.
#include <cstdint>

#include "core/math/vectors/Vector3.h"

// w = p - apex: axis . w >= 0 and (axis . w)^2 >= |w|^2 cos2.
bool ConeContainsPoint(const Vector3& point, const Vector3& apex, const Vector3& axis, float cos2);
// Whether the segment p0-p1 meets the cone: an end inside, or a crossing of the cone's surface
// on its forward side. A segment shorter than 1e-4 is its first point.
bool ConeIntersectsSegment(const Vector3& p0, const Vector3& p1, const Vector3& apex, const Vector3& axis, float cos2);
// Whether the triangle a, b, c meets the cone: a corner or an edge inside, or the axis through
// the triangle. A triangle with two coincident corners is tested as its segment.
bool ConeIntersectsTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& apex,
                            const Vector3& axis, float cos2);

// sqrt(area) x 16, 32 or 64 for light quality 0, 1, 2; 0 for any other quality. The light
// set-up passes 4 pi r^2 for point lights and pi (r tan(outer / 2))^2 for spot lights.
float ShadowResolutionForArea(int32_t quality, float area);
// The surface format code of the environment-light shadow cache at the current technique
// level: 6 ("shadowshq" on) or 14 at level 0, 18 at level 2, -1 (no cache) at level 3, else 20
// with device capability 9 and 16 without.
int32_t GetShadowCacheFormat();
// The same for technique level `techniqueLevel`.
int32_t GetShadowCacheFormat(int32_t techniqueLevel);
