// The frame and scene layers of a frame graph's parameters: the frame's target samplers as
// stored group words, and the scene values, post and brush values read from a game scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/time/FrameTimer.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/effects/K3EffectParameterTables.h"
#include "render/frame/RenderFrameGraph.h"
#include "render/lighting/ShadowProjectionHelpers.h"
#include "render/params/ParameterBlocks.h"
#include "render/target/FrameRenderTargets.h"
#include "scene/world/Camera.h"
#include "scene/world/Scene.h"

namespace renderframeparameterstest {

// The words of the scene group's "BufferScene".
const float* SceneBlock(const RenderScene& scene) {
    K3EffectParameterEntry entry;
    if (scene.mpSceneGroup == nullptr || !scene.mpSceneGroup->FindEntry(1, &entry))
        return nullptr;
    return static_cast<const float*>(entry.mpObject);
}

// A game scene with fog, a colour filter, shadow values and NPR lines.
void DressScene(Scene& scene) {
    SceneRenderSettings& S = scene.mRenderSettings;
    S.mbFogEnabled = true;
    S.mFogColor = Color(0.5f, 0.25f, 1.0f, 0.5f);
    S.mFogAlpha = 0.5f;
    S.mFogNearPlane = 2.0f;
    S.mFogFarPlane = 10.0f;
    S.mbFXColorEnabled = true;
    S.mFXColorTint = Color(1.0f, 0.0f, 0.0f, 1.0f);
    S.mFXColorOpacity = 0.3f;
    S.mShadowColor = Color(0.1f, 0.2f, 0.4f, 1.0f);
    S.mLightEnvShadowMomentBias = 2.0f;
    S.mLightEnvShadowDepthBias = 3.0f;
    S.mLightEnvShadowLightBleedReduction = 0.25f;
    S.mLightCinShadowMomentBias = 4.0f;
    S.mLightCinShadowDepthBias = 5.0f;
    S.mLightCinShadowLightBleedReduction = 0.75f;
    S.mNPRLinesFalloff = 21.0f;
    S.mNPRLinesBias = 22.0f;
    S.mNPRLinesAlphaFalloff = 23.0f;
    S.mNPRLinesAlphaBias = 24.0f;
}

}  // namespace renderframeparameterstest

using namespace renderframeparameterstest;

TEST(RenderFrameParameters, FrameTargetsAsSamplers) {
    K3EffectParameterTables::Initialize();
    LinearHeap heap(64 * 1024);
    FrameRenderTargets uses(heap, 1280, 720, 1.0f);
    RenderFrameGraph graph(heap, 1, nullptr);
    ASSERT_TRUE(graph.BuildFrameParameters());
    const K3EffectParameterGroup* group = graph.GetFrameGroup();
    ASSERT_NE(group, nullptr);
    // No game data: no lookup textures, only the eight frame targets 52-59, each read (kind 5),
    // headers padded to 8 words, payloads of 4 words from word 8.
    ASSERT_EQ(group->mEntryCount, 8);
    EXPECT_EQ(group->mBlockWords, 8 + 8 * 4);
    const std::vector<uint32_t> headers(group->mpBlock, group->mpBlock + 8);
    EXPECT_EQ(headers, (std::vector<uint32_t>{0x00080534u, 0x000C0535u, 0x00100536u, 0x00140537u, 0x00180538u,
                                              0x001C0539u, 0x0020053Au, 0x0024053Bu}));
    const std::vector<uint32_t> targets = {3, 7, 8, 3, 4, 5, 10, 11};
    for (int32_t i = 0; i < 8; ++i) {
        const uint32_t* payload = group->GetPayload(i);
        EXPECT_EQ(payload[0], 0u) << i;  // default sampler state
        EXPECT_EQ(payload[2], targets[size_t(i)]) << i;
        EXPECT_EQ(payload[3], i == 3 ? 2u : 0u) << i;  // the stencil view of the depth buffer
    }

    // Every scene, view and pass made afterwards inherits the frame layer.
    RenderScene* scene = graph.CreateEmptyScene();
    RenderView* view = graph.CreateView(scene, RenderViewParams());
    RenderPass* pass = view->AddPass(RenderPassParams(), uses);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->mPassParams.FindGroup(56), group);
    EXPECT_TRUE(pass->mPassParams.Provides(59));
    EXPECT_FALSE(pass->mPassParams.Provides(77));
}

