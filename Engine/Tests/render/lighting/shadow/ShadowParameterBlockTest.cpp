// "BufferShadow" as FillShadowBuffer writes it, word by word at the block's offsets, and its
// default contents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/MathExpect.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/lighting/shadow/ShadowParameterBlock.h"
#include "scene/world/Camera.h"

namespace shadow_parameter_block_test {

// Copying the bits with memcpy reads a float out of uint32_t storage without breaking the aliasing
// rules, which a pointer cast would do.
float WordAsFloat(const uint32_t* block, int32_t word) {
    float value;
    std::memcpy(&value, &block[word], sizeof(value));
    return value;
}

Vector3 WordsAsVector(const uint32_t* block, int32_t word) {
    return {WordAsFloat(block, word), WordAsFloat(block, word + 1), WordAsFloat(block, word + 2)};
}

Matrix4 WordsAsMatrix(const uint32_t* block, int32_t word) {
    // Row r, column c of the result comes from word + r * 4 + c, so the matrix at word 92 has its
    // m[3][1] in word 105.
    Matrix4 m;
    std::memcpy(&m.m[0][0], &block[word], sizeof(float) * 16);
    return m;
}

// A camera at (0, 0, 10) looking down world -z: its view only moves points by -10 along z.
void SetUpShadowCamera(Camera& camera) {
    // Three entries are set and the rest rely on a new Matrix4 being the identity. The two -1
    // entries are a half turn round y, and row 3 holds the translation.
    Matrix4 world;
    world.m[0][0] = -1.0f;
    world.m[2][2] = -1.0f;
    world.m[3][2] = 10.0f;
    camera.SetWorldMatrix(world);
    camera.SetNearClip(1.0f);
    camera.SetFarClip(100.0f);
}

TEST(ShadowParameterBlock, ScalarTermsAtTheirWords) {
    // The first line holds inputs, the second the expected words. The filter radius is held to 0
    // .. 4.5, with NaN written as 0. The radius term is 1 / r², so 2 gives 0.25 and 0.5 gives 4,
    // while a zero or negative radius gives 0. Where there is a shadow distance, scale times
    // distance is 1000 (20 * 50, 10 * 100, 40 * 25) and the bias stays -9.
    struct Case {
        float filterRadius, lightRadius, shadowDistance;
        float writtenFilter, invRadius2, distanceScale, distanceBias;
    };
    const Case cases[] = {
        {10.0f, 2.0f, 50.0f, 4.5f, 0.25f, 20.0f, -9.0f},
        {-1.0f, 0.0f, 100.0f, 0.0f, 0.0f, 10.0f, -9.0f},
        {2.0f, -3.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f},  // no fade distance: finite terms
        {NAN, 0.5f, 25.0f, 0.0f, 4.0f, 40.0f, -9.0f},
    };
    Camera camera;
    SetUpShadowCamera(camera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filterRadius);
        LightShadowParams params;
        params.mpCamera = &camera;
        params.mFilterRadius = c.filterRadius;
        params.mLightRadius = c.lightRadius;
        params.mShadowDistance = c.shadowDistance;
        params.mLightIntensity = 3.5f;
        params.mShadowMapResolution = 2048;
        params.mCascadeCount = 3;
        params.mSoftness = 0.25f;
        params.mMinDepth = 0.125f;
        params.mMaxDepth = 0.75f;
        params.mCascadeSplitLambda = 0.8f;
        uint32_t block[152];
        // The fill pattern makes a word that FillShadowBuffer skips show up as 0xCDCDCDCD instead
        // of passing as a lucky zero.
        std::memset(block, 0xCD, sizeof(block));
        FillShadowBuffer(block, params);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 7), c.writtenFilter);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 147), c.invRadius2);
        EXPECT_NEAR(WordAsFloat(block, 134), c.distanceScale, 1e-3f);
        EXPECT_NEAR(WordAsFloat(block, 135), c.distanceBias, 1e-5f);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 3), 3.5f);
        // The resolution is stored as an integer, so it is compared as a raw word. The cascade
        // count in word 143 is an integer in the parameters but a float in the block.
        EXPECT_EQ(block[148], 2048u);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 143), 3.0f);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 144), 0.125f);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 145), 0.75f);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 146), 0.25f);
        EXPECT_FLOAT_EQ(WordAsFloat(block, 139), 0.8f);
        for (int32_t word : {149, 150, 151})
            EXPECT_EQ(block[word], 0u) << word;
    }
}

