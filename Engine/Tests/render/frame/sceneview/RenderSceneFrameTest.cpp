// The scene frame set-up: contexts of visible scenes in render-layer order with hidden ones
// after them, the render objects' phases and the views each is handed, plain and full views
// with their passes, the viewports' extra views, the frame without a scene, the limit of views
// per scene and the motion-blur test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/threads/EventPool.h"
#include "core/threads/ThreadRegistry.h"
#include "core/time/FrameTimer.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderObjectInterface.h"
#include "render/core/RenderThread.h"
#include "render/dx11/GFXPlatformContext_DX11.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "support/engine/MountedLocationSupport.h"
#include "support/host/TempFolder.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderObject_Viewport.h"
#include "render/frame/sceneview/RenderSceneFrame.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/frame/sceneview/SceneViewSetup.h"
#include "render/features/RenderFeatures.h"
#include "render/lighting/FrameLightingData.h"
#include "render/lighting/LightType.h"
#include "render/lighting/cache/EnvLightShadowCache.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "scene/lighting/SceneLightingHooks.h"
#include "render/target/FrameRenderTargets.h"
#include "render/frame/sceneview/SceneFrameTestGame.h"
#include "support/engine/ConsoleCapture.h"
#include "support/engine/JobTestSupport.h"
#include "core/jobs/DeferredCallQueue.h"
#include "core/jobs/JobHandleList.h"
#include "core/jobs/JobScheduler.h"

namespace render_scene_frame_test {

// A render object that notes the phases it runs and the views it is handed. It is no mesh
// (the light set-up and the shadows read the fields of objects of the mesh category).
class PhaseProbe : public RenderObjectInterface {
public:
    PhaseProbe(Scene* scene, std::vector<std::string>* log, const char* name)
        : RenderObjectInterface(scene, kCategoryMovie, 0), mpLog(log), mProbeName(name) {
        mName = Symbol(name);
    }
    void PrepareToDraw(RenderFrame*) override { Note("begin"); }
    void Update(JobHandleList*, LinearHeap*, bool secondPass, bool hasViews) override {
        Note(secondPass ? (hasViews ? "gather1 views" : "gather1 none") : "gather0");
    }
    void CullViews(const RenderObjectViewList& views, uint64_t* pMask) override {
        mViews.clear();
        views.ForEach([this](RenderView* view) { mViews.push_back(view); });
        mMaskHanded = *pMask;
        Note("finish");
    }
    void Render(const RenderObjectViewList&, uint64_t mask, void* context) override {
        mSubmitMask = mask;
        mpSubmit = static_cast<SceneRenderSubmit*>(context);
        mSceneView = mpSubmit != nullptr ? mpSubmit->mpSceneView : nullptr;
        mpLighting = mpSubmit != nullptr ? mpSubmit->mpFrameLighting : nullptr;
        mpGlobalCompute = mpSubmit != nullptr ? mpSubmit->mpGlobalCompute : nullptr;
        Note("submit");
    }

    std::vector<RenderView*> mViews;
    uint64_t mMaskHanded = 0, mSubmitMask = 0;
    SceneRenderSubmit* mpSubmit = nullptr;
    RenderScene* mSceneView = nullptr;
    FrameLightingData* mpLighting = nullptr;
    RenderPass* mpGlobalCompute = nullptr;

private:
    void Note(const char* phase) { mpLog->push_back(mProbeName + " " + phase); }
    std::vector<std::string>* mpLog;
    std::string mProbeName;
};

std::vector<std::string> PassNames(const RenderView* view) {
    std::vector<std::string> names;
    for (const RenderViewItem* item = view->mpFirstItem; item != nullptr; item = item->mpNext)
        if (item->mItemKind == 0) names.push_back(static_cast<const RenderPass*>(item)->GetName());
    return names;
}

std::vector<const RenderView*> GraphViews(const RenderFrameGraph& graph) {
    std::vector<const RenderView*> views;
    for (const RenderView* view = graph.GetFirstView(); view != nullptr; view = view->mpNext) views.push_back(view);
    return views;
}

class SceneFrameTest : public SceneFrameTestGame {
protected:
    void TearDown() override {
        mProbes.clear();
        SceneFrameTestGame::TearDown();
    }

    PhaseProbe* Probe(Scene* scene, const char* name) {
        mProbes.push_back(std::make_unique<PhaseProbe>(scene, &mLog, name));
        return mProbes.back().get();
    }

    int32_t Build(SceneFrameSettings settings, SceneFrameReport* report = nullptr) {
        mSettings = settings;
        mGraph.BuildFrameParameters();
        return BuildSceneFrame(mGraph, mUses, mHeap, mSettings, nullptr, report);
    }

