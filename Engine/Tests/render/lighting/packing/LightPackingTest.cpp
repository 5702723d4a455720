// The forward light records and the per-object light arrays: quantised positions and the
// signed radius per technique level, colour bytes, the spot cone, the shadow viewport words
// and which lights get shadow matrices in which layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/numbers/NumericHelpers.h"
#include "render/lighting/packing/LightPacking.h"

namespace light_packing_test {

constexpr uint32_t kStaleWord = 0xABABABABu;
constexpr float kPi = 3.14159265f;

struct Arrays {
    std::vector<uint32_t> words = std::vector<uint32_t>(5 * 4 * 4 * ForwardLightArrays::kMaxLights, kStaleWord);
    ForwardLightArrays arrays;
    Arrays() {
        const size_t stride = 4 * 4 * ForwardLightArrays::kMaxLights;
        arrays.mpPositions = words.data();
        arrays.mpDirections = words.data() + stride;
        arrays.mpColours = words.data() + 2 * stride;
        arrays.mpShadowViewports = words.data() + 3 * stride;
        arrays.mpShadowMatrices = words.data() + 4 * stride;
    }
};

float AsFloat(uint32_t word) {
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

uint32_t Low(uint32_t word) { return word & 0xFFFFu; }
uint32_t High(uint32_t word) { return word >> 16; }

LightEnvParams SpotLight() {
    LightEnvParams light;
    light.mType = LightEnvParams::eSpot;
    light.mMobility = LightEnvParams::eMoveable;
    light.mPosition = Vector3(0.0f, 5.0f, 10.0f);
    light.mRadius = 4.0f;
    light.mDistanceFalloff = 2.0f;
    light.mColor = Color(0.5f, 1.0f, 0.0f);
    light.mIntensity = 2.0f;
    light.mIntensityDimmer = 1.0f;
    light.mIntensityDiffuse = 0.5f;
    light.mIntensitySpecular = 0.125f;
    light.mOpacity = 0.5f;
    light.mWrap = 1.0f;
    light.mNPRBandThresholds = Vector3(0.0f, 1.0f, 2.0f);
    light.mNPRBanding = 0.5f;
    light.mSpotAngleInner = kPi / 3.0f;
    light.mSpotAngleOuter = kPi / 2.0f;
    return light;
}

// Scene from (-10, 0, 0) to (10, 10, 10), as decode values.
const Vector3 kDecodeScale(20.0f / 65535.0f, 10.0f / 65535.0f, 10.0f / 65535.0f);
const Vector3 kDecodeBias(-10.0f, 0.0f, 0.0f);

TEST(LightPacking, PositionEntryPerLevel) {
    struct Case {
        int32_t type;
        int32_t level;
        uint32_t radiusHalf;   // half(radius x sign), level 0 only
        uint32_t inverseHalf;  // half(sign / radius)
    };
    const Case cases[] = {
        {LightEnvParams::eSpot, 0, 0xC400, 0xB400},  {LightEnvParams::eSpot, 1, 0, 0xB400},
        {LightEnvParams::eSpot, 2, 0, 0x3400},       {LightEnvParams::ePoint, 0, 0x4400, 0x3400},
        {LightEnvParams::ePoint, 1, 0, 0x3400},
    };
    for (const Case& c : cases) {
        Arrays a;
        LightEnvParams light = SpotLight();
        light.mType = c.type;
        ASSERT_TRUE(PackLocalLight(a.arrays, 0, c.level, light, {}, kDecodeScale, kDecodeBias));
        const uint32_t* entry = a.arrays.mpPositions;
        if (c.level == 0) {
            EXPECT_NEAR(static_cast<double>(Low(entry[0])), 32767.0, 1.0);  // x at the middle
            EXPECT_NEAR(static_cast<double>(High(entry[0])), 32767.0, 1.0);
            EXPECT_NEAR(static_cast<double>(Low(entry[1])), 65535.0, 1.0);  // z at the top
            EXPECT_EQ(High(entry[1]), c.radiusHalf) << c.type;
            EXPECT_EQ(entry[2], kStaleWord);
        } else {
            EXPECT_EQ(AsFloat(entry[0]), 0.0f);
            EXPECT_EQ(AsFloat(entry[1]), 5.0f);
            EXPECT_EQ(AsFloat(entry[2]), 10.0f);
        }
        EXPECT_EQ(Low(entry[3]), c.inverseHalf) << c.type << " level " << c.level;
        EXPECT_EQ(High(entry[3]), 0x4000u);  // falloff 2
    }
}

TEST(LightPacking, ColourAndSpotEntries) {
    Arrays a;
    ASSERT_TRUE(PackLocalLight(a.arrays, 3, 1, SpotLight(), {}, kDecodeScale, kDecodeBias));
    const uint32_t* colour = a.arrays.mpColours + 12;
    EXPECT_EQ(colour[0] & 0xFF, 118u);  // 0.5^1.1 x 255 = 118.96
    EXPECT_EQ((colour[0] >> 8) & 0xFF, 255u);
    EXPECT_EQ((colour[0] >> 16) & 0xFF, 0u);
    EXPECT_EQ(colour[0] >> 24, 127u);  // opacity x dimmer 0.5
    EXPECT_EQ(colour[1], 0x7FFFFF00u);  // thresholds 0, 1, 2 (clamped), banding 0.5
    EXPECT_EQ(colour[2], 0x34003C00u);  // diffuse 1, specular 0.25
    EXPECT_EQ(colour[3], 0x38003800u);  // wrap 1: 0.5 and 0.5

    const uint32_t* direction = a.arrays.mpDirections + 12;
    EXPECT_EQ(AsFloat(direction[2]), 1.0f);  // unturned: along +z
    const float c = std::cos(kPi / 4.0f);
    EXPECT_EQ(Low(direction[3]), FloatToHalf(c));
    EXPECT_EQ(High(direction[3]), FloatToHalf(1.0f / (std::cos(kPi / 6.0f) - c)));

    // Equal cone angles keep the fade finite in float (its half is infinity).
    LightEnvParams narrow = SpotLight();
    narrow.mSpotAngleOuter = narrow.mSpotAngleInner;
    PackLocalLight(a.arrays, 4, 1, narrow, {}, kDecodeScale, kDecodeBias);
    EXPECT_EQ(High(a.arrays.mpDirections[19]), 0x7C00u);

    // A point light leaves its direction entry alone.
    LightEnvParams point = SpotLight();
    point.mType = LightEnvParams::ePoint;
    PackLocalLight(a.arrays, 5, 1, point, {}, kDecodeScale, kDecodeBias);
    EXPECT_EQ(a.arrays.mpDirections[20], kStaleWord);
}

TEST(LightPacking, ShadowViewportWords) {
    struct Case {
        int32_t mobility;
        int32_t level;
        bool region;
        uint32_t word2;
        uint32_t word3;
    };
    const Case cases[] = {
        {LightEnvParams::eMoveable, 1, false, 0xFF01FFu, 0xFF},   // no region, no map
        {LightEnvParams::eStationary, 1, true, 0x030104u, 2},     // map index used
        {LightEnvParams::eStationary, 2, true, 0x030104u, 2},
        {LightEnvParams::eStationary, 0, true, 0xFF0104u, 2},     // not at level 0
        {LightEnvParams::eMoveable, 2, true, 0xFF0104u, 0xFF},    // nor for a moveable light
    };
    for (const Case& c : cases) {
        Arrays a;
        LightEnvParams light = SpotLight();
        light.mMobility = c.mobility;
        LocalLightShadowInput shadow;
        shadow.mHasRegion = c.region;
        shadow.mRegionScale = 0.5f;
        shadow.mRegionOffsetX = 0.25f;
        shadow.mRegionOffsetY = 0.75f;
        shadow.mRegionSlice = 4;
        shadow.mShadowLayer = 2;
        shadow.mStaticShadowMapIndex = 3;
        shadow.mStaticShadowTextureIndex = 1;
        PackLocalLight(a.arrays, 0, c.level, light, shadow, kDecodeScale, kDecodeBias);
        const uint32_t* viewport = a.arrays.mpShadowViewports;
        EXPECT_EQ(viewport[0], c.region ? 32767u * 0x10001u : 0u);
        EXPECT_EQ(viewport[1], c.region ? (16383u | (49151u << 16)) : 0u);
        EXPECT_EQ(viewport[2], c.word2) << c.mobility << " level " << c.level;
        EXPECT_EQ(viewport[3], c.word3);
    }
}

TEST(LightPacking, ShadowMatrixLayouts) {
    Matrix4 faces[4];
    for (int f = 0; f < 4; ++f)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) faces[f].m[row][column] = static_cast<float>(f * 16 + row * 4 + column);
    LocalLightShadowInput shadow;
    shadow.mHasRegion = true;
    shadow.mpMatrices = faces;

    // Level 2, spot light 1: the four columns of its matrix as floats from word 16.
    Arrays a;
    PackLocalLight(a.arrays, 1, 2, SpotLight(), shadow, kDecodeScale, kDecodeBias);
    const uint32_t* m = a.arrays.mpShadowMatrices;
    EXPECT_EQ(m[15], kStaleWord);
    EXPECT_EQ(AsFloat(m[16 + 1]), 4.0f);        // column 0, row 1
    EXPECT_EQ(AsFloat(m[16 + 4 * 3 + 2]), 11.0f);  // column 3, row 2

    // Level 2, point light: the depth column of each face.
    LightEnvParams point = SpotLight();
    point.mType = LightEnvParams::ePoint;
    PackLocalLight(a.arrays, 2, 2, point, shadow, kDecodeScale, kDecodeBias);
    EXPECT_EQ(AsFloat(m[32 + 4 * 3 + 0]), 50.0f);  // face 3, row 0, column 2
    EXPECT_EQ(AsFloat(m[32 + 4 * 1 + 3]), 30.0f);  // face 1, row 3, column 2

    // Level 1, spot light 1: halves from word 8, columns 0 and 1, then 2 and 3.
    PackLocalLight(a.arrays, 1, 1, SpotLight(), shadow, kDecodeScale, kDecodeBias);
    EXPECT_EQ(m[8], static_cast<uint32_t>(FloatToHalf(0.0f)) | (static_cast<uint32_t>(FloatToHalf(4.0f)) << 16));
    EXPECT_EQ(High(m[15]), FloatToHalf(15.0f));  // column 3, row 3

    // No region, no static map or texture: no matrices.
    Arrays b;
    PackLocalLight(b.arrays, 0, 1, SpotLight(), LocalLightShadowInput{}, kDecodeScale, kDecodeBias);
    EXPECT_EQ(b.arrays.mpShadowMatrices[0], kStaleWord);
}

TEST(LightPacking, RefusesIndicesAndLevelsOutsideTheArrays) {
    Arrays a;
    EXPECT_FALSE(PackLocalLight(a.arrays, ForwardLightArrays::kMaxLights, 0, SpotLight(), {}, kDecodeScale, kDecodeBias));
    EXPECT_FALSE(PackLocalLight(a.arrays, 0, 3, SpotLight(), {}, kDecodeScale, kDecodeBias));
    for (uint32_t word : a.words) ASSERT_EQ(word, kStaleWord);
}

TEST(LightPacking, QuantisersClampAndDropNaN) {
    EXPECT_EQ(PackUnorm8(0.5f), 127u);
    EXPECT_EQ(PackUnorm8(2.0f), 255u);
    EXPECT_EQ(PackUnorm8(-1.0f), 0u);
    EXPECT_EQ(PackUnorm8(std::nanf("")), 0u);
    EXPECT_EQ(PackUnorm16(1.5f), 65535u);
    EXPECT_EQ(PackUnorm16(std::nanf("")), 0u);
}

TEST(LightPacking, ObjectLightSlots) {
    float array[54][4] = {};
    LightEnvParams point = SpotLight();
    point.mType = LightEnvParams::ePoint;
    array[11][0] = 9.0f;
    ASSERT_TRUE(PackObjectLight(array, 2, point, 1));
    EXPECT_EQ(array[3][1], 5.0f);
    EXPECT_EQ(array[3][3], 0.25f);  // 1 / radius
    EXPECT_EQ(array[11][0], 0.0f);  // no direction for a point light
    EXPECT_EQ(array[19][0], 2.0f);  // distance falloff
    EXPECT_EQ(array[19][1], 0.0f);  // no cone to fade across
    EXPECT_EQ(array[27][0], 0.0f);
    EXPECT_EQ(array[27][1], 1.0f);  // shadow kind 1
    EXPECT_NEAR(array[37][0], std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_EQ(array[37][3], 0.5f);
    EXPECT_EQ(array[38][0], 1.0f);
    EXPECT_EQ(array[38][1], 0.25f);
    EXPECT_EQ(array[38][2], 0.5f);

    ASSERT_TRUE(PackObjectLight(array, 7, SpotLight(), 0));
    EXPECT_EQ(array[16][2], 1.0f);  // spot axis
    EXPECT_NEAR(array[16][3], std::cos(kPi / 4.0f), 1e-6f);
    EXPECT_EQ(array[32][0], 1.0f);
    EXPECT_FALSE(PackObjectLight(array, 8, SpotLight(), 0));
}

}  // namespace light_packing_test
