#include "render/frame/RenderFrameBuild.h"

#include "core/memory/LinearHeap.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/frame/FrameViews.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderObject_Viewport.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/RenderTexture.h"
#include "scene/world/Scene.h"

#include <vector>

bool BuildEngineFrame() {
    if (!RenderThread::BeginFrame())
        return false;
    LinearHeap* heap = RenderThread::GetCurrentFrameHeap();
    RenderFramePasses* passes = RenderThread::GetCurrentFramePasses();
    if (heap == nullptr || passes == nullptr)
        return false;
    int32_t gameWidth = 0, gameHeight = 0;
    RenderDevice::GetGameViewSize(&gameWidth, &gameHeight);
    auto* uses = heap->New<FrameRenderTargets>(*heap, gameWidth, gameHeight, 1.0f);
    auto* graph =
        heap->New<RenderFrameGraph>(*heap, RenderThread::GetCurrentFrameNumber(), RenderThread::GetCurrentFrame());
    if (graph != nullptr)
        graph->BuildFrameParameters();
    RenderScene* scene = graph != nullptr && uses != nullptr ? graph->CreateEmptyScene() : nullptr;
    RenderView* view = scene != nullptr ? graph->CreateView(scene, RenderViewParams()) : nullptr;
    if (view != nullptr) {
        RenderPassParams clear;
        clear.mBackBuffer = 1;
        clear.mWidth = int32_t(RenderDevice::GetBackBufferWidth());
        clear.mHeight = int32_t(RenderDevice::GetBackBufferHeight());
        clear.mClearColorFlag = clear.mClearDepthFlag = clear.mClearStencilFlag = 1;
        if (RenderPass* pass = view->AddPass(clear, *uses))
            pass->SetName("Clear");
        AddViewportViews(*graph);
        AddRenderTextureViews(*graph, *uses);
        if (graph->Prepare(*uses))
            passes->SetGraph(graph);
    }
    RenderThread::SubmitFrame();
    // A display change or a lost device reported since the last frame reaches the device here,
    // so the next frame is built on the device as it now is.
    RenderDevice::ApplyPendingChanges();
    EndRenderTextureFrames();
    return true;
}

int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses) {
    std::vector<RenderTexture::DrawnScene> drawn;
    bool any = false;
    for (Scene* game : Scene::GetSceneList())
        if (game != nullptr && game->mbActive && !game->mbHidden) {
            drawn.push_back(RenderTexture::DrawnScene{game, nullptr});
            any = any || RenderTexture::GetFirst(game) != nullptr;
        }
    if (!any)
        return 0;
    for (RenderTexture::DrawnScene& scene : drawn) {
        scene.mpRenderScene = graph.CreateEmptyScene();
        if (scene.mpRenderScene == nullptr)
            return 0;
        scene.mpRenderScene->mpGameScene = scene.mpScene;
        scene.mpRenderScene->SetName("%s", scene.mpScene->mName.c_str());
    }
    const int32_t level = RenderFeatures::GetTechniqueLevel();
    int32_t added = 0;
    for (const RenderTexture::DrawnScene& scene : drawn)
        for (RenderTexture* texture = RenderTexture::GetFirst(scene.mpScene); texture != nullptr;
             texture = texture->mpNext)
            added += texture->PrepareView(graph, uses, scene, drawn.data(), int32_t(drawn.size()), level) ? 1 : 0;
    return added;
}

void EndRenderTextureFrames() {
    for (Scene* game : Scene::GetSceneList())
        if (game != nullptr && game->mbActive && !game->mbHidden)
            for (RenderTexture* texture = RenderTexture::GetFirst(game); texture != nullptr; texture = texture->mpNext)
                texture->EndFrame();
}

int32_t AddViewportViews(RenderFrameGraph& graph) {
    int32_t added = 0;
    for (Scene* game : Scene::GetSceneList()) {
        if (game == nullptr || !game->mbActive || game->mbHidden || game->GetViewports().empty())
            continue;
        RenderScene* scene = graph.CreateEmptyScene();
        if (scene == nullptr)
            return added;
        scene->mpGameScene = game;
        scene->SetName("%s", game->mName.c_str());
        FrameViews views(graph, *scene);
        for (RenderObject_Viewport* viewport : game->GetViewports()) {
            if (RenderView* view = viewport->AddView(views)) {
                views.AddView(view);
                ++added;
            }
        }
    }
    return added;
}
