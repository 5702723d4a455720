// Post effects added to frame graphs by PostEffect::Run and executed on the Vulkan device
// (lavapipe) with the engine's effects: the passes each effect adds, the targets they bind,
// and the frames compared with the reference images post-final-resolve and post-glow
// (256x144) in Engine/Tests/render/reference/. PLAYHOST_UPDATE_REFERENCE_IMAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/FrameTimer.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/features/RenderFeatures.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetPool.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneRenderSettings.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/engine/UnitSquareSupport.h"
#include "support/images/ImageComparison.h"

namespace posteffectframes {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// The passes of a view in order, by name.
std::vector<RenderPass*> PassesOf(const RenderView& view) {
    std::vector<RenderPass*> passes;
    for (RenderViewItem* item = view.mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0) passes.push_back(static_cast<RenderPass*>(item));
    return passes;
}

// The render target the draw of `pass` reads through parameter `id`, -1 for none.
int32_t BoundTarget(RenderPass& pass, int32_t id) {
    K3RenderInst* item = pass.mDraws.mpDrawItems;
    const K3EffectParameters* set = item != nullptr ? item->mpParameters : nullptr;
    K3EffectParameterGroup* group = set != nullptr ? set->FindGroup(id) : nullptr;
    K3EffectParameterEntry entry;
    if (group == nullptr || !group->FindEntry(id, &entry)) return -1;
    return entry.mKind == eK3Parameter_RenderTarget ? int32_t(entry.mValue) : -1;
}

// The kind of entry `id` of the draw of `pass`, -1 for none.
int32_t EntryKind(RenderPass& pass, int32_t id) {
    K3RenderInst* item = pass.mDraws.mpDrawItems;
    const K3EffectParameters* set = item != nullptr ? item->mpParameters : nullptr;
    K3EffectParameterGroup* group = set != nullptr ? set->FindGroup(id) : nullptr;
    K3EffectParameterEntry entry;
    return group != nullptr && group->FindEntry(id, &entry) ? int32_t(entry.mKind) : -1;
}

}  // namespace posteffectframes

class PostEffectFrames : public ::testing::Test {
protected:
    void SetUp() override {
        RenderDevice::SetDeviceFactory(&posteffectframes::MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, posteffectframes::kWidth, posteffectframes::kHeight));
        RenderDevice::UpdateGameView(posteffectframes::kWidth, posteffectframes::kHeight);
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        RenderFeatures::Create();
        RenderFeatures::SetTechniqueLevel(1);  // the effects of the graph's level
        BuildPostEffectGraph(1);
        DefaultRenderResources::Initialise();  // the full-screen quad of the post passes
        mpSquare = unitsquare::MakeSquare(
            {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
        mGraph.SetGameViewSize(int32_t(posteffectframes::kWidth), int32_t(posteffectframes::kHeight));
        mpScene = mGraph.CreateEmptyScene();
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
        ASSERT_NE(program, nullptr);
        mpSceneSimple = K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0);
        ASSERT_NE(mpSceneSimple, nullptr);
        ASSERT_EQ(K3EffectCache::WaitForEffect(mpSceneSimple), 0);
    }

    void TearDown() override {
        if (RenderDevice::GetDevice() != nullptr) RenderDevice::GetContext()->ClearState();
        mpSquare = nullptr;
        DefaultRenderResources::Shutdown();
        RenderTargetPool::DestroyAll();
        K3EffectCache::Shutdown();
        RenderFeatures::Destroy();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
    }

    float* Block(int32_t slot) {
        const uint32_t words = K3EffectParameterTables::GetSlot(slot)->mSize;
        auto* block = static_cast<float*>(mHeap.Alloc(int32_t(words * 4), 16));
        std::memset(block, 0, words * 4);
        return block;
    }

    // A "SceneSimple" box of the given colour in the unit camera's space.
    void AddBox(RenderPass* pass, float x, float y, float w, float h, const Color& color) {
        K3EffectParameters params;
        float* object = Block(3);
        Matrix4 world;
        world[0][0] = w;
        world[1][1] = h;
        world[3][0] = x;
        world[3][1] = y;
        world[3][2] = -0.5f;
        BufferObject_Fill(object, world, ObjectRecord());
        float* simple = Block(12);
        const float noClip[4] = {0, 0, 0, 0};
        BufferSimple_FillColor(simple, color, noClip);
        params.AddSingleParameter(mHeap, 3)->SetData(3, object, K3EffectParameterTables::GetSlot(3)->mSize);
        params.AddSingleParameter(mHeap, 12)->SetData(12, simple, K3EffectParameterTables::GetSlot(12)->mSize);
        K3RenderInst* item = pass->NewInstWithParameters(params);
        item->mpVariant = mpSceneSimple;
        item->mpVertexState = mpSquare.Get();
        item->SetPrimitives(4, 0, 2, 1);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, 0);
    }

    // The scene drawn into `target` (the frame's image by default), as a view does before the
    // post effects.
    RenderView* DrawSceneImage(int32_t target = 0) {
        mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
        mCamera.SetViewMatrix(Matrix4());
        RenderViewParams vp;
        vp.mpCamera = &mCamera;
        RenderView* view = mGraph.CreateView(mpScene, vp);
        view->SetName("Scene");
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = 0.1f;
        p.mClearColor[1] = 0.15f;
        p.mClearColor[2] = 0.3f;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = view->AddPass(p, mUses);
        AddBox(pass, 0.1f, 0.1f, 0.4f, 0.5f, Color(1.0f, 0.6f, 0.2f));
        AddBox(pass, 0.6f, 0.3f, 0.3f, 0.6f, Color(0.3f, 0.9f, 0.4f));
        AddBox(pass, 0.0f, 0.0f, 0.02f, 0.02f, Color(1.0f, 1.0f, 1.0f));  // marks the bottom left corner
        AddBox(pass, 0.7f, 0.08f, 0.08f, 0.1f, Color(1.0f, 1.0f, 0.9f));  // a lamp: bright enough to glow
        return view;
    }

    RgbaImage Execute() {
        EXPECT_TRUE(mGraph.Prepare(mUses));
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(mGraph.Execute(device, nullptr, 1));
        EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
        mGraph.Reset();
        EXPECT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        return ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
    }

    void ExpectFrame(const char* reference) {
        const RgbaImage image = Execute();
        ASSERT_EQ(image.mWidth, posteffectframes::kWidth);
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, reference, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
    }

    LinearHeap mHeap{256 * 1024};
    FrameRenderTargets mUses{mHeap, int32_t(posteffectframes::kWidth), int32_t(posteffectframes::kHeight), 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    RenderScene* mpScene = nullptr;
    Ptr<K3GFXVertexState> mpSquare;
    K3EffectCacheVariant* mpSceneSimple = nullptr;
    Camera mCamera;
    PostEffectContext mContext{&mUses, nullptr, 1};
};

