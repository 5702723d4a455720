// The light buffer of a lit object's light-environment group: written when its chosen lights
// change, in the low technique's forward layout (four lights side by side, with vertex
// spherical-harmonic terms) or the medium2 layout (eight lights, one row each per member).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/core/RenderFrame.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/K3LightEnvGroupInstance.h"
#include "render/lighting/LightShadowState.h"
#include "render/lighting/SphericalHarmonicLight.h"
#include "render/lighting/packing/LightPacking.h"
#include "render/pool/K3EffectParameterBuffer.h"

namespace {

constexpr int32_t kFillLowParameter = 18;      // BufferLightEnvForwardData
constexpr int32_t kFillMedium2Parameter = 17;  // BufferLightEnvData_Medium2
constexpr uint32_t kFillShadowIndicesAt = 196;
constexpr uint32_t kFillShadowMatricesAt = 200;
// Vertex part, from the block's vertex offset.
constexpr uint32_t kFillVertexShadowSHAt = 36;
constexpr uint32_t kFillVertexTotalSHAt = 52;
constexpr uint32_t kFillSpecularDirAt = 56;
constexpr uint32_t kFillSpecularColourAt = 60;

// The frame's copy of the whole buffer, zeroed; null when the frame gives none.
float* FillMapZeroed(RenderFrame* frame, K3EffectParameterBuffer* buffer, uint32_t scalars, int32_t parameter) {
    if (frame == nullptr || buffer == nullptr)
        return nullptr;
    auto* block = static_cast<float*>(frame->QueueBufferUpload(buffer, 0, scalars * 4u, parameter));
    if (block != nullptr)
        std::memset(block, 0, scalars * 4u);
    return block;
}

Color FillLinear(const Color& c) {
    Color out;
    Color::GetGammaToLinear(c, out);
    return out;
}

// O: where the cone's fade starts, never at the inner edge itself.
float FillConeStart(const LightEnvParams& light) {
    return std::min(std::cos(light.mSpotAngleInner * 0.5f) - 1e-6f, std::cos(light.mSpotAngleOuter * 0.5f));
}

// How much of light `p` reaches the object's sphere: 1 at the centre, 0 from R - r / 2 out,
// shaped by the falloff; a spot light also by the angle to the centre.
float FillReachWeight(const LightEnvParams& p, const Vector3& centre, float radius, float coneStart, float coneScale) {
    const Vector3 toCentre = centre - p.mPosition;
    float g = std::max(std::sqrt(toCentre.LengthSquared()) + radius * 0.5f, 0.0f) / p.mRadius;
    if (std::isnan(g))
        g = 0.0f;
    float v = std::pow(1.0f - std::min(g, 1.0f), std::max(p.mDistanceFalloff, 0.7f));
    if (p.mType == LightEnvParams::eSpot) {
        Vector3 d = toCentre;
        d.Normalize();
        const Vector3 axis = p.GetSpotAxis();
        const float cosine = axis.x * d.x + axis.y * d.y + axis.z * d.z;
        const float q = std::clamp((cosine - coneStart) * coneScale, 0.0f, 1.0f);
        v *= q * q;
    }
    return v;
}

// A spot light's matrix transposed, its x and y rows carrying the light's tile of the cache:
// the texture coordinate x / w of the light's map becomes (x e + w u) / w, so the one divide
// lands in the tile (u, v its corner, e its edge, fractions of the cache).
void FillSpotShadowRows(float* out, const Matrix4& m, const ShadowCacheEntry* tile) {
    const float edge = tile != nullptr ? tile->mEdge : 1.0f;
    const float corner[2] = {tile != nullptr ? tile->mU : 0.0f, tile != nullptr ? tile->mV : 0.0f};
    for (int32_t e = 0; e < 4; ++e) {
        out[e] = m.m[e][0] * edge + m.m[e][3] * corner[0];
        out[4 + e] = m.m[e][1] * edge + m.m[e][3] * corner[1];
        out[8 + e] = m.m[e][2];
        out[12 + e] = m.m[e][3];
    }
}

// A point light's depth row (third column) of each face; the faces' places come from the
// scene's fixed face matrices after the divide, so the tile cannot fold into these rows and
// goes in the block's spare fourth index word instead: level + 4 x the tile's first cell of
// its slice (row-major in the 4 x 4 grid), 0 for a whole slice.
void FillPointShadowRows(float* out, const Matrix4 (&faces)[4], const ShadowCacheEntry* tile, float* tileCode) {
    for (int32_t f = 0; f < 4; ++f)
        for (int32_t e = 0; e < 4; ++e)
            out[f * 4 + e] = faces[f].m[e][2];
    if (tile == nullptr || tile->mCellMask == 0)
        return;
    int32_t cell = 0;
    while ((tile->mCellMask & (1u << cell)) == 0)
        ++cell;
    *tileCode = float(int32_t(tile->mLevel) + 4 * cell);
}

}  // namespace

