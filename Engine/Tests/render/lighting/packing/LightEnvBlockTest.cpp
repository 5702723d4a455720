// The light-environment block: member offsets and values written from hand-worked inputs, the
// key light's three shadow paths, the fog and fog key light, and the members an invalid key
// light leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/lighting/packing/LightEnvBlock.h"
#include "scene/world/Camera.h"

namespace light_env_block_test {

// Runs FillLightEnvBlock on a plain byte buffer and reads the result back by byte offset. The
// buffer starts as a known pattern, so a test can tell a member written as zero from one the fill
// skipped. Tests set up the fixture's input, fill, and compare floats or words at fixed offsets.
// Several fill the same block again after changing the input, and what an earlier fill wrote then
// stays wherever a later one skips it.
constexpr uint8_t kStale = 0xAB;  // what the mapped block held before

float FloatAt(const std::vector<uint8_t>& block, size_t offset) {
    float value = 0.0f;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

uint32_t WordAt(const std::vector<uint8_t>& block, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// Only tells something about bytes that no earlier fill of the same block has written, since the
// pattern is laid down once, when the fixture is built.
bool Untouched(const std::vector<uint8_t>& block, size_t offset, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (block[offset + i] != kStale) return false;
    return true;
}

// A key light that passes the validity test, which needs its state flags: the invalid-light test
// drops some of them and sees the members cleared. Intensity times dimmer is 2 x 0.5 = 1, so the
// diffuse and specular factors 3 and 4 come out unchanged.
LightEnvParams ValidKeyLight() {
    LightEnvParams key;
    key.mType = LightEnvParams::eDirectionalKey;
    key.mStateFlags = LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup;
    key.mColor = Color(0.5f, 1.0f, 0.0f);
    key.mIntensity = 2.0f;
    key.mIntensityDimmer = 0.5f;
    key.mIntensityDiffuse = 3.0f;
    key.mIntensitySpecular = 4.0f;
    key.mWrap = 1.0f;
    key.mOpacity = 4.0f;  // x dimmer 0.5 = 2, clamped to 1
    key.mNPRBandThresholds = Vector3(0.1f, 0.2f, 0.3f);
    key.mNPRBanding = 1.5f;
    return key;
}

// The input holds a pointer to the camera member, so both must live until the fill is done. A far
// clip of 100 makes cascade distances easy to work out as fractions.
struct Fixture {
    Camera camera;
    LightEnvGroupInput input;
    std::vector<uint8_t> block = std::vector<uint8_t>(LightEnvBlock::kSize, kStale);
    Fixture() {
        Matrix4 world;
        world.m[3][1] = 12.0f;  // camera height
        camera.SetWorldMatrix(world);
        camera.SetFarClip(100.0f);
        input.mpCamera = &camera;
    }
    void Fill() { FillLightEnvBlock(block.data(), input); }
};

TEST(LightEnvBlock, FixedMembersAndKeyLight) {
    Fixture f;
    f.input.mKeyLight = ValidKeyLight();
    f.input.mKeyLightDirection = Vector3(0.0f, -1.0f, 0.0f);
    f.input.mPositionScale = Vector3(1.0f, 2.0f, 3.0f);
    f.input.mPositionBias = Vector3(-4.0f, -5.0f, -6.0f);
    f.input.mValidLightMask[0] = 0x7;
    f.input.mValidLightMask[3] = 0x80000000u;
    f.input.mLightCount = 3;
    f.Fill();
    using namespace LightEnvBlock;
    EXPECT_EQ(WordAt(f.block, kGridDepthSliceCount), 32u);
    EXPECT_EQ(WordAt(f.block, kGridLog2TileSize), 5u);
    EXPECT_EQ(WordAt(f.block, kCount), 3u);
    EXPECT_EQ(WordAt(f.block, 560), 0x7u);
    // The mask takes four words from byte 560, so word 3 lies at 560 + 12 = 572.
    EXPECT_EQ(WordAt(f.block, 572), 0x80000000u);
    EXPECT_EQ(FloatAt(f.block, 68), 2.0f);
    EXPECT_EQ(FloatAt(f.block, 88), -6.0f);
    // Colours are stored linear, as the channel raised to 2.2; a channel of 1 stays 1.
    EXPECT_NEAR(FloatAt(f.block, 0), std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_EQ(FloatAt(f.block, 4), 1.0f);
    EXPECT_EQ(FloatAt(f.block, 12), 3.0f);  // 2 x 0.5 x 3
    // A wrap of 1 gives two equal terms of 0.5, here and in the next float.
    EXPECT_EQ(FloatAt(f.block, 16), 0.5f);
    EXPECT_EQ(FloatAt(f.block, 20), 0.5f);
    EXPECT_EQ(FloatAt(f.block, 24), 4.0f);
    EXPECT_EQ(FloatAt(f.block, 28), 1.0f);
    EXPECT_EQ(FloatAt(f.block, 36), 1.0f);  // direction negated
    EXPECT_NEAR(FloatAt(f.block, 56), 0.3f, 1e-7f);
    // The banding of 1.5 is clamped to 1.
    EXPECT_EQ(FloatAt(f.block, 60), 1.0f);
}

TEST(LightEnvBlock, KeyLightWithoutShadowsHasNoCascades) {
    Fixture f;
    f.input.mKeyLight = ValidKeyLight();
    f.Fill();
    // A distance of -1 marks a cascade as absent; a zero could be taken for a real distance
    // fraction.
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(FloatAt(f.block, 352 + 4 * j), -1.0f) << j;
    EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0u);
    // Four matrices of 48 bytes each fill bytes 96 to 287, and they are zeroed rather than
    // skipped.
    for (size_t i = 96; i < 288; i += 4) EXPECT_EQ(WordAt(f.block, i), 0u) << i;
    EXPECT_TRUE(Untouched(f.block, 288, 64));  // viewports
}

TEST(LightEnvBlock, ShadowCascadesWriteOnlyTheCountUsed) {
    Fixture f;
    f.input.mKeyLight = ValidKeyLight();
    EnvLightShadowData shadows;
    shadows.mCount = 2;
    // A region is given as offset x, offset y, scale and slice, but its viewport is stored as the
    // scale twice and then the offsets.
    shadows.mRegions[0] = {0.25f, 0.5f, 0.5f, 3};
    shadows.mRegions[1] = {0.75f, 0.0f, 0.25f, 9};
    shadows.mMatrices[1].m[3][2] = 7.0f;  // row 3 of column 2: the w of the third float4
    shadows.mCascadeFar[0] = 10.0f;
    shadows.mCascadeFar[1] = 50.0f;
    f.input.mpShadowData = &shadows;
    f.Fill();
    // The top bit says the key light is shadowed, and the slices sit below it in four bits per
    // cascade: 3 | 9 << 4 = 0x93.
    EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0x80000093u);
    EXPECT_EQ(FloatAt(f.block, 96), 1.0f);             // cascade 0, column 0, row 0
    // Past the first 48-byte matrix, the third float4 starts at 32 and its w is 12 bytes on.
    EXPECT_EQ(FloatAt(f.block, 96 + 48 + 32 + 12), 7.0f);
    EXPECT_EQ(FloatAt(f.block, 288), 0.5f);
    EXPECT_EQ(FloatAt(f.block, 292), 0.5f);
    EXPECT_EQ(FloatAt(f.block, 296), 0.25f);
    EXPECT_EQ(FloatAt(f.block, 300), 0.5f);
    EXPECT_EQ(FloatAt(f.block, 312), 0.75f);
    EXPECT_EQ(FloatAt(f.block, 352), 0.1f);  // 10 / far clip 100
    EXPECT_EQ(FloatAt(f.block, 356), 0.5f);
    // Cascades 2 and 3 lie beyond the count, so their matrices keep the old bytes, as do their two
    // distances.
    EXPECT_TRUE(Untouched(f.block, 96 + 96, 96));
    EXPECT_TRUE(Untouched(f.block, 360, 8));

    shadows.mCount = 0;  // still counts as shadowed
    f.Fill();
    EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0x80000000u);

    // The lowest level's key light shadowed through the light-shadow target: the bit alone,
    // no cascade.
    f.input.mpShadowData = nullptr;
    f.input.mbKeyShadowInTarget = true;
    f.Fill();
    EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0x80000000u);
    // The first fill left 0.1 here, so the -1 shows that the distance is reset when no cascade is
    // used.
    EXPECT_EQ(FloatAt(f.block, 352), -1.0f);
}

