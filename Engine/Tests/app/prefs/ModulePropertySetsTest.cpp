/*
 * Checks how module property sets are opened and turned into an ordered list of attach steps for
 * an agent, and how the runtime game logic set changes parents. The fixture builds a handle cache
 * and a deferred call queue for each test and fills the cache with empty in-memory sets under the
 * file names the engine looks up. Tests make their sets first, then call the engine's open
 * functions, and read the result back through handles. The engine's handles are reached through
 * static functions and so outlive a test body, which is why teardown releases them before the
 * cache goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/GameEngine.h"
#include "app/prefs/GameLogicProperties.h"
#include "app/prefs/ModulePropertySets.h"
#include "core/jobs/DeferredCallQueue.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/ResourceOperations.h"

namespace {

// The handle cache with generated sets standing in for property files.
class ModulePropertySetsTest : public ::testing::Test {
protected:
    // Type registration comes first because MakeSet hands the cache a type description for
    // PropertySet. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        Meta_RegisterAllTypes();
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        ASSERT_TRUE(HandleObjectCache::Create());
        ASSERT_TRUE(DeferredCallQueue::Create());
    }
    // Order matters: the engine's own handles are dropped and pending property callbacks flushed
    // while the cache and the queue still exist. Without the release and clear calls, the next
    // test would start with handles into a destroyed cache.
    void TearDown() override {
        GameEngine::ReleaseGameLogicProps();
        GameEngine::ReleaseModulePropertySets();
        GameEngine::GetPreferences()->Clear();
        PropertySet::FlushPendingCallbacks();
        HandleObjectCache::Destroy();
        DeferredCallQueue::Destroy();
    }
    // Puts a new, empty set in the cache under the given name, so a later lookup by that name
    // finds it without a file on disk. The returned handle refers to that cached object.
    Handle<PropertySet> MakeSet(const char* name) {
        return Handle<PropertySet>(HandleObjectCache::Get()->AddGeneratedObject(
            new PropertySet(), GetTypeDescription<PropertySet>(), Symbol(name), false));
    }
    // Flattens steps to text so that a mismatch prints readable names. Routine 0 adds no suffix,
    // while routine 100 of the renderable module becomes "module_renderable.prop#100", which keeps
    // two steps of one module distinct.
    static std::vector<std::string> Describe(const std::vector<AgentModuleAttachStep>& steps) {
        std::vector<std::string> out;
        for (const AgentModuleAttachStep& step : steps)
            out.push_back(std::string(step.mpModule->mpFile) +
                          (step.mRoutine == 0 ? "" : "#" + std::to_string(step.mRoutine)));
        return out;
    }
};

}  // namespace

// Pins the full sequence, so adding or moving a module means updating this list and the stage
// sizes below together.
TEST_F(ModulePropertySetsTest, AttachOrderIsCoreThenCompletionThenRemaining) {
    const std::vector<std::string> expected = {
        "module_scene.prop", "module_light.prop", "module_camera.prop", "module_selectable.prop",
        "module_skeleton.prop", "module_animation_constraints.prop", "module_renderable.prop",
        "module_renderable.prop#100",
        "module_path_to.prop", "module_vfx_group.prop", "module_nav_cam.prop", "module_text.prop",
        "module_text2.prop", "module_rollover.prop", "module_trigger.prop", "module_footsteps.prop",
        "module_footsteps2.prop", "module_walk_animator.prop", "module_style.prop", "module_lipsync.prop",
        "module_lipsync.prop#1", "module_hls.prop", "module_sound_3d.prop", "module_particleemitter.prop",
        "module_particleaffector.prop", "module_soundsnapshot.prop", "module_soundevent_emitter.prop",
        "module_sound_ambience_interface.prop", "module_sound_listener_interface.prop",
        "module_sound_music_interface.prop", "module_sound_reverb_interface.prop",
        "module_sound_sfx_interface.prop", "module_sound_event_preload_interface.prop",
        "module_voicespeaker.prop", "module_viewport.prop", "module_after_effect.prop",
        "module_lightprobe.prop", "module_env_tile.prop", "module_env_light.prop", "module_cin_light.prop",
        "module_cin_lightrig.prop", "module_environment.prop",
    };
    EXPECT_EQ(Describe(AgentModuleAttach::GetAttachOrder(AgentModuleAttach::eStage_All)), expected);
    // Core gives 7 steps and Remaining 34, which is 41 of the 42 listed. The one left over is
    // "module_renderable.prop#100", the completion step that runs between them.
    EXPECT_EQ(AgentModuleAttach::GetAttachOrder(AgentModuleAttach::eStage_Core).size(), 7u);
    EXPECT_EQ(AgentModuleAttach::GetAttachOrder(AgentModuleAttach::eStage_Remaining).size(), 34u);
    int32_t count = 0;
    const ModulePropertySetInfo* table = AgentModuleAttach::GetTable(&count);
    // Table entries and steps are not one to one: the 42 steps name only 40 different files, since
    // the renderable and lipsync modules each appear twice.
    EXPECT_EQ(count, 43);
    EXPECT_STREQ(table[count - 1].mpFile, "module_env_tile.prop");  // made last, attached 29th
}

TEST_F(ModulePropertySetsTest, AgentsGetTheModulesTheyInheritInOrder) {
    for (const char* file : {"module_scene.prop", "module_renderable.prop", "module_lipsync.prop",
                             "module_dialog.prop", "module_trigger.prop", "anim_group_properties.prop"})
        MakeSet(file);
    // Comes after the sets are made, so the module handles have cached objects to resolve to.
    GameEngine::OpenModulePropertySets();

    // The agent inherits the scene module through a base set, the others directly, in any order.
    Handle<PropertySet> base = MakeSet("agent_base.prop");
    base->AddParent(GameEngine::GetModulePropertySet("module_scene.prop"), false, false, false, false);
    Handle<PropertySet> agent = MakeSet("agent.prop");
    for (const char* file : {"module_lipsync.prop", "module_dialog.prop", "module_renderable.prop"})
        agent->AddParent(GameEngine::GetModulePropertySet(file), false, false, false, false);
    agent->AddParent(base, false, false, false, false);

    // Parents were added as lipsync, dialog, renderable, base, yet the scene module comes first:
    // the attach order decides, not the inheritance order. Dialog is inherited but yields no step,
    // and trigger has a set but is not inherited, so neither appears.
    EXPECT_EQ(Describe(AgentModuleAttach::GetModulesToAttach(*agent.GetObject(), AgentModuleAttach::eStage_All)),
              (std::vector<std::string>{"module_scene.prop", "module_renderable.prop", "module_renderable.prop#100",
                                        "module_lipsync.prop", "module_lipsync.prop#1"}));
    // The renderable module shows up here without its "#100" step, which belongs to neither Core
    // nor Remaining: 2 steps here and 2 in Remaining make 4 of the 5 found with eStage_All.
    EXPECT_EQ(Describe(AgentModuleAttach::GetModulesToAttach(*agent.GetObject(), AgentModuleAttach::eStage_Core)),
              (std::vector<std::string>{"module_scene.prop", "module_renderable.prop"}));
    EXPECT_EQ(Describe(AgentModuleAttach::GetModulesToAttach(*agent.GetObject(), AgentModuleAttach::eStage_Remaining)),
              (std::vector<std::string>{"module_lipsync.prop", "module_lipsync.prop#1"}));
    // A set inheriting only the dialog module gains nothing.
    Handle<PropertySet> talker = MakeSet("talker.prop");
    talker->AddParent(GameEngine::GetModulePropertySet("module_dialog.prop"), false, false, false, false);
    EXPECT_TRUE(AgentModuleAttach::GetModulesToAttach(*talker.GetObject(), AgentModuleAttach::eStage_All).empty());

    // Module files that do not exist leave their handles unresolved: nothing attaches.
    EXPECT_FALSE(GameEngine::GetModulePropertySet("module_light.prop").IsLoaded());
    // A name outside the module table gives a handle with no object info at all, a stricter result
    // than a handle that is merely not loaded.
    EXPECT_EQ(GameEngine::GetModulePropertySet("not_a_module.prop").GetHandleObjectInfo(), nullptr);

    // Looks the set up by name in the cache itself, so the flag is read from the shared entry. The
    // null assertion guards the dereference that follows it.
    Handle<PropertySet> animGroupSet(HandleObjectCache::Get()->FindHandle(ResourceAddress(Symbol("anim_group_properties.prop"))));
    ASSERT_NE(animGroupSet.GetHandleObjectInfo(), nullptr);
    EXPECT_TRUE(animGroupSet.GetHandleObjectInfo()->HasFlags(eHandleEvictLast));
}

TEST_F(ModulePropertySetsTest, GameLogicStartsFromThePreferenceAndSwitchesSets) {
    // The preferences handle must be in place before the game logic is opened, because the default
    // key is read from this set and created in it.
    Handle<PropertySet> prefs = MakeSet("prefs.prop");
    *GameEngine::GetPreferences() = prefs;
    const Symbol defaultKey("Default Game Logic Properties");

    // First start: the preference is created empty and the logic set has no parent.
    GameEngine::OpenGameLogicProps();
    ASSERT_NE(prefs->GetKeyValue<String>(defaultKey, false), nullptr);
    EXPECT_TRUE(prefs->GetKeyValue<String>(defaultKey, false)->empty());
    // Kept as a raw pointer so later checks can tell whether the engine still uses the very same
    // runtime object, not just an equal one.
    PropertySet* logic = GameEngine::GetGameLogicProps().GetObject();
    ASSERT_NE(logic, nullptr);

    // Setting the same set twice keeps the state keys; another set clears them first.
    Handle<PropertySet> chapter1 = MakeSet("logic_chapter1.prop");
    Handle<PropertySet> chapter2 = MakeSet("logic_chapter2.prop");
    GameEngine::SetGameLogic(chapter1);
    // The value goes on the runtime set rather than on chapter1, so whether it survives shows if a
    // switch cleared the state.
    logic->SetKeyValue<int32_t>(Symbol("Doors Opened"), 3);
    GameEngine::SetGameLogic(chapter1);
    EXPECT_TRUE(logic->HasKey(Symbol("Doors Opened"), false));
    EXPECT_TRUE(logic->HasParent(chapter1, false));
    // Switching replaces the parent rather than adding one: chapter1 is gone, chapter2 is in, and
    // the key holding 3 has been removed.
    GameEngine::SetGameLogic(chapter2);
    EXPECT_FALSE(logic->HasKey(Symbol("Doors Opened"), false));
    EXPECT_FALSE(logic->HasParent(chapter1, true));
    EXPECT_TRUE(logic->HasParent(chapter2, false));

    // No agent: the handle stays; an agent's set takes its place.
    GameEngine::SetGameLogicFromAgentProps(Handle<PropertySet>());
    EXPECT_EQ(GameEngine::GetGameLogicProps().GetObject(), logic);
    Handle<PropertySet> agentProps = MakeSet("agent.prop");
    // Only the handle moves to the agent's set here. The earlier runtime set lives on, and the
    // next open call is expected to bring it back.
    GameEngine::SetGameLogicFromAgentProps(agentProps);
    EXPECT_EQ(GameEngine::GetGameLogicProps().GetObject(), agentProps.GetObject());

    // A second start attaches the preferred logic set to the same runtime set.
    prefs->SetKeyValue<String>(defaultKey, String("logic_chapter1.prop"));
    // The name in the preference resolves to the cached chapter1 set, which takes the place of
    // chapter2, the parent left from the last switch.
    GameEngine::OpenGameLogicProps();
    EXPECT_EQ(GameEngine::GetGameLogicProps().GetObject(), logic);
    EXPECT_TRUE(logic->HasParent(chapter1, false));
    EXPECT_FALSE(logic->HasParent(chapter2, false));
}
