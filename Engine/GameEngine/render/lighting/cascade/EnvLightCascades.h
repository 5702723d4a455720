#pragma once
// The view-depth split of a shadowed directional environment light into cascades: the depth
// range the cascades cover (the camera's, at the CPU levels at most 40 units, narrowed by the
// scene's shadow distances) and, by the light's shadow quality, the cascade count, the split
// blend and each cascade's near and far distance.
#include <cstdint>

constexpr int32_t kMaxEnvLightCascades = 4;
constexpr float kEnvLightCascadeMaxDistance = 40.0f;  // technique levels 1 and 2
constexpr float kEnvLightCascadeOverlap = 1.005f;

// Quality 0 (Low) 2 cascades, blend 0.3; 1 (Medium) 3, 0.4; 2 (High) 4, 0.6. False for any
// other quality (no cascades).
bool GetEnvLightCascadeQuality(int32_t quality, int32_t* pCount, float* pBlend);

// near := the camera's near clip; far := its far clip, at technique levels 1 and 2 at most
// 40. A scene minimum distance above 0 replaces near (kept between the camera's near and
// far - 0.01); a maximum above 0 replaces far (kept between near + 0.01 and far).
void GetEnvLightCascadeRange(float cameraNear, float cameraFar, int32_t techniqueLevel, float minDistance,
                             float maxDistance, float* pNear, float* pFar);

struct EnvLightCascadeSplits {
    int32_t mCount = 0;
    float mNear[kMaxEnvLightCascades] = {};
    float mFar[kMaxEnvLightCascades] = {};
};

// s_i = blend x near x (far / near)^(i / 4) + (1 - blend) x (near + (far - near) x i / 4)
// for i = 1 .. count - 1 (a quarter a step whatever the count); cascade i covers s_i to
// s_(i+1) x 1.005, from s_0 = near, the last ending at far. No cascades for an unknown
// quality or a range that is not positive and increasing.
EnvLightCascadeSplits ComputeEnvLightCascadeSplits(int32_t quality, float nearClip, float farClip);
