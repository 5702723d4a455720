/*
 * Turns one particle's entry, emitter state and bucket resources into a finished vertex record.
 * BuildParticleVertex picks the sprite frames, reads fade, tint and turbulence from the state,
 * then derives the angle, the property sample, the corner matrix and the packed colour. The mask N
 * settles at compile time which steps exist and whether the sample is applied here or its row and
 * life fraction are stored instead. The random generator passed in is the only thing that carries
 * over between particles.
 */
#include "particles/geometry/BuildParticleVertex.h"

#include <cmath>
#include <cstring>

#include "core/math/numbers/RandomGenerator.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/ParticleFadeAlpha.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "render/overlay/ParticleSprite.h"

namespace {

// A property sample that changes nothing: offset 0, identity transform, factors 1.
ParticlePropertySamples::Sample NeutralPropertySample() {
    ParticlePropertySamples::Sample sample;
    // Values 0 to 2 are the position offset, 4 to 7 a 2x2 matrix, 8 to 11 the colour factors. Only
    // the ones are written, so the neutral result relies on Sample starting out zeroed.
    sample.mValues[4] = 1.0f;
    sample.mValues[7] = 1.0f;
    for (int i = 8; i < 12; ++i)
        sample.mValues[i] = 1.0f;
    return sample;
}

// The sample of row `row` for a particle of `age` and `lifetime`; neutral when the row is
// missing or has no samples.
ParticlePropertySamples::Sample SampleProperties(const ParticleProperties* properties, int32_t row, float age,
                                                 float lifetime) {
    if (properties == nullptr || row < 0 || row >= properties->mAnimations.GetSize())
        return NeutralPropertySample();
    const ParticleProperties::Animation& animation = properties->mAnimations[row];
    const ParticlePropertySamples* samples = animation.mpSamples;
    if (!animation.mDataFlags.Test(ParticleProperties::Animation::eDataFlag_Samples) || samples == nullptr ||
        samples->GetSampleCount() <= 0)
        return NeutralPropertySample();
    // The sample count times the age, then over the lifespan: at the end of a life this lands
    // on the last key exactly, where count x (age / lifespan) can round just below it. A
    // lifespan of 0 samples the first key.
    float position = float(samples->GetSampleCount()) * age / lifetime;
    // Age 0 over lifespan 0 is NaN and a positive age over it is infinite; both become 0. With 60
    // samples, age 0.5 and lifespan 2 the position is 15.
    if (!std::isfinite(position))
        position = 0.0f;
    return samples->SampleAt(position);
}

// Age over lifespan; 0 for a lifespan of 0 (or a result that is not finite).
float LifeFraction(float age, float lifetime) {
    const float fraction = age / lifetime;
    return std::isfinite(fraction) ? fraction : 0.0f;
}

// The factor from one draw when the turbulence is above 0, else exactly 1 with no draw.
float TurbulenceFactor(float turbulence, RandomGenerator& random) {
    // Negated so that a NaN turbulence also returns 1 and leaves the generator untouched.
    if (!(turbulence > 0.0f))
        return 1.0f;
    return ComputeColorTurbulenceFactor(turbulence, float(random.NextUInt32()) * 0x1p-32f);
}

}  // namespace

float ComputeColorTurbulenceFactor(float turbulence, float u) {
    return (1.0f - turbulence) + u * turbulence;
}

uint32_t PackParticleChannel(float value) {
    // Also catches NaN, whose conversion to an unsigned integer below would be undefined.
    if (!(value >= 0.0f))
        return 0;
    if (value - 1.0f >= 0.0f)
        return 255;
    return uint32_t(value * 255.0f);
}

