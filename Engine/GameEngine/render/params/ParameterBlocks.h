#pragma once
// The fills of the constant blocks many draws share, written at the byte offsets the shaders
// declare: the camera block from a camera, the object block from a world matrix and an object
// record, the simple block of the simple, copy and text effects, and the post-effect and brush
// blocks of a camera. Each fill writes the block's members only; the caller zeroes the block.
#include <cstdint>

#include "core/math/colour/Color.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector4.h"

class Camera;

// What the camera block is written from.
struct CameraViewRecord {
    float mViewport[4] = {};  // x, y, width, height in pixels
    Matrix4 mView;
    Matrix4 mPreviousView;
    Matrix4 mProjection;
    float mPosition[3] = {};
    Vector4 mClipPlanes[4];
    uint32_t mClipPlaneCount = 0;
    float mNearClip = 0.0f, mFarClip = 0.0f;
    float mHFOV = 0.0f, mVFOV = 0.0f;  // radians
    float mAspectRatio = 0.0f;
    float mExposure = 0.0f;  // a power of two
    int32_t mTargetWidth = 0, mTargetHeight = 0;
};

struct ObjectRecord {
    Matrix4 mPreviousWorldA, mPreviousWorldB;  // their product is the previous world matrix
    float mDiffuseColor[3] = {1.0f, 1.0f, 1.0f};
    float mAlpha = 1.0f;
    float mRimBumpDepth = 0.0f;
    float mBrushScale = 0.0f, mBrushNearDetail = 0.0f, mBrushFarDetail = 0.0f;
    float mMaterialTime = 0.0f;
    float mReceiveShadowsIntensity = 1.0f;
    float mReflectionColor[3] = {};
    float mReflectionStrength = 0.0f;
    int32_t mReflectionMipSize = 0;
    float mReflectionScale = 1.0f, mReflectionIntensityShadow = 0.0f;
    bool mbBrushFlag = false, mbBrushByVertexOff = false, mbReceiveShadowsDoubleSided = false;
    int32_t mStencilRef = 0, mStencilMask = 0;
};

