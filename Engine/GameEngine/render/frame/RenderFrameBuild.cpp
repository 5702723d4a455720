/*
 * Connects the scene list and the render textures to the frame graph. The short
 * AddRenderTextureViews gathers the drawn scenes and gives them render scenes, then hands them to
 * the longer form, which prepares the textures' views one after another. EndRenderTextureFrames
 * walks the same per-scene texture list when the frame is over.
 */
#include "render/frame/RenderFrameBuild.h"

#include "core/memory/LinearHeap.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/sceneview/RenderSceneFrame.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/RenderFramePasses.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/RenderTexture.h"
#include "scene/world/Scene.h"

#include <vector>

bool BuildEngineFrame() {
    SceneFrameReport report;
    RenderSceneFrame(&report);
    return report.mbSubmitted;
}

int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses) {
    std::vector<RenderTexture::DrawnScene> drawn;
    bool any = false;
    // Drawn scenes without a render texture are collected too, because PrepareView is given the
    // whole list and not just the texture's own scene.
    for (Scene* game : Scene::GetSceneList())
        if (game != nullptr && game->mbActive && !game->mbHidden) {
            drawn.push_back(RenderTexture::DrawnScene{game, nullptr});
            any = any || RenderTexture::GetFirst(game) != nullptr;
        }
    // Leaving here, before a render scene is made, keeps the graph free of empty scenes in frames
    // without render textures.
    if (!any)
        return 0;
    for (RenderTexture::DrawnScene& scene : drawn) {
        scene.mpRenderScene = graph.CreateEmptyScene();
        if (scene.mpRenderScene == nullptr)
            return 0;
        scene.mpRenderScene->mpGameScene = scene.mpScene;
        scene.mpRenderScene->SetName("%s", scene.mpScene->mName.c_str());
    }
    return AddRenderTextureViews(graph, uses, drawn.data(), int32_t(drawn.size()), nullptr, nullptr);
}

int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses, const RenderTexture::DrawnScene* drawn,
                              int32_t drawnCount, void (*added)(void* user, RenderTexture& texture), void* user) {
    // Read once, so that the textures of one call are prepared for the same level.
    const int32_t level = RenderFeatures::GetTechniqueLevel();
    int32_t count = 0;
    for (int32_t i = 0; i < drawnCount; ++i)
        for (RenderTexture* texture = RenderTexture::GetFirst(drawn[i].mpScene); texture != nullptr;
             texture = texture->mpNext)
            if (texture->PrepareView(graph, uses, drawn[i], drawn, drawnCount, level)) {
                ++count;
                // The callback runs right after its texture was prepared and before the next one
                // is.
                if (added != nullptr)
                    added(user, *texture);
            }
    return count;
}

// The step to the next texture reads mpNext after EndFrame, so EndFrame must leave the texture
// alive and linked.
void EndRenderTextureFrames(Scene& scene) {
    for (RenderTexture* texture = RenderTexture::GetFirst(&scene); texture != nullptr; texture = texture->mpNext)
        texture->EndFrame();
}