// The final resolve (post effect 39) takes the frame's image to the back buffer in one pass;
// the image is already written, so its producer does not run again.
TEST_F(PostEffectFrames, FinalResolveReachesTheBackBuffer) {
    using namespace posteffectframes;
    DrawSceneImage();
    RenderView* resolve = mGraph.CreateView(mpScene, RenderViewParams());
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::Run(resolve, mContext, ePostEffectPass_FinalResolve, params));
    const std::vector<RenderPass*> passes = PassesOf(*resolve);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_STREQ(passes[0]->GetName(), "Post Effect \"FX_FinalResolve\", pass 0");
    EXPECT_EQ(passes[0]->mParams.mBackBuffer, 1);
    EXPECT_EQ(BoundTarget(*passes[0], PostEffect::kInputParameter), 0);
    ExpectFrame("post-final-resolve");
}

// The copy resolve (post effect 19) reads the image through its standard parameter and draws
// the same frame.
TEST_F(PostEffectFrames, CopyResolveDrawsTheSameFrame) {
    using namespace posteffectframes;
    DrawSceneImage();
    RenderView* resolve = mGraph.CreateView(mpScene, RenderViewParams());
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::Run(resolve, mContext, PostEffect::FinalResolveIndexFor(false, 0, 1), params));
    const std::vector<RenderPass*> passes = PassesOf(*resolve);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_STREQ(passes[0]->GetName(), "Post Effect \"FX_Copy\", pass 0");
    EXPECT_EQ(BoundTarget(*passes[0], PostEffect::GetTargetParameter(0)), 0);
    ExpectFrame("post-final-resolve");
}

// At level 1 the glow opens its view and runs the last blur, which first draws its missing
// producers (prepare, then three blurs down the chain); the glow composite follows in the
// parent, and the composite of the depth of field (off here) takes the image to the back buffer.
TEST_F(PostEffectFrames, GlowThenTheComposite) {
    using namespace posteffectframes;
    RenderView* scene = DrawSceneImage(1);
    PostEffect::ViewRunner glow{scene, &mContext, {}};
    PostEffect::ViewRunner parent{scene, &mContext, {}};
    ASSERT_TRUE(PostEffect::Glow(glow.Get(), parent.Get()));
    ASSERT_NE(glow.mpView, scene);
    EXPECT_STREQ(glow.mpView->GetName(), "Glow");
    std::vector<std::string> names;
    for (RenderPass* pass : PassesOf(*glow.mpView)) names.push_back(pass->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Post Effect \"FX_GlowPrepare\", pass 0",
                                               "Post Effect \"FX_GaussianBlur\", pass 0",
                                               "Post Effect \"FX_GaussianBlur\", pass 0",
                                               "Post Effect \"FX_GaussianBlur\", pass 0"}));
    const std::vector<RenderPass*> glowPasses = PassesOf(*glow.mpView);
    const int32_t written[] = {22, 23, 24, 25};
    for (size_t i = 0; i < glowPasses.size() && i < 4; ++i)
        EXPECT_EQ(glowPasses[i]->mParams.mTargets.mColor[0].mID, written[i]) << i;
    EXPECT_EQ(BoundTarget(*glowPasses[0], PostEffect::kInputParameter), 1);
    EXPECT_EQ(BoundTarget(*glowPasses[3], PostEffect::kInputParameter), 24);

    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    PostEffectDOFOptions options;  // "dof" off: the composite alone
    SceneRenderSettings settings;
    ASSERT_TRUE(PostEffect::DepthOfField(settings, nullptr, options, composite.Get()));
    names.clear();
    for (RenderPass* pass : PassesOf(*scene)) names.push_back(pass->GetName());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "Post Effect \"FX_Glow\", pass 0");
    EXPECT_EQ(names[2], "Post Effect \"FX_PostColor\", pass 0");
    const std::vector<RenderPass*> scenePasses = PassesOf(*scene);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(BoundTarget(*scenePasses[1], PostEffect::kInputParameter + k), k == 0 ? 1 : 21 + k) << k;
    EXPECT_EQ(scenePasses[2]->mParams.mBackBuffer, 1);
    ExpectFrame("post-glow");
}

// At level 0 the HDR image is kept as RGBM (post effect 21 into target 2); the composite
// (post effect 0) decodes it and tone maps it (feature 0x20000) into the frame's image, and
// the anti-aliasing (18) takes that to the back buffer. A box of 3 times white and a bright
// warm one show the curve's shoulder; the boxes' edges are softened.
TEST_F(PostEffectFrames, TonemapAndAntiAliasingThroughTheRGBMTarget) {
    using namespace posteffectframes;
    RenderFeatures::SetTechniqueLevel(0);
    BuildPostEffectGraph(0);
    mpSceneSimple = K3EffectCache::GetEffectForFrame(nullptr, 1, K3EffectCache::FindProgram(3, 0, 0, 0), 0);
    ASSERT_NE(mpSceneSimple, nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mpSceneSimple), 0);
    RenderView* scene = DrawSceneImage(1);
    RenderPass* image = PassesOf(*scene)[0];
    AddBox(image, 0.15f, 0.7f, 0.25f, 0.2f, Color(3.0f, 3.0f, 3.0f));
    AddBox(image, 0.45f, 0.05f, 0.2f, 0.2f, Color(2.5f, 1.2f, 0.4f));
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, ePostEffectPass_CreateBufferRGBM, params));
    params.mVariantMask = ePostComposite_Tonemap;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, ePostEffectPass_PostColor, params));
    params.mVariantMask = 0;
    params.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, PostEffect::FinalResolveIndexFor(true, 1, 0), params));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_STREQ(passes[1]->GetName(), "Post Effect \"FX_CreateBufferRGBM\", pass 0");
    EXPECT_EQ(passes[1]->mParams.mTargets.mColor[0].mID, 2);
    EXPECT_EQ(BoundTarget(*passes[2], PostEffect::kInputParameter), 2);
    EXPECT_EQ(passes[2]->mParams.mTargets.mColor[0].mID, 0);
    EXPECT_STREQ(passes[3]->GetName(), "Post Effect \"FX_FXAA\", pass 0");
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter), 0);
    ExpectFrame("post-tonemap-fxaa");
}

// At level 3 the image is kept as RGBM: the glow reads it decoded and writes it encoded again.
// A dusk-blue frame with nothing bright enough to glow comes out as it went in (read as RGBM
// channels, its green and blue passed the glow's threshold and the frame turned cyan).
TEST_F(PostEffectFrames, TheGlowOfAnRGBMImageKeepsItsColours) {
    using namespace posteffectframes;
    RenderFeatures::SetTechniqueLevel(3);
    BuildPostEffectGraph(3);
    mpSceneSimple = K3EffectCache::GetEffectForFrame(nullptr, 1, K3EffectCache::FindProgram(3, 0, 0, 0), 0);
    ASSERT_NE(mpSceneSimple, nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mpSceneSimple), 0);
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    RenderViewParams vp;
    vp.mpCamera = &mCamera;
    RenderView* scene = mGraph.CreateView(mpScene, vp);
    RenderPass* pass = scene->AddPass(RenderPassParams(1), mUses);
    ASSERT_NE(pass, nullptr);
    AddBox(pass, 0.0f, 0.0f, 1.0f, 1.0f, Color(0.2f, 0.4f, 0.5f));
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, ePostEffectPass_CreateBufferRGBM, params));
    PostEffect::ViewRunner glow{scene, &mContext, {}};
    PostEffect::ViewRunner parent{scene, &mContext, {}};
    ASSERT_TRUE(PostEffect::Glow(glow.Get(), parent.Get()));
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    PostEffectDOFOptions options;
    SceneRenderSettings settings;
    ASSERT_TRUE(PostEffect::DepthOfField(settings, nullptr, options, composite.Get()));
    const RgbaImage image = Execute();
    ASSERT_EQ(image.mWidth, kWidth);
    const uint8_t* centre = image.Pixel(kWidth / 2, kHeight / 2);  // no vignette there
    const int expected[3] = {51, 102, 128};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int(centre[c]), expected[c], 3) << c;
}

