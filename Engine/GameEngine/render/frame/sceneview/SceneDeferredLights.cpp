#include "render/frame/sceneview/SceneDeferredLights.h"

#include <algorithm>
#include <vector>

#include "core/console/ConsoleBase.h"
#include "core/jobs/JobScheduler.h"
#include "core/math/shapes/BoundingBox.h"
#include "core/memory/LinearHeap.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/lighting/deferred/DeferredLightDraws.h"
#include "render/lighting/deferred/DeferredLightRender.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/target/FrameRenderTargets.h"
#include "render/lighting/shadow/ShadowScheduling.h"
#include "render/material/K3MaterialInstance.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/world/Scene.h"

namespace {

// No key sets a mesh's own cast-shadows setting: a mesh also casts when one of its materials
// does ("Material - Shadow Cast Enable"), as only those draw into shadow maps.
bool MeshCastsShadows(const RenderObject_Mesh& mesh) {
    if (mesh.mbCastShadows) return true;
    for (const auto& material : mesh.mMaterials)
        if (material != nullptr && (material->mFlags & K3MaterialInstance::eCastsShadows) != 0) return true;
    return false;
}

// The shadows' view of a mesh entry: its world box, the sphere round it and its flags.
bool MeshShadowObject(SceneRenderObjectEntry& entry, ShadowSceneObject& out) {
    BoundingBox moved;
    if (!GetMeshWorldBox(entry.mpObject, moved)) return false;
    const RenderObject_Mesh* mesh = entry.mpObject->AsMesh();
    moved.GetCorners(out.mBoxCorners);
    out.mBoxCentre = (moved.mMin + moved.mMax) * 0.5f;
    out.mSphereCentre = out.mBoxCentre;
    out.mSphereRadius = (moved.mMax - moved.mMin).Length() * 0.5f;
    out.mbCastsShadows = MeshCastsShadows(*mesh);
    out.mbReceivesShadows = mesh->mbReceiveShadowsNew;
    out.mpViews = &entry.mViews;
    return true;
}

int32_t sLastShadowEntryCount = 0;
FrameRenderTargets* spEnvironmentShadowUses = nullptr;

// The fixed target "eRenderTargetID_Occlusion" the lights draw into in occlusion mode and the
// occlusion filter reads.
constexpr int32_t kSceneOcclusionTarget = 10;

// Levels 0 and 3 draw the lights into the occlusion target.
bool IsOcclusionMode(const SceneFrameSettings& settings) { return settings.mbFullPath; }

bool IsEnvironmentShadowLight(const LightInstance* light) {
    return light != nullptr && light->IsActiveShadowLight() &&
           (light->mLightType == LightType::eLightType_DirectionalShadows ||
            light->mLightType == LightType::eLightType_DirectionalSceneShadows);
}

// On the full path the occlusion filter reads what the lights write, and it runs between the
// G-buffer and the lit passes: the lights' passes go into a view of their own just before the
// filter's pass (the first that draws into the occlusion target), not after the lit passes.
// Null when the view has no such pass.
RenderView* OpenOcclusionLightsView(RenderView& main) {
    for (RenderViewItem* item = main.mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind != 0) continue;
        if (static_cast<const RenderPass*>(item)->mParams.mTargets.mColor[0].mID != kSceneOcclusionTarget) continue;
        static constexpr uint8_t kNestedLights[3] = {1, 1, 0};
        RenderView* view = main.CreateSubViewLikeBefore(kNestedLights, item);
        if (view != nullptr) view->SetName("Environment Light Shadows");
        return view;
    }
    return nullptr;
}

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

int32_t GetLastSceneShadowEntryCount() { return sLastShadowEntryCount; }

namespace {

DeferredLightFrame* ScheduleSceneShadowEntries(SceneRenderContext& context, const SceneFrameSettings& settings,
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
    RenderView* lightsView = occlusion ? OpenOcclusionLightsView(*context.mpMainView) : nullptr;
    if (lightsView != nullptr) lightFrame->mpView = lightsView;
    AddDeferredLightPasses(*frame.mpUses, *lightFrame, 0, occlusion);
    lightFrame->mpView = context.mpMainView;  // the coloured lights use the main view's lit pass
    AddDeferredLightPasses(*frame.mpUses, *lightFrame, 1, occlusion);
    if (lightsView != nullptr) lightFrame->mpView = lightsView;  // the apply draws' view
    return lightFrame;
}

// Says when the number of entries changes (a shadow light turned on or off, a caster more or
// fewer), so that a run's console shows what was scheduled without a line per frame.
void RecordShadowEntryCount(int32_t count) {
    if (count != sLastShadowEntryCount)
        ConsolePrintf("Shadows: %d shadow entries scheduled for the first scene\n", count);
    sLastShadowEntryCount = count;
}

}  // namespace

DeferredLightFrame* ScheduleSceneLightShadows(SceneRenderContext& context, const SceneFrameSettings& settings,
                                              const SceneViewFrame& frame) {
    DeferredLightFrame* scheduled = ScheduleSceneShadowEntries(context, settings, frame);
    RecordShadowEntryCount(scheduled != nullptr ? scheduled->mShadowEntries.mCount + scheduled->mColorEntries.mCount : 0);
    return scheduled;
}

void SetEnvironmentShadowFrame(FrameRenderTargets* uses) { spEnvironmentShadowUses = uses; }

bool SetupSceneEnvironmentShadows(SceneRenderContext& context, RenderView* camera) {
    if (camera == nullptr || context.mpScene == nullptr || spEnvironmentShadowUses == nullptr ||
        !RenderFeatures::ShadowsEnabled())
        return false;
    const std::vector<LightInstance*>& lights = context.mpScene->GetLights();
    if (std::none_of(lights.begin(), lights.end(), IsEnvironmentShadowLight)) return false;
    // Only the full path (levels 0 and 3) draws the lights into the occlusion target.
    const int32_t level = RenderFeatures::GetTechniqueLevel();
    if (level == 0 || level == 3) spEnvironmentShadowUses->AddUse(kSceneOcclusionTarget);
    return true;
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
    // The groups' layer codes, as the meshes of the groups wrote them (five bits: a code that
    // needs more is none, as the light selection gives it).
    context.mpScene->HasShadowLayers();
    auto* codes = static_cast<uint32_t*>(
        frame.mpFrameHeap->Alloc(int32_t(sizeof(uint32_t)) * std::max(input.mGroupCount, 1), alignof(uint32_t)));
    for (int32_t i = 0; codes != nullptr && i < input.mGroupCount; ++i)
        codes[i] = groups[size_t(i)]->GetShadowLayerCode() > 0x1Fu ? 0u : groups[size_t(i)]->GetShadowLayerCode();
    input.mpGroupCodes = codes;
    input.mStencilGroups = std::min(context.mpScene->GetShadowLayerOneHotCount(), 5);
    // Meshes write their groups' codes into the stencil in the depth pre-pass only.
    input.mbGroupStencilWritten = context.mpMainView->GetPass(0) != nullptr;
    input.mTechniqueLevel = settings.mTechniqueLevel;
    input.mbOcclusionMode = IsOcclusionMode(settings);
    input.mbLinearDepthFeature = RenderFeatures::IsEnabled(eRenderFeature_ShadowLinearDepth);
    return DrawDeferredLights(input, lights);
}

