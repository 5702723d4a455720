#include "render/frame/sceneview/SceneViewSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console/ConsoleBase.h"
#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/features/RenderPreferences.h"
#include "render/frame/FrameViews.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/frame/RenderObject_Viewport.h"
#include "render/frame/sceneview/ScenePasses.h"
#include "render/frame/sceneview/SceneRenderContext.h"
#include "render/lighting/FrameLightingData.h"
#include "render/post/PostEffect.h"
#include "render/post/PostEffectGraph.h"
#include "render/post/SceneDepthRange.h"
#include "render/target/K3RenderTargetConstantID.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace {

// The renderer capability that forbids the line and forced linear depth passes.
constexpr int32_t kCapabilityNoLinePasses = 16;

const char* CameraViewName(Camera* camera) {
    Agent* agent = camera != nullptr ? camera->GetAgent() : nullptr;
    return agent != nullptr ? agent->GetName().c_str() : "Camera";
}

RenderView* OpenCameraView(SceneRenderContext& context) {
    RenderViewParams params;
    params.mpCamera = context.mpCamera;
    params.mFlags = RenderView::kFlagText;  // the player's view of the scene shows its dialog texts
    RenderView* view = context.mpSceneView->CreateView(params);
    if (view != nullptr) view->SetName("%s", CameraViewName(context.mpCamera));
    return view;
}

// The main passes of a plain view: straight to the back buffer in the view's rectangle when
// no targets are given, cleared first (to the scene's background when `clearColor`: a clear
// takes the whole target, so an inset keeps the colour drawn under it).
void AddPlainViewPasses(RenderView* view, const SceneRenderContext& context, bool toTargets, bool clearColor,
                        const SceneFrameSettings& settings, FrameRenderTargets& uses) {
    RenderTargetSetup setup;
    setup.mTargets.Init(-1);
    if (toTargets) {
        setup.mTargets.SetColor(0, 0);
        setup.mTargets.SetDepth(3);
    } else {
        setup.mBackBuffer = 1;
    }
    const Color& background = context.mpScene->mRenderSettings.mLightEnvBackgroundColor;
    setup.mClearColor[0] = background.r;
    setup.mClearColor[1] = background.g;
    setup.mClearColor[2] = background.b;
    setup.mClearColor[3] = background.a;
    setup.mClearColorFlag = clearColor ? 1 : 0;
    setup.mClearDepthFlag = setup.mClearStencilFlag = 1;
    setup.mbOwnClearValues = 1;
    view->AddMainPasses(uses, setup, settings.mGameWidth, settings.mGameHeight);
}

bool LinearDepthPassesWanted(const SceneRenderContext& context, const SceneFrameSettings& settings) {
    if (RenderDevice::HasCapability(kCapabilityNoLinePasses)) return false;
    const SceneRenderSettings& scene = context.mpScene->mRenderSettings;
    if (scene.mbGenerateNPRLines) return true;
    const bool cameraDOF = context.mpCamera != nullptr && context.mpCamera->IsDOFEnabled();
    return settings.mbDOF && !RenderPreferences::GetUseLegacyDOF() && (scene.mbFXDOFEnabled || cameraDOF);
}

// Opens the viewports' views of the scene, each appended to `views` after the camera view.
int32_t OpenViewportViews(SceneRenderContext& context, const SceneViewFrame& frame, RenderView** views,
                          int32_t count) {
    FrameViews opener(*frame.mpGraph, *context.mpSceneView);
    for (RenderObject_Viewport* viewport : context.mpScene->GetViewports()) {
        RenderView* view = viewport != nullptr ? viewport->AddView(opener) : nullptr;
        if (view == nullptr) continue;
        if (count >= kMaxSceneViews) {
            ConsolePrintf("Scene '%s': more than %d views this frame, viewport view '%s' left out\n",
                          context.mpScene->mName.c_str(), kMaxSceneViews, view->GetName());
            continue;
        }
        views[count++] = view;
    }
    return count;
}

EnvironmentShadowSetup& EnvironmentSetup() {
    static EnvironmentShadowSetup setup = nullptr;
    return setup;
}

