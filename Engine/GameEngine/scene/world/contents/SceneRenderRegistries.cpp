// The scene's render registries: its mesh set and the depths its meshes span in front of a
// camera, the per-agent and per-light render entries and the render parameter buffer.
#include <algorithm>

#include "core/math/shapes/Sphere.h"
#include "core/math/transforms/Matrix4.h"
#include "core/math/vectors/Vector4.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// This hook and the next are shared by every Scene in the process, so replacing one changes the
// behaviour of all of them.
Scene::MeshSphereQuery gSceneMeshSphereQuery = nullptr;
Scene::RenderParameterBufferHooks gRenderParameterBufferHooks;

}  // namespace

void Scene::SetMeshRegistered(RenderObject_Mesh* mesh, bool registered) {
    if (mesh == nullptr)
        return;
    if (registered)
        mMeshes.insert(mesh);
    else
        mMeshes.erase(mesh);
}

// Answers the query it replaces, so a caller can install its own for a while and then put the old
// one back.
Scene::MeshSphereQuery Scene::SetMeshSphereQuery(MeshSphereQuery query) {
    MeshSphereQuery previous = gSceneMeshSphereQuery;
    gSceneMeshSphereQuery = query;
    return previous;
}

// The range starts inverted, near at the far clip and far at -1, so with a positive far clip, near
// above far means that no mesh counted. A sphere of radius 2 centred 10 units ahead alone gives 8
// to 12. Near is not clamped at zero: the same sphere 1 unit ahead gives -1.
void Scene::ComputeMeshDepthRange(Camera* camera, float* pOutNear, float* pOutFar) {
    *pOutNear = camera != nullptr ? camera->GetFarClip() : 0.0f;
    *pOutFar = -1.0f;
    if (camera == nullptr || gSceneMeshSphereQuery == nullptr)
        return;
    const Vector4* planes = camera->GetFrustumPlanes();
    const Matrix4& view = camera->GetViewMatrix();
    for (RenderObject_Mesh* mesh : mMeshes) {
        Sphere sphere;
        if (!gSceneMeshSphereQuery(mesh, &sphere))
            continue;
        const Vector3& c = sphere.mCenter;
        bool outside = false;
        // The frustum planes face inwards and need unit normals for this distance to compare with
        // the radius. With radius 2, a centre at -3 from a plane drops the mesh, while one at -1
        // still reaches inside and counts.
        for (int32_t i = 0; i < Camera::eFrustumPlaneCount && !outside; ++i)
            outside = planes[i].x * c.x + planes[i].y * c.y + planes[i].z * c.z + planes[i].w < -sphere.mRadius;
        if (outside)
            continue;
        // The camera looks down -z of its view space.
        const float depth = -view.TransformPoint(c).z;
        *pOutNear = std::min(*pOutNear, depth - sphere.mRadius);
        *pOutFar = std::max(*pOutFar, depth + sphere.mRadius);
    }
}

void Scene::AddRenderEntry(SceneRenderEntry* entry) {
    // The entry carries its own link and listed flag, so it can stand in one such list at a time;
    // adding it again does nothing.
    if (entry != nullptr && !entry->mbListed)
        mRenderEntries.Append(entry);
}

void Scene::RemoveRenderEntry(SceneRenderEntry* entry) {
    // The flag does not tell which scene lists the entry, so remove it from the scene it was added
    // to.
    if (entry != nullptr && entry->mbListed)
        mRenderEntries.Unlink(entry);
}

int32_t Scene::CountVisibleRenderEntries() const {
    int32_t count = 0;
    for (const SceneRenderEntry* e = mRenderEntries.mpFirst; e != nullptr; e = e->mpNext)
        if (e->mpAgent != nullptr && !e->mpAgent->IsHidden())
            ++count;
    return count;
}

void Scene::AddLightEntry(SceneLightEntry* entry) {
    if (entry != nullptr && !entry->mbListed)
        mLightEntries.Append(entry);
}

void Scene::RemoveLightEntry(SceneLightEntry* entry) {
    if (entry != nullptr && entry->mbListed)
        mLightEntries.Unlink(entry);
}

void Scene::InstallRenderParameterBufferHooks(const RenderParameterBufferHooks& hooks) {
    gRenderParameterBufferHooks = hooks;
}

// The buffer is created on the first request and kept, but filled again on every call, so its
// contents follow the latest context. Without a create hook the answer stays null.
void* Scene::GetRenderParameterBuffer(void* renderContext) {
    const RenderParameterBufferHooks& hooks = gRenderParameterBufferHooks;
    if (mpRenderParameterBuffer == nullptr && hooks.mpCreate != nullptr)
        mpRenderParameterBuffer = hooks.mpCreate(kRenderParameterElementSize, 1);
    if (mpRenderParameterBuffer != nullptr && hooks.mpFill != nullptr)
        hooks.mpFill(mpRenderParameterBuffer, renderContext, *this);
    return mpRenderParameterBuffer;
}

void Scene::ReleaseRenderParameterBuffer() {
    // The buffer goes to the release hook installed now, which must therefore suit the create hook
    // that made it.
    if (mpRenderParameterBuffer != nullptr && gRenderParameterBufferHooks.mpRelease != nullptr)
        gRenderParameterBufferHooks.mpRelease(mpRenderParameterBuffer);
    mpRenderParameterBuffer = nullptr;
}