// Level 1 with glow and the legacy depth of field (near max 0.2, far max 0.5: the two-step
// blur, post effect 11 after its producers 9 and 7, and the composite's flag 0x1000000). The
// boxes stand at three depths, drawn far to near, with their linear depth drawn into the
// linear-depth target beside the image: the near orange one (0.15) and the far green one and
// lamp (0.9) blur, the middle blue one (0.45) stays sharp; the lamp also glows.
TEST_F(PostEffectFrames, DepthOfFieldAndGlowAtLevelOne) {
    using namespace posteffectframes;
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    // The camera block's post values come from the game scene's depth-of-field settings, in
    // parts of the camera's far clip.
    mCamera.SetNearClip(0.01f);
    mCamera.SetFarClip(1.0f);
    Scene game;
    mpScene->mpGameScene = &game;
    ScenePostSettings& dof = mpScene->mPostSettings;
    dof.mbDofEnabled = true;
    dof.mDofNear = 0.3f;
    dof.mDofFar = 0.6f;
    dof.mDofNearFalloff = dof.mDofFarFalloff = 0.1f;
    dof.mDofNearMax = 0.8f;  // stronger than the settings' maxima below, to show in a small frame
    dof.mDofFarMax = 1.0f;
    RenderViewParams vp;
    vp.mpCamera = &mCamera;
    RenderView* scene = mGraph.CreateView(mpScene, vp);
    scene->SetName("Scene");
    struct Box {
        float mX, mY, mW, mH;
        Color mColor;
        float mDepth;
    };
    // Near to far: a pass draws its newest item first.
    const Box boxes[] = {{0.08f, 0.15f, 0.35f, 0.5f, Color(1.0f, 0.6f, 0.2f), 0.15f},
                         {0.35f, 0.35f, 0.3f, 0.4f, Color(0.3f, 0.5f, 1.0f), 0.45f},
                         {0.7f, 0.08f, 0.08f, 0.1f, Color(1.0f, 1.0f, 0.9f), 0.9f},  // the lamp
                         {0.62f, 0.3f, 0.3f, 0.6f, Color(0.3f, 0.9f, 0.4f), 0.9f}};
    for (const int32_t target : {1, int32_t(eRenderTargetID_LinearDepth)}) {
        const bool depth = target != 1;
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = depth ? 1.0f : 0.1f;
        p.mClearColor[1] = depth ? 1.0f : 0.15f;
        p.mClearColor[2] = depth ? 1.0f : 0.3f;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = scene->AddPass(p, mUses);
        for (const Box& b : boxes)
            AddBox(pass, b.mX, b.mY, b.mW, b.mH, depth ? Color(b.mDepth, b.mDepth, b.mDepth) : b.mColor);
    }
    PostEffect::ViewRunner glow{scene, &mContext, {}};
    PostEffect::ViewRunner parent{scene, &mContext, {}};
    ASSERT_TRUE(PostEffect::Glow(glow.Get(), parent.Get()));
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    PostEffectDOFOptions options;
    options.mbDOFFeature = true;
    options.mbLegacyDOF = true;
    SceneRenderSettings settings;
    settings.mbFXDOFEnabled = true;
    settings.mFXDOFNearMax = 0.2f;
    settings.mFXDOFFarMax = 0.5f;
    ASSERT_TRUE(PostEffect::DepthOfField(settings, nullptr, options, composite.Get()));
    ASSERT_NE(composite.mpView, scene);
    EXPECT_STREQ(composite.mpView->GetName(), "Depth-of-Field");
    std::vector<std::string> names;
    for (RenderPass* dof : PassesOf(*composite.mpView)) names.push_back(dof->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Post Effect \"FX_DepthOfFieldPrepare\", pass 0",
                                               "Post Effect \"FX_GaussianBlur\", pass 0",
                                               "Post Effect \"FX_GaussianBlur\", pass 0",
                                               "Post Effect \"FX_PostColor\", pass 0"}));
    // The blurs write their own targets; only the composite reaches the back buffer.
    const std::vector<RenderPass*> dofPasses = PassesOf(*composite.mpView);
    const int32_t written[] = {26, 27, 28};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dofPasses[i]->mParams.mTargets.mColor[0].mID, written[i]) << i;
        EXPECT_EQ(dofPasses[i]->mParams.mBackBuffer, 0) << i;
    }
    EXPECT_EQ(dofPasses[3]->mParams.mBackBuffer, 1);
    RenderPass* last = dofPasses.back();
    EXPECT_EQ(BoundTarget(*last, PostEffect::GetTargetParameter(28)), 28);
    EXPECT_EQ(BoundTarget(*last, PostEffect::GetTargetParameter(7)), 7);
    ExpectFrame("post-dof-glow");
    mpScene->mpGameScene = nullptr;
}

// The compute check (post effect 49) reads the frame's image and writes it again through a
// dispatch sized to the image, its 8 x 8 tiles copied and every other one inverted; the copy
// resolve then takes the image to the back buffer.
TEST_F(PostEffectFrames, TheComputeCheckInvertsEveryOtherTile) {
    using namespace posteffectframes;
    RenderView* view = DrawSceneImage();
    ASSERT_TRUE(PostEffect::Run(view, mContext, ePostEffectPass_ComputeTest, {}));
    const std::vector<RenderPass*> passes = PassesOf(*view);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_STREQ(passes[1]->GetName(), "Post Effect \"CS_ComputeTest\", pass 0");
    const K3ComputeInst* dispatch = passes[1]->mDraws.mpComputeItems;
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(dispatch->mThreadCount[0], kWidth);
    EXPECT_EQ(dispatch->mThreadCount[1], kHeight);
    EXPECT_EQ(dispatch->mThreadCount[2], 1u);
    ASSERT_EQ(K3EffectCache::WaitForEffect(dispatch->mpVariant), 0);
    RenderView* resolve = mGraph.CreateView(mpScene, RenderViewParams());
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::Run(resolve, mContext, ePostEffectPass_Copy, params));
    ExpectFrame("post-compute-test");
}

