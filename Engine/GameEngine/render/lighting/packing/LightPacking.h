#pragma once
// The per-light records of the forward lighting buffers: quantised position, colour,
// direction, shadow viewport and shadow matrices of every point and spot light of the frame
// (technique levels 0 to 2), and the per-object light arrays of the medium quality path. The
// scene light set-up maps the buffers and calls these per light.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "render/lighting/LightEnvParams.h"

// The five arrays of the forward light data, 16-byte entries (four words) each.
struct ForwardLightArrays {
    static constexpr uint32_t kMaxLights = 128;
    uint32_t* mpPositions = nullptr;
    uint32_t* mpDirections = nullptr;
    uint32_t* mpColours = nullptr;
    uint32_t* mpShadowViewports = nullptr;
    uint32_t* mpShadowMatrices = nullptr;  // 4 entries per light at level 2, 2 at levels 0 and 1
};

// What PackLocalLight writes of a light's shadow.
struct LocalLightShadowInput {
    // The light's place in the shadow cache this frame; only when the cache holds a valid
    // region for it and it was rendered this frame.
    bool mHasRegion = false;
    float mRegionScale = 0.0f;
    float mRegionOffsetX = 0.0f;
    float mRegionOffsetY = 0.0f;
    uint8_t mRegionSlice = 0xFF;
    const Matrix4* mpMatrices = nullptr;  // one for a spot light, four faces for a point light
    uint32_t mShadowLayer = 0xFF;
    int32_t mStaticShadowMapIndex = -1;
    int32_t mStaticShadowTextureIndex = -1;  // -1: no static shadow texture
};

// unorm16: clamped to [0, 1] x 65535, truncated; unorm8: x 255 clamped to [0, 255], truncated.
// A NaN gives 0.
uint32_t PackUnorm16(float value);
uint32_t PackUnorm8(float value);
// Eight halves in four words, two to a word, the first in the low half.
void PackHalf8(uint32_t* out, const float* values);

// Writes light `index` into the arrays for technique level `level` (0 to 2). `positionScale`
// and `positionBias` are the scene's position decode values (extent / 65535 and minimum).
// False, nothing written, for an index past the arrays or another level.
bool PackLocalLight(const ForwardLightArrays& arrays, uint32_t index, int32_t level, const LightEnvParams& light,
                    const LocalLightShadowInput& shadow, const Vector3& positionScale, const Vector3& positionBias);
// The shadow part of PackLocalLight: viewport entry and, where the light has a shadow map,
// its matrices.
void PackLocalLightShadow(const ForwardLightArrays& arrays, uint32_t index, int32_t level, const LightEnvParams& light,
                          const LocalLightShadowInput& shadow);

// Writes light slot `slot` (0 to 7) of an object's light array (float4 entries); shadow kind
// 0 to 3 sets that component of the slot's shadow-kind entry. False for a slot past 7.
bool PackObjectLight(float (*array)[4], uint32_t slot, const LightEnvParams& light, int32_t shadowKind);
