/*
 * Turns a light's parameters into bit-packed words for the frame's shared buffers, or into plain
 * floats for one object's array. PackLocalLight checks index and level, then runs the position,
 * colour, direction and shadow packers, each writing at the light's own offset in its array. The
 * level picks the encoding: positions are 16-bit fractions at level 0 and full floats above it,
 * while shadow matrices are halves below level 2. PackObjectLight shares only the cone helpers
 * with that path. Nothing is kept between calls.
 */
#include "render/lighting/packing/LightPacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/numbers/NumericHelpers.h"

namespace {

// Floats just below 1 are about 6e-8 apart, so subtracting this still changes a cosine of 1.
constexpr float kSpotConeEpsilon = 0.000001f;

uint32_t Halves(float low, float high) {
    return static_cast<uint32_t>(FloatToHalf(low)) | (static_cast<uint32_t>(FloatToHalf(high)) << 16);
}

uint32_t LightWordOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cosine the cone starts fading at, kept below the inner cosine so the fade never divides
// by zero.
float SpotConeCosine(const LightEnvParams& light) {
    // The angles are full cone angles in radians, halved to measure from the axis. With 60 and 90
    // degrees the cosines are 0.866 and 0.707, so 0.707 is returned; the inner term wins only when
    // the outer cone is no wider than the inner.
    return std::min(std::cos(light.mSpotAngleOuter * 0.5f), std::cos(light.mSpotAngleInner * 0.5f) - kSpotConeEpsilon);
}

// Expects c from SpotConeCosine, which keeps the divisor positive. With 0.866 and 0.707 the scale
// is about 6.3, so (cosine - c) * scale runs from 0 at the outer edge to 1 at the inner.
float SpotFadeScale(const LightEnvParams& light, float c) { return 1.0f / (std::cos(light.mSpotAngleInner * 0.5f) - c); }

// Encode scale and bias of one axis from its decode values: (x - min) / extent.
void EncodeAxis(float decodeScale, float decodeBias, float& scale, float& bias) {
    // The decode scale is extent / 65535, so this recovers the extent. A minimum of -100 and
    // extent of 200 give scale 0.005 and bias 0.5; x = 0 then packs as 32767.
    const float extent = decodeScale * 65535.0f;
    // A flat axis encodes everything as 0, which decodes to its minimum.
    scale = extent != 0.0f ? 1.0f / extent : 0.0f;
    bias = -decodeBias * scale;
}

void PackPosition(uint32_t* entry, int32_t level, const LightEnvParams& light, const Vector3& decodeScale,
                  const Vector3& decodeBias) {
    // A negative radius marks a spot light at levels 0 and 1; level 2 keeps it positive.
    const float sign = (light.mType == LightEnvParams::eSpot && level <= 1) ? -1.0f : 1.0f;
    const Vector3& p = light.mPosition;
    if (level == 0) {
        float sx = 0, bx = 0, sy = 0, by = 0, sz = 0, bz = 0;
        EncodeAxis(decodeScale.x, decodeBias.x, sx, bx);
        EncodeAxis(decodeScale.y, decodeBias.y, sy, by);
        EncodeAxis(decodeScale.z, decodeBias.z, sz, bz);
        entry[0] = PackUnorm16(p.x * sx + bx) | (PackUnorm16(p.y * sy + by) << 16);
        // Level 0 fits the position in three 16-bit fields, leaving room for the signed radius,
        // and does not write entry[2].
        entry[1] = PackUnorm16(p.z * sz + bz) | (static_cast<uint32_t>(FloatToHalf(light.mRadius * sign)) << 16);
    } else {
        entry[0] = LightWordOf(p.x);
        entry[1] = LightWordOf(p.y);
        entry[2] = LightWordOf(p.z);
    }
    entry[3] = Halves(sign / light.mRadius, light.mDistanceFalloff);
}

void PackColour(uint32_t* entry, const LightEnvParams& light) {
    const Color& c = light.mColor;
    const float strength = light.mIntensity * light.mIntensityDimmer;
    // Squaring a stored channel gives about the 2.2 power that PackObjectLight writes directly:
    // 0.5 is stored as 118, and (118 / 255) squared is 0.214 against 0.218. A negative channel
    // makes pow return NaN, which packs as 0.
    entry[0] = PackUnorm8(std::pow(c.r, 1.1f)) | (PackUnorm8(std::pow(c.g, 1.1f)) << 8) |
               (PackUnorm8(std::pow(c.b, 1.1f)) << 16) | (PackUnorm8(light.mOpacity * light.mIntensityDimmer) << 24);
    const Vector3& t = light.mNPRBandThresholds;
    entry[1] = PackUnorm8(t.x) | (PackUnorm8(t.y) << 8) | (PackUnorm8(t.z) << 16) | (PackUnorm8(light.mNPRBanding) << 24);
    // Intensities can exceed 1, so they are stored as halves, not clamped bytes.
    entry[2] = Halves(strength * light.mIntensityDiffuse, strength * light.mIntensitySpecular);
    // The scale and bias add up to 1: a wrap of 0.5 gives 0.667 and 0.333, so a cosine of 1 stays
    // 1 and a cosine of -0.5 reaches 0.
    entry[3] = Halves(1.0f / (light.mWrap + 1.0f), light.mWrap / (light.mWrap + 1.0f));
}

void PackDirection(uint32_t* entry, const LightEnvParams& light) {
    const Vector3 axis = light.GetSpotAxis();
    const float c = SpotConeCosine(light);
    entry[0] = LightWordOf(axis.x);
    entry[1] = LightWordOf(axis.y);
    entry[2] = LightWordOf(axis.z);
    entry[3] = Halves(c, SpotFadeScale(light, c));
}

void ColumnOf(const Matrix4& m, int column, float* out) {
    for (int row = 0; row < 4; ++row) out[row] = m.m[row][column];
}

// The four float4 (level 2) or sixteen halves (levels 0 and 1) of a light's shadow matrices.
void GatherShadowColumns(const LightEnvParams& light, const Matrix4* matrices, float (&columns)[16]) {
    // Any type other than spot reads four matrices, so the caller must supply all four.
    const bool spot = light.mType == LightEnvParams::eSpot;
    for (int k = 0; k < 4; ++k) {
        // A spot light has one matrix; a point light gives the depth column of each face.
        if (spot)
            ColumnOf(matrices[0], k, columns + 4 * k);
        else
            ColumnOf(matrices[k], 2, columns + 4 * k);
    }
}

}  // namespace

