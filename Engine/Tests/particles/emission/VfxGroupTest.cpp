// Vfx groups on an agent of an open scene: emitters and child groups built from property sets,
// overrides pushed and restored, index filters, the enable types, the spawn-delay store rule,
// the randomised effect scale, and the nesting faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "containers/DCArray.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/containers/DCArrayDescription.h"
#include "particles/ParticleTypes.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/ParticleEmitterKeys.h"
#include "particles/emission/VfxGroup.h"
#include "particles/emitter/ParticleEnums.h"
#include "particles/registry/SceneEffectsData.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"

namespace vfx_group_test {

using SetList = DCArray<Handle<PropertySet>>;

}  // namespace vfx_group_test

// Drives one vfx group purely through property writes and checks what arrives at its emitters and
// child groups. SetUp fills the module sets with their defaults, hangs the emitter and child sets
// below them, and opens a scene whose agent "fx" carries the group module. A test then writes keys
// on that agent through SetKey, which flushes the pending callbacks, so the group has already
// reacted when the next line reads it. Writes made straight into a set through Set are not flushed
// and need a flush, or a later SetKey, before they are checked. Time passes for the automatic
// restarts only when a test calls Update on the scene's registry.
class VfxGroupTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        // The two module sets have to exist before the sets below them, which take them as parents
        // through a handle looked up by name.
        ParticleEmitter::CreateModuleProps(CachedSet(ParticleEmitter::kModuleFile));
        VfxGroup::CreateModuleProps(CachedSet(VfxGroup::kModuleFile));
        // Three emitter sets and two child-group sets, all over the module defaults.
        for (const char* name : {"e0.prop", "e1.prop", "e2.prop"})
            CachedSet(name).AddParent(SetHandle(ParticleEmitter::kModuleFile), false, true, false, false);
        for (const char* name : {"c0.prop", "c1.prop", "c2.prop"})
            CachedSet(name).AddParent(SetHandle(VfxGroup::kModuleFile), false, true, false, false);
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "fx", {VfxGroup::kModuleFile});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // RequestOpen only asks for the scene. The frame carries the request out, and the helpers
        // below rely on that, since they use the result of Find("fx") without a null check.
        Frame();
        // Starts each test from the generator's default state, so its draws don't depend on the
        // tests that ran before or on the opening of the scene.
        RandomGenerator::Global() = RandomGenerator();
    }
    // The base class goes first, so the hooks and attach routines are still in place while it
    // tears down. They are process-wide, so they are then put back to empty for the next test.
    void TearDown() override {
        SceneTestGame::TearDown();
        SceneEffectsHooks::Install(SceneEffectsHooks());
        AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(VfxGroup::kModuleFile, 0, nullptr);
    }
    static VfxGroup* Group() { return Find("fx")->GetNode()->GetObjData<VfxGroup>(Symbol()); }
    // T is deduced from the argument and becomes the type the value is written with. That is why
    // callers spell out int32_t(1) or 2.0f.
    template <class T>
    static void SetKey(const char* key, const T& value) {
        Find("fx")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        // Without the flush the group would still show the state from before the write.
        PropertySet::FlushPendingCallbacks();
    }
    // Replaces the whole list rather than adding to it. The position of a name is also the index
    // of its emitter, and a name without a set still takes up a place.
    static void SetEmitterSets(std::initializer_list<const char*> names) {
        vfx_group_test::SetList sets;
        for (const char* name : names)
            sets.AddElement(SetHandle(name));
        SetKey("VFX Properties", sets);
    }
    // Works like SetEmitterSets, but for child groups. An empty list is allowed and removes the
    // children.
    static void SetChildSets(std::initializer_list<const char*> names) {
        vfx_group_test::SetList sets;
        for (const char* name : names)
            sets.AddElement(SetHandle(name));
        SetKey("VFX Group Properties", sets);
    }
    // A set made in SetUp (CachedSet makes a new one on every call).
    static PropertySet& Set(const char* name) { return *SetHandle(name).GetObject(); }
};

