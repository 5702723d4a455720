// The tile view of a camera (tiling space, tile order and side planes) and the receiver grid:
// depth ranges widened by receivers, clipped to the view, and the tile quads.
#include <gtest/gtest.h>

#include <cfloat>

#include "core/math/MathExpect.h"
#include "core/memory/LinearHeap.h"
#include "render/lighting/shadow/LightTileView.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"

namespace light_tile_view_test {

using math_expect::Near;
using namespace shadow_tile_test;

class LightTileViewTest : public testing::Test {
protected:
    void SetUp() override {
        SetUpTileCamera(mCamera);
        ASSERT_TRUE(mView.Build(mHeap, 20, 10, mCamera));
        ASSERT_TRUE(mGrid.Init(mView));
        mTan = TanHalfFov(mCamera);
    }
    // The tile holding the tiling-space point.
    int32_t TileAt(float x, float y, float depth) const {
        const float halfH = depth * mTan, halfW = halfH * 2.0f;
        const int32_t c = int32_t((x + halfW) / (2.0f * halfW / 20.0f));
        const int32_t r = int32_t((y + halfH) / (2.0f * halfH / 10.0f));
        return c + r * 20;
    }

    LinearHeap mHeap{1 << 16};
    Camera mCamera;
    LightTileView mView;
    LightTileGrid mGrid;
    float mTan = 1.0f;
};

TEST_F(LightTileViewTest, TilesRunLeftToRightFromTheBottomRow) {
    EXPECT_EQ(mView.GetTileCount(), 200);
    // Tiling space has depth positive in front of the camera.
    EXPECT_TRUE(Near(mView.GetTilingView().TransformPoint(TilePoint(1, 2, 30)), {1, 2, 30}, 1e-4f));
    const float halfH = 10.0f * mTan, halfW = 2.0f * halfH;
    struct Case {
        float x, y;
        int32_t tile;
    };
    for (const Case& c : {Case{-halfW + 0.01f, -halfH + 0.01f, 0}, Case{halfW - 0.01f, -halfH + 0.01f, 19},
                          Case{-halfW + 0.01f, halfH - 0.01f, 180}, Case{halfW - 0.01f, halfH - 0.01f, 199}}) {
        const Vector3 p{c.x, c.y, 10.0f};
        // Inside its own tile's four side planes, outside at least one of its neighbour's.
        const LightTileView::Tile& tile = mView.GetTile(c.tile);
        for (const Vector4& plane : tile.mPlanes)
            EXPECT_GE(plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w, 0.0f) << c.tile;
        const int32_t neighbour = c.tile % 20 == 0 ? c.tile + 1 : c.tile - 1;
        bool outside = false;
        for (const Vector4& plane : mView.GetTile(neighbour).mPlanes)
            outside |= plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f;
        EXPECT_TRUE(outside) << c.tile;
    }
}

TEST_F(LightTileViewTest, ReceiversWidenTheTilesTheyCover) {
    struct Case {
        const char* name;
        float depth, radius;
        bool touches;
        float minDepth, maxDepth;
    };
    const Case cases[] = {
        {"wholly before the near clip", 0.4f, 0.5f, false, 0, 0},
        {"wholly beyond the far clip", 150.0f, 10.0f, false, 0, 0},
        {"straddling the near clip", 1.2f, 0.5f, true, 1.0f, 1.7f},
        {"inside the view", 30.0f, 2.0f, true, 28.0f, 32.0f},
        {"straddling the far clip", 99.0f, 3.0f, true, 96.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightTileGrid grid;
        ASSERT_TRUE(grid.Init(mView));
        grid.AddReceiver(TilePoint(0.0f, 0.0f, c.depth), c.radius);
        int32_t touched = 0;
        for (int32_t i = 0; i < 200; ++i) {
            const LightTileGrid::Tile& tile = grid.GetTile(i);
            if (!tile.HasReceivers()) {
                EXPECT_EQ(tile.mMinDepth, FLT_MAX);
                EXPECT_EQ(tile.mMaxDepth, -FLT_MAX);
                continue;
            }
            ++touched;
            EXPECT_FLOAT_EQ(tile.mMinDepth, c.minDepth);
            EXPECT_FLOAT_EQ(tile.mMaxDepth, c.maxDepth);
        }
        EXPECT_EQ(touched > 0, c.touches);
        if (c.touches) {
            // The centre's tiles are among them.
            EXPECT_TRUE(grid.GetTile(TileAt(0.01f, 0.01f, c.depth)).HasReceivers());
        }
    }
}

TEST_F(LightTileViewTest, TileRangeOfBoxes) {
    LightTileRange range;
    // Wholly left of the view at every depth: true, with an empty column range.
    ASSERT_TRUE(mView.TileRange(TileSpaceBox{{-500, -1, 10}, {-400, 1, 20}}, &range));
    EXPECT_TRUE(range.IsEmpty());
    EXPECT_GT(range.mFirstColumn, range.mLastColumn);
    // Behind the camera, beyond the far clip: refused.
    EXPECT_FALSE(mView.TileRange(TileSpaceBox{{-1, -1, -5}, {1, 1, 0.5f}}, &range));
    EXPECT_FALSE(mView.TileRange(TileSpaceBox{{-1, -1, 101}, {1, 1, 120}}, &range));
    // The whole view: every tile, depths clipped.
    ASSERT_TRUE(mView.TileRange(TileSpaceBox{{-1000, -1000, 0}, {1000, 1000, 1000}}, &range));
    EXPECT_EQ(range.mFirstColumn, 0);
    EXPECT_EQ(range.mLastColumn, 19);
    EXPECT_EQ(range.mFirstRow, 0);
    EXPECT_EQ(range.mLastRow, 9);
    EXPECT_FLOAT_EQ(range.mNearZ, 1.0f);
    EXPECT_FLOAT_EQ(range.mFarZ, 100.0f);
}

TEST_F(LightTileViewTest, QuadsOnlyForCoveredTiles) {
    mGrid.AddReceiver(TilePoint(0.0f, 0.0f, 20.0f), 1.0f);
    mGrid.BuildTileQuads();
    const int32_t covered = TileAt(0.01f, 0.01f, 20.0f);
    const LightTileGrid::Tile& tile = mGrid.GetTile(covered);
    ASSERT_TRUE(tile.HasReceivers());
    const int32_t c = covered % 20, r = covered / 20;
    for (int end = 0; end < 2; ++end) {
        const float depth = end == 0 ? 19.0f : 21.0f;
        const float halfH = depth * mTan, halfW = 2.0f * halfH;
        const float x0 = c * (2 * halfW / 20) - halfW, x1 = x0 + 2 * halfW / 20;
        const float y0 = r * (2 * halfH / 10) - halfH, y1 = y0 + 2 * halfH / 10;
        const Vector3* quad = end == 0 ? tile.mNearQuad : tile.mFarQuad;
        EXPECT_TRUE(Near(quad[0], {x0, y0, depth}, 1e-4f));
        EXPECT_TRUE(Near(quad[1], {x1, y0, depth}, 1e-4f));
        EXPECT_TRUE(Near(quad[2], {x1, y1, depth}, 1e-4f));
        EXPECT_TRUE(Near(quad[3], {x0, y1, depth}, 1e-4f));
    }
    const LightTileGrid::Tile& corner = mGrid.GetTile(0);
    EXPECT_FALSE(corner.HasReceivers());
    EXPECT_TRUE(Near(corner.mNearQuad[2], {0, 0, 0}, 0.0f));
}

}  // namespace light_tile_view_test

namespace light_tile_view_test {

// The camera queries the tiles rely on, against their formulas: view-space corners at
// x = +-d tan(a/2) aspect, y = +-d tan(a/2), z = -d, and the projected depth z / w.
TEST(LightTileCameraQueries, CornersAndProjectedDepth) {
    Camera camera;
    SetUpTileCamera(camera);
    const float t = TanHalfFov(camera);
    Vector3 corners[8];
    camera.GetViewSpaceFrustumCorners(2.0f, 50.0f, corners);
    EXPECT_TRUE(Near(corners[0], {-2 * t * 2, -2 * t, -2}, 1e-4f));
    EXPECT_TRUE(Near(corners[2], {2 * t * 2, 2 * t, -2}, 1e-4f));
    EXPECT_TRUE(Near(corners[4], {-50 * t * 2, -50 * t, -50}, 1e-3f));
    EXPECT_TRUE(Near(corners[6], {50 * t * 2, 50 * t, -50}, 1e-3f));
    const Matrix4& projection = camera.GetProjectionMatrix();
    for (float distance : {1.0f, 7.5f, 100.0f}) {
        const Vector4 h = Vector4(0, 0, -distance, 1) * projection;
        EXPECT_NEAR(camera.GetDepthForDistance(distance), h.z / h.w, 1e-6f) << distance;
    }
    EXPECT_NEAR(camera.GetDepthForDistance(1.0f), 0.0f, 1e-6f);    // the near clip
    EXPECT_NEAR(camera.GetDepthForDistance(100.0f), 1.0f, 1e-6f);  // the far clip
}

}  // namespace light_tile_view_test