TEST_F(PostEffectFrames, RefusalsAndFailedInputs) {
    RenderView* view = mGraph.CreateView(mpScene, RenderViewParams());
    PostEffectPassParams params;
    EXPECT_FALSE(PostEffect::Run(view, mContext, -1, params));
    EXPECT_FALSE(PostEffect::Run(view, mContext, kPostEffectPassCount, params));
    EXPECT_FALSE(PostEffect::Run(nullptr, mContext, ePostEffectPass_FinalResolve, params));
    // The image is not written yet: its producer, the composite, needs the HDR image from the
    // glow, which needs it from the motion blur, which needs it from the glow again. The walk
    // stops at the glow already on it (it recursed without end before), the producers fail, and
    // with them the resolve, which adds no pass.
    EXPECT_FALSE(PostEffect::Run(view, mContext, ePostEffectPass_FinalResolve, params));
    EXPECT_TRUE(posteffectframes::PassesOf(*view).empty());
    { // The depth reduction's compute effects are level 0's alone: at level 1 it refuses and keeps the target.
        int32_t target = 3;
        EXPECT_FALSE(PostEffect::DepthReduction(view, mContext, nullptr, &target));
        EXPECT_EQ(target, 3);
        EXPECT_TRUE(posteffectframes::PassesOf(*view).empty());
    }
    EXPECT_EQ(PostEffect::GetTargetParameter(37), 70);
    EXPECT_EQ(PostEffect::GetTargetParameter(2), -1);
    mGraph.Reset();
}

// The depth reduction at level 0 on a 256 x 144 image: 8 x 8 tiles give 32 x 18, then 4 x 3,
// then the last pass stores the nearest and farthest depth. The image's red channel stands for
// depth: two boxes at 0.25 and 0.75 and a dot at 0.125 in the corner tile, over 0.95 where the
// depth buffer keeps its far plane (no surface there: left out). Each pass must read what the
// one before wrote.
TEST_F(PostEffectFrames, DepthReductionFindsTheNearestAndFarthestDepth) {
    RenderFeatures::SetTechniqueLevel(0);
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    RenderViewParams vp;
    vp.mpCamera = &mCamera;
    RenderView* view = mGraph.CreateView(mpScene, vp);
    RenderTargetDescription desc;
    desc.mWidth = posteffectframes::kWidth;
    desc.mHeight = posteffectframes::kHeight;
    desc.mUsage = eRenderTargetUsage_RGBA16F;
    const int32_t image = mUses.Declare(desc);
    ASSERT_GE(image, 0);
    RenderPassParams p(image);
    p.mClearColorFlag = 1;
    p.mOwnClearValues = 1;
    p.mClearColor[0] = 0.95f;
    p.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
    p.mClearDepthFlag = 1;
    p.mClearDepth = 1.0f;
    RenderPass* pass = view->AddPass(p, mUses);
    AddBox(pass, 0.1f, 0.1f, 0.3f, 0.5f, Color(0.25f, 0.0f, 0.0f));
    AddBox(pass, 0.6f, 0.4f, 0.3f, 0.5f, Color(0.75f, 0.0f, 0.0f));
    AddBox(pass, 0.0f, 0.0f, 0.01f, 0.01f, Color(0.125f, 0.0f, 0.0f));
    for (K3RenderInst* item = pass->mDraws.mpDrawItems; item != nullptr; item = item->mpNext) {
        item->mRenderState.SetValue(eRSF_DepthTest, 1);  // the boxes mark their depth
        item->mRenderState.SetValue(eRSF_DepthWrite, 1);
    }

    const float unset[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    GFXPlatformBufferDesc rangeDesc;
    rangeDesc.mUsage = 4;
    // Both views, as the passes that read the range later need: the writing dispatch binds
    // the unordered view alone.
    rangeDesc.mFlags = eGFXBuffer_UnorderedAccess | eGFXBuffer_ShaderResource | eGFXBuffer_Raw;
    rangeDesc.mSize = sizeof(unset);
    rangeDesc.mpInitialData = unset;
    GFXPlatformBuffer* range = CreatePlatformBuffer(rangeDesc);
    ASSERT_NE(range, nullptr);
    int32_t target = image;
    ASSERT_TRUE(PostEffect::DepthReduction(view, mContext, range, &target));
    EXPECT_NE(target, image);  // the last declared reduction target
    RenderView* reduction = nullptr;
    for (RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 1) reduction = static_cast<RenderViewLink*>(item)->mpView;
    ASSERT_NE(reduction, nullptr);
    const std::vector<RenderPass*> passes = posteffectframes::PassesOf(*reduction);
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_STREQ(passes[2]->GetName(), "ComputeDepthReduction Pass2");
    RenderTargetDescription last;
    ASSERT_TRUE(mUses.Describe(target, &last));
    EXPECT_EQ(last.mWidth, 4u);
    EXPECT_EQ(last.mHeight, 3u);
    for (RenderPass* reducing : passes)
        ASSERT_EQ(K3EffectCache::WaitForEffect(reducing->mDraws.mpComputeItems->mpVariant), 0);
    ASSERT_TRUE(mGraph.Prepare(mUses));
    {
        RenderGraphDeviceContext context(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_FALSE(mGraph.Execute(context, nullptr, 1));  // nothing reaches the back buffer
    }
    EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
    mGraph.Reset();

    GpuDevice& device = *RenderDevice::GetDevice();
    GpuBufferDesc staging;
    staging.mByteWidth = range->GetSize();
    staging.mUsage = GpuUsage::eStaging;
    staging.mCpuAccess = eGpuCpu_Read;
    const GpuBuffer copy = device.CreateBuffer(staging, nullptr);
    ASSERT_TRUE(copy);
    GpuContext& gpu = *device.GetImmediateContext();
    gpu.CopyResource(copy, range->mBuffer);
    float values[4] = {};
    GpuMapped mapped;
    ASSERT_EQ(gpu.Map(copy, 0, GpuMapMode::eRead, &mapped), GpuResult::eOk);
    std::memcpy(values, mapped.mpData, sizeof(values));
    gpu.Unmap(copy, 0);
    device.Release(copy);
    ReleasePlatformBuffer(range);
    EXPECT_NEAR(values[0], 0.125f, 1e-3f);
    EXPECT_NEAR(values[1], 0.75f, 1e-3f);
    EXPECT_EQ(values[2], 9.0f);  // only the pair is written
}

namespace posteffectframes {

// Largest channel difference of two pixels.
int PixelDistance(const uint8_t* a, const uint8_t* b) {
    int most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(int(a[c]) - int(b[c])));
    return most;
}

}  // namespace posteffectframes

// The edge blend (post effect 17 after its producers 16 and 15) beside the plain copy of the
// same scene: every pixel it changes lies on an edge of the plain frame (a 4-neighbour differs),
// it changes enough of them, and each changed one lies between its own colour and a neighbour's.
TEST_F(PostEffectFrames, TheEdgeBlendSoftensOnlyTheEdges) {
    using namespace posteffectframes;
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    RenderView* plain = DrawSceneImage();
    ASSERT_TRUE(PostEffect::Run(plain, mContext, ePostEffectPass_Copy, params));
    const RgbaImage before = Execute();
    RenderView* scene = DrawSceneImage();
    ASSERT_TRUE(PostEffect::Run(scene, mContext, ePostEffectPass_SMAAFinal, params));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_STREQ(passes[1]->GetName(), "Post Effect \"FX_SMAA_EdgeDetect\", pass 0");
    EXPECT_EQ(passes[1]->mParams.mTargets.mColor[0].mID, 39);
    EXPECT_EQ(BoundTarget(*passes[2], PostEffect::kInputParameter), 39);
    EXPECT_EQ(passes[2]->mParams.mTargets.mColor[0].mID, 40);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter), 0);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter + 1), 40);
    EXPECT_EQ(passes[3]->mParams.mBackBuffer, 1);
    const RgbaImage after = Execute();
    ASSERT_EQ(before.mWidth, after.mWidth);
    int changed = 0;
    for (uint32_t y = 1; y + 1 < kHeight; ++y) {
        for (uint32_t x = 1; x + 1 < kWidth; ++x) {
            if (PixelDistance(before.Pixel(x, y), after.Pixel(x, y)) <= 1)
                continue;
            ++changed;
            const uint8_t* neighbours[4] = {before.Pixel(x - 1, y), before.Pixel(x + 1, y), before.Pixel(x, y - 1),
                                            before.Pixel(x, y + 1)};
            int edge = 0;
            for (const uint8_t* n : neighbours)
                edge = std::max(edge, PixelDistance(n, before.Pixel(x, y)));
            ASSERT_GT(edge, 8) << "changed away from an edge at " << x << ", " << y;
            // Between the pixel and the farthest neighbour, channel by channel.
            for (int c = 0; c < 3; ++c) {
                int lo = before.Pixel(x, y)[c], hi = lo;
                for (const uint8_t* n : neighbours) {
                    lo = std::min(lo, int(n[c]));
                    hi = std::max(hi, int(n[c]));
                }
                EXPECT_GE(int(after.Pixel(x, y)[c]), lo - 1) << x << ", " << y;
                EXPECT_LE(int(after.Pixel(x, y)[c]), hi + 1) << x << ", " << y;
            }
        }
    }
    // The two boxes' outlines alone are several hundred pixels long.
    EXPECT_GT(changed, 400);
}

