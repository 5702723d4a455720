// Render textures: a named camera's view of a scene drawn into a frame target each frame.
#include "render/texture/RenderTexture.h"

#include <unordered_map>

#include "render/frame/RenderFrameGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "render/target/K3RenderTargetSet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// The two ends and the length of a list linked through the textures' own mpPrev and mpNext; the
// entry owns none of them.
struct SceneRenderTextures {
    RenderTexture* mpFirst = nullptr;
    RenderTexture* mpLast = nullptr;
    int32_t mCount = 0;
};

// The render textures of each scene (main thread only). A scene without any has no entry.
std::unordered_map<const Scene*, SceneRenderTextures>& SceneLists() {
    static std::unordered_map<const Scene*, SceneRenderTextures> sLists;
    return sLists;
}

}  // namespace

// Appends to the tail of the scene's list, which keeps creation order. Indexing the map creates an
// empty entry for a scene's first texture.
RenderTexture::RenderTexture(Scene* scene) : mpScene(scene) {
    SceneRenderTextures& list = SceneLists()[scene];
    mpPrev = list.mpLast;
    (list.mpLast != nullptr ? list.mpLast->mpNext : list.mpFirst) = this;
    list.mpLast = this;
    ++list.mCount;
}

// Unlinks the texture, moving the list's first or last pointer when it stood at an end. The entry
// is found by mpScene, so that pointer must still be the one given at construction.
RenderTexture::~RenderTexture() {
    auto found = SceneLists().find(mpScene);
    if (found != SceneLists().end()) {
        SceneRenderTextures& list = found->second;
        (mpPrev != nullptr ? mpPrev->mpNext : list.mpFirst) = mpNext;
        (mpNext != nullptr ? mpNext->mpPrev : list.mpLast) = mpPrev;
        // Erasing the entry ends the life of `list`, so this has to be its last use.
        if (--list.mCount == 0)
            SceneLists().erase(found);
    }
    mCamera = nullptr;
    mpScene = nullptr;
}

RenderTexture* RenderTexture::GetFirst(const Scene* scene) {
    auto found = SceneLists().find(scene);
    return found != SceneLists().end() ? found->second.mpFirst : nullptr;
}

int32_t RenderTexture::GetCount(const Scene* scene) {
    auto found = SceneLists().find(scene);
    return found != SceneLists().end() ? found->second.mCount : 0;
}

void RenderTexture::SetSceneName(const Symbol& name) {
    if (name == mSceneName)
        return;
    // The cached camera was found under the old name; emptying it makes the next FindCamera search
    // again. An unchanged name returns earlier and keeps the cache.
    mCamera = nullptr;
    mSceneName = name;
}

void RenderTexture::SetCameraName(const Symbol& name) {
    if (name == mCameraName)
        return;
    mCamera = nullptr;
    mCameraName = name;
}

void RenderTexture::ComputeTargetSize(int32_t viewWidth, int32_t viewHeight, int32_t resolution, int32_t* pWidth,
                                      int32_t* pHeight) {
    // A 1280 × 720 view at resolution 1 gives 320 × 180; a 40 × 40 one gives 10 each way, raised
    // to 16.
    const int32_t divisor = resolution == 1 ? 4 : (resolution == 2 ? 2 : 1);
    const int32_t width = viewWidth / divisor;
    const int32_t height = viewHeight / divisor;
    *pWidth = width < 16 ? 16 : width;
    *pHeight = height < 16 ? 16 : height;
}

// Returns the cached camera without searching while it lives, and relies on the name setters to
// empty the cache. A failed search stores null, so the next call tries again.
Camera* RenderTexture::FindCamera(Scene* source) {
    if (Camera* cached = mCamera.Get())
        return cached;
    Ptr<Agent> holder = Agent::FindAgentInScene(mCameraName, source, false);
    Camera* camera = holder && holder->GetNode() != nullptr ? holder->GetNode()->GetObjData<Camera>(Symbol()) : nullptr;
    mCamera = camera;
    return camera;
}

