// The light set-up's deferred shadows at the lowest technique level: on every lit view of the
// scene (its camera view, and each viewport's inset with a camera of its own) that has a G-buffer
// pass (its depth, group stencil and linear depth written), the shadowed directional key lights'
// cascades and the deferred local lights write their shadow factors, seen by that view's camera,
// into the light-shadow target in a "Deferred Shadows" view just before the view's first lit pass
// (its shadowed main pass); the groups' parameter sets then bind that target for the lit mesh
// programs.
// The views run one after another, so each view's lit passes read what its own "Deferred
// Shadows" view wrote there, never another view's picture at their pixel positions.
#include "render/lighting/modules/SceneLightingData.h"

#include <cstdio>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/deferred/DeferredLocalLights.h"
#include "render/lighting/deferred/DeferredShadowCascades.h"
#include "scene/world/Scene.h"

namespace {

// A lit main pass: the shadowed one or the one after it (the opaque meshes' list), found by
// the slot the scene view gives it; its name differs between views ("Main_Shadows" in a camera
// view, `Scene "Main_Shadows"` in the scene view's full view).
bool IsDeferredLitSlot(int32_t slot) { return slot == eScenePass_MainShadows || slot == eScenePass_MainPostShadows; }

// The view's first lit pass when a G-buffer pass comes before it; null otherwise: a view
// without one (a plain camera view's main passes) has no depth, group stencil or linear depth
// of its own for the shadows to read.
RenderPass* FindDeferredLitPass(RenderView& view) {
    bool gbuffer = false;
    for (RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext) {
        if (item->mItemKind != 0)
            continue;
        auto* pass = static_cast<RenderPass*>(item);
        if (gbuffer && IsDeferredLitSlot(pass->mParams.mSlot))
            return pass;
        gbuffer = gbuffer || pass->mParams.mSlot == eScenePass_GBuffer;
    }
    return nullptr;
}

// The view the deferred shadows draw in: a sub-view of `view` just before its first lit pass
// `lit`.
RenderView* OpenDeferredShadowView(RenderView& view, RenderPass* lit) {
    static constexpr uint8_t kDeferredShadowFlags[3] = {1, 1, 0};  // push, pop at end
    RenderView* shadows = view.CreateSubViewLikeBefore(kDeferredShadowFlags, lit);
    if (shadows != nullptr)
        shadows->SetName("Deferred Shadows");
    return shadows;
}

// The scene's lit views: its main view first, then every other camera view of the scene with a
// lit pass (a viewport's inset), at most `capacity`. Collected before any view is opened, since
// opening adds views to the scene.
int32_t CollectDeferredLitViews(RenderView& main, RenderView** pOut, int32_t capacity) {
    int32_t count = 0;
    pOut[count++] = &main;
    for (RenderView* view = main.mpScene != nullptr ? main.mpScene->mpFirstView : nullptr;
         view != nullptr && count < capacity; view = view->mpSceneNext)
        if (view != &main && view->mParams.mViewType == 0 && view->mParams.mpCamera != nullptr &&
            FindDeferredLitPass(*view) != nullptr)
            pOut[count++] = view;
    return count;
}

// One lit view's deferred shadows, seen by `viewer`: true when anything was drawn. The view
// keeps the light-shadow target until it ends: its lit passes read it after the shadows' own
// passes, so it must not go back to the pool once its last writer is done.
bool SetupViewDeferredShadows(FrameLightingData& record, SceneRenderContext& scene, LinearHeap& heap, RenderView& lit,
                              Camera& viewer, int32_t* pCascades, int32_t* pLocalLights) {
    RenderPass* litPass = FindDeferredLitPass(lit);
    RenderView* view = litPass != nullptr ? OpenDeferredShadowView(lit, litPass) : nullptr;
    if (view == nullptr)
        return false;
    DeferredShadowCascadeInput input;
    input.mpRecord = &record;
    input.mpHeap = &heap;
    if (lit.mpScene != nullptr && lit.mpScene->mpGraph != nullptr)
        input.mpFrame = lit.mpScene->mpGraph->GetRenderFrame();
    input.mpTargets = record.mpTargets;
    input.mpView = view;
    input.mpViewer = &viewer;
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
        return false;
    *pCascades += cascades;
    *pLocalLights += local.mLights;
    lit.AddReleaseTarget(*record.mpTargets, kEnvLightShadowsTarget);
    return true;
}

// Says on the console what the deferred shadows drew, once when they start and again when that
// changes, so a run's log shows the lowest level's shadows were applied.
void ReportDeferredShadows(const SceneRenderContext& scene, uint32_t frame, int32_t views, int32_t cascades,
                           int32_t localLights) {
    char line[192];
    std::snprintf(line, sizeof line, "Render: deferred shadows of '%s' in %d view%s: %d cascade%s, %d local light%s\n",
                  scene.mpScene != nullptr ? scene.mpScene->mName.c_str() : "", views, views == 1 ? "" : "s", cascades,
                  cascades == 1 ? "" : "s", localLights, localLights == 1 ? "" : "s");
    static char last[192] = "";
    static uint32_t lastFrame = 0;
    const bool same = frame == lastFrame + 1 && std::strcmp(line, last) == 0;
    lastFrame = frame;
    if (same)
        return;
    std::memcpy(last, line, sizeof last);
    ConsolePrintf("%s", line);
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
    if (!wanted)
        return;
    constexpr int32_t kMaxLitViews = 16;
    RenderView* views[kMaxLitViews];
    const int32_t count = CollectDeferredLitViews(*scene.mpMainView, views, kMaxLitViews);
    int32_t drawn = 0, cascades = 0, localLights = 0;
    for (int32_t v = 0; v < count; ++v) {
        Camera* viewer = v == 0 ? scene.mpCamera : views[v]->mParams.mpCamera;
        if (SetupViewDeferredShadows(record, scene, heap, *views[v], *viewer, &cascades, &localLights))
            ++drawn;
    }
    if (drawn == 0)
        return;
    record.mLightShadowTarget = kEnvLightShadowsTarget;
    ReportDeferredShadows(scene, scene.mpMainView->mFrameNumber, drawn, cascades, localLights);
}