// The brush outline at level 1, as the scene view draws it: the outline source from the image
// at half size (25), the outline from its luma edges (26), widened back up the blur chain (29
// after its producers 27, 28 and 30), then inked over the image in brush strokes (32); the
// composite takes the image to the back buffer. Dark wavering strokes follow the boxes' edges.
// A pass binds the lookup textures its effect samples (null here: no game data holds them),
// and only those. No effect of ours samples one, so the blend weights' effect is made to read
// the two edge-blend lookups.
TEST_F(PostEffectFrames, APassGetsTheLookupTexturesItsEffectReads) {
    using namespace posteffectframes;
    K3EffectCacheVariant* weights = K3EffectCache::GetEffect(nullptr, 1, 32, 0, 0, -1);
    ASSERT_NE(weights, nullptr);
    const uint32_t lookups = (1u << (75 - 64)) | (1u << (76 - 64));
    ASSERT_EQ(weights->mParameterMask[2] & lookups, 0u);
    weights->mParameterMask[2] |= lookups;
    RenderView* scene = DrawSceneImage();
    PostEffectPassParams params;
    params.mbBackBuffer = 1;
    const bool ran = PostEffect::Run(scene, mContext, ePostEffectPass_SMAAFinal, params);
    weights->mParameterMask[2] &= ~lookups;
    ASSERT_TRUE(ran);
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 4u);
    ASSERT_STREQ(passes[2]->GetName(), "Post Effect \"FX_SMAA_BlendWeight\", pass 0");
    EXPECT_EQ(EntryKind(*passes[2], 75), eK3Parameter_Texture);
    EXPECT_EQ(EntryKind(*passes[2], 76), eK3Parameter_Texture);
    EXPECT_EQ(EntryKind(*passes[2], 77), -1);
    EXPECT_EQ(EntryKind(*passes[1], 75), -1);  // the edges' effect reads none
    EXPECT_EQ(EntryKind(*passes[3], 76), -1);
    mGraph.Reset();
}

TEST_F(PostEffectFrames, OutlinesAndBrushStrokesAtLevelOne) {
    using namespace posteffectframes;
    RenderView* scene = DrawSceneImage(1);
    PostEffectPassParams params;
    for (int32_t pass : {25, 26, 29, 32}) ASSERT_TRUE(PostEffect::Run(scene, mContext, pass, params)) << pass;
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 8u);
    std::vector<std::string> names;
    std::vector<int32_t> written;
    for (size_t i = 1; i < passes.size(); ++i) {
        names.push_back(passes[i]->GetName());
        written.push_back(passes[i]->mParams.mTargets.mColor[0].mID);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Post Effect \"FX_CreateOutlineSrcQuarter\", pass 0",
                                               "Post Effect \"FX_CreateOutline\", pass 0",
                                               "Post Effect \"FX_GaussianBlur_Outline\", pass 0",
                                               "Post Effect \"FX_GaussianBlur_Outline\", pass 0",
                                               "Post Effect \"FX_BlurUp\", pass 0", "Post Effect \"FX_BlurUp\", pass 0",
                                               "Post Effect \"FX_BrushOutline_Simple\", pass 0"}));
    EXPECT_EQ(written, (std::vector<int32_t>{16, 17, 18, 19, 18, 17, 1}));
    const int32_t read[][2] = {{-1, -1}, {1, -1}, {1, 16}, {17, -1}, {18, -1}, {18, 19}, {17, 18}, {17, 1}};
    for (size_t i = 1; i < passes.size(); ++i)
        for (int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(BoundTarget(*passes[i], PostEffect::kInputParameter + k), read[i][k]) << i << " " << k;

    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    PostEffectDOFOptions options;
    SceneRenderSettings settings;
    ASSERT_TRUE(PostEffect::DepthOfField(settings, nullptr, options, composite.Get()));
    ExpectFrame("post-outline-brush");
}

// The outline source from the linear depth (23, effect 43, no inputs: it reads target 7) as
// the level-0 brush path starts it: taken to half size (24), edged (26) and inked (32). Where
// depth steps the ink follows, so the box drawn in the background's colour, nearer than the
// background, is outlined though its colour cannot be seen; the coloured boxes are outlined too.
TEST_F(PostEffectFrames, OutlinesFromTheLinearDepth) {
    using namespace posteffectframes;
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    RenderViewParams vp;
    vp.mpCamera = &mCamera;
    RenderView* scene = mGraph.CreateView(mpScene, vp);
    scene->SetName("Scene");
    const Color background(0.1f, 0.15f, 0.3f);
    struct Box {
        float mX, mY, mW, mH;
        Color mColor;
        float mDepth;
    };
    const Box boxes[] = {{0.08f, 0.15f, 0.35f, 0.5f, Color(1.0f, 0.6f, 0.2f), 0.15f},
                         {0.55f, 0.2f, 0.35f, 0.6f, background, 0.2f}};
    for (const int32_t target : {1, int32_t(eRenderTargetID_LinearDepth)}) {
        const bool depth = target != 1;
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = depth ? 1.0f : background.r;
        p.mClearColor[1] = depth ? 1.0f : background.g;
        p.mClearColor[2] = depth ? 1.0f : background.b;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = scene->AddPass(p, mUses);
        for (const Box& b : boxes)
            AddBox(pass, b.mX, b.mY, b.mW, b.mH, depth ? Color(b.mDepth, b.mDepth, b.mDepth) : b.mColor);
    }
    PostEffectPassParams params;
    for (int32_t pass : {24, 26, 32}) ASSERT_TRUE(PostEffect::Run(scene, mContext, pass, params)) << pass;
    std::vector<std::string> names;
    for (RenderPass* pass : PassesOf(*scene)) names.push_back(pass->GetName());
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"Post Effect \"FX_CreateOutlineSrc\", pass 0",
                                        "Post Effect \"FX_CreateOutlineSrcQuarter\", pass 0",
                                        "Post Effect \"FX_CreateOutline\", pass 0",
                                        "Post Effect \"FX_BrushOutline_Simple\", pass 0"}));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    EXPECT_EQ(passes[2]->mParams.mTargets.mColor[0].mID, 15);
    EXPECT_EQ(BoundTarget(*passes[2], PostEffect::GetTargetParameter(7)), 7);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter), 15);
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, PostEffectDOFOptions(), composite.Get()));
    ExpectFrame("post-outline-depth");
}

