// The fade factor of a particle: the camera-angle term over a table of angles, the near and
// far ramps, and the whole factor for an emitter seen along and across its z axis.
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Ptr.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/ParticleFadeAlpha.h"

TEST(ParticleFadeAlpha, CameraAngleTerm) {
    const struct {
        float mC;
        float mFalloff;
        float mG;
        float mK;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 0.0f},   {1.0f, 0.5f, 0.25f, 0.5f}, {1.0f, 0.5f, 0.5f, 1.0f},
        {1.0f, 0.5f, 0.9f, 1.0f},   {-1.0f, 0.5f, 0.25f, 0.5f}, {-1.0f, 0.5f, 1.0f, 0.0f},
        {0.5f, 0.5f, 0.0f, 0.75f},  {1.0f, -0.5f, 0.5f, 1.0f},  {1.0f, -0.5f, 0.9f, 0.2f},
        {1.0f, -0.5f, 1.0f, 0.0f},  {0.0f, 0.5f, 0.3f, 1.0f},   {NAN, 0.5f, 0.3f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ComputeCameraAngleFade(c.mG, c.mC, c.mFalloff), c.mK, 1e-6f)
            << "c " << c.mC << " falloff " << c.mFalloff << " g " << c.mG;
    // In 32-bit floats, a negative falloff: f = 0.9, m1 = 0.2 / 0.9, m2 = (0.2 - 0.1) / 0.9,
    // t = ((1 - m2 - m1) x 1 + m1) x 0.6, l = 0.8: (1 - t) x 0.2 + 0.8 t + 0.4 = 0.919999957
    // (0.920000017 if t were taken as 0.6 x (1 - m2)). With c = 1, k is t itself.
    EXPECT_EQ(ComputeCameraAngleFade(0.2f, 0.6f, -0.9f), 0.919999957f);
    EXPECT_EQ(ComputeCameraAngleFade(0.32f, 1.0f, -0.7f), 0.971428514f);
}

namespace particle_fade_alpha_test {

// An emitter at the origin with its z axis along world z, no angle fade, alpha 1, near and
// far ramps far outside the depths used unless a test sets them.
Ptr<ParticleEmitterState> FadeTestState() {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->SetFadeNear(-99.0f, -100.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    return state;
}

// The factor with the state's camera (the one its emitter copies from the scene) at `camera`.
float FadeFrom(ParticleEmitterState& state, float drawValue, const Vector3& camera) {
    state.mCameraTransform.mTrans = camera;
    return ComputeFadeAlpha(drawValue, state);
}

}  // namespace particle_fade_alpha_test

using particle_fade_alpha_test::FadeFrom;

TEST(ParticleFadeAlpha, DistanceRamps) {
    Ptr<ParticleEmitterState> state = particle_fade_alpha_test::FadeTestState();
    const Vector3 camera(0.0f, 0.0f, -10.0f);
    // Equal near settings: a step of width 0.001 beyond the end.
    state->SetFadeNear(2.0f, 2.0f);
    EXPECT_EQ(FadeFrom(*state, 2.0f, camera), 0.0f);
    EXPECT_NEAR(FadeFrom(*state, 2.0005f, camera), 0.5f, 1e-3f);
    EXPECT_EQ(FadeFrom(*state, 2.002f, camera), 1.0f);
    // Far 10 to 20: the ramp ends at the start; beyond it the particle is drawn with alpha 0.
    state->SetFadeNear(-99.0f, -100.0f);
    state->SetFadeFar(10.0f, 20.0f);
    const struct {
        float mDepth;
        float mFactor;
    } cases[] = {{-5.0f, 1.0f}, {0.0f, 1.0f}, {5.0f, 0.5f}, {10.0f, 0.0f}, {15.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(FadeFrom(*state, c.mDepth, camera), c.mFactor, 1e-6f) << c.mDepth;
    // The global alpha scales the factor, unclamped.
    state->mGlobalAlpha = 2.0f;
    EXPECT_NEAR(FadeFrom(*state, 5.0f, camera), 1.0f, 1e-6f);
}

TEST(ParticleFadeAlpha, CameraAngleFromTheEmitter) {
    Ptr<ParticleEmitterState> state = particle_fade_alpha_test::FadeTestState();
    // Off: exactly 1, and no direction is computed (a camera position that is not a number
    // would otherwise poison it).
    EXPECT_EQ(FadeFrom(*state, 5.0f, Vector3(NAN, NAN, NAN)), 1.0f);

    state->mCameraAngleAlpha = 1.0f;
    state->mCameraAngleAlphaFalloff = 0.5f;
    EXPECT_NEAR(FadeFrom(*state, 5.0f, Vector3(0.0f, 0.0f, -10.0f)), 0.0f, 1e-6f);  // along z: g 0
    EXPECT_NEAR(FadeFrom(*state, 5.0f, Vector3(10.0f, 0.0f, 0.0f)), 1.0f, 1e-6f);   // side-on: g 1
    // In between, with a negative falloff, the whole factor to the last bit: the term's two
    // ramps blended by the selector (taking t as c (1 - m2) gives 0.843618453 and 0.901030719).
    state->mCameraAngleAlphaFalloff = -0.9f;
    EXPECT_EQ(FadeFrom(*state, 5.0f, Vector3(-6.0f, 0.0f, -7.0f)), 0.843618393f);  // g 0.240743399
    state->mCameraAngleAlpha = 0.6f;
    EXPECT_EQ(FadeFrom(*state, 5.0f, Vector3(-7.0f, 0.0f, -8.0f)), 0.90103066f);  // g 0.247423291
    state->mCameraAngleAlpha = 1.0f;
    state->mCameraAngleAlphaFalloff = 0.5f;
    // The emitter's own position is its world translation.
    state->mWorldMatrix[3][0] = 10.0f;
    state->mWorldMatrix[3][2] = 10.0f;
    EXPECT_NEAR(FadeFrom(*state, 5.0f, Vector3(10.0f, 0.0f, 0.0f)), 0.0f, 1e-6f);
    // A camera at the emitter: the direction stays (nearly) zero, g = 1 - |z.w| = 1.
    EXPECT_NEAR(FadeFrom(*state, 5.0f, Vector3(10.0f, 0.0f, 10.0f)), 1.0f, 1e-6f);
    // A camera position that is not a number makes g one, and the whole factor with it, so the
    // particle's alpha packs as 0 instead of showing it at full strength.
    EXPECT_TRUE(std::isnan(FadeFrom(*state, 5.0f, Vector3(NAN, 0.0f, 0.0f))));
}
