// Agents destroyed while the scene's effects registry walks its modules. The walk calls out of
// the engine where an emitter's key needs a new bucket: the bucket reads its sprite through
// the installed sprite reader (in the game a resource load). A reader that destroys agents
// there stands in for any call-out that deletes agents: the walk goes on over the modules
// still linked, skips the ones that left, and the next update finds its lists compacted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "particles/ParticleTypes.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/buckets/ParticleBucket.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/properties/ParticleProperties.h"
#include "particles/registry/SceneEffectsData.h"
#include "render/features/RenderFeatures.h"
#include "render/overlay/ParticleSprite.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"

namespace scene_effects_walk_test {

// What the test's sprite reader does when called (once).
std::function<void()>& OnSpriteRead() {
    static std::function<void()> sAction;
    return sAction;
}

bool ReadSpriteAndAct(const HandleBase&, ParticleBucketSpriteInfo*) {
    std::function<void()> action;
    action.swap(OnSpriteRead());
    if (action)
        action();
    return false;  // the sprite does not resolve: the bucket gets zeros
}

}  // namespace scene_effects_walk_test

class SceneEffectsWalk : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        ParticleBucket::SetSpriteReader(&scene_effects_walk_test::ReadSpriteAndAct);
        ParticleEmitter::CreateModuleProps(CachedSet(ParticleEmitter::kModuleFile));
        ParticleAffector::CreateModuleProps(CachedSet(ParticleAffector::kModuleFile));
        auto* properties = new ParticleProperties();
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("smoke.particle")), properties, GetTypeDescription<ParticleProperties>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        mhProperties.SetObject(ResourceAddress(Symbol("smoke.particle")), GetTypeDescription<ParticleProperties>());
        for (const char* name : {"spark.sprite", "plain.sprite"}) {
            HandleBase sheet = HandleObjectCache::Get()->SetCachedObject(
                ResourceAddress(Symbol(name)), new ParticleSprite(), GetTypeDescription<ParticleSprite>());
            sheet.GetHandleObjectInfo()->SetNonPurgable(true);
        }
        mhSprite.SetObject(ResourceAddress(Symbol("spark.sprite")), GetTypeDescription<ParticleSprite>());
        Handle<ParticleSprite> plain;
        plain.SetObject(ResourceAddress(Symbol("plain.sprite")), GetTypeDescription<ParticleSprite>());
        Scene harbour;
        harbour.mName = "harbour";
        // Affectors first, then the emitters: the registry lists them in this order.
        AddRecord(harbour, "buoy", {ParticleAffector::kModuleFile});
        AddRecord(harbour, "rock", {ParticleAffector::kModuleFile});
        AddRecord(harbour, "torch", {ParticleEmitter::kModuleFile});
        AddRecord(harbour, "lamp", {ParticleEmitter::kModuleFile});
        AddRecord(harbour, "flare", {ParticleEmitter::kModuleFile});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        mpScene = Scene::FindActiveScene(Symbol("harbour")).Get();
        ASSERT_NE(mpScene, nullptr);
        ASSERT_NE(mpScene->GetEffectsData(), nullptr);
        // Every emitter spawns (an emitter needs its properties and its sheet); the torch's
        // sheet is its own, so its bucket is apart from the others'. The torch is walked first:
        // its bucket's sprite read is the first.
        for (const char* name : {"torch", "lamp", "flare"}) {
            SetKey(name, "Emitter - Properties", mhProperties);
            SetKey(name, "Emitter - Sprite", plain);
        }
        SetKey("torch", "Emitter - Sprite", mhSprite);
    }

    void TearDown() override {
        scene_effects_walk_test::OnSpriteRead() = nullptr;
        mhProperties = Handle<ParticleProperties>();
        mhSprite = Handle<ParticleSprite>();
        SceneTestGame::TearDown();
        SceneEffectsHooks::Install(SceneEffectsHooks());
        ParticleBucket::SetSpriteReader(nullptr);
        AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine(ParticleAffector::kModuleFile, 0, nullptr);
    }

    template <class T>
    static void SetKey(const char* agent, const char* key, const T& value) {
        Find(agent)->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
    static ParticleEmitter* EmitterOf(const char* agent) {
        Agent* found = Find(agent);
        return found != nullptr ? found->GetNode()->GetObjData<ParticleEmitter>(Symbol()) : nullptr;
    }
    static void DestroyNow(const char* agent) {
        Ptr<Agent> doomed = Agent::FindAgent(Symbol(agent));
        ASSERT_TRUE(doomed);
        Agent::DestroyNow(doomed);
    }

    Handle<ParticleProperties> mhProperties;
    Handle<ParticleSprite> mhSprite;
    Scene* mpScene = nullptr;
};