// Program features of the brush effects.
constexpr int32_t kFeatureDOFVignette = 29, kFeatureBrushOutline = 30, kFeatureBrushDOF = 31;

// What the scene's brush settings ask of the brush outline.
struct BrushOutlinePlan {
    uint64_t mVariantFlags = 0;  // features of post effects 31 and 32
    bool mbOutline = false, mbBlurUp = false, mbFilter = false;
};

BrushOutlinePlan PlanBrushOutline(const Scene& game) {
    const SceneRenderSettings& scene = game.mRenderSettings;
    BrushOutlinePlan plan;
    if (game.IsBrushEffectActive()) {
        if (scene.mbFXBrushDOFEnable) {
            plan.mVariantFlags |= 1ull << kFeatureBrushDOF;
            plan.mbOutline = plan.mbBlurUp = true;
        }
        if (scene.mbFXBrushOutlineEnable) {
            plan.mVariantFlags |= 1ull << kFeatureBrushOutline;
            plan.mbOutline = true;
            plan.mbFilter = scene.mbFXBrushOutlineFilterEnable;
        }
    }
    if (scene.mbFXVignetteDOFEnabled) plan.mVariantFlags |= 1ull << kFeatureDOFVignette;
    return plan;
}

// The full view's post effects: glow, the brush outline, the motion blur, then the depth of
// field with its final composite, and the resolve between the end passes.
struct FullViewPostEffects {
    SceneRenderContext* mpContext;
    RenderView* mpView;
    PostEffectContext mPost;
    bool mbGlow, mbDirect, mbLast, mbResolve;
    int32_t mResolveIndex;
    bool mbMotionBlur = false;
    int32_t mTechniqueLevel = 1;
    BrushOutlinePlan mBrush;
    bool mbEnvironmentShadows = false;  // the environment lights cast shadows this frame
    bool mbLinearDepth = false;         // the "lineardepth" feature
    // Levels 1 and 2: some pass after the shadows reads the linear depth (objects with render
    // flag 0, particles that read it, or shadows that do).
    bool mbLinearDepthReaders = false;
    bool mbScaled = false, mbFinalResolve = false;
    // What the hooks added this frame, for the console line that says the full view ran.
    bool mbGlowRan = false, mbCompositeRan = false, mbReductionRan = false, mbLinesRan = false;
    bool mbMotionBlurRan = false, mbBrushRan = false, mbDepthOfFieldRan = false;
};

// The linear depth made from the depth buffer (post effect 20) in a view of its own after
// the view's passes so far; on the full path its first pass clears the target, and it is the
// program with feature 0.
void RunLinearDepth(FullViewPostEffects& full, bool fullPath) {
    PostEffectPassParams params;
    params.mbSubView = 1;
    params.mbStart = fullPath ? 1 : 0;
    params.mVariantMask = fullPath ? 1 : 0;
    PostEffect::Run(full.mpView, full.mPost, ePostEffectPass_CreateLinearDepth, params);
}

// Level 0: the linear depth reduced to the scene's nearest and farthest depth, for the
// cascades and clustering that read it this frame; the frame's lighting record keeps it.
void RunDepthReduction(FullViewPostEffects& full) {
    SceneRenderContext& context = *full.mpContext;
    GFXPlatformBuffer* range = SceneDepthRange::Get(context.mpScene, full.mPost.mFrameNumber);
    if (range == nullptr) return;
    int32_t target = eRenderTargetID_LinearDepth;
    if (!PostEffect::DepthReduction(full.mpView, full.mPost, range, &target)) return;
    full.mbReductionRan = true;
    if (context.mpFrameLighting != nullptr) context.mpFrameLighting->SetDepthRange(range);
}

// The resolve of the line target "Main_Lines" drew into: the stencil lines' single-sampled
// target, else the multisampled one of the scene's MSAA quality.
int32_t LineResolvePass(const SceneRenderSettings& scene) {
    if (scene.mbNPRStencilLines) return ePostEffectPass_ResolveLines1x;
    switch (int32_t(scene.mNPRMSAAQuality)) {
        case 2: return ePostEffectPass_ResolveLines1x + 1;
        case 4: return ePostEffectPass_ResolveLines1x + 2;
        case 8: return ePostEffectPass_ResolveLines1x + 3;
        default: return ePostEffectPass_ResolveLines1x;
    }
}

