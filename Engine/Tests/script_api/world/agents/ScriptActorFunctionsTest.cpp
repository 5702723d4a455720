/*
 * Runs Lua chunks against the script functions for the agent map, the persistent style idle
 * switches and the idles of mood groups, and calls the parser of silent voice lines directly. The
 * base fixture points the engine's preferences at a cached set, so a key written through
 * mpPreferences is what the engine then reads. A test that needs the agent map asks for it; the
 * others run without one. The derived fixture adds a style guide and an animation to the cache.
 * Preferences, map pin and style switches are static state that outlives a fixture, so they are
 * reset around the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "animation/BeachSceneTest.h"  // test helper
#include "acting/classes/ActingPaletteClass.h"
#include "acting/classes/ActingPaletteGroup.h"
#include "acting/style/StyleGuide.h"
#include "acting/styleidles/Style.h"
#include "animation/Animation.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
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
        // A map pinned by an earlier test must not answer here:
        // WithoutAnAgentMapTheTablesAreNothing relies on there being none.
        AgentMap::ResetGameAgentMapPin();
        mpPreferences = &CachedSet("prefs.prop");
        *GameEngine::GetPreferences() = SetHandle("prefs.prop");
    }
    // Undoes SetUp in reverse: the preferences handle lets go of the cached set before the base
    // fixture is torn down.
    void TearDown() override {
        *GameEngine::GetPreferences() = Handle<PropertySet>();
        AgentMap::ResetGameAgentMapPin();
        BeachSceneTest::TearDown();
    }
    // Called by the test itself rather than by SetUp, so that the same fixture also covers a
    // project without a map.
    void UseAgentMap() {
        auto* map = new AgentMap();
        // The actor comes first and the agent second, while AddModel takes the model first and the
        // agent second.
        map->SetActor(String("CRAB"), String("crab"));
        map->AddModel(String("crab.d3dmesh"), String("crab"));
        map->AddModel(String("shell.d3dmesh"), String("crab"));
        // The capital S is deliberate: the crab has the same model in lower case, and a lookup of
        // 'SHELL.d3dmesh' has to find both agents.
        map->AddModel(String("Shell.d3dmesh"), String("hermit"));
        // An empty actor name enters the gull with neither actor nor models, so GetAgents lists it
        // and AgentToModels gives an empty table.
        map->SetActor(String(), String("gull"));
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("project.amap")), map,
                                                                      GetTypeDescription<AgentMap>());
        // The local handle ends with this function, so the map is marked to stay in the cache
        // without it.
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        // The preference holds only the name, which must match the name the map was cached under.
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
    // Lookups ignore case but answer with the stored spelling. Lists come back sorted: the agents
    // were entered as crab, hermit, gull and are read as crab, gull, hermit.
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

// select('#', ...) counts returned values, so "0" means no value at all; a nil or an empty table
// would count as 1. With a map, an agent without models gives an empty table instead.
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
    // An ASSERT, because the calls below go through this pointer.
    ASSERT_NE(reader, nullptr);
    float length = 0.0f;
    EXPECT_TRUE(reader(String("s 3.5"), &length));
    EXPECT_FLOAT_EQ(length, 3.5f);
    EXPECT_TRUE(reader(String("silent 2"), &length));
    EXPECT_FLOAT_EQ(length, 2.0f);
    EXPECT_FALSE(reader(String("look at"), &length));
}

// Layers run from 1 to 5 and the expected array from 0, so layer 2 is layers[1]. Layer 0 stands
// for all five, and 6 is out of range and changes nothing.
TEST_F(ScriptActorFunctions, StyleIdleSwitchesCountLayersFromOne) {
    struct Case {
        const char* call;
        bool layers[5];
    };
    // Manual control makes every layer read as persistent. Switching it off leaves the layers' own
    // switches alone, so in the last case layer 3 stays on.
    const Case cases[] = {
        {"StyleIdleSetPersistentBehavior(2, true)", {false, true, false, false, false}},
        {"StyleIdleSetPersistentBehavior(6, true)", {false, false, false, false, false}},
        {"StyleIdleSetPersistentBehavior(0, true)", {true, true, true, true, true}},
        {"StyleIdleUsePersistentBehavior()", {true, true, true, true, true}},
        {"StyleIdleSetManualControl(true)", {true, true, true, true, true}},
        {"StyleIdleSetPersistentBehavior(3, true) StyleIdleSetManualControl(false)", {false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        // Without this, layer 2 from the first case would still be on in the second, which expects
        // none.
        Style::ResetSwitches();
        RunChunk(c.call);
        for (int layer = 1; layer <= 5; ++layer)
            EXPECT_EQ(Style::IsPersistent(layer), c.layers[layer - 1]) << c.call << " layer " << layer;
    }
    Style::ResetSwitches();
}

// The guide "guide.style" with the class "Happy" (also called "Joyful") and its groups
// "Default" (the default) and "Calm"; the animation "walk.anm".
class ScriptMoodGroupIdles : public ScriptActorFunctions {
protected:
    void SetUp() override {
        ScriptActorFunctions::SetUp();
        auto* guide = new StyleGuide();
        mpClass = guide->AddPaletteClass(true);
        mpClass->mName = "Happy";
        mpClass->mAlternateNames.AddElement(String("Joyful"));
        mpCalm = mpClass->AddPaletteGroup(String("Calm"));
        Cache(guide, "guide.style");
        Cache(new Animation(), "walk.anm");
    }
    void TearDown() override {
        Style::ResetSwitches();
        ScriptActorFunctions::TearDown();
    }
    // The type description is taken from T, so the static type of the pointer decides the type the
    // object is cached as.
    template <typename T>
    static void Cache(T* object, const char* name) {
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object,
                                                                      GetTypeDescription<T>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
    }
    // Both pointers look into the cached guide and own nothing; they are good only while the guide
    // stays cached.
    ActingPaletteClass* mpClass = nullptr;
    ActingPaletteGroup* mpCalm = nullptr;
};

TEST_F(ScriptMoodGroupIdles, ClassicGuidesTakeTheIdleInTheNamedOrDefaultGroup) {
    struct Case {
        const char* call;
        const char* answer;
        bool calmSet;
        bool defaultSet;
    };
    // The guide's extension may be left out, the animation's may not. An empty group name picks
    // the default group, but an unknown one such as 'Angry' fails rather than falling back to it.
    const Case cases[] = {
        {"return StyleGuideSetMoodGroupIdle('guide.style', 'happy', 'CALM', 'walk.anm')", "true", true, false},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Joyful', '', 'walk.anm')", "true", false, true},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Happy', '', 'walk')", "false", false, false},  // no type
        {"return StyleGuideSetMoodGroupIdle('guide', 'Sad', '', 'walk.anm')", "false", false, false},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Happy', 'Angry', 'walk.anm')", "false", false, false},
        {"return StyleGuideSetMoodGroupIdle('nowhere', 'Happy', '', 'walk.anm')", "false", false, false},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Happy', '', 'splash.wav')", "false", false, false},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Happy', '', 'missing.anm')", "false", false, false},
        {"return StyleGuideSetMoodGroupIdle('guide', 'Happy')", "false", false, false},
    };
    for (const Case& c : cases) {
        // Every group starts empty, or the idle set in "Calm" by the first case would fail the
        // second, which expects it only in the default group.
        for (const Ptr<ActingPaletteGroup>& group : mpClass->mPaletteGroupPtrs)
            group->mIdle.Clear();
        EXPECT_EQ(RunChunk(c.call), c.answer) << c.call;
        // Both groups are checked in every case, so an idle put in the wrong group, or set by a
        // call that answers false, is noticed.
        EXPECT_EQ(mpCalm->mIdle.GetObjectName() == Symbol("walk.anm"), c.calmSet) << c.call;
        EXPECT_EQ(mpClass->GetDefaultPaletteGroup()->mIdle.GetObjectName() == Symbol("walk.anm"), c.defaultSet)
            << c.call;
    }
}

// New-style idles: the mood's entry of "guide-IDLES.prop" keeps its settings and gains the idle;
// the answer says whether the set changed.
TEST_F(ScriptMoodGroupIdles, NewStyleIdlesGoToTheGuidesIdleSet) {
    mpPreferences->SetKeyValue(Symbol("Use New Style Idles"), true);
    // The switch is read from the preferences and kept, so this call must follow the SetKeyValue
    // above.
    Style::CacheUseNewStyleIdles();
    ASSERT_TRUE(Style::UseNewStyleIdles());
    PropertySet& idles = CachedSet("guide-IDLES.prop");
    PropertySet happy;
    // An unrelated setting that must survive: it would be lost if the mood's entry were replaced
    // instead of extended.
    happy.SetKeyValue(Symbol("Weight"), 2.0f);
    idles.SetKeyValue(Symbol("Happy"), happy);
    // 'ignored' is no group of "Happy" and would fail with a classic guide; here the group name
    // plays no part.
    EXPECT_EQ(RunChunk("return StyleGuideSetMoodGroupIdle('guide.style', 'Happy', 'ignored', 'walk.anm')"), "true");
    // No "other-IDLES.prop" has been cached, so there is no set to change.
    EXPECT_EQ(RunChunk("return StyleGuideSetMoodGroupIdle('other.style', 'Happy', '', 'walk.anm')"), "false");
    PropertySet* entry = idles.GetKeyValue<PropertySet>(Symbol("Happy"), false);
    ASSERT_NE(entry, nullptr);
    const AnimOrChore* idle = entry->GetKeyValue<AnimOrChore>(Symbol("Style Idle- Mood Idle"), false);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetObjectName(), Symbol("walk.anm"));
    ASSERT_NE(entry->GetKeyValue<float>(Symbol("Weight"), false), nullptr);
    EXPECT_TRUE(mpCalm->mIdle.GetObjectName() == Symbol());  // the classic guide is left alone
}

}  // namespace script_actor_functions_test
