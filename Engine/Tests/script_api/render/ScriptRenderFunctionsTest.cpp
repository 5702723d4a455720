#include <gtest/gtest.h>

#include <string>

#include "app/cycle/GameEngine.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/device/RenderDevice.h"
#include "render/features/RenderFeatures.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "support/engine/ConsoleCapture.h"
#include "scene/modules/AfterEffect.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"

namespace {

// The scene "gallery": "lamp" with the after-effect module, "vase" without it.
class ScriptRenderFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, &AfterEffect::CreateForAgent);
        CachedSet("module_scene.prop");
        AfterEffect::CreateModuleProps(CachedSet(AfterEffect::kModuleFile));
        Scene gallery;
        gallery.mName = "gallery";
        AddRecord(gallery, "gallery", {"module_scene.prop"});
        AddRecord(gallery, "lamp", {AfterEffect::kModuleFile});
        AddRecord(gallery, "vase", {});
        WriteScene(gallery, "gallery.scene");
        Scene::RequestOpen(ResourceAddress(String("gallery.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        ASSERT_NE(Find("lamp"), nullptr);
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, nullptr);
    }
};

TEST_F(ScriptRenderFunctions, SelectableAESetsTheRecordsFlagAndNotTheKey) {
    AfterEffect* lamp = AfterEffect::FindForAgent(Find("lamp"));
    ASSERT_NE(lamp, nullptr);
    ASSERT_EQ(AfterEffect::FindForAgent(Find("vase")), nullptr);
    struct Case {
        const char* mpChunk;
        bool mbSelectable;
    };
    const Case cases[] = {
        {"RenderSetAgentSelectableAE('lamp', true)", true},
        {"RenderSetAgentSelectableAE('lamp', nil)", false},
        {"RenderSetAgentSelectableAE('lamp', 1)", true},  // Lua truth
        // Without a record or an agent nothing changes.
        {"RenderSetAgentSelectableAE('vase', false) RenderSetAgentSelectableAE('nobody', false)", true},
        {"RenderSetSelectDimAmountAE(0.5) RenderAfterEffectsOnOff(false)", true},
    };
    for (const Case& test : cases) {
        RunChunk(test.mpChunk);
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(lamp->mSelectable, test.mbSelectable) << test.mpChunk;
        EXPECT_FALSE(*Find("lamp")->GetAgentProperties()->GetKeyValue<bool>(Symbol("Selectable"))) << test.mpChunk;
        EXPECT_FALSE(Find("vase")->GetAgentProperties()->HasKey(Symbol("Selectable"), true)) << test.mpChunk;
    }
}

// Quality levels select technique levels by range and report the level's own quality, so a
// round trip is not the identity; without the renderer's features the report is 9.
TEST_F(ScriptRenderFunctions, QualityLevelsSelectTechniqueLevels) {
    RenderFeatures::Destroy();
    EXPECT_EQ(RunChunk("return RenderGetCurQualityLevel()"), "9");
    RenderFeatures::Create();
    struct Case {
        const char* mpQuality;
        int32_t mTechniqueLevel;
        const char* mpReported;
    };
    const Case cases[] = {
        {"9", 0, "9"}, {"8", 0, "9"}, {"7", 0, "9"}, {"6.9", 1, "6"}, {"5", 1, "6"}, {"4", 2, "4"},
        {"3", 3, "3"}, {"1", 3, "3"}, {"-2", 3, "3"}, {"nil", 3, "3"},
    };
    for (const Case& c : cases) {
        const std::string set = std::string("return RenderSetCurQualityLevel(") + c.mpQuality + ")";
        EXPECT_EQ(RunChunk(set.c_str()), "true") << c.mpQuality;
        EXPECT_EQ(RenderFeatures::GetTechniqueLevel(), c.mTechniqueLevel) << c.mpQuality;
        EXPECT_EQ(RunChunk("return RenderGetCurQualityLevel()"), c.mpReported) << c.mpQuality;
    }
    RenderFeatures::Destroy();
}

// The preload pack's switches and operations: a pack name that leaves its location starts no
// recording, and a pack that cannot be opened is not replayed.
TEST_F(ScriptRenderFunctions, EffectPreloadFunctionsReachThePack) {
    K3EffectPreloadPack::Create();
    RunChunk("RenderSetEffectPreloadRecordingEnabled(false) RenderSetEffectPreloadAutoRecordingEnabled(true)");
    EXPECT_FALSE(K3EffectPreloadPack::GetRecordingEnabled());
    EXPECT_TRUE(K3EffectPreloadPack::IsAutoRecordingEnabled());
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('harbour')"), "false");  // not enabled
    RunChunk("RenderSetEffectPreloadRecordingEnabled(true)");
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('../../outside')"), "false");
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    EXPECT_EQ(RunChunk("return RenderEffectPreloadPackage('missing.k3fxpreloadpack', 2, 'critical', true)"), "false");
    EXPECT_EQ(RunChunk("return RenderEffectPreloadPackage()"), "false");
    RunChunk("RenderEndEffectPreloadRecording()");
    K3EffectPreloadPack::Destroy();
}

}  // namespace

