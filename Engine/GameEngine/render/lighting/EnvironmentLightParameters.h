#pragma once
// The settings of an environment light as the frame's lighting works with them: a copy taken
// once per frame, so that objects choose their lights without touching the light modules.
// Only the fields the per-object light choice and its buffers read are kept so far.
#include <cstdint>

#include "core/math/vectors/Quaternion.h"
#include "core/math/vectors/Vector3.h"

struct EnvironmentLightParameters {
    // "EnvLight - Type" values.
    enum Type : int32_t { ePoint = 0, eSpot = 1, eDirectionalKey = 2, eAmbient = 3, eDirectionalAmbient = 4 };
    // "EnvLight - Mobility" values.
    enum Mobility : int32_t { eStatic = 0, eStationary = 1, eMoveable = 2 };

    int32_t mType = ePoint;
    int32_t mMobility = eStatic;
    int32_t mShadowType = 0;  // 0: no shadow
    Quaternion mRotation;     // a spot light shines along its rotated +z
    Vector3 mPosition;
    float mNPRBanding = 0.0f;
    float mOpacity = 0.0f;
    float mRadius = 0.0f;
    float mSpotAngleInner = 0.0f;  // radians
    float mSpotAngleOuter = 0.0f;

    // The light reaches a sphere: the centres are at most the light's radius plus the
    // sphere's radius apart.
    static bool SphereInRange(const Vector3& centre, float radius, const EnvironmentLightParameters& light);
    // In range, and the sphere meets the spot cone: apex at the light, axis its rotated +z,
    // half-angle half the larger of its two spot angles.
    static bool SphereInSpotCone(const Vector3& centre, float radius, const EnvironmentLightParameters& light);
    // A light lit objects see as a contribution of its own (NPR banding or opacity above 0).
    bool Contributes() const { return mNPRBanding > 0.0f || mOpacity > 0.0f; }
};
