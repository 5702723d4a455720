#include "render/frame/sceneview/RenderSceneFrame.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobHandleList.h"
#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderObjectInterface.h"
#include "render/core/RenderThread.h"
#include "render/screen/EntryBoxOverlay.h"
#include "render/cursors/GameWindowCursorSource.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectCache.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameBuild.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/SceneDeferredLights.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightVolumeTests.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/cluster/LightClusteringGPU.h"
#include "render/lighting/cluster/LightClusteringJob.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/vertex/K3GFXBuffer.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

constexpr int32_t kScratchPageSize = 0x80000;

std::unique_ptr<LinearHeap>& ScratchHeap() {
    static std::unique_ptr<LinearHeap> heap;
    return heap;
}

// Every phase runs over the objects of every context, visible and hidden, in set-up order.
template <class Visit>
void ForEachEntry(std::vector<SceneRenderContext>& contexts, Visit visit) {
    for (SceneRenderContext& context : contexts)
        for (int32_t i = 0; i < context.mEntryCount; ++i) visit(context, context.mpEntries[i]);
}

int32_t CountViews(const RenderObjectViewList& views) {
    int32_t count = 0;
    views.ForEach([&](RenderView*) { ++count; });
    return count;
}

// The contexts of this frame's scenes: the visible ones sorted by render layer, then the
// hidden ones. Inactive scenes take no part.
int32_t BuildContexts(std::vector<SceneRenderContext>& contexts, RenderFrameGraph* graph, LinearHeap& scratch,
                      const SceneFrameSettings& settings) {
    const std::vector<Scene*>& scenes = Scene::GetSceneList();
    contexts.reserve(scenes.size() + 1);
    SceneRenderOptions visible;
    visible.mTechniqueLevel = settings.mTechniqueLevel;
    visible.mbBakeLitFeature = RenderFeatures::IsEnabled(eRenderFeature_BakeLit);
    for (Scene* scene : scenes) {
        if (scene == nullptr || !scene->mbActive || scene->mbHidden) continue;
        scene->PrepareFrameCameras();
        // Before light selection: the light groups' shadow layer codes, which the meshes write
        // into the stencil and the deferred lights test.
        scene->HasShadowLayers();
        scene->UpdateCameraCut(scene->GetActiveCamera(), graph != nullptr ? int32_t(graph->GetFrameNumber()) : 0);
        contexts.emplace_back();
        if (!BuildSceneRenderContext(contexts.back(), *scene, visible, scratch, graph)) contexts.pop_back();
    }
    const int32_t visibleCount = int32_t(contexts.size());
    OrderSceneRenderContexts(contexts.data(), visibleCount);
    SceneRenderOptions hidden = visible;
    hidden.mTechniqueLevel = 0;
    for (Scene* scene : scenes) {
        if (scene == nullptr || !scene->mbActive || !scene->mbHidden) continue;
        contexts.emplace_back();
        if (!BuildSceneRenderContext(contexts.back(), *scene, hidden, scratch, nullptr)) contexts.pop_back();
    }
    return visibleCount;
}

// The environment-light shadow cache, created or kept once a frame with the kind of the
// frame's technique level (none at level 3), 1024 texels a side, 16 layers and, at level 0,
// its mips. Answers the cache's render target, -1 without one.
int32_t PrepareEnvLightShadowCache(const SceneFrameSettings& settings, const SceneViewFrame& frame,
                                   RenderFrame* renderFrame) {
    constexpr int32_t kCacheSize = 1024;
    constexpr int32_t kCacheLayers = 16;
    return EnvLightShadowCache::Get().CreateOrKeep(*frame.mpUses, renderFrame, GetShadowCacheFormat(settings.mTechniqueLevel), kCacheSize,
                                                   kCacheLayers, settings.mbLevelZero);
}

