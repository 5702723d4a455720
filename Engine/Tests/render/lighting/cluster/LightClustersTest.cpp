// Light clusters of a view, checked against a brute-force reference that tests every light
// against every cell with the same cell tests; the grid and depth slices as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/numbers/RandomGenerator.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/cluster/LightClusters.h"
#include "scene/world/Camera.h"

namespace lightclusterstest {

constexpr int32_t kWidth = 320, kHeight = 180;

// A camera at the origin looking down -z with a 60 degree horizontal view, near 0.5.
void MakeView(Camera& camera, FrameLightingData::View& view, float farClip) {
    camera.SetHFOV(60.0f);
    camera.SetAspectRatio(float(kWidth) / float(kHeight));
    camera.SetNearClip(0.5f);
    camera.SetFarClip(farClip);
    camera.SetPositionAndTarget(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f));
    view.mView = camera.GetViewMatrix();
    view.mProjection = camera.GetProjectionMatrix();
    view.mNearClip = 0.5f;
    view.mFarClip = farClip;
    view.mWidth = kWidth;
    view.mHeight = kHeight;
}

LightEnvParams PointLight(const Vector3& at, float radius) {
    LightEnvParams light;
    light.mType = LightEnvParams::ePoint;
    light.mPosition = at;
    light.mRadius = radius;
    return light;
}

bool CellHasLight(const std::vector<uint8_t>& volume, const LightClusterWork& work, int32_t x, int32_t y, int32_t k,
                  uint32_t light) {
    uint32_t words[4];
    std::memcpy(words, volume.data() + size_t(k) * work.mOutput.mDepthPitch + size_t(y) * work.mOutput.mRowPitch +
                           size_t(x) * 16,
                sizeof(words));
    return (words[light / 32] >> (light % 32)) & 1u;
}

}  // namespace lightclusterstest

class LightClustersTest : public ::testing::Test {
protected:
    void Prepare(float farClip, const std::vector<LightEnvParams>& lights) {
        lightclusterstest::MakeView(mCamera, mView, farClip);
        mLights = lights;
        mWork.SetView(mView, mCamera.GetVerticalFOV(), mCamera.GetAspectRatio());
        mWork.mpLights = mLights.data();
        mWork.mLightCount = uint32_t(mLights.size());
        mWork.mOutput.mRowPitch = uint32_t(mWork.mTilesX) * 16;
        mWork.mOutput.mDepthPitch = mWork.mOutput.mRowPitch * uint32_t(mWork.mTilesY);
        mVolume.assign(size_t(mWork.mOutput.mDepthPitch) * kLightClusterSlices, 0xAB);  // cleared by the fill
        mWork.mOutput.mpData = mVolume.data();
    }

    Camera mCamera;
    FrameLightingData::View mView;
    std::vector<LightEnvParams> mLights;
    LightClusterWork mWork;
    std::vector<uint8_t> mVolume;
};

TEST_F(LightClustersTest, GridAndDepthSlices) {
    int32_t x = 0, y = 0;
    GetLightClusterGrid(1280, 720, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 23);
    const ClusterDepthParams depth = ClusterDepthParams::ForFarClip(160.0f);
    EXPECT_FLOAT_EQ(depth.mBias, 32.0f);
    EXPECT_NEAR(depth.SliceStart(16) * 160.0f, 5.0f * std::sqrt(32.0f), 1e-3f);
    EXPECT_EQ(depth.SliceStart(0), 0.0f);
    EXPECT_EQ(depth.SliceStart(32), 1.0f);
    const struct {
        float mDistance;
        int32_t mSlice;
    } slices[] = {{3.0f, 0}, {0.0f, 0}, {-2.0f, 0}, {28.0f, 15}, {28.5f, 16}, {160.0f, 31}, {1000.0f, 31}};
    for (const auto& s : slices)
        EXPECT_EQ(depth.SliceOf(s.mDistance, 160.0f), s.mSlice) << s.mDistance;
}