// The shared level-of-detail scale is kept within [0, 1000] and the console names what was
// stored.
TEST_F(ScriptRenderFunctions, GlobalLODScaleIsClampedAndPrinted) {
    struct Case {
        const char* mpChunk;
        float mStored;
        const char* mpLine;
    };
    const Case cases[] = {
        {"MeshSetGlobalLODScale(-3)", 0.0f, "Global LOD Scale is now 0"},
        {"MeshSetGlobalLODScale(5000)", 1000.0f, "Global LOD Scale is now 1000"},
        {"MeshSetGlobalLODScale(0/0)", 0.0f, "Global LOD Scale is now 0"},
        {"MeshSetGlobalLODScale(2.5)", 2.5f, "Global LOD Scale is now 2.5"},
        {"MeshSetGlobalLODScale(1000)", 1000.0f, "Global LOD Scale is now 1000"},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        RunChunk(test.mpChunk);
        EXPECT_EQ(RenderObject_Mesh::GetGlobalLODScale(), test.mStored) << test.mpChunk;
        EXPECT_TRUE(console.Contains(test.mpLine)) << test.mpChunk;
    }
    RenderObject_Mesh::SetGlobalLODScale(1.0f);
}

// The display functions against the device's display state: sizes, the aspect ratio and its
// letterbox, the clamped render scale, and the functions kept for other platforms.
TEST_F(ScriptRenderFunctions, DisplayFunctionsReadAndSetTheDisplay) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderDevice::SetLetterboxEnabled(false);
    RenderDevice::UpdateGameView(1920, 1080);
    struct Case {
        const char* mpChunk;
        const char* mpAnswer;
    };
    const Case cases[] = {
        {"local n, s = Render(1, 'a') return tostring(n) .. s", "1a"},
        {"local n, s = RenderReset(2, 'b') return tostring(n) .. s", "2b"},
        {"local v = RenderGetScreenResolution() return v.x .. 'x' .. v.y", "1920x1080"},
        {"local v = RenderGetDeviceResolution() return v.x .. 'x' .. v.y", "1920x1080"},
        {"return string.format('%.4f', RenderGetAspectRatio())", "1.7778"},
        {"return RenderGetGamma()", "0.5"},
        {"RenderSetGamma(2) return RenderGetGamma()", "0.5"},
        {"return tostring(RenderFullscreenTexture('x.d3dtx', true))", "false"},
        {"return tostring(TestResolution(1280, 720))", "false"},
        {"return select('#', RenderGetDisplayResolutions())", "0"},
        {"ScreenShot('shot') RenderSetRebootTexture(1) RenderSetIphoneEmulation(true) ResetShaderEmulation() "
         "return 'done'",
         "done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.mpChunk), c.mpAnswer) << c.mpChunk;
    // The render scale: clamped to 0.1..1; a target height of at least 100 against the view's.
    const struct {
        const char* mpChunk;
        float mScale;
    } scales[] = {
        {"RenderSetScale(0.05)", 0.1f},   {"RenderSetScale(2)", 1.0f},
        {"RenderSetScale(0.5)", 0.5f},    {"RenderSetScale('x')", 0.1f},
        {"RenderSetScale(0/0)", 0.1f},    {"RenderSetScaleForResolution(50)", 100.0f / 1080.0f},
        {"RenderSetScaleForResolution(540.7)", 0.5f}, {"RenderSetScaleForResolution()", 100.0f / 1080.0f},
    };
    for (const auto& s : scales) {
        RunChunk(s.mpChunk);
        EXPECT_FLOAT_EQ(RenderFeatures::GetRenderScale(), s.mScale) << s.mpChunk;
    }
    RenderFeatures::SetRenderScale(1.0f);
    // Forced 16:9 in a 4:3 window: the game view is letterboxed to 1024 x 576.
    RunChunk("RenderSetAspectRatio(0) RenderForce_16_by_9_AspectRatio()");
    EXPECT_TRUE(RenderDevice::IsPendingChange());
    RenderDevice::UpdateGameView(1024, 768);
    EXPECT_EQ(RunChunk("local v = RenderGetScreenResolution() return v.x .. 'x' .. v.y"), "1024x576");
    EXPECT_EQ(RunChunk("local v = RenderGetDeviceResolution() return v.x .. 'x' .. v.y"), "1024x768");
    RenderDevice::SetLetterboxEnabled(false);
    RenderDevice::SetPendingChange(false);
    RenderDevice::UpdateGameView(1920, 1080);
    if (ownFeatures)
        RenderFeatures::Destroy();
}

// RenderDelay 3: the next three rendering steps draw nothing and rendering is off until they
// have passed; a smaller delay meanwhile changes nothing; RenderEnable false stops it at once.
TEST_F(ScriptRenderFunctions, DelayAndEnableGateTheRenderingStep) {
    GameEngine::SetFrameDelay(0);
    EXPECT_EQ(RunChunk("return tostring(RenderIsRendering())"), "true");
    RunChunk("RenderDelay(3) RenderDelay(1) RenderDelay(nil)");
    EXPECT_EQ(GameEngine::GetFrameDelay(), 3);
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(RunChunk("return tostring(RenderIsRendering())"), "false") << step;
        EXPECT_FALSE(GameEngine::BuildFrameForRenderStep()) << step;
    }
    EXPECT_EQ(RunChunk("return tostring(RenderIsRendering())"), "true");
    RunChunk("RenderEnable(false)");
    EXPECT_EQ(RunChunk("return tostring(RenderIsRendering())"), "false");
    RunChunk("RenderDelay(2) Render()");  // the step on demand uses up one frame of the delay
    EXPECT_EQ(GameEngine::GetFrameDelay(), 2);  // rendering off: the delay waits
    RunChunk("RenderEnable(true) Render()");
    EXPECT_EQ(GameEngine::GetFrameDelay(), 1);
    GameEngine::SetFrameDelay(0);
}