// A lit scene's light set-up with its record's header, then its views' light clusters (level
// 1 on workers, level 0 on the GPU) and, on the level-zero path, its global compute view.
void SetupSceneLighting(SceneRenderContext& context, const SceneFrameSettings& settings, const SceneViewFrame& frame,
                        RenderFrame* renderFrame, int32_t shadowCacheTarget) {
    if (context.mpLightingData == nullptr || context.mpFrameLighting == nullptr) return;
    // The header (the level and light quality came with the record): shadows as the render
    // features give them at the frame's level, and the frame's shadow cache.
    FrameLightingData& record = *context.mpFrameLighting;
    record.mbShadowsOn = RenderFeatures::ShadowsEnabled();
    record.mShadowCacheTarget = shadowCacheTarget;
    record.mpTargets = frame.mpUses;
    context.mpLightingData->SetupFrame(record, context, *frame.mpFrameHeap);
    if (renderFrame != nullptr) BuildLightClustersCPU(record, *renderFrame, *frame.mpFrameHeap);
    if (renderFrame != nullptr && record.GetTechniqueLevel() == 0)
        BuildLightClustersGPU(record, *renderFrame, *frame.mpUses, record.GetGroup(0).mMainParameters, nullptr);
    if (settings.mbLevelZeroPath)
        context.AddGlobalCompute(*frame.mpGraph, *frame.mpUses, settings.mGameWidth, settings.mGameHeight);
}

// A frame with no scene to draw still shows: one view clears the back buffer. Its pass is the
// screen slot (6), which the overlays draw into. Null when the graph refuses.
RenderView* AddClearView(RenderFrameGraph& graph, FrameRenderTargets& uses) {
    RenderScene* scene = graph.CreateEmptyScene();
    RenderView* view = scene != nullptr ? graph.CreateView(scene, RenderViewParams()) : nullptr;
    if (view == nullptr) return nullptr;
    RenderPassParams clear;
    clear.mSlot = 6;
    clear.mBackBuffer = 1;
    clear.mWidth = int32_t(RenderDevice::GetBackBufferWidth());
    clear.mHeight = int32_t(RenderDevice::GetBackBufferHeight());
    clear.mClearColorFlag = clear.mClearDepthFlag = clear.mClearStencilFlag = 1;
    if (RenderPass* pass = view->AddPass(clear, uses)) pass->SetName("Clear");
    return view;
}

// A debug camera's view on the first scene, drawn after the objects' submits.
RenderView* OpenDebugView(SceneRenderContext& first, LinearHeap& heap) {
    if (first.mpSceneView == nullptr) return nullptr;
    Camera* camera = heap.New<Camera>();
    if (camera == nullptr) return nullptr;
    camera->SetNearClip(0.0f);
    camera->SetFarClip(1.0f);
    camera->SetViewMatrix(Matrix4());
    RenderViewParams params;
    params.mpCamera = camera;
    RenderView* view = first.mpSceneView->CreateView(params);
    if (view != nullptr) view->SetName("DebugView");
    return view;
}

// The render textures of the visible scenes: each one's view of its source scene, drawn before
// every other view, goes to the objects of that scene with the scene's own views, so that they
// draw into it and the materials sampling it find its target when they draw.
void AddSceneRenderTextureViews(std::vector<SceneRenderContext>& contexts, int32_t visibleCount,
                                const SceneViewFrame& frame) {
    std::vector<RenderTexture::DrawnScene> drawn;
    bool any = false;
    for (int32_t i = 0; i < visibleCount; ++i) {
        const SceneRenderContext& context = contexts[size_t(i)];
        if (context.mpSceneView == nullptr) continue;
        drawn.push_back(RenderTexture::DrawnScene{context.mpScene, context.mpSceneView});
        any = any || RenderTexture::GetFirst(context.mpScene) != nullptr;
    }
    if (!any) return;
    struct Added {
        std::vector<SceneRenderContext>* mpContexts;
        int32_t mCount;
        LinearHeap* mpHeap;
    } added{&contexts, visibleCount, frame.mpScratchHeap};
    AddRenderTextureViews(*frame.mpGraph, *frame.mpUses, drawn.data(), int32_t(drawn.size()),
                          [](void* user, RenderTexture& texture) {
                              auto& a = *static_cast<Added*>(user);
                              for (int32_t i = 0; i < a.mCount; ++i) {
                                  SceneRenderContext& context = (*a.mpContexts)[size_t(i)];
                                  if (texture.mpView != nullptr && context.mpSceneView == texture.mpView->mpScene)
                                      context.AddViewToObjects(texture.mpView, *a.mpHeap);
                              }
                          },
                          &added);
}

