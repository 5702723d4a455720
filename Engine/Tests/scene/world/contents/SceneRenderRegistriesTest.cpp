// The scene's render registries: the mesh set and its depth range in front of a camera, the
// render and light entries, and the light entries' frame reset.
#include <gtest/gtest.h>

#include <map>

#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Matrix4.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace scene_render_registries_test {

// The spheres the test's query answers, by mesh; meshes not listed have no bounds.
std::map<RenderObject_Mesh*, Sphere> gSpheres;

bool SphereOf(RenderObject_Mesh* mesh, Sphere* pOut) {
    auto found = gSpheres.find(mesh);
    if (found == gSpheres.end()) return false;
    *pOut = found->second;
    return true;
}

RenderObject_Mesh* Mesh(intptr_t id) { return reinterpret_cast<RenderObject_Mesh*>(id * 16); }

// A camera at the origin looking along +z (its view space looks down -z): 90 degrees across, square, clips 1 and 100.
void SetUpCamera(Camera& camera) {
    camera.SetHFOV(90.0f);
    camera.SetAspectRatio(1.0f);
    camera.SetNearClip(1.0f);
    camera.SetFarClip(100.0f);
    camera.SetWorldMatrix(Matrix4());
}

TEST(SceneRenderRegistries, MeshDepthRangeOfTheMeshesInView) {
    Scene::MeshSphereQuery previous = Scene::SetMeshSphereQuery(&SphereOf);
    Camera camera;
    SetUpCamera(camera);
    Scene scene("harbour", 0);
    float nearDepth = 0.0f, farDepth = 0.0f;
    // No mesh: near at the far clip, far at -1.
    scene.ComputeMeshDepthRange(&camera, &nearDepth, &farDepth);
    EXPECT_FLOAT_EQ(nearDepth, 100.0f);
    EXPECT_FLOAT_EQ(farDepth, -1.0f);

    gSpheres = {{Mesh(1), Sphere{Vector3(0.0f, 0.0f, 10.0f), 2.0f}},
                {Mesh(2), Sphere{Vector3(0.0f, 0.0f, 40.0f), 5.0f}},
                {Mesh(3), Sphere{Vector3(0.0f, 0.0f, -20.0f), 1.0f}},    // behind the camera
                {Mesh(4), Sphere{Vector3(200.0f, 0.0f, 30.0f), 1.0f}},  // far to the right
                {Mesh(5), Sphere{Vector3(0.0f, 0.0f, 101.5f), 2.0f}}};  // straddles the far plane
    for (intptr_t id = 1; id <= 6; ++id) scene.SetMeshRegistered(Mesh(id), true);  // 6 has no bounds
    scene.SetMeshRegistered(Mesh(1), true);  // twice: still one entry
    EXPECT_EQ(scene.GetMeshes().size(), 6u);
    scene.ComputeMeshDepthRange(&camera, &nearDepth, &farDepth);
    EXPECT_NEAR(nearDepth, 8.0f, 1e-4f);
    EXPECT_NEAR(farDepth, 103.5f, 1e-4f);

    scene.SetMeshRegistered(Mesh(5), false);
    scene.SetMeshRegistered(Mesh(1), false);
    scene.SetMeshRegistered(Mesh(7), false);  // never registered: nothing
    EXPECT_EQ(scene.GetMeshes().size(), 4u);
    scene.ComputeMeshDepthRange(&camera, &nearDepth, &farDepth);
    EXPECT_NEAR(nearDepth, 35.0f, 1e-4f);
    EXPECT_NEAR(farDepth, 45.0f, 1e-4f);

    // Without a camera: (0, -1).
    scene.ComputeMeshDepthRange(nullptr, &nearDepth, &farDepth);
    EXPECT_FLOAT_EQ(nearDepth, 0.0f);
    EXPECT_FLOAT_EQ(farDepth, -1.0f);
    // A scene taken out of the game forgets its meshes.
    scene.Remove();
    EXPECT_TRUE(scene.GetMeshes().empty());
    gSpheres.clear();
    Scene::SetMeshSphereQuery(previous);
}

}  // namespace scene_render_registries_test
