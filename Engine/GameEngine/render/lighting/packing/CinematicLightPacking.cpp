/*
 * Packs a cinematic light rig into a flat array of 68 scalars: sixteen for each of three lights,
 * then four shadow rows, two fade terms and the environment intensity. FillBufferLightCin clears
 * the whole array first, so whatever it skips reads as 0, and hands each light to
 * CinematicPackLight.
 */
#include "render/lighting/packing/CinematicLightPacking.h"

#include <algorithm>
#include <cstring>

namespace {

void CinematicPackLight(float* out, const CinematicRigLighting::Light& light, float rigIntensity) {
    std::memset(out, 0, 16 * sizeof(float));
    if ((light.mFlags & CinematicRigLighting::kEnabled) == 0)
        return;
    Color linear;
    Color::GetGammaToLinear(light.mColor, linear);
    // This strength goes only into the diffuse and specular factors (scalars 3 and 6); the linear
    // colour in scalars 0 to 2 stays unscaled.
    const float f = light.mDimmer * light.mIntensity * rigIntensity;
    const float values[16] = {linear.r,
                              linear.g,
                              linear.b,
                              f * light.mIntensityDiffuse,
                              1.0f / (light.mWrap + 1.0f),
                              light.mWrap / (light.mWrap + 1.0f),
                              f * light.mIntensitySpecular,
                              std::clamp(light.mShadowIntensity, 0.0f, 1.0f),
                              -light.mDirection.x,
                              -light.mDirection.y,
                              -light.mDirection.z,
                              std::clamp(light.mDimmer * light.mOpacity * rigIntensity, 0.0f, 1.0f),
                              light.mNPRBandThresholds.x,
                              light.mNPRBandThresholds.y,
                              light.mNPRBandThresholds.z,
                              std::clamp(light.mNPRBanding, 0.0f, 1.0f)};
    std::memcpy(out, values, sizeof(values));
}

}  // namespace

void FillBufferLightCin(float* out, const CinematicRigLighting& rig) {
    std::memset(out, 0, kBufferLightCinScalars * sizeof(float));
    // The block's order is key, rim, fill; the rig's is key, fill, rim.
    static constexpr int32_t kRigLightOf[3] = {0, 2, 1};
    // For k = 1 this reads mLights[2] and writes scalars 16 to 31.
    for (int32_t k = 0; k < 3; ++k)
        CinematicPackLight(out + 16 * k, rig.mLights[kRigLightOf[k]], rig.mIntensityCinLight);
    if (rig.mbShadow) {
        for (int32_t r = 0; r < 4; ++r) {
            const Vector4& row = rig.mWorldToShadow[r];
            const float values[4] = {row.x, row.y, row.z, row.w};
            std::memcpy(out + 48 + 4 * r, values, sizeof(values));
        }
        const float d = rig.mShadowMaxDistance;
        // Scalars 65 and 64 are the slope and offset of a linear ramp: for d = 100 they are 1/30
        // and -7/3, which gives 0 at distance 70 and 1 at 100.
        const float inverseDelta = 1.0f / (d - 0.7f * d);
        out[65] = inverseDelta;
        out[64] = -(0.7f * d) * inverseDelta;
    }
    out[66] = rig.mIntensityEnvLight;
}