uint32_t* K3LightEnvGroupInstance::FillLow(const FrameLightingData& lighting, RenderFrame* frame, const Vector3& centre,
                                           float radius, const Vector4 (&ambient)[9], const Candidate* candidates,
                                           uint32_t count, const LightEnvParams* keyLight) {
    float* block = FillMapZeroed(frame, mpBuffer, kLowBlockScalars, kFillLowParameter);
    if (block == nullptr)
        return nullptr;
    Vector4 diffuse[kSHCoefficientCount];
    Vector4 specular[kSHCoefficientCount];
    float total[kSHCoefficientCount] = {};
    float shadow[4][kSHCoefficientCount] = {};
    for (int32_t j = 0; j < kSHCoefficientCount; ++j)
        diffuse[j] = specular[j] = Vector4(0.0f, 0.0f, 0.0f, 0.0f);

    if (keyLight != nullptr) {
        Vector3 k = keyLight->mRotation * Vector3{0.0f, 0.0f, 1.0f};
        const float length = std::sqrt(k.LengthSquared());
        k = k * (-1.0f / (length < 1e-10f ? 1.0f : length));
        const Color c = FillLinear(keyLight->mColor);
        const float d = keyLight->mIntensity * keyLight->mIntensityDiffuse;
        const float s = keyLight->mIntensity * keyLight->mIntensitySpecular;
        AddSHDirectionalLight(diffuse, k, Color(c.r * d, c.g * d, c.b * d, c.a * d), keyLight->mWrap);
        AddSHDirectionalLight(specular, k, Color(c.r * s, c.g * s, c.b * s, c.a * s), 0.0f);
        if (keyLight->mShadowType != 0)
            AddSHDirectionalLightScalar(shadow[0], k, 1.0f, keyLight->mWrap);
    }

    const uint32_t lights = std::min<uint32_t>(count, uint32_t(kMaxLightsLow));
    for (uint32_t i = 0; i < lights; ++i) {
        const FrameLightingData::LocalLight& entry = lighting.GetLocalLight(candidates[i].mEntry);
        const LightEnvParams& p = entry.mParameters;
        const auto row = [&](int32_t r, float value) { block[r * 4 + int32_t(i)] = value; };
        const Color c = FillLinear(p.mColor);
        const float strength = p.mIntensity * p.mIntensityDimmer;
        const float d = strength * p.mIntensityDiffuse;
        const float s = strength * p.mIntensitySpecular;
        const bool spot = p.mType == LightEnvParams::eSpot;
        const Vector3 axis = spot ? p.GetSpotAxis() : Vector3{0.0f, 0.0f, 0.0f};
        const float coneStart = spot ? FillConeStart(p) : -1.0f;
        const float coneScale = spot ? 1.0f / (std::cos(p.mSpotAngleInner * 0.5f) - coneStart) : 1.0f;
        const float values[23] = {p.mPosition.x,
                                  p.mPosition.y,
                                  p.mPosition.z,
                                  1.0f / p.mRadius,
                                  p.mDistanceFalloff,
                                  c.r * d,
                                  c.g * d,
                                  c.b * d,
                                  c.r * s,
                                  c.g * s,
                                  c.b * s,
                                  axis.x,
                                  axis.y,
                                  axis.z,
                                  coneStart,
                                  coneScale,
                                  1.0f / (p.mWrap + 1.0f),
                                  p.mWrap / (p.mWrap + 1.0f),
                                  std::clamp(p.mOpacity * p.mIntensityDimmer, 0.0f, 1.0f),
                                  p.mNPRBanding,
                                  p.mNPRBandThresholds.x,
                                  p.mNPRBandThresholds.y,
                                  p.mNPRBandThresholds.z};
        for (int32_t r = 0; r < 23; ++r)
            row(r, values[r]);
        const int32_t layer = entry.mStationaryLayer;
        if (layer >= 0 && layer < 4)
            row(23 + layer, 1.0f);

        const float v = FillReachWeight(p, centre, radius, coneStart, coneScale);
        Vector3 toLight = p.mPosition - centre;
        toLight.Normalize();
        AddSHDirectionalLight(diffuse, toLight, Color(c.r * d * v, c.g * d * v, c.b * d * v, c.a * d * v), p.mWrap);
        AddSHDirectionalLight(specular, toLight, Color(c.r * s * v, c.g * s * v, c.b * s * v, c.a * s * v), 0.0f);
        AddSHDirectionalLightScalar(total, toLight, v, p.mWrap);
        if (layer >= 0 && layer < 4)
            AddSHDirectionalLightScalar(shadow[layer], toLight, v, p.mWrap);
    }

    float* vertex = block + kLowVertexOffset;
    for (int32_t j = 0; j < kSHCoefficientCount; ++j) {
        const Vector4& a = ambient[j];
        vertex[j * 4 + 0] = diffuse[j].x + a.x;
        vertex[j * 4 + 1] = diffuse[j].y + a.y;
        vertex[j * 4 + 2] = diffuse[j].z + a.z;
        vertex[j * 4 + 3] = diffuse[j].w + a.w;
        total[j] += 0.3f * a.x + 0.59f * a.y + 0.11f * a.z;
    }
    for (int32_t k = 0; k < 4; ++k) {
        for (int32_t l = 0; l < 4; ++l)
            vertex[kFillVertexShadowSHAt + uint32_t(k * 4 + l)] = shadow[l][k];
        vertex[kFillVertexTotalSHAt + uint32_t(k)] = total[k];
    }
    Vector3 direction;
    Color colour;
    ExtractDominantSHLight(specular, direction, colour);
    const float dominant[6] = {direction.x, direction.y, direction.z, colour.r, colour.g, colour.b};
    std::memcpy(vertex + kFillSpecularDirAt, dominant, 3 * sizeof(float));
    std::memcpy(vertex + kFillSpecularColourAt, dominant + 3, 3 * sizeof(float));
    return reinterpret_cast<uint32_t*>(block);
}