// Random point and spot lights against the brute-force reference (every cell of the grid
// tested): each cell the screen-rectangle walk sets passes the cell test, and each cell whose
// centre lies inside a point light's sphere is set.
TEST_F(LightClustersTest, TheBoundedWalkAgreesWithTheBruteForceReference) {
    RandomGenerator random(17, 0, 0, 0);
    std::vector<LightEnvParams> lights;
    for (int i = 0; i < 24; ++i) {
        LightEnvParams light = lightclusterstest::PointLight(
            Vector3(random.NextFloatRange(-30.0f, 30.0f), random.NextFloatRange(-15.0f, 15.0f), random.NextFloatRange(-90.0f, 5.0f)),
            random.NextFloatRange(1.0f, 12.0f));
        if (i % 3 == 0) {
            light.mType = LightEnvParams::eSpot;
            light.mRotation = Quaternion(Vector3(random.NextFloatRange(-1.0f, 1.0f), random.NextFloatRange(-1.0f, 1.0f), 1.0f).Normalized(),
                                         random.NextFloatRange(0.0f, 3.0f));
            light.mSpotAngleOuter = random.NextFloatRange(0.3f, 1.8f);
            light.mSpotAngleInner = light.mSpotAngleOuter * 0.5f;
        }
        lights.push_back(light);
    }
    Prepare(100.0f, lights);
    FillLightClusters(mWork);
    int32_t set = 0, inside = 0;
    for (uint32_t j = 0; j < mWork.mLightCount; ++j) {
        const ClusterLightShape shape = GetClusterLightShape(mLights[j], mView.mView);
        for (int32_t k = 0; k < kLightClusterSlices; ++k)
            for (int32_t y = 0; y < mWork.mTilesY; ++y)
                for (int32_t x = 0; x < mWork.mTilesX; ++x) {
                    const bool reached = ClusterCellReached(mWork, shape, x, y, mWork.mDepth.SliceStart(k),
                                                            mWork.mDepth.SliceStart(k + 1));
                    const bool filled = lightclusterstest::CellHasLight(mVolume, mWork, x, y, k, j);
                    if (filled) {
                        EXPECT_TRUE(reached) << "light " << j << " cell " << x << " " << y << " " << k;
                        ++set;
                    }
                    // The cell test is loose (cells beside a light may pass it), so the walk is
                    // held only to the cells a point light surely reaches.
                    const float size = float(kLightClusterTileSize);
                    const float f = (mWork.mDepth.SliceStart(k) + mWork.mDepth.SliceStart(k + 1)) * 0.5f;
                    const Vector3 centre(((float(x) + 0.5f) * size / float(mView.mWidth) * 2.0f - 1.0f) * mWork.mHalfWidthFar * f,
                                         (1.0f - (float(y) + 0.5f) * size / float(mView.mHeight) * 2.0f) * mWork.mHalfHeightFar * f,
                                         -mView.mFarClip * f);
                    if (!shape.mbSpot && (centre - shape.mPosition).Length() < shape.mRadius * 0.9f && k > 0) {
                        EXPECT_TRUE(filled) << "light " << j << " missed cell " << x << " " << y << " " << k;
                        ++inside;
                    }
                }
    }
    EXPECT_GT(set, 100);
    EXPECT_GT(inside, 10);
}

// Light 100 sets bit 4 of word 3; a light nearer than 5 units lands in slice 0; lights from
// 128 on, and lights of other views, write nothing.
TEST_F(LightClustersTest, BitsWordsAndLimits) {
    std::vector<LightEnvParams> lights(130, lightclusterstest::PointLight(Vector3(0.0f, 0.0f, -300.0f), 1.0f));
    lights[100] = lightclusterstest::PointLight(Vector3(0.0f, 0.0f, -3.0f), 1.0f);
    lights[128] = lightclusterstest::PointLight(Vector3(0.0f, 0.0f, -3.0f), 1.0f);
    lights[129] = lightclusterstest::PointLight(Vector3(0.0f, 0.0f, -3.0f), 1.0f);
    lights[7] = lightclusterstest::PointLight(Vector3(0.0f, 0.0f, -3.0f), 1.0f);
    std::vector<uint32_t> masks(130, 1u);
    masks[7] = 2u;  // another view's light
    Prepare(160.0f, lights);
    mWork.mpViewMasks = masks.data();
    FillLightClusters(mWork);
    const int32_t cx = mWork.mTilesX / 2, cy = mWork.mTilesY / 2;
    uint32_t words[4];
    std::memcpy(words, mVolume.data() + size_t(cy) * mWork.mOutput.mRowPitch + size_t(cx) * 16, sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 1u << 4);
    // Nothing beyond the light's reach, and nothing from the lights past the far clip.
    for (int32_t k = 1; k < kLightClusterSlices; ++k)
        EXPECT_FALSE(lightclusterstest::CellHasLight(mVolume, mWork, cx, cy, k, 100)) << k;
}