    std::vector<std::string> mLog;
    std::vector<std::unique_ptr<PhaseProbe>> mProbes;
    LinearHeap mHeap{1 << 20};
    FrameRenderTargets mUses{mHeap, 128, 72, 1.0f};
    RenderFrameGraph mGraph{mHeap, 7, nullptr};
    SceneFrameSettings mSettings;
};

// No scene: the frame still gets one view, which clears the back buffer.
TEST_F(SceneFrameTest, AFrameWithoutScenesClearsTheBackBuffer) {
    SceneFrameReport report;
    EXPECT_EQ(Build(Level(1), &report), 0);
    EXPECT_EQ(report.mVisibleScenes, 0);
    ASSERT_EQ(mGraph.GetViewCount(), 1);
    const RenderView* view = mGraph.GetFirstView();
    EXPECT_EQ(PassNames(view), std::vector<std::string>{"Clear"});
    const RenderPassParams& clear = static_cast<const RenderPass*>(view->mpFirstItem)->mParams;
    EXPECT_EQ(clear.mBackBuffer, 1);
    EXPECT_TRUE(clear.mClearColorFlag && clear.mClearDepthFlag && clear.mClearStencilFlag);
}

// No scene: the clear pass is the screen slot, where the overlays (an open entry box among
// them, drawn there on the GPU frames of the window overlays) go.
TEST_F(SceneFrameTest, TheClearPassOfAFrameWithoutScenesIsTheScreenSlot) {
    EXPECT_EQ(Build(Level(1)), 0);
    ASSERT_EQ(mGraph.GetViewCount(), 1);
    EXPECT_EQ(static_cast<const RenderPass*>(mGraph.GetFirstView()->mpFirstItem)->mParams.mSlot, 6);
}

// Layers 5 and -1 are set up -1 first; a hidden scene comes after them without a scene view,
// and its objects still run every phase, with no views. Phases run over all objects in turn.
TEST_F(SceneFrameTest, ScenesInLayerOrderHiddenLastEveryObjectThroughEveryPhase) {
    Scene* harbour = Open("harbour");
    Scene* cove = Open("cove");
    Scene* cellar = Open("cellar");
    ASSERT_TRUE(harbour && cove && cellar);
    harbour->mRenderLayer = 5;
    cove->mRenderLayer = -1;
    cellar->SetHidden(true);
    PhaseProbe* boat = Probe(harbour, "boat");
    PhaseProbe* crab = Probe(cove, "crab");
    PhaseProbe* ghost = Probe(cellar, "ghost");
    SceneFrameReport report;
    EXPECT_EQ(Build(Level(1), &report), 2);
    EXPECT_EQ(report.mHiddenScenes, 1);

    std::vector<std::string> scenes;
    for (const RenderScene* scene = mGraph.GetFirstScene(); scene != nullptr; scene = scene->mpNext)
        scenes.push_back(scene->GetName());
    // Scene views open as the contexts are built, in the scene list's order; views draw in
    // render order (below).
    EXPECT_EQ(scenes, (std::vector<std::string>{"harbour", "cove"}));
    const std::vector<std::string> phases = {"begin", "gather0", "finish", "gather1 views", "submit"};
    const std::vector<std::string> hiddenPhases = {"begin", "gather0", "finish", "gather1 none", "submit"};
    std::vector<std::string> expected;
    for (size_t p = 0; p < phases.size(); ++p) {
        expected.push_back("crab " + phases[p]);
        expected.push_back("boat " + phases[p]);
        expected.push_back("ghost " + hiddenPhases[p]);
    }
    EXPECT_EQ(mLog, expected);
    EXPECT_EQ(ghost->mViews.size(), 0u);
    EXPECT_EQ(ghost->mSceneView, nullptr);
    ASSERT_EQ(crab->mViews.size(), 1u);
    EXPECT_EQ(crab->mViews[0]->mpScene->mpGameScene, cove);
    EXPECT_EQ(boat->mSceneView->mpGameScene, harbour);
    // The views in the frame: each scene's camera view in set-up order, then the debug view.
    const std::vector<const RenderView*> views = GraphViews(mGraph);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_STREQ(views[0]->GetName(), "cove_cam");
    EXPECT_STREQ(views[1]->GetName(), "harbour_cam");
    EXPECT_STREQ(views[2]->GetName(), "DebugView");
}

// A plain view draws straight to the back buffer: its six main passes, the first clearing to
// the scene's background; each viewport's inset follows it with passes of its own (clearing
// depth), and the
// scene's objects are handed both views unless the camera excludes them.
TEST_F(SceneFrameTest, APlainViewAndItsViewportInsets) {
    Scene* harbour = Open("harbour", 2);
    ASSERT_NE(harbour, nullptr);
    harbour->mRenderSettings.mLightEnvBackgroundColor = Color(0.2f, 0.3f, 0.4f, 1.0f);
    PhaseProbe* boat = Probe(harbour, "boat");
    PhaseProbe* gull = Probe(harbour, "gull");
    Set<Symbol> excluded;
    excluded.insert(Symbol("gull"));
    CameraOf("harbour_cam")->SetExcludeAgents(excluded);
    EXPECT_EQ(Build(Level(3)), 1);

    const std::vector<const RenderView*> views = GraphViews(mGraph);
    ASSERT_EQ(views.size(), 4u);  // camera view, two insets, debug view
    EXPECT_STREQ(views[1]->GetName(), "Viewport harbour_inset0");
    EXPECT_STREQ(views[2]->GetName(), "Viewport harbour_inset1");
    const std::vector<std::string> main = {"Main_Compute", "Main_Shadows", "Main_NoShadows",
                                           "Main_Alpha",   "Main_AfterPostEffects", "Main_AfterAntialiasing"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PassNames(views[size_t(i)]), main);
        const RenderPass* first = views[size_t(i)]->GetPass(3);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->mParams.mBackBuffer, 1);
        // A clear takes the whole target: the insets clear depth only, over the camera view.
        EXPECT_EQ(first->mParams.mClearColorFlag, i == 0 ? 1 : 0);
        EXPECT_TRUE(first->mParams.mClearDepthFlag && first->mParams.mClearStencilFlag);
        EXPECT_EQ(first->mParams.mOwnClearValues, 1);
        EXPECT_FLOAT_EQ(first->mParams.mClearColor[1], 0.3f);
        EXPECT_EQ(views[size_t(i)]->GetPass(4)->mParams.mClearColorFlag, 0);
        // Only the camera view draws the scene's dialog texts.
        EXPECT_EQ(views[size_t(i)]->mFlags & RenderView::kFlagText, i == 0 ? RenderView::kFlagText : 0u);
    }
    EXPECT_EQ(views[3]->mFlags & RenderView::kFlagText, 0u);
    ASSERT_EQ(boat->mViews.size(), 3u);
    EXPECT_EQ(boat->mMaskHanded, 0x7u);
    EXPECT_EQ(boat->mSubmitMask, 0x7u);
    EXPECT_TRUE(gull->mViews.empty());
    EXPECT_EQ(gull->mSubmitMask, 0u);
}

