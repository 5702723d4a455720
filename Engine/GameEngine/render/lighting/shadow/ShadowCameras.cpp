/*
 * Places and shapes the cameras that shadow maps are drawn from. For a slice of the viewer's
 * frustum, MeasureLightSlice turns the light camera first and then measures the slice and the
 * scene box in its view space; ApplyLightSliceFit makes an orthographic projection of the result.
 * For spot and point lights, CreateLocalLightShadowCameras works from the light's own position,
 * radius and angle, and also writes the texture matrices. New cameras come from the frame heap,
 * and a full heap gives null.
 */
#include "render/lighting/shadow/ShadowCameras.h"

#include <algorithm>
#include <cfloat>

#include "core/console/ErrorMacros.h"
#include "core/math/transforms/Transform.h"
#include "core/math/vectors/Vector2.h"
#include "core/memory/LinearHeap.h"
#include "render/lighting/LightEnvParams.h"
#include "render/lighting/ShadowProjectionHelpers.h"

namespace {

// The camera's field-of-view unit: degrees times 800 / 600.
constexpr float kShadowDegreesToHFOV = 800.0f * 0.0016666667f;
constexpr float kShadowRadiansToDegrees = 57.29577951f;

// Filled in by MeasureLightSlice. Depths are distances in front of the light camera, so their sign
// is opposite to that of view-space z.
struct LightSliceFit {
    Vector2 mMin, mMax;     // light-view x and y of the slice
    float mSliceNear = 0;   // the slice's own depth range in light view
    float mSliceFar = 0;
    float mNearDepth = 0;   // the scene box's depth range over the slice's rectangle
    float mFarDepth = 0;
};

// Steps shared by both fits: the camera placed, the slice measured, the scene box clipped.
bool MeasureLightSlice(Camera& camera, Camera& viewer, const Vector3& eye, const Vector3& target, const Vector3& sceneMin,
                       const Vector3& sceneMax, float sliceNear, float sliceFar, LightSliceFit* pOut) {
    Vector3 slice[8];
    viewer.GetFrustumCorners(sliceNear, sliceFar, slice);
    // The view matrix used below depends on this placement, so it has to come first. It also means
    // the camera has moved even when the fit then fails.
    camera.SetPositionAndTarget(eye, target);
    const Matrix4& view = camera.GetViewMatrix();
    // Starting at opposite extremes lets the first corner set both bounds.
    Vector3 lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vector3& corner : slice) {
        const Vector3 p = view.TransformPoint(corner);
        lo = Vector3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = Vector3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vector3 scene[8];  // indexed by bits: 1 x, 2 y, 4 z
    for (int i = 0; i < 8; ++i) {
        // For i = 5 (bits 1 and 4) this is the corner at maximum x, minimum y and maximum z.
        const Vector3 corner{(i & 1) ? sceneMax.x : sceneMin.x, (i & 2) ? sceneMax.y : sceneMin.y,
                             (i & 4) ? sceneMax.z : sceneMin.z};
        scene[i] = view.TransformPoint(corner);
    }
    pOut->mMin = Vector2{lo.x, lo.y};
    pOut->mMax = Vector2{hi.x, hi.y};
    // The camera looks down negative z, so the largest z is the nearest. Corners between z = -50
    // and z = -10 give a slice from 10 to 50.
    pOut->mSliceNear = -hi.z;
    pOut->mSliceFar = -lo.z;
    // The rectangle must be filled in before this call, as it bounds the part of the scene box
    // whose depth is taken.
    return ClipBoxDepthRange(pOut->mNearDepth, pOut->mFarDepth, pOut->mMin, pOut->mMax, scene);
}

void ApplyLightSliceFit(Camera& camera, const LightSliceFit& fit, float nearDepth, float farDepth) {
    camera.SetOrthographic(fit.mMin.x, fit.mMax.x, fit.mMax.y, fit.mMin.y, nearDepth, farDepth);
    camera.SetNearClip(fit.mNearDepth);
    camera.SetFarClip(fit.mFarDepth);
}

}  // namespace