TEST(LightEnvBlock, ExplicitKeyMatrixIsCascadeZero) {
    Fixture f;
    f.input.mKeyLight = ValidKeyLight();
    f.input.mHasKeyLightMatrix = true;
    f.input.mKeyLightMatrix.m[1][0] = 5.0f;
    f.Fill();
    EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0x80000000u);
    EXPECT_EQ(FloatAt(f.block, 100), 5.0f);  // column 0, row 1
    // Bytes 144 to 351 are the other three matrices and all four viewports; the distances start
    // right after them.
    EXPECT_TRUE(Untouched(f.block, 144, 208));
}

TEST(LightEnvBlock, InvalidKeyLightClearsItsMembersOnly) {
    // No flags at all, then the group flag missing, then the enabled flag missing: each set makes
    // the key light invalid.
    const uint32_t flagSets[] = {0u, LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible,
                                 LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup};
    for (uint32_t flags : flagSets) {
        Fixture f;
        f.input.mKeyLight = ValidKeyLight();
        f.input.mKeyLight.mStateFlags = flags;
        f.input.mFogFlags = LightEnvGroupInput::kFog | LightEnvGroupInput::kFogKeyLight;
        // A power other than zero, so the zero expected below must come from the invalid key
        // light.
        f.input.mFogKeyLightPower = 5.0f;
        f.Fill();
        for (size_t i = 0; i < 64; i += 4) EXPECT_EQ(WordAt(f.block, i), 0u) << flags << " " << i;
        for (size_t i = 96; i < 288; i += 4) EXPECT_EQ(WordAt(f.block, i), 0u) << flags << " " << i;
        EXPECT_EQ(WordAt(f.block, LightEnvBlock::kKeyShadowArrayIndices), 0u);
        EXPECT_TRUE(Untouched(f.block, 288, 80));  // viewports and distances
        EXPECT_EQ(FloatAt(f.block, LightEnvBlock::kFogKeyPower), 0.0f);  // no fog key light without a key
        EXPECT_EQ(FloatAt(f.block, LightEnvBlock::kFogMinOpacity), 1.0f);  // fog still written
    }
}

