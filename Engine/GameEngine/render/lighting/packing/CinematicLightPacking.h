#pragma once
// The three lights of a cinematic light rig as a mesh draws them (the "BufferLightCin"
// block, 68 scalars): key, rim and fill, each a sixteen-scalar group, then the rig's shadow
// transform and fade and how much the environment lights still count.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "core/math/vectors/Vector4.h"

// What the mesh draw gathers from a rig: its key, fill and rim lights in that order.
struct CinematicRigLighting {
    static constexpr uint32_t kEnabled = 0x1;
    struct Light {
        Vector3 mDirection{0.0f, 0.0f, 1.0f};
        Color mColor{0.0f, 0.0f, 0.0f, 1.0f};  // gamma space
        float mIntensity = 0.0f;
        float mDimmer = 0.0f;
        float mIntensityDiffuse = 0.0f;
        float mIntensitySpecular = 0.0f;
        float mNPRBanding = 0.0f;
        Vector3 mNPRBandThresholds{0.0f, 0.0f, 0.0f};
        float mShadowIntensity = 0.0f;
        float mOpacity = 0.0f;
        float mWrap = 0.0f;
        uint32_t mFlags = 0;
    };
    Light mLights[3];
    float mIntensityCinLight = 1.0f;  // "CinRig - Intensity CinLight"
    float mIntensityEnvLight = 1.0f;  // "CinRig - Intensity EnvLight"
    float mShadowMaxDistance = 0.0f;
    Vector4 mWorldToShadow[4];
    bool mbShadow = false;
};

constexpr uint32_t kBufferLightCinScalars = 68;

// Writes the whole block (68 scalars) from `rig`. A disabled light leaves its sixteen scalars
// 0; without a shadow scalars 48 to 65 are 0. The shadow fades out over the last 30 % of the
// rig's shadow distance.
void FillBufferLightCin(float* out, const CinematicRigLighting& rig);