// The variant flags of the low-resolution pass's post effects.
constexpr uint64_t kDownsampledVariantFlags = 0x200;

// The post effects between the full view's passes: the occlusion filter once the lighting is
// set up, the lines resolved onto the HDR image, and on the full path (levels 0 and 3) the
// RGBM copy of the lit image that the glow, brush, blur and final composite read there.
void RunFullViewStep(void* user, int32_t step) {
    auto* full = static_cast<FullViewPostEffects*>(user);
    const bool fullPath = full->mTechniqueLevel == 0 || full->mTechniqueLevel == 3;
    switch (step) {
        case eFullViewStep_Lighting:
            if (!fullPath) break;
            if (full->mbLinearDepth) RunLinearDepth(*full, true);
            if (full->mTechniqueLevel == 0) RunDepthReduction(*full);
            if (full->mbEnvironmentShadows)
                PostEffect::Run(full->mpView, full->mPost, ePostEffectPass_OcclusionFilter, {});
            break;
        case eFullViewStep_PostShadows:
            if (!fullPath && full->mbLinearDepthReaders) RunLinearDepth(*full, false);
            break;
        case eFullViewStep_Lines:
            full->mbLinesRan =
                PostEffect::Run(full->mpView, full->mPost, LineResolvePass(full->mpContext->mpScene->mRenderSettings), {});
            break;
        case eFullViewStep_Alpha:
            if (fullPath) PostEffect::Run(full->mpView, full->mPost, ePostEffectPass_CreateBufferRGBM, {});
            break;
        case eFullViewStep_BeforeDownsampled:
        case eFullViewStep_Downsampled: {
            // The quarter-size linear depth the low-resolution pass tests against, and its
            // image laid over the HDR image after it.
            PostEffectPassParams params;
            params.mVariantMask = kDownsampledVariantFlags;
            PostEffect::Run(full->mpView, full->mPost,
                            step == eFullViewStep_Downsampled ? ePostEffectPass_CompositeQuarter
                                                              : ePostEffectPass_LinearDownSampleDepth,
                            params);
            break;
        }
        case eFullViewStep_End:
            // A scaled image reaches the back buffer (or the final resolve's input) in a copy.
            if (full->mbScaled) {
                PostEffectPassParams params;
                params.mbBackBuffer = full->mbFinalResolve ? 0 : 1;
                PostEffect::Run(full->mpView, full->mPost, ePostEffectPass_Copy, params);
            }
            break;
        default:
            break;
    }
}

bool RunBrushEffect(RenderView* view, PostEffectContext& post, int32_t index, uint64_t flags) {
    PostEffectPassParams params;
    params.mVariantMask = flags;
    return PostEffect::Run(view, post, index, params);
}

// The outline and its blur in a "Brush Outline" view, then the strokes laid over the image.
void RunBrushOutline(FullViewPostEffects& full) {
    const BrushOutlinePlan& brush = full.mBrush;
    const bool levelZero = full.mTechniqueLevel == 0;
    PostEffect::ViewRunner outline{full.mpView, &full.mPost, {}};
    const PostEffectRunner runner = outline.Get();
    runner.mpOpenView(runner.mpUser, "Brush Outline");
    if (outline.mpView == full.mpView) return;  // no view to draw the outline into
    RunBrushEffect(outline.mpView, full.mPost, levelZero ? 24 : 25, 0);
    RunBrushEffect(outline.mpView, full.mPost, 26, 0);
    if (brush.mbBlurUp) RunBrushEffect(outline.mpView, full.mPost, 29, 0);
    if (levelZero && RenderDevice::GetBrushQuality() != 0) {
        RunBrushEffect(full.mpView, full.mPost, 31, brush.mVariantFlags);
        RunBrushEffect(full.mpView, full.mPost, 33, 0);
    } else {
        RunBrushEffect(full.mpView, full.mPost, 32, brush.mVariantFlags);
    }
    if (brush.mbFilter && levelZero) {
        RunBrushEffect(full.mpView, full.mPost, 34, 0);
        RunBrushEffect(full.mpView, full.mPost, 35, 0);
    }
}

