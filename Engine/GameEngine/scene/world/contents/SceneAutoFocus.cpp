// The scene's automatic focus range: the depths its auto-focus objects span in front of a
// camera.
#include <algorithm>

#include "core/math/transforms/Matrix4.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// Measures the range by taking the eight corners of each auto-focus object through the camera's
// view matrix and keeping the smallest and largest depth. The corners come from one query shared
// by all scenes; until it is installed, or without a camera, both outputs are 0.
Scene::AutoFocusBoundsQuery gSceneAutoFocusBoundsQuery = nullptr;

}  // namespace

Scene::AutoFocusBoundsQuery Scene::SetAutoFocusBoundsQuery(AutoFocusBoundsQuery query) {
    AutoFocusBoundsQuery previous = gSceneAutoFocusBoundsQuery;
    gSceneAutoFocusBoundsQuery = query;
    return previous;
}

void Scene::GetAutoFocusRange(Camera* camera, float* pNear, float* pFar) const {
    *pNear = 0.0f;
    *pFar = 0.0f;
    if (camera == nullptr || gSceneAutoFocusBoundsQuery == nullptr) return;
    const Matrix4& view = camera->GetViewMatrix();
    bool any = false;
    float nearest = 0.0f, farthest = 0.0f;
    for (RenderObjectInterface* object : mAutoFocusObjects) {
        Vector3 corners[8];
        if (object == nullptr || !gSceneAutoFocusBoundsQuery(object, corners)) continue;
        for (const Vector3& corner : corners) {
            // The camera looks down -z of its view space.
            const float depth = -view.TransformPoint(corner).z;
            nearest = any ? std::min(nearest, depth) : depth;
            farthest = any ? std::max(farthest, depth) : depth;
            any = true;
        }
    }
    // With nothing measured, or everything at or behind the camera plane, the outputs keep their
    // zeros. Depths from -2 to 5 with a near clip of 0.1 give 0.1 to 5.
    if (!any || farthest <= 0.0f) return;
    *pNear = std::max(nearest, camera->GetNearClip());
    *pFar = farthest;
}
