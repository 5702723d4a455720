/*
 * Follows a render texture through a frame: its camera's view is added to the frame graph,
 * executed against a recording device, and forgotten when the frame ends. The fixture opens a
 * small scene that supplies the camera, a recording pool stands in for target allocation, and the
 * recorder keeps what the graph binds so the test can inspect it. The order matters, because a
 * texture that already has its view this frame adds no other until the end-of-frame call resets
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameBuild.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDevice.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/RenderTexture.h"
#include "scene/SceneTestGame.h"

namespace render_texture_test {

namespace {

// The scene "yard" with the camera agent "Spy" and the agent "wall" (no camera).
class RenderTextureViews : public SceneTestGame {
protected:
    // The property sets and the scene file have to exist before the open request, and the scene is
    // looked up only after two frames have run. A failed assertion here keeps the test body from
    // running with a null scene.
    void SetUp() override {
        SceneTestGame::SetUp();
        CachedSet("module_scene.prop");
        CachedSet("module_camera.prop");
        Scene yard;
        yard.mName = "yard";
        AddRecord(yard, "yard", {"module_scene.prop"});
        AddRecord(yard, "Spy", {"module_camera.prop"});
        AddRecord(yard, "wall", {});
        WriteScene(yard, "yard.scene");
        Scene::RequestOpen(ResourceAddress(String("yard.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        mpYard = Scene::FindActiveScene(Symbol("yard")).Get();
        ASSERT_NE(mpYard, nullptr);
    }

    Scene* mpYard = nullptr;
};

// Keeps the colour target and clear of every target binding, and the viewports.
class TargetRecorder final : public RenderGraphDevice {
public:
    // Only colour slot 0 is kept, and its texture may be null, so readers check it first.
    struct Binding {
        K3Texture* mpColor;
        RenderTargetClear mClear;
    };
    void SetTargets(const K3RenderTargetSet& set, const RenderTargetClear& c) override {
        mBindings.push_back({set.mColor[0].mpTexture, c});
    }
    void SetTargetsKeepDepth(const K3RenderTargetSet& set, const RenderTargetClear& c) override {
        mBindings.push_back({set.mColor[0].mpTexture, c});
    }
    // Back buffer bindings are not recorded, so a clear of the back buffer cannot pass for a clear
    // of the texture's target.
    void SetBackBufferTargets(const RenderTargetClear&) override {}
    void PushTargets(const K3RenderTargetSet& set, const RenderTargetClear& c) override {
        mBindings.push_back({set.mColor[0].mpTexture, c});
    }
    void PopTargets() override {}
    void Clear(const RenderTargetClear&) override {}
    void SetViewport(const PixelViewport& v) override { mViewports.push_back(v); }
    void GetBackBufferClearColor(float pOut[4]) override {
        for (int i = 0; i < 4; ++i)
            pOut[i] = 0.0f;
    }
    void DrawPass(const RenderPass&, RenderTargetTable&, const Vector4*, uint32_t) override {}

    std::vector<Binding> mBindings;
    std::vector<PixelViewport> mViewports;
};

// Hands out a texture per target and remembers which one each target description got.
struct RecordingPool {
    std::vector<std::unique_ptr<K3Texture>> mTextures;
    std::vector<uint32_t> mWidths;
    // The returned pool holds a pointer to this object, which must stay in place for as long as
    // the graph may acquire textures.
    RenderTargetTablePool Get() {
        RenderTargetTablePool pool;
        pool.mpUser = this;
        pool.mpAcquire = [](const RenderTargetDescription& desc, const char*, void* user) {
            auto* self = static_cast<RecordingPool*>(user);
            self->mTextures.push_back(std::make_unique<K3Texture>());
            self->mWidths.push_back(desc.mWidth);
            // The raw pointer stays valid when the vector grows, because the texture is held by a
            // unique_ptr and only that pointer moves.
            return self->mTextures.back().get();
        };
        // Releasing does nothing, since mTextures owns the textures until the pool is destroyed.
        pool.mpRelease = [](K3Texture*, void*) {};
        return pool;
    }
};

const char* TargetName(const FrameRenderTargets& uses, int32_t id) {
    const char* name = uses.GetDebugName(id);
    return name != nullptr ? name : "";
}

}  // namespace

TEST_F(RenderTextureViews, ACameraViewIsAddedOncePerFrame) {
    RenderTexture* texture = new RenderTexture(mpYard);
    texture->SetCameraName(Symbol("Spy"));
    texture->SetResolution(2);
    texture->SetClearColor(Color(0.25f, 0.5f, 0.75f, 1.0f));
    LinearHeap heap(256 * 1024);
    FrameRenderTargets uses(heap, 1280, 720, 1.0f);
    RenderFrameGraph graph(heap, 1, nullptr);
    graph.SetGameViewSize(1280, 720);
    // Counted beforehand so that the check below measures what was added, whatever the graph
    // starts with.
    const int32_t views = graph.GetViewCount();
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 1);
    EXPECT_EQ(graph.GetViewCount(), views + 1);
    ASSERT_NE(texture->mpView, nullptr);
    EXPECT_EQ(graph.GetFirstView(), texture->mpView);  // drawn before the views that sample it
    EXPECT_NE(std::strstr(texture->mpView->GetName(), "RenderTexture View"), nullptr);
    // An id of -1 means no target, so 0 is already a valid one.
    ASSERT_GE(texture->mTargetId, 0);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(uses.GetSize(texture->mTargetId, 0, &width, &height));
    // With the resolution set to 2, the target is half of 1280x720 along each side: 640x360.
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 360u);
    EXPECT_STREQ(TargetName(uses, texture->mTargetId), "RenderTexture");
    RenderTargetDescription description;
    ASSERT_TRUE(uses.Describe(texture->mTargetId, &description));
    EXPECT_EQ(description.mClear.mColor[2], 0.75f);

    // Executed, the view binds the target, cleared to the texture's colour, at its size.
    K3EffectParameterTables::Initialize();
    RecordingPool pool;
    // Installed before Prepare and Execute, so that the textures acquired for the targets come
    // from the recording pool.
    graph.GetTargets().SetPool(pool.Get());
    ASSERT_TRUE(graph.Prepare(uses));
    TargetRecorder device;
    graph.Execute(device, nullptr, 1);
    // The colour check inside the loop would pass unnoticed if no binding cleared a colour, so the
    // flag proves that at least one did.
    bool cleared = false;
    for (const TargetRecorder::Binding& binding : device.mBindings)
        if (binding.mpColor != nullptr && binding.mClear.mbClearColor) {
            cleared = true;
            EXPECT_EQ(binding.mClear.mColor[1], 0.5f);
        }
    EXPECT_TRUE(cleared);
    bool sized = false;
    // Other passes may set other viewports; one of the target's size is enough.
    for (const PixelViewport& viewport : device.mViewports)
        sized = sized || (viewport.mWidth == 640 && viewport.mHeight == 360);
    EXPECT_TRUE(sized);

    // A second preparation in the frame does nothing; the end of the frame forgets the target.
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    // Resets the texture's target and view, without which the later calls would return 0 merely
    // because the view was already there.
    EndRenderTextureFrames(*mpYard);
    EXPECT_EQ(texture->mTargetId, -1);
    EXPECT_EQ(texture->mpView, nullptr);

    // A camera name without a camera adds no view; naming one drops the cached camera.
    texture->SetCameraName(Symbol("wall"));
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    EXPECT_EQ(texture->mTargetId, -1);
    texture->SetCameraName(Symbol("Spy"));
    // The camera name is valid again at this point, so the scene name alone is what prevents the
    // view.
    texture->SetSceneName(Symbol("elsewhere"));  // not drawn this frame
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    texture->SetSceneName(Symbol("yard"));
    // Both names resolve again, and the attempts that added nothing did not use up the texture's
    // one view for the frame.
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 1);
    delete texture;
    // Deleting the texture also takes it off its scene's list, which is empty again as this was
    // the only one.
    EXPECT_EQ(RenderTexture::GetFirst(mpYard), nullptr);
}

}  // namespace render_texture_test