// A runner that counts the effects its inner runner added.
struct CountingRunner {
    PostEffectRunner mInner;
    int32_t mRuns;
    static bool Run(void* user, int32_t index, uint64_t variantMask) {
        auto* self = static_cast<CountingRunner*>(user);
        const bool ran = self->mInner.mpRun(self->mInner.mpUser, index, variantMask);
        if (ran) ++self->mRuns;
        return ran;
    }
    static void OpenView(void* user, const char* name) {
        auto* self = static_cast<CountingRunner*>(user);
        if (self->mInner.mpOpenView != nullptr) self->mInner.mpOpenView(self->mInner.mpUser, name);
    }
    PostEffectRunner Get() {
        PostEffectRunner runner;
        runner.mpRun = &Run;
        runner.mpOpenView = &OpenView;
        runner.mpUser = this;
        return runner;
    }
};

void RunFullViewPostEffects(void* user) {
    auto* full = static_cast<FullViewPostEffects*>(user);
    if (full->mbGlow) {
        PostEffect::ViewRunner glow{full->mpView, &full->mPost, {}};
        PostEffect::ViewRunner parent{full->mpView, &full->mPost, {}};
        full->mbGlowRan = PostEffect::Glow(glow.Get(), parent.Get());
    }
    if (full->mBrush.mbOutline) {
        RunBrushOutline(*full);
        full->mbBrushRan = true;
    }
    // The blur smears the HDR image along the velocity target before the depth of field.
    if (full->mbMotionBlur)
        full->mbMotionBlurRan = PostEffect::Run(full->mpView, full->mPost, ePostEffectPass_MotionBlur, {});
    PostEffect::ViewRunner composite{full->mpView, &full->mPost, {}};
    composite.mParams.mbBackBuffer = full->mbDirect ? 1 : 0;
    CountingRunner counting{composite.Get(), 0};
    full->mbCompositeRan = PostEffect::DepthOfField(full->mpContext->mpScene->mRenderSettings, full->mpContext->mpCamera,
                                                    PostEffect::CurrentDOFOptions(), counting.Get());
    // Every effect before the final composite is a blur of the depth of field.
    full->mbDepthOfFieldRan = counting.mRuns > (full->mbCompositeRan ? 1 : 0);
}

// Says on the console what a scene's full view drew, once when it starts and again when that
// changes: a run's log then shows that its post effects were built, frame after frame alike.
void ReportFullView(const SceneRenderContext& context, const FullViewPostEffects& full) {
    char line[256];
    const SceneRenderSettings& scene = context.mpScene->mRenderSettings;
    const uint32_t flags = PostEffect::CompositeFlags(scene, context.mpCamera);
    std::snprintf(line, sizeof line, "Render: full view of '%s' at technique level %d:%s%s%s%s%s%s%s%s\n",
                  context.mpScene->mName.c_str(), full.mTechniqueLevel, full.mbReductionRan ? " depth reduction," : "",
                  full.mbLinesRan ? " lines," : "", full.mbGlowRan ? " glow," : "", full.mbBrushRan ? " brush," : "",
                  full.mbMotionBlurRan ? " motion blur," : "", full.mbDepthOfFieldRan ? " depth of field," : "",
                  (flags & ePostComposite_Tonemap) != 0 ? " tone map," : "",
                  full.mbCompositeRan ? " final composite" : " no final composite");
    static char last[256] = "";
    static uint32_t lastFrame = 0;
    const uint32_t frame = full.mPost.mFrameNumber;
    const bool same = frame == lastFrame + 1 && std::strcmp(line, last) == 0;
    lastFrame = frame;
    if (same) return;
    std::memcpy(last, line, sizeof last);
    ConsolePrintf("%s", line);
}