// Picks the source scene, finds the camera, creates the view, then declares a depth and a colour
// target and adds the passes that fill them. True means mTargetId holds this frame's colour
// target.
bool RenderTexture::PrepareView(RenderFrameGraph& graph, FrameRenderTargets& uses, const DrawnScene& current,
                                const DrawnScene* drawn, int32_t drawnCount, int32_t techniqueLevel) {
    DrawnScene source = current;
    if (!mSceneName.IsEmpty()) {
        // Cleared so that a named scene which is not among the drawn ones is noticed below instead
        // of falling back to the current one. If several drawn scenes share the name, the last is
        // taken.
        source = DrawnScene{nullptr, nullptr};
        for (int32_t i = 0; i < drawnCount; ++i)
            if (drawn[i].mpScene != nullptr && Symbol(drawn[i].mpScene->GetName()) == mSceneName)
                source = drawn[i];
        if (source.mpScene == nullptr)
            return false;
    }
    if (source.mpScene == nullptr || source.mpRenderScene == nullptr)
        return false;
    Camera* camera = FindCamera(source.mpScene);
    // A target id other than -1 means the view was already made; EndFrame has to reset it before
    // another can be.
    if (camera == nullptr || mTargetId != -1)
        return false;

    int32_t viewWidth = 0, viewHeight = 0, width = 0, height = 0;
    graph.GetGameViewSize(&viewWidth, &viewHeight);
    ComputeTargetSize(viewWidth, viewHeight, mResolution, &width, &height);

    RenderViewParams params;
    params.mpCamera = camera;
    // First in the frame: the views that sample the target run after it is drawn.
    RenderView* view = graph.CreateViewFirst(source.mpRenderScene, params);
    if (view == nullptr)
        return false;
    view->SetName("\"%s\" RenderTexture View", mCameraName.AsCString());

    RenderTargetDescription depth;
    depth.mWidth = uint32_t(width);
    depth.mHeight = uint32_t(height);
    depth.mUsage = eRenderTargetUsage_DepthStencil;
    // Copied from the depth description so that both targets have the same size.
    RenderTargetDescription color = depth;
    color.mUsage = techniqueLevel == 0 || techniqueLevel == 3 ? eRenderTargetUsage_sRGBA8 : eRenderTargetUsage_sRGB565;
    color.mClear.mColor[0] = mClearColor.r;
    color.mClear.mColor[1] = mClearColor.g;
    color.mClear.mColor[2] = mClearColor.b;
    color.mClear.mColor[3] = mClearColor.a;
    const int32_t depthId = uses.Declare(depth);
    const int32_t colorId = uses.Declare(color);
    if (depthId < 0 || colorId < 0)
        return false;
    uses.SetDebugName(colorId, "RenderTexture");

    RenderTargetSetup setup;
    setup.mTargets.Init(colorId);
    setup.mTargets.SetDepth(depthId);
    setup.mClearColor[0] = mClearColor.r;
    setup.mClearColor[1] = mClearColor.g;
    setup.mClearColor[2] = mClearColor.b;
    setup.mClearColor[3] = mClearColor.a;
    setup.mClearColorFlag = 1;
    setup.mClearDepthFlag = 1;
    view->AddMainPasses(uses, setup, width, height);
    // Set only after every step has succeeded, so a failed call leaves the texture without a view
    // or target.
    mpView = view;
    mTargetId = colorId;
    return true;
}

// Must run between frames: until the id is -1 again, PrepareView refuses to make a new view. The
// camera's matrix is stored here as the previous one, after the frame has used it.
void RenderTexture::EndFrame() {
    if (Camera* camera = mCamera.Get())
        camera->StorePreviousWorldMatrix();
    mpView = nullptr;
    mTargetId = -1;
}