// Only the first scene in render order gets the full view, and only with "After Effects
// Enabled"; at level 1 its passes are the simple ones, drawn into every view of the list:
// each further view gets a clear pass before a pass that clears.
TEST_F(SceneFrameTest, TheFirstSceneWithAfterEffectsGetsTheFullView) {
    Scene* harbour = Open("harbour", 1);
    Scene* cove = Open("cove");
    ASSERT_TRUE(harbour && cove);
    harbour->mRenderLayer = 1;
    harbour->mRenderSettings.mbAfterEffectsEnabled = true;
    cove->mRenderSettings.mbAfterEffectsEnabled = true;
    EXPECT_EQ(Build(Level(1)), 2);
    const std::vector<const RenderView*> views = GraphViews(mGraph);
    ASSERT_EQ(views.size(), 4u);
    EXPECT_STREQ(views[0]->GetName(), "cove_cam");
    EXPECT_EQ(PassNames(views[0]),
              (std::vector<std::string>{"Scene \"GBuffer_Simple\"", "Scene \"Main_Shadows\"",
                                        "Scene \"Main_PostShadows\"", "Scene \"Main_Alpha\"",
                                        "Scene \"Main_AfterPostEffects\"", "Scene \"Main_AfterPostEffects\""}));
    EXPECT_EQ(PassNames(views[1])[0], "Main_Compute");  // harbour: a plain view though it asks
    // Both scenes' camera views draw dialog texts, the full view and the plain one.
    EXPECT_EQ(views[0]->mFlags & RenderView::kFlagText, RenderView::kFlagText);
    EXPECT_EQ(views[1]->mFlags & RenderView::kFlagText, RenderView::kFlagText);
    EXPECT_EQ(views[2]->mpScene->mpGameScene, harbour);

    // The same in the harbour as the first scene: its inset gets the clears of its own.
    mGraph.Reset();
    GetRenderScratchHeap().Reset();
    mLog.clear();
    RenderFrameGraph second(mHeap, 8, nullptr);
    second.BuildFrameParameters();
    harbour->mRenderLayer = -2;
    SceneFrameSettings settings = Level(1);
    ASSERT_EQ(BuildSceneFrame(second, mUses, mHeap, settings, nullptr, nullptr), 2);
    const std::vector<const RenderView*> full = GraphViews(second);
    ASSERT_GE(full.size(), 2u);
    EXPECT_STREQ(full[1]->GetName(), "Viewport harbour_inset0");
    EXPECT_EQ(full[1]->mFlags & RenderView::kFlagText, 0u);
    EXPECT_EQ(PassNames(full[1]),
              (std::vector<std::string>{"Scene Clear \"GBuffer_Simple\"", "Scene \"GBuffer_Simple\"",
                                        "Scene \"Main_Shadows\"", "Scene \"Main_PostShadows\"", "Scene \"Main_Alpha\"",
                                        "Scene \"Main_AfterPostEffects\"", "Scene \"Main_AfterPostEffects\""}));
    second.Reset();
}

