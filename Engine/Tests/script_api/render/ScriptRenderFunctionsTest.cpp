/*
 * Runs Lua chunks through RunChunk against an opened scene, then checks both what the chunk
 * returned and what the engine's C++ side holds. The tests share one fixture, which registers the
 * script API, installs the module routines and opens a small scene before each test, and takes the
 * routines out again afterwards. Much of the state touched is static (render features, preload
 * pack, frame delay, device view, render thread), so a test sets a known start where it needs one
 * and puts changed values back at its end. Most tests walk a table of cases in order, and in
 * several a row relies on what earlier rows left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/GameEngine.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/core/RenderThread.h"
#include "render/device/RenderDevice.h"
#include "render/effects/K3EffectPreloadPack.h"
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
    // Everything the scene's records refer to comes first: the script API, the module routines and
    // the property sets the records name. Only then is the scene written and opened, so the agents
    // find their modules when they are created.
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        // TearDown sets slot 0 of this same module file back to null, so the two calls must be
        // changed together.
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, &AfterEffect::AttachToAgent);
        CachedSet("module_scene.prop");
        AfterEffect::CreateModuleProps(CachedSet(AfterEffect::kModuleFile));
        RenderObject_Mesh::InstallModule();
        RenderObject_Mesh::WriteDefaultProperties(CachedSet(RenderObject_Mesh::kModuleFile));
        Scene gallery;
        gallery.mName = "gallery";
        AddRecord(gallery, "gallery", {"module_scene.prop"});
        AddRecord(gallery, "lamp", {AfterEffect::kModuleFile});
        AddRecord(gallery, "vase", {});
        AddRecord(gallery, "statue", {RenderObject_Mesh::kModuleFile});
        WriteScene(gallery, "gallery.scene");
        Scene::RequestOpen(ResourceAddress(String("gallery.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // Opening is only requested above, so frames have to run before the agents can be looked
        // up.
        Frame();
        Frame();
        // A fatal failure in SetUp makes googletest skip the test body, so the tests can use
        // Find("lamp") without checking it again.
        ASSERT_NE(Find("lamp"), nullptr);
    }
    // The base teardown runs first, while the module routines are still registered. The static
    // hooks are cleared after it, so none of them carries over into a test that uses another
    // fixture.
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine(AfterEffect::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, nullptr);
        AgentModuleAttach::SetRoutine(RenderObject_Mesh::kModuleFile,
                                      AgentModuleAttachStep::eRoutine_RenderableCompletion, nullptr);
        AgentModuleAttach::SetRenderablePreparation(nullptr, nullptr);
        AgentModuleAttach::SetRenderableRelease(nullptr);
    }
};

// The flag on the AfterEffect object and the agent's "Selectable" property are checked side by
// side. The property has to stay false even in rows where the flag becomes true, which shows that
// the script function writes the object alone.
TEST_F(ScriptRenderFunctions, SelectableAESetsTheRecordsFlagAndNotTheKey) {
    AfterEffect* lamp = AfterEffect::FindForAgent(Find("lamp"));
    ASSERT_NE(lamp, nullptr);
    // The fourth row below relies on this: a call on "vase" has no after-effect record to change.
    ASSERT_EQ(AfterEffect::FindForAgent(Find("vase")), nullptr);
    struct Case {
        const char* mpChunk;
        bool mbSelectable;
    };
    // The rows share one lamp and run in order. The third leaves the flag true, and the fourth
    // passes false for "vase" and for an unknown agent, so a write that reached the lamp by
    // mistake would show as false. The last row does the same for two neighbouring after-effect
    // functions.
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
        // Property callbacks are delivered before the checks, so a change that arrives late
        // through a property would be seen too.
        PropertySet::FlushPendingCallbacks();
        EXPECT_EQ(lamp->mSelectable, test.mbSelectable) << test.mpChunk;
        EXPECT_FALSE(*Find("lamp")->GetAgentProperties()->GetKeyValue<bool>(Symbol("Selectable"))) << test.mpChunk;
        EXPECT_FALSE(Find("vase")->GetAgentProperties()->HasKey(Symbol("Selectable"), true)) << test.mpChunk;
    }
}

// Quality levels select technique levels by range and report the level's own quality, so a
// round trip is not the identity; without the renderer's features the report is 9.
TEST_F(ScriptRenderFunctions, QualityLevelsSelectTechniqueLevels) {
    // The answer without features has to be asked for before Create. Afterwards 9 is also what
    // technique level 0 reports, and the check would no longer tell the two apart.
    RenderFeatures::Destroy();
    EXPECT_EQ(RunChunk("return RenderGetCurQualityLevel()"), "9");
    RenderFeatures::Create();
    struct Case {
        const char* mpQuality;
        int32_t mTechniqueLevel;
        const char* mpReported;
    };
    // In these rows 7 and up give level 0, 5 to 6.9 give level 1, 4 gives level 2, and 3 and below
    // give level 3. So 6.9 selects level 1 and is read back as 6. nil and NaN (0/0) fall to the
    // lowest quality, and 1e30, far beyond an int32_t, still has to end at level 0.
    const Case cases[] = {
        {"9", 0, "9"}, {"8", 0, "9"}, {"7", 0, "9"}, {"6.9", 1, "6"}, {"5", 1, "6"}, {"4", 2, "4"},
        {"3", 3, "3"}, {"1", 3, "3"}, {"-2", 3, "3"}, {"nil", 3, "3"},
        {"0/0", 3, "3"}, {"1e30", 0, "9"}, {"-1e30", 3, "3"},
    };
    for (const Case& c : cases) {
        const std::string set = std::string("return RenderSetCurQualityLevel(") + c.mpQuality + ")";
        EXPECT_EQ(RunChunk(set.c_str()), "true") << c.mpQuality;
        EXPECT_EQ(RenderFeatures::GetTechniqueLevel(), c.mTechniqueLevel) << c.mpQuality;
        EXPECT_EQ(RunChunk("return RenderGetCurQualityLevel()"), c.mpReported) << c.mpQuality;
    }
    RenderFeatures::Destroy();
}

// The preload pack's switches and operations: a second begin keeps the one open pack, a
// switched-off recorder answers false while its pack stays open, a pack name that leaves its
// location starts no recording, and a pack that cannot be opened is not replayed.
TEST_F(ScriptRenderFunctions, EffectPreloadFunctionsReachThePack) {
    K3EffectPreloadPack::Create();
    // The two switches get opposite values, so a function that wrote the wrong one would be
    // caught.
    RunChunk("RenderSetEffectPreloadRecordingEnabled(false) RenderSetEffectPreloadAutoRecordingEnabled(true)");
    EXPECT_FALSE(K3EffectPreloadPack::GetRecordingEnabled());
    EXPECT_TRUE(K3EffectPreloadPack::IsAutoRecordingEnabled());
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('<Game>/harbour')"), "false");  // not enabled
    RunChunk("RenderSetEffectPreloadRecordingEnabled(true)");
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('../../outside')"), "false");
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('<Nowhere>/harbour')"), "false");
    // None of the three refused begins may leave a pack open, so the successful begin below starts
    // from a closed state.
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    // The pack goes beside the named resource, in the location that holds it.
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('gallery.scene')"), "true");
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('gallery.scene')"), "true");
    EXPECT_TRUE(K3EffectPreloadPack::IsRecording());
    RunChunk("RenderSetEffectPreloadRecordingEnabled(false)");
    EXPECT_EQ(RunChunk("return RenderBeginEffectPreloadRecording('gallery.scene')"), "false");
    EXPECT_TRUE(K3EffectPreloadPack::IsRecording());
    const uint32_t renderState[3] = {1, 2, 3};
    K3EffectPreloadPack::RecordEffectUse(4, 0x10, 0, 7, renderState, nullptr, 0.5f);
    RunChunk("RenderEndEffectPreloadRecording()");
    EXPECT_FALSE(K3EffectPreloadPack::IsRecording());
    // The pack takes the resource's name with the extension replaced: gallery.scene gives
    // gallery.k3fxpreloadpack.
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("gallery.k3fxpreloadpack")));
    K3EffectPreloadPack::Destroy();
}

// The replay's priority is read as a symbol: case does not matter, a number is low without a
// report, a table is low with one; nothing is answered, and a missing pack does nothing.
TEST_F(ScriptRenderFunctions, EffectPreloadPackagePriorities) {
    K3EffectPreloadPack::Create();
    const uint8_t empty[] = {0xD3, 0x0A, 0xE1, 0x87, 0, 0, 0, 0, 0, 0, 0, 0};  // magic, no entries, no layouts
    // The pack has to exist and open for a replay to be announced, but it needs no entries,
    // because the test reads only the console and the chunk's result.
    WriteBytes("pack.k3fxpreloadpack", std::vector<uint8_t>(std::begin(empty), std::end(empty)));
    struct Case {
        const char* mpArguments;
        const char* mpPriority;  // null: not replayed
        int mReports;
    };
    const Case cases[] = {
        {"'pack.k3fxpreloadpack'", "LOW", 0},
        {"'pack.k3fxpreloadpack', 1, 'CRITICAL', true", "CRITICAL", 0},
        {"'pack.k3fxpreloadpack', 1, 'Normal'", "NORMAL", 0},
        {"'pack.k3fxpreloadpack', 1, 5", "LOW", 0},
        {"'pack.k3fxpreloadpack', 1, {}", "LOW", 1},
        {"'missing.k3fxpreloadpack', 1, 'critical'", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& test : cases) {
        // A new capture for each row keeps the report count and the text search to that row's own
        // output.
        ConsoleCapture console;
        const std::string chunk = std::string("return RenderEffectPreloadPackage(") + test.mpArguments + ")";
        EXPECT_EQ(RunChunk(chunk.c_str()), "nil") << chunk;
        int reports = 0;
        // Reports are counted rather than just searched for, so a row with 0 also proves that its
        // arguments raise none, such as the number 5 given as a priority.
        for (const ConsoleCapture::Line& line : console.GetLines())
            reports += line.mChannel == "ScriptError" ? 1 : 0;
        EXPECT_EQ(reports, test.mReports) << chunk;
        if (test.mpPriority != nullptr) {
            EXPECT_TRUE(console.Contains((std::string("priority ") + test.mpPriority).c_str())) << chunk;
        } else {
            EXPECT_FALSE(console.Contains("Preloading")) << chunk;
        }
    }
    K3EffectPreloadPack::Destroy();
}

// The rendering step's delay and switch: a delay only grows from scripts, each step lowers it
// by one, and rendering counts as on only with the switch on and no delay left.
TEST_F(ScriptRenderFunctions, RenderDelayAndSwitch) {
    // The start value is set from C++, because RenderDelay can raise the delay but not lower it.
    GameEngine::SetFrameDelay(0);
    struct Case {
        const char* mpChunk;
        int32_t mDelay;
        const char* mpRendering;
    };
    // Each row goes on from the delay the row before it left. 3 stays 3 after RenderDelay(1), nil
    // and 'x', one step makes it 2 and two more make it 0. 2.9 is cut to 2, and three steps from
    // there stop at 0 instead of going negative. The last row starts from the 2 that was kept
    // while rendering was off.
    const Case cases[] = {
        {"RenderDelay(3)", 3, "false"},
        {"RenderDelay(1)", 3, "false"},
        {"RenderDelay(nil) RenderDelay('x')", 3, "false"},
        {"Render()", 2, "false"},
        {"Render() Render()", 0, "true"},
        {"RenderDelay(2.9)", 2, "false"},
        {"Render() Render() Render()", 0, "true"},
        {"RenderEnable(false)", 0, "false"},
        {"RenderDelay(2) Render()", 2, "false"},  // a switched-off step keeps the delay
        {"RenderEnable(1) Render() Render()", 0, "true"},
    };
    for (const Case& test : cases) {
        RunChunk(test.mpChunk);
        EXPECT_EQ(GameEngine::GetFrameDelay(), test.mDelay) << test.mpChunk;
        EXPECT_EQ(RunChunk("return RenderIsRendering()"), test.mpRendering) << test.mpChunk;
    }
    // Render and RenderReset hand their arguments back, so 1 and 'a' come out joined as "1a".
    EXPECT_EQ(RunChunk("local n, a = Render(1, 'a') return n .. a"), "1a");
    EXPECT_EQ(RunChunk("local n, a = RenderReset(2, 'b') return n .. a"), "2b");
    GameEngine::SetRenderingEnabled(true);
}

// Render scale, aspect ratio and the game view: the scale is kept within 0.1..1, the target
// height is at least 100, and the forced 16:9 view of a 1024 x 768 window is 1024 x 576.
TEST_F(ScriptRenderFunctions, ScaleAndAspectRatio) {
    RenderFeatures::Create();
    struct Case {
        const char* mpChunk;
        float mScale;
        int32_t mHeight;
    };
    // A height of 0 marks a row about the scale, and the other rows are about the target height. A
    // missing height and 50 both become 100, and 480.7 is cut to 480. NaN and a string both end at
    // the lower scale limit, 0.1.
    const Case cases[] = {
        {"RenderSetScale(0.05)", 0.1f, 0}, {"RenderSetScale(2)", 1.0f, 0},     {"RenderSetScale(0.5)", 0.5f, 0},
        {"RenderSetScale(0/0)", 0.1f, 0},  {"RenderSetScale('x')", 0.1f, 0},   {"RenderSetScaleForResolution(50)", 1.0f, 100},
        {"RenderSetScaleForResolution()", 1.0f, 100}, {"RenderSetScaleForResolution(480.7)", 1.0f, 480},
    };
    for (const Case& test : cases) {
        RunChunk(test.mpChunk);
        EXPECT_EQ(RenderFeatures::GetRenderHeight(), test.mHeight) << test.mpChunk;
        // Rows with a target height do not compare the scale, so the 1.0f in them is only a
        // filler.
        if (test.mHeight == 0) {
            EXPECT_FLOAT_EQ(RenderFeatures::GetRenderScale(), test.mScale) << test.mpChunk;
        }
    }
    RenderFeatures::Destroy();

    RunChunk("RenderForce_16_by_9_AspectRatio()");
    // The window stays 1024 x 768 throughout. The device resolution reports that window and the
    // screen resolution reports the view inside it, so the view is recomputed after each change of
    // the ratio before it is read.
    RenderDevice::UpdateGameView(1024, 768);
    EXPECT_EQ(RunChunk("local r = RenderGetScreenResolution() return r.x .. 'x' .. r.y"), "1024x576");
    EXPECT_EQ(RunChunk("local r = RenderGetDeviceResolution() return r.x .. 'x' .. r.y"), "1024x768");
    // This is the ratio of the view, 1024 / 576, and not that of the window, which would be
    // 1.3333.
    EXPECT_EQ(RunChunk("return string.format('%.4f', RenderGetAspectRatio())"), "1.7778");
    // At 1.25 the full height needs a width of 768 x 1.25 = 960, which fits into 1024, so the
    // width shrinks. At 16:9 the full height would need about 1365, so there the height shrank to
    // 576 instead.
    RunChunk("RenderSetAspectRatio(1.25)");
    RenderDevice::UpdateGameView(1024, 768);
    EXPECT_EQ(RunChunk("local r = RenderGetScreenResolution() return r.x .. 'x' .. r.y"), "960x768");
    // The view is recomputed after the letterbox and the ratio are put back, and the last check
    // proves that it fills the whole window again for later tests.
    RenderDevice::SetLetterboxEnabled(false);
    RenderDevice::SetForcedAspectRatio(RenderDevice::GetForcedAspectRatioDefault());
    RenderDevice::UpdateGameView(1024, 768);
    RenderDevice::SetPendingChange(false);
    EXPECT_EQ(RunChunk("local r = RenderGetScreenResolution() return r.x .. 'x' .. r.y"), "1024x768");
}

// Features by name in any case; an unknown name is reported and answers nothing.
TEST_F(ScriptRenderFunctions, FeaturesByName) {
    RenderFeatures::Create();
    const int32_t glow = RenderFeatures::Find(Symbol("glow"));
    // The index is passed to IsEnabled and IsInLevel below, so the test stops here if the name was
    // not found.
    ASSERT_GE(glow, 0);
    RunChunk("RenderSetFeatureEnabled('GLOW', false)");
    EXPECT_FALSE(RenderFeatures::IsEnabled(glow));
    // The function returns two values, whether the feature is enabled and whether the current
    // level includes it. The second is compared with IsInLevel rather than a fixed text, because
    // it depends on the level in force.
    EXPECT_EQ(RunChunk("local e, a = RenderGetFeatureEnabled('Glow') return tostring(e) .. tostring(a)"),
              std::string("false") + (RenderFeatures::IsInLevel(glow) ? "true" : "false"));
    RunChunk("RenderSetFeatureEnabled('glow', true)");
    // Switching a feature on does not lift it above the level: if the level leaves glow out,
    // IsEnabled stays false even after this call.
    EXPECT_EQ(RenderFeatures::IsEnabled(glow), RenderFeatures::IsInLevel(glow));
    struct Case {
        const char* mpChunk;
        const char* mpResult;
    };
    // select('#', ...) counts the values returned, so "0" means no value at all, while a returned
    // nil would count as 1.
    const Case cases[] = {
        {"return select('#', RenderGetFeatureEnabled('bloom'))", "0"},
        {"return select('#', RenderGetFeatureEnabled())", "0"},
        {"RenderSetFeatureEnabled('bloom', true) return 1", "1"},
    };
    for (const Case& test : cases) {
        ConsoleCapture console;
        EXPECT_EQ(RunChunk(test.mpChunk), test.mpResult) << test.mpChunk;
        // This has to be an ASSERT, since back() on an empty list is undefined behaviour.
        ASSERT_FALSE(console.GetLines().empty()) << test.mpChunk;
        EXPECT_EQ(console.GetLines().back().mChannel, "ScriptError") << test.mpChunk;
    }
    RenderFeatures::Destroy();
}

// The functions kept for other platforms answer their fixed values; the quality levels
// offered follow the device's capability 6.
TEST_F(ScriptRenderFunctions, FixedAnswers) {
    struct Case {
        const char* mpChunk;
        const char* mpResult;
    };
    // Chunks whose functions have no result to compare end in "return 1", which proves that each
    // call in them ran through without an error.
    const Case cases[] = {
        {"return RenderGetGamma()", "0.5"},
        {"RenderSetGamma(2) return RenderGetGamma()", "0.5"},
        {"return RenderGetQualityLevel()", "0"},
        {"return select('#', RenderSetQualityLevel(3))", "0"},
        {"return RenderFullscreenTexture(nil, true)", "false"},
        {"return TestResolution(1280, 720)", "false"},
        {"return select('#', RenderGetDisplayResolutions())", "0"},
        {"RenderSetRebootTexture(1) RenderLightmaps(true) RenderUseLightsRadiusForDistances(true) return 1", "1"},
        {"RenderSetIphoneEmulation(1) ResetShaderEmulation() RenderSetFXToonRenderingQuality(2) return 1", "1"},
        {"RenderSetFXShadowsRenderingQuality(2) RenderPreloadShader('x') RenderTargetDebugDump() return 1", "1"},
        {"RenderSetMultithreadEnable(true) RenderSetScreenSize(1280, 720) return 1", "1"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RunChunk(test.mpChunk), test.mpResult) << test.mpChunk;
    RunChunk("ScreenShot('shot.png')");
    // Both the test's folder and the working directory are checked, as a relative name could end
    // up in either.
    EXPECT_FALSE(std::filesystem::exists(mFolder.File("shot.png")));
    EXPECT_FALSE(std::filesystem::exists("shot.png"));
    const char* levels = "local t = RenderGetQualityLevels() return #t .. t[1] .. t[#t]";
    // The text joins the count, the first and the last entry: "919" is nine levels from 1 to 9,
    // "616" is six levels from 1 to 6.
    EXPECT_EQ(RunChunk(levels), RenderDevice::HasCapability(6) ? "919" : "616");
    RunChunk("RenderSetTextureQuality(2.7)");
    EXPECT_EQ(RenderDevice::GetTextureQuality(), 2);
    RenderDevice::SetTextureQuality(0);
}

// RenderTargetDebugDump hands the frame being filled to the render thread before it waits for
// the thread's frames, so the listing comes after every frame the main thread had.
TEST_F(ScriptRenderFunctions, RenderTargetDebugDumpSubmitsTheFrameFirst) {
    RenderThread::FailNextThreadStart();  // the thread object without a thread: frames drawn here
    {
        ConsoleCapture console;
        ASSERT_TRUE(RenderThread::Start());
    }
    // Read directly before the chunk, so a rise of exactly one can only be the frame that the dump
    // submitted.
    const uint32_t before = RenderThread::GetSubmittedFrameCounter();
    EXPECT_EQ(RunChunk("RenderTargetDebugDump() return 1"), "1");
    EXPECT_EQ(RenderThread::GetSubmittedFrameCounter(), before + 1);
    RenderThread::Stop();
    RenderThread::SetMultithreaded(true);
}

// The agent's render queries: every lighting group of its map renamed, nothing without the
// map; alpha when forced.
TEST_F(ScriptRenderFunctions, AgentLightingGroupsAndAlpha) {
    PropertySet* lamp = Find("lamp")->GetAgentProperties();
    Map<Symbol, Symbol> groups;
    groups[Symbol("wall.d3dtx")] = Symbol("Group A");
    groups[Symbol("floor.d3dtx")] = Symbol("Group B");
    // The map goes into the module's property set and not into the lamp's own, so the lamp has it
    // by inheritance alone. The lookups below pass true to include inherited keys.
    CachedSet(AfterEffect::kModuleFile).SetKeyValue(Symbol("Render Lighting Groups"), groups);
    using SymbolMap = Map<Symbol, Symbol>;
    ASSERT_NE(lamp->GetKeyValue<SymbolMap>(Symbol("Render Lighting Groups"), true), nullptr);
    EXPECT_EQ(RunChunk("AgentSetLightingForAllTextures('lamp', 'Harbour') AgentSetLightingForAllTextures('vase', 'Harbour') return 1"), "1");
    // The map is looked up again after the chunk, because the one found earlier need not be the
    // one the lamp now uses.
    const SymbolMap* set = lamp->GetKeyValue<SymbolMap>(Symbol("Render Lighting Groups"), true);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->size(), 2u);
    for (const auto& entry : *set)
        EXPECT_EQ(entry.second, Symbol("Harbour"));
    EXPECT_FALSE(Find("vase")->GetAgentProperties()->HasKey(Symbol("Render Lighting Groups"), true));
    // Missing arguments and an unknown agent have no result to check. The calls only have to
    // return without failing.
    RunChunk("AgentSetLightingForAllTextures() AgentSetLightingForAllTextures('nobody', 'x')");

    // Without a mesh render object on the statue, the first row's false would only mean that there
    // was nothing to ask.
    ASSERT_NE(Find("statue")->GetNode()->GetObjData<RenderObject_Mesh>(Symbol()), nullptr);
    struct Case {
        const char* mpChunk;
        const char* mpResult;
    };
    const Case cases[] = {
        {"return AgentHasAlphaBlendedTexture('statue')", "false"},  // no mesh, not forced
        {"return AgentHasAlphaBlendedTexture('vase')", "false"},
        {"return AgentHasAlphaBlendedTexture()", "false"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(RunChunk(test.mpChunk), test.mpResult) << test.mpChunk;
    RunChunk("AgentSetProperty('statue', 'Render Force As Alpha', true)");
    // The query looks at the mesh's state, so the pending property change is delivered first.
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(RunChunk("return AgentHasAlphaBlendedTexture('statue')"), "true");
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
    // NaN fails every ordering comparison, yet it has to end at 0 like a negative number. 1000 is
    // itself allowed and passes unchanged.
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
        // Exact comparison works here, because 0, 2.5 and 1000 can all be held exactly in a float.
        EXPECT_EQ(RenderObject_Mesh::GetGlobalLODScale(), test.mStored) << test.mpChunk;
        EXPECT_TRUE(console.Contains(test.mpLine)) << test.mpChunk;
    }
    // The scale is static and the last row leaves it at 1000, so it is set to 1 for the tests that
    // follow.
    RenderObject_Mesh::SetGlobalLODScale(1.0f);
}