bool FitLightCamera(Camera& camera, Camera& viewer, const Vector3& eye, const Vector3& target, const Vector3& sceneMin,
                    const Vector3& sceneMax, float sliceNear, float sliceFar) {
    LightSliceFit fit;
    if (!MeasureLightSlice(camera, viewer, eye, target, sceneMin, sceneMax, sliceNear, sliceFar, &fit))
        return false;
    // The projection takes the scene box's full depth over the rectangle, so casters in the box
    // that stand between the light and the slice stay in range.
    ApplyLightSliceFit(camera, fit, fit.mNearDepth, fit.mFarDepth);
    return true;
}

Camera* CreateSliceShadowCamera(LinearHeap& heap, Camera& viewer, const Vector3& eye, const Vector3& target,
                                const Vector3& sceneMin, const Vector3& sceneMax, float sliceNear, float sliceFar) {
    Camera* camera = heap.New<Camera>();
    KV_FAIL_COND_V_MSG(camera == nullptr, nullptr, "Shadow cameras: no room on the frame heap");
    LightSliceFit fit;
    if (!MeasureLightSlice(*camera, viewer, eye, target, sceneMin, sceneMax, sliceNear, sliceFar, &fit))
        return nullptr;
    // The box's depth, kept within the slice's own depth range.
    const float nearDepth = std::max(fit.mNearDepth, fit.mSliceNear);
    const float farDepth = std::min(fit.mFarDepth, fit.mSliceFar);
    ApplyLightSliceFit(*camera, fit, nearDepth, farDepth);
    return camera;
}

// One allocation keeps the four cameras adjacent, so the returned pointer can be indexed from 0 to
// 3. It points into the quad, which stays the heap's.
Camera* AllocateShadowCameraQuad(LinearHeap& heap) {
    ShadowCameraQuad* quad = heap.New<ShadowCameraQuad>();
    KV_FAIL_COND_V_MSG(quad == nullptr, nullptr, "Shadow cameras: no room on the frame heap");
    return quad->mCameras;
}

// pOutMatrices needs room for one matrix for a spot light and four for a point light. Each matrix
// is derived from its camera, so it is written only once that camera is set up.
Camera* CreateLocalLightShadowCameras(LinearHeap& heap, Matrix4* pOutMatrices, const LightEnvParams& light,
                                      float depthBias, int32_t techniqueLevel) {
    // A light that asks for 0.05 gets 0.2; a larger distance is kept.
    const float nearClip = std::max(light.mShadowNearClip, kMinLocalShadowNearClip);
    if (light.mType == LightEnvParams::eSpot) {
        Camera* camera = heap.New<Camera>();
        KV_FAIL_COND_V_MSG(camera == nullptr, nullptr, "Shadow cameras: no room on the frame heap");
        // The angle goes from radians to degrees to the camera's own unit: pi / 2 becomes 90 and
        // then about 120.
        camera->SetHFOV(light.mSpotAngleOuter * kShadowRadiansToDegrees * kShadowDegreesToHFOV);
        camera->SetAspectRatio(1.0f);
        camera->SetNearClip(nearClip);
        camera->SetFarClip(light.mRadius);
        camera->SetWorldTransform(Transform(light.mRotation, light.mPosition));
        // Level 3 selects the borderless matrix for spot lights only; the point-light faces below
        // use the same matrix function at every level.
        if (techniqueLevel == 3)
            ShadowTextureMatrix_FromCameraNoBorder(pOutMatrices[0], *camera, depthBias);
        else
            ShadowTextureMatrix_FromCameraNode(pOutMatrices[0], *camera, depthBias);
        return camera;
    }
    if (light.mType != LightEnvParams::ePoint)
        return nullptr;
    Camera* cameras = AllocateShadowCameraQuad(heap);
    if (cameras == nullptr)
        return nullptr;
    for (int32_t face = 0; face < 4; ++face) {
        SetupTetrahedralFaceCamera(cameras[face], face, light.mPosition, light.mRadius, nearClip);
        ShadowTextureMatrix_FromCameraNode(pOutMatrices[face], cameras[face], depthBias);
    }
    return cameras;
}