// The full view on the full path: the level-zero path's scene compute pass first, the G-buffer,
// at level 0 the subsurface pass, then the main passes; at level 3 no subsurface pass.
TEST_F(SceneFrameTest, TheFullViewOnTheFullPath) {
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    harbour->mRenderSettings.mbAfterEffectsEnabled = true;
    struct Case {
        int32_t mLevel;
        bool mbLevelZeroPath;
        std::vector<std::string> mPasses;
    };
    const std::string end = "Scene \"Main_AfterPostEffects\"";
    const Case cases[] = {
        {0, true, {"Scene Compute", "Scene \"GBuffer\"", "Scene \"SSS\"", "Scene \"Main_Shadows\"",
                   "Scene \"Main_PostShadows\"", "Scene \"Main_Alpha\"", end, end}},
        {3, false, {"Scene \"GBuffer\"", "Scene \"Main_Shadows\"", "Scene \"Main_PostShadows\"",
                    "Scene \"Main_Alpha\"", end, end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLevel);
        SceneFrameSettings settings = Level(c.mLevel);
        settings.mbLevelZeroPath = c.mbLevelZeroPath;
        RenderFrameGraph graph(mHeap, 9, nullptr);
        graph.BuildFrameParameters();
        ASSERT_EQ(BuildSceneFrame(graph, mUses, mHeap, settings, nullptr, nullptr), 1);
        ASSERT_NE(graph.GetFirstView(), nullptr);
        EXPECT_EQ(PassNames(graph.GetFirstView()), c.mPasses);
        // Nothing is resolved yet: the two end passes draw straight into the game view.
        const RenderPass* last = graph.GetFirstView()->GetPass(8);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->mParams.mBackBuffer, 1);
        EXPECT_EQ(last->mParams.mOwnViewport, 1);
        EXPECT_EQ(graph.GetFirstView()->GetPass(7)->mParams.mBackBuffer, 1);
        graph.Reset();
        GetRenderScratchHeap().Reset();
    }
}

// A scene's view list holds 32 views: a 33rd (a 32nd viewport) is left out.
TEST_F(SceneFrameTest, TheThirtyThirdViewIsLeftOut) {
    Scene* harbour = Open("harbour", kMaxSceneViews);
    ASSERT_NE(harbour, nullptr);
    PhaseProbe* boat = Probe(harbour, "boat");
    ConsoleCapture console;
    EXPECT_EQ(Build(Level(1)), 1);
    EXPECT_EQ(console.CountContaining("viewport view 'Viewport harbour_inset31' left out"), 1);
    EXPECT_EQ(boat->mViews.size(), size_t(kMaxSceneViews));
    EXPECT_EQ(boat->mMaskHanded, 0xFFFFFFFFull);
    EXPECT_EQ(mGraph.GetViewCount(), kMaxSceneViews + 1);  // and the debug view
}

// A drawn scene with a lighting registry gets a frame lighting record for the frame's level,
// which its objects are handed; on a device without the high-end path there is none.
TEST_F(SceneFrameTest, ALitSceneGetsItsFrameLightingRecord) {
    const SceneLightingHooks saved = SceneLightingHooks::Get();
    SceneLightingData::InstallSceneHooks();
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    PhaseProbe* boat = Probe(harbour, "boat");
    struct Case {
        bool mbLowFeatureLevel;
        int32_t mLevel;
        bool mbLevelZeroPath;
        bool mbRecord;
    };
    for (const Case& c : {Case{false, 2, false, true}, Case{true, 2, false, false}, Case{false, 0, true, true},
                          Case{true, 0, true, false}, Case{false, 3, false, true}}) {
        SCOPED_TRACE(c.mLevel);
        SceneFrameSettings settings = Level(c.mLevel);
        settings.mbLowFeatureLevel = c.mbLowFeatureLevel;
        settings.mbLevelZeroPath = c.mbLevelZeroPath;
        boat->mpGlobalCompute = nullptr;
        RenderFrameGraph graph(mHeap, 9, nullptr);
        graph.BuildFrameParameters();
        boat->mpLighting = nullptr;
        EnvLightShadowCache& cache = EnvLightShadowCache::Get();
        const int32_t cacheFrame = cache.GetFrame(), statisticsSlot = cache.GetStatisticsSlot();
        ASSERT_EQ(BuildSceneFrame(graph, mUses, mHeap, settings, nullptr, nullptr), 1);
        // The shadow cache is created or kept once a frame and records its statistics.
        EXPECT_EQ(cache.GetFrame(), cacheFrame + 1);
        EXPECT_EQ(cache.GetStatisticsSlot(), (statisticsSlot + 1) % EnvLightShadowCache::kStatisticsSlots);
        ASSERT_EQ(boat->mpLighting != nullptr, c.mbRecord);
        if (c.mbRecord) {
            // The scene's light set-up ran on the record: its views are the camera view's.
            EXPECT_EQ(boat->mpLighting->GetTechniqueLevel(), c.mLevel);
            EXPECT_EQ(boat->mpLighting->mbShadowsOn, RenderFeatures::ShadowsEnabled());
            // Its texture array is the frame's target at every level but 3, which has none.
            const int32_t target = boat->mpLighting->mShadowCacheTarget;
            if (c.mLevel == 3) {
                EXPECT_EQ(target, -1);
            } else {
                ASSERT_GE(target, 0);
                EXPECT_STREQ(mUses.GetDebugName(target), "EnvLight Shadow Cache");
                RenderTargetDescription description;
                ASSERT_TRUE(mUses.Describe(target, &description));
                EXPECT_EQ(description.mArraySize, 16u);
                EXPECT_EQ(description.mMipCount, c.mLevel == 0 ? 5u : 1u);
            }
            EXPECT_EQ(boat->mpLighting->mpSceneView, graph.GetFirstView());
            EXPECT_GT(boat->mpLighting->mViewCount, 0);
        }
        // On the level-zero path a lit scene opens its global compute view after its light
        // set-up, and its objects are handed the view's pass.
        const bool compute = c.mbRecord && c.mbLevelZeroPath;
        ASSERT_EQ(boat->mpGlobalCompute != nullptr, compute);
        if (compute) {
            EXPECT_STREQ(boat->mpGlobalCompute->GetName(), "Scene Compute");
            EXPECT_STREQ(boat->mpGlobalCompute->mpView->GetName(), "\"harbour\" Global Compute");
            EXPECT_EQ(boat->mpGlobalCompute->mWidth, 128);
        }
        graph.Reset();
        GetRenderScratchHeap().Reset();
    }
    mProbes.clear();
    Scene::RemoveAll();
    SceneLightingHooks::Install(saved);
}

