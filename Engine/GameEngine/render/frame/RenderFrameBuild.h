#pragma once
// The engine's frame build: each rendered engine frame becomes one frame graph on the current
// frame slot's heap, handed to the render thread, which executes it and presents when it drew
// to the back buffer. Until scenes are drawn, the graph is one empty scene whose view clears
// the back buffer to the display's clear colour; each viewport of a drawn game scene adds its
// own view after it.
#include <cstdint>

class FrameRenderTargets;
class RenderFrameGraph;

// Builds and submits the frame; false when no frame slot could be begun.
bool BuildEngineFrame();

// Each viewport of every drawn game scene (in the scene list, active and not hidden) is asked
// for its view (RenderObject_Viewport::AddView) in a render scene of that game scene; the views
// given are added to `graph` after its other views, in scene and viewport order. Answers how
// many were added.
int32_t AddViewportViews(RenderFrameGraph& graph);

// The views of the render textures of every drawn game scene (RenderTexture::PrepareView), each
// drawn scene given a render scene of its own first; answers how many were added. Nothing when
// no drawn scene has a render texture.
int32_t AddRenderTextureViews(RenderFrameGraph& graph, FrameRenderTargets& uses);
// The end of the frame for the render textures of every drawn game scene.
void EndRenderTextureFrames();