void RunObjectPhases(std::vector<SceneRenderContext>& contexts, int32_t visibleCount, SceneFrameSettings& settings,
                     const SceneViewFrame& frame, LinearHeap& scratch, RenderFrame* renderFrame) {
    JobHandleList jobs;
    ForEachEntry(contexts, [&](SceneRenderContext&, SceneRenderObjectEntry& entry) {
        entry.mpObject->PrepareToDraw(renderFrame);
    });
    RenderView* debugView = visibleCount > 0 ? OpenDebugView(contexts[0], *frame.mpFrameHeap) : nullptr;
    ForEachEntry(contexts, [&](SceneRenderContext&, SceneRenderObjectEntry& entry) {
        entry.mpObject->Update(&jobs, &scratch, false, false);
    });
    SetEnvironmentShadowFrame(frame.mpUses);  // a full view's environment-shadow set-up declares here
    for (int32_t p = 0; p < visibleCount; ++p) {
        const bool nextResolve = p + 1 < visibleCount && contexts[size_t(p) + 1].mbResolveWanted;
        SetupSceneContextViews(contexts[size_t(p)], p, nextResolve, settings, frame);
    }
    SetEnvironmentShadowFrame(nullptr);
    AddSceneRenderTextureViews(contexts, visibleCount, frame);
    const int32_t shadowCache = PrepareEnvLightShadowCache(settings, frame, renderFrame);
    for (int32_t p = 0; p < visibleCount; ++p)
        SetupSceneLighting(contexts[size_t(p)], settings, frame, renderFrame, shadowCache);
    EnvLightShadowCache::Get().RecordStatistics();
    // The first scene's shadowed lights add their shadow views to the objects before these
    // narrow their views, so casters draw into them with the rest.
    DeferredLightFrame* lights =
        visibleCount > 0 ? ScheduleSceneLightShadows(contexts[0], settings, frame) : nullptr;
    jobs.WaitAll();
    // Finish: each object narrows the views it was handed to those that see it.
    ForEachEntry(contexts, [&](SceneRenderContext&, SceneRenderObjectEntry& entry) {
        const int32_t count = CountViews(entry.mViews);
        entry.mJobWord = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
        entry.mpObject->CullViews(entry.mViews, &entry.mJobWord);
    });
    ForEachEntry(contexts, [&](SceneRenderContext&, SceneRenderObjectEntry& entry) {
        entry.mpObject->Update(&jobs, &scratch, true, entry.mJobWord != 0);
    });
    jobs.WaitAll();
    for (SceneRenderContext& context : contexts) {
        SceneRenderSubmit submit;
        submit.mpGraph = frame.mpGraph;
        submit.mpUses = frame.mpUses;
        submit.mFrameNumber = frame.mpGraph->GetFrameNumber();
        submit.mpSceneView = context.mpSceneView;
        submit.mpGlobalCompute = context.mpGlobalCompute;
        submit.mpFrameLighting = context.mpFrameLighting;
        submit.mbBakedLighting = context.mbBakedLighting;
        for (int32_t i = 0; i < context.mEntryCount; ++i) {
            SceneRenderObjectEntry& entry = context.mpEntries[i];
            entry.mpObject->Render(entry.mViews, entry.mJobWord, &submit);
        }
    }
    if (lights != nullptr) {
        DrawSceneDeferredLights(contexts[0], settings, frame, *lights);
        // The light work of the frame is laid out: its time goes to the frame's profile slot.
        FrameTimer::Get().AddElapsedToRenderCounter(FrameTimer::eRenderCounter_Lighting, settings.mLightingTimestamp);
    }
    if (debugView != nullptr) frame.mpGraph->AppendView(debugView);
    // An open entry box goes over the topmost scene; the window's mode (the play mode's
    // cursors) over each scene's main view.
    if (visibleCount > 0) EntryBoxOverlay::Draw(contexts[size_t(visibleCount) - 1].mpMainView);
    for (int32_t p = 0; p < visibleCount; ++p) DrawGameWindowMode(contexts[size_t(p)].mpMainView);
}

