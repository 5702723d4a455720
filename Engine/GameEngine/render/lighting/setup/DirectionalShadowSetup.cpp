// The light set-up's directional shadows: at technique levels 1 and 2 each shadowed
// directional key light of the frame gets its cascades for the scene's main camera, drawn
// into whole slices of the shadow cache under the frame's "EnvLight Shadows" view, which runs
// before the scene's views once a shadow map is drawn in it (the local lights' maps go there
// too). The key light's entry keeps the cascades' record for the light-environment
// blocks. Levels 0 (GPU-placed cascades) and 3 (deferred cascades) are not drawn here.
#include "render/lighting/modules/SceneLightingData.h"

#include <new>

#include "core/memory/LinearHeap.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/cascade/EnvLightCascadeShadows.h"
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

}  // namespace

void SceneLightingData::SetupDirectionalShadows(FrameLightingData& record, SceneRenderContext& scene,
                                                LinearHeap& heap) {
    const int32_t level = record.GetTechniqueLevel();
    if ((level != 1 && level != 2) || record.mShadowCacheTarget < 0 || record.mpTargets == nullptr ||
        record.GetKeyLightCount() == 0)
        return;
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
        frame.mMinDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMinDistance;
        frame.mMaxDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMaxDistance;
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
