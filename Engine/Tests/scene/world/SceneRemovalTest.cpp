/*
 * Puts a recorder in place of the scene audio reset hook, then opens and removes a scene through
 * requests that take effect in the next frame, checking which names reach the hook.
 */
#include <gtest/gtest.h>

#include <vector>

#include "scene/world/SceneAudio.h"
#include "scene/SceneTestGame.h"

namespace {

// Outlives each test, so SetUp has to empty it.
std::vector<Symbol> gResets;

void RecordReset(const Symbol& scene) {
    gResets.push_back(scene);
}

class SceneRemovalTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        mSaved = SceneAudioHooks::Get();
        // Starting from a copy leaves the other hooks as they were.
        SceneAudioHooks hooks = mSaved;
        hooks.mpResetSceneBanks = &RecordReset;
        SceneAudioHooks::Install(hooks);
        gResets.clear();
        CachedSet("module_scene.prop");
        Scene pier;
        pier.mName = "pier";
        AddRecord(pier, "pier", {"module_scene.prop"});
        WriteScene(pier, "pier.scene");
    }
    void TearDown() override {
        // Resets during the base teardown would still reach the recorder, since the saved hooks
        // return only afterwards.
        SceneTestGame::TearDown();
        SceneAudioHooks::Install(mSaved);
    }
    SceneAudioHooks mSaved;
};

}  // namespace

TEST_F(SceneRemovalTest, RemovingAnOpenSceneForgetsItsSoundBanksAndNothingElseDoes) {
    { // A scene object that never joined the game leaves the banks of its name alone.
        // Destroyed at the closing brace, so the check after it covers the destructor too.
        Scene copy;
        copy.mName = "pier";
    }
    EXPECT_TRUE(gResets.empty());
    Scene::RequestOpen(ResourceAddress(String("pier.scene")), SceneScript(), Scene::kDefaultAgentPriority);
    Frame();
    ASSERT_TRUE(Scene::IsActiveByName(Symbol("pier")));
    // Drops whatever opening recorded, so the single entry expected below comes from the removal.
    gResets.clear();
    Scene::RequestRemove(Symbol("pier"), false);
    Frame();
    EXPECT_FALSE(Scene::IsActiveByName(Symbol("pier")));
    ASSERT_EQ(gResets.size(), 1u);
    EXPECT_EQ(gResets[0], Symbol("pier"));
}
