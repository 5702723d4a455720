#pragma once
// "BufferShadow" (effect parameter 10, 152 words): what every draw that renders or applies a
// light's shadow reads. FillShadowBuffer re-bases one light's shadow record onto the viewing
// camera: matrices that start from world space start from the camera's view space instead,
// the light's position and direction move into view space, and the fade, radius and sampling
// terms are derived.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"

class Camera;

// One light's shadow as the shadow passes describe it for a draw.
struct LightShadowParams {
    Camera* mpCamera = nullptr;  // the viewing camera; null counts as an identity view, far clip 1
    Matrix4 mShadowMatrices[4];  // world to shadow-map space, one per cascade or face
    Matrix4 mShadowViewMatrix;
    float mTextureMatrixRow0[4] = {};
    float mTextureMatrixRow1[2] = {};
    Vector3 mLightPosition;   // world space (view space with mbViewSpace)
    Vector3 mLightDirection;  // world space (view space with mbViewSpace)
    float mShadowViewport[4] = {};
    Vector3 mSceneMin, mSceneMax;
    float mLightColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float mGutterColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float mLightIntensity = 0.0f;
    float mLightRadius = 0.0f;
    int32_t mShadowMapResolution = 0;
    float mShadowDistance = 0.0f;
    float mFilterRadius = 0.0f;
    float mSoftness = 0.0f;
    float mCascadeSplitLambda = 0.0f;
    float mMinDepth = 0.0f;
    float mMaxDepth = 0.0f;
    int32_t mCascadeCount = 0;
    bool mbViewSpace = false;  // position and direction are already in view space
};

// Word offsets of the block's members.
enum ShadowBufferWord : int32_t {
    eShadowWord_Direction = 0,
    eShadowWord_LightIntensity = 3,
    eShadowWord_Position = 4,
    eShadowWord_FilterRadius = 7,
    eShadowWord_FaceVectorX = 8,
    eShadowWord_FaceVectorY = 12,
    eShadowWord_FaceVectorZ = 16,
    eShadowWord_LightColor = 20,
    eShadowWord_GutterColor = 24,
    eShadowWord_Matrix0 = 28,  // then 44, 60, 76
    eShadowWord_ViewMatrix = 92,
    eShadowWord_Viewport = 108,
    eShadowWord_PCFKernel = 112,
    eShadowWord_TextureMatrix0 = 128,
    eShadowWord_TextureMatrix1 = 132,
    eShadowWord_DistanceScale = 134,
    eShadowWord_DistanceBias = 135,
    eShadowWord_SceneMin = 136,
    eShadowWord_CascadeSplitLambda = 139,
    eShadowWord_SceneMax = 140,
    eShadowWord_CascadeCount = 143,
    eShadowWord_MinDepth = 144,
    eShadowWord_MaxDepth = 145,
    eShadowWord_Softness = 146,
    eShadowWord_InvRadius2 = 147,
    eShadowWord_MapResolution = 148,
    eShadowWord_Count = 152,
};

// The filter radius the shaders accept: [0, 4.5].
constexpr float kShadowMaxFilterRadius = 4.5f;

// Writes every member into `block` (eShadowWord_Count words).
void FillShadowBuffer(uint32_t* block, const LightShadowParams& params);
// The block's contents when no light filled it: zero, but for opaque light and gutter
// colours and an identity shadow view matrix.
void InitShadowBufferDefaults(uint32_t* block);
// The fade-out terms for a shadow distance over a far clip: scale 1 / (0.1 r) and bias -9
// with r = distance / far clip; both 0 when r is not a positive finite number.
void ShadowDistanceFadeTerms(float shadowDistance, float farClip, float* pScale, float* pBias);