TEST(RenderFrameParameters, SceneValuesIntoTheSceneBuffer) {
    K3EffectParameterTables::Initialize();
    RenderDevice::SetPlatformGraphicsClass(0);  // colours stay as given
    LinearHeap heap(64 * 1024);
    RenderFrameGraph graph(heap, 1, nullptr);
    Scene game;
    DressScene(game);
    RenderSceneParams params;
    params.mpGameScene = &game;
    params.mDrawFlag = 1;
    RenderScene* scene = graph.CreateScene(params);
    ASSERT_NE(scene, nullptr);
    const float* w = SceneBlock(*scene);
    ASSERT_NE(w, nullptr);
    const std::vector<float> head(w, w + 20);
    const std::vector<float> expected = {
        1.0f, 0.0f, 0.0f, 0.3f,          // sColorPlaneColor: the colour filter and its opacity
        0.5f, 0.25f, 1.0f, 0.25f,        // sFogColor: alpha times "Fog Alpha"
        0.1f, 0.2f, 0.4f, -1.0f,         // sShadowColor, sBrushMipBias
        2.0f, 0.125f, 0.25f, 0.75f,      // sFogParams (start, 1 / (end - start)), bleed reductions
        0.002f, 0.003f, 0.004f, 0.005f,  // moment and depth biases / 1000
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(head[i], expected[i]) << "word " << i;
    // sTetrahedralMatrices: three rows of each face matrix, from its elements 0, 1 and 3.
    for (int32_t face = 0; face < 4; ++face) {
        const float* m = GetTetrahedralMatrix(face).Data();
        for (int32_t row = 0; row < 3; ++row) {
            const int32_t k = row < 2 ? row : 3;
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_EQ(w[20 + 12 * face + 4 * row + c], m[4 * c + k]) << "face " << face << " row " << row;
        }
    }
    EXPECT_FLOAT_EQ(w[68], 1024.0f);
    EXPECT_FLOAT_EQ(w[69], 0.0009765625f);
    EXPECT_FLOAT_EQ(w[72], 6.0f);  // the draw flag: high dynamic range
    EXPECT_FLOAT_EQ(w[73], 1.0f);  // level white 1, black 0, intensity 1 (the preferences' defaults)
    EXPECT_FLOAT_EQ(w[74], 0.0f);
    EXPECT_FLOAT_EQ(w[75], 1.0f);
    EXPECT_FLOAT_EQ(w[76], 0.1430704f);
    EXPECT_FLOAT_EQ(w[91], -0.486054689f);
    EXPECT_EQ(std::vector<float>(w + 92, w + 96), (std::vector<float>{23.0f, 24.0f, 21.0f, 22.0f}));
    EXPECT_EQ(scene->mFlags & RenderScene::kFlagReflections, 0u);  // no reflection texture
    EXPECT_EQ(scene->mpSceneGroup->mEntryCount, 1);                 // no scene textures either

    // Fog off: no fog colour or planes (start equal to end gives 1e6); the high-end path turns
    // colours linear (r, g, b to the power 2.2).
    RenderDevice::SetPlatformGraphicsClass(7);
    game.mRenderSettings.mbFogEnabled = false;
    RenderScene* linear = graph.CreateScene(params);
    ASSERT_NE(linear, nullptr);
    const float* l = SceneBlock(*linear);
    for (int32_t i = 4; i < 8; ++i)
        EXPECT_EQ(l[i], 0.0f) << i;
    EXPECT_EQ(l[12], 0.0f);
    EXPECT_FLOAT_EQ(l[13], 1e6f);
    EXPECT_FLOAT_EQ(l[8], std::pow(0.1f, 2.2f));
    EXPECT_FLOAT_EQ(l[3], 0.3f);  // opacity unchanged
    EXPECT_EQ(linear->mValues.mFogNear, 0.0f);

    // No game scene: zero values, the level terms still from the preferences.
    RenderScene* empty = graph.CreateScene(RenderSceneParams());
    ASSERT_NE(empty, nullptr);
    const float* e = SceneBlock(*empty);
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_EQ(e[8], 0.0f);
    EXPECT_FLOAT_EQ(e[72], 1.0f);
    EXPECT_FLOAT_EQ(e[75], 1.0f);
}

TEST(RenderFrameParameters, SceneBufferLevelTerms) {
    struct Case {
        float mHigh, mLow, mIntensity;
        float mScalar, mAdder, mInverseIntensity;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f},
        {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 100.0f},  // intensity 0 counts as 0.01
        {0.75f, 0.25f, 2.0f, 2.0f, -0.5f, 0.5f},
        {0.5f, 0.5f, 1.0f, 1e6f, -0.5e6f, 1.0f},  // white equal to black: 1e-6 apart
    };
    for (const Case& c : cases) {
        SceneParameterRecord record;
        record.mLevelHigh = c.mHigh;
        record.mLevelLow = c.mLow;
        record.mLevelIntensity = c.mIntensity;
        std::vector<float> block(96, 7.0f);
        BufferScene_FillOverride(block.data(), record, nullptr);
        EXPECT_FLOAT_EQ(block[73], c.mScalar) << c.mHigh << " " << c.mLow;
        EXPECT_FLOAT_EQ(block[74], c.mAdder) << c.mHigh << " " << c.mLow;
        EXPECT_FLOAT_EQ(block[75], c.mInverseIntensity) << c.mIntensity;
        EXPECT_FLOAT_EQ(block[72], 1.0f);  // no HDR
        EXPECT_EQ(block[20], 7.0f);        // no face matrices: left as they were
        EXPECT_EQ(block[70], 7.0f);
    }
    // Face matrices: rows from elements 0, 1 and 3 of each column.
    Matrix4 faces[4];
    for (int32_t f = 0; f < 4; ++f)
        for (int32_t k = 0; k < 16; ++k)
            faces[f][k / 4][k % 4] = float(100 * f + k);
    std::vector<float> block(96, 7.0f);
    BufferScene_FillOverride(block.data(), SceneParameterRecord(), faces);
    EXPECT_EQ(std::vector<float>(block.begin() + 20, block.begin() + 32),
              (std::vector<float>{0, 4, 8, 12, 1, 5, 9, 13, 3, 7, 11, 15}));
    EXPECT_EQ(block[20 + 36 + 8], 303.0f);
}

