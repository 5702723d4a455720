// The light set-up's directional shadows: at technique levels 1 and 2 each shadowed
// directional key light of the frame gets its cascades for the scene's main camera, drawn
// into whole slices of the shadow cache under the frame's "EnvLight Shadows" view, which runs
// before the scene's views once a shadow map is drawn in it (the local lights' maps go there
// too). At level 0 the first shadowed directional key light gets its cascades placed on the
// GPU under the first camera view's light-assignment view (after the view's depth reduction,
// which the placement reads), and the camera views read them through their light groups'
// cascade buffer: the mesh programs have one, so a second light casts no cascades. The key
// light's entry keeps the cascades' record for the light-environment blocks. Level 3 draws
// its cascades with the deferred shadows.
#include <algorithm>

#include "render/lighting/modules/SceneLightingData.h"

#include <new>

#include "core/memory/LinearHeap.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cascade/EnvLightCascadeShadows.h"
#include "render/lighting/cascade/EnvLightCascadesGPU.h"
#include "render/lighting/cluster/LightClusteringGPU.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/lighting/modules/CascadeShadowState.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/packing/LightEnvBlock.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kDepthShadowSamplingCapability = 9;

const char* DirectionalShadowLightName(const EnvironmentLight& light) {
    return light.GetAgent() != nullptr ? light.GetAgent()->GetName().c_str() : light.GetAgentName().AsCString();
}

int32_t FindKeyLightEntry(const FrameLightingData& record, const EnvironmentLight* light) {
    for (int32_t k = 0; k < record.GetKeyLightCount(); ++k)
        if (record.GetKeyLightEntry(k).mpLight == light)
            return k;
    return -1;
}

constexpr int32_t kCascadeBufferParameter = 39;  // sBufferShadowCascades

// The level-0 cascades' frame: the first camera view's light-assignment view, the render frame
// and the scene's shadow settings; false without a camera view.
bool FillGPUCascadeFrame(EnvLightCascadeGPUFrame& frame, FrameLightingData& record, SceneRenderContext& scene,
                         LinearHeap& heap) {
    RenderView* view = record.mViewCount > 0 && record.mpViews != nullptr && record.mpViews[0].mpPass != nullptr
                           ? record.mpViews[0].mpPass->mpView
                           : nullptr;
    RenderFrameGraph* graph = view != nullptr && view->mpScene != nullptr ? view->mpScene->mpGraph : nullptr;
    if (view == nullptr || graph == nullptr)
        return false;
    frame.mpRecord = &record;
    frame.mpHeap = &heap;
    frame.mpFrame = graph->GetRenderFrame();
    frame.mpTargets = record.mpTargets;
    frame.mpLightAssignment = GetLightAssignmentComputeView(*view);
    frame.mpViewer = scene.mpCamera;
    frame.mpObjects = scene.mpEntries;
    frame.mObjectCount = scene.mEntryCount;
    frame.mSceneMin = record.mCasterBounds.mMin;
    frame.mSceneMax = record.mCasterBounds.mMax;
    if (scene.mpScene != nullptr) {
        frame.mMinDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMinDistance;
        frame.mMaxDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMaxDistance;
        frame.mbAutoDepthBounds = scene.mpScene->mRenderSettings.mbLightEnvShadowAutoDepthBounds;
    }
    return frame.mpLightAssignment != nullptr && frame.mpViewer != nullptr;
}

// Every camera view of the record reads the cascades of `buffer`.
void BindGPUCascades(FrameLightingData& record, const GFXPlatformBuffer* buffer) {
    for (int32_t v = 0; v < record.mViewCount; ++v) {
        RenderPass* pass = record.mpViews[v].mpPass;
        K3EffectParameterGroup* group = pass != nullptr && pass->mpView != nullptr ? pass->mpView->mpLightGroup : nullptr;
        if (group != nullptr)
            group->SetResource(kCascadeBufferParameter, const_cast<GFXPlatformBuffer*>(buffer));
    }
}

}  // namespace

