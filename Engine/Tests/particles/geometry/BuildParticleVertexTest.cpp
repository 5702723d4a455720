// BuildParticleVertex against values worked out by hand: colour packing, the corner matrix
// and the sprite angle by layout, age and property row, the processor-side property sample,
// sprite frames, colour turbulence, and the damaged inputs that must not be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/base/Ptr.h"
#include "core/math/numbers/RandomGenerator.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/geometry/BuildParticleVertex.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "render/overlay/ParticleSprite.h"

namespace build_particle_vertex_test {

// A state whose fade factor is exactly 1 for draw values 1 to 999.
Ptr<ParticleEmitterState> OpaqueState() {
    Ptr<ParticleEmitterState> state(ParticleEmitterState::Create());
    state->SetFadeNear(1.0f, 0.0f);
    state->SetFadeFar(1000.0f, 1001.0f);
    state->mGlobalAlpha = 1.0f;
    return state;
}

template <int N>
ParticleEntryLayout<N> VertexTestEntry(ParticleEmitterState* state) {
    ParticleEntryLayout<N> entry;
    entry.mpEmitterState = state;
    entry.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    entry.mScale = Vector2(1.0f, 1.0f);
    entry.mLifetime = 4.0f;
    entry.mAge = 1.0f;
    entry.mSpriteAnimation = -1;
    return entry;
}

template <int N>
ParticleVertex<N> FillRecord(const ParticleEntryLayout<N>& entry, const ParticleVertexSources& sources = {},
                       RandomGenerator* random = nullptr, float animationTime = 0.0f) {
    RandomGenerator local;
    ParticleVertex<N> vertex;
    BuildParticleVertex(vertex, entry, sources, 10.0f, animationTime, 0.0f, random != nullptr ? *random : local);
    return vertex;
}

uint32_t ColourByte(uint32_t colour, int channel) { return colour >> (8 * channel) & 0xFFu; }

bool SameGenerator(const RandomGenerator& a, const RandomGenerator& b) {
    uint32_t sa[4], sb[4];
    a.GetState(sa);
    b.GetState(sb);
    return std::memcmp(sa, sb, sizeof(sa)) == 0;
}

}  // namespace build_particle_vertex_test

TEST(BuildParticleVertex, ColourPacking) {
    const struct {
        float mValue;
        uint32_t mByte;
    } cases[] = {{1.5f, 255}, {1.0f, 255}, {-0.2f, 0}, {0.999f, 254}, {0.5f, 127}, {0.0f, 0}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackParticleChannel(c.mValue), c.mByte) << c.mValue;

    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();
    ParticleEntryLayout<0> entry = VertexTestEntry<0>(state.Get());
    entry.mColor = Color(2.0f, 0.5f, -1.0f, NAN);
    const ParticleVertex<0> v = FillRecord(entry);
    EXPECT_EQ(v.mColor, 0x00007FFFu);  // (255, 127, 0, 0), red lowest

    // The tint multiplies every channel, the fade only alpha.
    entry.mColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    state->mGlobalTint = Color(0.5f, 1.0f, 0.0f, 0.5f);
    state->mGlobalAlpha = 0.5f;
    EXPECT_EQ(FillRecord(entry).mColor, 0x3F00FF7Fu);  // alpha 0.25
    state->mGlobalAlpha = 0.0f;  // a particle faded out still gets its record
    EXPECT_EQ(ColourByte(FillRecord(entry).mColor, 3), 0u);
}