uint32_t* K3LightEnvGroupInstance::FillMedium2(const FrameLightingData& lighting, RenderFrame* frame,
                                               const Candidate* candidates, uint32_t count, bool shadowFirst) {
    float* block = FillMapZeroed(frame, mpBuffer, kMedium2BlockScalars, kFillMedium2Parameter);
    if (block == nullptr)
        return nullptr;
    auto* rows = reinterpret_cast<float(*)[4]>(block);
    const uint32_t n = std::min<uint32_t>(count, uint32_t(kMaxLights));
    uint32_t first = 0;
    if (shadowFirst && n > 0) {
        const FrameLightingData::LocalLight& lead = lighting.GetLocalLight(candidates[0].mEntry);
        const LightEnvParams& p = lead.mParameters;
        PackObjectLight(rows, 0, p, lead.mStationaryLayer);
        const LightShadowState* shadow = lead.mpShadow;
        const float indices[3] = {
            shadow != nullptr && shadow->mDynamicLayer != LightShadowState::kNoResolutionClass ? float(shadow->mDynamicLayer)
                                                                                                : -1.0f,
            p.mMobility == LightEnvParams::eStationary && lead.mStaticShadowMapIndex != -1
                ? float(lead.mStaticShadowMapIndex)
                : -1.0f,
            lead.mGoboIndex >= 0 ? float(lead.mGoboIndex) : -1.0f};
        std::memcpy(block + kFillShadowIndicesAt, indices, sizeof(indices));
        if (indices[0] != -1.0f || indices[1] != -1.0f || indices[2] != -1.0f) {
            const ShadowCacheEntry* tile = shadow != nullptr && shadow->mRegion.HasTile() ? &shadow->mRegion : nullptr;
            if (p.mType == LightEnvParams::eSpot)
                FillSpotShadowRows(block + kFillShadowMatricesAt, lead.mShadowMatrices[0], tile);
            else
                FillPointShadowRows(block + kFillShadowMatricesAt, lead.mShadowMatrices, tile,
                                    block + kFillShadowIndicesAt + 3);
        }
        first = 1;
    }
    uint32_t firstNonPoint = n;
    for (uint32_t i = first; i < n; ++i) {
        const FrameLightingData::LocalLight& entry = lighting.GetLocalLight(candidates[i].mEntry);
        PackObjectLight(rows, i, entry.mParameters, entry.mStationaryLayer);
        if (firstNonPoint == n && entry.mParameters.mType != LightEnvParams::ePoint)
            firstNonPoint = i;
    }
    const uint32_t counts[4] = {firstNonPoint, n, 0u, 0u};
    std::memcpy(block, counts, sizeof(counts));
    return reinterpret_cast<uint32_t*>(block);
}