// A negative spriteAnimation holds one fixed frame as its complement: -1 is frame 0, -5 is frame
// 4. From 0 up it picks an animation of the sheet, looped at time times rate.
ParticleSpriteFrames ComputeParticleSpriteFrames(const ParticleSprite* sprite, int32_t spriteAnimation, float rate,
                                                 float time) {
    float first = 0.0f;
    float count = 1.0f;
    if (spriteAnimation < 0) {
        first = float(~spriteAnimation);
    } else {
        if (sprite == nullptr || spriteAnimation >= sprite->mAnimations.GetSize())
            return {};
        const ParticleSprite::Animation& animation = sprite->mAnimations[spriteAnimation];
        first = float(animation.mStartFrame);
        if (animation.mFrameCount <= 0)
            return {};
        count = float(animation.mFrameCount);
    }
    float position = std::fmod(time * rate, count);
    if (std::isnan(position))
        position = 0.0f;
    // Stops short of the count so that adding the start frame does not round up into the frame
    // after the animation. For 8 frames starting at 100, 7.9999995 would become 108; capped, it
    // gives 107.99.
    if (position - (count - 0.01f) >= 0.0f)
        position = count - 0.01f;
    // The next frame wraps to the animation's start: for 8 frames from 16, position 7.3 gives 23.3
    // and 16. A fixed frame has count 1, so its next frame is itself.
    const float next = std::fmod(std::floor(position) + 1.0f, count);
    return {position + first, next + first};
}

template <int N>
void BuildParticleVertex(ParticleVertex<N>& vertex, const ParticleEntryLayout<N>& entry,
                         const ParticleVertexSources& sources, float drawValue, float animationTime,
                         float stripCoordinate, RandomGenerator& colorRandom) {
    constexpr bool kCpuAnimation = (N & 1) != 0;
    constexpr bool kGeometryFlag = (N & (2 | 4 | 8)) != 0;
    const ParticleEmitterState* state = entry.mpEmitterState.Get();

    const ParticleSpriteFrames frames =
        ComputeParticleSpriteFrames(sources.mpSprite, entry.mSpriteAnimation, entry.mSpriteAnimationRate, animationTime);
    vertex.mFrame = frames.mFrame;
    vertex.mNextFrame = frames.mNextFrame;

    // A particle without a state (never spawned so) is written fully transparent.
    float fade = 0.0f;
    float intensity = 1.0f;
    float alphaTurbulence = 1.0f;
    Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    float rotationPP = 0.0f;
    float geometryRotation = 0.0f;
    if (state != nullptr) {
        fade = ComputeFadeAlpha(drawValue, *state);
        // Both factors draw from the bucket's shared generator, so adding, dropping or swapping a
        // call changes the colours of the particles that follow.
        intensity = TurbulenceFactor(state->mColorIntensityTurbulence, colorRandom);
        alphaTurbulence = TurbulenceFactor(state->mColorAlphaTurbulence, colorRandom);
        tint = state->mGlobalTint;
        rotationPP = state->mGeometryRotationPP;
        geometryRotation = state->mGeometryRotation;
        vertex.mColorCorrection = state->mColorCorrection;
    } else {
        vertex.mColorCorrection = 0.0f;
    }

    float rotation = 0.0f;
    if constexpr ((N & 4) == 0)
        rotation = entry.mRotation;
    // For rotation 0.5, rotationPP 1 and geometryRotation 0.2, phi is 0.7. Theta is then 0.7 with
    // any of bits 1 to 3; with none of them it is 0.5 with bit 0 and 1.2 without.
    const float phi = rotationPP * rotation + geometryRotation;
    float theta = phi;
    if constexpr (!kGeometryFlag)
        theta = kCpuAnimation ? rotation : phi + rotation;

    ParticlePropertySamples::Sample sample = NeutralPropertySample();
    if constexpr (kCpuAnimation)
        sample = SampleProperties(sources.mpProperties, entry.mPropertyAnimation, entry.mAge, entry.mLifetime);
    const float* p = sample.mValues;

    vertex.mPosition = Vector3(entry.mPosition.x + p[0], entry.mPosition.y + p[1], entry.mPosition.z + p[2]);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // The rotation by theta, its first column scaled by x and its second by y.
    const float r0 = entry.mScale.x * c;
    const float r1 = -entry.mScale.y * s;
    const float r2 = entry.mScale.x * s;
    const float r3 = entry.mScale.y * c;
    if constexpr (kCpuAnimation) {
        // The scaled rotation times the sample's matrix, in that order, as matrix products do not
        // commute. An identity sample gives r0 to r3 back.
        vertex.mCornerTransform[0] = r0 * p[4] + r1 * p[6];
        vertex.mCornerTransform[1] = r0 * p[5] + r1 * p[7];
        vertex.mCornerTransform[2] = r2 * p[4] + r3 * p[6];
        vertex.mCornerTransform[3] = r2 * p[5] + r3 * p[7];
    } else {
        vertex.mCornerTransform[0] = r0;
        vertex.mCornerTransform[1] = r1;
        vertex.mCornerTransform[2] = r2;
        vertex.mCornerTransform[3] = r3;
        vertex.mLifeFraction = LifeFraction(entry.mAge, entry.mLifetime);
        std::memcpy(&vertex.mPropertyRow, &entry.mPropertyAnimation, sizeof(vertex.mPropertyRow));
    }

    // The entry's colour times the multiplier, then the sample's factor (1 without bit 0): in
    // this order, as the bytes truncate.
    const Color& colour = entry.mColor;
    const uint32_t red = PackParticleChannel(colour.r * (intensity * tint.r) * p[8]);
    const uint32_t green = PackParticleChannel(colour.g * (intensity * tint.g) * p[9]);
    const uint32_t blue = PackParticleChannel(colour.b * (intensity * tint.b) * p[10]);
    // Fade may exceed 1 and is limited only after the whole product: with the other factors 1,
    // fade 2 on alpha 0.25 packs as 127. A NaN fade packs as 0.
    const uint32_t alpha = PackParticleChannel(fade * colour.a * (alphaTurbulence * tint.a) * p[11]);
    // Red sits in the low byte and alpha in the high one: opaque red is 0xFF0000FF.
    vertex.mColor = red | green << 8 | blue << 16 | alpha << 24;

    // These branches are not instantiated without their bit, so the layouts need not declare the
    // fields there.
    if constexpr ((N & 2) != 0) {
        vertex.mVelocity = entry.mVelocity;
        vertex.mScaleBySpeed = entry.mScaleBySpeed;
    }
    if constexpr ((N & 4) != 0)
        vertex.mOrientation = entry.mOrientation;
    if constexpr ((N & 8) != 0)
        vertex.mStripU = stripCoordinate;
    if constexpr ((N & 16) != 0)
        vertex.mLightingContribution = state != nullptr ? state->mLightingContribution : 0.0f;
}