uint32_t PackUnorm16(float value) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(value > 0.0f)) return 0;
    // Clamping comes before the cast because converting an out-of-range float to an integer is
    // undefined.
    return static_cast<uint32_t>(std::min(value, 1.0f) * 65535.0f);
}

uint32_t PackUnorm8(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return static_cast<uint32_t>(std::min(scaled, 255.0f));
}

void PackHalf8(uint32_t* out, const float* values) {
    for (int i = 0; i < 4; ++i) out[i] = Halves(values[2 * i], values[2 * i + 1]);
}

bool PackLocalLight(const ForwardLightArrays& arrays, uint32_t index, int32_t level, const LightEnvParams& light,
                    const LocalLightShadowInput& shadow, const Vector3& positionScale, const Vector3& positionBias) {
    if (index >= ForwardLightArrays::kMaxLights || level < 0 || level > 2) return false;
    PackPosition(arrays.mpPositions + 4 * index, level, light, positionScale, positionBias);
    PackColour(arrays.mpColours + 4 * index, light);
    // Other light types leave their direction entry as it was.
    if (light.mType == LightEnvParams::eSpot) PackDirection(arrays.mpDirections + 4 * index, light);
    PackLocalLightShadow(arrays, index, level, light, shadow);
    return true;
}

void PackLocalLightShadow(const ForwardLightArrays& arrays, uint32_t index, int32_t level, const LightEnvParams& light,
                          const LocalLightShadowInput& shadow) {
    const bool stationary = light.mMobility == LightEnvParams::eStationary;
    const bool staticMap = stationary && (level == 1 || level == 2) && shadow.mStaticShadowMapIndex != -1;
    const bool staticTexture = shadow.mStaticShadowTextureIndex != -1;
    uint32_t* viewport = arrays.mpShadowViewports + 4 * index;
    // The multiplication copies the 16-bit scale into both halves: 0.25 becomes 0x3FFF, then
    // 0x3FFF3FFF.
    viewport[0] = shadow.mHasRegion ? PackUnorm16(shadow.mRegionScale) * 0x10001u : 0;
    viewport[1] = shadow.mHasRegion ? PackUnorm16(shadow.mRegionOffsetX) | (PackUnorm16(shadow.mRegionOffsetY) << 16) : 0;
    const uint32_t slice = shadow.mHasRegion ? shadow.mRegionSlice : 0xFFu;
    const uint32_t mapIndex = staticMap ? static_cast<uint32_t>(shadow.mStaticShadowMapIndex) & 0xFFu : 0xFFu;
    // Masking turns a texture index of -1 into 0xFF, the same "none" value as the other two bytes.
    // Slice 2, no texture and map 5 give 0x0005FF02.
    viewport[2] = slice | ((static_cast<uint32_t>(shadow.mStaticShadowTextureIndex) & 0xFFu) << 8) | (mapIndex << 16);
    viewport[3] = stationary ? shadow.mShadowLayer : 0xFFu;

    // The viewport entry is written even for an unshadowed light, replacing a previous one; the
    // matrices are left alone.
    if (!(shadow.mHasRegion || staticMap || staticTexture) || !shadow.mpMatrices) return;
    float columns[16];
    GatherShadowColumns(light, shadow.mpMatrices, columns);
    if (level == 2) {
        std::memcpy(arrays.mpShadowMatrices + 16 * index, columns, sizeof columns);
        return;
    }
    // The stride depends on the level: light 3 starts at word 24 here but at word 48 at level 2,
    // so one buffer must not mix levels.
    uint32_t* entries = arrays.mpShadowMatrices + 8 * index;
    PackHalf8(entries, columns);
    PackHalf8(entries + 4, columns + 8);
}