void SceneLightingData::SetupDirectionalShadows(FrameLightingData& record, SceneRenderContext& scene,
                                                LinearHeap& heap) {
    const int32_t level = record.GetTechniqueLevel();
    if (level > 2 || record.mShadowCacheTarget < 0 || record.mpTargets == nullptr || record.GetKeyLightCount() == 0)
        return;
    if (level == 0) {
        SetupDirectionalShadowsGPU(record, scene, heap);
        return;
    }
    EnvLightCascadeFrame frame;
    frame.mpRecord = &record;
    frame.mpHeap = &heap;
    frame.mpTargets = record.mpTargets;
    frame.mpViewer = scene.mpCamera;
    frame.mpObjects = scene.mpEntries;
    frame.mObjectCount = scene.mEntryCount;
    frame.mSceneMin = record.mCasterBounds.mMin;
    frame.mSceneMax = record.mCasterBounds.mMax;
    frame.mbSeparateDepth = level == 1 && !RenderDevice::HasCapability(kDepthShadowSamplingCapability);
    if (scene.mpScene != nullptr) {
        const SceneRenderSettings& settings = scene.mpScene->mRenderSettings;
        frame.mMinDistance = settings.mLightEnvShadowMinDistance;
        frame.mMaxDistance = settings.mLightEnvShadowMaxDistance;
        // Without a GPU depth reduction, automatic depth bounds come from the meshes in view.
        if (settings.mbLightEnvShadowAutoDepthBounds && scene.mMeshDepthFar > 0.0f) {
            frame.mMinDistance = std::max(frame.mMinDistance, scene.mMeshDepthNear);
            frame.mMaxDistance = frame.mMaxDistance > 0.0f ? std::min(frame.mMaxDistance, scene.mMeshDepthFar)
                                                           : scene.mMeshDepthFar;
        }
    }
    int32_t views = 0;
    for (const SceneLightingLink* at = mLights[eList_DirectionalKey].mpFirst; at != nullptr; at = at->mpNext) {
        EnvironmentLight* light = GetLight(at);
        const int32_t entry = FindKeyLightEntry(record, light);
        CascadeShadowState* state = entry >= 0 ? light->GetCascadeShadowState() : nullptr;
        if (state == nullptr || record.mObjectCount == 0)
            continue;
        if (frame.mpParent == nullptr && (frame.mpParent = OpenShadowView(record, scene)) == nullptr)
            return;
        auto* shadows = heap.New<EnvLightShadowData>();
        if (shadows == nullptr)
            return;
        FrameLightingData::KeyLight& key = record.GetKeyLightEntry(entry);
        const EnvLightCascadeResult result = RenderEnvLightCascades(frame, key.mParameters, key.mDirection, *state,
                                                                    *shadows, DirectionalShadowLightName(*light));
        if (result.mbShadowed)
            key.mpShadowData = shadows;
        views += result.mViews;
    }
    if (views > 0)
        ShowShadowView(record);
}

RenderView* SceneLightingData::OpenShadowView(FrameLightingData& record, SceneRenderContext& scene) {
    if (record.mpShadowView != nullptr)
        return record.mpShadowView;
    RenderScene* sceneView = scene.mpMainView != nullptr ? scene.mpMainView->mpScene : nullptr;
    if (sceneView == nullptr || scene.mpCamera == nullptr)
        return nullptr;
    RenderViewParams params;
    params.mpCamera = scene.mpCamera;
    params.mViewType = 1;
    record.mpShadowView = sceneView->CreateView(params);
    if (record.mpShadowView != nullptr)
        record.mpShadowView->SetName("EnvLight Shadows");
    return record.mpShadowView;
}

void SceneLightingData::ShowShadowView(FrameLightingData& record) {
    RenderView* view = record.mpShadowView;
    if (view == nullptr || record.mbShadowViewShown || view->mpScene == nullptr || view->mpScene->mpGraph == nullptr)
        return;
    view->mpScene->mpGraph->PrependView(view);
    record.mbShadowViewShown = true;
}

void SceneLightingData::SetupDirectionalShadowsGPU(FrameLightingData& record, SceneRenderContext& scene,
                                                   LinearHeap& heap) {
    if (record.mObjectCount == 0)
        return;
    EnvLightCascadeGPUFrame frame;
    bool framed = false;
    for (const SceneLightingLink* at = mLights[eList_DirectionalKey].mpFirst; at != nullptr; at = at->mpNext) {
        EnvironmentLight* light = GetLight(at);
        const int32_t entry = FindKeyLightEntry(record, light);
        CascadeShadowState* state = entry >= 0 ? light->GetCascadeShadowState() : nullptr;
        if (state == nullptr)
            continue;
        if (!framed && !(framed = FillGPUCascadeFrame(frame, record, scene, heap)))
            return;
        auto* shadows = heap.New<EnvLightShadowData>();
        if (shadows == nullptr)
            return;
        FrameLightingData::KeyLight& key = record.GetKeyLightEntry(entry);
        const EnvLightCascadeGPUResult result = RenderEnvLightCascadesGPU(frame, key.mParameters, key.mDirection, *state,
                                                                          *shadows, DirectionalShadowLightName(*light));
        // Only a light whose every cascade is converted is read (its regions hold nothing else).
        if (result.mbShadowed && result.mpCascadeBuffer != nullptr && result.mConversions == result.mCascades) {
            key.mpShadowData = shadows;
            BindGPUCascades(record, result.mpCascadeBuffer);
            return;  // the views hold one light's cascades
        }
    }
}
