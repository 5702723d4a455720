#pragma once
// The "BufferLightEnv" constant block of one light-environment group and view: the group's key
// (directional) light with its shadow cascades, its fog and fog key light, its ambient
// spherical harmonics and the light-grid constants the lighting shaders read. The scene light
// set-up assembles a LightEnvGroupInput per group and view and fills the mapped block.
#include <cstddef>
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "render/lighting/LightEnvParams.h"

class Camera;

// The frame's shadow record of one directional key light: where each cascade lies in the
// shadow cache, its texture matrix and its far distance.
struct EnvLightShadowData {
    static constexpr uint32_t kMaxCascades = 4;
    struct Region {
        float mOffsetX = 0.0f;
        float mOffsetY = 0.0f;
        float mScale = 0.0f;
        uint8_t mSlice = 0xFF;  // 255: no slice
    };
    Region mRegions[kMaxCascades];
    Matrix4 mMatrices[kMaxCascades];
    float mCascadeFar[kMaxCascades] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t mCount = 0;
};

// What the block of one group is built from.
struct LightEnvGroupInput {
    // Bits of mFogFlags (the environment's flags).
    static constexpr uint32_t kFog = 0x2;
    static constexpr uint32_t kFogKeyLight = 0x4;
    static constexpr uint32_t kFogKeyLightOverrideColor = 0x8;

    Camera* mpCamera = nullptr;  // the viewing camera; its world matrix is brought up to date
    // A copy of the group's environment fog settings.
    Color mFogColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color mFogKeyLightColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFogStartDistance = 0.0f;
    float mFogMaxOpacity = 0.0f;
    float mFogDensity = 0.0f;
    float mFogHeightFalloff = 0.0f;
    float mFogHeight = 0.0f;
    float mFogKeyLightIntensity = 0.0f;
    float mFogKeyLightPower = 0.0f;
    float mFogKeyLightStartDistance = 0.0f;
    uint32_t mFogFlags = 0;
    // The group's key light; valid when its enabled, tile-visible and group-enabled flags are
    // all set.
    LightEnvParams mKeyLight;
    Vector3 mKeyLightDirection;
    Vector3 mPositionScale;  // scene extent / 65535 per axis
    Vector3 mPositionBias;   // scene minimum
    uint32_t mValidLightMask[4] = {0, 0, 0, 0};
    const EnvLightShadowData* mpShadowData = nullptr;  // none: the key light casts no shadow
    const float (*mpAmbientSH)[4] = nullptr;           // nine float4, or none
    Matrix4 mKeyLightMatrix;
    bool mHasKeyLightMatrix = false;
    // Lowest level: the key light's shadow is the light-shadow target's red (the deferred
    // cascades'); the block marks the key light shadowed without cascades of its own.
    bool mbKeyShadowInTarget = false;
    uint32_t mLightCount = 0;
};

// Byte offsets of the block's members.
namespace LightEnvBlock {
constexpr size_t kKeyColor = 0;
constexpr size_t kKeyDiffuseIntensity = 12;
constexpr size_t kKeyWrap = 16;
constexpr size_t kKeySpecularIntensity = 24;
constexpr size_t kKeyOpacity = 28;
constexpr size_t kKeyDirection = 32;
constexpr size_t kKeyNPRBandThresholds = 48;
constexpr size_t kKeyNPRBanding = 60;
constexpr size_t kPositionScale = 64;
constexpr size_t kPositionBias = 80;
constexpr size_t kKeyShadowMatrices = 96;
constexpr size_t kKeyShadowViewports = 288;
constexpr size_t kKeyShadowCascadeDistance = 352;
constexpr size_t kAmbientColorSH = 368;
constexpr size_t kFogColor = 512;
constexpr size_t kFogStartDistance = 524;
constexpr size_t kFogMinOpacity = 528;
constexpr size_t kFogHeightFalloff = 532;
constexpr size_t kFogDensity = 536;
constexpr size_t kFogKeyStartDistance = 540;
constexpr size_t kFogKeyColor = 544;
constexpr size_t kFogKeyPower = 556;
constexpr size_t kValidLightMask = 560;
constexpr size_t kCount = 576;
constexpr size_t kKeyShadowArrayIndices = 580;
constexpr size_t kGridDepthSliceCount = 584;
constexpr size_t kGridLog2TileSize = 588;
constexpr size_t kSize = 592;
}  // namespace LightEnvBlock

// Writes the block (kSize bytes). Members of cascades a shadowed key light does not use, and
// the viewports and distances when the key light is not valid, keep what the block held.
void FillLightEnvBlock(uint8_t* block, const LightEnvGroupInput& input);