// The template's body is visible only in this source, so each mask used elsewhere must be
// instantiated here. Five bits give 0 to 31; a sixth would double the list.
#define PARTICLE_VERTEX_INSTANTIATE(N)                                                                          \
    template void BuildParticleVertex<N>(ParticleVertex<N>&, const ParticleEntryLayout<N>&,                    \
                                         const ParticleVertexSources&, float, float, float, RandomGenerator&);
PARTICLE_VERTEX_INSTANTIATE(0)
PARTICLE_VERTEX_INSTANTIATE(1)
PARTICLE_VERTEX_INSTANTIATE(2)
PARTICLE_VERTEX_INSTANTIATE(3)
PARTICLE_VERTEX_INSTANTIATE(4)
PARTICLE_VERTEX_INSTANTIATE(5)
PARTICLE_VERTEX_INSTANTIATE(6)
PARTICLE_VERTEX_INSTANTIATE(7)
PARTICLE_VERTEX_INSTANTIATE(8)
PARTICLE_VERTEX_INSTANTIATE(9)
PARTICLE_VERTEX_INSTANTIATE(10)
PARTICLE_VERTEX_INSTANTIATE(11)
PARTICLE_VERTEX_INSTANTIATE(12)
PARTICLE_VERTEX_INSTANTIATE(13)
PARTICLE_VERTEX_INSTANTIATE(14)
PARTICLE_VERTEX_INSTANTIATE(15)
PARTICLE_VERTEX_INSTANTIATE(16)
PARTICLE_VERTEX_INSTANTIATE(17)
PARTICLE_VERTEX_INSTANTIATE(18)
PARTICLE_VERTEX_INSTANTIATE(19)
PARTICLE_VERTEX_INSTANTIATE(20)
PARTICLE_VERTEX_INSTANTIATE(21)
PARTICLE_VERTEX_INSTANTIATE(22)
PARTICLE_VERTEX_INSTANTIATE(23)
PARTICLE_VERTEX_INSTANTIATE(24)
PARTICLE_VERTEX_INSTANTIATE(25)
PARTICLE_VERTEX_INSTANTIATE(26)
PARTICLE_VERTEX_INSTANTIATE(27)
PARTICLE_VERTEX_INSTANTIATE(28)
PARTICLE_VERTEX_INSTANTIATE(29)
PARTICLE_VERTEX_INSTANTIATE(30)
PARTICLE_VERTEX_INSTANTIATE(31)
#undef PARTICLE_VERTEX_INSTANTIATE
