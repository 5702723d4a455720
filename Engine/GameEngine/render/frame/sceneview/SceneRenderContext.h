#pragma once
// What the frame set-up keeps of one game scene taking part in a frame: its camera, lighting
// record, render layer and settings, and the render objects that draw in it with the views
// each one is handed. Contexts and their entries live on the renderer's scratch heap for the
// frame's set-up only. Main thread.
#include <cstdint>

#include "core/text/Symbol.h"
#include "render/core/RenderObjectInterface.h"

class Camera;
class RenderFrame;
class FrameLightingData;
class FrameRenderTargets;
class LinearHeap;
class RenderPass;
class RenderFrameGraph;
class RenderScene;
class RenderView;
class Scene;
class SceneLightingData;

struct SceneRenderOptions {
    // An object takes part only when its category and its category mask both hold these bits.
    uint32_t mRequiredFlags = RenderObjectInterface::kCategoryVisible;
    int32_t mTechniqueLevel = 0;
    bool mbForceSceneView = false;
    bool mbCameraView = true;
    bool mbReflections = true;
    bool mbAllowBakedLighting = true;
    bool mbBakeLitFeature = false;  // the "bakelit" feature
};

struct SceneRenderObjectEntry {
    RenderObjectInterface* mpObject = nullptr;
    Symbol mName;  // what cameras exclude by
    RenderObjectViewList mViews;
    uint64_t mJobWord = 0;
    int32_t mValue = -1;  // the object's own use
};

struct SceneRenderContext {
    Scene* mpScene = nullptr;
    Camera* mpCamera = nullptr;
    SceneLightingData* mpLightingData = nullptr;
    FrameLightingData* mpFrameLighting = nullptr;  // this frame's record, when lit
    Symbol mSceneName;
    RenderScene* mpSceneView = nullptr;  // the scene's views in the frame; none when hidden
    RenderView* mpMainView = nullptr;
    RenderPass* mpGlobalCompute = nullptr;  // the "Global Compute" view's pass, when opened
    SceneRenderObjectEntry* mpEntries = nullptr;
    int32_t mEntryCount = 0;
    int32_t mSceneObjectCount = 0;
    int32_t mRenderLayer = 0;
    bool mbHidden = false;
    bool mbAfterEffects = false;  // a camera and "After Effects Enabled"
    bool mbResolveWanted = false;  // after effects or "FX anti-aliasing"
    bool mbBakedLighting = false;
    // The view depths the scene's meshes in the camera's view span (Scene::ComputeMeshDepthRange):
    // far below 0 when none is in view.
    float mMeshDepthNear = 0.0f;
    float mMeshDepthFar = -1.0f;

    // Hands `view` to every entry the camera does not exclude; a full or missing newest chunk
    // gets a new chunk of four in front. False when the heap refuses.
    bool AddViewToObjects(RenderView* view, LinearHeap& heap);
    // Opens the view "\"<scene>\" Global Compute" on the scene view (a default camera) in
    // `graph`, with a "Scene Compute" pass of the game view's size kept as the global compute
    // pass. Null without a scene view or when the heap refuses.
    RenderPass* AddGlobalCompute(RenderFrameGraph& graph, FrameRenderTargets& uses, int32_t width, int32_t height);
    // The render frame of the main view's graph: where the frame's set-up queues its uploads.
    // Null without a main view or a frame.
    RenderFrame* GetMainViewFrame() const;
};

// What render objects are handed when they submit their draws.
struct SceneRenderSubmit {
    RenderFrameGraph* mpGraph = nullptr;
    FrameRenderTargets* mpUses = nullptr;
    uint32_t mFrameNumber = 0;
    RenderScene* mpSceneView = nullptr;
    RenderPass* mpGlobalCompute = nullptr;
    FrameLightingData* mpFrameLighting = nullptr;  // the scene's lighting this frame, when lit
    bool mbBakedLighting = false;
};

// Fills `context` for `scene`: camera, settings and the entries of the scene's render objects
// that hold the required flags, on `heap`. With `graph`, a scene that is not hidden (or any
// scene, when the options force it) gets its scene view there, named after it. False when a
// heap refuses (the context then has no entries).
bool BuildSceneRenderContext(SceneRenderContext& context, Scene& scene, const SceneRenderOptions& options,
                             LinearHeap& heap, RenderFrameGraph* graph = nullptr);

// The order scenes are set up in: the first `visibleCount` contexts sorted by render layer,
// ascending, equal layers keeping their order; the hidden ones after them as they are.
void OrderSceneRenderContexts(SceneRenderContext* contexts, int32_t visibleCount);
