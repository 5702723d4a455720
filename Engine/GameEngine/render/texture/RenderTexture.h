#pragma once
// A material's view of a scene from a named camera agent, drawn each frame into a frame render
// target whose id the material binds as a texture. Created by a material instance when one of
// its render-texture keys first asks for one; listed in its scene's render textures.
#include <cstdint>

#include "core/base/WeakPtr.h"
#include "core/math/colour/Color.h"
#include "core/memory/ClassPool.h"
#include "core/text/Symbol.h"

class Camera;
class FrameRenderTargets;
class RenderFrameGraph;
class RenderScene;
class RenderView;
class Scene;

class RenderTexture {
    KV_POOLED_CLASS(RenderTexture, "RenderTexture")
public:
    explicit RenderTexture(Scene* scene);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    RenderTexture* mpPrev = nullptr;
    RenderTexture* mpNext = nullptr;
    RenderView* mpView = nullptr;
    int32_t mTargetId = -1;
    Scene* mpScene = nullptr;
    WeakPtr<Camera> mCamera;  // cached; dropped with the names, empty once the camera goes
    Symbol mSceneName;
    Symbol mCameraName;
    Color mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mResolution = 3;

    void SetSceneName(const Symbol& name);
    void SetCameraName(const Symbol& name);
    void SetResolution(int32_t resolution) { mResolution = resolution; }
    void SetClearColor(const Color& color) { mClearColor = color; }

    // The target size for a game view: a quarter at Small (1), half at Medium (2), else the
    // whole view; at least 16 each way.
    static void ComputeTargetSize(int32_t viewWidth, int32_t viewHeight, int32_t resolution, int32_t* pWidth,
                                  int32_t* pHeight);

    // Adds this frame's view of the source scene (`drawn`: the scenes drawn this frame, with
    // their frame-graph scenes) and its targets. Nothing when the scene or camera is missing
    // or the view was made this frame already.
    struct DrawnScene {
        Scene* mpScene;
        RenderScene* mpRenderScene;
    };
    bool PrepareView(RenderFrameGraph& graph, FrameRenderTargets& uses, const DrawnScene& current,
                     const DrawnScene* drawn, int32_t drawnCount, int32_t techniqueLevel);
    void EndFrame();

    // The render textures of `scene`, in creation order.
    static RenderTexture* GetFirst(const Scene* scene);
    static int32_t GetCount(const Scene* scene);

private:
    Camera* FindCamera(Scene* source);
};
