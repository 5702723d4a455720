/*
 * Packs a light's shadow settings into a block of 32-bit words addressed by the eShadowWord
 * offsets. FillShadowBuffer clears the block, then writes vectors and matrices so that they can be
 * used from the camera's view space, and derives the filter kernel, fade terms and inverse square
 * radius on the way. InitShadowBufferDefaults writes a neutral block and needs no light. The
 * caller's block must hold eShadowWord_Count words in both cases.
 */
#include "render/lighting/shadow/ShadowParameterBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/world/Camera.h"

namespace {

// Copies the float's bits, not its converted value; memcpy does this without breaking the aliasing
// rules on a uint32_t array.
void PutShadowFloat(uint32_t* block, int32_t word, float value) { std::memcpy(&block[word], &value, sizeof(value)); }

void PutShadowFloats(uint32_t* block, int32_t word, const float* values, int32_t count) {
    std::memcpy(&block[word], values, sizeof(float) * size_t(count));
}

void PutShadowVector(uint32_t* block, int32_t word, const Vector3& v) {
    const float values[3] = {v.x, v.y, v.z};
    PutShadowFloats(block, word, values, 3);
}

void PutShadowMatrix(uint32_t* block, int32_t word, const Matrix4& m) { PutShadowFloats(block, word, &m.m[0][0], 16); }

}  // namespace

// Gives a linear ramp over the last tenth of the shadow distance, with depth as a fraction of the
// far clip: depth x scale + bias is 0 at 0.9r and 1 at r. A distance of 50 with a far clip of 100
// gives r = 0.5, scale 20 and bias -9, so 0.45 maps to 0 and 0.5 to 1.
void ShadowDistanceFadeTerms(float shadowDistance, float farClip, float* pScale, float* pBias) {
    const float r = shadowDistance / farClip;
    if (!(r > 0.0f) || !std::isfinite(r)) {
        // No fade distance: the terms stay finite instead of dividing by zero.
        *pScale = 0.0f;
        *pBias = 0.0f;
        return;
    }
    *pScale = 1.0f / (r - 0.9f * r);
    *pBias = -0.9f * r * *pScale;
}

