// The affector module on agents of an open scene: defaults from "module_particleaffector.prop",
// key rules, group membership and when groups are rebuilt.
#include <gtest/gtest.h>

#include <cmath>

#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/SetDescription.h"
#include "particles/ParticleTypes.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/affectors/ParticleAffectorGroup.h"
#include "particles/registry/SceneEffectsData.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"

// Opens a fresh scene "harbour" for each test: buoy and rock inherit the affector module, guy does
// not. Keys are set on the agents, and the tests then read the affector's block, which follows at
// once, or the groups' records, which follow in the next Frame.
class ParticleAffectorTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        // The types, the registry hooks and the module's property file all come before the scene
        // is opened, because its agents take their affectors and default values from them.
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        ParticleAffector::CreateModuleProps(CachedSet(ParticleAffector::kModuleFile));
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "buoy", {ParticleAffector::kModuleFile});
        AddRecord(harbour, "rock", {ParticleAffector::kModuleFile});
        AddRecord(harbour, "guy", {});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        // The request is carried out during a frame, so the scene can be looked up only after this
        // one.
        Frame();
        mpScene = Scene::FindActiveScene(Symbol("harbour")).Get();
        ASSERT_NE(mpScene, nullptr);
    }

    void TearDown() override {
        // The base teardown goes first, so whatever it takes down still finds the hooks installed.
        // The hooks and the attach routine outlive the fixture, so both are then reset by hand.
        SceneTestGame::TearDown();
        SceneEffectsHooks::Install(SceneEffectsHooks());
        AgentModuleAttach::SetRoutine(ParticleAffector::kModuleFile, 0, nullptr);
    }

    // Null both for an agent that does not exist and for one whose node carries no affector, so
    // tests assert on the result before using it.
    static ParticleAffector* AffectorOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<ParticleAffector>(Symbol()) : nullptr;
    }
    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        // The agent must exist; there is no null check here. Flushing delivers the pending key
        // callbacks now, so the affector's block can be checked right after the call without
        // running a frame.
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static Set<Symbol> Names(std::initializer_list<const char*> names) {
        Set<Symbol> set;
        for (const char* name : names)
            set.insert(Symbol(name));
        return set;
    }
    ParticleAffectorGroup* Group(const char* name) { return mpScene->GetEffectsData()->FindGroup(Symbol(name), false); }

    // Set once in SetUp and not refreshed. A test that removes the scene must look the new one up
    // itself, and must not use Group afterwards.
    Scene* mpScene = nullptr;
};