// The level-0 brush strokes with the brush filter, as the scene view draws them at level 0 with
// a brush quality: the image kept as RGBM (21 into target 2), the outline from the linear depth
// (23, 24, 26), the offsets along it (31, effect 45, into the RG16F target 21), the image read
// along them (33), then the filter: the edges kept and marked in the stencil (34), the rest
// smoothed where the stencil is unmarked (35). Dark, ragged strokes run along the boxes' edges
// and round the lamp; the flat insides and the background stay as they were.
TEST_F(PostEffectFrames, BrushStrokesAndTheirFilterAtLevelZero) {
    using namespace posteffectframes;
    RenderFeatures::SetTechniqueLevel(0);
    BuildPostEffectGraph(0);
    mpSceneSimple = K3EffectCache::GetEffectForFrame(nullptr, 1, K3EffectCache::FindProgram(3, 0, 0, 0), 0);
    ASSERT_NE(mpSceneSimple, nullptr);
    ASSERT_EQ(K3EffectCache::WaitForEffect(mpSceneSimple), 0);
    RenderView* scene = DrawSceneImage(1);
    RenderPassParams p{int32_t(eRenderTargetID_LinearDepth)};
    p.mClearColorFlag = 1;
    p.mOwnClearValues = 1;
    p.mClearColor[0] = p.mClearColor[1] = p.mClearColor[2] = p.mClearColor[3] = 1.0f;
    RenderPass* depth = scene->AddPass(p, mUses);
    AddBox(depth, 0.1f, 0.1f, 0.4f, 0.5f, Color(0.2f, 0.2f, 0.2f));
    AddBox(depth, 0.6f, 0.3f, 0.3f, 0.6f, Color(0.4f, 0.4f, 0.4f));
    AddBox(depth, 0.7f, 0.08f, 0.08f, 0.1f, Color(0.3f, 0.3f, 0.3f));
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, ePostEffectPass_CreateBufferRGBM, params));
    for (int32_t pass : {24, 26}) ASSERT_TRUE(PostEffect::Run(scene, mContext, pass, params)) << pass;
    params.mVariantMask = uint64_t(1) << 30;  // the brush outline's ink
    ASSERT_TRUE(PostEffect::Run(scene, mContext, 31, params));
    params.mVariantMask = 0;
    for (int32_t pass : {33, 34, 35}) ASSERT_TRUE(PostEffect::Run(scene, mContext, pass, params)) << pass;
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 10u);
    struct Expected {
        const char* mpName;
        int32_t mWrites;
        int32_t mReads[3];
    };
    const Expected expected[] = {
        {"Post Effect \"FX_BrushOutline\", pass 0", 21, {17, -1, -1}},
        {"Post Effect \"FX_BrushOffsetApply\", pass 0", 2, {2, 21, -1}},
        {"Post Effect \"FX_BrushOutlineBlurPrepare\", pass 0", 2, {2, 17, 7}},
        {"Post Effect \"FX_BrushOutlineBlur\", pass 0", 2, {2, 17, 7}},
    };
    for (size_t i = 0; i < 4; ++i) {
        RenderPass& pass = *passes[6 + i];
        EXPECT_STREQ(pass.GetName(), expected[i].mpName);
        EXPECT_EQ(pass.mParams.mTargets.mColor[0].mID, expected[i].mWrites) << i;
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(BoundTarget(pass, PostEffect::kInputParameter + k), expected[i].mReads[k]) << i << " " << k;
    }
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, PostEffectDOFOptions(), composite.Get()));
    ExpectFrame("post-brush-level0");
}

// The occlusion filter (22) smooths the occlusion target in place: it reads target 10 and the
// linear depth beside it and writes target 10 again, into a fresh copy (its draw flag), so the
// smoothing never reads what it has written. The frame draws on the device.
TEST_F(PostEffectFrames, TheOcclusionFilterSmoothsTheOcclusionInPlace) {
    using namespace posteffectframes;
    constexpr int32_t kOcclusion = 10;
    RenderView* scene = DrawSceneImage(1);
    for (const int32_t target : {kOcclusion, int32_t(eRenderTargetID_LinearDepth)}) {
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = p.mClearColor[1] = p.mClearColor[2] = p.mClearColor[3] = 1.0f;
        RenderPass* pass = scene->AddPass(p, mUses);
        AddBox(pass, 0.25f, 0.25f, 0.5f, 0.4f, Color(0.2f, 0.2f, 0.2f));
    }
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, 22, params));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_STREQ(passes[3]->GetName(), "Post Effect \"FX_OcclusionFilter\", pass 0");
    EXPECT_EQ(passes[3]->mParams.mTargets.mColor[0].mID, kOcclusion);
    EXPECT_EQ(passes[3]->mParams.mFlipSameTargets, 1);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter), kOcclusion);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::GetTargetParameter(7)), 7);
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, PostEffectDOFOptions(), composite.Get()));
    Execute();
}

// A scene with "FX Sharp Shadows Enabled" asks every post effect for its sharp-shadow variant:
// the occlusion filter, which has one, smooths less; the copy, which has none, keeps its own.
TEST_F(PostEffectFrames, ASharpShadowSceneAsksForTheSharpVariants) {
    using namespace posteffectframes;
    Scene game;
    mpScene->mpGameScene = &game;
    RenderView* scene = DrawSceneImage();  // the image the copy reads; the occlusion and depth beside it
    for (const int32_t target : {10, int32_t(eRenderTargetID_LinearDepth)}) {
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        scene->AddPass(p, mUses);
    }
    const auto keyOf = [this](int32_t index) {
        RenderView* view = mGraph.CreateView(mpScene, RenderViewParams());
        PostEffectPassParams params;
        EXPECT_TRUE(PostEffect::Run(view, mContext, index, params)) << index;
        const std::vector<RenderPass*> passes = PassesOf(*view);
        K3RenderInst* item = passes.empty() ? nullptr : passes.back()->mDraws.mpDrawItems;
        return item != nullptr && item->mpVariant != nullptr ? int64_t(item->mpVariant->mVariantKey) : int64_t(-1);
    };
    EXPECT_EQ(keyOf(ePostEffectPass_OcclusionFilter), 0);
    game.mRenderSettings.mbFXSharpShadowsEnabled = true;
    EXPECT_EQ(keyOf(ePostEffectPass_OcclusionFilter), 0x10000);
    EXPECT_EQ(keyOf(ePostEffectPass_Copy), 0);
    mGraph.Reset();
    mpScene->mpGameScene = nullptr;
}

