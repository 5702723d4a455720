/*
 * Works out which lights may touch which cells of a view's grid and stores the answer as bits.
 * FillLightClusters narrows each light to a box of tiles and slices from its screen bounds, then
 * asks ClusterCellReached about each cell of that box, using a shape GetClusterLightShape has
 * moved into view space. SetView must have filled the grid, depth parameters and far-clip extents
 * first, as cell corners and slice limits are built from them. Slice distances are positive, while
 * view-space z is negative in front of the camera.
 */
#include "render/lighting/cluster/LightClusters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/transforms/Matrix4.h"
#include "render/lighting/LightEnvParams.h"

namespace lightclusters {

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 NormalisedOrZero(const Vector3& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : Vector3(0.0f, 0.0f, 0.0f);
}

// The eight view-space corners of a cell and its centre.
void CellCorners(const LightClusterWork& work, int32_t x, int32_t y, float f0, float f1, Vector3 (&pOut)[8],
                 Vector3& pCentre) {
    const float w = float(std::max(work.mView.mWidth, 1)), h = float(std::max(work.mView.mHeight, 1));
    const float size = float(kLightClusterTileSize);
    // Tile edges go from pixels to -1..1 and then to the far plane: at 1920 wide, column 30 starts
    // at pixel 960, so xa is 0. Multiplying by a slice fraction slides a corner along its ray
    // towards the eye, and at fraction 0 the four near corners meet there.
    const float xa = (float(x) * size / w * 2.0f - 1.0f) * work.mHalfWidthFar;
    const float xb = ((float(x) * size + size) / w * 2.0f - 1.0f) * work.mHalfWidthFar;
    const float ya = (1.0f - float(y) * size / h * 2.0f) * work.mHalfHeightFar;
    const float yb = (1.0f - (float(y) * size + size) / h * 2.0f) * work.mHalfHeightFar;
    const float farClip = work.mView.mFarClip;
    const float f[2] = {f0, f1};
    for (int32_t i = 0; i < 8; ++i) {
        const float fraction = f[(i >> 2) & 1];
        pOut[i] = Vector3(((i & 1) != 0 ? xb : xa) * fraction, ((i & 2) != 0 ? yb : ya) * fraction, -farClip * fraction);
    }
    pCentre = Vector3((xa * f0 + xb * f1) * 0.5f, (ya * f0 + yb * f1) * 0.5f, -farClip * (f0 + f1) * 0.5f);
}

int32_t ClampTile(float value, int32_t tiles) { return std::clamp(int32_t(value), 0, std::max(tiles - 1, 0)); }

}  // namespace lightclusters

ClusterDepthParams ClusterDepthParams::ForFarClip(float farClip) {
    ClusterDepthParams params;
    // Scale times range is 32, which puts 5 units at slice 0 and the far clip at 32. A far clip of
    // 1280 has range log2(256) = 8, scale 4 and bias 32, so distance 20 gives log2(1/64) x 4 + 32
    // = 8. The factor 1.0001 keeps the range, a divisor, above zero.
    const float range = std::log2(std::max(farClip, kLightClusterNearStart * 1.0001f) / kLightClusterNearStart);
    params.mScale = float(kLightClusterSlices) / range;
    params.mBias = range * params.mScale;
    return params;
}

ClusterDepthParams ClusterDepthParams::ForSliceEnd(float farClip, float end) {
    const float farthest = std::max(farClip, kLightClusterNearStart * 1.0001f);
    const float last = std::clamp(end, kLightClusterNearStart * 1.0001f, farthest);
    ClusterDepthParams params;
    // SliceOf still divides by the far clip, so the bias comes from the far clip and only the
    // scale from the end. Far clip 1280 and end 80 give scale 32 / 4 = 8 and bias 8 x 8 = 64; 80
    // units then maps to -4 x 8 + 64 = 32, clamped to slice 31.
    params.mScale = float(kLightClusterSlices) / std::log2(last / kLightClusterNearStart);
    params.mBias = std::log2(farthest / kLightClusterNearStart) * params.mScale;
    return params;
}

