#pragma once
// The engine's frame build: each rendered engine frame becomes one frame graph on the current
// frame slot's heap (RenderSceneFrame: the game scenes as render scenes with their views and
// passes), handed to the render thread, which executes it and presents when it drew to the
// back buffer.
#include <cstdint>

#include "render/texture/RenderTexture.h"

class FrameRenderTargets;
class Scene;
class RenderFrameGraph;

// Builds and submits the frame; false when no frame slot could be begun.
bool BuildEngineFrame();

// The views of the render textures of every drawn game scene (RenderTexture::PrepareView), each
// drawn scene given a render scene of its own first; answers how many were added. Nothing when
// no drawn scene has a render texture.
int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses);
// The same for the given drawn scenes with their render scenes; `added` (may be null) hears of
// each render texture whose view was added.
int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses, const RenderTexture::DrawnScene* drawn,
                              int32_t drawnCount, void (*added)(void* user, RenderTexture& texture), void* user);
// The end of the frame for the render textures of `scene` (the scene's frame-end hook).
void EndRenderTextureFrames(Scene& scene);