// Features by name in any case: an unknown name is reported and answers nothing; the old
// single quality level is 0; texture quality reaches the device's setting.
TEST_F(ScriptRenderFunctions, FeaturesByNameAndTheOtherQualitySettings) {
    const bool ownFeatures = !RenderFeatures::Exists();
    if (ownFeatures)
        RenderFeatures::Create();
    RenderFeatures::SetEnabled(eRenderFeature_Glow, true);
    const bool glowInLevel = RenderFeatures::IsInLevel(eRenderFeature_Glow);
    const std::string both = std::string(glowInLevel ? "true" : "false") + " " + (glowInLevel ? "true" : "false");
    EXPECT_EQ(RunChunk("local e, a = RenderGetFeatureEnabled('GLOW') return tostring(e) .. ' ' .. tostring(a)"), both);
    RunChunk("RenderSetFeatureEnabled('glow', false)");
    EXPECT_FALSE(RenderFeatures::IsEnabled(eRenderFeature_Glow));
    EXPECT_EQ(RunChunk("local e, a = RenderGetFeatureEnabled('Glow') return tostring(e) .. ' ' .. tostring(a)"),
              std::string("false ") + (glowInLevel ? "true" : "false"));
    RunChunk("RenderSetFeatureEnabled('glow', true)");
    {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk("return select('#', RenderGetFeatureEnabled('bloom'))"), "0");
        RunChunk("RenderSetFeatureEnabled('bloom', false) RenderSetFeatureEnabled(nil, false)");
        EXPECT_EQ(console.CountContaining("no render feature named"), 3);
    }
    const int32_t levels = RenderDevice::HasCapability(6) ? 9 : 6;
    EXPECT_EQ(RunChunk("local t = RenderGetQualityLevels() return #t .. ' ' .. t[1] .. ' ' .. t[#t]"),
              std::to_string(levels) + " 1 " + std::to_string(levels));
    EXPECT_EQ(RunChunk("RenderSetQualityLevel(5) return RenderGetQualityLevel()"), "0");
    const int32_t quality = RenderDevice::GetTextureQuality();
    RunChunk("RenderSetTextureQuality(2.7)");
    EXPECT_EQ(RenderDevice::GetTextureQuality(), 2);
    RenderDevice::SetTextureQuality(quality);
    EXPECT_EQ(RunChunk("RenderLightmaps(true) RenderUseLightsRadiusForDistances(true) RenderSetFXToonRenderingQuality(1) "
                       "RenderSetFXShadowsRenderingQuality(1) RenderPreloadShader('x') return 'done'"),
              "done");
    if (ownFeatures)
        RenderFeatures::Destroy();
}
