// The movie render object on the Vulkan device (lavapipe): "screen" plays a clip the test
// encodes (the left half of frame i in TestMovieColor(i, 0), the right half in (i, 1)), "blank"
// has the movie module and no source. The frame drawn holds the clip's third frame on the
// screen's quad, paused, and nothing where the blank stands: reference "movie-quad" (256x144)
// in Engine/Tests/render/reference/.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/KVAllocator.h"
#include "core/memory/LinearHeap.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "movie/TestMovie.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/texture/K3Texture.h"
#include "render/overlay/RenderObject_HLSMovie.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetPool.h"
#include "scene/SceneTestGame.h"
#include "scene/base/Node.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/images/ImageComparison.h"

namespace hlsmovieobjecttest {

constexpr uint32_t kWidth = 256, kHeight = 144;
// The clip's frames come every 1/25 s; a paused clock from just below the fourth frame's time
// counts as past it, whatever the rounding of the frames' times.
constexpr float kFourthFrameTime = 3.0f / 25.0f - 0.002f;
constexpr int32_t kPauseAttempts = 8;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

int32_t ItemCount(const RenderPass* pass) {
    int32_t count = 0;
    for (const K3RenderInst* item = pass != nullptr ? pass->mDraws.mpDrawItems : nullptr; item != nullptr;
         item = item->mpNext)
        ++count;
    return count;
}

// Takes the screen's frames until frame `index` of the clip is shown; false at `limit`.
bool WaitForFrame(RenderObject_HLSMovie& screen, int index, std::chrono::steady_clock::time_point limit) {
    const uint8_t red = TestMovieColor(index, 0).r;
    while (!(screen.TakeFrame() && screen.GetLastFrame() != nullptr && screen.GetLastFrame()->mPixels[0] == red)) {
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace hlsmovieobjecttest

class HLSMovieObjectTest : public SceneTestGame {
protected:
    void SetUp() override {
        using namespace hlsmovieobjecttest;
        ASSERT_EQ(mMovie.GetError(), "");
        SceneTestGame::SetUp();
        KVAllocator::Setup();  // the frames' copies into their textures
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        RenderDevice::UpdateGameView(kWidth, kHeight);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        RenderFeatures::Create();
        RenderFeatures::SetTechniqueLevel(1);
        DefaultRenderResources::Initialise();
        AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, 0, &HLSMovieAttachment::CreateForAgent);
        HLSMovieAttachment::SetRenderObjectHook(&RenderObject_HLSMovie::CreateForAgent);
        HLSMovie::FillModuleProperties(CachedSet(HLSMovieAttachment::kModuleFile));
        CachedSet("module_scene.prop");
        Scene cinema;
        cinema.mName = "cinema";
        AddRecord(cinema, "cinema", {"module_scene.prop"});
        for (const char* name : {"screen", "blank"}) {
            Scene::AgentInfo* record = AddRecord(cinema, name, {HLSMovieAttachment::kModuleFile});
            record->mAgentSceneProps.SetKeyValue(Symbol("HLS - Width"), 0.8f);
            record->mAgentSceneProps.SetKeyValue(Symbol("HLS - Height"), 0.6f);
        }
        AddRecord(cinema, "wall", {});
        WriteScene(cinema, "cinema.scene");
        Scene::RequestOpen(ResourceAddress(String("cinema.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("screen"), nullptr);
        Find("screen")->GetNode()->SetLocalPosition(Vector3(-0.5f, 0.1f, 0.0f));
        Find("blank")->GetNode()->SetLocalPosition(Vector3(0.5f, -0.2f, 0.0f));
        mCamera.SetOrthographic(-1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f);
        Matrix4 view;
        view.MakeTranslation(Vector3(0.0f, 0.0f, -0.5f));
        mCamera.SetViewMatrix(view);
    }

    void TearDown() override {
        HLSMovieAttachment::SetRenderObjectHook(nullptr);
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(HLSMovieAttachment::kModuleFile, 0, nullptr);
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::GetContext()->ClearState();
        DefaultRenderResources::Shutdown();
        RenderTargetPool::DestroyAll();
        K3EffectCache::Shutdown();
        RenderFeatures::Destroy();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        KVAllocator::Teardown();
    }

    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }

    // A view of `type` with the "Main_NoShadows" pass (slot 5) onto the back buffer, or with
    // a pass of another slot.
    RenderView* MakeView(int32_t type = 0, int32_t slot = RenderObject_HLSMovie::kPassNoShadows) {
        RenderViewParams vp;
        vp.mpCamera = &mCamera;
        vp.mViewType = type;
        RenderView* view = mGraph.CreateView(mpScene, vp);
        RenderPassParams p(-1);
        p.mSlot = slot;
        p.mKind = GetRenderPassSlotKind(slot);
        p.mBackBuffer = 1;
        p.mOwnViewport = 1;
        p.mWidthFraction = p.mHeightFraction = 1.0f;
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = 0.15f;
        p.mClearColor[1] = 0.15f;
        p.mClearColor[2] = 0.2f;
        p.mClearColor[3] = 1.0f;
        view->AddPass(p, mUses);
        return view;
    }

    static RenderObject_HLSMovie* MovieOf(const char* agent) { return RenderObject_HLSMovie::FindForAgent(Find(agent)); }

    LinearHeap mHeap{256 * 1024};
    FrameRenderTargets mUses{mHeap, int32_t(hlsmovieobjecttest::kWidth), int32_t(hlsmovieobjecttest::kHeight), 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = mGraph.CreateEmptyScene();
    Camera mCamera;
    TestMovieFolder mMovie{6, 16, 8, 25};
};

TEST_F(HLSMovieObjectTest, TheThirdFrameAndNoBlankQuad) {
    using namespace hlsmovieobjecttest;
    RenderObject_HLSMovie* screen = MovieOf("screen");
    RenderObject_HLSMovie* blank = MovieOf("blank");
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(MovieOf("wall"), nullptr);
    EXPECT_EQ(screen->GetAgent(), Find("screen"));
    EXPECT_TRUE(screen->IsCategoryVisible());

    // Without a source the blank draws nothing, nor does the screen before its first frame.
    SetKey("screen", "HLS - Source", String(mMovie.GetClipPath().c_str()));
    RenderView* early = MakeView();
    screen->DrawView(*early);
    blank->DrawView(*early);
    EXPECT_EQ(ItemCount(early->GetPass(RenderObject_HLSMovie::kPassNoShadows)), 0);
    mGraph.Reset();
    mpScene = mGraph.CreateEmptyScene();

    // Play up to the third frame, then pause: the frame stays. A frame due at the paused clock
    // is still taken, so a test thread delayed past the fourth frame's time (a loaded machine)
    // starts the movie over from 0 and tries again.
    HLSMoviePlayer& player = HLSMovieAttachment::FindForAgent(Find("screen"))->GetEntry().GetPlayer();
    bool pausedOnThird = false;
    for (int32_t attempt = 0; attempt < kPauseAttempts && !pausedOnThird; ++attempt) {
        if (attempt > 0) {
            player.SetTime(0.0f);
            SetKey("screen", "HLS - Pause", false);
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        ASSERT_TRUE(WaitForFrame(*screen, 0, limit) && WaitForFrame(*screen, 2, limit))
            << HLSMoviePlayer::GetStatusName(player.GetStatus());
        SetKey("screen", "HLS - Pause", true);
        pausedOnThird = player.GetTime() < kFourthFrameTime;
    }
    ASSERT_TRUE(pausedOnThird) << "paused at " << player.GetTime() << " s in each of " << kPauseAttempts << " tries";
    K3Texture* shown = screen->GetCurrentTexture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mWidth, 16u);

    RenderView* view = MakeView();
    screen->DrawView(*view);
    blank->DrawView(*view);
    EXPECT_EQ(screen->GetCurrentTexture(), shown);  // paused: no new frame
    EXPECT_EQ(ItemCount(view->GetPass(RenderObject_HLSMovie::kPassNoShadows)), 1);
    ASSERT_TRUE(mGraph.Prepare(mUses));
    {
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(mGraph.Execute(device, nullptr, 1));
    }
    mGraph.Reset();
    ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
    const RgbaImage image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
    const ImageComparisonResult result =
        CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, "movie-quad", PLAYHOST_IMAGE_OUTPUT);
    EXPECT_TRUE(result.mbMatch) << result.mMessage;
}

// Views of another type or without the pass draw nothing; a quad of width 0 is still drawn;
// a movie whose source is replaced by one without frames, or emptied, draws nothing more.
TEST_F(HLSMovieObjectTest, OnlyMainViewsWithThePassDraw) {
    using namespace hlsmovieobjecttest;
    RenderObject_HLSMovie* screen = MovieOf("screen");
    ASSERT_NE(screen, nullptr);
    SetKey("screen", "HLS - Source", String(mMovie.GetClipPath().c_str()));
    ASSERT_TRUE(WaitForFrame(*screen, 0, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    SetKey("screen", "HLS - Pause", true);
    struct Case {
        int32_t mType, mSlot;
        float mWidth;
        const char* mpSource;  // null: the clip
        int32_t mItems;
    };
    for (const Case& c : {Case{0, RenderObject_HLSMovie::kPassNoShadows, 0.8f, nullptr, 1}, Case{1, 5, 0.8f, nullptr, 0},
                          Case{0, 6, 0.8f, nullptr, 0}, Case{0, 5, 0.0f, nullptr, 1},
                          Case{0, 5, 0.8f, "missing.mkv", 0}, Case{0, 5, 0.8f, "", 0}}) {
        SetKey("screen", "HLS - Width", c.mWidth);
        if (c.mpSource != nullptr)
            SetKey("screen", "HLS - Source", String(c.mpSource));
        RenderView* view = MakeView(c.mType, c.mSlot);
        // Through the frame's per-view walk, which consumes the dirty bits.
        RenderObjectViewChunk chunk;
        chunk.mpViews[0] = view;
        screen->SetDirty(0x1, 0);
        screen->Render(RenderObjectViewList{&chunk, 1}, 1, nullptr);
        EXPECT_EQ(screen->mRenderDirty, 0u);
        EXPECT_EQ(ItemCount(view->GetPass(c.mSlot)), c.mItems)
            << c.mType << " " << c.mSlot << " " << c.mWidth << " " << (c.mpSource != nullptr ? c.mpSource : "clip");
        mGraph.Reset();
        mpScene = mGraph.CreateEmptyScene();
    }
    SetKey("screen", "Runtime: Visible", false);
    EXPECT_FALSE(screen->IsCategoryVisible());
}
