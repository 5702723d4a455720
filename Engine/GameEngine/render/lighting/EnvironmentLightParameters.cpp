#include "render/lighting/EnvironmentLightParameters.h"

#include <algorithm>
#include <cmath>

bool EnvironmentLightParameters::SphereInRange(const Vector3& centre, float radius,
                                               const EnvironmentLightParameters& light) {
    const float reach = light.mRadius + radius;
    return reach >= 0.0f && (centre - light.mPosition).LengthSquared() <= reach * reach;
}

bool EnvironmentLightParameters::SphereInSpotCone(const Vector3& centre, float radius,
                                                  const EnvironmentLightParameters& light) {
    if (!SphereInRange(centre, radius, light))
        return false;
    const Vector3 toCentre = centre - light.mPosition;
    const float distanceSquared = toCentre.LengthSquared();
    if (distanceSquared <= radius * radius)
        return true;  // the sphere holds the apex
    const float halfAngle = std::max(light.mSpotAngleInner, light.mSpotAngleOuter) * 0.5f;
    const float sine = std::sin(halfAngle);
    const float cosine = std::cos(halfAngle);
    const Vector3 axis = light.mRotation * Vector3(0.0f, 0.0f, 1.0f);
    // In the plane of the axis and the centre: a along the axis, p away from it.
    const float a = Vector3::Dot(toCentre, axis);
    const float p = std::sqrt(std::max(distanceSquared - a * a, 0.0f));
    // The signed distance from the centre to the cone's side (negative inside the cone).
    if (p * cosine - a * sine > radius)
        return false;
    // Behind the apex the nearest point of the cone is the apex, which the sphere misses.
    return a * cosine + p * sine >= 0.0f;
}