// The first scene's shadow light through the frame set-up: with the "shadows" feature on, a
// casting mesh of the scene is handed the light's shadow view before it narrows its views, and
// the scene's main view gets the light's apply pass (at level 1 into the frame's image, with the
// shadow view first among the frame's views; at level 3 after "Clear occlusion", the shadow
// view nested in the main view). This mesh has no geometry, so its shadow view gets no caster
// draw: the view is disabled and no apply draw is made. With the feature off nothing is made.
TEST_F(SceneFrameTest, TheFirstScenesShadowLightGetsItsShadowViewAndApplyPass) {
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    Camera* camera = CameraOf("harbour_cam");
    camera->SetHFOV(1.0f);
    camera->SetAspectRatio(128.0f / 72.0f);
    auto mesh = std::make_unique<RenderObject_Mesh>(harbour);
    mesh->mBoundingBox.mMin = Vector3(-1.0f, -1.0f, 4.0f);
    mesh->mBoundingBox.mMax = Vector3(1.0f, 1.0f, 6.0f);
    mesh->mbCastShadows = true;
    LightInstance light;
    light.mLightType = LightType::eLightType_DirectionalShadows;
    light.mbTurnedOn = true;
    harbour->AddLight(&light);
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures) RenderFeatures::Create();
    const bool savedShadows = RenderFeatures::IsEnabled(eRenderFeature_Shadows);
    struct Case {
        int32_t mLevel;
        bool mbShadows;
        const char* mFirstApplyPass;  // null: no apply pass
    };
    for (const Case& c : {Case{1, true, "Apply Deferred Light "}, Case{3, true, "Clear occlusion"},
                          Case{1, false, nullptr}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.mLevel << " shadows " << c.mbShadows);
        RenderFeatures::SetTechniqueLevel(c.mLevel);
        RenderFeatures::SetEnabled(eRenderFeature_Shadows, c.mbShadows);
        ASSERT_EQ(RenderFeatures::ShadowsEnabled(), c.mbShadows);
        ASSERT_EQ(Build(Level(c.mLevel)), 1);
        const RenderView* main = nullptr;
        const RenderView* shadow = nullptr;
        for (const RenderView* view : GraphViews(mGraph)) {
            const std::string name = view->GetName();
            if (name.find("ShadowMap") != std::string::npos) {
                shadow = view;
            } else if (main == nullptr && name != "DebugView") {
                main = view;
            }
        }
        ASSERT_NE(main, nullptr);
        const std::vector<std::string> passes = PassNames(main);
        bool found = false;
        for (const std::string& name : passes)
            found = found || (c.mFirstApplyPass != nullptr && name.rfind(c.mFirstApplyPass, 0) == 0);
        EXPECT_EQ(found, c.mFirstApplyPass != nullptr) << ::testing::PrintToString(passes);
        if (c.mLevel == 1 && c.mbShadows) {
            ASSERT_NE(shadow, nullptr);
            EXPECT_EQ(shadow, mGraph.GetFirstView());
            EXPECT_EQ(shadow->mParams.mEnabled, 0);  // no caster drew into it
        }
        if (!c.mbShadows) {
            EXPECT_EQ(shadow, nullptr);
        }
        mGraph.Reset();
        GetRenderScratchHeap().Reset();
    }
    RenderFeatures::SetEnabled(eRenderFeature_Shadows, savedShadows);
    if (ownFeatures) RenderFeatures::Destroy();
    harbour->RemoveLight(&light);
    mesh.reset();
    Scene::RemoveAll();
}