TEST(LightEnvBlock, Fog) {
    Fixture f;
    f.input.mKeyLight = ValidKeyLight();
    f.input.mFogFlags = LightEnvGroupInput::kFog;
    f.input.mFogDensity = 100.0f;
    f.input.mFogHeight = 2.0f;  // camera 10 above
    f.input.mFogHeightFalloff = 10.0f;
    f.input.mFogMaxOpacity = 0.25f;
    f.input.mFogStartDistance = 6.0f;
    f.input.mFogColor = Color(1.0f, 0.5f, 0.0f);
    f.Fill();
    using namespace LightEnvBlock;
    // The falloff of 10 is stored as 0.1. With the camera 10 above the fog height the exponent is
    // -0.1 x 10 = -1, and 2^-1 = 0.5 is the density at the camera.
    EXPECT_FLOAT_EQ(FloatAt(f.block, kFogDensity), 0.5f);
    EXPECT_FLOAT_EQ(FloatAt(f.block, kFogHeightFalloff), 0.1f);
    // Stored as the opposite of the input: 1 - 0.25.
    EXPECT_EQ(FloatAt(f.block, kFogMinOpacity), 0.75f);
    EXPECT_EQ(FloatAt(f.block, kFogStartDistance), 6.0f);
    EXPECT_NEAR(FloatAt(f.block, kFogColor + 4), std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_EQ(FloatAt(f.block, kFogKeyPower), 0.0f);  // fog key light off

    // A camera far below the fog: the exponent stops at 110.
    f.input.mFogHeight = 1e6f;
    f.Fill();
    // Unclamped, the exponent would be near 0.1 x 1000000 = 100000, far past what a float can hold
    // as a power of two.
    EXPECT_FLOAT_EQ(FloatAt(f.block, kFogDensity), std::exp2(110.0f));

    // The fog key light takes the key colour unless it overrides it.
    f.input.mFogFlags = LightEnvGroupInput::kFog | LightEnvGroupInput::kFogKeyLight;
    f.input.mFogKeyLightIntensity = 2.0f;
    f.input.mFogKeyLightPower = 5000.0f;
    f.input.mFogKeyLightStartDistance = 3.0f;
    f.input.mFogKeyLightColor = Color(0.0f, 0.0f, 1.0f);
    f.Fill();
    // The key light's green of 1 times the fog key intensity of 2.
    EXPECT_EQ(FloatAt(f.block, kFogKeyColor + 4), 2.0f);
    EXPECT_EQ(FloatAt(f.block, kFogKeyColor + 8), 0.0f);
    // The power of 5000 is clamped to 1000.
    EXPECT_EQ(FloatAt(f.block, kFogKeyPower), 1000.0f);
    EXPECT_EQ(FloatAt(f.block, kFogKeyStartDistance), 3.0f);
    f.input.mFogFlags |= LightEnvGroupInput::kFogKeyLightOverrideColor;
    f.Fill();
    EXPECT_EQ(FloatAt(f.block, kFogKeyColor + 4), 0.0f);
    EXPECT_EQ(FloatAt(f.block, kFogKeyColor + 8), 2.0f);

    // The fog inputs keep their values, so the results below come from the flags alone. The
    // falloff becomes 0.0001, not zero, and a minimum opacity of 1 matches a maximum fog opacity
    // of 0.
    f.input.mFogFlags = 0;
    f.Fill();
    EXPECT_EQ(FloatAt(f.block, kFogDensity), 0.0f);
    EXPECT_EQ(FloatAt(f.block, kFogHeightFalloff), 0.0001f);
    EXPECT_EQ(FloatAt(f.block, kFogMinOpacity), 1.0f);
}

TEST(LightEnvBlock, AmbientHarmonics) {
    Fixture f;
    float sh[9][4] = {};
    sh[0][0] = 1.5f;
    sh[8][3] = -2.0f;
    f.input.mpAmbientSH = sh;
    f.Fill();
    EXPECT_EQ(FloatAt(f.block, 368), 1.5f);
    // Nine float4 rows start at 368, so row 8, component 3 lies at 368 + 8 x 16 + 12 = 508.
    EXPECT_EQ(FloatAt(f.block, 508), -2.0f);
    f.input.mpAmbientSH = nullptr;
    f.Fill();
    // A null pointer clears all nine rows, including the two values the first fill wrote.
    for (size_t i = 368; i < 512; i += 4) EXPECT_EQ(WordAt(f.block, i), 0u) << i;
}

}  // namespace light_env_block_test