// The new depth of field at level 1 with the camera's HQ blur off and a far maximum above 0.5:
// prepare (40), half size (42), the near and far layers blurred across (43, two targets) and
// down (44), the far layer widened (45, 46), then the composite with flag 0x4000000. The near
// orange box (0.15) and the far green box and lamp (0.9) blur, the middle blue one (0.45)
// stays sharp, and the near box's blur spreads over the boxes behind it.
TEST_F(PostEffectFrames, NewDepthOfFieldBlursNearAndFarLayers) {
    using namespace posteffectframes;
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    mCamera.SetNearClip(0.01f);
    mCamera.SetFarClip(1.0f);
    mCamera.SetUseHQDOF(false);
    Scene game;
    mpScene->mpGameScene = &game;
    ScenePostSettings& dof = mpScene->mPostSettings;
    dof.mbDofEnabled = true;
    dof.mDofNear = 0.3f;
    dof.mDofFar = 0.6f;
    dof.mDofNearFalloff = dof.mDofFarFalloff = 0.1f;
    dof.mDofNearMax = 1.0f;
    dof.mDofFarMax = 1.0f;
    RenderViewParams vp;
    vp.mpCamera = &mCamera;
    RenderView* scene = mGraph.CreateView(mpScene, vp);
    scene->SetName("Scene");
    struct Box {
        float mX, mY, mW, mH;
        Color mColor;
        float mDepth;
    };
    const Box boxes[] = {{0.08f, 0.15f, 0.35f, 0.5f, Color(1.0f, 0.6f, 0.2f), 0.15f},
                         {0.35f, 0.35f, 0.3f, 0.4f, Color(0.3f, 0.5f, 1.0f), 0.45f},
                         {0.7f, 0.08f, 0.08f, 0.1f, Color(1.0f, 1.0f, 0.9f), 0.9f},
                         {0.62f, 0.3f, 0.3f, 0.6f, Color(0.3f, 0.9f, 0.4f), 0.9f}};
    for (const int32_t target : {1, int32_t(eRenderTargetID_LinearDepth)}) {
        const bool depth = target != 1;
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = depth ? 1.0f : 0.1f;
        p.mClearColor[1] = depth ? 1.0f : 0.15f;
        p.mClearColor[2] = depth ? 1.0f : 0.3f;
        p.mClearColor[3] = 1.0f;
        RenderPass* pass = scene->AddPass(p, mUses);
        for (const Box& b : boxes)
            AddBox(pass, b.mX, b.mY, b.mW, b.mH, depth ? Color(b.mDepth, b.mDepth, b.mDepth) : b.mColor);
    }
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    PostEffectDOFOptions options;
    options.mbDOFFeature = true;
    options.mbLegacyDOF = false;
    options.mbNewDOFCapable = true;
    options.mbPrepareCapable = true;
    SceneRenderSettings settings;
    settings.mbFXDOFEnabled = true;
    settings.mFXDOFNearMax = 0.2f;
    settings.mFXDOFFarMax = 0.8f;
    ASSERT_TRUE(PostEffect::DepthOfField(settings, &mCamera, options, composite.Get()));
    std::vector<std::string> names;
    std::vector<int32_t> written;
    for (RenderPass* pass : PassesOf(*composite.mpView)) {
        names.push_back(pass->GetName());
        written.push_back(pass->mParams.mTargets.mColor[0].mID);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Post Effect \"FX_NewDepthOfFieldPrepare\", pass 0",
                                               "Post Effect \"FX_NewDepthOfFieldPrepareHalf\", pass 0",
                                               "Post Effect \"FX_DepthOfFieldBlurH1x\", pass 0",
                                               "Post Effect \"FX_DepthOfFieldBlurV1x\", pass 0",
                                               "Post Effect \"FX_DepthOfFieldBlurH2x2\", pass 0",
                                               "Post Effect \"FX_DepthOfFieldBlurV2x2\", pass 0",
                                               "Post Effect \"FX_PostColor\", pass 0"}));
    EXPECT_EQ(written, (std::vector<int32_t>{30, 31, 32, 33, 36, 37, -1}));
    const std::vector<RenderPass*> passes = PassesOf(*composite.mpView);
    ASSERT_EQ(passes.size(), 7u);
    EXPECT_EQ(passes[2]->mParams.mTargets.mColor[1].mID, 34);  // the far layer beside the near one
    EXPECT_EQ(passes[3]->mParams.mTargets.mColor[1].mID, 35);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::kInputParameter + 1), 34);
    EXPECT_EQ(passes[6]->mParams.mBackBuffer, 1);
    for (const int32_t target : {30, 33, 35, 37})
        EXPECT_EQ(BoundTarget(*passes[6], PostEffect::GetTargetParameter(target)), target) << target;
    ExpectFrame("post-new-dof");
    mpScene->mpGameScene = nullptr;
}

// Motion blur (post effect 14) smears the image along the velocity target where it moves: a
// band across the middle moves to the right. Then the composite with the camera's radial blur
// (flag 0x10000) draws its producer, the radial blur (13) into the half-size target 38, and
// blends it in, tinted red, from the inner to the outer radius: the corners smear towards the
// centre, the middle stays as it is.
TEST_F(PostEffectFrames, MotionBlurThenTheRadialBlurInTheComposite) {
    using namespace posteffectframes;
    mCamera.SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    mCamera.SetViewMatrix(Matrix4());
    mCamera.SetFXRadialBlurActive(true);
    mCamera.SetFXRadialBlurIntensity(1.0f);
    mCamera.SetFXRadialBlurInnerRadius(0.4f);
    mCamera.SetFXRadialBlurOuterRadius(1.0f);
    mCamera.SetFXRadialBlurScale(0.3f);
    mCamera.SetFXRadialBlurTint(Color(1.0f, 0.2f, 0.1f));
    mCamera.SetFXRadialBlurTintIntensity(1.0f);
    Scene game;
    mpScene->mpGameScene = &game;  // the camera block carries the post values
    FrameTimer::Get().SetFixedStep(1.0f / 60.0f);  // the blur reads a 1/60 s frame's motion as it is
    FrameTimer::Get().Update();
    FrameTimer::Get().SetFixedStep(0.0f);
    RenderView* scene = DrawSceneImage(1);
    RenderPassParams velocity(6);
    velocity.mClearColorFlag = 1;
    velocity.mOwnClearValues = 1;
    velocity.mClearColor[0] = velocity.mClearColor[1] = 0.5f;  // no motion
    velocity.mClearColor[3] = 1.0f;
    RenderPass* motion = scene->AddPass(velocity, mUses);
    AddBox(motion, 0.0f, 0.35f, 1.0f, 0.3f, Color(0.5f + 4.0f * 0.05f, 0.5f, 0.0f));  // 5 % of the width
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, 14, params));
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), &mCamera, PostEffectDOFOptions(), composite.Get()));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 5u);
    EXPECT_STREQ(passes[2]->GetName(), "Post Effect \"FX_MotionBlur\", pass 0");
    EXPECT_EQ(passes[2]->mParams.mTargets.mColor[0].mID, 1);
    EXPECT_EQ(BoundTarget(*passes[2], PostEffect::kInputParameter + 1), 6);
    EXPECT_STREQ(passes[3]->GetName(), "Post Effect \"FX_RadialBlur\", pass 0");
    EXPECT_EQ(passes[3]->mParams.mTargets.mColor[0].mID, 38);
    EXPECT_STREQ(passes[4]->GetName(), "Post Effect \"FX_PostColor\", pass 0");
    EXPECT_EQ(BoundTarget(*passes[4], PostEffect::kInputParameter + 1), 38);
    ExpectFrame("post-motion-radial");
    mpScene->mpGameScene = nullptr;
}