// A frame with shadowed lights to draw adds its lighting time to the current profile slot:
// from the frame's start, or from the full view's lighting set-up when the scene has one.
TEST_F(SceneFrameTest, TheLightingTimeGoesToTheProfileCounter) {
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    Camera* camera = CameraOf("harbour_cam");
    camera->SetHFOV(1.0f);
    camera->SetAspectRatio(128.0f / 72.0f);
    auto mesh = std::make_unique<RenderObject_Mesh>(harbour);
    mesh->mBoundingBox.mMin = Vector3(-1.0f, -1.0f, 4.0f);
    mesh->mBoundingBox.mMax = Vector3(1.0f, 1.0f, 6.0f);
    mesh->mbCastShadows = true;
    LightInstance light;
    light.mLightType = LightType::eLightType_DirectionalShadows;
    light.mbTurnedOn = true;
    harbour->AddLight(&light);
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures) RenderFeatures::Create();
    const bool savedShadows = RenderFeatures::IsEnabled(eRenderFeature_Shadows);
    RenderFeatures::SetTechniqueLevel(1);
    // Milliseconds the frame adds when it started ten seconds ago.
    constexpr float kStartedAgo = 10000.0f;
    auto lightingTime = [&](bool fullView, bool shadows) {
        harbour->mRenderSettings.mbAfterEffectsEnabled = fullView;
        RenderFeatures::SetEnabled(eRenderFeature_Shadows, shadows);
        FrameTimer& timer = FrameTimer::Get();
        const int32_t slot = timer.GetRenderCounterSlot(FrameTimer::eRenderCounter_Lighting);
        const float before = timer.GetRenderCounter(FrameTimer::eRenderCounter_Lighting, slot);
        SceneFrameSettings settings = Level(1);
        settings.mLightingTimestamp = Timer::ReadCycles() - 10 * Timer::GetCyclesPerSecond();
        EXPECT_EQ(Build(settings), 1);
        mGraph.Reset();
        GetRenderScratchHeap().Reset();
        return timer.GetRenderCounter(FrameTimer::eRenderCounter_Lighting, slot) - before;
    };
    EXPECT_GE(lightingTime(false, true), kStartedAgo);
    const float fromFullView = lightingTime(true, true);
    EXPECT_GT(fromFullView, 0.0f);
    EXPECT_LT(fromFullView, kStartedAgo);
    EXPECT_EQ(lightingTime(false, false), 0.0f);  // no light work: nothing is added
    RenderFeatures::SetEnabled(eRenderFeature_Shadows, savedShadows);
    if (ownFeatures) RenderFeatures::Destroy();
    harbour->RemoveLight(&light);
    mesh.reset();
    Scene::RemoveAll();
}

namespace {
std::vector<Scene*> sEndedScenes;
}

// Once the frame is with the render thread, every visible scene ends its frame: its active
// camera keeps the matrices it was drawn with as the previous frame's, and the frame-end hook
// (the render textures') hears of it. A hidden scene takes no part.
TEST_F(SceneFrameTest, EveryVisibleSceneEndsItsFrameOnceTheFrameIsSubmitted) {
    Scene* harbour = Open("harbour");
    Scene* attic = Open("attic");
    ASSERT_TRUE(harbour && attic);
    attic->mbHidden = true;
    sEndedScenes.clear();
    const Scene::FrameEndHook saved = Scene::SetFrameEndHook([](Scene& scene) { sEndedScenes.push_back(&scene); });
    ThreadRegistry::Initialize();
    if (!EventPool::Exists()) EventPool::Create();
    ASSERT_NE(GFXPlatformContext_DX11::Create(nullptr), nullptr);  // frames complete as they end
    ASSERT_TRUE(RenderThread::Start());
    RenderThread::ReleaseDevice();
    Camera* camera = CameraOf("harbour_cam");
    camera->SetHFOV(1.0f);
    camera->SetAspectRatio(128.0f / 72.0f);
    camera->SetWorldPosition(Vector3(0.0f, 0.0f, -3.0f));
    SceneFrameReport report;
    EXPECT_TRUE(RenderSceneFrame(&report));
    EXPECT_TRUE(report.mbSubmitted);
    EXPECT_EQ(sEndedScenes, std::vector<Scene*>{harbour});
    const Matrix4 view = camera->GetViewMatrix();
    const Matrix4 previous = camera->GetPrevViewMatrix();
    for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(previous.m[i / 4][i % 4], view.m[i / 4][i % 4]) << i;
    RenderThread::Flush();
    RenderThread::Stop();
    GFXPlatformContext_DX11::Destroy();
    Scene::SetFrameEndHook(saved);
    Scene::RemoveAll();
}

// The completions waiting on the main thread's lane of the deferred-call queue run while the
// frame is set up: once its set-up has ended, before the frame goes to the render thread.
TEST_F(SceneFrameTest, TheFrameSetUpRunsTheMainThreadsDeferredCalls) {
    ThreadRegistry::Initialize();
    if (!EventPool::Exists()) EventPool::Create();
    ASSERT_NE(GFXPlatformContext_DX11::Create(nullptr), nullptr);
    ASSERT_TRUE(RenderThread::Start());
    RenderThread::ReleaseDevice();
    ASSERT_TRUE(DeferredCallQueue::Create());
    struct Seen {
        int mCalls = 0;
        bool mbBegun = true;
        uint32_t mFrame = 0;
    } seen;
    Ptr<DeferredCall> holder;
    DeferredCallQueue::Get()->QueueAfterJobs(
        holder, JobHandleBase(),
        [](void* user) {
            auto* s = static_cast<Seen*>(user);
            ++s->mCalls;
            s->mbBegun = RenderThread::IsFrameBegun();
            s->mFrame = RenderThread::GetCurrentFrameNumber();
        },
        &seen, 0);
    const uint32_t frame = RenderThread::GetCurrentFrameNumber();
    SceneFrameReport report;
    RenderSceneFrame(&report);
    EXPECT_TRUE(report.mbSubmitted);
    EXPECT_EQ(seen.mCalls, 1);
    EXPECT_FALSE(seen.mbBegun);
    EXPECT_EQ(seen.mFrame, frame);
    holder = nullptr;
    DeferredCallQueue::Destroy();
    RenderThread::Flush();
    RenderThread::Stop();
    GFXPlatformContext_DX11::Destroy();
}