// The array needs at least 49 entries, and entry 0 is not touched. Slot 2 fills entries 3, 11, 19,
// 27, 37 and 38.
bool PackObjectLight(float (*array)[4], uint32_t slot, const LightEnvParams& light, int32_t shadowKind) {
    if (slot > 7) return false;
    const Vector3& p = light.mPosition;
    const float strength = light.mIntensity * light.mIntensityDimmer;
    const float c = SpotConeCosine(light);
    const Color& colour = light.mColor;
    auto put = [array](uint32_t entry, float a, float b, float cc, float d) {
        array[entry][0] = a;
        array[entry][1] = b;
        array[entry][2] = cc;
        array[entry][3] = d;
    };
    put(1 + slot, p.x, p.y, p.z, 1.0f / light.mRadius);
    if (light.mType == LightEnvParams::eSpot) {
        const Vector3 axis = light.GetSpotAxis();
        put(9 + slot, axis.x, axis.y, axis.z, c);
    } else {
        // Zeros clear the axis and cosine of a spot light that held this slot before.
        put(9 + slot, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Only a spot light fades across its cone.
    put(17 + slot, light.mDistanceFalloff, light.mType == LightEnvParams::eSpot ? SpotFadeScale(light, c) : 0.0f, 0.0f,
        0.0f);
    // A kind outside 0 to 3 leaves all four components at zero.
    put(25 + slot, shadowKind == 0 ? 1.0f : 0.0f, shadowKind == 1 ? 1.0f : 0.0f, shadowKind == 2 ? 1.0f : 0.0f,
        shadowKind == 3 ? 1.0f : 0.0f);
    put(33 + 2 * slot, std::pow(colour.r, 2.2f), std::pow(colour.g, 2.2f), std::pow(colour.b, 2.2f),
        light.mIntensityDimmer * light.mOpacity);
    put(34 + 2 * slot, strength * light.mIntensityDiffuse, strength * light.mIntensitySpecular,
        1.0f / (light.mWrap + 1.0f), light.mWrap / (light.mWrap + 1.0f));
    return true;
}
