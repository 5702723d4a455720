/*
 * Checks how scripts choose the property set behind the game logic, either by giving it a parent
 * set or by replacing it with an agent's own set. Chunks make the change, then the tests look both
 * through GameLogicGet in Lua and at the engine's handle in C++.
 */
#include <gtest/gtest.h>

#include "app/prefs/GameLogicProperties.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "script/ScriptTestSupport.h"
#include "script_api/ScriptApiRegistration.h"
#include "support/engine/ConsoleCapture.h"

namespace {

// The game logic opened over the cached sets "chapter1.prop" and "chapter2.prop" (each with
// its own "Chapter" number), and the scene "inn" whose agent "keeper" has its own keys.
class ScriptGameLogicFunctions : public SceneTestGame {
protected:
    void SetUp() override {
        ScriptApi_Register();
        SceneTestGame::SetUp();
        CachedSet("chapter1.prop").SetKeyValue(Symbol("Chapter"), int32_t(1));
        CachedSet("chapter2.prop").SetKeyValue(Symbol("Chapter"), int32_t(2));
        CachedSet("keeper.prop").SetKeyValue(Symbol("Mood"), int32_t(7));
        Scene inn;
        inn.mName = "inn";
        AddRecord(inn, "keeper", {"keeper.prop"});
        WriteScene(inn, "inn.scene");
        // The opening is only requested here; the frames that follow let it happen before a test
        // looks up "keeper".
        Scene::RequestOpen(ResourceAddress(String("inn.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        Frame();
        // Logic() dereferences the game logic's object, so this must come before any test uses it.
        GameEngine::OpenGameLogicProps();
    }
    void TearDown() override {
        GameEngine::ReleaseGameLogicProps();
        SceneTestGame::TearDown();
    }
    // Fetched anew on each call because GameLogicSetAgent can put another object behind the
    // handle; don't keep the reference across such a chunk.
    static PropertySet& Logic() { return *GameEngine::GetGameLogicProps().GetObject(); }
    static int Parents() {
        Set<Handle<PropertySet>> parents;
        Logic().GetParents(parents, false);
        return static_cast<int>(parents.size());
    }
};

}  // namespace

TEST_F(ScriptGameLogicFunctions, SetMakesTheOneParentAndClearDropsIt) {
    RunChunk("GameLogicSet('chapter1.prop')");
    EXPECT_TRUE(Logic().HasParent(SetHandle("chapter1.prop"), false));
    // "Chapter" is never set on the game logic itself, so the 1 is read through the parent.
    EXPECT_EQ(RunChunk("return GameLogicGet().Chapter"), "1");
    // A key of the logic's own, to show that setting the same parent again does not wipe the set.
    Logic().SetKeyValue(Symbol("Seen"), true);
    RunChunk("GameLogicSet('chapter1.prop')");  // already the parent: nothing changes
    EXPECT_TRUE(Logic().HasKey(Symbol("Seen"), false));
    RunChunk("GameLogicSet('chapter2.prop')");
    EXPECT_FALSE(Logic().HasParent(SetHandle("chapter1.prop"), false));
    EXPECT_TRUE(Logic().HasParent(SetHandle("chapter2.prop"), false));
    // Exactly one parent shows that the new set replaced the old one instead of joining it.
    EXPECT_EQ(Parents(), 1);
    EXPECT_EQ(RunChunk("return GameLogicGet().Chapter"), "2");
    RunChunk("GameLogicClear()");
    EXPECT_EQ(Parents(), 0);
    RunChunk("GameLogicSetChangedCallback('OnLogic')");

    ConsoleCapture console;
    RunChunk("GameLogicSet(42) GameLogicSetAgent('nobody')");
    // One line for each bad call: a number instead of a set, and an agent that does not exist.
    // Neither adds a parent after the clear.
    EXPECT_EQ(console.GetLineCount(), 2u);
    EXPECT_EQ(Parents(), 0);
}

TEST_F(ScriptGameLogicFunctions, AnAgentsOwnSetBecomesTheGameLogic) {
    RunChunk("GameLogicSetAgent('keeper')");
    EXPECT_EQ(RunChunk("return GameLogicGet().Mood"), "7");
    // Compares pointers: the game logic is the agent's very set, not a copy or a child of it, so a
    // key written to one is seen in the other.
    EXPECT_EQ(GameEngine::GetGameLogicProps().GetObject(), Agent::FindAgent(Symbol("keeper"))->GetAgentProperties());
}