TEST_F(VfxGroupTest, TheModuleSetAndTheGroupOnItsAgent) {
    PropertySet* module = SetHandle(VfxGroup::kModuleFile).GetObject();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(*module->GetKeyValue<float>(Symbol("Spawn - Delay")), -1.0f);
    EXPECT_EQ(module->GetKeyValue<EnumEmitterTriggerEnable>(Symbol("Emitters - Trigger Enable"))->mVal, 4);
    EXPECT_EQ(*module->GetKeyValue<bool>(Symbol("Emitters - Enabled")), true);
    ASSERT_NE(Group(), nullptr);
    EXPECT_TRUE(Group()->IsEnabled());
    SetEmitterSets({"e0.prop", "missing.prop", "e2.prop"});
    ASSERT_EQ(Group()->GetEmitters().size(), 3u);
    EXPECT_NE(Group()->GetEmitters()[0], nullptr);
    EXPECT_EQ(Group()->GetEmitters()[1], nullptr);  // index-aligned: the missing set leaves a hole
    // Only the group itself is counted. Neither its emitters nor the hole in their list adds to
    // the number.
    EXPECT_EQ(Find("fx")->GetScene()->GetEffectsData()->GetVfxGroupCount(), 1);
}

TEST_F(VfxGroupTest, OverridesPushRestoreAndFilter) {
    SetEmitterSets({"e0.prop", "e1.prop", "e2.prop"});
    const auto& emitters = Group()->GetEmitters();
    SetKey("Emitters - Time Scale", 2.0f);
    for (const ParticleEmitter* e : emitters)
        EXPECT_EQ(e->Settings().mTimeScale, 2.0f);
    SetKey("Emitters - Time Scale", -1.0f);  // every emitter reads its own value again
    // The emitter sets don't hold this key themselves, so the 1.0 comes from the emitter module's
    // defaults.
    for (const ParticleEmitter* e : emitters)
        EXPECT_EQ(e->Settings().mTimeScale, 1.0f);
    // The group isn't overriding now, so a change in the emitter's own set reaches the emitter
    // directly.
    Set("e1.prop").SetKeyValue(Symbol("Emitter - Time Scale"), 3.0f);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(emitters[1]->Settings().mTimeScale, 3.0f);
    const float seven = 7.0f;  // a value only a restore would undo
    // Puts 7 into the running emitter behind the back of its set, which still says 3. If going
    // from -1 to -5 counted as a change and triggered a restore, the emitter would read 3 again.
    ParticleEmitterKeys::Find("Emitter - Time Scale")->mpApply(*emitters[1], &seven);
    SetKey("Emitters - Time Scale", -5.0f);  // from one not-overriding value to another: nothing
    EXPECT_EQ(emitters[1]->Settings().mTimeScale, 7.0f);

    SetKey("VFX Properties Index", int32_t(1));  // pushes reach only the second emitter
    // The second emitter goes from 7 to 4, while the other two stay at their own 1.
    SetKey("Emitters - Time Scale", 4.0f);
    EXPECT_EQ(emitters[0]->Settings().mTimeScale, 1.0f);
    EXPECT_EQ(emitters[1]->Settings().mTimeScale, 4.0f);
    EXPECT_EQ(emitters[2]->Settings().mTimeScale, 1.0f);
    SetKey("Emitters - Time Scale", -1.0f);  // a restore reaches all three
    // The restore reads e1.prop again, so the result is 3: not the 7 applied by hand, nor the
    // module's 1.
    EXPECT_EQ(emitters[1]->Settings().mTimeScale, 3.0f);

    // An index of -1 lifts the filter, so the next pushes reach all three emitters.
    SetKey("VFX Properties Index", int32_t(-1));
    // The group's key is an integer although the emitter's setting is a bool, because it needs a
    // third state: -1 leaves the choice to the emitter.
    SetKey("Emitters - Local Space", int32_t(1));  // pushed as a bool
    for (const ParticleEmitter* e : emitters)
        EXPECT_TRUE(e->Settings().mbLocalSpace);
    SetKey("Emitters - Local Space", int32_t(-1));
    for (const ParticleEmitter* e : emitters)
        EXPECT_FALSE(e->Settings().mbLocalSpace);
    // A colour has no negative value to spare for "no override", so opaque white takes that role.
    SetKey("Emitters - Global Tint", Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(emitters[0]->GetState()->mGlobalTint, Color(1.0f, 0.0f, 0.0f, 1.0f));
    SetKey("Emitters - Global Tint", Color(1.0f, 1.0f, 1.0f, 1.0f));  // white restores
    EXPECT_EQ(emitters[0]->GetState()->mGlobalTint, Color(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST_F(VfxGroupTest, ChildGroupsTakePushesAndRestoreTheirOwnKeys) {
    SetChildSets({"c0.prop", "c1.prop"});
    ASSERT_EQ(Group()->GetChildGroups().size(), 2u);
    // The children already exist here, so they have to build their emitters in response to a
    // change in their own sets. Both list e0.prop, and each builds its own emitter from it.
    for (const char* child : {"c0.prop", "c1.prop"}) {
        vfx_group_test::SetList sets;
        sets.AddElement(SetHandle("e0.prop"));
        Set(child).SetKeyValue(Symbol("VFX Properties"), sets);
    }
    PropertySet::FlushPendingCallbacks();
    VfxGroup* c0 = Group()->GetChildGroups()[0];
    ASSERT_EQ(c0->GetEmitters().size(), 1u);
    SetKey("Emitters - Attach to Camera", int32_t(1));
    // The push goes down two levels: the child takes the value into its own settings, then hands
    // it on to its emitter.
    EXPECT_EQ(c0->GetSettings().mAttachToCamera, 1);
    EXPECT_TRUE(c0->GetEmitters()[0]->Settings().mbAttachToCamera);
    SetKey("Emitters - Attach to Camera", int32_t(-1));
    // The child reads its own key again. That key was never written in c0.prop, so the module
    // default of -1 applies and the emitter gets its own false back.
    EXPECT_EQ(c0->GetSettings().mAttachToCamera, -1);
    EXPECT_FALSE(c0->GetEmitters()[0]->Settings().mbAttachToCamera);
}

TEST_F(VfxGroupTest, EnableTypes) {
    // The picks expected below start at emitter 0, so nothing may have moved the cursor before the
    // loop. The group is therefore off while its list and enable type are set.
    SetKey("Emitters - Enabled", false);
    SetEmitterSets({"e0.prop", "e1.prop", "e2.prop"});
    EnumEmittersEnableType sequential;
    sequential.mVal = EnumEmittersEnableType::eSequential;
    SetKey("Enable Type", sequential);
    VfxGroup* group = Group();
    const auto& emitters = group->GetEmitters();
    for (ParticleEmitter* e : emitters)
        e->SetEnabled(false);
    // With three emitters the fourth pick wraps round to the first.
    const int expected[] = {0, 1, 2, 0};
    for (int pick : expected) {
        // Everything is off before each call, so whatever is on afterwards was switched on by that
        // call and isn't left from the round before.
        for (ParticleEmitter* e : emitters)
            e->SetEnabled(false);
        group->EnableEmitters(true);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(emitters[i]->IsEnabled(), i == pick) << pick;
    }

    EnumEmittersEnableType random;
    random.mVal = EnumEmittersEnableType::eRandom;
    SetKey("Enable Type", random);
    int previous = group->GetEmitterCursor();
    // A random pick must differ from the one before it. A draw that was free to repeat would get
    // through 50 rounds with a chance of (2/3)^50, about 2 in a billion.
    for (int round = 0; round < 50; ++round) {
        group->EnableEmitters(true);
        EXPECT_NE(group->GetEmitterCursor(), previous);
        EXPECT_LT(group->GetEmitterCursor(), 3);
        previous = group->GetEmitterCursor();
    }
    // The random rounds may have left the cursor at 1 or 2, which is outside the new list, so
    // shrinking it has to bring the cursor back to 0. The rule against repeats also has to give
    // way when there is nothing else to pick.
    SetEmitterSets({"e0.prop"});  // one emitter: always that one, cursor inside the list
    EXPECT_EQ(group->GetEmitterCursor(), 0);
    group->EnableEmitters(true);
    EXPECT_EQ(group->GetEmitterCursor(), 0);
    EXPECT_TRUE(group->GetEmitters()[0]->IsEnabled());

    // Sequential child groups: the first switch-on picks child 1.
    SetKey("Enable Type", sequential);
    SetChildSets({"c0.prop", "c1.prop", "c2.prop"});
    // Child groups follow the same enable type but have a cursor of their own. The first
    // sequential pick among the emitters was 0, here it is 1.
    VfxGroup::EnableChildGroups(group, true);
    EXPECT_EQ(group->GetChildCursor(), 1);
    EXPECT_TRUE(group->GetChildGroups()[1]->IsEnabled());
}

TEST_F(VfxGroupTest, SpawnDelayRandomScaleAndEffectScale) {
    // The stored value is held between 0 and 1: 3 is cut down to 1, and -1 is raised to 0.
    SetKey("Spawn - Delay Random Scale", 3.0f);
    EXPECT_EQ(Group()->GetSpawnPeriodRandomScale(), 1.0f);
    SetKey("Spawn - Delay Random Scale", -1.0f);
    EXPECT_EQ(Group()->GetSpawnPeriodRandomScale(), 0.0f);

    SetEmitterSets({"e0.prop", "e1.prop", "e2.prop"});
    // The random share only takes away from the scale. With 2.0 and 0.25 the result lies between
    // 2.0 * (1 - 0.25) = 1.5 and 2.0.
    SetKey("Emitters - Effect Scale Rand", 0.25f);
    for (int round = 0; round < 20; ++round) {
        // Odd rounds take the key to 2.5 and back, while later even rounds only repeat 2.0. Both
        // end on 2.0, so the same bounds hold, and a scale left over from 2.5 could show up as a
        // value above 2.0.
        SetKey("Emitters - Effect Scale", round % 2 == 0 ? 2.0f : 2.5f);
        SetKey("Emitters - Effect Scale", 2.0f);
        for (const ParticleEmitter* e : Group()->GetEmitters()) {
            EXPECT_GT(e->Settings().mEffectScale, 1.5f);
            EXPECT_LE(e->Settings().mEffectScale, 2.0f);
        }
    }
    // The random share is still set to 0.25 but must not touch a restored value, hence the exact
    // comparison with 1.0.
    SetKey("Emitters - Effect Scale", -1.0f);  // back to the emitters' own value
    for (const ParticleEmitter* e : Group()->GetEmitters())
        EXPECT_EQ(e->Settings().mEffectScale, 1.0f);
}

TEST_F(VfxGroupTest, AutomaticRestartsAfterTheDelay) {
    SetEmitterSets({"e0.prop"});
    SetKey("Spawn - Delay", 2.0f);
    // Each interval lies between 2.0 * (1 - 0.5) = 1 and 2 seconds.
    SetKey("Spawn - Delay Random Scale", 0.5f);
    SceneEffectsData* registry = Find("fx")->GetScene()->GetEffectsData();
    // Switched off by hand, so that a restart can be told by the emitter being on again.
    Group()->GetEmitters()[0]->SetEnabled(false);
    registry->Update(0.1f, 0.1f);  // not automatic: nothing restarts
    EXPECT_FALSE(Group()->GetEmitters()[0]->IsEnabled());
    SetKey("Spawn - Automatic", true);
    registry->Update(0.1f, 0.1f);  // the timer starts below 0: restart now, next in [1, 2] s
    EXPECT_TRUE(Group()->GetEmitters()[0]->IsEnabled());
    EXPECT_GE(Group()->GetSpawnTimer(), 1.0f);
    EXPECT_LE(Group()->GetSpawnTimer(), 2.0f);
    // The next restarts come when each drawn interval has run out, not before, each one
    // drawn afresh within [1, 2] s.
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart);
        // The interval is random, so the test reads it from the timer instead of assuming a
        // length.
        const float interval = Group()->GetSpawnTimer();
        Group()->GetEmitters()[0]->SetEnabled(false);
        // Stops 0.05 s short of the restart. The next step of 0.1 s then goes past the end, so the
        // restart has to fall within that one update.
        registry->Update(interval - 0.05f, interval - 0.05f);
        EXPECT_FALSE(Group()->GetEmitters()[0]->IsEnabled());
        EXPECT_NEAR(Group()->GetSpawnTimer(), 0.05f, 1e-4f);
        registry->Update(0.1f, 0.1f);
        EXPECT_TRUE(Group()->GetEmitters()[0]->IsEnabled());
        EXPECT_GE(Group()->GetSpawnTimer(), 1.0f);
        EXPECT_LE(Group()->GetSpawnTimer(), 2.0f);
    }
}

// A group of child groups only: its automatic restarts leave the children's running emitters
// alone, their randomised effect scale included.
TEST_F(VfxGroupTest, AGroupWithoutEmittersKeepsItsChildrensEffectScale) {
    vfx_group_test::SetList sets;
    sets.AddElement(SetHandle("e0.prop"));
    // No flush is needed here, as c0.prop isn't in use yet. The child group finds the list in its
    // set when SetChildSets builds it.
    Set("c0.prop").SetKeyValue(Symbol("VFX Properties"), sets);
    SetChildSets({"c0.prop"});
    // Set before the scale, so that the push of 2.0 already draws from the range 1.0 to 2.0.
    SetKey("Emitters - Effect Scale Rand", 0.5f);
    SetKey("Emitters - Effect Scale", 2.0f);
    SetKey("Spawn - Automatic", true);
    ASSERT_EQ(Group()->GetChildGroups().size(), 1u);
    const ParticleEmitter* emitter = Group()->GetChildGroups()[0]->GetEmitters()[0];
    ASSERT_TRUE(emitter->IsEnabled());
    // This randomly drawn value serves as the witness: another push would draw again and almost
    // certainly give a different number.
    const float scale = emitter->Settings().mEffectScale;
    SceneEffectsData* registry = Find("fx")->GetScene()->GetEffectsData();
    for (int frame = 0; frame < 3; ++frame) {
        registry->Update(0.1f, 0.1f);
        EXPECT_EQ(emitter->Settings().mEffectScale, scale) << frame;
    }
}

TEST_F(VfxGroupTest, NestingStopsAtItselfAndAtTheDepthLimit) {
    // A child set listing itself: the child is built once, its own copy of itself is not.
    vfx_group_test::SetList self;
    self.AddElement(SetHandle("c0.prop"));
    Set("c0.prop").SetKeyValue(Symbol("VFX Group Properties"), self);
    SetChildSets({"c0.prop"});
    ASSERT_EQ(Group()->GetChildGroups().size(), 1u);
    VfxGroup* child = Group()->GetChildGroups()[0];
    ASSERT_NE(child, nullptr);
    // The refused copy keeps its place in the list as a null entry, just as a missing emitter set
    // does. Code that walks the children has to expect nulls.
    ASSERT_EQ(child->GetChildGroups().size(), 1u);
    EXPECT_EQ(child->GetChildGroups()[0], nullptr);
}

TEST_F(VfxGroupTest, NestingStopsAtTheDepthLimit) {
    // d0 lists d1, d1 lists d2 ... each a different set: the chain is cut at the limit.
    constexpr int kSets = VfxGroup::kMaxDepth + 3;
    // There are three more sets than the limit allows, so the chain ends because of the limit and
    // not because the sets run out.
    std::vector<std::string> names;
    for (int i = 0; i < kSets; ++i)
        names.push_back("d" + std::to_string(i) + ".prop");
    // All sets are made before any are linked, because each link looks up the next set by name.
    for (const std::string& name : names)
        CachedSet(name.c_str()).AddParent(SetHandle(VfxGroup::kModuleFile), false, true, false, false);
    // The last set has no successor and keeps the empty list from the module defaults.
    for (int i = 0; i + 1 < kSets; ++i) {
        vfx_group_test::SetList next;
        next.AddElement(SetHandle(names[i + 1].c_str()));
        Set(names[i].c_str()).SetKeyValue(Symbol("VFX Group Properties"), next);
    }
    SetChildSets({names[0].c_str()});
    int depth = 0;
    // Counts the groups that have a child list, beginning with the agent's own. The deepest group
    // still lists one child, but that entry is null, so it is counted and then ends the walk. With
    // a limit of 2, the agent's group and d0 would count and d1 would be the null entry.
    for (VfxGroup* g = Group(); g != nullptr && !g->GetChildGroups().empty(); g = g->GetChildGroups()[0])
        ++depth;
    EXPECT_EQ(depth, VfxGroup::kMaxDepth);
    // Every group of the chain is registered with the scene's registry and leaves it with its
    // parent.
    SceneEffectsData* registry = Find("fx")->GetScene()->GetEffectsData();
    EXPECT_EQ(registry->GetVfxGroupCount(), VfxGroup::kMaxDepth);
    // Emptying the top list drops d0 and, through it, the whole chain, which leaves only the
    // agent's group registered.
    SetChildSets({});
    EXPECT_EQ(registry->GetVfxGroupCount(), 1);
}