TEST(RenderFrameParameters, PostAndBrushValuesFromTheGameScene) {
    K3EffectParameterTables::Initialize();
    RenderDevice::SetPlatformGraphicsClass(0);
    Scene game;
    SceneRenderSettings& S = game.mRenderSettings;
    S.mFXLevelsWhitePoint = 0.9f;
    S.mFXTonemapFarFilmicPivot = 0.3f;
    S.mFXTonemapRGBFarWhitePoints = Vector3(2.0f, 3.0f, 4.0f);
    S.mFXTonemapRGBSigns = BoolTriple(true, false, true);
    S.mFXBloomIntensity = 0.6f;
    S.mFXVignetteTint = Color(0.5f, 0.5f, 0.5f, 0.8f);
    S.mFXBrushOutlineSize = 1.5f;
    S.mFXBrushFarScaleBoost = 0.2f;
    S.mbFXDOFEnabled = true;
    S.mFXDOFNear = 2.0f;
    S.mbFXDOFAutoFocusEnabled = true;

    RenderPostValues post;
    FillScenePostValues(game, false, &post);
    EXPECT_FLOAT_EQ(post.mLevelsWhite, 0.9f);
    EXPECT_FLOAT_EQ(post.mFarPivot, 0.3f);
    EXPECT_FLOAT_EQ(post.mRgbFarWhite[2], 4.0f);
    EXPECT_TRUE(post.mRgbSigns[0] && !post.mRgbSigns[1] && post.mRgbSigns[2]);
    EXPECT_FLOAT_EQ(post.mBloomIntensity, 0.6f);
    EXPECT_FLOAT_EQ(post.mVignetteTint[3], 0.8f);
    RenderPostValues linear;
    FillScenePostValues(game, true, &linear);
    EXPECT_FLOAT_EQ(linear.mVignetteTint[0], std::pow(0.5f, 2.2f));

    // Through a frame: the scene's settings reach the camera block's post and brush buffers.
    LinearHeap heap(256 * 1024);
    FrameRenderTargets uses(heap, 1280, 720, 1.0f);
    RenderFrameGraph graph(heap, 1, nullptr);
    graph.SetGameViewSize(1280, 720);
    RenderSceneParams params;
    params.mpGameScene = &game;
    RenderScene* scene = graph.CreateScene(params);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->mPostSettings.mbDofEnabled);
    EXPECT_TRUE(scene->mPostSettings.mbAutoFocus);
    EXPECT_FLOAT_EQ(scene->mPostSettings.mDofNear, 2.0f);
    Camera camera;
    RenderViewParams view;
    view.mpCamera = &camera;
    RenderPass* pass = graph.CreateView(scene, view)->AddPass(RenderPassParams(), uses);
    ASSERT_NE(pass, nullptr);
    // The motion blur scales a frame's motion to 1/60 s: a frame of 1/30 s halves it; one in
    // which no time passed (time scale 0) counts as 1/60 s.
    const struct {
        float mStep, mTimeScale, mMotionBlurScale;
    } steps[] = {{1.0f / 30.0f, 1.0f, 0.5f}, {1.0f / 120.0f, 1.0f, 2.0f}, {1.0f / 30.0f, 0.0f, 1.0f}};
    const int32_t motionBlurScale = K3EffectParameterTables::FindMember(13, "sMotionBlurScale")->mOffset;
    for (const auto& step : steps) {
        FrameTimer::Get().SetFixedStep(step.mStep);
        FrameTimer::Get().SetTimeScale(step.mTimeScale);
        FrameTimer::Get().Update();
        ASSERT_TRUE(graph.Prepare(uses));
        K3EffectParameterEntry postBlock;
        const K3EffectParameterGroup* postGroup = pass->mPassParams.FindGroup(13);
        ASSERT_TRUE(postGroup != nullptr && postGroup->FindEntry(13, &postBlock));
        EXPECT_FLOAT_EQ(static_cast<const float*>(postBlock.mpObject)[motionBlurScale], step.mMotionBlurScale)
            << step.mStep << " " << step.mTimeScale;
    }
    FrameTimer::Get().SetTimeScale(1.0f);
    FrameTimer::Get().SetFixedStep(1.0f / 60.0f);
    FrameTimer::Get().Update();
    FrameTimer::Get().SetFixedStep(0.0f);
    K3EffectParameterEntry brush;
    const K3EffectParameterGroup* group = pass->mPassParams.FindGroup(14);
    ASSERT_TRUE(group != nullptr && group->FindEntry(14, &brush));
    const auto* b = static_cast<const float*>(brush.mpObject);
    EXPECT_FLOAT_EQ(b[16], 3.0f);  // outline size x 2
    EXPECT_FLOAT_EQ(b[17], 1.0f);  // far scale boost x 5
    RenderDevice::SetPlatformGraphicsClass(7);
}

