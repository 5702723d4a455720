#pragma once
// Light clusters of a view: cells of 32 x 32 pixels on screen and 32 depth slices spaced
// logarithmically from 5 units to the far clip, each holding one bit per light (128 lights, in
// four 32-bit words) for the lights that may reach it. The forward pass looks up its pixel's
// cell. The CPU build (technique level 1) fills a view's volume from the frame's light copies:
// each light visits only the cells inside its screen rectangle and depth range and keeps those
// its sphere (and spot cone) may touch.
#include <cstdint>

#include "render/lighting/FrameLightingData.h"

struct LightEnvParams;

constexpr int32_t kLightClusterTileSize = 32;  // pixels a side
constexpr int32_t kLightClusterSlices = 32;
constexpr float kLightClusterNearStart = 5.0f;  // view distance where slice 1 starts, at most
constexpr int32_t kMaxClusterLights = 128;      // four 32-bit words a cell
constexpr int32_t kLightClusterCellBytes = 16;

// slice(z) = clamp(log2(z / far) x scale + bias, 0, 31), scale = 32 / log2(far / 5), bias =
// log2(far / 5) x scale (32).
struct ClusterDepthParams {
    float mScale = 0.0f;
    float mBias = 0.0f;

    static ClusterDepthParams ForFarClip(float farClip);
    // The slices from 5 units to `end` (the view's farthest surface; kept between just past 5
    // and the far clip) in the same form: what the level-0 build makes from the depth range.
    static ClusterDepthParams ForSliceEnd(float farClip, float end);
    int32_t SliceOf(float distance, float farClip) const;
    // Where slice k starts, as a fraction of the far clip: 0 for slice 0, 1 past slice 31.
    float SliceStart(int32_t slice) const;
};

// (W + 31) / 32 by (H + 31) / 32.
void GetLightClusterGrid(int32_t width, int32_t height, int32_t* pTilesX, int32_t* pTilesY);

// A mapped cluster volume: cell (x, y, k) at k x depth pitch + y x row pitch + x x 16 bytes.
struct LightClusterVolume {
    uint8_t* mpData = nullptr;
    uint32_t mRowPitch = 0;
    uint32_t mDepthPitch = 0;
    int32_t mSlices = kLightClusterSlices;
};

// What one view's clustering reads: its own copies, so that it may run on a worker.
struct LightClusterWork {
    FrameLightingData::View mView;
    const LightEnvParams* mpLights = nullptr;
    const uint32_t* mpViewMasks = nullptr;  // per light, the views its bounds reach
    uint32_t mLightCount = 0;
    LightClusterVolume mOutput;
    int32_t mViewIndex = 0;
    int32_t mTilesX = 0, mTilesY = 0;
    float mHalfWidthFar = 0.0f, mHalfHeightFar = 0.0f;  // the frustum at the far clip
    ClusterDepthParams mDepth;

    // The grid, depth parameters and far-clip extents of `view`, whose vertical field of view
    // and aspect ratio are given.
    void SetView(const FrameLightingData::View& view, float verticalFov, float aspectRatio);
};

// Clears the volume and sets, in every cell a light of this view may reach, the light's bit.
// Lights from index 128 on are never written (a cell holds 128).
void FillLightClusters(const LightClusterWork& work);

// Whether a light reaches the cell between view-space corners at slice fractions f0 and f1 of
// column x, row y: the sphere test, then for spot lights the cone test. `light` is in view
// space: position and (for spots) the normalised axis with the cone's cosine and sine.
struct ClusterLightShape {
    Vector3 mPosition;
    float mRadius = 0.0f;
    bool mbSpot = false;
    Vector3 mAxis;
    float mCos = 1.0f, mSin = 0.0f;
};
ClusterLightShape GetClusterLightShape(const LightEnvParams& light, const Matrix4& view);
bool ClusterCellReached(const LightClusterWork& work, const ClusterLightShape& light, int32_t x, int32_t y, float f0,
                        float f1);
