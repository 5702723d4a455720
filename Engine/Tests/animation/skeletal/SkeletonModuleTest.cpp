#include <gtest/gtest.h>

#include "animation/Skeleton.h"
#include "meta/IntrinsicTypes.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "core/time/EngineFrameCounters.h"
#include "scene/SceneTestGame.h"

namespace skeleton_module_test {

// Agents inheriting "module_skeleton.prop" get an instance of their "Skeleton File" with the
// agent's skeleton keys.
class SkeletonModuleTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Animation_RegisterSkeletalTypes();
        Animation_InstallSkeletonModule();
        CachedSet("module_skeleton.prop");
        auto* skeleton = new Skeleton();
        const char* names[] = {"Root", "claw"};
        for (int i = 0; i < 2; ++i) {
            Skeleton::Entry* entry = skeleton->mEntries.AddElement();
            entry->mJointName = Symbol(names[i]);
            entry->mParentIndex = i - 1;
            entry->mLocalPos = Vector3(0, 0, float(i + 1));
        }
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab.skl")), skeleton,
                                                                      GetTypeDescription<Skeleton>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        Scene beach;
        beach.mName = "beach";
        Scene::AgentInfo* crab = AddRecord(beach, "crab", {"module_skeleton.prop"});
        Handle<Skeleton> file;
        file.SetObject(ResourceAddress(Symbol("crab.skl")), GetTypeDescription<Skeleton>());
        crab->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), file);
        crab->mAgentSceneProps.SetKeyValue(Symbol("Skeleton Arm Width"), 0.5f);
        AddRecord(beach, "rock", {});
        WriteScene(beach, "beach.scene");
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }
    Skeleton mPebble;  // outlives the scene, whose agents' instances may point at it
};

TEST_F(SkeletonModuleTest, AgentsOfTheModuleGetAnInstance) {
    Agent* crab = Find("crab");
    ASSERT_NE(crab, nullptr);
    auto* instance = crab->GetNode()->GetObjData<SkeletonInstance>(Symbol());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mArmWidth, 0.5f);
    EXPECT_EQ(instance->mLegWidth, 0.25f);
    SklNodeData* claw = instance->FindNodeRecord(Symbol("claw"));
    ASSERT_NE(claw, nullptr);
    const Vector3 expected = crab->GetNode()->GetWorldPosition() + Vector3(0, 0, 3);
    EXPECT_EQ(claw->mNode.GetWorldPosition(), expected);
    // Later key changes arrive through the callbacks.
    crab->GetAgentProperties()->SetKeyValue(Symbol("Skeleton Leg Width"), 0.75f);
    Frame();
    EXPECT_EQ(instance->mLegWidth, 0.75f);
    EXPECT_EQ(Find("rock")->GetNode()->GetObjData<SkeletonInstance>(Symbol()), nullptr);
}

TEST_F(SkeletonModuleTest, AgentsAttachToJointsPosedParentsFirst) {
    Agent* crab = Find("crab");
    Agent* rock = Find("rock");
    ASSERT_NE(crab, nullptr);
    ASSERT_NE(rock, nullptr);
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(crab);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(SkeletonInstance::FindOnAgent(rock), nullptr);
    // The joint lookup of agents: the joint's node, or null.
    Node* claw = crab->FindJointNode(Symbol("claw"));
    ASSERT_NE(claw, nullptr);
    EXPECT_EQ(claw, &instance->FindNode(Symbol("claw"))->mNode);
    EXPECT_EQ(crab->FindJointNode(Symbol("tail")), nullptr);
    EXPECT_EQ(rock->FindJointNode(Symbol("claw")), nullptr);

    // "Scene: Location Info" naming the joint hangs the rock from it; a name that is not a
    // joint hangs it from the agent.
    rock->SetAttachment(claw, false);
    Frame();
    EXPECT_EQ(rock->GetNode()->GetParent(), claw);
    EXPECT_EQ(rock->GetWorldPos(), claw->GetWorldPosition());
    LocationInfo location;
    location.mAttachmentAgent = "crab";
    location.mAttachmentNode = Symbol("tail");
    EXPECT_EQ(Agent::GetAttachNode(location, nullptr), crab->GetNode());

    // An instance on the rock evaluates the crab's first, fully, once per frame.
    mPebble.mEntries.AddElement()->mJointName = Symbol("Root");
    SkeletonInstance* own = SkeletonInstance::Create(rock, rock->GetNode(), mPebble);
    instance->mLastEvaluatedFrame = -1;
    instance->mbLastEvaluationFull = false;
    own->UpdateIfNeeded(true, true);
    EXPECT_EQ(instance->mLastEvaluatedFrame, EngineFrameCounters::GetFrameNumber());
    EXPECT_FALSE(instance->mbLastEvaluationFull);  // root-only below root-only
    own->UpdateIfNeeded(false, true);
    EXPECT_TRUE(instance->mbLastEvaluationFull);
}

}  // namespace skeleton_module_test