bool MeshWorldCorners(RenderObjectInterface* object, Vector3 (&pCorners)[8]) {
    BoundingBox moved;
    if (!GetMeshWorldBox(object, moved)) return false;
    moved.GetCorners(pCorners);
    return true;
}

}  // namespace

namespace {

// With the final resolve on, the scenes draw into the frame's image and a last view on the
// first scene resolves it onto the back buffer.
void AddFinalResolveView(SceneRenderContext& first, const SceneFrameSettings& settings, const SceneViewFrame& frame) {
    if (!settings.mbFinalResolve || first.mpSceneView == nullptr) return;
    RenderViewParams params;
    params.mpCamera = first.mpCamera;
    RenderView* view = first.mpSceneView->CreateView(params);
    if (view == nullptr) return;
    view->SetName("Final Resolve");
    PostEffectContext post{frame.mpUses, frame.mpGraph->GetRenderFrame(), frame.mpGraph->GetFrameNumber()};
    PostEffectPassParams pass;
    pass.mbBackBuffer = 1;
    if (PostEffect::Run(view, post, ePostEffectPass_FinalResolve, pass)) frame.mpGraph->AppendView(view);
}

}  // namespace

namespace {

// A mesh's world bounding sphere for the scene's depth range: none while its bounds are empty.
bool MeshWorldSphere(RenderObject_Mesh* mesh, Sphere* pOut) {
    float radius = 0.0f;
    pOut->mCenter = mesh->GetWorldCenter(&radius);
    pOut->mRadius = radius;
    return radius > 0.0f;
}

void* CreateSceneParameterBuffer(int32_t elementSize, int32_t count) {
    K3GFXBuffer* buffer = K3GFXBuffer::CreateVertexBuffer(uint32_t(count), uint32_t(elementSize), 1);
    K3GFXResource::ModifyRefCount(buffer, 1);
    return buffer;
}

// Six floats: the scene's elapsed time and time scale, then its colour effect (tint and
// opacity, the camera's when active).
void FillSceneParameterBuffer(void* target, void* /*renderContext*/, const Scene& scene) {
    auto* buffer = static_cast<K3GFXBuffer*>(target);
    const Color tint = scene.GetFXColor();
    const float values[6] = {scene.GetElapsedTime(), scene.mTimeScale, tint.r, tint.g, tint.b,
                             scene.GetFXColorOpacity()};
    static_assert(sizeof(values) == Scene::kRenderParameterElementSize, "one element");
    if (uint8_t* data = buffer->ReserveCPUData(1)) {
        std::memcpy(data, values, sizeof(values));
        buffer->Upload();
    }
}

void ReleaseSceneParameterBuffer(void* buffer) {
    K3GFXResource::ModifyRefCount(static_cast<K3GFXBuffer*>(buffer), -1);
}

}  // namespace

void InstallSceneFrameHooks() {
    Scene::SetAutoFocusBoundsQuery(&MeshWorldCorners);
    Scene::SetMeshSphereQuery(&MeshWorldSphere);
    Scene::SetFrameEndHook(&EndRenderTextureFrames);
    Scene::GetOpenHooks().mpBeginEffectBatch = &K3EffectCache::BeginPreloadMarking;
    Scene::GetOpenHooks().mpEndEffectBatch = &K3EffectCache::EndPreloadMarking;
    Scene::InstallRenderParameterBufferHooks(
        {&CreateSceneParameterBuffer, &FillSceneParameterBuffer, &ReleaseSceneParameterBuffer});
}

void CreateRenderScratchHeap() {
    if (!ScratchHeap()) ScratchHeap() = std::make_unique<LinearHeap>(kScratchPageSize);
}

