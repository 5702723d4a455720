#pragma once
// The cameras shadow maps are rendered from. They exist for one frame, on the frame heap
// (destroyed when it is reset): orthographic cameras of directional lights fitted round a
// slice of the viewing camera's frustum and the scene box, one perspective camera per spot
// light and four tetrahedron-face cameras per point light.
#include <cstdint>

#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector3.h"
#include "scene/world/Camera.h"

struct LightEnvParams;
class LinearHeap;

// Four cameras in one heap object: a point light's tetrahedron faces.
struct ShadowCameraQuad {
    Camera mCameras[4];
};

// The nearest a local light's shadow camera may clip.
constexpr float kMinLocalShadowNearClip = 0.2f;

// Turns `camera` at `eye` towards `target` and gives it the orthographic box round the slice
// [sliceNear, sliceFar] of `viewer`'s frustum, deep enough for the scene box. False, leaving
// the projection as it was, when the slice's rectangle meets nothing of the scene box.
bool FitLightCamera(Camera& camera, Camera& viewer, const Vector3& eye, const Vector3& target, const Vector3& sceneMin,
                    const Vector3& sceneMax, float sliceNear, float sliceFar);
// A new heap camera fitted as FitLightCamera, its depth range also kept to the slice's own;
// null when the fit fails or the heap is full.
Camera* CreateSliceShadowCamera(LinearHeap& heap, Camera& viewer, const Vector3& eye, const Vector3& target,
                                const Vector3& sceneMin, const Vector3& sceneMax, float sliceNear, float sliceFar);
// Four default cameras on the heap; null when it is full.
Camera* AllocateShadowCameraQuad(LinearHeap& heap);
// A spot light's camera (one texture matrix written) or a point light's four face cameras
// (four matrices, one after another); null for other light types or a full heap.
Camera* CreateLocalLightShadowCameras(LinearHeap& heap, Matrix4* pOutMatrices, const LightEnvParams& light,
                                      float depthBias, int32_t techniqueLevel);
