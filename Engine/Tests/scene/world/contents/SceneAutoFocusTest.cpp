// The automatic focus range: the depths the auto-focus objects' world bounds span in front of
// the camera, the near depth no closer than its near clip; nothing behind it, nothing without
// a bounds query or a camera.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/math/shapes/BoundingBox.h"
#include "core/math/transforms/Matrix4.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace scene_auto_focus_test {

// The boxes the test's query answers, by object; objects not listed have no bounds.
std::map<RenderObjectInterface*, BoundingBox> gBoxes;

bool BoxOf(RenderObjectInterface* object, Vector3 (&pCorners)[8]) {
    auto found = gBoxes.find(object);
    if (found == gBoxes.end()) return false;
    found->second.GetCorners(pCorners);
    return true;
}

RenderObjectInterface* Object(intptr_t id) { return reinterpret_cast<RenderObjectInterface*>(id * 16); }

BoundingBox Box(float nearZ, float farZ) {
    BoundingBox box;
    box.mMin = Vector3(-1.0f, -1.0f, farZ);
    box.mMax = Vector3(1.0f, 1.0f, nearZ);
    return box;
}

TEST(SceneAutoFocus, TheRangeOfTheObjectsInFrontOfTheCamera) {
    Camera camera;
    camera.SetNearClip(0.5f);
    camera.SetViewMatrix(Matrix4());  // at the origin, looking down -z
    struct Case {
        const char* mpWhat;
        std::vector<BoundingBox> mBoxes;
        bool mbUnknownObject;  // one more object the query has no bounds for
        float mNear, mFar;
    };
    const Case cases[] = {
        {"none", {}, false, 0.0f, 0.0f},
        {"one box", {Box(-2.0f, -4.0f)}, false, 2.0f, 4.0f},
        {"two boxes", {Box(-2.0f, -4.0f), Box(-8.0f, -10.0f)}, true, 2.0f, 10.0f},
        {"around the camera", {Box(1.0f, -3.0f)}, false, 0.5f, 3.0f},
        {"behind the camera", {Box(2.0f, 1.0f)}, false, 0.0f, 0.0f},
    };
    const Scene::AutoFocusBoundsQuery previous = Scene::SetAutoFocusBoundsQuery(&BoxOf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        Scene scene("harbour");
        gBoxes.clear();
        for (size_t i = 0; i < c.mBoxes.size(); ++i) {
            gBoxes[Object(intptr_t(i) + 1)] = c.mBoxes[i];
            scene.SetAutoFocusObject(Object(intptr_t(i) + 1), true);
        }
        if (c.mbUnknownObject) scene.SetAutoFocusObject(Object(99), true);
        float nearDepth = -1.0f, farDepth = -1.0f;
        scene.GetAutoFocusRange(&camera, &nearDepth, &farDepth);
        EXPECT_FLOAT_EQ(nearDepth, c.mNear);
        EXPECT_FLOAT_EQ(farDepth, c.mFar);
        // An object taken out of the set no longer counts.
        for (size_t i = 0; i < c.mBoxes.size(); ++i) scene.SetAutoFocusObject(Object(intptr_t(i) + 1), false);
        scene.SetAutoFocusObject(Object(99), false);
        scene.GetAutoFocusRange(&camera, &nearDepth, &farDepth);
        EXPECT_EQ(farDepth, 0.0f);
    }
    Scene scene("cove");
    gBoxes[Object(1)] = Box(-2.0f, -4.0f);
    scene.SetAutoFocusObject(Object(1), true);
    float nearDepth = -1.0f, farDepth = -1.0f;
    scene.GetAutoFocusRange(nullptr, &nearDepth, &farDepth);
    EXPECT_EQ(farDepth, 0.0f);  // no camera
    Scene::SetAutoFocusBoundsQuery(nullptr);
    scene.GetAutoFocusRange(&camera, &nearDepth, &farDepth);
    EXPECT_EQ(farDepth, 0.0f);  // no query
    scene.SetAutoFocusObject(Object(1), false);
    Scene::SetAutoFocusBoundsQuery(previous);
    gBoxes.clear();
}

}  // namespace scene_auto_focus_test
