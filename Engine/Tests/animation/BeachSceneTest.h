#pragma once
// What the tests of animated agents share: the value operations their mixers need and the
// scene "beach" opened with the agents a test gives it.
#include <functional>

#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "meta/registration/MetaRegistration.h"
#include "scene/SceneTestGame.h"

class BeachSceneTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Meta_RegisterAllTypes();
        Meta_RegisterMixerCreation();
        Meta_RegisterComputedValueCreation();
    }
    // Writes and opens "beach.scene" with the records `addAgents` adds, and lets it come up.
    void OpenBeach(const std::function<void(Scene&)>& addAgents) {
        Scene beach;
        beach.mName = "beach";
        addAgents(beach);
        WriteScene(beach, "beach.scene");
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
};