void DestroyRenderScratchHeap() { ScratchHeap().reset(); }

LinearHeap& GetRenderScratchHeap() {
    CreateRenderScratchHeap();
    return *ScratchHeap();
}

int32_t BuildSceneFrame(RenderFrameGraph& graph, FrameRenderTargets& uses, LinearHeap& frameHeap,
                        SceneFrameSettings& settings, RenderFrame* renderFrame, SceneFrameReport* pReport) {
    LinearHeap& scratch = GetRenderScratchHeap();
    std::vector<SceneRenderContext> contexts;
    const int32_t visibleCount = BuildContexts(contexts, &graph, scratch, settings);
    if (settings.mFinalResolveIndex != -1)
        for (int32_t i = 0; i < visibleCount; ++i)
            settings.mbResolveWanted = settings.mbResolveWanted || contexts[size_t(i)].mbResolveWanted;
    const SceneViewFrame frame{&graph, &uses, &frameHeap, &scratch};
    RunObjectPhases(contexts, visibleCount, settings, frame, scratch, renderFrame);
    if (visibleCount > 0) AddFinalResolveView(contexts[0], settings, frame);
    // Until some scene shows through a camera, the frame still clears the back buffer.
    bool anyView = false;
    for (int32_t i = 0; i < visibleCount; ++i) anyView = anyView || contexts[size_t(i)].mpMainView != nullptr;
    // An entry box opened while no scene shows is drawn over the cleared frame: its script
    // waits for the answer.
    if (!anyView) EntryBoxOverlay::Draw(AddClearView(graph, uses));
    if (pReport != nullptr) {
        pReport->mVisibleScenes = visibleCount;
        pReport->mHiddenScenes = int32_t(contexts.size()) - visibleCount;
        for (int32_t i = 0; i < visibleCount; ++i) pReport->mVisibleSceneList.push_back(contexts[size_t(i)].mpScene);
    }
    return visibleCount;
}

namespace {

void DrainMainThreadCalls() {
    if (DeferredCallQueue* queue = DeferredCallQueue::Get()) queue->Drain(0);
}

}  // namespace

bool RenderSceneFrame(SceneFrameReport* pReport) {
    const uint64_t start = Timer::ReadCycles();
    SceneFrameReport report;
    if (pReport != nullptr) *pReport = report;
    // A pending display change (a lost device at present among them) is the render step's: it
    // applies it instead of building a frame.
    if (!RenderThread::BeginFrame()) return false;
    // Frames the render thread handed back are queued again ahead of this one.
    RenderThread::RequeueReturnedFrames();
    LinearHeap* heap = RenderThread::GetCurrentFrameHeap();
    RenderFramePasses* passes = RenderThread::GetCurrentFramePasses();
    if (heap == nullptr || passes == nullptr) return false;
    SceneFrameSettings settings = ReadSceneFrameSettings();
    settings.mLightingTimestamp = start;
    auto* uses = heap->New<FrameRenderTargets>(*heap, settings.mGameWidth, settings.mGameHeight, 1.0f);
    auto* graph =
        heap->New<RenderFrameGraph>(*heap, RenderThread::GetCurrentFrameNumber(), RenderThread::GetCurrentFrame());
    if (graph != nullptr && uses != nullptr && graph->BuildFrameParameters()) {
        BuildSceneFrame(*graph, *uses, *heap, settings, RenderThread::GetCurrentFrame(), &report);
        if (graph->Prepare(*uses)) passes->SetGraph(graph);
    }
    // Completions of background work come in before the frame goes and again once it has gone
    // (they may queue work for the next frame).
    RenderThread::EndFrameSetup();
    DrainMainThreadCalls();
    RenderThread::SubmitFrame();
    DrainMainThreadCalls();
    for (Scene* scene : report.mVisibleSceneList) scene->EndFrame();
    GetRenderScratchHeap().Reset();
    report.mbSubmitted = true;
    if (pReport != nullptr) *pReport = report;
    return report.mVisibleScenes > 0;
}
