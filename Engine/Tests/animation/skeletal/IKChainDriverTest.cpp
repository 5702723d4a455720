#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/skeletal/IKChainSolve.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/values/KeyframedValue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "support/engine/ChainSkeletonSupport.h"

namespace ik_chain_driver_test {

// A chain module and solver that log what the driver asks of them.
class RecordingSolver : public IKChainSolver {
public:
    RecordingSolver(std::vector<std::string>& log, std::string name) : mLog(log), mName(std::move(name)) {}
    void SetTarget(const Transform&) override { mLog.push_back(mName + " target"); }
    void Reset() override { mLog.push_back(mName + " restart"); }
    void Solve(SkeletonInstance&) override { mLog.push_back(mName + " solve"); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

class RecordingModule : public InverseKinematicsDerived {
public:
    RecordingModule(std::vector<std::string>& log, std::string name, const Ptr<PlaybackController>& controller)
        : mLog(log), mName(std::move(name)) {
        SetChainSolver(new RecordingSolver(log, mName));
        mpController = controller;
    }
    void ComputeTarget() override {
        mLog.push_back(mName + " compute");
        InverseKinematicsDerived::ComputeTarget();
    }
    void StoreResults() override { mLog.push_back(mName + " store"); }
    void ResetWeights() override { mLog.push_back(mName + " reset weights"); }
    void OnAttach(ChoreAgentInst*) override {}

private:
    std::vector<std::string>& mLog;
    std::string mName;
};

// "reef": the crab (joints "Root" at (0, 0, 1), "arm" at (0, 0, 3), "claw" at (0, 0, 6)) and a
// rock for its claw to reach.
class IKChainDriverTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Animation_RegisterSkeletalTypes();
        Animation_InstallSkeletonModule();
        Meta_RegisterMixerCreation();
        Meta_RegisterComputedValueCreation();
        ThreadRegistry::Initialize();
        if (!ThreadScratch::HasBlock()) {
            ASSERT_TRUE(ThreadScratch::Create(1 << 20));
        }
        CachedSet("module_skeleton.prop");
        const Handle<Skeleton> crab = CacheChainSkeleton("reach.skl", {"Root", "arm", "claw"});
        Scene reef;
        reef.mName = "reef";
        AddRecord(reef, "crab", {"module_skeleton.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), crab);
        AddRecord(reef, "crab2", {"module_skeleton.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), crab);
        AddRecord(reef, "rock", {});
        WriteScene(reef, "reef.scene");
        Scene::RequestOpen(ResourceAddress(String("reef.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
    void TearDown() override {
        if (mpController != nullptr)
            mpController->Stop();
        mpController = nullptr;
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }
    // A chore playing the module cached as "reach.ik" on `agent`, its resource at full
    // contribution.
    static void AddReach(Chore& chore, const char* agent) {
        chore.mName = "reach";
        chore.AddAgent(agent);
        const int index = chore.AddResource(Symbol("reach.ik"), GetTypeDescription<InverseKinematicsAttach>(), 0);
        chore.GetAgent(0)->AddResourceIndex(index);
        if (AnimationValueInterfaceBase* curve = chore.GetResource(index)->FindControlValue(Symbol("contribution"), 0))
            static_cast<KeyframedValue<float>*>(curve)->AddSample(0.0f, 1.0f, 0);
        PropertySet& props = chore.GetResource(index)->mResourceProperties;
        props.SetKeyValue(Symbol("Target Node"), Symbol("claw"));
        props.SetKeyValue(Symbol("Chain Length"), 2);
        props.SetKeyValue(Symbol("Attach Agent"), Symbol("rock"));
    }
    Ptr<PlaybackController> mpController;
};

// An attach module of chain length 2 from "claw" turns "arm" so the claw reaches the rock; the
// solved joints take weight 1 through the module's values at the next evaluation.
TEST_F(IKChainDriverTest, TheClawReachesTheRock) {
    Agent* crab = Find("crab");
    ASSERT_NE(crab, nullptr);
    Find("rock")->GetNode()->SetWorldPosition(Vector3(0, 3, 3), true);  // 3 from "arm", above it
    Chore chore;
    auto* attach = new InverseKinematicsAttach();
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("reach.ik")), attach,
                                                                  GetTypeDescription<InverseKinematicsAttach>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    AddReach(chore, "crab");
    chore.GetResource(0)->mResourceProperties.SetKeyValue(Symbol("Attach Node"), Symbol("default"));
    mpController = new PlaybackController();
    ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, mpController.Get(), false, true, eApplyAll), nullptr);
    mpController->Play();
    Frame();
    ASSERT_NE(attach->mpChainSolver, nullptr);
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(crab);
    ASSERT_NE(instance, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        EngineFrameCounters::AdvanceFrame();
        instance->UpdateIfNeeded(false, true);
    }
    Transform solved;
    EXPECT_TRUE(instance->GetIKSkeleton()->IsJointSolved(Symbol("arm"), solved));
    EXPECT_NEAR(solved.mRot.x, -0.7071068f, 1e-4f);  // a quarter turn about x: +z to +y
    EXPECT_NEAR(solved.mRot.w, 0.7071068f, 1e-4f);
    const Vector3 claw = crab->FindJointNode(Symbol("claw"))->GetWorldPosition();
    EXPECT_NEAR(claw.x, 0.0f, 0.011f);
    EXPECT_NEAR(claw.y, 3.0f, 0.011f);
    EXPECT_NEAR(claw.z, 3.0f, 0.011f);
    // "Root" is not in the chain: it stays where it was.
    const Vector3 root = crab->FindJointNode(Symbol("Root"))->GetWorldPosition();
    EXPECT_NEAR(root.z, 1.0f, 1e-4f);
    mpController->Stop();
    mpController = nullptr;
    PlaybackController::StopAll();
}

// After each full evaluation the driver runs every chain module in the order they came: the
// target, the solve, the results; a module whose controller is not active only has its weights
// reset, and a controller whose time went back restarts the module's solver first.
TEST_F(IKChainDriverTest, ModulesRunInOrderAndRestartAfterAJumpBack) {
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(Find("crab"));
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetOrCreateIKSkeleton(), nullptr);
    std::vector<std::string> log;
    const Ptr<PlaybackController> playing(new PlaybackController());
    const Ptr<PlaybackController> idle(new PlaybackController());
    playing->SetLength(4.0f);
    playing->Play();
    RecordingModule first(log, "first", playing);
    RecordingModule second(log, "second", idle);
    RecordingModule third(log, "third", playing);
    instance->AddIKModule(&first);
    instance->AddIKModule(&second);
    instance->AddIKModule(&third);
    const auto evaluate = [&](float time) {
        log.clear();
        playing->SetTime(time);
        EngineFrameCounters::AdvanceFrame();
        instance->UpdateIfNeeded(false, true);
        return log;
    };
    const std::vector<std::string> inOrder = {"first compute",         "first solve", "first store",
                                              "second reset weights",  "third compute", "third solve",
                                              "third store"};
    EXPECT_EQ(evaluate(1.0f), inOrder);
    EXPECT_EQ(evaluate(1.5f), inOrder);
    const std::vector<std::string> restarted = {"first compute",        "first restart", "first solve",
                                                "first store",          "second reset weights", "third compute",
                                                "third restart",        "third solve",   "third store"};
    EXPECT_EQ(evaluate(0.25f), restarted);
    EXPECT_EQ(evaluate(0.5f), inOrder);
    // The modules leave with their controller.
    playing->Stop();
    idle->Stop();
    instance->RemoveIKModules(idle.Get());
    EXPECT_EQ(instance->GetIKModuleCount(), 0);
}

// One module object played on a second agent while the first still plays it binds to the
// second: the first agent's skeleton lets go of it, so no skeleton keeps a module that is no
// longer bound to it (and would be left pointing at it once the resource goes).
TEST_F(IKChainDriverTest, AModulePlayedOnASecondAgentLeavesTheFirst) {
    auto* attach = new InverseKinematicsAttach();
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("reach.ik")), attach,
                                                                  GetTypeDescription<InverseKinematicsAttach>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    SkeletonInstance* first = SkeletonInstance::FindOnAgent(Find("crab"));
    SkeletonInstance* second = SkeletonInstance::FindOnAgent(Find("crab2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Chore onFirst;
    Chore onSecond;
    AddReach(onFirst, "crab");
    AddReach(onSecond, "crab2");
    mpController = new PlaybackController();
    const Ptr<PlaybackController> later(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(&onFirst, nullptr, 5, nullptr, mpController.Get(), false, true, eApplyAll), nullptr);
    mpController->Play();
    Frame();
    EXPECT_EQ(first->GetIKModuleCount(), 1);
    const Ptr<PlaybackController> firstResource(attach->GetController());
    ASSERT_NE(firstResource, nullptr);
    ASSERT_NE(ChoreInst::Create(&onSecond, nullptr, 5, nullptr, later.Get(), false, true, eApplyAll), nullptr);
    later->Play();
    Frame();
    EXPECT_EQ(first->GetIKModuleCount(), 0);
    EXPECT_EQ(second->GetIKModuleCount(), 1);
    EXPECT_EQ(attach->GetSkeletonInstance(), second);
    // Nor does the first controller keep a stop callback into the first skeleton.
    EXPECT_EQ(firstResource->mStopCallbacks.RemoveCallbacksForObject(first), 0);
    // The first controller's end takes nothing from the second agent.
    mpController->Stop();
    Frame();
    EXPECT_EQ(second->GetIKModuleCount(), 1);
    later->Stop();
    Frame();
    EXPECT_EQ(second->GetIKModuleCount(), 0);
    EXPECT_EQ(first->GetIKModuleCount(), 0);
}

}  // namespace ik_chain_driver_test
