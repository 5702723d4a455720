#pragma once
// The rendering step of an engine frame: the game scenes that exist now become the frame's
// render scenes, views and passes on the current frame slot; every render object taking part
// runs the frame's phases (begin, gather with job waits, finish, gather again, submit); then
// the frame goes to the render thread, a display change or lost device reported since the
// last frame reaches the device, and each visible scene ends its frame (Scene::EndFrame). Visible scenes are set up in render-layer order (ties keep the
// scene list's order), hidden ones after them without views. A frame in which no scene shows
// through a camera is still submitted, its back buffer cleared to the display's background.
// Main thread.
#include <cstdint>
#include <vector>

#include "render/frame/sceneview/SceneViewSetup.h"

class FrameRenderTargets;
class LinearHeap;
class RenderFrame;
class RenderFrameGraph;
class Scene;

// The renderer's scratch heap (pages of 512 KiB): the per-scene object tables and the light
// code's working records of one frame set-up, emptied when the set-up ends.
void CreateRenderScratchHeap();
void DestroyRenderScratchHeap();
// The heap, made on first use when the renderer has not made it.
LinearHeap& GetRenderScratchHeap();

// Lets scenes ask a render object's world bounds (the automatic focus range): a mesh's bounds
// scaled by its scales and moved by its world transform (its agent's node); other objects
// have none. Also lets a scene's render textures end their frame with the scene's.
void InstallSceneFrameHooks();

struct SceneFrameReport {
    bool mbSubmitted = false;    // a frame was begun and handed to the render thread
    int32_t mVisibleScenes = 0;  // scenes set up with views
    int32_t mHiddenScenes = 0;   // scenes whose objects ran the phases without views
    std::vector<Scene*> mVisibleSceneList;  // those scenes, in render order
};

// The scenes of this moment into `graph` (its frame parameters built), on `frameHeap`: the
// contexts, the render objects' phases, the views and the scenes' lighting records; a frame
// in which no scene shows through a camera gets one view that clears the back buffer. Fills the report's scene
// counts and answers the number of visible scenes. The scratch heap is left for the caller to
// empty once the frame is handed over.
int32_t BuildSceneFrame(RenderFrameGraph& graph, FrameRenderTargets& uses, LinearHeap& frameHeap,
                        SceneFrameSettings& settings, RenderFrame* renderFrame, SceneFrameReport* pReport);

// True when at least one visible scene was set up; false when no frame could be begun or no
// visible scene took part. `pReport`, when given, tells what was done.
bool RenderSceneFrame(SceneFrameReport* pReport = nullptr);
