/*
 * Fills a byte block with one group's key light, shadow, fog, ambient and light-grid values, each
 * copied to a fixed offset. FillLightEnvBlock decides once whether the key light is valid; that
 * choice selects between packing and clearing the light and also gates the fog's key-light term.
 * The block is not cleared beforehand, so each helper must itself write the neutral values for a
 * feature that is off.
 */
#include "render/lighting/packing/LightEnvBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/world/Camera.h"

namespace {

constexpr uint32_t kKeyLightValidFlags =
    LightEnvParams::kStateEnabled | LightEnvParams::kStateTileVisible | LightEnvParams::kStateEnabledGroup;
// Bit 31 lies clear of the four 4-bit slice indices, which take bits 0 to 15 of the same word.
constexpr uint32_t kShadowedKeyLightBit = 0x80000000u;
constexpr float kGamma = 2.2f;

void PutFloat(uint8_t* block, size_t offset, float value) { std::memcpy(block + offset, &value, sizeof value); }

void PutWord(uint8_t* block, size_t offset, uint32_t value) { std::memcpy(block + offset, &value, sizeof value); }

// Writes 12 bytes, not 16, because the fourth scalar of a slot often holds another member, such as
// the diffuse intensity at 12 after the key colour at 0.
void PutLightEnvVector(uint8_t* block, size_t offset, const Vector3& v) {
    PutFloat(block, offset, v.x);
    PutFloat(block, offset + 4, v.y);
    PutFloat(block, offset + 8, v.z);
}

void PutGammaColour(uint8_t* block, size_t offset, const Color& c, float scale) {
    // The scale is applied after the power, so it acts on the linear colour.
    PutLightEnvVector(block, offset, Vector3(std::pow(c.r, kGamma) * scale, std::pow(c.g, kGamma) * scale,
                                     std::pow(c.b, kGamma) * scale));
}

void ZeroBytes(uint8_t* block, size_t offset, size_t count) { std::memset(block + offset, 0, count); }

// Columns 0 to 2 of a row-vector matrix, each as a float4: the shader's rows.
void PutMatrixColumns(uint8_t* block, size_t offset, const Matrix4& m) {
    // Column 3 is dropped, so a matrix takes 48 bytes; this is the stride between cascades in
    // PutKeyShadows.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 4; ++row)
            PutFloat(block, offset + static_cast<size_t>(column * 16 + row * 4), m.m[row][column]);
    }
}

void PutKeyLight(uint8_t* block, const LightEnvGroupInput& input) {
    using namespace LightEnvBlock;
    const LightEnvParams& key = input.mKeyLight;
    const float strength = key.mIntensity * key.mIntensityDimmer;
    PutGammaColour(block, kKeyColor, key.mColor, 1.0f);
    PutFloat(block, kKeyDiffuseIntensity, strength * key.mIntensityDiffuse);
    // The two wrap terms add up to 1: a wrap of 1 gives 0.5 and 0.5, a wrap of 0 gives 1 and 0.
    PutFloat(block, kKeyWrap, 1.0f / (key.mWrap + 1.0f));
    PutFloat(block, kKeyWrap + 4, key.mWrap / (key.mWrap + 1.0f));
    PutFloat(block, kKeySpecularIntensity, strength * key.mIntensitySpecular);
    PutFloat(block, kKeyOpacity, std::clamp(key.mOpacity * key.mIntensityDimmer, 0.0f, 1.0f));
    PutLightEnvVector(block, kKeyDirection, -input.mKeyLightDirection);
    PutLightEnvVector(block, kKeyNPRBandThresholds, key.mNPRBandThresholds);
    PutFloat(block, kKeyNPRBanding, std::clamp(key.mNPRBanding, 0.0f, 1.0f));
}

void ClearKeyLight(uint8_t* block) {
    using namespace LightEnvBlock;
    // Stops short of the position scale, which FillLightEnvBlock has already written by the time
    // this runs.
    ZeroBytes(block, kKeyColor, kPositionScale - kKeyColor);
    ZeroBytes(block, kKeyShadowMatrices, kKeyShadowViewports - kKeyShadowMatrices);
    PutWord(block, kKeyShadowArrayIndices, 0);
}

float FarClipOf(Camera* camera) {
    const float farClip = camera ? camera->GetFarClip() : 0.0f;
    // A missing camera or a zero far clip yields 1, so the division in PutKeyShadows leaves the
    // cascade distances as they are.
    return farClip != 0.0f ? farClip : 1.0f;
}

void PutKeyShadows(uint8_t* block, const LightEnvGroupInput& input) {
    using namespace LightEnvBlock;
    // A matrix supplied for the key light takes precedence over the shadow record: only the first
    // matrix slot is written, and the index bits stay 0.
    if (input.mHasKeyLightMatrix) {
        PutMatrixColumns(block, kKeyShadowMatrices, input.mKeyLightMatrix);
        PutWord(block, kKeyShadowArrayIndices, kShadowedKeyLightBit);
        return;
    }
    const EnvLightShadowData* shadows = input.mpShadowData;
    if (!shadows) {
        PutWord(block, kKeyShadowArrayIndices, input.mbKeyShadowInTarget ? kShadowedKeyLightBit : 0u);
        for (size_t j = 0; j < 4; ++j) PutFloat(block, kKeyShadowCascadeDistance + 4 * j, -1.0f);
        ZeroBytes(block, kKeyShadowMatrices, kKeyShadowViewports - kKeyShadowMatrices);
        return;
    }
    const float farClip = FarClipOf(input.mpCamera);
    // The limit keeps the loop inside the record's arrays and the block's four slots per member.
    const uint32_t count = std::min(shadows->mCount, EnvLightShadowData::kMaxCascades);
    uint32_t indices = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const EnvLightShadowData::Region& region = shadows->mRegions[j];
        PutMatrixColumns(block, kKeyShadowMatrices + 48 * j, shadows->mMatrices[j]);
        const size_t viewport = kKeyShadowViewports + 16 * j;
        PutFloat(block, viewport, region.mScale);
        PutFloat(block, viewport + 4, region.mScale);
        PutFloat(block, viewport + 8, region.mOffsetX);
        PutFloat(block, viewport + 12, region.mOffsetY);
        PutFloat(block, kKeyShadowCascadeDistance + 4 * j, shadows->mCascadeFar[j] / farClip);
        // Cascade j takes bits 4j to 4j + 3: slices 0, 1 and 2 give 0x210, stored as 0x80000210
        // once the shadowed bit is added.
        indices |= (static_cast<uint32_t>(region.mSlice) & 0xFu) << (4 * j);
    }
    PutWord(block, kKeyShadowArrayIndices, indices | kShadowedKeyLightBit);
}

