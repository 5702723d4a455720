// The light set-up's deferred shadows at the lowest technique level: on a view with a G-buffer
// pass (its depth, group stencil and linear depth written), the shadowed directional key
// lights' cascades and the deferred local lights write their shadow factors into the
// light-shadow target in a "Deferred Shadows" view just before the first lit pass
// ("Main_Shadows"); the groups' parameter sets then bind that target for the lit mesh programs.
#include "render/lighting/modules/SceneLightingData.h"

#include <cstring>

#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/deferred/DeferredLocalLights.h"
#include "render/lighting/deferred/DeferredShadowCascades.h"
#include "scene/world/Scene.h"

namespace {

// The view the deferred shadows draw in: a sub-view of the scene's main view just before its
// first lit pass; null on a view without one (no G-buffer to read).
RenderView* OpenDeferredShadowView(RenderView& main) {
    for (RenderViewItem* item = main.mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind != 0 || std::strcmp(static_cast<const RenderPass*>(item)->GetName(), "Main_Shadows") != 0)
            continue;
        static constexpr uint8_t kDeferredShadowFlags[3] = {1, 1, 0};  // push, pop at end
        RenderView* view = main.CreateSubViewLikeBefore(kDeferredShadowFlags, item);
        if (view != nullptr)
            view->SetName("Deferred Shadows");
        return view;
    }
    return nullptr;
}

}  // namespace

void SceneLightingData::SetupDeferredShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap) {
    record.mLightShadowTarget = -1;
    if (record.GetTechniqueLevel() != 3 || record.mpTargets == nullptr || scene.mpMainView == nullptr ||
        scene.mpCamera == nullptr)
        return;
    bool wanted = record.mShadowRequestHead >= 0;
    for (int32_t k = 0; k < record.GetKeyLightCount() && !wanted; ++k)
        wanted = record.GetKeyLightEntry(k).mParameters.mShadowType != 0;
    RenderView* view = wanted ? OpenDeferredShadowView(*scene.mpMainView) : nullptr;
    if (view == nullptr)
        return;
    DeferredShadowCascadeInput input;
    input.mpRecord = &record;
    input.mpHeap = &heap;
    input.mpFrame = scene.GetMainViewFrame();
    input.mpTargets = record.mpTargets;
    input.mpView = view;
    input.mpViewer = scene.mpCamera;
    input.mpObjects = scene.mpEntries;
    input.mObjectCount = scene.mEntryCount;
    input.mSceneMin = record.mCasterBounds.mMin;
    input.mSceneMax = record.mCasterBounds.mMax;
    if (scene.mpScene != nullptr) {
        input.mMinDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMinDistance;
        input.mMaxDistance = scene.mpScene->mRenderSettings.mLightEnvShadowMaxDistance;
    }
    int32_t cascades = 0;
    for (int32_t k = 0; k < record.GetKeyLightCount(); ++k) {
        const FrameLightingData::KeyLight& key = record.GetKeyLightEntry(k);
        const DeferredShadowCascadeResult result =
            ApplyDeferredShadowCascades(input, key.mParameters, key.mDirection, key.mpName);
        cascades += result.mCascades;
        input.mbClearTarget = cascades == 0;  // only the first light's first pass clears
        input.mFirstSortKey = result.mNextSortKey;
    }
    const DeferredLocalLightResult local = ApplyDeferredLights(input, cascades == 0);
    if (cascades == 0 && local.mLights == 0)
        return;
    record.mLightShadowTarget = kEnvLightShadowsTarget;
    // Read by the view's lit passes after the shadows' own: kept until the view ends, not
    // given back to the pool once its last writer is done.
    scene.mpMainView->AddReleaseTarget(*record.mpTargets, kEnvLightShadowsTarget);
}