void RunFullViewResolve(void* user) {
    auto* full = static_cast<FullViewPostEffects*>(user);
    if (!full->mbResolve) return;
    PostEffectPassParams params;
    params.mbBackBuffer = full->mbLast ? 1 : 0;
    PostEffect::Run(full->mpView, full->mPost, full->mResolveIndex, params);
}

}  // namespace

SceneFrameSettings ReadSceneFrameSettings() {
    SceneFrameSettings s;
    s.mTechniqueLevel = RenderFeatures::GetTechniqueLevel();
    s.mbLowFeatureLevel = !RenderDevice::SupportsHighEndPath();
    s.mbLevelZero = s.mTechniqueLevel == 0;
    s.mbFullPath = s.mTechniqueLevel == 0 || s.mTechniqueLevel == 3;
    s.mbLevelZeroPath = RenderFeatures::UsesLevelZeroPath();
    s.mbScaled = RenderFeatures::IsScaled();
    // Until the post-effect graph is built there is no final-resolve effect to run.
    s.mFinalResolveIndex = GetPostEffectGraphLevel() >= 0 ? PostEffect::FinalResolveIndex() : -1;
    s.mbFinalResolve = RenderFeatures::IsEnabled(eRenderFeature_FinalResolve) && s.mFinalResolveIndex != -1;
    s.mbGlow = RenderFeatures::IsEnabled(eRenderFeature_Glow);
    s.mbBrush = RenderFeatures::IsEnabled(eRenderFeature_Brush);
    s.mbMotionBlur = RenderFeatures::IsEnabled(eRenderFeature_MotionBlur);
    s.mbLowResAlpha = RenderFeatures::IsEnabled(eRenderFeature_LowResAlpha);
    s.mbLinearDepth = RenderFeatures::IsEnabled(eRenderFeature_LinearDepth);
    s.mbShadowLinearDepth = RenderFeatures::IsEnabled(eRenderFeature_ShadowLinearDepth);
    s.mbParticleLinearDepth = RenderFeatures::IsEnabled(eRenderFeature_ParticleLinearDepth);
    s.mbDOF = RenderFeatures::IsEnabled(eRenderFeature_DOF);
    s.mbLightShadowPath = s.mbLowFeatureLevel && RenderFeatures::ShadowsEnabled() && RenderDevice::HasCapability(5) &&
                          (s.mTechniqueLevel == 0 || RenderDevice::HasCapability(2));
    RenderDevice::GetGameViewSize(&s.mGameWidth, &s.mGameHeight);
    RenderDevice::GetGameViewRect(s.mGameViewRect);
    return s;
}

ScenePassContext MakeScenePassContext(const SceneRenderContext& context, const SceneFrameSettings& settings,
                                      FrameRenderTargets* uses) {
    ScenePassContext passes;
    passes.mpUses = uses;
    passes.mTechniqueLevel = settings.mTechniqueLevel;
    passes.mbBrushActive = context.mpScene->IsBrushEffectActive();
    passes.mbLinearDepth = settings.mbLinearDepth;
    const SceneRenderSettings& scene = context.mpScene->mRenderSettings;
    passes.mbNPRStencilLines = scene.mbNPRStencilLines;
    passes.mNPRMSAAQuality = int32_t(scene.mNPRMSAAQuality);
    passes.mGameView[0] = settings.mGameViewRect[2];
    passes.mGameView[1] = settings.mGameViewRect[3];
    passes.mGameView[2] = settings.mGameViewRect[0];
    passes.mGameView[3] = settings.mGameViewRect[1];
    const Color& background = scene.mLightEnvBackgroundColor;
    passes.mClearColor[0] = background.r;
    passes.mClearColor[1] = background.g;
    passes.mClearColor[2] = background.b;
    passes.mClearColor[3] = background.a;
    return passes;
}

