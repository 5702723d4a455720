// A game scene's views drawn on the Vulkan device (lavapipe) through the frame set-up: the
// camera view cleared to the scene's background and two viewport insets over it, each drawn
// by the scene's render object through its own camera view. Compared with the reference image
// scene-views-low (128x72) in Engine/Tests/render/reference/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "gpu/GpuTestSupport.h"
#include "gpu/vulkan/VulkanDevice.h"
#include "render/core/RenderObjectInterface.h"
#include "render/defaults/DefaultRenderResources.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/post/SceneDepthRange.h"
#include "render/device/SurfaceFormat.h"
#include "render/draw/K3RenderInst.h"
#include "render/dx11/GFXPlatformBuffer.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectCache.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderGraphDeviceContext.h"
#include "render/frame/sceneview/SceneFrameTestGame.h"
#include "render/frame/sceneview/SceneDeferredLights.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/vertex/K3GFXVertexState.h"
#include "render/params/ParameterBlocks.h"
#include "render/state/K3RenderStateBlock.h"
#include "render/target/FrameRenderTargets.h"
#include "render/target/RenderTargetPool.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "scene/world/Camera.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/EngineEffectsSupport.h"
#include "support/engine/UnitSquareSupport.h"
#include "support/images/ImageComparison.h"

namespace scene_views_frames_test {

constexpr uint32_t kWidth = 128;
constexpr uint32_t kHeight = 72;

std::unique_ptr<GpuDevice> MakeVulkanDevice() {
    std::string why;
    return CreateVulkanGpuDevice(&why);
}

// A scene object that draws two boxes ("SceneSimple") into the alpha pass of every view it is
// handed, in the space of the view's unit orthographic camera. It is no mesh (the light set-up
// and the shadows read the fields of objects of the mesh category).
class BoxesObject : public RenderObjectInterface {
public:
    BoxesObject(Scene* scene, LinearHeap& heap, K3EffectCacheVariant* variant, K3GFXVertexState* square)
        : RenderObjectInterface(scene, kCategoryMovie, 0), mHeap(heap), mpVariant(variant), mpSquare(square) {}

    void Render(const RenderObjectViewList& views, uint64_t mask, void* context) override {
        const auto* submit = static_cast<const SceneRenderSubmit*>(context);
        if (submit != nullptr && submit->mpFrameLighting != nullptr)
            mpLightingDepthRange = submit->mpFrameLighting->GetDepthRange();
        int32_t index = 0;
        views.ForEach([&](RenderView* view) {
            if ((mask >> index++) & 1) {
                RenderPass* pass = view->GetPass(6);
                Box(pass, 0.1f, 0.45f, 0.35f, 0.45f, Color(1.0f, 0.6f, 0.2f));
                Box(pass, 0.6f, 0.1f, 0.3f, 0.3f, Color(0.3f, 0.9f, 0.4f));
                // A violet box at the lower left in the low-resolution pass, when asked, blended
                // as that layer keeps its pixels: premultiplied colour, and in alpha what of
                // the image still shows through.
                if (mbQuarterBox)
                    Box(view->GetPass(9), 0.05f, 0.05f, 0.3f, 0.3f, Color(0.6f, 0.3f, 0.9f), -1.0f, true);
                // The same boxes' depth (near and far) in the G-buffer pass, when asked.
                if (mbDepth) {
                    RenderPass* gbuffer = view->GetPass(0);
                    Box(gbuffer, 0.1f, 0.45f, 0.35f, 0.45f, Color(0.0f, 0.0f, 0.0f), 0.25f);
                    Box(gbuffer, 0.6f, 0.1f, 0.3f, 0.3f, Color(0.0f, 0.0f, 0.0f), 0.75f);
                }
            }
        });
    }
    bool mbDepth = false;
    bool mbQuarterBox = false;
    void* mpLightingDepthRange = nullptr;  // what the frame's lighting record kept

private:
    float* Block(int32_t slot) {
        const uint32_t words = K3EffectParameterTables::GetSlot(slot)->mSize;
        auto* block = static_cast<float*>(mHeap.Alloc(int32_t(words * 4), 16));
        std::memset(block, 0, words * 4);
        return block;
    }
    void Box(RenderPass* pass, float x, float y, float w, float h, const Color& color, float depth = -1.0f,
             bool layer = false) {
        if (pass == nullptr) return;
        Matrix4 world;
        world[0][0] = w;
        world[1][1] = h;
        world[3][0] = x;
        world[3][1] = y;
        world[3][2] = depth >= 0.0f ? -depth : -0.5f;
        float* object = Block(3);
        BufferObject_Fill(object, world, ObjectRecord());
        float* simple = Block(12);
        const float noClip[4] = {0, 0, 0, 0};
        BufferSimple_FillColor(simple, color, noClip);
        K3EffectParameters params;
        params.AddSingleParameter(mHeap, 3)->SetData(3, object, K3EffectParameterTables::GetSlot(3)->mSize);
        params.AddSingleParameter(mHeap, 12)->SetData(12, simple, K3EffectParameterTables::GetSlot(12)->mSize);
        K3RenderInst* item = pass->NewInstWithParameters(params);
        item->mpVariant = mpVariant;
        item->mpVertexState = mpSquare;
        item->SetPrimitives(4, 0, 2, 1);
        item->mRenderState = K3RenderStateBlock::GetDefault();
        item->mRenderState.SetValue(eRSF_CullMode, 0);
        item->mRenderState.SetValue(eRSF_DepthTest, depth >= 0.0f ? 1 : 0);
        item->mRenderState.SetValue(eRSF_DepthWrite, depth >= 0.0f ? 1 : 0);
        if (layer) {
            item->mRenderState.SetValue(eRSF_BlendEnable, 1);
            item->mRenderState.SetValue(eRSF_SrcBlend, 4);   // source alpha
            item->mRenderState.SetValue(eRSF_DestBlend, 5);  // inverse source alpha
            item->mRenderState.SetValue(eRSF_SeparateAlphaBlend, 1);
            item->mRenderState.SetValue(eRSF_AlphaSrcBlend, 0);   // zero
            item->mRenderState.SetValue(eRSF_AlphaDestBlend, 5);  // inverse source alpha
        }
    }