TEST(ShadowParameterBlock, SpacesAndKernel) {
    Camera camera;
    SetUpShadowCamera(camera);
    const Matrix4 view = camera.GetViewMatrix();
    LightShadowParams params;
    params.mpCamera = &camera;
    params.mLightPosition = {1, 2, 3};
    params.mLightDirection = {0, 0, -1};
    params.mShadowMatrices[0].SetScale(2.0f);
    params.mShadowViewMatrix.MakeTranslation({4, 5, 6});
    const float row0[4] = {0.5f, 0, 0, 0.5f}, row1[2] = {-0.5f, 0.5f};
    std::memcpy(params.mTextureMatrixRow0, row0, sizeof(row0));
    std::memcpy(params.mTextureMatrixRow1, row1, sizeof(row1));
    uint32_t block[152];
    FillShadowBuffer(block, params);
    // World position through the view as a point, minus the direction as a vector.
    EXPECT_TRUE(math_expect::Near(WordsAsVector(block, 4), view.TransformPoint({1, 2, 3}), 1e-5f));
    // A direction must ignore the camera's translation, so the expected value is (0, 0, 1).
    // Transforming it as a point would add the -10 along z.
    EXPECT_TRUE(math_expect::Near(WordsAsVector(block, 0), -view.TransformVector({0, 0, -1}), 1e-5f));
    // The same word again against plain numbers, z being 3 - 10 = -7, so an error in GetViewMatrix
    // cannot cancel out on both sides.
    EXPECT_TRUE(math_expect::Near(WordsAsVector(block, 4), {1, 2, -7}, 1e-5f));
    // Shadow matrices start from view space: the inverse view times the matrix.
    const Matrix4 rebased = MatrixInverse(view) * params.mShadowMatrices[0];
    // Translations sit in row 3, so products apply from left to right: a view-space point goes
    // back to world first and then through the shadow matrix.
    const Matrix4 written = WordsAsMatrix(block, 28);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(written.m[k / 4][k % 4], rebased.m[k / 4][k % 4], 1e-5f) << k;
    EXPECT_FLOAT_EQ(WordsAsMatrix(block, 92).m[3][1], 5.0f);  // the view matrix as given
    // Row 0 takes four words, 128 to 131, but row 1 just two, 132 and 133. The distance scale and
    // bias follow directly in 134 and 135, so a longer row 1 would overwrite them.
    EXPECT_FLOAT_EQ(WordAsFloat(block, 128), 0.5f);
    EXPECT_FLOAT_EQ(WordAsFloat(block, 131), 0.5f);
    EXPECT_FLOAT_EQ(WordAsFloat(block, 132), -0.5f);
    EXPECT_FLOAT_EQ(WordAsFloat(block, 133), 0.5f);
    // The face vectors' components, x then y then z of the four faces.
    const float faces[12] = {0, 0, -0.8164966f, 0.8164966f, -0.57735026f, -0.57735026f, 0.57735026f, 0.57735026f,
                             0.8164966f, -0.8164966f, 0, 0};
    // Face k is spread over words 8 + k, 12 + k and 16 + k. Face 0 reads (0, -0.577, 0.816), a
    // unit vector.
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(WordAsFloat(block, 8 + k), faces[k], 1e-6f) << k;
    // The kernel: up, left, down, right at 0.375 .. 1.5 texels of 1024; rows 2 and 3 zero.
    const float kernel[8] = {0.0f, 0.375f, -0.75f, 0.0f, 0.0f, -1.125f, 1.5f, 0.0f};
    // The offsets are x, y pairs, four to the eight words. No resolution is set in this test, so
    // the divisor of 1024 holds for default parameters. The largest offset is about 0.0015, hence
    // the very small tolerance.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(WordAsFloat(block, 112 + k), kernel[k] / 1024.0f, 1e-9f) << k;
    for (int word = 120; word < 128; ++word)
        EXPECT_EQ(block[word], 0u) << word;

    // Already in view space: copied, the direction negated, the view untouched.
    params.mbViewSpace = true;
    // The camera is still set, so this shows that the flag alone turns the view transform off. The
    // zero tolerance is fair because nothing but a sign changes.
    FillShadowBuffer(block, params);
    EXPECT_TRUE(math_expect::Near(WordsAsVector(block, 4), {1, 2, 3}, 0.0f));
    EXPECT_TRUE(math_expect::Near(WordsAsVector(block, 0), {0, 0, 1}, 0.0f));
}

TEST(ShadowParameterBlock, DefaultContents) {
    uint32_t block[152];
    std::memset(block, 0xCD, sizeof(block));
    InitShadowBufferDefaults(block);
    EXPECT_TRUE(WordsAsMatrix(block, 92).IsIdentity(1e-7f));
    // These 64 words are the room of four matrices, the first of which the test above reads at
    // word 28.
    for (int word = 28; word < 92; ++word)
        EXPECT_EQ(block[word], 0u) << word;
    EXPECT_FLOAT_EQ(WordAsFloat(block, 23), 1.0f);
    EXPECT_FLOAT_EQ(WordAsFloat(block, 27), 1.0f);
    EXPECT_EQ(block[20], 0u);
    // The registered default of effect parameter 10 is this block.
    K3EffectParameterTables::Initialize();
    // The tables must be initialized before a slot is read. The pointer is asserted because the
    // memcmp below reads all 608 bytes through it, which also catches a word the defaults leave at
    // the fill pattern.
    const uint32_t* registered = K3EffectParameterTables::GetSlot(10)->mpDefault;
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(std::memcmp(registered, block, sizeof(block)), 0);
}

}  // namespace shadow_parameter_block_test