float CameraHeight(Camera* camera) { return camera ? camera->GetWorldMatrix().m[3][1] : 0.0f; }

void PutFog(uint8_t* block, const LightEnvGroupInput& input, bool keyValid) {
    using namespace LightEnvBlock;
    const bool fog = (input.mFogFlags & LightEnvGroupInput::kFog) != 0;
    if (!fog) {
        PutLightEnvVector(block, kFogColor, Vector3(0.0f, 0.0f, 0.0f));
        PutFloat(block, kFogStartDistance, 0.0f);
        // Full minimum opacity with zero density is the neutral state; the fog branch gives the
        // same opacity for a maximum of 0.
        PutFloat(block, kFogMinOpacity, 1.0f);
        PutFloat(block, kFogHeightFalloff, 0.0001f);
        PutFloat(block, kFogDensity, 0.0f);
    } else {
        const float falloff = 0.01f * input.mFogHeightFalloff;
        const float above = CameraHeight(input.mpCamera) - input.mFogHeight;
        // The limits keep exp2 finite and above zero for extreme camera heights. With a falloff
        // setting of 2 and the camera 50 above the fog height, the exponent is -50 * 0.02 = -1,
        // which halves the density.
        const float exponent = std::clamp(-above * falloff, -110.0f, 110.0f);
        PutGammaColour(block, kFogColor, input.mFogColor, 1.0f);
        PutFloat(block, kFogStartDistance, input.mFogStartDistance);
        PutFloat(block, kFogMinOpacity, std::clamp(1.0f - input.mFogMaxOpacity, 0.0f, 1.0f));
        PutFloat(block, kFogHeightFalloff, falloff);
        PutFloat(block, kFogDensity, 0.01f * input.mFogDensity * std::exp2(exponent));
    }
    // The key light's fog term needs the fog itself, a valid key light and its own flag; if one is
    // missing, its members are zeroed.
    const bool fogKey = fog && keyValid && (input.mFogFlags & LightEnvGroupInput::kFogKeyLight) != 0;
    if (!fogKey) {
        PutLightEnvVector(block, kFogKeyColor, Vector3(0.0f, 0.0f, 0.0f));
        PutFloat(block, kFogKeyStartDistance, 0.0f);
        PutFloat(block, kFogKeyPower, 0.0f);
        return;
    }
    // Without the override flag the fog takes the key light's own colour, still scaled by the
    // fog's key-light intensity.
    const bool own = (input.mFogFlags & LightEnvGroupInput::kFogKeyLightOverrideColor) != 0;
    PutGammaColour(block, kFogKeyColor, own ? input.mFogKeyLightColor : input.mKeyLight.mColor,
                   input.mFogKeyLightIntensity);
    PutFloat(block, kFogKeyStartDistance, input.mFogKeyLightStartDistance);
    PutFloat(block, kFogKeyPower, std::clamp(input.mFogKeyLightPower, 0.001f, 1000.0f));
}

void PutAmbient(uint8_t* block, const LightEnvGroupInput& input) {
    using namespace LightEnvBlock;
    if (!input.mpAmbientSH) {
        // The span up to the fog colour is 144 bytes, exactly the nine float4 of the harmonics, so
        // the clear and the copy cover the same range.
        ZeroBytes(block, kAmbientColorSH, kFogColor - kAmbientColorSH);
        return;
    }
    std::memcpy(block + kAmbientColorSH, input.mpAmbientSH, kFogColor - kAmbientColorSH);
}

}  // namespace

void FillLightEnvBlock(uint8_t* block, const LightEnvGroupInput& input) {
    using namespace LightEnvBlock;
    PutWord(block, kGridDepthSliceCount, 32);
    PutWord(block, kGridLog2TileSize, 5);
    PutWord(block, kCount, input.mLightCount);
    for (size_t i = 0; i < 4; ++i) PutWord(block, kValidLightMask + 4 * i, input.mValidLightMask[i]);
    PutLightEnvVector(block, kPositionScale, input.mPositionScale);
    PutLightEnvVector(block, kPositionBias, input.mPositionBias);

    // Comparing with the full mask demands all three flags; a plain non-zero test would accept a
    // light that has just one of them.
    const bool keyValid = (input.mKeyLight.mStateFlags & kKeyLightValidFlags) == kKeyLightValidFlags;
    if (keyValid) {
        PutKeyLight(block, input);
        PutKeyShadows(block, input);
    } else {
        ClearKeyLight(block);
    }
    PutFog(block, input, keyValid);
    PutAmbient(block, input);
}