int32_t BuildFullView(SceneRenderContext& context, RenderView** views, int32_t count, const ScenePassContext& passes,
                      SceneFrameSettings& settings, bool resolve) {
    RenderView* camera = OpenCameraView(context);
    if (camera == nullptr) return 0;
    views[0] = camera;
    if (settings.mbLevelZeroPath) AddSceneComputePass(camera, passes, settings.mGameWidth, settings.mGameHeight);
    // The lighting record goes with the camera view through the context; the post effects run
    // through the hooks below when the frame has its target uses.
    FullViewSettings full;
    full.mTechniqueLevel = settings.mTechniqueLevel;
    full.mbGlow = settings.mbGlow;
    // The history is kept up to date in a cut frame too; the cut only holds the blur off.
    full.mbMotionBlur = settings.mbMotionBlur && IsMotionBlurValid(context.mpScene, context.mpCamera) &&
                        !context.mpScene->IsCameraCutFrame();
    settings.mLightingTimestamp = Timer::ReadCycles();
    full.mbLowResAlpha = settings.mbLowResAlpha;
    full.mbNPRLines = context.mpScene->mRenderSettings.mbGenerateNPRLines;
    full.mbLinearDepthPasses = LinearDepthPassesWanted(context, settings);
    full.mbDirectEnd = !settings.mbResolveWanted && !settings.mbScaled && !settings.mbFinalResolve;
    full.mbLastEnd = !settings.mbScaled && !settings.mbFinalResolve;
    FullViewPostEffects post{&context, camera,
                             PostEffectContext{passes.mpUses, camera->mpScene != nullptr && camera->mpScene->mpGraph
                                                                  ? camera->mpScene->mpGraph->GetRenderFrame()
                                                                  : nullptr,
                                               camera->mFrameNumber},
                             settings.mbGlow, full.mbDirectEnd, full.mbLastEnd, resolve, settings.mFinalResolveIndex,
                             full.mbMotionBlur, settings.mTechniqueLevel,
                             PlanBrushOutline(*context.mpScene)};
    const EnvironmentShadowSetup environment = EnvironmentSetup();
    post.mbEnvironmentShadows = settings.mbLightShadowPath && environment != nullptr && environment(context, camera);
    post.mbLinearDepth = settings.mbLinearDepth;
    post.mbScaled = settings.mbScaled;
    post.mbFinalResolve = settings.mbFinalResolve;
    const Scene& scene = *context.mpScene;
    full.mbFlagZeroObjects = scene.HasRenderFlag(0);
    full.mbParticleLinearDepth = scene.HasRenderFlag(1) && settings.mbParticleLinearDepth;
    post.mbLinearDepthReaders = scene.HasRenderFlag(0) || (scene.HasRenderFlag(1) && settings.mbParticleLinearDepth) ||
                                (post.mbEnvironmentShadows && settings.mbShadowLinearDepth);
    if (passes.mpUses != nullptr) {
        full.mpPostEffects = &RunFullViewPostEffects;
        full.mpResolve = &RunFullViewResolve;
        full.mpStep = &RunFullViewStep;
        full.mpPostUser = &post;
    }
    AddFullViewPasses(full, views, count, passes);
    if (passes.mpUses != nullptr) ReportFullView(context, post);
    if (resolve) settings.mbResolveWanted = false;
    return count;
}

