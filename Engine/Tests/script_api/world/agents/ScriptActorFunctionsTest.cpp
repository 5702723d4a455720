#include <gtest/gtest.h>

#include <string>

#include "animation/BeachSceneTest.h"  // test helper
#include "acting/styleidles/Style.h"
#include "animation/locomotion/AgentMap.h"
#include "app/cycle/GameEngine.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "voice/LanguageRes.h"

namespace script_actor_functions_test {

// The project's agent map: crab (actor CRAB, models crab.d3dmesh and shell.d3dmesh), hermit
// (no actor, model shell.d3dmesh) and gull (no models).
class ScriptActorFunctions : public BeachSceneTest {
protected:
    void SetUp() override {
        ScriptApi_Register();
        BeachSceneTest::SetUp();
        AgentMap::ResetGameAgentMapPin();
        mpPreferences = &CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
    }
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        AgentMap::ResetGameAgentMapPin();
        BeachSceneTest::TearDown();
    }
    void UseAgentMap() {
        auto* map = new AgentMap();
        map->SetActor(String("CRAB"), String("crab"));
        map->AddModel(String("crab.d3dmesh"), String("crab"));
        map->AddModel(String("shell.d3dmesh"), String("crab"));
        map->AddModel(String("Shell.d3dmesh"), String("hermit"));
        map->SetActor(String(), String("gull"));
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("project.amap")), map,
                                                                      GetTypeDescription<AgentMap>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        mpPreferences->SetKeyValue(Symbol("Agent Map"), String("project.amap"));
    }
    PropertySet* mpPreferences = nullptr;
};

TEST_F(ScriptActorFunctions, TheAgentMapAnswersScripts) {
    UseAgentMap();
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"return ActorToAgent('crab')", "crab"},
        {"return ActorToAgent('Crab')", "crab"},
        {"return ActorToAgent('nobody')", ""},
        {"return AgentToActor('CRAB')", "CRAB"},
        {"return table.concat(AgentToModels('crab'), ',')", "crab.d3dmesh,shell.d3dmesh"},
        {"return #AgentToModels('gull')", "0"},
        {"return table.concat(ModelToAgents('SHELL.d3dmesh'), ',')", "crab,hermit"},
        {"return table.concat(GetAgents(), ',')", "crab,gull,hermit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.call), c.answer) << c.call;
}

TEST_F(ScriptActorFunctions, WithoutAnAgentMapTheTablesAreNothing) {
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"return select('#', AgentToModels('crab'))", "0"},
        {"return select('#', ModelToAgents('shell.d3dmesh'))", "0"},
        {"return select('#', GetAgents())", "0"},
        {"return AgentToActor('crab')", ""},
        {"return ActorToAgent(12)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChunk(c.call), c.answer) << c.call;
}

TEST_F(ScriptActorFunctions, SilentLinesReadTheirLengthThroughTheParser) {
    auto reader = LanguageRes::GetServices().mpReadLineLength;
    ASSERT_NE(reader, nullptr);
    float length = 0.0f;
    EXPECT_TRUE(reader(String("s 3.5"), &length));
    EXPECT_FLOAT_EQ(length, 3.5f);
    EXPECT_TRUE(reader(String("silent 2"), &length));
    EXPECT_FLOAT_EQ(length, 2.0f);
    EXPECT_FALSE(reader(String("look at"), &length));
}

TEST_F(ScriptActorFunctions, StyleIdleSwitchesCountLayersFromOne) {
    struct Case {
        const char* call;
        bool layers[5];
    };
    const Case cases[] = {
        {"StyleIdleSetPersistentBehavior(2, true)", {false, true, false, false, false}},
        {"StyleIdleSetPersistentBehavior(6, true)", {false, false, false, false, false}},
        {"StyleIdleSetPersistentBehavior(0, true)", {true, true, true, true, true}},
        {"StyleIdleUsePersistentBehavior()", {true, true, true, true, true}},
        {"StyleIdleSetManualControl(true)", {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        Style::ResetSwitches();
        RunChunk(c.call);
        for (int layer = 1; layer <= 5; ++layer)
            EXPECT_EQ(Style::IsPersistent(layer), c.layers[layer - 1]) << c.call << " layer " << layer;
    }
    Style::ResetSwitches();
}

}  // namespace script_actor_functions_test
