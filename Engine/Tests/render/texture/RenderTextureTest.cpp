#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/LinearHeap.h"
#include "render/frame/RenderFrameBuild.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/target/FrameRenderTargets.h"
#include "render/texture/RenderTexture.h"
#include "scene/SceneTestGame.h"

namespace render_texture_test {

namespace {

// The scene "yard" with the camera agent "Spy" and the agent "wall" (no camera).
class RenderTextureViews : public SceneTestGame {
protected:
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
    const int32_t views = graph.GetViewCount();
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 1);
    EXPECT_EQ(graph.GetViewCount(), views + 1);
    ASSERT_NE(texture->mpView, nullptr);
    EXPECT_EQ(graph.GetFirstView(), texture->mpView);  // drawn before the views that sample it
    EXPECT_NE(std::strstr(texture->mpView->GetName(), "RenderTexture View"), nullptr);
    ASSERT_GE(texture->mTargetId, 0);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(uses.GetSize(texture->mTargetId, 0, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 360u);
    EXPECT_STREQ(TargetName(uses, texture->mTargetId), "RenderTexture");
    RenderTargetDescription description;
    ASSERT_TRUE(uses.Describe(texture->mTargetId, &description));
    EXPECT_EQ(description.mClear.mColor[2], 0.75f);

    // A second preparation in the frame does nothing; the end of the frame forgets the target.
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    EndRenderTextureFrames();
    EXPECT_EQ(texture->mTargetId, -1);
    EXPECT_EQ(texture->mpView, nullptr);

    // A camera name without a camera adds no view; naming one drops the cached camera.
    texture->SetCameraName(Symbol("wall"));
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    EXPECT_EQ(texture->mTargetId, -1);
    texture->SetCameraName(Symbol("Spy"));
    texture->SetSceneName(Symbol("elsewhere"));  // not drawn this frame
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 0);
    texture->SetSceneName(Symbol("yard"));
    EXPECT_EQ(AddRenderTextureViews(graph, uses), 1);
    delete texture;
    EXPECT_EQ(RenderTexture::GetFirst(mpYard), nullptr);
}

}  // namespace render_texture_test
