#include "render/frame/sceneview/SceneDeferredLights.h"

#include <vector>

#include "core/jobs/JobScheduler.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/lighting/shadow/DeferredLightDraws.h"
#include "render/lighting/shadow/DeferredLightRender.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Scene.h"

namespace {

// The shadows' view of a mesh entry: its world box, the sphere round it and its flags.
bool MeshShadowObject(SceneRenderObjectEntry& entry, ShadowSceneObject& out) {
    BoundingBox moved;
    if (!GetMeshWorldBox(entry.mpObject, moved)) return false;
    const RenderObject_Mesh* mesh = entry.mpObject->AsMesh();
    moved.GetCorners(out.mBoxCorners);
    out.mBoxCentre = (moved.mMin + moved.mMax) * 0.5f;
    out.mSphereCentre = out.mBoxCentre;
    out.mSphereRadius = (moved.mMax - moved.mMin).Length() * 0.5f;
    out.mbCastsShadows = mesh->mbCastShadows;
    out.mbReceivesShadows = mesh->mbReceiveShadowsNew;
    out.mpViews = &entry.mViews;
    return true;
}

// Levels 0 and 3 draw the lights into the occlusion target.
bool IsOcclusionMode(const SceneFrameSettings& settings) { return settings.mbFullPath; }

}  // namespace

bool GetMeshWorldBox(RenderObjectInterface* object, BoundingBox& out) {
    RenderObject_Mesh* mesh = object != nullptr ? object->AsMesh() : nullptr;
    if (mesh == nullptr) return false;
    const Vector3 scale = mesh->mAxisScale * mesh->mObjectScale;
    const Vector3& low = mesh->mBoundingBox.mMin;
    const Vector3& high = mesh->mBoundingBox.mMax;
    BoundingBox box;  // a negative scale swaps the sides: both corners are added
    box.SetEmpty();
    box.AddPoint(Vector3(low.x * scale.x, low.y * scale.y, low.z * scale.z));
    box.AddPoint(Vector3(high.x * scale.x, high.y * scale.y, high.z * scale.z));
    box.MoveByTransform(mesh->mWorldTransform, out);
    return true;
}

DeferredLightFrame* ScheduleSceneLightShadows(SceneRenderContext& context, const SceneFrameSettings& settings,
                                              const SceneViewFrame& frame) {
    if (context.mpScene == nullptr || context.mpMainView == nullptr || context.mpCamera == nullptr) return nullptr;
    const std::vector<LightInstance*>& lights = context.mpScene->GetLights();
    if (lights.empty()) return nullptr;
    ShadowScheduleInput input;
    if (!ReadShadowFeatures(input)) return nullptr;
    input.mTechniqueLevel = settings.mTechniqueLevel;
    LinearHeap& heap = *frame.mpFrameHeap;
    auto* objects = static_cast<ShadowSceneObject*>(
        heap.Alloc(int32_t(sizeof(ShadowSceneObject)) * (context.mEntryCount + 1), alignof(ShadowSceneObject)));
    auto* lightFrame = heap.New<DeferredLightFrame>();
    if (objects == nullptr || lightFrame == nullptr) return nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < context.mEntryCount; ++i) {
        ShadowSceneObject* object = new (objects + count) ShadowSceneObject();
        if (MeshShadowObject(context.mpEntries[i], *object)) ++count;
    }
    lightFrame->mCounter.Init();
    input.mpHeap = &heap;
    input.mpCamera = context.mpCamera;
    input.mpSceneView = context.mpSceneView;
    input.mpView = context.mpMainView;
    input.mpTargets = frame.mpUses;
    input.mpScheduler = JobScheduler::Get();
    input.mpObjects = objects;
    input.mObjectCount = count;
    input.mpLights = lights.data();
    input.mLightCount = int32_t(lights.size());
    input.mFrameNumber = frame.mpGraph->GetFrameNumber();
    if (!ScheduleLightShadows(input, *lightFrame)) return nullptr;
    const bool occlusion = IsOcclusionMode(settings);
    AddDeferredLightPasses(*frame.mpUses, *lightFrame, 0, occlusion);
    AddDeferredLightPasses(*frame.mpUses, *lightFrame, 1, occlusion);
    return lightFrame;
}

int32_t DrawSceneDeferredLights(SceneRenderContext& context, const SceneFrameSettings& settings,
                                const SceneViewFrame& frame, DeferredLightFrame& lights) {
    const std::vector<LightGroup*>& groups = context.mpScene->GetLightGroups();
    DeferredLightDrawInput input;
    input.mpTargets = frame.mpUses;
    input.mpFrame = frame.mpGraph->GetRenderFrame();
    input.mpCamera = context.mpCamera;
    input.mGroupCount = int32_t(groups.size());
    input.mpIsInGroup = &IsLightInGroupArray;
    input.mpGroupContext = groups.data();
    input.mStencilGroups = context.mpScene->GetShadowLayerOneHotCount();
    input.mTechniqueLevel = settings.mTechniqueLevel;
    input.mbOcclusionMode = IsOcclusionMode(settings);
    input.mbLinearDepthFeature = settings.mbLinearDepth;
    return DrawDeferredLights(input, lights);
}