struct SimpleDrawRecord {
    float mTextureMatrix0[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // 2x2
    float mTextureMatrix1[2] = {};                       // offset
    Color mColor;
    float mClipPlane[4] = {};
    float mSmoothness = 0.0f;
    int32_t mIndex = 0;
    float mCopyOffset[2] = {}, mCopySize[2] = {};
    uint32_t mSegmentCount = 0;
    float mConeAngle = 0.0f;  // the full angle, radians
    float mExtra = 0.0f;
};

// A tone curve of two rational pieces (x·c0 + c1) / (x·c2 + c3): the toe below the cutoff,
// the shoulder from it on. The pieces meet at the pivot, where both give the pivot's value.
struct FilmicCurve {
    float mToe[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float mShoulder[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float mCutoff = 0.0f;

    static FilmicCurve Build(float black, float white, float pivot, float shoulder, float toe, bool sign);
    float Evaluate(float x) const;
};

// A scene's shading values, turned into "BufferScene" by BufferScene_FillOverride.
struct SceneParameterRecord {
    // Transparent: a record left as made is a scene without fog (its alpha is the fog's opacity).
    Color mFogColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    Color mColorPlaneColor;
    Color mShadowColor;  // rgb used
    float mMomentDepthBias[2] = {};
    float mLightBleedReduction = 0.0f;
    float mCinMomentDepthBias[2] = {};
    float mCinLightBleedReduction = 0.0f;
    float mFogStart = 0.0f, mFogEnd = 0.0f;
    uint32_t mHDR = 0;  // non-zero: high dynamic range
    float mNPRLineFalloff = 0.0f, mNPRLineBias = 0.0f, mNPRLineAlphaFalloff = 0.0f, mNPRLineAlphaBias = 0.0f;
    float mLevelHigh = 1.0f, mLevelLow = 0.0f, mLevelIntensity = 1.0f;
};

// A camera's post-effect values, turned into "BufferPost" by FillPostBuffer.
struct RenderPostValues {
    float mPostA = 1.0f, mPostB = 0.0f;
    float mLevelsWhite = 0.0f, mLevelsBlack = 0.0f, mLevelsIntensity = 0.0f;
    float mTonemapIntensity = 0.0f;
    float mTonemapBlack = 0.0f, mTonemapWhite = 1.0f, mTonemapPivot = 0.1f, mTonemapShoulder = 0.0f, mTonemapToe = 1.0f;
    bool mbTonemapSign = false;
    float mFarBlack = 0.0f, mFarWhite = 1.0f, mFarPivot = 0.1f, mFarShoulder = 0.0f, mFarToe = 1.0f;
    bool mbFarSign = false;
    float mRgbBlack[3] = {}, mRgbWhite[3] = {1.0f, 1.0f, 1.0f}, mRgbPivot[3] = {0.1f, 0.1f, 0.1f};
    float mRgbShoulder[3] = {}, mRgbToe[3] = {};
    bool mRgbSigns[3] = {false, true, false};
    float mRgbFarBlack[3] = {}, mRgbFarWhite[3] = {1.0f, 1.0f, 1.0f}, mRgbFarPivot[3] = {0.1f, 0.1f, 0.1f};
    float mRgbFarShoulder[3] = {}, mRgbFarToe[3] = {};
    bool mRgbFarSigns[3] = {false, true, false};
    float mBloomThreshold = 0.0f, mBloomIntensity = 0.0f;
    float mDofNear = 0.0f, mDofFar = 0.0f, mFocusNear = 0.0f, mFocusFar = 0.0f;
    float mDofNearFalloff = 0.0f, mDofFarFalloff = 0.0f, mDofNearMax = 0.0f, mDofFarMax = 0.0f;
    float mDofTaps = 0.0f, mDofInvTaps = 0.0f, mDofTapCount = 0.0f, mDofTapScale = 0.0f, mDofDebug = 0.0f;
    float mDepthRange = 0.0f, mCameraNear = 0.0f;
    float mNearRampStart = 0.0f, mNegNear = 0.0f, mNegFar = 0.0f, mFarRampEnd = 0.0f;
    float mInvNearFalloff = 0.0f, mInvFarFalloff = 0.0f;
    float mDofVignetteMax = 0.0f, mDofResolutionScale = 0.0f;
    float mVignetteTint[4] = {}, mVignetteFalloff = 1.0f, mVignetteCenter = 0.0f, mVignetteCorners = 0.0f;
    float mRadialBlurTint[3] = {}, mRadialBlurTintIntensity = 1.0f;
    float mRadialBlurInner = 0.0f, mRadialBlurOuter = 0.0f, mRadialBlurIntensity = 0.0f, mRadialBlurScale = 0.0f;
    float mCameraFar = 0.0f, mCameraFocalScale = 0.0f;
    int32_t mWidth = 0, mHeight = 0;
    bool mbFovAdjust = false;
    float mCameraRadialValue = 0.0f;
    float mDofSecondScale = 0.0f;
    float mDofBlurScale = 0.0f, mDofCoverageBoost = 0.0f, mDofKernel = 0.0f;
    float mFrameTimeStep = 1.0f / 60.0f;  // seconds
};

// A camera's brush-effect values, turned into "BufferBrush" by FillBrushBuffer.
struct RenderBrushValues {
    float mOutlineSize = 0.0f, mOutlineThreshold = 0.0f, mOutlineColorThreshold = 0.0f, mOutlineFalloff = 0.0f;
    float mNearOutlineScale = 0.0f, mFarPlane = 0.0f, mFarPlaneFalloff = 0.0f;
    float mNearScale = 0.0f, mNearDetail = 0.0f, mFarScale = 0.0f, mFarDetail = 0.0f;
    float mFarPlaneMaxScale = 0.0f, mFarScaleBoost = 0.0f;
    float mCameraFar = 0.0f, mCameraFocalScale = 0.0f;
    float mFovX = 0.0f, mFovY = 0.0f;
    int32_t mWidth = 0, mHeight = 0;
    bool mbFovAdjust = false;
};

// The view, previous view and projection matrices, position, clips, angles, aspect ratio and
// exposure of `camera` (its world matrix brought up to date first); with `flipY` the view is
// mirrored vertically. Viewport, clip planes and target size are the caller's.
void FillCameraViewRecord(CameraViewRecord* record, Camera& camera, bool flipY);
// "BufferCamera" (every byte of the first kBufferCameraBytes), with the game view size (gw, gh)
// for "sInvGameSize".
constexpr uint32_t kBufferCameraBytes = 652;
void BufferCamera_Fill(void* block, const CameraViewRecord& record, int32_t gameWidth, int32_t gameHeight);
// "BufferObject" (184 bytes).
void BufferObject_Fill(void* block, const Matrix4& world, const ObjectRecord& record);
// "BufferSimple" (100 bytes). A segment count of 0 writes 0 as the first primitive term.
void BufferSimple_Fill(void* block, const SimpleDrawRecord& record);
void BufferSimple_FillColor(void* block, const Color& color, const float clipPlane[4]);
// A 2x2 texture matrix and translation mapping the unit square onto [min, max], scaled and offset.
void TextureTransform_FromRect(float out[6], const float min[2], const float max[2], const float offset[2],
                               const float scale[2]);
// A 2D texture transform: scale about a pivot, shear about a pivot, rotation (degrees) about a
// pivot, then an offset; then a final scale and offset.
struct TextureTransform2D {
    float mOffset[2] = {0.0f, 0.0f};
    float mScale[2] = {1.0f, 1.0f};
    float mScalePivot[2] = {0.0f, 0.0f};
    float mShear[2] = {0.0f, 0.0f};
    float mShearPivot[2] = {0.0f, 0.0f};
    float mRotation = 0.0f;
    float mRotationPivot[2] = {0.0f, 0.0f};
    float mPostOffset[2] = {0.0f, 0.0f};
    float mPostScale[2] = {1.0f, 1.0f};
};
// The transform as a 2x2 matrix and a translation for row vectors (u, v):
// (m00, m01, m10, m11, t0, t1).
void TextureTransform2D_Build(float out[6], const TextureTransform2D& transform);
// Weights exp(-i²/(2σ²)) / (σ·√(2π)) for i = 0 to `radius` (at most 7: the tables hold 8);
// nothing for a negative radius. Returns the count written.
int32_t FillGaussianWeights(int32_t radius, float sigma, float* pOut);
// "BufferPost" (728 bytes) and "BufferBrush" (72 bytes).
void FillPostBuffer(void* block, const RenderPostValues& values);
// "BufferScene" (96 words) from `record`; the four tetrahedral face matrices (three rows each
// from words 20) when given, else those words stay as they are, like words 70 and 71. A level
// white point equal to the black point counts as 1e-6 apart.
void BufferScene_FillOverride(void* block, const SceneParameterRecord& record, const Matrix4* tetrahedral);
void FillBrushBuffer(void* block, const RenderBrushValues& values);

// A particle texture sheet: its cell columns and rows and the sprite's pivot.
struct ParticleSheetValues {
    int32_t mColumns = 0;
    int32_t mRows = 0;
    float mPivotX = 0.0f;
    float mPivotY = 0.0f;
};
// "BufferParticle": sTextureSheetParams = (columns, rows) as floats, sParticlePivotParams = the
// pivot.
void FillParticleSheetBuffer(void* block, const ParticleSheetValues& values);

// Bone and object matrices in the three-row form of the bone and shadow buffers: row r of a
// matrix m is (m[0][r], m[1][r], m[2][r], m[3][r]) for r = 0, 1, 2.
// The scalars that `boneCount` bones take: (48 n + 3) / 4, that is 12 a bone.
int32_t BoneScalarCount(int32_t boneCount);
// For i in 0..count-1 writes the three rows of matrices[indices[i]] at out + 12 i, four bones a
// step and then one by one. An index at or beyond `matrixCount` writes the identity's rows.
void PackBoneMatrices(float* out, const Matrix4* matrices, int32_t matrixCount, const uint16_t* indices, int32_t count);
// The three rows of `matrix` at out + 12 x slot.
void PackMatrix(float* out, int32_t slot, const Matrix4& matrix);