// A job an object starts while gathering has finished before the next phase reads its work.
class JobProbe : public RenderObjectInterface {
public:
    explicit JobProbe(Scene* scene) : RenderObjectInterface(scene, kCategoryMovie, 0) {}
    void Update(JobHandleList* jobs, LinearHeap*, bool secondPass, bool) override {
        std::atomic<int>* done = secondPass ? &mSecond : &mFirst;
        jobs->Add(JobScheduler::Get()->Submit(new FunctionJob([done](JobWorker*) {
            SleepMilliseconds(20);
            done->store(1);
        })));
    }
    void CullViews(const RenderObjectViewList&, uint64_t*) override { mFirstSeenAtFinish = mFirst.load(); }
    void Render(const RenderObjectViewList&, uint64_t, void*) override { mSecondSeenAtSubmit = mSecond.load(); }
    std::atomic<int> mFirst{0}, mSecond{0};
    int mFirstSeenAtFinish = 0, mSecondSeenAtSubmit = 0;
};

TEST_F(SceneFrameTest, TheFrameWaitsForTheJobsObjectsStart) {
    ASSERT_TRUE(JobScheduler::Initialize(1));
    Scene* harbour = Open("harbour");
    ASSERT_NE(harbour, nullptr);
    {
        JobProbe probe(harbour);
        EXPECT_EQ(Build(Level(1)), 1);
        EXPECT_EQ(probe.mFirstSeenAtFinish, 1);
        EXPECT_EQ(probe.mSecondSeenAtSubmit, 1);
    }
    JobScheduler::Shutdown();
}

// The automatic focus range of a scene's auto-focus meshes, from their bounds moved by their
// agents' nodes: a unit box 6 in front of the camera and one 12 in front spanning 5 to 13;
// a mesh not marked for focus does not count.
TEST_F(SceneFrameTest, TheFocusRangeOfTheSceneAutoFocusMeshes) {
    const Scene::AutoFocusBoundsQuery previous = Scene::SetAutoFocusBoundsQuery(nullptr);
    InstallSceneFrameHooks();
    Scene* harbour = Open("harbour", {}, {"buoy", "boat", "gull"});
    ASSERT_NE(harbour, nullptr);
    Camera* camera = CameraOf("harbour_cam");
    camera->SetViewMatrix(Matrix4());  // at the origin, looking down -z
    const struct {
        const char* mpAgent;
        float mZ;
        bool mbFocus;
    } placed[] = {{"buoy", -6.0f, true}, {"boat", -12.0f, true}, {"gull", -30.0f, false}};
    std::vector<RenderObject_Mesh*> meshes;
    for (const auto& p : placed) {
        Agent* agent = Find(p.mpAgent);
        agent->GetNode()->SetLocalPosition({0.0f, 0.0f, p.mZ});
        auto* mesh = new RenderObject_Mesh(harbour);
        agent->GetNode()->AddObjData(mesh, Symbol());
        mesh->SetAgent(Ptr<Agent>(agent));
        mesh->mBoundingBox.mMin = Vector3(-1.0f, -1.0f, -1.0f);
        mesh->mBoundingBox.mMax = Vector3(1.0f, 1.0f, 1.0f);
        agent->GetAgentProperties()->SetKeyValue(Symbol("Render Auto Focus Enable"), p.mbFocus);
        PropertySet::FlushPendingCallbacks();
        meshes.push_back(mesh);
    }
    float nearDepth = 0.0f, farDepth = 0.0f;
    harbour->GetAutoFocusRange(camera, &nearDepth, &farDepth);
    EXPECT_FLOAT_EQ(nearDepth, 5.0f);
    EXPECT_FLOAT_EQ(farDepth, 13.0f);
    Scene::SetAutoFocusBoundsQuery(previous);
}

// Motion blur needs the same camera as last time, within its movement and rotation limits,
// and the camera's own switch.
// While the effect preload pack auto-records, a scene that opens starts its own pack in
// "<User>/"; with auto-recording off nothing starts.
TEST_F(SceneFrameTest, AnOpeningSceneStartsItsPreloadRecording) {
    TempFolder folder("scene-preloads");
    Ptr<ResourceConcreteLocation> user;
    if (!ResourceConcreteLocation::Find(Symbol("<User>/")))
        user = ResourceConcreteLocation_Directory::Create(Symbol("<User>/"), String((folder.GetPath() + "/").c_str()),
                                                          false);
    const Scene::OpenedHook previous = Scene::SetOpenedHook(&K3EffectPreloadPack::OnSceneOpened);
    K3EffectPreloadPack::Create();
    ASSERT_NE(Open("cove"), nullptr);
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    K3EffectPreloadPack::SetAutoRecordingEnabled(true);
    {
        ConsoleCapture console;
        ASSERT_NE(Open("harbour"), nullptr);
        EXPECT_TRUE(console.Contains("Recording shader preloads for scene \"harbour")) << console.GetLineCount();
        EXPECT_TRUE(K3EffectPreloadPack::IsRecording());
    }
    K3EffectPreloadPack::Destroy();
    Scene::SetOpenedHook(previous);
    FreeMountedLocation(&user);
}

