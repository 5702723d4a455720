/*
 * Builds on the scene test game to give tests an opened scene whose agents can carry light
 * modules. SetUp installs the modules and fills their defaults sets, after which a test writes a
 * scene, opens it and fetches modules by agent name. Keys are then changed through Set, which also
 * runs the pending callbacks, so a module has reacted by the time the call returns. The small
 * value helpers wrap plain integers in the reflected types those keys hold.
 */
#pragma once
// A scene test game with the light modules installed and their defaults sets in the handle
// cache, and helpers that set the environment light keys of an agent.
#include <string>
#include <vector>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/lighting/lights/LightInstance.h"
#include "render/lighting/modules/Environment.h"
#include "render/lighting/modules/EnvironmentLight.h"
#include "render/lighting/modules/EnvironmentTile.h"
#include "render/lighting/modules/LightModules.h"
#include "render/lighting/modules/LightProbe.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "scene/SceneTestGame.h"

class LightModuleGame : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        LightModules_Install();
        int count = 0;
        const LightModuleDefaults* defaults = LightModules_GetDefaults(&count);
        // Each defaults set is written into the cached set of the module's file name, so agents
        // that name the file as a parent inherit the defaults without a file on disk.
        for (int i = 0; i < count; ++i)
            defaults[i].mpWrite(CachedSet(defaults[i].mpFile));
    }
    void TearDown() override {
        // The game is torn down first, while the modules are still installed. The attach routines
        // are registered globally by file name and are cleared afterwards, so tests without light
        // modules do not run them.
        SceneTestGame::TearDown();
        int count = 0;
        const LightModuleDefaults* defaults = LightModules_GetDefaults(&count);
        for (int i = 0; i < count; ++i)
            AgentModuleAttach::SetRoutine(defaults[i].mpFile, 0, nullptr);
    }

    // Opens `scene` (written as "<name>.scene") and runs a frame.
    void Open(Scene& scene, const std::string& name) {
        // The name has to be set before writing, because Opened later finds the scene by it.
        scene.mName = String(name.c_str());
        WriteScene(scene, name + ".scene");
        // This only requests the opening; the frame that follows carries it out, so the scene can
        // be looked up once Open returns.
        Scene::RequestOpen(ResourceAddress(String((name + ".scene").c_str())), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
    }
    static Scene* Opened(const char* name) {
        for (Scene* scene : Scene::GetSceneList())
            if (scene->GetName() == String(name))
                return scene;
        return nullptr;
    }

    // Returns null both for an unknown agent and for an agent without the module.
    template <class T>
    static T* ModuleOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<T>(Symbol()) : nullptr;
    }
    // The agent must exist. Key callbacks are queued, so without the flush a check right after the
    // call would still see the module's old state.
    template <class T>
    static void Set(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static EnumK3LightEnvType Type(int32_t value) {
        EnumK3LightEnvType type;
        type.mVal = value;
        return type;
    }
    static EnumK3LightEnvMobility Mobility(int32_t value) {
        EnumK3LightEnvMobility mobility;
        mobility.mVal = value;
        return mobility;
    }
    static EnumK3LightEnvShadowType ShadowType(int32_t value) {
        EnumK3LightEnvShadowType shadow;
        shadow.mVal = value;
        return shadow;
    }
    static FlagsK3LightEnvGroupSet Groups(uint32_t flags) {
        FlagsK3LightEnvGroupSet groups;
        groups.mFlags = flags;
        return groups;
    }
    // The agents of the environment lights of a registry list, first to last.
    static std::vector<std::string> Names(const SceneLightingData::List& list) {
        std::vector<std::string> names;
        for (const SceneLightingLink* at = list.mpFirst; at != nullptr; at = at->mpNext) {
            const EnvironmentLight* light = SceneLightingData::GetLight(at);
            // A light without an agent is listed as "?", so the result has one name for each link
            // and positions still match the list.
            names.push_back(light->GetAgent() != nullptr ? light->GetAgent()->GetName().c_str() : "?");
        }
        return names;
    }
};