int32_t SetupSceneContextViews(SceneRenderContext& context, int32_t position, bool nextResolveWanted,
                               SceneFrameSettings& settings, const SceneViewFrame& frame) {
    if (context.mpCamera == nullptr || context.mpSceneView == nullptr) return 0;
    LinearHeap& heap = *frame.mpFrameHeap;
    const int32_t room = std::min<int32_t>(int32_t(context.mpScene->GetViewports().size()) + 1, kMaxSceneViews);
    auto** views = static_cast<RenderView**>(heap.Alloc(int32_t(sizeof(RenderView*)) * room, alignof(RenderView*)));
    if (views == nullptr) return 0;
    std::fill(views, views + room, nullptr);
    int32_t count = OpenViewportViews(context, frame, views, 1);

    if (!settings.mbLowFeatureLevel) context.mpLightingData = context.mpScene->GetLightingData();
    if (context.mpLightingData != nullptr)
        context.mpFrameLighting = heap.New<FrameLightingData>(settings.mTechniqueLevel);

    const bool resolve = settings.mbResolveWanted && context.mbResolveWanted && (!nextResolveWanted || settings.mbScaled);
    if (context.mpScene->mRenderSettings.mbAfterEffectsEnabled && position == 0) {
        const ScenePassContext passes = MakeScenePassContext(context, settings, frame.mpUses);
        if (BuildFullView(context, views, count, passes, settings, resolve) == 0) return 0;
    } else {
        RenderView* camera = OpenCameraView(context);
        if (camera == nullptr) return 0;
        views[0] = camera;
        AddPlainViewPasses(camera, context, settings.mbResolveWanted || settings.mbFinalResolve, true, settings,
                           *frame.mpUses);
        // The viewports' insets draw what their cameras see in their own rectangles, over the
        // camera view (into the frame's image when it is resolved later).
        for (int32_t i = 1; i < count; ++i)
            AddPlainViewPasses(views[i], context, settings.mbResolveWanted || settings.mbFinalResolve, false, settings,
                               *frame.mpUses);
        if (settings.mbResolveWanted && resolve) {
            PostEffectContext post{frame.mpUses, frame.mpGraph->GetRenderFrame(), frame.mpGraph->GetFrameNumber()};
            PostEffectPassParams params;
            params.mbBackBuffer = settings.mbFinalResolve ? 0 : 1;
            PostEffect::Run(camera, post, settings.mFinalResolveIndex, params);
            settings.mbResolveWanted = false;
        }
    }
    context.mpMainView = views[0];
    for (int32_t i = 0; i < count; ++i) {
        frame.mpGraph->AppendView(views[i]);
        context.AddViewToObjects(views[i], *frame.mpScratchHeap);
    }
    return count;
}

namespace {

struct MotionBlurHistory {
    Camera* mpCamera = nullptr;
    Vector3 mPosition;
    Vector3 mForward;
};

MotionBlurHistory& History() {
    static MotionBlurHistory history;
    return history;
}

// The camera's "FX Delay Motion Blur", kept on its agent.
bool IsDelayed(Camera& camera) {
    Agent* agent = camera.GetAgent();
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    const bool* delay = props != nullptr ? props->GetKeyValue<bool>(Symbol("FX Delay Motion Blur")) : nullptr;
    return delay != nullptr && *delay;
}

float RotationRate(float change, float frameTime) {
    if (frameTime > 0.0f) return change / frameTime * (1.0f / 30.0f);
    return change > 0.0f ? INFINITY : 0.0f;
}

}  // namespace

bool IsMotionBlurValid(Scene* scene, Camera* camera, float frameTime) {
    (void)scene;
    MotionBlurHistory& last = History();
    // A new camera is only remembered: its next frame is measured from the last position and
    // direction stored, those of the camera seen before it.
    if (camera == nullptr || camera != last.mpCamera) {
        last.mpCamera = camera;
        return false;
    }
    if (IsDelayed(*camera)) {
        camera->ClearDelayMotionBlur();
        return false;
    }
    const Matrix4& world = camera->GetWorldMatrix();
    const Vector3 position(world[3][0], world[3][1], world[3][2]);
    const Vector3 forward = camera->GetWorldForward().Normalized();
    bool ok = true;
    if (camera->GetFXMotionBlurMovementThresholdActive())
        ok = (position - last.mPosition).Length() <= camera->GetFXMotionBlurMovementThreshold();
    if (camera->GetFXMotionBlurRotationThresholdActive()) {
        const float degrees = std::clamp(std::fabs(camera->GetFXMotionBlurRotationThreshold()), 0.0f, 180.0f);
        const float c = std::cos(degrees * float(M_PI) / 180.0f);
        const float d = Vector3::Dot(forward, last.mForward);
        ok = ok && d >= 0.0f && RotationRate(std::fabs(1.0f - d), frameTime) <= 1.0f - c;
    }
    last.mPosition = position;
    last.mForward = forward;
    return ok && camera->GetFXMotionBlurActive();
}

bool IsMotionBlurValid(Scene* scene, Camera* camera) {
    return IsMotionBlurValid(scene, camera, FrameTimer::Get().GetFrameTime());
}

void ResetMotionBlurHistory() { History() = MotionBlurHistory(); }

void SetEnvironmentShadowSetup(EnvironmentShadowSetup setup) { EnvironmentSetup() = setup; }
