/*
 * Pure arithmetic on the values passed in: the quality gives count and blend, the clips and limits
 * give the range, and the two together give the splits.
 */
#include "render/lighting/cascade/EnvLightCascades.h"

#include <algorithm>
#include <cmath>

bool GetEnvLightCascadeQuality(int32_t quality, int32_t* pCount, float* pBlend) {
    static constexpr int32_t kCounts[3] = {2, 3, 4};
    static constexpr float kBlends[3] = {0.3f, 0.4f, 0.6f};
    if (quality < 0 || quality > 2)
        return false;
    *pCount = kCounts[quality];
    *pBlend = kBlends[quality];
    return true;
}

void GetEnvLightCascadeRange(float cameraNear, float cameraFar, int32_t techniqueLevel, float minDistance,
                             float maxDistance, float* pNear, float* pFar) {
    float nearClip = cameraNear;
    float farClip = techniqueLevel == 1 || techniqueLevel == 2 ? std::min(cameraFar, kEnvLightCascadeMaxDistance)
                                                               : cameraFar;
    // Near is settled before far, which is clamped against it. With far at 40, a minimum of 50
    // gives a near of 39.99.
    if (minDistance > 0.0f)
        nearClip = std::min(std::max(minDistance, cameraNear), farClip - 0.01f);
    if (maxDistance > 0.0f)
        farClip = std::min(std::max(maxDistance, nearClip + 0.01f), farClip);
    *pNear = nearClip;
    *pFar = farClip;
}

EnvLightCascadeSplits ComputeEnvLightCascadeSplits(int32_t quality, float nearClip, float farClip) {
    EnvLightCascadeSplits splits;
    int32_t count = 0;
    float blend = 0.0f;
    // Written as negated comparisons so that NaN is rejected too.
    if (!GetEnvLightCascadeQuality(quality, &count, &blend) || !(nearClip > 0.0f) || !(farClip > nearClip))
        return splits;
    float s[kMaxEnvLightCascades + 1] = {};
    s[0] = nearClip;
    for (int32_t i = 1; i < count; ++i) {
        const float t = float(i) * 0.25f;
        // For quality 0 over 1 to 16: 0.3 x 2 + 0.7 x 4.75 = 3.925, so cascade 0 ends at about
        // 3.945 and cascade 1 starts at 3.925.
        s[i] = blend * nearClip * std::pow(farClip / nearClip, t) + (1.0f - blend) * (nearClip + (farClip - nearClip) * t);
    }
    s[count] = farClip;
    splits.mCount = count;
    for (int32_t i = 0; i < count; ++i) {
        splits.mNear[i] = s[i];
        splits.mFar[i] = i + 1 < count ? s[i + 1] * kEnvLightCascadeOverlap : farClip;
    }
    return splits;
}
