// Shadow cameras: spot and point light cameras with their texture matrices, and directional
// cameras fitted round a slice of the view and the scene box.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/lighting/shadow/ShadowCameras.h"
#include "render/lighting/shadow/ShadowTileTestSupport.h"

namespace shadow_cameras_test {

// Compares bytes, not values: 0 and -0 would differ, and there is no rounding tolerance. It
// therefore suits matrices that come from the same computation on the same inputs, or one that was
// never written.
bool SameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(&a, &b, sizeof(Matrix4)) == 0; }

TEST(ShadowCameras, LocalLightCameras) {
    LinearHeap heap(1 << 16);
    struct Case {
        const char* name;
        int32_t type;
        float nearClip, outerAngle;
        int32_t level;
        bool made;
        float storedNear, storedHFOV;
    };
    // The expected near clip has a floor: 0.05 comes back as 0.2, while 0.5 stays. Outer angles go
    // in as radians and the field of view comes back in degrees, widened by a third: 1.0471976 is
    // 60 degrees and gives 80, 0.5235988 is 30 and gives 40. The zero field of view in the point
    // row is never compared.
    const Case cases[] = {
        {"spot, near clip raised", LightEnvParams::eSpot, 0.05f, 1.0471976f, 1, true, 0.2f, 80.0f},
        {"spot, near clip kept, level 3", LightEnvParams::eSpot, 0.5f, 0.5235988f, 3, true, 0.5f, 40.0f},
        {"point", LightEnvParams::ePoint, 0.05f, 0.0f, 1, true, 0.2f, 0.0f},
        {"directional: none", LightEnvParams::eDirectionalKey, 0.5f, 0.0f, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightEnvParams light;
        light.mType = c.type;
        light.mShadowNearClip = c.nearClip;
        light.mSpotAngleOuter = c.outerAngle;
        light.mRadius = 25.0f;
        light.mPosition = {1, 2, 3};
        // Room for the largest case: a point light fills four matrices, a spot light only the
        // first.
        Matrix4 matrices[4];
        Camera* cameras = CreateLocalLightShadowCameras(heap, matrices, light, 0.01f, c.level);
        ASSERT_EQ(cameras != nullptr, c.made);
        if (cameras == nullptr)
            continue;
        const int32_t count = c.type == LightEnvParams::ePoint ? 4 : 1;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_FLOAT_EQ(cameras[i].GetNearClip(), c.storedNear);
            // The far clip is the light's radius.
            EXPECT_FLOAT_EQ(cameras[i].GetFarClip(), 25.0f);
            Matrix4 expected;
            // The expected matrix is rebuilt from the returned camera, so this checks which helper
            // was chosen and that the camera was final when its matrix was made. Only the level 3
            // spot row expects the variant without a border.
            if (c.level == 3 && count == 1)
                ShadowTextureMatrix_FromCameraNoBorder(expected, cameras[i], 0.01f);
            else
                ShadowTextureMatrix_FromCameraNode(expected, cameras[i], 0.01f);
            EXPECT_TRUE(SameMatrix(matrices[i], expected)) << i;
        }
        if (count == 1) {
            EXPECT_NEAR(cameras[0].GetHFOV(), c.storedHFOV, 1e-3f);
            EXPECT_FLOAT_EQ(cameras[0].GetAspectRatio(), 1.0f);
        } else {
            EXPECT_FALSE(SameMatrix(matrices[0], matrices[1]));  // four different faces
        }
    }
}

TEST(ShadowCameras, SliceCamerasFitTheViewAndTheScene) {
    LinearHeap heap(1 << 16);
    Camera viewer;
    shadow_tile_test::SetUpTileCamera(viewer);  // looks down world -z from the origin
    // Depth under this light is 50 - y, so a scene from y = 5 down to y = -5 spans 45 to 55.
    const Vector3 eye{0, 50, -20}, target{0, 0, -20};  // the light looks straight down
    struct Case {
        const char* name;
        Vector3 sceneMin, sceneMax;
        float sliceNear, sliceFar;
        bool made;
    };
    // The second box starts at x = 500, far to the side of a slice that ends 30 units from the
    // viewer, so there is nothing to shadow and no camera is expected.
    const Case cases[] = {
        {"a slice over the scene", {-100, -5, -100}, {100, 5, 0}, 1.0f, 30.0f, true},
        {"a slice beside the scene", {500, -5, -100}, {600, 5, 0}, 1.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera* camera = CreateSliceShadowCamera(heap, viewer, eye, target, c.sceneMin, c.sceneMax, c.sliceNear, c.sliceFar);
        ASSERT_EQ(camera != nullptr, c.made);
        // The same inputs go through the call that fills a caller's camera, which must agree with
        // the allocating one on success. The projection is saved first so that a refused fit can
        // be compared with it.
        Camera fitted;
        const Matrix4 before = fitted.GetProjectionMatrix();
        EXPECT_EQ(FitLightCamera(fitted, viewer, eye, target, c.sceneMin, c.sceneMax, c.sliceNear, c.sliceFar), c.made);
        if (!c.made) {
            EXPECT_TRUE(SameMatrix(fitted.GetProjectionMatrix(), before));  // left untouched
            continue;
        }
        EXPECT_TRUE(camera->IsOrthographic());
        // The scene's depth under the light: from its top (y 5) to its bottom (y -5).
        EXPECT_NEAR(camera->GetNearClip(), 45.0f, 1e-3f);
        EXPECT_NEAR(camera->GetFarClip(), 55.0f, 1e-3f);
        // Every corner of the slice lands inside the shadow map.
        Vector3 slice[8];
        viewer.GetFrustumCorners(c.sliceNear, c.sliceFar, slice);
        // Vectors are rows multiplied from the left, so the view matrix comes before the
        // projection.
        const Matrix4 viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
        for (const Vector3& corner : slice) {
            const Vector4 h = Vector4(corner.x, corner.y, corner.z, 1.0f) * viewProjection;
            // Only x and y are tested: the depth range was fitted to the scene box, so a slice
            // corner may lie outside it. The small tolerance allows for rounding at corners on the
            // map's edge.
            EXPECT_LE(std::fabs(h.x / h.w), 1.0f + 1e-4f);
            EXPECT_LE(std::fabs(h.y / h.w), 1.0f + 1e-4f);
        }
    }
}

}  // namespace shadow_cameras_test