void FillShadowBuffer(uint32_t* block, const LightShadowParams& params) {
    // Clearing first leaves zero in words that nothing below writes.
    std::memset(block, 0, sizeof(uint32_t) * eShadowWord_Count);
    Matrix4 view;
    float farClip = 1.0f;
    if (params.mpCamera != nullptr) {
        view = params.mpCamera->GetViewMatrix();
        farClip = params.mpCamera->GetFarClip();
    }
    const Matrix4 inverseView = MatrixInverse(view);

    if (params.mbViewSpace) {
        // The sign is flipped, so the block holds the direction towards the light. In this branch
        // the inputs are in view space and need no transform.
        PutShadowVector(block, eShadowWord_Direction, -params.mLightDirection);
        PutShadowVector(block, eShadowWord_Position, params.mLightPosition);
    } else {
        PutShadowVector(block, eShadowWord_Direction, -view.TransformVector(params.mLightDirection));
        PutShadowVector(block, eShadowWord_Position, view.TransformPoint(params.mLightPosition));
    }
    PutShadowFloat(block, eShadowWord_LightIntensity, params.mLightIntensity);
    const float radius = params.mFilterRadius;
    // The radius is held between 0 and the maximum; a NaN fails the comparison and becomes 0.
    PutShadowFloat(block, eShadowWord_FilterRadius, radius > 0.0f ? std::min(radius, kShadowMaxFilterRadius) : 0.0f);

    // The four tetrahedron face directions, turned into view space.
    constexpr float kThird = 0.57735026f, kTwoThirds = 0.8164966f;
    const Vector3 faces[4] = {{0.0f, -kThird, kTwoThirds}, {0.0f, -kThird, -kTwoThirds}, {-kTwoThirds, kThird, 0.0f},
                              {kTwoThirds, kThird, 0.0f}};
    // Stored by component, the x of all four faces together, then y, then z, so a shader can form
    // four dot products at once. The faces are unit vectors, and any two have a dot product of
    // -1/3.
    for (int k = 0; k < 4; ++k) {
        const Vector3 f = view.TransformVector(faces[k]);
        PutShadowFloat(block, eShadowWord_FaceVectorX + k, f.x);
        PutShadowFloat(block, eShadowWord_FaceVectorY + k, f.y);
        PutShadowFloat(block, eShadowWord_FaceVectorZ + k, f.z);
    }
    PutShadowFloats(block, eShadowWord_LightColor, params.mLightColor, 4);
    PutShadowFloats(block, eShadowWord_GutterColor, params.mGutterColor, 4);
    // The inverse view comes first, so a view-space position goes back to the world and then
    // through the light's matrix. These matrices must therefore take world positions, even when
    // mbViewSpace is set.
    for (int n = 0; n < 4; ++n)
        PutShadowMatrix(block, eShadowWord_Matrix0 + 16 * n, inverseView * params.mShadowMatrices[n]);
    PutShadowMatrix(block, eShadowWord_ViewMatrix, params.mShadowViewMatrix);
    PutShadowFloats(block, eShadowWord_Viewport, params.mShadowViewport, 4);

    // Four samples on the axes at growing radii, in texels of a 1024-texel map.
    float kernel[8];
    // In texels the samples are (0, 0.375), (-0.75, 0), (0, -1.125) and (1.5, 0): a quarter turn
    // and 0.375 further out at each step.
    for (int k = 0; k < 4; ++k) {
        const float theta = float(k) * 1.5707964f;
        const float r = 0.375f * float(k + 1);
        kernel[2 * k] = -std::sin(theta) * r / 1024.0f;
        kernel[2 * k + 1] = std::cos(theta) * r / 1024.0f;
    }
    PutShadowFloats(block, eShadowWord_PCFKernel, kernel, 8);

    PutShadowFloats(block, eShadowWord_TextureMatrix0, params.mTextureMatrixRow0, 4);
    PutShadowFloats(block, eShadowWord_TextureMatrix1, params.mTextureMatrixRow1, 2);
    float scale = 0.0f, bias = 0.0f;
    ShadowDistanceFadeTerms(params.mShadowDistance, farClip, &scale, &bias);
    PutShadowFloat(block, eShadowWord_DistanceScale, scale);
    PutShadowFloat(block, eShadowWord_DistanceBias, bias);
    PutShadowVector(block, eShadowWord_SceneMin, params.mSceneMin);
    PutShadowFloat(block, eShadowWord_CascadeSplitLambda, params.mCascadeSplitLambda);
    PutShadowVector(block, eShadowWord_SceneMax, params.mSceneMax);
    PutShadowFloat(block, eShadowWord_CascadeCount, float(params.mCascadeCount));
    PutShadowFloat(block, eShadowWord_MinDepth, params.mMinDepth);
    PutShadowFloat(block, eShadowWord_MaxDepth, params.mMaxDepth);
    PutShadowFloat(block, eShadowWord_Softness, params.mSoftness);
    const float lightRadius = params.mLightRadius;
    // A radius of 4 gives 0.0625; a zero or negative one gives 0 instead of a division by zero.
    PutShadowFloat(block, eShadowWord_InvRadius2, lightRadius > 0.0f ? 1.0f / (lightRadius * lightRadius) : 0.0f);
    // The resolution stays an integer in the block, unlike the cascade count, which is converted
    // to float.
    std::memcpy(&block[eShadowWord_MapResolution], &params.mShadowMapResolution, sizeof(int32_t));
}

void InitShadowBufferDefaults(uint32_t* block) {
    std::memset(block, 0, sizeof(uint32_t) * eShadowWord_Count);
    // Offset 3 is the fourth component, so both colours become black with an alpha of 1.
    PutShadowFloat(block, eShadowWord_LightColor + 3, 1.0f);
    PutShadowFloat(block, eShadowWord_GutterColor + 3, 1.0f);
    PutShadowMatrix(block, eShadowWord_ViewMatrix, Matrix4());
}