int32_t ClusterDepthParams::SliceOf(float distance, float farClip) const {
    if (!(distance > 0.0f) || !(farClip > 0.0f))
        return 0;
    const float slice = std::log2(distance / farClip) * mScale + mBias;
    return std::clamp(int32_t(std::floor(slice)), 0, kLightClusterSlices - 1);
}

// Inverts SliceOf, with both ends forced so that the slices cover everything from the eye to the
// far clip. With scale 4 and bias 32, slice 8 starts at 2^-6 of the far clip.
float ClusterDepthParams::SliceStart(int32_t slice) const {
    if (slice <= 0)
        return 0.0f;
    if (slice >= kLightClusterSlices)
        return 1.0f;
    return std::exp2((float(slice) - mBias) / mScale);
}

void GetLightClusterGrid(int32_t width, int32_t height, int32_t* pTilesX, int32_t* pTilesY) {
    *pTilesX = (std::max(width, 0) + kLightClusterTileSize - 1) / kLightClusterTileSize;
    *pTilesY = (std::max(height, 0) + kLightClusterTileSize - 1) / kLightClusterTileSize;
}

void LightClusterWork::SetView(const FrameLightingData::View& view, float verticalFov, float aspectRatio) {
    mView = view;
    GetLightClusterGrid(view.mWidth, view.mHeight, &mTilesX, &mTilesY);
    mDepth = ClusterDepthParams::ForFarClip(view.mFarClip);
    mHalfHeightFar = std::tan(verticalFov * 0.5f) * view.mFarClip;
    mHalfWidthFar = aspectRatio * mHalfHeightFar;
}

ClusterLightShape GetClusterLightShape(const LightEnvParams& light, const Matrix4& view) {
    ClusterLightShape shape;
    shape.mPosition = view.TransformPoint(light.mPosition);
    shape.mRadius = light.mRadius;
    if (light.mType == LightEnvParams::eSpot) {
        shape.mbSpot = true;
        shape.mAxis = lightclusters::NormalisedOrZero(view.TransformVector(light.GetSpotAxis()));
        // The angles span the full cone, so they are halved: outer 60 and inner 40 degrees give
        // min(0.866, 0.940) = 0.866. The small subtraction keeps the result below the inner cone's
        // cosine.
        shape.mCos = std::min(std::cos(light.mSpotAngleOuter * 0.5f), std::cos(light.mSpotAngleInner * 0.5f) - 0.000001f);
        shape.mSin = std::sqrt(std::max(0.0f, 1.0f - shape.mCos * shape.mCos));
    }
    return shape;
}

bool ClusterCellReached(const LightClusterWork& work, const ClusterLightShape& light, int32_t x, int32_t y, float f0,
                        float f1) {
    using namespace lightclusters;
    Vector3 corners[8], centre;
    CellCorners(work, x, y, f0, f1, corners, centre);
    // The sphere: the cell's nearest extent along the way from the light to its centre.
    const Vector3 toCell = NormalisedOrZero(centre - light.mPosition);
    float nearest = Dot(toCell, corners[0] - light.mPosition);
    for (const Vector3& c : corners)
        nearest = std::min(nearest, Dot(toCell, c - light.mPosition));
    if (!(nearest < light.mRadius))
        return false;
    if (!light.mbSpot)
        return true;
    // The cone: the plane through the light and the cone's rim nearest the cell.
    const Vector3 n = NormalisedOrZero(Cross(light.mAxis, centre - light.mPosition));
    // n is at right angles to both the axis and the way to the cell, so Cross(n, axis) points from
    // the axis towards the cell, and rim lies on the cone's edge on that side. t is the outward
    // normal of the plane through that edge, so a corner with a negative product lies on the
    // cone's side.
    const Vector3 rim = (light.mAxis * light.mCos + Cross(n, light.mAxis) * light.mSin) * light.mRadius;
    const Vector3 t = NormalisedOrZero(Cross(n, rim));
    float least = Dot(t, corners[0] - light.mPosition);
    for (const Vector3& c : corners)
        least = std::min(least, Dot(t, c - light.mPosition));
    return least < 0.0f;
}