TEST(RenderFrameParameters, AutoFocusRange) {
    Camera camera;
    camera.SetNearClip(1.0f);
    camera.SetFarClip(80.0f);
    struct Case {
        bool mbAutoFocus;
        float mNear, mFar;
        float mFocusNear, mFocusFar;
    };
    const Case cases[] = {
        {true, 3.0f, 12.0f, 3.0f, 12.0f},
        {true, 12.0f, 12.0f, 0.0f, 80.0f},  // near not below far: 0 to the far clip
        {true, 20.0f, 5.0f, 0.0f, 80.0f},
        {false, 3.0f, 12.0f, 0.0f, 0.0f},  // no auto focus: left
    };
    for (const Case& c : cases) {
        ScenePostSettings settings;
        settings.mbDofEnabled = true;
        settings.mbAutoFocus = c.mbAutoFocus;
        settings.mAutoFocusNear = c.mNear;
        settings.mAutoFocusFar = c.mFar;
        RenderPostValues values;
        BuildDepthOfFieldValues(camera, settings, 0, 1280, &values);
        EXPECT_FLOAT_EQ(values.mFocusNear, c.mFocusNear) << c.mNear << " " << c.mFar;
        EXPECT_FLOAT_EQ(values.mFocusFar, c.mFocusFar) << c.mNear << " " << c.mFar;
    }
}