    LinearHeap& mHeap;
    K3EffectCacheVariant* mpVariant;
    K3GFXVertexState* mpSquare;
};

class SceneViewsFrames : public SceneFrameTestGame {
protected:
    void SetUp() override {
        SceneFrameTestGame::SetUp();
        RenderDevice::SetDeviceFactory(&MakeVulkanDevice);
        ASSERT_TRUE(RenderDevice::CreateDevice());
        ASSERT_TRUE(RenderDevice::CreateSwapChain(nullptr, kWidth, kHeight));
        ASSERT_NE(GFXPlatformContext_DX11::Get(), nullptr);
        ThreadRegistry::Initialize();
        ThreadScratch::Create(64 * 1024);
        BuildSurfaceFormatTable();
        ASSERT_TRUE(engineeffects::Load());
        mpSquare = unitsquare::MakeSquare(
            {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
        mGraph.SetGameViewSize(int32_t(kWidth), int32_t(kHeight));
        RenderDevice::UpdateGameView(kWidth, kHeight);  // the window the back-buffer passes fill
    }

    void TearDown() override {
        mpObject.reset();
        mpCaster.reset();
        if (RenderDevice::GetDevice() != nullptr) RenderDevice::GetContext()->ClearState();
        SceneDepthRange::ReleaseAll();
        mpSquare = nullptr;
        RenderTargetPool::DestroyAll();
        K3EffectCache::Shutdown();
        RenderDevice::Shutdown();
        RenderDevice::SetDeviceFactory(nullptr);
        SceneFrameTestGame::TearDown();
    }

    K3EffectCacheVariant* SceneSimple() {
        K3EffectCacheProgram* program = K3EffectCache::FindProgram(3, 0, 0, 0);
        K3EffectCacheVariant* variant = program ? K3EffectCache::GetEffectForFrame(nullptr, 1, program, 0) : nullptr;
        if (variant != nullptr) {
            EXPECT_EQ(K3EffectCache::WaitForEffect(variant), 0);
        }
        return variant;
    }

    // The harbour with its insets, drawn with `settings`, and the frame compared with the
    // reference (none: not compared).
    void DrawHarbour(SceneFrameSettings settings, const char* lastView, bool afterEffects = false,
                     const char* reference = "scene-views-low") {
        std::vector<Inset> insets;
        if (!afterEffects)
            insets = {Inset{Vector2(0.55f, 0.05f), Vector2(0.4f, 0.4f)}, Inset{Vector2(0.05f, 0.55f), Vector2(0.4f, 0.4f)}};
        Scene* harbour = Open("harbour", insets);
        ASSERT_NE(harbour, nullptr);
        mpHarbour = harbour;
        harbour->mRenderSettings.mbAfterEffectsEnabled = afterEffects;
        harbour->mRenderSettings.mLightEnvBackgroundColor = Color(0.15f, 0.22f, 0.32f, 1.0f);
        if (mpSceneSettings != nullptr)
            mpSceneSettings(harbour->mRenderSettings);
        if (mpLight != nullptr) {
            harbour->AddLight(mpLight);
            mpCaster = std::make_unique<RenderObject_Mesh>(harbour);  // a caster, with no geometry
            mpCaster->mBoundingBox.mMin = Vector3(-1.0f, -1.0f, 4.0f);
            mpCaster->mBoundingBox.mMax = Vector3(1.0f, 1.0f, 6.0f);
            mpCaster->mbCastShadows = true;
        }
        Camera* camera = CameraOf("harbour_cam");
        if (mpLight == nullptr) {
            camera->SetOrthographic(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
        } else {  // the lights' tiles need a view angle
            camera->SetHFOV(1.0f);
            camera->SetAspectRatio(float(kWidth) / float(kHeight));
        }
        camera->SetViewMatrix(Matrix4());
        K3EffectCacheVariant* variant = SceneSimple();
        ASSERT_NE(variant, nullptr);
        mpObject = std::make_unique<BoxesObject>(harbour, mHeap, variant, mpSquare.Get());
        mpObject->mbDepth = mbDepthBoxes;
        mpObject->mbQuarterBox = mbQuarterBox;

        ASSERT_TRUE(mGraph.BuildFrameParameters());
        ASSERT_EQ(BuildSceneFrame(mGraph, mUses, mHeap, settings, nullptr, nullptr), 1);
        const RenderView* last = mGraph.GetFirstView();
        while (last != nullptr && last->mpNext != nullptr) last = last->mpNext;
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->GetName(), lastView);
        if (mpCheckFrame != nullptr)
            mpCheckFrame(mGraph);
        ASSERT_TRUE(mGraph.Prepare(mUses));
        RenderGraphDeviceContext device(*GFXPlatformContext_DX11::Get(), 1);
        EXPECT_TRUE(mGraph.Execute(device, nullptr, 1));
        EXPECT_EQ(RenderTargetPool::GetInUseCount(), 0);
        mGraph.Reset();
        ASSERT_EQ(RenderDevice::GetSwapChain()->Present(0), GpuResult::eOk);
        const RgbaImage image = ReadBackTexture(*RenderDevice::GetDevice(), RenderDevice::GetBackBufferTexture());
        ASSERT_EQ(image.mWidth, kWidth);
        if (reference == nullptr) return;
        const ImageComparisonResult result =
            CompareWithReferenceImage(image, PLAYHOST_REFERENCE_IMAGES, reference, PLAYHOST_IMAGE_OUTPUT);
        EXPECT_TRUE(result.mbMatch) << result.mMessage;
        mpLightingDepthRange = mpObject->mpLightingDepthRange;
    }

    LinearHeap mHeap{1 << 20};
    FrameRenderTargets mUses{mHeap, int32_t(kWidth), int32_t(kHeight), 1.0f};
    RenderFrameGraph mGraph{mHeap, 1, nullptr};
    Ptr<K3GFXVertexState> mpSquare;
    std::unique_ptr<BoxesObject> mpObject;
    void (*mpSceneSettings)(SceneRenderSettings&) = nullptr;  // applied to the harbour once opened
    bool mbDepthBoxes = false;  // the boxes also mark their depth in the G-buffer pass
    bool mbQuarterBox = false;  // a third box in the low-resolution pass
    void (*mpCheckFrame)(const RenderFrameGraph&) = nullptr;  // looks at the built frame before it runs
    LightInstance* mpLight = nullptr;  // added to the harbour once opened (a perspective camera then)
    std::unique_ptr<RenderObject_Mesh> mpCaster;  // made with the light
    Scene* mpHarbour = nullptr;
    void* mpLightingDepthRange = nullptr;
};

// The first four floats of `buffer`, copied back from the device.
std::vector<float> ReadBackBuffer(GFXPlatformBuffer& buffer) {
    GpuDevice& device = *RenderDevice::GetDevice();
    GpuBufferDesc staging;
    staging.mByteWidth = buffer.GetSize();
    staging.mUsage = GpuUsage::eStaging;
    staging.mCpuAccess = eGpuCpu_Read;
    const GpuBuffer copy = device.CreateBuffer(staging, nullptr);
    std::vector<float> values(4, -1.0f);
    if (!copy) return values;
    GpuContext& gpu = *device.GetImmediateContext();
    gpu.CopyResource(copy, buffer.mBuffer);
    GpuMapped mapped;
    if (gpu.Map(copy, 0, GpuMapMode::eRead, &mapped) == GpuResult::eOk) {
        std::memcpy(values.data(), mapped.mpData, 4 * sizeof(float));
        gpu.Unmap(copy, 0);
    }
    device.Release(copy);
    return values;
}

// The harbour's view at technique level 3 with two viewport insets: the camera view clears the
// back buffer to the scene's blue-grey background and draws an orange box (upper left) and a
// green one (lower right) over the whole game view; each inset draws both again at 0.4 of the
// size in its own rectangle over the camera view (upper right and lower left).
TEST_F(SceneViewsFrames, TheCameraViewAndTwoInsets) {
    DrawHarbour(Level(3, int32_t(kWidth), int32_t(kHeight)), "DebugView");
}

// With the final resolve on, the views draw into the frame's image and a last view resolves it
// onto the back buffer: the same frame.
TEST_F(SceneViewsFrames, TheSameViewsThroughTheFinalResolve) {
    BuildPostEffectGraph(3);
    DefaultRenderResources::Initialise();  // the resolve's full-screen quad
    SceneFrameSettings settings = Level(3, int32_t(kWidth), int32_t(kHeight));
    settings.mbFinalResolve = true;
    settings.mFinalResolveIndex = PostEffect::FinalResolveIndexFor(false, 0, 3);
    DrawHarbour(settings, "Final Resolve");
    DefaultRenderResources::Shutdown();
}

// With "After Effects Enabled" at level 1 the harbour gets the full view: its boxes are drawn
// into the HDR image, the glow chain runs in its own view and the final composite takes the
// glowing image to the back buffer.
TEST_F(SceneViewsFrames, TheFullViewGlowsAtLevelOne) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);  // the post effects of the graph's level
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbGlow = true;
    {
        ConsoleCapture console;  // the frame build says what the full view drew
        DrawHarbour(settings, "DebugView", true, "post-full-view-glow");
        EXPECT_EQ(console.CountContaining("Render: full view of 'harbour' at technique level 1: glow, final composite"),
                  1);
    }
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// A scaled render at level 1: the full view's image is drawn into the frame's image, and a copy
// after the last pass takes it to the back buffer, the same picture as unscaled.
TEST_F(SceneViewsFrames, TheScaledFullViewIsCopiedToTheBackBuffer) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbGlow = true;
    settings.mbScaled = true;
    mpCheckFrame = [](const RenderFrameGraph& graph) {
        const RenderPass* last = nullptr;
        for (const RenderViewItem* item = graph.GetFirstView()->mpFirstItem; item != nullptr; item = item->mpNext)
            if (item->mItemKind == 0)
                last = static_cast<const RenderPass*>(item);
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->GetName(), "Post Effect \"FX_Copy\", pass 0");
        EXPECT_EQ(last->mParams.mBackBuffer, 1);
    };
    DrawHarbour(settings, "DebugView", true, "post-full-view-glow");
    mpCheckFrame = nullptr;
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// With "lowresalpha" at level 1 the "Downsampled" pass draws at quarter size after the quarter
// linear depth is made, and its image (a violet box at the lower left) is laid over the HDR
// image before the final composite.
TEST_F(SceneViewsFrames, TheLowResolutionPassIsLaidOverTheImage) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbLowResAlpha = true;
    mbQuarterBox = true;
    mpCheckFrame = [](const RenderFrameGraph& graph) {
        std::vector<std::string> names;
        for (const RenderViewItem* item = graph.GetFirstView()->mpFirstItem; item != nullptr; item = item->mpNext)
            if (item->mItemKind == 0)
                names.push_back(static_cast<const RenderPass*>(item)->GetName());
        const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
        const auto downsampled = at("Scene \"Downsampled\"");
        ASSERT_LT(downsampled, std::ptrdiff_t(names.size()));
        EXPECT_EQ(at("Post Effect \"FX_LinearDownSampleDepth\", pass 0") + 1, downsampled);
        EXPECT_EQ(at("Post Effect \"FX_CompositeQuarter\", pass 0"), downsampled + 1);
    };
    DrawHarbour(settings, "DebugView", true, "post-full-view-quarter");
    mpCheckFrame = nullptr;
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// With nothing drawn at low resolution the layer still clears (to alpha 1, all of the image
// showing through), so the composite leaves the glowing image as it was.
TEST_F(SceneViewsFrames, AnEmptyLowResolutionLayerLeavesTheImage) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbGlow = true;
    settings.mbLowResAlpha = true;
    DrawHarbour(settings, "DebugView", true, "post-full-view-glow");
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// The full view at level 1 with the "motionblur" feature on runs the motion blur before the
// final composite (once the velocity target is drawn), but only in frames the camera allows
// it: not when the camera's switch is off, nor in the first frame a camera is seen.
TEST_F(SceneViewsFrames, TheFullViewBlursMotionWhenTheCameraAllowsIt) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    harbour->mRenderSettings.mbAfterEffectsEnabled = true;
    Camera* camera = CameraOf("harbour_cam");
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbMotionBlur = true;
    // The blur reads the velocity target: here it counts as drawn this frame (the level-0
    // velocity pass draws it; without it the blur's input fails and nothing is blurred).
    mUses.AddUse(6);
    struct Case {
        const char* mpWhat;
        bool mbCameraBlur, mbSeenBefore;
        std::vector<std::string> mPostPasses;
    };
    const std::string blur = "Post Effect \"FX_MotionBlur\", pass 0";
    const std::string composite = "Post Effect \"FX_PostColor\", pass 0";
    const Case cases[] = {
        {"allowed", true, true, {blur, composite}},
        {"switched off", false, true, {composite}},
        {"first sight", true, false, {composite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        ResetMotionBlurHistory();
        camera->SetFXMotionBlurActive(c.mbCameraBlur);
        if (c.mbSeenBefore)
            IsMotionBlurValid(harbour, camera, 1.0f / 30.0f);
        ASSERT_TRUE(mGraph.BuildFrameParameters());
        ASSERT_EQ(BuildSceneFrame(mGraph, mUses, mHeap, settings, nullptr, nullptr), 1);
        std::vector<std::string> post;
        for (const RenderViewItem* item = mGraph.GetFirstView()->mpFirstItem; item != nullptr; item = item->mpNext) {
            const std::string name = item->mItemKind == 0 ? static_cast<const RenderPass*>(item)->GetName() : "";
            if (name.rfind("Post Effect", 0) == 0)
                post.push_back(name);
        }
        EXPECT_EQ(post, c.mPostPasses);
        mGraph.Reset();
    }
    camera->SetFXMotionBlurActive(false);
    ResetMotionBlurHistory();
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// With the "brush" feature at level 1 and the harbour's brush outline, brush blur and vignette
// on, the outline is made in a "Brush Outline" view (source at half size, luma edges, widened
// up the blur chain) and laid over the image in strokes with features 29-31: dark wavering ink
// along the boxes' edges, the image softened under it, the corners darkened.
TEST_F(SceneViewsFrames, TheFullViewInksBrushStrokesAtLevelOne) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(1);
    BuildPostEffectGraph(1);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(1, int32_t(kWidth), int32_t(kHeight));
    settings.mbBrush = true;
    mpSceneSettings = [](SceneRenderSettings& scene) {
        scene.mbFXBrushOutlineEnable = true;
        scene.mbFXBrushDOFEnable = true;
        scene.mbFXVignetteDOFEnabled = true;
    };
    DrawHarbour(settings, "DebugView", true, "post-full-view-brush");
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// Between the full view's passes: on the full path the linear depth made from the depth
// buffer ("lineardepth"), at level 0 its reduction to the scene's depth range, then, with
// environment shadows, the occlusion filter before the lit passes; at levels 1 and 2 the
// linear depth after "Main_PostShadows" when a later pass reads it; the lines resolved onto
// the HDR image after "Main_Lines" (the stencil lines' one sample, else the scene's MSAA
// quality); and on the full path the RGBM copy of the lit image after "Main_Alpha", which the
// final composite then reads.
TEST_F(SceneViewsFrames, TheFullViewRunsItsPostEffectsBetweenItsPasses) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    DefaultRenderResources::Initialise();
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    harbour->mRenderSettings.mbAfterEffectsEnabled = true;
    static int32_t environmentCalls = 0;
    SetEnvironmentShadowSetup([](SceneRenderContext&, RenderView* camera) {
        ++environmentCalls;
        return camera != nullptr;
    });
    struct Case {
        int32_t mLevel;
        bool mbEnvironmentShadows, mbLines, mbStencil;
        uint32_t mQuality;
        bool mbLinearDepth;  // the "lineardepth" feature
        bool mbReader;       // an object with render flag 0 reads the linear depth
        std::vector<std::string> mItems;  // the camera view's post effects, [sub-views] (the lines' "View") and two passes
    };
    const std::string shadows = "Scene \"Main_Shadows\"", alpha = "Scene \"Main_Alpha\"";
    const std::string filter = "Post Effect \"FX_OcclusionFilter\", pass 0";
    const std::string rgbm = "Post Effect \"FX_CreateBufferRGBM\", pass 0";
    const std::string composite = "Post Effect \"FX_PostColor\", pass 0";
    const std::string linear = "[Post Effect \"FX_CreateLinearDepth\"]", reduction = "[ComputeDepthReduction]";
    const auto resolve = [](const char* samples) {
        return std::string("Post Effect \"FX_MSAAResolveLines_Float4_") + samples + "\", pass 0";
    };
    const Case cases[] = {
        {3, false, false, false, 4, false, false, {shadows, alpha, rgbm, composite}},
        {3, true, false, false, 4, false, false, {filter, shadows, alpha, rgbm, composite}},
        {3, true, false, false, 4, true, false, {linear, filter, shadows, alpha, rgbm, composite}},
        // "dof" is on at level 0
        {0, false, false, false, 4, false, false, {reduction, shadows, alpha, rgbm, "[Depth-of-Field]"}},
        {0, false, false, false, 4, true, false, {linear, reduction, shadows, alpha, rgbm, "[Depth-of-Field]"}},
        {1, true, false, false, 4, false, false, {shadows, alpha, composite}},  // no filter away from the full path
        {1, false, false, false, 4, true, false, {shadows, alpha, composite}},  // nothing reads the linear depth
        {2, false, false, false, 4, false, true, {shadows, linear, alpha, composite}},
        {3, false, true, true, 4, false, false, {shadows, "[View]", resolve("1x"), alpha, rgbm, composite}},
        {3, false, true, false, 4, false, false, {shadows, "[View]", resolve("4x"), alpha, rgbm, composite}},
        {1, false, true, false, 8, false, true, {shadows, linear, "[View]", resolve("8x"), alpha, composite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.mLevel << ", environment shadows " << c.mbEnvironmentShadows
                                        << ", lines " << c.mbLines << ", quality " << c.mQuality << ", linear depth "
                                        << c.mbLinearDepth << ", reader " << c.mbReader);
        RenderFeatures::SetTechniqueLevel(c.mLevel);
        BuildPostEffectGraph(c.mLevel);
        harbour->mRenderSettings.mbGenerateNPRLines = c.mbLines;
        harbour->mRenderSettings.mbNPRStencilLines = c.mbStencil;
        harbour->mRenderSettings.mNPRMSAAQuality = c.mQuality;
        if (c.mbReader)
            harbour->AdjustRenderFlagCount(0, true);
        // The environment lights' first step writes the occlusion target the filter reads.
        if (c.mbEnvironmentShadows)
            mUses.AddUse(10);
        SceneFrameSettings settings = Level(c.mLevel, int32_t(kWidth), int32_t(kHeight));
        settings.mbLightShadowPath = c.mbEnvironmentShadows;
        settings.mbLinearDepth = c.mbLinearDepth;
        environmentCalls = 0;
        ASSERT_TRUE(mGraph.BuildFrameParameters());
        ASSERT_EQ(BuildSceneFrame(mGraph, mUses, mHeap, settings, nullptr, nullptr), 1);
        EXPECT_EQ(environmentCalls, c.mbEnvironmentShadows ? 1 : 0);  // asked only on the light-shadow path
        std::vector<std::string> items;
        for (const RenderViewItem* item = mGraph.GetFirstView()->mpFirstItem; item != nullptr; item = item->mpNext) {
            const std::string name = item->mItemKind == 0
                                         ? static_cast<const RenderPass*>(item)->GetName()
                                         : "[" + std::string(static_cast<const RenderViewLink*>(item)->mpView->GetName()) + "]";
            if (name.rfind("Post Effect", 0) == 0 || name[0] == '[' || name == shadows || name == alpha)
                items.push_back(name);
            // The full path makes its linear depth with the program of feature 0.
            if (name == linear) {
                const RenderView* view = static_cast<const RenderViewLink*>(item)->mpView;
                const RenderViewItem* first = view->mpFirstItem;
                ASSERT_TRUE(first != nullptr && first->mItemKind == 0);
                const K3RenderInst* draw = static_cast<const RenderPass*>(first)->mDraws.mpDrawItems;
                ASSERT_TRUE(draw != nullptr && draw->mpVariant != nullptr && draw->mpVariant->mpProgram != nullptr);
                EXPECT_EQ(draw->mpVariant->mpProgram->mProgramFeatures, c.mLevel == 0 || c.mLevel == 3 ? 1u : 0u);
            }
        }
        EXPECT_EQ(items, c.mItems);
        if (c.mbReader)
            harbour->AdjustRenderFlagCount(0, false);
        mGraph.Reset();
    }
    EXPECT_NE(SceneDepthRange::Find(harbour), nullptr);  // the level-0 reductions wrote the harbour's range
    EXPECT_EQ(SceneDepthRange::GetCount(), 1);
    SetEnvironmentShadowSetup(nullptr);
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// The full view at level 0: the lit image is copied to RGBM, the brush outline is made from it
// and laid over it in offset strokes with the brush filter after them, and the final
// composite decodes the result onto the back buffer.
TEST_F(SceneViewsFrames, TheFullViewInksBrushStrokesAtLevelZeroThroughRGBM) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(0);
    BuildPostEffectGraph(0);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(0, int32_t(kWidth), int32_t(kHeight));
    settings.mbBrush = true;
    mpSceneSettings = [](SceneRenderSettings& scene) {
        scene.mbFXBrushOutlineEnable = true;
        scene.mbFXBrushOutlineFilterEnable = true;
    };
    DrawHarbour(settings, "DebugView", true, "post-full-view-rgbm");
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// The full view at level 0 with "lineardepth": the boxes' depth (the orange one near, the
// green one far) becomes the linear depth, which is reduced to the scene's depth range and
// outlined; the brush strokes ink the boxes' edges where the depth steps, over the RGBM image.
TEST_F(SceneViewsFrames, TheFullViewOutlinesTheLinearDepthItMadeAtLevelZero) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetTechniqueLevel(0);
    BuildPostEffectGraph(0);
    DefaultRenderResources::Initialise();
    SceneFrameSettings settings = Level(0, int32_t(kWidth), int32_t(kHeight));
    settings.mbBrush = true;
    settings.mbLinearDepth = true;
    mbDepthBoxes = true;
    const SceneLightingHooks saved = SceneLightingHooks::Get();
    SceneLightingData::InstallSceneHooks();  // a lit scene: its frame lighting record keeps the range
    mpSceneSettings = [](SceneRenderSettings& scene) {
        scene.mbFXBrushOutlineEnable = true;
        scene.mbFXBrushOutlineFilterEnable = true;
    };
    DrawHarbour(settings, "DebugView", true, "post-full-view-depth");
    // The range of the drawn surfaces' linear depth: the orange box's 0.25 to the green one's
    // 0.75 (the cleared far plane is no surface).
    GFXPlatformBuffer* range = SceneDepthRange::Find(mpHarbour);
    ASSERT_NE(range, nullptr);
    const std::vector<float> values = ReadBackBuffer(*range);
    EXPECT_NEAR(values[0], 0.25f, 2e-3f);
    EXPECT_NEAR(values[1], 0.75f, 2e-3f);
    EXPECT_EQ(mpLightingDepthRange, range);
    SceneLightingHooks::Install(saved);
    DefaultRenderResources::Shutdown();
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// The names of `view`'s items: its passes, and "[name]" for its sub-views.
std::vector<std::string> ItemNames(const RenderView* view) {
    std::vector<std::string> names;
    for (const RenderViewItem* item = view != nullptr ? view->mpFirstItem : nullptr; item != nullptr; item = item->mpNext)
        names.push_back(item->mItemKind == 0
                            ? std::string(static_cast<const RenderPass*>(item)->GetName())
                            : "[" + std::string(static_cast<const RenderViewLink*>(item)->mpView->GetName()) + "]");
    return names;
}

const RenderView* FindSubView(const RenderView* view, const char* name) {
    for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 1 && std::string(static_cast<const RenderViewLink*>(item)->mpView->GetName()) == name)
            return static_cast<const RenderViewLink*>(item)->mpView;
    return nullptr;
}

// The lights' own environment-shadow set-up at level 3: a turned-on directional shadow light
// with the "shadows" feature gives the full view its environment shadows. The light's
// occlusion passes go into a view of their own just before the occlusion filter, so the filter
// reads what they wrote this frame, and the frame runs on the device. The filter writes only
// the occlusion target, which no level-3 program here reads, so the picture is not compared.
// Without the feature, with only a point shadow light, or outside a frame's view set-up, the
// set-up says no.
TEST_F(SceneViewsFrames, TheLightsEnvironmentShadowSetUpRunsTheOcclusionFilter) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    const bool savedShadows = RenderFeatures::IsEnabled(eRenderFeature_Shadows);
    RenderFeatures::SetTechniqueLevel(3);
    RenderFeatures::SetEnabled(eRenderFeature_Shadows, true);
    BuildPostEffectGraph(3);
    DefaultRenderResources::Initialise();
    SetEnvironmentShadowSetup(&SetupSceneEnvironmentShadows);
    LightInstance light;
    light.mbTurnedOn = true;
    light.mLightType = LightType::eLightType_DirectionalShadows;
    mpLight = &light;
    SceneFrameSettings settings = Level(3, int32_t(kWidth), int32_t(kHeight));
    settings.mbLightShadowPath = true;
    mpCheckFrame = [](const RenderFrameGraph& graph) {
        const RenderView* camera = graph.GetFirstView();
        const std::vector<std::string> items = ItemNames(camera);
        const auto at = [&](const std::string& name) {
            return std::find(items.begin(), items.end(), name) - items.begin();
        };
        const auto lights = at("[Environment Light Shadows]");
        const auto filter = at("Post Effect \"FX_OcclusionFilter\", pass 0");
        ASSERT_LT(filter, std::ptrdiff_t(items.size())) << testing::PrintToString(items);
        EXPECT_EQ(lights + 1, filter) << testing::PrintToString(items);
        EXPECT_LT(at("Scene \"GBuffer\""), lights);
        EXPECT_LT(filter, at("Scene \"Main_Shadows\""));
        const std::vector<std::string> own = ItemNames(FindSubView(camera, "Environment Light Shadows"));
        ASSERT_EQ(own.size(), 4u) << testing::PrintToString(own);
        EXPECT_EQ(own[0], "Clear occlusion");
        EXPECT_EQ(own[1], "[Deferred Light Depth]");
        EXPECT_EQ(own[2].front(), '[');  // the light's shadow map view, drawn before its apply pass
        EXPECT_EQ(own[3].rfind("Apply Deferred Light ", 0), 0u);
    };
    DrawHarbour(settings, "DebugView", true, nullptr);
    mpCheckFrame = nullptr;
    SceneRenderContext context;
    context.mpScene = mpHarbour;
    struct Case {
        int32_t mLightType;
        bool mbShadows, mbInFrame, mbSetUp;
    };
    RenderView* someView = reinterpret_cast<RenderView*>(&context);  // only tested for null
    for (const Case& c : {Case{LightType::eLightType_DirectionalShadows, true, true, true},
                          Case{LightType::eLightType_DirectionalSceneShadows, true, true, true},
                          Case{LightType::eLightType_DirectionalShadows, false, true, false},
                          Case{LightType::eLightType_PointShadows, true, true, false},
                          Case{LightType::eLightType_DirectionalShadows, true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "light type " << c.mLightType << " shadows " << c.mbShadows);
        light.mLightType = c.mLightType;
        RenderFeatures::SetEnabled(eRenderFeature_Shadows, c.mbShadows);
        SetEnvironmentShadowFrame(c.mbInFrame ? &mUses : nullptr);
        EXPECT_EQ(SetupSceneEnvironmentShadows(context, someView), c.mbSetUp);
        EXPECT_FALSE(SetupSceneEnvironmentShadows(context, nullptr));
        SetEnvironmentShadowFrame(nullptr);
    }
    mpHarbour->RemoveLight(&light);
    mpLight = nullptr;
    SetEnvironmentShadowSetup(nullptr);
    DefaultRenderResources::Shutdown();
    RenderFeatures::SetEnabled(eRenderFeature_Shadows, savedShadows);
    if (ownFeatures)
        RenderFeatures::Destroy();
}

}  // namespace scene_views_frames_test