void FillLightClusters(const LightClusterWork& work) {
    using namespace lightclusters;
    const LightClusterVolume& out = work.mOutput;
    if (out.mpData == nullptr)
        return;
    // Cleared before any light is looked at, since the loop below only adds bits to what a cell
    // holds.
    std::memset(out.mpData, 0, size_t(out.mDepthPitch) * size_t(std::max(out.mSlices, 0)));
    float fractions[kLightClusterSlices + 1];
    for (int32_t i = 0; i <= kLightClusterSlices; ++i)
        fractions[i] = work.mDepth.SliceStart(i);
    const float w = float(work.mView.mWidth), h = float(work.mView.mHeight);
    const float farClip = work.mView.mFarClip;
    const uint32_t lights = std::min<uint32_t>(work.mLightCount, kMaxClusterLights);
    const int32_t slices = std::min(out.mSlices, kLightClusterSlices);
    for (uint32_t j = 0; j < lights; ++j) {
        if (work.mpViewMasks != nullptr && ((work.mpViewMasks[j] >> work.mViewIndex) & 1u) == 0)
            continue;
        const LightEnvParams& light = work.mpLights[j];
        Vector3 low, high;
        if (light.mType == LightEnvParams::ePoint)
            light.GetPointScreenBounds(low, high, work.mView.mView, work.mView.mProjection, work.mView.mNearClip);
        else if (light.mType == LightEnvParams::eSpot)
            light.GetSpotScreenBounds(low, high, work.mView.mView, work.mView.mProjection, work.mView.mNearClip);
        else
            continue;  // only point and spot lights are clustered
        // The negated comparisons reject inverted bounds and also NaN, which a plain low > high
        // test would let through.
        if (!(low.x <= high.x) || !(low.y <= high.y) || !(low.z <= high.z))
            continue;
        const ClusterLightShape shape = GetClusterLightShape(light, work.mView.mView);
        const int32_t x0 = ClampTile(std::floor((low.x + 1.0f) * 0.5f * w) / float(kLightClusterTileSize), work.mTilesX);
        const int32_t x1 = ClampTile((std::ceil((high.x + 1.0f) * 0.5f * w) + 31.0f) / float(kLightClusterTileSize),
                                     work.mTilesX);
        // Rows count down from the top of the screen, so high.y gives the first row and low.y the
        // last.
        const int32_t y0 = ClampTile(std::floor((0.5f - high.y * 0.5f) * h) / float(kLightClusterTileSize), work.mTilesY);
        const int32_t y1 = ClampTile((std::ceil((0.5f - low.y * 0.5f) * h) + 31.0f) / float(kLightClusterTileSize),
                                     work.mTilesY);
        const int32_t k0 = work.mDepth.SliceOf(low.z, farClip);
        const int32_t k1 = std::min(work.mDepth.SliceOf(high.z, farClip), slices - 1);
        // The light's index in the frame array picks its bit: light 70 is bit 6 of word 2. Skipped
        // lights leave their bits clear and do not shift the rest.
        const uint32_t bit = 1u << (j % 32);
        const uint32_t word = j / 32;
        for (int32_t k = k0; k <= k1; ++k)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) {
                    if (!ClusterCellReached(work, shape, x, y, fractions[k], fractions[k + 1]))
                        continue;
                    uint8_t* cell = out.mpData + size_t(k) * out.mDepthPitch + size_t(y) * out.mRowPitch +
                                    size_t(x) * kLightClusterCellBytes;
                    uint32_t words[4];
                    std::memcpy(words, cell, sizeof(words));
                    words[word] |= bit;
                    std::memcpy(cell, words, sizeof(words));
                }
    }
}
