#include <gtest/gtest.h>

#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/effects/K3EffectPreloadPack.h"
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
