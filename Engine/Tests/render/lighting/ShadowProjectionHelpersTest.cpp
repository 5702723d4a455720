// Shadow projection helpers: the tetrahedral face matrices, rectangles and views, the shadow
// texture matrices with and without border, the depth range of a clipped box, grid snapping
// and the scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector4.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "scene/world/Camera.h"

namespace shadow_projection_helpers_test {

// (p, 1) * m divided by w.
Vector3 ProjectShadowPoint(const Matrix4& m, const Vector3& p) {
    const Vector4 h = Vector4(p.x, p.y, p.z, 1.0f) * m;
    return {h.x / h.w, h.y / h.w, h.z / h.w};
}

// The direction a face camera looks along: the third row of the face's rotation.
Vector3 FaceCentreDirection(int32_t face) {
    static const float kYawPitchRoll[4][3] = {{0.0f, 0.4776583f, 0.0f},
                                              {3.14159265f, 0.4776583f, 3.14159265f},
                                              {-1.57079633f, -0.4776583f, -1.57079633f},
                                              {1.57079633f, -0.4776583f, 1.57079633f}};
    Matrix4 rotation;
    rotation.SetRotationYawPitchRoll(kYawPitchRoll[face][0], kYawPitchRoll[face][1], kYawPitchRoll[face][2]);
    return {rotation[2][0], rotation[2][1], rotation[2][2]};
}


TEST(ShadowProjectionHelpers, YawPitchRollRotation) {
    Matrix4 m;
    m.SetRotationYawPitchRoll(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(m.IsIdentity(1e-6f));
    // Yaw alone turns +z towards +x, as a rotation about y.
    m.SetRotationYawPitchRoll(1.57079633f, 0.0f, 0.0f);
    EXPECT_NEAR(m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2][2], 0.0f, 1e-6f);
    // Pitch alone tips +z down (row 2 = (0, -sin p, cos p)).
    m.SetRotationYawPitchRoll(0.0f, 0.5f, 0.0f);
    EXPECT_NEAR(m[2][1], -std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(m[1][1], std::cos(0.5f), 1e-6f);
    // Roll alone turns x towards y.
    m.SetRotationYawPitchRoll(0.0f, 0.0f, 0.5f);
    EXPECT_NEAR(m[0][1], std::sin(0.5f), 1e-6f);
}

TEST(ShadowProjectionHelpers, TetrahedralFacesMapTheirCentresToTheMiddle) {
    BuildTetrahedralMatrices();
    BuildTetrahedralMatrices();  // once only: the same matrices
    for (int32_t face = 0; face < 4; ++face) {
        const Matrix4& m = GetTetrahedralMatrix(face);
        EXPECT_EQ(&m, &GetTetrahedralMatrices()[face]);
        const Vector3 centre = FaceCentreDirection(face) * 10.0f;
        const Vector3 uv = ProjectShadowPoint(m, centre);
        EXPECT_NEAR(uv.x, 0.5f, 1e-4f) << "face " << face;
        EXPECT_NEAR(uv.y, 0.5f, 1e-4f) << "face " << face;
        EXPECT_GT(uv.z, 0.0f);
        EXPECT_LT(uv.z, 1.0f);
        // The opposite direction lies behind the face camera.
        const Vector4 behind = Vector4(-centre.x, -centre.y, -centre.z, 1.0f) * m;
        EXPECT_LT(behind.w, 0.0f) << "face " << face;
    }
    EXPECT_TRUE(GetTetrahedralMatrix(4).IsIdentity(1e-9f));
    EXPECT_TRUE(GetTetrahedralMatrix(-1).IsIdentity(1e-9f));
}

TEST(ShadowProjectionHelpers, TetrahedralFaceRectsAndViews) {
    const Vector4 rects[4] = {{1, 0.5f, 0, 0.5f}, {1, 0.5f, 0, 0}, {0.5f, 1, 0.5f, 0}, {0.5f, 1, 0, 0}};
    for (int32_t face = 0; face < 4; ++face) {
        Vector4 rect;
        ASSERT_TRUE(GetTetrahedralFaceRect(face, rect));
        EXPECT_EQ(rect, rects[face]);
    }
    Vector4 untouched(9, 9, 9, 9);
    EXPECT_FALSE(GetTetrahedralFaceRect(4, untouched));
    EXPECT_EQ(untouched, Vector4(9, 9, 9, 9));

    // Face 2 of a tile at (0.5, 0.25) of size 0.5 x 0.5: the right half of the tile.
    RenderViewParams view;
    view.mXFraction = 0.5f, view.mYFraction = 0.25f, view.mWidthFraction = 0.5f, view.mHeightFraction = 0.5f;
    SetupTetrahedralFaceView(view, 2, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(view.mXFraction, 0.75f);
    EXPECT_FLOAT_EQ(view.mYFraction, 0.25f);
    EXPECT_FLOAT_EQ(view.mWidthFraction, 0.25f);
    EXPECT_FLOAT_EQ(view.mHeightFraction, 0.5f);
    ASSERT_EQ(view.mClipPlaneCount, 3u);
    // Plane 3 of face 2: normal (-0.999395, 0.034773, 0) through the light.
    EXPECT_FLOAT_EQ(view.mClipPlanes[2].x, -0.999395f);
    EXPECT_FLOAT_EQ(view.mClipPlanes[2].w, -(-0.999395f * 1 + 0.034773f * 2));
    RenderViewParams same;
    SetupTetrahedralFaceView(same, 7, Vector3());
    EXPECT_EQ(same.mClipPlaneCount, 0u);
    EXPECT_EQ(same.mWidthFraction, 1.0f);
}

TEST(ShadowProjectionHelpers, ShadowTextureMatrices) {
    // Identity view-projection: clip (x, y, z) becomes (x / 2 + 1/2, 1/2 - y / 2, z - bias).
    Matrix4 out;
    ShadowTextureMatrix(out, Matrix4(), 0.25f, 0, 0);
    Vector3 t = ProjectShadowPoint(out, {1, 1, 0.5f});
    EXPECT_FLOAT_EQ(t.x, 1.0f);
    EXPECT_FLOAT_EQ(t.y, 0.0f);
    EXPECT_FLOAT_EQ(t.z, 0.25f);
    // A border of 64 texels in 512: the square shrinks by 384 / 512 and moves by 64 / 512, so
    // it covers 0.125 .. 0.875, centred in the tile.
    ShadowTextureMatrix(out, Matrix4(), 0.0f, 512, 64);
    t = ProjectShadowPoint(out, {-1, 1, 0});
    EXPECT_FLOAT_EQ(t.x, 0.125f);
    EXPECT_FLOAT_EQ(t.y, 0.125f);
    t = ProjectShadowPoint(out, {1, -1, 0});
    EXPECT_FLOAT_EQ(t.x, 0.875f);
    EXPECT_FLOAT_EQ(t.y, 0.875f);
    // A border without a resolution is no border.
    Matrix4 plain;
    ShadowTextureMatrix(plain, Matrix4(), 0.0f, 0, 0);
    ShadowTextureMatrix(out, Matrix4(), 0.0f, 0, 8);
    EXPECT_EQ(std::memcmp(plain.Data(), out.Data(), sizeof(float) * 16), 0);

    // From a camera: its view and projection first.
    Camera camera;
    SetupTetrahedralFaceCamera(camera, 0, Vector3(), 100.0f, 1.0f);
    Matrix4 fromCamera;
    ShadowTextureMatrix_FromCameraNoBorder(fromCamera, camera, 0.0f);
    const Matrix4& face0 = GetTetrahedralMatrix(0);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_NEAR(fromCamera[k / 4][k % 4], face0[k / 4][k % 4], 1e-5f) << k;
    ShadowTextureMatrix_FromCameraNode(fromCamera, camera, 0.0f);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_NEAR(fromCamera[k / 4][k % 4], face0[k / 4][k % 4], 1e-5f) << k;
}

TEST(ShadowProjectionHelpers, ClipBoxDepthRange) {
    // A box from z = -5 to z = -2 over x, y in -1 .. 1.
    Vector3 corners[8];
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = Vector3((i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, (i & 4) != 0 ? -2.0f : -5.0f);
    float nearZ = 0.0f, farZ = 0.0f;
    ASSERT_TRUE(ClipBoxDepthRange(nearZ, farZ, {-2, -2}, {2, 2}, corners));
    EXPECT_FLOAT_EQ(nearZ, 2.0f);
    EXPECT_FLOAT_EQ(farZ, 5.0f);
    ASSERT_TRUE(ClipBoxDepthRange(nearZ, farZ, {0, 0}, {0.5f, 0.5f}, corners));  // a corner of it
    EXPECT_FLOAT_EQ(nearZ, 2.0f);
    EXPECT_FLOAT_EQ(farZ, 5.0f);
    EXPECT_FALSE(ClipBoxDepthRange(nearZ, farZ, {3, 3}, {4, 4}, corners));  // wholly outside

    // A slanted box: depth follows x, so a rectangle over part of x sees part of the depth.
    Vector3 slanted[8];
    for (int32_t i = 0; i < 8; ++i) {
        const float x = (i & 1) != 0 ? 1.0f : -1.0f;
        slanted[i] = Vector3(x, (i & 2) != 0 ? 1.0f : -1.0f, -4.0f - x + ((i & 4) != 0 ? 0.5f : 0.0f));
    }
    ASSERT_TRUE(ClipBoxDepthRange(nearZ, farZ, {0, -1}, {1, 1}, slanted));
    EXPECT_NEAR(nearZ, 3.5f, 1e-5f);  // x = 0, the raised side: z = -3.5
    EXPECT_NEAR(farZ, 5.0f, 1e-5f);   // x = 1, the low side: z = -5

    // A box flat in z has no depth range.
    Vector3 flat[8];
    for (int32_t i = 0; i < 8; ++i)
        flat[i] = Vector3((i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f, -3.0f);
    EXPECT_FALSE(ClipBoxDepthRange(nearZ, farZ, {-2, -2}, {2, 2}, flat));
}

TEST(ShadowProjectionHelpers, GridSnappingAndScalars) {
    float lo[3] = {0, -4, 1}, hi[3] = {8, 4, 1};
    SnapBoxToGrid(lo, hi, 4);
    // x: grown to -1 .. 9, cell 2.5, snapped down to -2.5 .. 7.5.
    EXPECT_FLOAT_EQ(lo[0], -2.5f);
    EXPECT_FLOAT_EQ(hi[0], 7.5f);
    // y: -5 .. 5, cell 2.5: -5 .. 5.
    EXPECT_FLOAT_EQ(lo[1], -5.0f);
    EXPECT_FLOAT_EQ(hi[1], 5.0f);
    // z has no extent: left as it is.
    EXPECT_EQ(lo[2], 1.0f);
    EXPECT_EQ(hi[2], 1.0f);
    float keepLo[3] = {0, 0, 0}, keepHi[3] = {1, 1, 1};
    SnapBoxToGrid(keepLo, keepHi, 0);
    EXPECT_EQ(keepHi[0], 1.0f);

    EXPECT_FLOAT_EQ(ShadowTexelDensity(2.0f, 16.0f, 512.0f), 128.0f);

    Vector4 moments;
    EVSMWarpDepth(moments, 1.0f, 40.0f, 5.0f);  // exp(40) is far beyond the half range
    EXPECT_EQ(moments.x, 65504.0f);
    EXPECT_EQ(moments.z, 65504.0f);
    EXPECT_FLOAT_EQ(moments.y, -std::exp(-5.0f));
    EXPECT_FLOAT_EQ(moments.w, std::exp(-10.0f));
    EVSMWarpDepth(moments, -1.0f, 1.0f, 40.0f);
    EXPECT_EQ(moments.y, -65504.0f);
    EXPECT_EQ(moments.w, 65504.0f);
    EXPECT_FLOAT_EQ(moments.x, std::exp(-1.0f));
}

}  // namespace shadow_projection_helpers_test
