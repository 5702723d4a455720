// "Emitter - Attachment Node": an emitter on an agent with a skeleton follows the named joint
// instead of the agent's node; a name the skeleton lacks, or an empty one, keeps what it had.
#include <gtest/gtest.h>

#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "particles/ParticleTypes.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emitter/ParticleEmitterState.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticleSprite.h"
#include "particles/registry/SceneEffectsData.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/base/SceneEffectsHooks.h"
#include "scene/SceneTestGame.h"
#include "support/engine/ChainSkeletonSupport.h"

namespace particle_emitter_attachment_test {

// Opens a scene with one agent, "crab", that has both a skeleton and an emitter, so the emitter's
// world matrix can be held against the agent's node and against the joint's. The tests change a
// key through SetKey and then call Update themselves before they read the matrix.
class ParticleEmitterAttachmentTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Particles_RegisterTypes();
        ParticleRegistry_Install();
        Animation_RegisterSkeletalTypes();
        Animation_InstallSkeletonModule();
        ThreadRegistry::Initialize();
        // A block may already be there from an earlier test on this thread, so one is made only
        // when there is none.
        if (!ThreadScratch::HasBlock()) {
            ASSERT_TRUE(ThreadScratch::Create(1 << 20));
        }
        // Both module sets are in the cache before the agent's record below names them.
        ParticleEmitter::CreateModuleProps(CachedSet(ParticleEmitter::kModuleFile));
        CachedSet("module_skeleton.prop");
        // Root at (0, 0, 1) below the agent, its "claw" 2 further along z.
        const Handle<Skeleton> file = CacheChainSkeleton("crab.skl", {"Root", "claw"});
        HandleBase particles = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("spray.particle")), new ParticleProperties(), GetTypeDescription<ParticleProperties>());
        // The local handle ends with SetUp; the flag keeps the cached object from being purged, so
        // its name still resolves later.
        particles.GetHandleObjectInfo()->SetNonPurgable(true);

        Scene beach;
        beach.mName = "beach";
        Scene::AgentInfo* crab = AddRecord(beach, "crab", {"module_skeleton.prop", ParticleEmitter::kModuleFile});
        crab->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), file);
        Handle<ParticleProperties> properties;
        properties.SetObject(ResourceAddress(Symbol("spray.particle")), GetTypeDescription<ParticleProperties>());
        crab->mAgentSceneProps.SetKeyValue(Symbol("Emitter - Properties"), properties);
        HandleBase sheet = HandleObjectCache::Get()->SetCachedObject(
            ResourceAddress(Symbol("spray.sprite")), new ParticleSprite(), GetTypeDescription<ParticleSprite>());
        sheet.GetHandleObjectInfo()->SetNonPurgable(true);
        Handle<ParticleSprite> sprite;
        sprite.SetObject(ResourceAddress(Symbol("spray.sprite")), GetTypeDescription<ParticleSprite>());
        crab->mAgentSceneProps.SetKeyValue(Symbol("Emitter - Sprite"), sprite);
        WriteScene(beach, "beach.scene");
        // This only requests the scene; the frames that follow carry the request out, and the
        // tests look for the agent after them.
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
    void TearDown() override {
        // The scene goes first, while the hooks and attach routines it was opened with are still
        // in place; clearing them afterwards leaves nothing installed for the next test.
        SceneTestGame::TearDown();
        SceneEffectsHooks::Install(SceneEffectsHooks());
        AgentModuleAttach::SetRoutine(ParticleEmitter::kModuleFile, 0, nullptr);
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }
    // Flushing delivers the change before SetKey returns, so the emitter has the new value at its
    // next Update. The agent must exist: the result of Find is not checked.
    static void SetKey(const char* key, const Symbol& value) {
        Find("crab")->GetAgentProperties()->SetKeyValue(Symbol(key), value);
        PropertySet::FlushPendingCallbacks();
    }
};

TEST_F(ParticleEmitterAttachmentTest, TheEmitterFollowsItsJoint) {
    Agent* crab = Find("crab");
    ASSERT_NE(crab, nullptr);
    ParticleEmitter* emitter = crab->GetNode()->GetObjData<ParticleEmitter>(Symbol());
    ASSERT_NE(emitter, nullptr);
    Node* claw = crab->FindJointNode(Symbol("claw"));
    ASSERT_NE(claw, nullptr);
    crab->GetNode()->SetWorldPosition(Vector3(4.0f, 0.0f, 0.0f), true);
    // The translation is the matrix's fourth row. The state is read again on each call, so the
    // result follows the latest Update.
    const auto position = [&] {
        const Matrix4& world = emitter->GetState()->mWorldMatrix;
        return Vector3(world.m[3][0], world.m[3][1], world.m[3][2]);
    };
    // mbOnClaw tells which node the emitter must be on after the step. The steps build on one
    // another: "tail" is expected on the agent before "claw" has been set and on the claw after
    // it.
    struct Step {
        const char* mpJoint;
        bool mbOnClaw;
    };
    // A joint the skeleton lacks and an empty name keep the claw once it is held.
    const Step steps[] = {{"", false}, {"tail", false}, {"claw", true}, {"tail", true}, {"", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mpJoint);
        SetKey("Emitter - Attachment Node", Symbol(step.mpJoint));
        // Moving the agent by 1 in y at each step means that a matrix left from the step before
        // cannot match.
        crab->GetNode()->SetWorldPosition(crab->GetNode()->GetWorldPosition() + Vector3(0.0f, 1.0f, 0.0f), true);
        emitter->Update(0.1f);
        // Read after the move, because the joint's node travels with the agent.
        const Vector3 expected = step.mbOnClaw ? claw->GetWorldPosition() : crab->GetNode()->GetWorldPosition();
        EXPECT_EQ(position(), expected);
    }
}

// The joint's node lives in the skeleton instance: the state, which particles may hold after
// the agent, its skeleton and its emitter are gone, keeps no pointer to it.
TEST_F(ParticleEmitterAttachmentTest, TheStateOutlivesTheSkeletonWithoutItsJoint) {
    Ptr<Agent> crab(Find("crab"));
    ASSERT_TRUE(crab);
    ParticleEmitter* emitter = crab->GetNode()->GetObjData<ParticleEmitter>(Symbol());
    ASSERT_NE(emitter, nullptr);
    SetKey("Emitter - Attachment Node", Symbol("claw"));
    emitter->Update(0.1f);
    // The claw is offset from the agent along z, so z alone tells the two apart: 3 for the joint,
    // 0 for the agent.
    EXPECT_EQ(emitter->GetState()->mWorldMatrix.m[3][2], crab->FindJointNode(Symbol("claw"))->GetWorldPosition().z);
    // This reference keeps the state alive when the emitter lets go of it. It is taken before
    // DestroyNow, since the raw emitter pointer must not be used after that.
    Ptr<ParticleEmitterState> state(emitter->GetState());
    Agent::DestroyNow(crab);
    EXPECT_EQ(state->mpEmitter, nullptr);
    // Dropping the last reference here makes the state's own destruction part of the test, with
    // agent and skeleton already gone.
    state.Reset();
}

}  // namespace particle_emitter_attachment_test