TEST(BuildParticleVertex, CornerMatrixAgeAndRow) {
    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();
    ParticleEntryLayout<4> entry = VertexTestEntry<4>(state.Get());  // oriented: the geometry rotation alone
    entry.mScale = Vector2(2.0f, 1.0f);
    entry.mAge = 2.0f;
    entry.mPropertyAnimation = 0.375f;
    state->mColorCorrection = 0.25f;
    ParticleVertex<4> v = FillRecord(entry);
    EXPECT_EQ(v.mCornerTransform[0], 2.0f);
    EXPECT_EQ(v.mCornerTransform[1], 0.0f);
    EXPECT_EQ(v.mCornerTransform[2], 0.0f);
    EXPECT_EQ(v.mCornerTransform[3], 1.0f);
    EXPECT_EQ(v.mLifeFraction, 0.5f);
    EXPECT_EQ(v.mColorCorrection, 0.25f);
    uint32_t rowBits;
    std::memcpy(&rowBits, &entry.mPropertyAnimation, 4);
    EXPECT_EQ(v.mPropertyRow, rowBits);

    state->mGeometryRotation = float(M_PI) / 2.0f;
    v = FillRecord(entry);
    EXPECT_NEAR(v.mCornerTransform[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v.mCornerTransform[1], -1.0f);
    EXPECT_FLOAT_EQ(v.mCornerTransform[2], 2.0f);
    EXPECT_NEAR(v.mCornerTransform[3], 0.0f, 1e-6f);

    // A lifespan of 0 gives age fraction 0, not a value that is not finite.
    entry.mLifetime = 0.0f;
    EXPECT_EQ(FillRecord(entry).mLifeFraction, 0.0f);
}

namespace build_particle_vertex_test {

// sin of the sprite angle of mask N, for rotation 0.3, geometry rotation 0.2 and "Geometry
// Rotation PP" on (unit scale: m10 = sin angle).
template <int N>
float SinOfAngle() {
    Ptr<ParticleEmitterState> state = OpaqueState();
    state->mGeometryRotationPP = 1.0f;
    state->mGeometryRotation = 0.2f;
    ParticleEntryLayout<N> entry = VertexTestEntry<N>(state.Get());
    if constexpr ((N & 4) == 0)
        entry.mRotation = 0.3f;
    return FillRecord(entry).mCornerTransform[2];
}

}  // namespace build_particle_vertex_test

TEST(BuildParticleVertex, AngleByLayout) {
    using build_particle_vertex_test::SinOfAngle;
    // Plain sprites add the rotation again (bit 0 clear) or turn by it alone (bit 0 set);
    // facing and strip layouts take PP x rotation + geometry rotation; oriented ones the
    // geometry rotation alone.
    const struct {
        int mMask;
        float mSin;
        float mAngle;
    } cases[] = {{0, SinOfAngle<0>(), 0.8f},   {16, SinOfAngle<16>(), 0.8f}, {1, SinOfAngle<1>(), 0.3f},
                 {17, SinOfAngle<17>(), 0.3f}, {2, SinOfAngle<2>(), 0.5f},   {3, SinOfAngle<3>(), 0.5f},
                 {8, SinOfAngle<8>(), 0.5f},   {4, SinOfAngle<4>(), 0.2f},   {31, SinOfAngle<31>(), 0.2f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.mSin, std::sin(c.mAngle), 1e-6f) << c.mMask;
}

TEST(BuildParticleVertex, PropertySampleOnTheProcessor) {
    using namespace build_particle_vertex_test;
    ParticleProperties properties;
    properties.mAnimations.AddElement();
    auto* samples = new ParticlePropertySamples();
    ASSERT_TRUE(samples->Resize(2));
    for (int i = 0; i < 2; ++i) {
        const float values[12] = {1, 2, 3, 99, 2, 0, 0, 3, 0.5f, 1, 1, 0.5f};
        std::memcpy(samples->GetSamples()[i].mValues, values, sizeof(values));
    }
    properties.SetSamples(0, samples);
    ParticleVertexSources sources;
    sources.mpProperties = &properties;

    Ptr<ParticleEmitterState> state = OpaqueState();
    ParticleEntryLayout<1> entry = VertexTestEntry<1>(state.Get());
    entry.mPosition = Vector3(10.0f, 20.0f, 30.0f);
    entry.mScale = Vector2(1.0f, 2.0f);
    entry.mPropertyAnimation = 0;
    ParticleVertex<1> v = FillRecord(entry, sources);
    EXPECT_EQ(v.mPosition.x, 11.0f);
    EXPECT_EQ(v.mPosition.y, 22.0f);
    EXPECT_EQ(v.mPosition.z, 33.0f);
    EXPECT_EQ(v.mCornerTransform[0], 2.0f);  // (1, 0, 0, 2) x (2, 0, 0, 3)
    EXPECT_EQ(v.mCornerTransform[1], 0.0f);
    EXPECT_EQ(v.mCornerTransform[2], 0.0f);
    EXPECT_EQ(v.mCornerTransform[3], 6.0f);
    EXPECT_EQ(v.mColor, 0x7FFFFF7Fu);
    EXPECT_EQ(v.mLifeFraction, 0.0f);  // the prepared fields stay as they were
    EXPECT_EQ(v.mPropertyRow, 0u);

    // At the end of its life (and past it) the sample is held at the last key.
    entry.mAge = entry.mLifetime * 2.0f;
    EXPECT_EQ(FillRecord(entry, sources).mPosition.x, 11.0f);

    // No sample: a row past the animations, a resource without any, no resource, a row whose
    // samples flag is clear. Position, matrix and colour are the entry's.
    const auto expectNoSample = [&](const ParticleEntryLayout<1>& e, const ParticleVertexSources& s) {
        const ParticleVertex<1> none = FillRecord(e, s);
        EXPECT_EQ(none.mPosition.x, 10.0f);
        EXPECT_EQ(none.mCornerTransform[3], 2.0f);
        EXPECT_EQ(none.mColor, 0xFFFFFFFFu);
    };
    entry.mPropertyAnimation = 1;
    expectNoSample(entry, sources);
    entry.mPropertyAnimation = -2;
    expectNoSample(entry, sources);
    entry.mPropertyAnimation = 0;
    ParticleProperties empty;
    ParticleVertexSources emptySources;
    emptySources.mpProperties = &empty;
    expectNoSample(entry, emptySources);
    expectNoSample(entry, ParticleVertexSources{});
    const Flags flags = properties.mAnimations[0].mDataFlags;
    properties.mAnimations[0].mDataFlags = Flags();
    expectNoSample(entry, sources);
    properties.mAnimations[0].mDataFlags = flags;
}

namespace build_particle_vertex_test {

// A properties resource of one row whose samples hold `offsetX` as position x and `red` as the
// red factor, the rest neutral.
void FillPropertyRow(ParticleProperties& properties, std::initializer_list<float> offsetX, float red) {
    properties.mAnimations.AddElement();
    auto* samples = new ParticlePropertySamples();
    ASSERT_TRUE(samples->Resize(int32_t(offsetX.size())));
    int32_t i = 0;
    for (float x : offsetX) {
        const float values[12] = {x, 0, 0, 0, 1, 0, 0, 1, red, 1, 1, 1};
        std::memcpy(samples->GetSamples()[i++].mValues, values, sizeof(values));
    }
    properties.SetSamples(0, samples);
}

}  // namespace build_particle_vertex_test

// The processor-side sample in the record's own order of operations, worked in 32-bit floats:
// the position is (count x age) / lifespan, and each colour channel is (colour x multiplier) x
// the sample's factor before it is truncated to a byte.
TEST(BuildParticleVertex, PropertySampleOrderOfOperations) {
    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();

    // Three keys at age 0.1 of 0.3: (3 x 0.1) / 0.3 is 1 exactly, key 1 itself (8); the
    // fraction first, 3 x 0.333333313, gives 0.99999994 and 7.9999995.
    ParticleProperties ramp;
    FillPropertyRow(ramp, {0.0f, 8.0f, 16.0f}, 1.0f);
    ParticleVertexSources sources;
    sources.mpProperties = &ramp;
    ParticleEntryLayout<1> entry = VertexTestEntry<1>(state.Get());
    entry.mPropertyAnimation = 0;
    entry.mAge = 0.1f;
    entry.mLifetime = 0.3f;
    EXPECT_EQ(FillRecord(entry, sources).mPosition.x, 8.0f);

    // Red 0.98112553 x tint 0.29010537 = 0.284629792, x factor 0.89555615 = 0.254901975, 255
    // times that 65.0: byte 65. The factor first gives 0.254901946 and byte 64.
    ParticleProperties tinted;
    FillPropertyRow(tinted, {0.0f}, 0.89555615f);
    sources.mpProperties = &tinted;
    entry = VertexTestEntry<1>(state.Get());
    entry.mPropertyAnimation = 0;
    entry.mColor = Color(0.98112553f, 1.0f, 1.0f, 1.0f);
    state->mGlobalTint = Color(0.29010537f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(ColourByte(FillRecord(entry, sources).mColor, 0), 65u);
}

TEST(BuildParticleVertex, SpriteFrames) {
    ParticleSprite sprite;
    ParticleSprite::Animation* run = sprite.mAnimations.AddElement();
    run->mStartFrame = 8;
    run->mFrameCount = 4;
    ParticleSprite::Animation* none = sprite.mAnimations.AddElement();
    none->mStartFrame = 3;
    none->mFrameCount = 0;
    const struct {
        int32_t mAnimation;
        float mTime;
        float mFrame;
        float mNext;
    } cases[] = {
        {-1, 0.5f, 0.5f, 0.0f},    // fixed frame 0
        {-1, 0.999f, 0.99f, 0.0f}, // held below the end
        {-5, 0.25f, 4.25f, 4.0f},  // fixed frame 4
        {-5, 7.0f, 4.0f, 4.0f},
        {0, 3.995f, 11.99f, 8.0f}, // capped to 3.99, next wraps to the first frame
        {0, 1.5f, 9.5f, 10.0f},
        {0, 8.0f, 8.0f, 9.0f},     // a whole number of runs starts over
        {2, 1.0f, 0.0f, 0.0f},     // past the sheet's list: frame 0
        {1, 1.0f, 0.0f, 0.0f},     // no frames: frame 0
    };
    for (const auto& c : cases) {
        const ParticleSpriteFrames frames = ComputeParticleSpriteFrames(&sprite, c.mAnimation, 1.0f, c.mTime);
        EXPECT_NEAR(frames.mFrame, c.mFrame, 1e-5f) << c.mAnimation << " at " << c.mTime;
        EXPECT_EQ(frames.mNextFrame, c.mNext) << c.mAnimation << " at " << c.mTime;
        EXPECT_LT(frames.mFrame, c.mAnimation == 0 ? 12.0f : 1e9f);
    }
    EXPECT_EQ(ComputeParticleSpriteFrames(nullptr, 0, 1.0f, 1.0f).mFrame, 0.0f);

    // Through the fill: the animation time times the entry's rate.
    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();
    ParticleEntryLayout<0> entry = VertexTestEntry<0>(state.Get());
    entry.mSpriteAnimation = 0;
    entry.mSpriteAnimationRate = 2.0f;
    ParticleVertexSources sources;
    sources.mpSprite = &sprite;
    const ParticleVertex<0> v = FillRecord(entry, sources, nullptr, 1.25f);
    EXPECT_EQ(v.mFrame, 10.5f);
    EXPECT_EQ(v.mNextFrame, 11.0f);
}

TEST(BuildParticleVertex, ColourTurbulence) {
    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();
    ParticleEntryLayout<0> entry = VertexTestEntry<0>(state.Get());
    RandomGenerator random(7, 0, 0, 0);

    // Off (0 or less): no draw, factors exactly 1.
    for (float setting : {0.0f, -1.0f}) {
        state->mColorIntensityTurbulence = setting;
        state->mColorAlphaTurbulence = setting;
        const RandomGenerator before = random;
        EXPECT_EQ(FillRecord(entry, {}, &random).mColor, 0xFFFFFFFFu);
        EXPECT_TRUE(SameGenerator(before, random));
    }

    // Alpha alone: the single draw goes to alpha.
    state->mColorAlphaTurbulence = 1.0f;
    RandomGenerator expected = random;
    const float u = float(expected.NextUInt32()) * 0x1p-32f;
    ParticleVertex<0> v = FillRecord(entry, {}, &random);
    EXPECT_EQ(ColourByte(v.mColor, 0), 255u);
    EXPECT_EQ(ColourByte(v.mColor, 3), PackParticleChannel(u));
    EXPECT_TRUE(SameGenerator(expected, random));

    // Both: intensity draws first, alpha second; half turbulence keeps at least one half.
    state->mColorIntensityTurbulence = 0.5f;
    const float first = float(expected.NextUInt32()) * 0x1p-32f;
    const float second = float(expected.NextUInt32()) * 0x1p-32f;
    v = FillRecord(entry, {}, &random);
    EXPECT_EQ(ColourByte(v.mColor, 0), PackParticleChannel(first * 0.5f + 0.5f));
    EXPECT_EQ(ColourByte(v.mColor, 2), PackParticleChannel(first * 0.5f + 0.5f));
    EXPECT_EQ(ColourByte(v.mColor, 3), PackParticleChannel(second));
    EXPECT_TRUE(SameGenerator(expected, random));

    // The factor in 32-bit floats: (1 - 0.1) + 0.3 x 0.1 is 0.929999948 (taking 1 - 0.9 for
    // the turbulence would give 0.930000007).
    EXPECT_EQ(ComputeColorTurbulenceFactor(0.1f, 0.3f), 0.929999948f);

    // The same rounding through the fill: the red byte of many particles is (1 - T) + u T of
    // its own draw, to the last bit. Each red is the greatest that stays below a byte step with
    // that factor, so a factor one bit higher ((1 - (1 - T)) for T) reaches the step.
    state->mColorAlphaTurbulence = 0.0f;
    for (float turbulence : {0.1f, 0.05f, 0.123f}) {
        state->mColorIntensityTurbulence = turbulence;
        int differing = 0;
        for (uint32_t i = 0; i < 400; ++i) {
            const float u = float(expected.NextUInt32()) * 0x1p-32f;
            const float factor = (1.0f - turbulence) + u * turbulence;
            const uint32_t step = 1 + i % 254;
            float red = float(step) / (factor * 255.0f);
            while (PackParticleChannel(red * factor) < step)
                red = std::nextafter(red, 2.0f);
            while (PackParticleChannel(red * factor) >= step)
                red = std::nextafter(red, 0.0f);
            entry.mColor.r = red;
            differing += ColourByte(FillRecord(entry, {}, &random).mColor, 0) != step - 1;
        }
        EXPECT_EQ(differing, 0) << turbulence;
        EXPECT_TRUE(SameGenerator(expected, random));
    }
}

TEST(BuildParticleVertex, OptionalFields) {
    using namespace build_particle_vertex_test;
    Ptr<ParticleEmitterState> state = OpaqueState();
    state->mLightingContribution = 0.75f;
    ParticleEntryLayout<31> entry = VertexTestEntry<31>(state.Get());
    entry.mVelocity = Vector3(1.0f, 2.0f, 3.0f);
    entry.mScaleBySpeed = 0.5f;
    entry.mOrientation = Quaternion{0.0f, 0.6f, 0.0f, 0.8f};
    RandomGenerator random;
    ParticleVertex<31> v;
    BuildParticleVertex(v, entry, {}, 10.0f, 0.0f, 0.625f, random);
    EXPECT_EQ(v.mVelocity.z, 3.0f);
    EXPECT_EQ(v.mScaleBySpeed, 0.5f);
    EXPECT_EQ(v.mOrientation.y, 0.6f);
    EXPECT_EQ(v.mOrientation.w, 0.8f);
    EXPECT_EQ(v.mStripU, 0.625f);
    EXPECT_EQ(v.mLightingContribution, 0.75f);
}