TEST_F(ParticleAffectorTest, AgentsInheritingTheModuleGetADefaultAttractor) {
    EXPECT_EQ(AffectorOf("guy"), nullptr);
    ParticleAffector* affector = AffectorOf("buoy");
    ASSERT_NE(affector, nullptr);
    const ParticleAffectorBlock& block = affector->GetBlock();
    EXPECT_TRUE(block.mbEnabled);
    EXPECT_EQ(block.mType, EnumParticleAffectorType::eAttractor);
    EXPECT_EQ(block.mAttractorStrength, 1.0f);
    EXPECT_EQ(block.mAttractorLifeDrain, 0.0f);
    EXPECT_EQ(block.mAttractorMaxDistance, 10.0f);
    EXPECT_EQ(block.mColliderSize, Vector3(1, 1, 1));
    EXPECT_EQ(block.mKillExtents, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(affector->GetGroups().empty());
    EXPECT_EQ(affector->GetManager(), mpScene->GetEffectsData());
    // One each for buoy and rock. The registry counts affectors even while they belong to no
    // group.
    EXPECT_EQ(mpScene->GetEffectsData()->GetAffectorCount(), 2);
    EXPECT_TRUE(mpScene->GetEffectsData()->GetGroups().empty());
}

TEST_F(ParticleAffectorTest, KeyRules) {
    ParticleAffector* affector = AffectorOf("buoy");
    ASSERT_NE(affector, nullptr);
    Frame();
    SetKey("buoy", "Attractor - Life Drain", -2.0f);
    SetKey("buoy", "Collider - Life Drain", -2.0f);
    EXPECT_EQ(affector->GetBlock().mAttractorLifeDrain, 0.0f);
    EXPECT_EQ(affector->GetBlock().mColliderLifeDrain, 0.0f);
    // The update clears the changed flag, so the checks after it see only what the later keys do.
    Frame();
    EXPECT_FALSE(affector->IsParametersChanged());
    SetKey("buoy", "Force - Strength", 1.0f);  // unchanged
    // A NaN strength is refused outright: the old 1 stays and no change is marked. Drains and the
    // range treat NaN differently, replacing it with a usable value.
    SetKey("buoy", "Force - Strength", std::nanf(""));
    EXPECT_FALSE(affector->IsParametersChanged());
    EXPECT_EQ(affector->GetBlock().mForceStrength, 1.0f);
    SetKey("buoy", "Collider - Size", Vector3(1.00005f, 1, 1));  // squared distance 2.5e-9
    EXPECT_EQ(affector->GetBlock().mColliderSize, Vector3(1, 1, 1));
    EXPECT_FALSE(affector->IsParametersChanged());
    // The refused size left (1, 1, 1) stored, so this one is 0.001 away, a squared distance of
    // about 1e-6. That is enough for it to be taken and marked as a change.
    SetKey("buoy", "Collider - Size", Vector3(1.001f, 1, 1));
    EXPECT_EQ(affector->GetBlock().mColliderSize, Vector3(1.001f, 1, 1));
    EXPECT_TRUE(affector->IsParametersChanged());
}

TEST_F(ParticleAffectorTest, ChangingGroupsRebuildsOldAndNewInTheNextUpdate) {
    ParticleAffector* affector = AffectorOf("buoy");
    ASSERT_NE(affector, nullptr);
    SetKey("buoy", "Affector - Groups", Names({"a", "b"}));
    Frame();
    ParticleAffectorGroup* a = Group("a");
    ParticleAffectorGroup* b = Group("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetAttractors().GetSize(), 1);
    // Counts are kept as baselines because a and b have already been built; c does not exist yet
    // and can be checked against plain numbers.
    const int32_t aBuilds = a->GetRebuildCount();
    const int32_t bBuilds = b->GetRebuildCount();

    SetKey("buoy", "Affector - Groups", Names({"b", "c"}));
    ParticleAffectorGroup* c = Group("c");
    ASSERT_NE(c, nullptr);
    // Membership follows the key at once, while the records wait: a has no members here but still
    // holds its old attractor record.
    EXPECT_TRUE(a->GetAffectors().empty());
    ASSERT_EQ(b->GetAffectors().size(), 1u);
    ASSERT_EQ(c->GetAffectors().size(), 1u);
    // Nothing is rebuilt outside the registry's update: jobs may still read the records.
    EXPECT_EQ(a->GetAttractors().GetSize(), 1);
    Frame();
    EXPECT_EQ(a->GetRebuildCount(), aBuilds + 1);
    // b is named in both sets and ends with the same single member, yet it is rebuilt too, and
    // just once.
    EXPECT_EQ(b->GetRebuildCount(), bBuilds + 1);
    EXPECT_EQ(c->GetRebuildCount(), 1);
    EXPECT_EQ(a->GetAttractors().GetSize(), 0);
    EXPECT_EQ(c->GetAttractors().GetSize(), 1);
    Frame();  // nothing changed: no rebuild
    EXPECT_EQ(c->GetRebuildCount(), 1);

    // Moving the node marks the transform; the next update refreshes it and rebuilds.
    Find("buoy")->GetNode()->SetLocalPosition(Vector3(0, 4, 0));
    Frame();
    EXPECT_EQ(c->GetRebuildCount(), 2);
    EXPECT_EQ(c->GetAttractors()[0].mPosition, Vector3(0, 4, 0));

    // Disabling keeps the membership; deleting the agent leaves every group.
    SetKey("buoy", "Affector - Enabled", false);
    Frame();
    EXPECT_EQ(c->GetAffectors().size(), 1u);
    // Members and records are separate: the rebuild skips a disabled affector but leaves it in the
    // list, so enabling it needs no new group key.
    EXPECT_EQ(c->GetAttractors().GetSize(), 0);
    mpScene->DestroyAgent(Agent::FindAgent(Symbol("buoy")));
    Frame();
    EXPECT_TRUE(b->GetAffectors().empty());
    EXPECT_TRUE(c->GetAffectors().empty());
    // Only rock's affector is left in the registry.
    EXPECT_EQ(mpScene->GetEffectsData()->GetAffectorCount(), 1);
}

// Keys set to a value that is not a number: drains become 0, the range a millionth and the
// bounce none, each seen in the group's records after the next update.
TEST_F(ParticleAffectorTest, KeysSetToNaNReachTheRecords) {
    ParticleAffector* affector = AffectorOf("buoy");
    ASSERT_NE(affector, nullptr);
    SetKey("buoy", "Affector - Groups", Names({"a"}));
    // A drain other than the default 0, so that the 0 expected later must come from handling the
    // NaN and not from a value that never moved.
    SetKey("buoy", "Attractor - Life Drain", 0.5f);
    Frame();
    ParticleAffectorGroup* a = Group("a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetAttractors().GetSize(), 1);
    // The module's default range is 10, stored inverted: 1 / 10 = 0.1.
    EXPECT_EQ(a->GetAttractors()[0].mInvMaxDistance, 0.1f);

    SetKey("buoy", "Attractor - Life Drain", std::nanf(""));
    SetKey("buoy", "Attractor - Max Distance", std::nanf(""));
    Frame();
    ASSERT_EQ(a->GetAttractors().GetSize(), 1);
    EXPECT_EQ(a->GetAttractors()[0].mLifeDrain, 0.0f);
    // The range falls back to 1e-6 before it is inverted, which keeps the record finite at about
    // 1e6.
    EXPECT_EQ(a->GetAttractors()[0].mInvMaxDistance, 1.0f / 1e-6f);
    SetKey("buoy", "Attractor - Max Distance", std::nanf(""));  // NaN again: no change
    // NaN never compares equal to itself, so a plain old-against-new comparison would mark a
    // change, and cause a rebuild, each time the key is set.
    EXPECT_FALSE(affector->IsParametersChanged());

    // The type picks the array that receives the record. Membership does not depend on it, so the
    // same group a now yields a collision plane.
    EnumParticleAffectorType plane;
    plane.mVal = EnumParticleAffectorType::eCollisionPlane;
    SetKey("buoy", "Affector - Type", plane);
    SetKey("buoy", "Collider - Bounce", std::nanf(""));
    SetKey("buoy", "Collider - Life Drain", std::nanf(""));
    Frame();
    ASSERT_EQ(a->GetCollisionPlanes().GetSize(), 1);
    EXPECT_EQ(a->GetCollisionPlanes()[0].mBounce, 0.0f);
    EXPECT_EQ(a->GetCollisionPlanes()[0].mLifeDrain, 0.0f);
}

// Registries created minus registries destroyed since the last reset. It is static because the
// hook lambdas capture nothing and can reach only static variables.
static int sParticleAffectorTestRegistries = 0;

TEST_F(ParticleAffectorTest, RemovingTheSceneDestroysItsRegistry) {
    // Counting hooks around the area's own.
    static SceneEffectsHooks sReal;
    // Assigned apart from the declaration: a static's initializer runs only once, while SetUp
    // installs the hooks again for each run.
    sReal = SceneEffectsHooks::Get();
    // Starting from a copy keeps the other hooks working, and both wrappers forward to the real
    // ones, so registries are still made and destroyed.
    SceneEffectsHooks counting = sReal;
    counting.mpCreate = [](Scene* scene) { ++sParticleAffectorTestRegistries; return sReal.mpCreate(scene); };
    counting.mpDestroy = [](SceneEffectsData* data) { --sParticleAffectorTestRegistries; sReal.mpDestroy(data); };
    SceneEffectsHooks::Install(counting);
    sParticleAffectorTestRegistries = 0;

    ParticleAffector* affector = AffectorOf("rock");
    ASSERT_NE(affector, nullptr);
    SetKey("rock", "Affector - Groups", Names({"a"}));
    // From here mpScene must not be used; the reopened scene is fetched by name below.
    mpScene->Remove();
    EXPECT_EQ(sParticleAffectorTestRegistries, -1);  // the one made before the hooks counted
    EXPECT_EQ(Find("rock"), nullptr);

    // Opening again makes a new one.
    Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
    Frame();
    // The new registry brings the count from -1 back to 0.
    EXPECT_EQ(sParticleAffectorTestRegistries, 0);
    ASSERT_NE(AffectorOf("rock"), nullptr);
    EXPECT_EQ(AffectorOf("rock")->GetManager(), Scene::FindActiveScene(Symbol("harbour"))->GetEffectsData());
}

// Both start at -1, which no check expects, so a hook that is never called makes the test fail.
static float sParticleAffectorTestDt = -1.0f;
static float sParticleAffectorTestFrameTime = -1.0f;

TEST_F(ParticleAffectorTest, TheSceneUpdatesItsRegistryWithItsOwnStep) {
    static SceneEffectsHooks sReal;
    sReal = SceneEffectsHooks::Get();
    SceneEffectsHooks recording = sReal;
    recording.mpUpdate = [](SceneEffectsData* data, float dt, float frameTime) {
        sParticleAffectorTestDt = dt;
        sParticleAffectorTestFrameTime = frameTime;
        sReal.mpUpdate(data, dt, frameTime);
    };
    SceneEffectsHooks::Install(recording);
    mpScene->mTimeScale = 2.0f;
    // Called directly rather than through Frame, so the step is known: dt is 0.25 x 2 = 0.5, while
    // the frame time stays unscaled at 0.25.
    mpScene->UpdateEffects(0.25f);
    EXPECT_EQ(sParticleAffectorTestDt, 0.5f);
    EXPECT_EQ(sParticleAffectorTestFrameTime, 0.25f);
    mpScene->mbActive = false;  // inactive: the emitters' step is 0, buckets still age
    mpScene->UpdateEffects(0.25f);
    EXPECT_EQ(sParticleAffectorTestDt, 0.0f);
    EXPECT_EQ(sParticleAffectorTestFrameTime, 0.25f);
    mpScene->mbActive = true;
}
