#include "particles/geometry/ParticleFadeAlpha.h"

#include <cmath>

#include "particles/emitter/ParticleEmitterState.h"

namespace {

// 0 for a value that is not >= 0 (NaN included), 1 for one that is >= 1.
float ClampFadeRamp(float value) {
    if (!(value >= 0.0f))
        return 0.0f;
    return value - 1.0f >= 0.0f ? 1.0f : value;
}

}  // namespace

float ComputeCameraAngleFade(float g, float c, float e) {
    if (c == 0.0f || std::isnan(c))
        return 1.0f;
    float f = std::fabs(e);
    if (!(f >= 1.1920929e-7f))
        f = 1.1920929e-7f;
    // A g that is not a number stays one (the factor then packs as transparent).
    const float m1 = (g - f >= 0.0f ? f : g) / f;
    const float m2 = ((g - (1.0f - f) >= 0.0f ? g : 1.0f - f) - (1.0f - f)) / f;
    // A falloff of 0 or more fades in towards side-on, a negative one (or NaN) out. Blended
    // by the selector, not chosen: (1 - m2 - m1) + m1 is not always 1 - m2 in floats.
    const float sel = e >= 0.0f ? 0.0f : 1.0f;
    const float t = ((1.0f - m2 - m1) * sel + m1) * c;
    const float l = (c + 1.0f) * 0.5f;
    const float k = (1.0f - std::fabs(t)) * (1.0f - l) + l * t + (1.0f - std::fabs(c));
    return k - 1.0f >= 0.0f ? 1.0f : k;
}

float ComputeFadeAlpha(float drawValue, const ParticleEmitterState& state) {
    const float nearFade = ClampFadeRamp((drawValue - state.mFadeNearEnd) * state.mFadeNearFactor);
    const float farFade = ClampFadeRamp((state.mFadeFarStart - drawValue) * state.mFadeFarFactor);
    float angleFade = 1.0f;
    const float c = state.mCameraAngleAlpha;
    if (c != 0.0f && !std::isnan(c)) {
        const Matrix4& w = state.mWorldMatrix;
        const Vector3& cameraPosition = state.mCameraTransform.mTrans;
        float dx = w[3][0] - cameraPosition.x;
        float dy = w[3][1] - cameraPosition.y;
        float dz = w[3][2] - cameraPosition.z;
        // A camera at the emitter leaves the (nearly zero) direction unnormalised.
        const float s2 = dx * dx + dy * dy + dz * dz;
        const float inv = 1.0f / (s2 - 1e-20f >= 0.0f ? std::sqrt(s2) : 1.0f);
        dx *= inv;
        dy *= inv;
        dz *= inv;
        const float g = 1.0f - std::fabs((w[2][1] * dy + w[2][0] * dx) + w[2][2] * dz + w[2][3]);
        angleFade = ComputeCameraAngleFade(g, c, state.mCameraAngleAlphaFalloff);
    }
    return ((farFade * nearFade) * state.mGlobalAlpha) * angleFade;
}
