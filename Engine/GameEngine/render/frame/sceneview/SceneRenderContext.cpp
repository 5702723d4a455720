/*
 * Gathers what one scene brings to a frame and hands its views out to the scene's render objects.
 * BuildSceneRenderContext resets and fills a context, opening a scene view when a graph is given;
 * AddViewToObjects and AddGlobalCompute work on the result and so must come after it. The main
 * view and the lighting records are left null by the build and are filled in elsewhere.
 */
#include "render/frame/sceneview/SceneRenderContext.h"

#include <algorithm>
#include <new>

#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// Every required bit must be set in both words: with required bits 3, a category of 1 fails even
// if the mask holds both. A requirement of 0 lets every object through.
bool TakesPart(const RenderObjectInterface& object, uint32_t required) {
    return (object.mRenderCategory & required) == required && (object.mRenderCategoryMask & required) == required;
}

bool AddViewToEntry(SceneRenderObjectEntry& entry, RenderView* view, LinearHeap& heap) {
    RenderObjectViewList& list = entry.mViews;
    // A chunk holds four views and the newest is kept in front. After five views the front chunk
    // holds the fifth, mNewestCount is 1, and mpNext leads to the full chunk with the first four.
    if (list.mpNewest == nullptr || list.mNewestCount == 4) {
        void* block = heap.Alloc(int32_t(sizeof(RenderObjectViewChunk)), uint32_t(alignof(RenderObjectViewChunk)));
        if (block == nullptr) return false;
        auto* chunk = new (block) RenderObjectViewChunk();
        chunk->mpNext = list.mpNewest;
        list.mpNewest = chunk;
        list.mNewestCount = 0;
    }
    list.mpNewest->mpViews[list.mNewestCount++] = view;
    return true;
}

}  // namespace

// Without a camera nothing is excluded. On failure the entries already visited keep the view, so
// the lists are then only partly updated.
bool SceneRenderContext::AddViewToObjects(RenderView* view, LinearHeap& heap) {
    for (int32_t i = 0; i < mEntryCount; ++i) {
        SceneRenderObjectEntry& entry = mpEntries[i];
        if (mpCamera != nullptr && mpCamera->IsAgentExcluded(entry.mName)) continue;
        if (!AddViewToEntry(entry, view, heap)) return false;
    }
    return true;
}

RenderFrame* SceneRenderContext::GetMainViewFrame() const {
    if (mpMainView == nullptr || mpMainView->mpScene == nullptr || mpMainView->mpScene->mpGraph == nullptr)
        return nullptr;
    return mpMainView->mpScene->mpGraph->GetRenderFrame();
}

RenderPass* SceneRenderContext::AddGlobalCompute(RenderFrameGraph& graph, FrameRenderTargets& uses, int32_t width,
                                             int32_t height) {
    if (mpSceneView == nullptr) return nullptr;
    RenderView* view = mpSceneView->CreateView(RenderViewParams());
    if (view == nullptr) return nullptr;
    view->SetName("\"%s\" Global Compute", mpScene->mName.c_str());
    graph.AppendView(view);
    ScenePassContext passes;
    passes.mpUses = &uses;
    // Each call replaces the stored pass, and a failure stores null although the view is already
    // in the graph.
    mpGlobalCompute = AddSceneComputePass(view, passes, width, height);
    return mpGlobalCompute;
}

bool BuildSceneRenderContext(SceneRenderContext& context, Scene& scene, const SceneRenderOptions& options,
                             LinearHeap& heap, RenderFrameGraph* graph) {
    const SceneRenderSettings& settings = scene.mRenderSettings;
    context = SceneRenderContext();
    context.mpScene = &scene;
    context.mpCamera = scene.GetActiveCamera();
    context.mSceneName = Symbol(scene.mName.c_str());
    context.mRenderLayer = scene.mRenderLayer;
    context.mbHidden = scene.mbHidden;
    context.mbAfterEffects = context.mpCamera != nullptr && settings.mbAfterEffectsEnabled;
    context.mbResolveWanted = context.mbAfterEffects || settings.mbFXAntiAliasing;
    // At the options' level (hidden scenes are built at level 0), with the options' "bakelit".
    context.mbBakedLighting =
        options.mbAllowBakedLighting &&
        (options.mTechniqueLevel != 0 || (settings.mbLightEnvBakeEnabled && options.mbBakeLitFeature));
    // Otherwise the range keeps its defaults, near 0 and far -1, which is an empty span.
    if (context.mpCamera != nullptr && !scene.mbHidden)
        scene.ComputeMeshDepthRange(context.mpCamera, &context.mMeshDepthNear, &context.mMeshDepthFar);
    if (graph != nullptr && (options.mbForceSceneView || !scene.mbHidden)) {
        RenderSceneParams params;
        params.mpGameScene = &scene;
        params.mDrawFlag = options.mbCameraView && settings.mbAfterEffectsEnabled;
        params.mbReflections = options.mbReflections && settings.mbLightEnvReflectionEnabled;
        context.mpSceneView = graph->CreateScene(params);
        if (context.mpSceneView == nullptr) return false;
        context.mpSceneView->SetName("%s", scene.mName.c_str());
    }

    const std::list<RenderObjectInterface*>& objects = scene.GetRenderObjects();
    context.mSceneObjectCount = static_cast<int32_t>(objects.size());
    // An empty scene is a success with a null mpEntries, so loops must go by mEntryCount.
    if (objects.empty()) return true;
    // Room for every object, since the number taking part isn't known yet. Slots past mEntryCount
    // stay unconstructed and must not be read.
    context.mpEntries = static_cast<SceneRenderObjectEntry*>(
        heap.Alloc(int32_t(sizeof(SceneRenderObjectEntry) * objects.size()), uint32_t(alignof(SceneRenderObjectEntry))));
    if (context.mpEntries == nullptr) return false;
    for (RenderObjectInterface* object : objects) {
        if (object == nullptr || !TakesPart(*object, options.mRequiredFlags)) continue;
        SceneRenderObjectEntry* entry = new (&context.mpEntries[context.mEntryCount++]) SceneRenderObjectEntry();
        entry->mpObject = object;
        entry->mName = object->mName;
    }
    return true;
}

// Layers 10, 0, 10 become 0, 10, 10 with the two tens in their old order. The contexts themselves
// move within the array, so pointers to them taken before the sort may afterwards refer to another
// scene.
void OrderSceneRenderContexts(SceneRenderContext* contexts, int32_t visibleCount) {
    if (visibleCount < 2) return;
    std::stable_sort(contexts, contexts + visibleCount, [](const SceneRenderContext& a, const SceneRenderContext& b) {
        return a.mRenderLayer < b.mRenderLayer;
    });
}