// In the torch's update, agents are destroyed at once: an emitter the walk has not reached
// (lamp), affectors it has passed (rock, buoy). The walk skips the lamp, goes on to the flare,
// and the lists hold what is left.
TEST_F(SceneEffectsWalk, AgentsDestroyedDuringTheWalkAreSkippedAndUnlinked) {
    SceneEffectsData* registry = mpScene->GetEffectsData();
    ASSERT_EQ(registry->GetEmitterCount(), 3);
    ASSERT_EQ(registry->GetAffectorCount(), 2);
    int reads = 0;
    scene_effects_walk_test::OnSpriteRead() = [&] {
        ++reads;
        DestroyNow("lamp");
        DestroyNow("rock");
        DestroyNow("buoy");
    };
    ParticleEmitter* flare = EmitterOf("flare");
    ASSERT_NE(flare, nullptr);
    registry->Update(0.5f, 0.5f);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Find("lamp"), nullptr);
    EXPECT_EQ(Find("rock"), nullptr);
    EXPECT_EQ(registry->GetEmitterCount(), 2);
    EXPECT_EQ(registry->GetAffectorCount(), 0);
    ASSERT_NE(EmitterOf("torch"), nullptr);
    EXPECT_NE(EmitterOf("torch")->GetBucket(), nullptr);
    EXPECT_NE(flare->GetBucket(), nullptr);  // reached after the lamp's slot
    // The next frames walk the compacted lists; the buckets keep their users.
    registry->Update(0.5f, 0.5f);
    registry->Update(0.5f, 0.5f);
    EXPECT_EQ(registry->GetEmitterCount(), 2);
    ASSERT_NE(EmitterOf("torch")->GetBucket(), flare->GetBucket());  // sheets of their own
    EXPECT_EQ(EmitterOf("torch")->GetBucket()->GetUserCount(), 1);
    EXPECT_EQ(flare->GetBucket()->GetUserCount(), 1);
}

// The scene's own request (the scripts' way to destroy an agent) during the walk, even for the
// agent whose emitter is being updated, waits for the start of the next scene frame.
TEST_F(SceneEffectsWalk, TheScenesDeletionRequestsWaitForTheNextFrame) {
    SceneEffectsData* registry = mpScene->GetEffectsData();
    scene_effects_walk_test::OnSpriteRead() = [&] {
        mpScene->DestroyAgent(Agent::FindAgent(Symbol("torch")));
        mpScene->DestroyAgent(Agent::FindAgent(Symbol("lamp")));
    };
    registry->Update(0.5f, 0.5f);
    ASSERT_NE(EmitterOf("torch"), nullptr);
    EXPECT_NE(EmitterOf("torch")->GetBucket(), nullptr);
    EXPECT_EQ(registry->GetEmitterCount(), 3);
    Frame();
    EXPECT_EQ(Find("torch"), nullptr);
    EXPECT_EQ(Find("lamp"), nullptr);
    EXPECT_EQ(registry->GetEmitterCount(), 1);
}

// The forced level of detail steps within -1..2 (below 0: the technique level's again). Each
// change restarts every emitter once, which lets go of its bucket and takes one at the new
// level at the next update; a step that changes nothing restarts nobody.
TEST_F(SceneEffectsWalk, EffectLevelOfDetailStepsAndRestartsTheEmitters) {
    SceneEffectsData* registry = mpScene->GetEffectsData();
    const char* names[] = {"torch", "lamp", "flare"};
    auto withBuckets = [&] {
        int count = 0;
        for (const char* name : names)
            count += EmitterOf(name)->GetBucket() != nullptr ? 1 : 0;
        return count;
    };
    registry->SetLODLevel(0);
    registry->Update(0.5f, 0.5f);
    ASSERT_EQ(withBuckets(), 3);
    registry->LowerEffectLOD();
    EXPECT_EQ(registry->GetLODLevel(),
              SceneEffectsData::LODLevelForTechniqueLevel(RenderFeatures::GetTechniqueLevel()));
    EXPECT_EQ(withBuckets(), 0);
    registry->Update(0.5f, 0.5f);
    ASSERT_EQ(withBuckets(), 3);
    registry->LowerEffectLOD();  // still following the technique level
    EXPECT_EQ(withBuckets(), 3);
    registry->RaiseEffectLOD();  // forced 0 again
    EXPECT_EQ(registry->GetLODLevel(), 0);
    EXPECT_EQ(withBuckets(), 0);

    registry->SetLODLevel(2);
    registry->Update(0.5f, 0.5f);
    ASSERT_EQ(withBuckets(), 3);
    registry->RaiseEffectLOD();
    EXPECT_EQ(registry->GetLODLevel(), 2);
    EXPECT_EQ(withBuckets(), 3);
    registry->LowerEffectLOD();
    EXPECT_EQ(registry->GetLODLevel(), 1);
    EXPECT_EQ(withBuckets(), 0);
    registry->Update(0.5f, 0.5f);
    for (const char* name : names)
        ASSERT_NE(EmitterOf(name)->GetBucket(), nullptr) << name;
    EXPECT_EQ(EmitterOf("lamp")->GetBucket()->GetKey().mLODLevel, 1);
}
