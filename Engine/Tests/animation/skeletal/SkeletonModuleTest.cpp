#include <gtest/gtest.h>

#include "animation/Skeleton.h"
#include "meta/IntrinsicTypes.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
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

}  // namespace skeleton_module_test