// The low-resolution passes' targets at level 1: the linear depth at half size (37, no inputs:
// it reads the linear depth target) and the depth buffer's (36), then their layer, a
// translucent premultiplied red box drawn at half size into target 12, laid over the image
// (38). The box shows over the scene with soft, half-size edges.
TEST_F(PostEffectFrames, TheHalfSizeLayerOverTheImage) {
    using namespace posteffectframes;
    RenderView* scene = DrawSceneImage(1);
    for (const int32_t target : {int32_t(eRenderTargetID_LinearDepth), int32_t(eRenderTargetID_BackBufferQuarter)}) {
        const bool layer = target == eRenderTargetID_BackBufferQuarter;
        RenderPassParams p(target);
        p.mClearColorFlag = 1;
        p.mOwnClearValues = 1;
        p.mClearColor[0] = p.mClearColor[1] = p.mClearColor[2] = layer ? 0.0f : 0.5f;
        p.mClearColor[3] = 1.0f;  // the layer: nothing drawn, the whole image shows through
        if (!layer) {  // the depth buffer beside linear depth, as the scene passes leave it
            p.mTargets.SetDepth(eRenderTargetID_DepthBuffer);
            p.mClearDepthFlag = 1;
            p.mClearDepth = 1.0f;
        }
        RenderPass* pass = scene->AddPass(p, mUses);
        AddBox(pass, 0.25f, 0.25f, 0.5f, 0.4f, layer ? Color(0.45f, 0.05f, 0.05f, 0.5f) : Color(0.3f, 0.3f, 0.3f));
    }
    PostEffectPassParams params;
    for (const int32_t pass : {37, 36, 38}) ASSERT_TRUE(PostEffect::Run(scene, mContext, pass, params)) << pass;
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 6u);
    EXPECT_STREQ(passes[3]->GetName(), "Post Effect \"FX_LinearDownSampleDepth\", pass 0");
    EXPECT_EQ(passes[3]->mParams.mTargets.mColor[0].mID, 14);
    EXPECT_EQ(BoundTarget(*passes[3], PostEffect::GetTargetParameter(7)), 7);
    EXPECT_STREQ(passes[4]->GetName(), "Post Effect \"FX_DownSampleDepth\", pass 0");
    EXPECT_EQ(passes[4]->mParams.mTargets.mColor[0].mID, 13);
    EXPECT_EQ(BoundTarget(*passes[4], PostEffect::kInputParameter), 3);
    EXPECT_STREQ(passes[5]->GetName(), "Post Effect \"FX_CompositeQuarter\", pass 0");
    EXPECT_EQ(passes[5]->mParams.mTargets.mColor[0].mID, 1);
    EXPECT_EQ(BoundTarget(*passes[5], PostEffect::kInputParameter + 1), 12);
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, PostEffectDOFOptions(), composite.Get()));
    ExpectFrame("post-quarter-layer");
}

// The lines drawn into a line target (cleared to nothing) laid over the HDR image by a line
// resolve, which draws into the image itself (no fresh copy): two thin white bars and a
// half-transparent one cross the scene. With one sample (50, target 41) each texel is laid
// over as it is; with four (52, target 43) the samples are averaged, premultiplied, so the
// bars' edges that cross pixels blend softly.
struct LineResolveCase {
    int32_t mPass, mTarget;
    const char* mpEffect;
    const char* mpReference;
};

class PostEffectLineFrames : public PostEffectFrames, public ::testing::WithParamInterface<LineResolveCase> {};

TEST_P(PostEffectLineFrames, LinesLaidOverTheImage) {
    using namespace posteffectframes;
    const LineResolveCase& c = GetParam();
    RenderView* scene = DrawSceneImage(1);
    // The lines are drawn in a sub-view, as the scene's line pass is: its targets are pushed
    // over the image's, which stays bound to be drawn over.
    const uint8_t pushed[3] = {1, 1, 0};
    RenderView* sub = scene->CreateSubViewLike(pushed);
    ASSERT_NE(sub, nullptr);
    RenderPassParams p(c.mTarget);
    p.mClearColorFlag = 1;
    p.mOwnClearValues = 1;
    RenderPass* lines = sub->AddPass(p, mUses);
    AddBox(lines, 0.05f, 0.45f, 0.9f, 0.02f, Color(1.0f, 1.0f, 1.0f, 1.0f));
    AddBox(lines, 0.5f, 0.05f, 0.015f, 0.9f, Color(1.0f, 1.0f, 1.0f, 1.0f));
    AddBox(lines, 0.05f, 0.75f, 0.9f, 0.04f, Color(0.1f, 0.1f, 0.1f, 0.5f));
    PostEffectPassParams params;
    ASSERT_TRUE(PostEffect::Run(scene, mContext, c.mPass, params));
    const std::vector<RenderPass*> passes = PassesOf(*scene);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[1]->GetName(), std::string("Post Effect \"") + c.mpEffect + "\", pass 0");
    EXPECT_EQ(passes[1]->mParams.mTargets.mColor[0].mID, 1);
    EXPECT_EQ(passes[1]->mParams.mFlipSameTargets, 0);  // drawn over the image, not into a copy
    EXPECT_EQ(BoundTarget(*passes[1], PostEffect::kInputParameter), c.mTarget);
    PostEffect::ViewRunner composite{scene, &mContext, {}};
    composite.mParams.mbBackBuffer = 1;
    ASSERT_TRUE(PostEffect::DepthOfField(SceneRenderSettings(), nullptr, PostEffectDOFOptions(), composite.Get()));
    ExpectFrame(c.mpReference);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PostEffectLineFrames,
    ::testing::Values(LineResolveCase{ePostEffectPass_ResolveLines1x, eRenderTargetID_Lines_1x,
                                      "FX_MSAAResolveLines_Float4_1x", "post-lines-1x"},
                      LineResolveCase{52, eRenderTargetID_Lines_1x + 2, "FX_MSAAResolveLines_Float4_4x",
                                      "post-lines-4x"}));