TEST(SceneMotionBlur, TheCameraMustStayWithinItsLimits) {
    ResetMotionBlurHistory();
    Camera camera, other;
    camera.SetFXMotionBlurActive(true);
    struct Step {
        const char* mpWhat;
        Camera* mpCamera;
        Vector3 mMove;
        bool mbExpected;
    };
    for (Camera* c : {&camera, &other}) {
        c->SetFXMotionBlurActive(true);
        c->SetFXMotionBlurMovementThresholdActive(true);
        c->SetFXMotionBlurMovementThreshold(1.0f);
    }
    // A new camera is only remembered in its first frame: its second is measured from the last
    // position stored, that of the camera before it.
    const Step steps[] = {
        {"first sight", &camera, Vector3(), false},
        {"still", &camera, Vector3(), true},
        {"moved within the limit", &camera, Vector3(0.5f, 0, 0), true},
        {"moved past the limit", &camera, Vector3(2.0f, 0, 0), false},
        {"another camera", &other, Vector3(5.0f, 0, 0), false},
        {"its second frame, far from the first camera", &other, Vector3(), false},
        {"its third frame", &other, Vector3(), true},
        {"back again", &camera, Vector3(), false},
    };
    Vector3 position;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mpWhat);
        position = position + step.mMove;
        step.mpCamera->SetWorldPosition(position);
        EXPECT_EQ(IsMotionBlurValid(nullptr, step.mpCamera, 1.0f / 30.0f), step.mbExpected);
    }
    camera.SetFXMotionBlurActive(false);
    EXPECT_FALSE(IsMotionBlurValid(nullptr, &camera, 1.0f / 30.0f));  // the camera's switch is off
    EXPECT_FALSE(IsMotionBlurValid(nullptr, nullptr, 1.0f / 30.0f));
    ResetMotionBlurHistory();
}

// A camera agent's "FX Delay Motion Blur" skips one frame's blur and is written back off.
TEST_F(SceneFrameTest, ADelayedMotionBlurIsUsedUpOnce) {
    ASSERT_NE(Open("harbour"), nullptr);
    ResetMotionBlurHistory();
    Camera* camera = CameraOf("harbour_cam");
    camera->SetFXMotionBlurActive(true);
    EXPECT_FALSE(IsMotionBlurValid(nullptr, camera, 1.0f / 30.0f));  // first seen
    EXPECT_TRUE(IsMotionBlurValid(nullptr, camera, 1.0f / 30.0f));
    Find("harbour_cam")->GetAgentProperties()->SetKeyValue(Symbol("FX Delay Motion Blur"), true);
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(IsMotionBlurValid(nullptr, camera, 1.0f / 30.0f));
    PropertySet::FlushPendingCallbacks();
    EXPECT_FALSE(*Find("harbour_cam")->GetAgentProperties()->GetKeyValue<bool>(Symbol("FX Delay Motion Blur")));
    EXPECT_TRUE(IsMotionBlurValid(nullptr, camera, 1.0f / 30.0f));
    ResetMotionBlurHistory();
}

// The rotation limit in degrees per thirtieth of a second: a turn of 10 degrees in one frame
// passes a limit of 20 and fails one of 5; a turn beyond 90 degrees always fails. The camera is
// seen twice first (its first frame stores no direction).
TEST(SceneMotionBlur, TheRotationLimit) {
    struct Case {
        float mTurn, mLimit;
        bool mbExpected;
    };
    const Case cases[] = {{10.0f, 20.0f, true}, {10.0f, 5.0f, false}, {120.0f, 180.0f, false}, {0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mTurn);
        ResetMotionBlurHistory();
        Camera camera;
        camera.SetFXMotionBlurActive(true);
        camera.SetFXMotionBlurRotationThresholdActive(true);
        camera.SetFXMotionBlurRotationThreshold(c.mLimit);
        Matrix4 world;
        camera.SetWorldMatrix(world);
        EXPECT_FALSE(IsMotionBlurValid(nullptr, &camera, 1.0f / 30.0f));
        IsMotionBlurValid(nullptr, &camera, 1.0f / 30.0f);
        const float r = c.mTurn * 3.14159265f / 180.0f;
        world[0][0] = std::cos(r);
        world[0][2] = -std::sin(r);
        world[2][0] = std::sin(r);
        world[2][2] = std::cos(r);
        camera.SetWorldMatrix(world);
        EXPECT_EQ(IsMotionBlurValid(nullptr, &camera, 1.0f / 30.0f), c.mbExpected);
    }
    ResetMotionBlurHistory();
}

}  // namespace render_scene_frame_test
