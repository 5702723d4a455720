#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/lookat/LookAtSwitches.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/values/interface/SingleValue.h"
#include "animation/walking/WalkAnimator.h"
#include "containers/ComputedValue.h"
#include "core/text/KeySymbols.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/SceneTestGame.h"
#include "support/engine/ChainSkeletonSupport.h"

namespace lookat_attach_test {

constexpr float kDegrees = 57.295776f;

// "harbour": the crab (joints "Root" at (0, 0, 1), "body" 2 further along z, "claw" 3 beyond
// it), the lighthouse (a skeleton of its own: "Root", "LookHere") and the camera agent "cam".
class LookAtAttachTest : public SceneTestGame {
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
        CachedSet("module_camera.prop");
        const Handle<Skeleton> crab = CacheChainSkeleton("crab.skl", {"Root", "body", "claw"});
        const Handle<Skeleton> tower = CacheChainSkeleton("tower.skl", {"Root", "LookHere"});
        Scene harbour;
        harbour.mName = "harbour";
        AddRecord(harbour, "crab", {"module_skeleton.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), crab);
        AddRecord(harbour, "lighthouse", {"module_skeleton.prop"})
            ->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), tower);
        AddRecord(harbour, "cam", {"module_camera.prop"});
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
        ASSERT_EQ(Scene::GetSceneList().size(), 1u);
        mpScene = Scene::GetSceneList().front();
        mpScene->mbActive = true;
        mpScene->mTimeScale = 1.0f;
        Find("lighthouse")->GetNode()->SetWorldPosition(Vector3(10, 0, 10), true);
        LookAt::OnAnimatedLookatsActive(false);
    }
    void TearDown() override {
        if (mpController != nullptr)
            mpController->Stop();
        mpController = nullptr;
        PlaybackController::StopAll();
        PlaybackController::ProcessPendingAll();
        mChores.clear();  // after their controllers, before the cached look-ats
        LookAt::OnAnimatedLookatsActive(false);
        FrameTimer::Get().SetFixedStep(0.0f);
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }

    // A chore "look" playing `lookAt` on the crab with the module defaults and the given
    // constraint; the look-at's instance data is answered.
    Procedural_LookAt_InstanceData* Play(Procedural_LookAt* lookAt, const char* name, bool privateNode = true) {
        if (mpController != nullptr)
            mpController->Stop();
        mpController = nullptr;
        PlaybackController::StopAll();
        mChores.emplace_back(new Chore());
        Chore& chore = *mChores.back();
        chore.mName = "look";
        chore.mLength = 1.0f;
        chore.AddAgent("crab");
        HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), lookAt,
                                                                      GetTypeDescription<Procedural_LookAt>());
        cached.GetHandleObjectInfo()->SetNonPurgable(true);
        const int index = chore.AddResource(Symbol(name), GetTypeDescription<Procedural_LookAt>(), 0);
        chore.GetAgent(0)->AddResourceIndex(index);
        mpResource = chore.GetResource(index);
        PropertySet& props = mpResource->mResourceProperties;
        Procedural_LookAt::CreateModuleProperties(props);
        props.SetKeyValue(Symbol("Target Agent"), String("lighthouse"));
        props.SetKeyValue(Symbol("Target Agent Node"), String());
        props.SetKeyValue(Symbol("Host Agent Node"), String("body"));
        props.SetKeyValue(Symbol("Use Private Node"), privateNode);
        DCArray<Procedural_LookAt::Constraint> constraints;
        *constraints.AddElement() = {60, -60, 35, -20, 0, 0};
        props.SetKeyValue(Symbol("Constraints"), constraints);
        mpController = new PlaybackController();
        mpChoreInst = ChoreInst::Create(&chore, nullptr, 5, nullptr, mpController.Get(), false, true, eApplyAll);
        if (mpChoreInst == nullptr || mpChoreInst->GetAgentInsts().empty())
            return nullptr;
        mpAgentInst = mpChoreInst->GetAgentInsts()[0];
        for (const Ptr<PlaybackController>& resource : mpAgentInst->mFollowingControllers)
            if (auto* instance = Procedural_LookAt_InstanceData::Find(resource.Get()))
                return instance;
        return nullptr;
    }

    // Runs operation 3 again for the same resource controller.
    void Reattach(Procedural_LookAt* lookAt, Procedural_LookAt_InstanceData* instance) {
        ChoreResourceContext context;
        context.mpAgentInst = mpAgentInst;
        context.mpResource = mpResource.Get();
        context.mpController = instance->mpController;
        Meta_RunOperation(eMetaOperation_AddToChoreInst, lookAt, GetTypeDescription<Procedural_LookAt>(), nullptr,
                          &context);
    }

    // One engine frame of `seconds` for the look-at (its solve and fade stamp frames).
    static void Step(float seconds) {
        FrameTimer::Get().SetFixedStep(seconds);
        FrameTimer::Get().Update();
        EngineFrameCounters::AdvanceFrame();
    }

    SkeletonInstance* Crab() { return SkeletonInstance::FindOnAgent(Find("crab")); }

    Scene* mpScene = nullptr;
    std::vector<std::unique_ptr<Chore>> mChores;
    Ptr<ChoreResource> mpResource;
    Ptr<PlaybackController> mpController;
    ChoreInst* mpChoreInst = nullptr;
    ChoreAgentInst* mpAgentInst = nullptr;
};

// Attaching inserts "body:procedural look" between "body" and "Root" (in the resource groups
// of "body"), names the value after it (kind 3), joins the crab's dependency list and walks
// the joint chain up from "body"; a second attach reuses the instance and the value, and
// renaming the host node renames it.
TEST_F(LookAtAttachTest, AttachReattachAndRename) {
    Handle<Skeleton> skeleton;
    skeleton.SetObject(ResourceAddress(Symbol("crab.skl")), GetTypeDescription<Skeleton>());
    ASSERT_NE(skeleton.GetObject(), nullptr);
    skeleton.GetObject()->mEntries[1].mResourceGroupMembership[String("head")] = 0.75f;
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "crab_look.look");
    ASSERT_NE(instance, nullptr);
    SkeletonInstance* crab = Crab();
    ASSERT_NE(crab, nullptr);
    SkeletonInstance::AdditionalNode* privateNode = crab->FindAdditionalNode(Symbol("body:procedural look"), false);
    ASSERT_NE(privateNode, nullptr);
    EXPECT_EQ(privateNode->mData.mNode.GetParent(), &crab->FindNode(Symbol("Root"))->mNode);
    EXPECT_EQ(crab->FindNode(Symbol("body"))->mNode.GetParent(), &privateNode->mData.mNode);
    EXPECT_EQ(privateNode->mData.mFlags & SklNodeData::kBlendFromAnimRot, 0);
    ASSERT_EQ(privateNode->mValues.size(), 1u);
    EXPECT_EQ(privateNode->mValues[String("head")], 0.75f);
    Procedural_LookAt_Value* value = lookAt->GetLookAtValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mName, Symbol("body:procedural look"));
    EXPECT_EQ(value->GetType(), eValueKind_LookAt);
    EXPECT_EQ(value->mFlags & (eOwnedByHolder | eBehaviour1), eBehaviour1);
    EXPECT_EQ(instance->mpHostAgent.Get(), Find("crab"));
    EXPECT_EQ(instance->mpHostSkeleton.Get(), crab);
    EXPECT_EQ(crab->GetDependencyCount(), 1);
    EXPECT_EQ(instance->mDependency.GetDependentAgent().Get(), Find("lighthouse"));
    EXPECT_EQ(instance->mJointChain, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(instance->mpAnimatedValue.Get(), nullptr);  // no axis chores

    Reattach(lookAt, instance);
    EXPECT_EQ(Procedural_LookAt_InstanceData::Find(instance->mpController), instance);
    EXPECT_EQ(lookAt->GetLookAtValue(), value);
    EXPECT_EQ(crab->GetDependencyCount(), 1);
    EXPECT_EQ(crab->GetAdditionalNodeCount(), 1);

    mpResource->mResourceProperties.SetKeyValue(Symbol("Host Agent Node"), String("claw"));
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(value->mName, Symbol("claw:procedural look"));
    // The solve never makes the renamed private node: nodes are made at attach only.
    Step(0.1f);
    Procedural_LookAt::Angles angles;
    EXPECT_TRUE(lookAt->ComputeAngles(*instance, angles));
    EXPECT_EQ(crab->FindAdditionalNode(Symbol("claw:procedural look"), false), nullptr);
    EXPECT_EQ(crab->GetAdditionalNodeCount(), 1);
    // "Use Private Node" alone renames nothing until the host node is set again.
    mpResource->mResourceProperties.SetKeyValue(Symbol("Use Private Node"), false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(value->mName, Symbol("claw:procedural look"));
    lookAt->SetHostNode("claw");
    EXPECT_EQ(value->mName, Symbol("SkeletonPose"));
    EXPECT_EQ(value->mBoneName, Symbol("claw"));
    EXPECT_EQ(value->GetType(), eValueKind_SkeletonPose);
    EXPECT_NE(value->mFlags & eHomogeneousPose, 0);

    // The instance data leaves the dependency list with its controller.
    mpController->Stop();
    mpController = nullptr;
    PlaybackController::StopAll();
    PlaybackController::ProcessPendingAll();
    EXPECT_EQ(crab->GetDependencyCount(), 0);
}

// With "Rotate Host Node" false and no axis chores nothing is handed over.
TEST_F(LookAtAttachTest, NoRotationAndNoAxisChoresMakeNoValue) {
    ASSERT_NE(Play(new Procedural_LookAt(), "turning.look"), nullptr);
    // A second look-at attached for the same resource once "Rotate Host Node" is false.
    auto* still = new Procedural_LookAt();
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("still.look")), still,
                                                                  GetTypeDescription<Procedural_LookAt>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    mpResource->mResourceProperties.SetKeyValue(Symbol("Rotate Host Node"), false);
    Ptr<PlaybackController> resourceController(new PlaybackController());
    ChoreResourceContext context;
    context.mpAgentInst = mpAgentInst;
    context.mpResource = mpResource.Get();
    context.mpController = resourceController.Get();
    EXPECT_EQ(still->AddToChoreInst(context), eMetaOp_Succeed);
    EXPECT_FALSE(still->mbRotateHostNode);
    EXPECT_EQ(still->GetLookAtValue(), nullptr);
    Procedural_LookAt_InstanceData* other = Procedural_LookAt_InstanceData::Find(resourceController.Get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->mpAnimatedValue.Get(), nullptr);
    EXPECT_EQ(still->GetInstanceCount(), 1);
    resourceController->RemoveAllObjData();
    EXPECT_EQ(still->GetInstanceCount(), 0);
    EXPECT_EQ(still->GetResourceProperties(), nullptr);  // its keys went with its last instance
}

// The solve from the private node (at "Root", (0, 0, 1)) toward the lighthouse at (10, 0, 10):
// atan(10 / 9) = 48.01 degrees, inside the window; the evaluated skeleton turns "body" and the
// claw about "Root" by that angle.
TEST_F(LookAtAttachTest, TheHostTurnsTowardTheTarget) {
    for (bool current : {false, true}) {
        SCOPED_TRACE(current);
        LookAt::OnAnimatedLookatsActive(current);
        auto* lookAt = new Procedural_LookAt();
        Procedural_LookAt_InstanceData* instance = Play(lookAt, current ? "turn_current.look" : "turn_legacy.look");
        ASSERT_NE(instance, nullptr);
        mpController->Play();
        Step(0.05f);
        Procedural_LookAt::Angles angles;
        ASSERT_TRUE(lookAt->ComputeAngles(*instance, angles));
        const float expected = std::atan2(10.0f, 9.0f) * kDegrees;
        EXPECT_NEAR(angles.mLR, expected, 1e-3f);
        EXPECT_NEAR(angles.mUD, 0.0f, 1e-4f);
        EXPECT_NEAR(angles.mLRWeight, expected / 60, 1e-4f);
        EXPECT_EQ(lookAt->mLastLRAngle, angles.mLR);
        Step(0.05f);
        Crab()->UpdateIfNeeded(false, true);
        Node* claw = Find("crab")->FindJointNode(Symbol("claw"));
        ASSERT_NE(claw, nullptr);
        const Vector3 at = claw->GetWorldPosition();
        const float turned = std::atan2(at.x, at.z - 1.0f) * kDegrees;
        EXPECT_NEAR(turned, expected, 0.05f);
        EXPECT_NEAR(std::hypot(at.x, at.z - 1.0f), 5.0f, 1e-3f);
        // The claw's local rotation stays its own: measured again, the angle does not grow.
        Step(0.05f);
        ASSERT_TRUE(lookAt->ComputeAngles(*instance, angles));
        EXPECT_NEAR(angles.mLR, expected, 1e-3f);
    }
}

// A forced constraint alone takes part in the solve: the lighthouse at about 48 degrees fits
// the wide window, but the narrow one holds the angle at its 10 degrees; -1, or an index no
// constraint has, uses them all again.
TEST_F(LookAtAttachTest, AForcedConstraintAloneLimitsTheSolve) {
    LookAt::OnAnimatedLookatsActive(true);
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "forced.look");
    ASSERT_NE(instance, nullptr);
    mpController->Play();
    DCArray<Procedural_LookAt::Constraint> constraints;
    *constraints.AddElement() = {60, -60, 35, -20, 0, 0};
    *constraints.AddElement() = {10, -10, 35, -20, 0, 0};
    lookAt->SetConstraints(constraints);
    const float wide = std::atan2(10.0f, 9.0f) * kDegrees;
    struct Case {
        int32_t mForced;
        float mLR;
    };
    for (const Case& c : {Case{1, 10.0f}, Case{-1, wide}, Case{0, wide}, Case{5, wide}}) {
        lookAt->SetForcedConstraint(c.mForced);
        Step(0.05f);
        Procedural_LookAt::Angles angles;
        ASSERT_TRUE(lookAt->ComputeAngles(*instance, angles));
        EXPECT_NEAR(angles.mLR, c.mLR, 1e-3f) << c.mForced;
    }
}

// The fade: "Look-at Active" off with a fade time of 1 s takes the weight down linearly over a
// second of scene time, advancing once a frame however many values ask; turning it back on
// mid-fade restarts a full fade-in from 0; a fade time of 0 jumps.
TEST_F(LookAtAttachTest, FadesRunOnSceneTimeOnceAFrame) {
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "fade.look");
    ASSERT_NE(instance, nullptr);
    PropertySet* keys = Find("crab")->GetAgentProperties();
    keys->SetKeyValue(kSymLookAtFadeTime, 1.0f);
    keys->SetKeyValue(kSymLookAtActive, false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_EQ(instance->mFadeTime, 1.0f);
    EXPECT_FALSE(instance->mbActive);
    for (int frame = 0; frame < 5; ++frame) {
        Step(0.1f);
        EXPECT_NEAR(instance->GetFadeWeight(), 1.0f - 0.1f * float(frame), 1e-5f) << frame;
        // A second value in the same frame reads the same weight: the fade runs once a frame.
        EXPECT_NEAR(instance->GetFadeWeight(), 1.0f - 0.1f * float(frame), 1e-5f) << frame;
    }
    // Back on mid-fade: a full fade-in from 0.
    keys->SetKeyValue(kSymLookAtActive, true);
    PropertySet::FlushPendingCallbacks();
    Step(0.1f);
    EXPECT_NEAR(instance->GetFadeWeight(), 0.0f, 1e-5f);
    Step(0.1f);
    EXPECT_NEAR(instance->GetFadeWeight(), 0.1f, 1e-5f);
    // A paused scene holds the fade.
    mpScene->mbActive = false;
    Step(0.1f);
    EXPECT_NEAR(instance->GetFadeWeight(), 0.2f, 1e-5f);
    Step(0.1f);
    EXPECT_NEAR(instance->GetFadeWeight(), 0.2f, 1e-5f);
    mpScene->mbActive = true;
    // Fade time 0: off is off at once, on is on at once.
    keys->SetKeyValue(kSymLookAtFadeTime, 0.0f);
    PropertySet::FlushPendingCallbacks();
    keys->SetKeyValue(kSymLookAtActive, false);
    PropertySet::FlushPendingCallbacks();
    EXPECT_TRUE(instance->IsFullyOff());
    keys->SetKeyValue(kSymLookAtActive, true);
    PropertySet::FlushPendingCallbacks();
    Step(0.1f);
    EXPECT_EQ(instance->GetFadeWeight(), 1.0f);
}

// The value in both modes: a failed solve writes the identity with the fade weight, fully off
// writes no contribution, pose mode without the host bone writes nothing, a host gone counts
// as fully off; with the current solve at compute stage 0 the walk animator caches the pose
// only while the controller mixes into the additive output.
TEST_F(LookAtAttachTest, ValueOutputsInEachState) {
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "value.look");
    ASSERT_NE(instance, nullptr);
    Procedural_LookAt_Value* value = lookAt->GetLookAtValue();
    ASSERT_NE(value, nullptr);
    PlaybackController* controller = instance->mpController;
    const float full = 1.0f;

    // Private mode, target missing: identity, rotation contribution = fade weight (1).
    lookAt->mTargetAgent = "nobody";
    Step(0.1f);
    ComputedValue<Transform> out;
    out.mValue = Transform(Quaternion(0, 1, 0, 0), Vector3(4, 5, 6));
    value->ComputeValue(&out, controller, 0.0f, &full);
    EXPECT_EQ(out.mValue, Transform());
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mRotationContribution, 1.0f);
    // "Use Private Node" turned off alone leaves the value bound as the node's Transform: it
    // still writes a Transform record.
    lookAt->mbUsePrivateNode = false;
    out.mRotationContribution = 0.0f;
    value->ComputeValue(&out, controller, 0.0f, &full);
    EXPECT_EQ(out.mRotationContribution, 1.0f);
    lookAt->mbUsePrivateNode = true;
    // "cam" needs an active camera; "Cam" is an ordinary agent name (names ignore case).
    lookAt->mTargetAgent = "cam";
    EXPECT_EQ(lookAt->FindTargetAgent(*instance), nullptr);
    Procedural_LookAt::Angles angles;
    Step(0.1f);
    EXPECT_FALSE(lookAt->ComputeAngles(*instance, angles));
    lookAt->mTargetAgent = "Cam";
    EXPECT_EQ(lookAt->FindTargetAgent(*instance), Find("cam"));
    Camera* camera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
    ASSERT_NE(camera, nullptr);
    mpScene->PushCamera(camera);
    lookAt->mTargetAgent = "cam";
    EXPECT_EQ(lookAt->FindTargetAgent(*instance), Find("cam"));
    mpScene->PopCamera(camera);

    // Fully off: no contribution.
    instance->mFadeTime = 0.0f;
    instance->SetActive(false);
    out.mRotationContribution = 0.5f;
    value->ComputeValue(&out, controller, 0.0f, &full);
    EXPECT_EQ(out.mRotationContribution, 0.0f);
    instance->SetActive(true);

    // Pose mode on a skeleton without the host bone: nothing written, coverage 0.
    lookAt->mbUsePrivateNode = false;
    lookAt->SetHostNode("tail");
    Skeleton shape;
    shape.mEntries.AddElement()->mJointName = Symbol("Root");
    float data[28] = {};
    float contributions[4] = {1, 1, 1, 1};
    SkeletonPoseBuffer pose;
    pose.mpSkeleton = &shape;
    pose.mBoneSlotCount = 4;
    pose.mValue.mpData = data;
    pose.mpBoneContributions = contributions;
    pose.mCoverage = ePoseCoverage_Full;
    value->ComputeValue(&pose, controller, 0.0f, kFullContributionScale);
    EXPECT_EQ(pose.mCoverage, ePoseCoverage_None);
    EXPECT_EQ(contributions[0], 1.0f);
    // With the bone: the identity (failed solve) at full weight, coverage partial.
    lookAt->SetHostNode("Root");
    lookAt->mTargetAgent = "nobody";
    data[24] = 0.5f;  // rotation w of joint 0
    Step(0.1f);
    value->ComputeValue(&pose, controller, 0.0f, kFullContributionScale);
    EXPECT_EQ(pose.mCoverage, ePoseCoverage_Partial);
    EXPECT_EQ(pose.GetBone(0), Transform());
    EXPECT_EQ(contributions[0], 1.0f);

    // The walk animator cache step.
    auto* walker = Find("crab")->GetNode()->AddObjData(new WalkAnimator(), Symbol());
    LookAt::OnAnimatedLookatsActive(true);
    lookAt->mLookAtComputeStage.mVal = Procedural_LookAt::eIdleLookAt;
    controller->mFlags.Set(ePlaybackAdditiveOutput);
    value->ComputeValue(&pose, controller, 0.0f, kFullContributionScale);
    EXPECT_NE(walker->GetCachedPose(), nullptr);
    controller->mFlags.Clear(ePlaybackAdditiveOutput);
    value->ComputeValue(&pose, controller, 0.0f, kFullContributionScale);
    EXPECT_EQ(walker->GetCachedPose(), nullptr);
    Find("crab")->GetNode()->RemoveObjData<WalkAnimator>(Symbol());

    // A host gone while bound: fully off.
    instance->mpHostAgent = nullptr;
    contributions[0] = 1.0f;
    value->ComputeValue(&pose, controller, 0.0f, kFullContributionScale);
    EXPECT_EQ(pose.mCoverage, ePoseCoverage_None);
}

// The rest chain is composed from the records walked now, however long the chain built at
// attach: "body" in the world is "Root" (0, 0, 1) plus its offset 2 along z.
TEST_F(LookAtAttachTest, RestChainFollowsTheSkeletonOfToday) {
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "chain.look");
    ASSERT_NE(instance, nullptr);
    Crab()->UpdateIfNeeded(false, true);
    for (size_t length : {size_t(2), size_t(0), size_t(1)}) {
        instance->mJointChain.resize(length, 0);
        Transform world;
        ASSERT_TRUE(lookAt->ComposeRestChain(*instance, world));
        EXPECT_NEAR(world.mTrans.z, 3.0f, 1e-5f) << length;
        EXPECT_NEAR(world.mTrans.x, 0.0f, 1e-5f) << length;
    }
}

// A skeleton is evaluated after the skeletons of the agents its dependencies name.
TEST_F(LookAtAttachTest, TheTargetSkeletonIsEvaluatedFirst) {
    auto* lookAt = new Procedural_LookAt();
    ASSERT_NE(Play(lookAt, "first.look"), nullptr);
    SkeletonInstance* tower = SkeletonInstance::FindOnAgent(Find("lighthouse"));
    ASSERT_NE(tower, nullptr);
    EngineFrameCounters::AdvanceFrame();
    Crab()->UpdateIfNeeded(false, true);
    EXPECT_EQ(tower->mLastEvaluatedFrame, EngineFrameCounters::GetFrameNumber());
}

// The module defaults, and a copy of a look-at that owns no value.
TEST_F(LookAtAttachTest, ModuleDefaultsAndCopies) {
    PropertySet set;
    Procedural_LookAt::CreateModuleProperties(set);
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("Target Agent")), String());
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("Target Agent Node")), String("LookHere"));
    EXPECT_EQ(*set.GetKeyValue<Vector3>(Symbol("Target Agent Node Offset")), Vector3());
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("Use Private Node")));
    EXPECT_TRUE(*set.GetKeyValue<bool>(Symbol("Rotate Host Node")));
    EXPECT_EQ(*set.GetKeyValue<float>(Symbol("Maximum Per Second Angle Increment")), 300.0f);
    EXPECT_NE(set.GetKeyValue<AnimOrChore>(Symbol("X Axis Chore")), nullptr);
    EXPECT_NE(set.GetKeyValue<AnimOrChore>(Symbol("Y Axis Chore")), nullptr);
    EXPECT_EQ(set.GetKeyValue<Procedural_LookAt::EnumLookAtComputeStage>(Symbol("Compute Stage"))->mVal, 1);
    EXPECT_EQ(*set.GetKeyValue<String>(Symbol("Host Agent Node")), String());
    const auto* constraints = set.GetKeyValue<DCArray<Procedural_LookAt::Constraint>>(Symbol("Constraints"));
    ASSERT_NE(constraints, nullptr);
    ASSERT_EQ(constraints->GetSize(), 1);
    const Procedural_LookAt::Constraint& c = (*constraints)[0];
    EXPECT_EQ(c.mMaxLeftRight, 30.0f);
    EXPECT_EQ(c.mMinLeftRight, -30.0f);
    EXPECT_EQ(c.mMaxUp, 35.0f);
    EXPECT_EQ(c.mMinUp, -20.0f);
    EXPECT_EQ(c.mLeftRightFixedOffsset, 0.0f);
    EXPECT_EQ(c.mUpDownFixedOffsset, 0.0f);
    EXPECT_EQ(set.GetNumKeys(false), 11);

    auto* lookAt = new Procedural_LookAt();
    ASSERT_NE(Play(lookAt, "copied.look"), nullptr);
    ASSERT_NE(lookAt->GetLookAtValue(), nullptr);
    {
        Procedural_LookAt copy(*lookAt);
        EXPECT_EQ(copy.GetLookAtValue(), nullptr);
        EXPECT_EQ(copy.mHostNode, String("body"));
        EXPECT_EQ(copy.mConstraints.GetSize(), 1);
    }  // the copy's destruction leaves the source's value alone
    EXPECT_NE(lookAt->GetLookAtValue(), nullptr);
    float length = 0.0f;
    EXPECT_EQ(Meta_RunOperation(eMetaOperation_GetLength, lookAt, GetTypeDescription<Procedural_LookAt>(), nullptr,
                                &length),
              eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
}

// The axis chores: an animation on the X axis plays under a child controller of the look-at's,
// whose time follows the left-right weight: half its length while fully off or straight ahead,
// all of it at the window's right edge.
// A cached two-second animation holding the crab's "body" joint at (0, 1, 0).
HandleBase CacheSway() {
    auto* sway = new Animation();
    sway->mLength = 2.0f;
    auto* body = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 1, 0)));
    body->mName = Symbol("body");
    body->mFlags |= eHomogeneousPose;
    body->SetType(eValueKind_LookAt);
    sway->mValues.AddElement(Ptr<AnimationValueInterfaceBase>(body));
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("sway.anm")), sway,
                                                                  GetTypeDescription<Animation>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    return cached;
}

TEST_F(LookAtAttachTest, AxisChoresFollowTheWeights) {
    const HandleBase cached = CacheSway();
    auto* lookAt = new Procedural_LookAt();
    lookAt->mbRotateHostNode = false;
    lookAt->mhXAxisChore.SetAnimation(cached);
    // Play writes the module defaults; the axis chore and "Rotate Host Node" come after.
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "sway.look");
    ASSERT_NE(instance, nullptr);
    AnimOrChore axis;
    axis.SetAnimation(cached);
    mpResource->mResourceProperties.SetKeyValue(Symbol("X Axis Chore"), axis);
    mpResource->mResourceProperties.SetKeyValue(Symbol("Rotate Host Node"), false);
    Reattach(lookAt, instance);
    Procedural_AnimatedLookAt_Value* animated = instance->mpAnimatedValue.Get();
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->mName, Symbol("SkeletonPose"));
    EXPECT_EQ(animated->GetType(), eValueKind_SkeletonPose);
    PlaybackController* x = animated->GetAxisController(Procedural_AnimatedLookAt_Value::eAxisX);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(animated->GetAxisController(Procedural_AnimatedLookAt_Value::eAxisY), nullptr);
    EXPECT_EQ(x->GetLength(), 2.0f);
    EXPECT_EQ(x->GetParent().Get(), instance->mpController);

    ScratchMark mark;
    SkeletonPoseBuffer pose;
    pose.Init(Crab()->GetSkeleton());
    ASSERT_TRUE(pose.AllocateValues(mark));
    struct Case {
        const char* mWhat;
        Vector3 mTarget;
        bool mbActive;
        float mTime;
    };
    const Case cases[] = {
        {"beside: the window's edge", Vector3(10, 0, 1), true, 2.0f},
        {"straight ahead", Vector3(0, 0, 10), true, 1.0f},
        {"on the left", Vector3(-10, 0, 1), true, 0.0f},
        {"fully off", Vector3(10, 0, 1), false, 1.0f},
    };
    instance->mFadeTime = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        Find("lighthouse")->GetNode()->SetWorldPosition(c.mTarget, true);
        instance->SetActive(c.mbActive);
        Step(0.1f);
        pose.Reset(false);
        animated->ComputeValue(&pose, instance->mpController, 0.0f, kFullContributionScale);
        EXPECT_NEAR(x->GetTime(), c.mTime, 1e-4f);
    }
    // A failed solve leaves the axis where it was.
    instance->SetActive(true);
    lookAt->mTargetAgent = "nobody";
    Step(0.1f);
    animated->ComputeValue(&pose, instance->mpController, 0.0f, kFullContributionScale);
    EXPECT_NEAR(x->GetTime(), 1.0f, 1e-4f);
}

// An axis chore plays through the chore agent that maps to the host ("default" here): its
// animation poses the host's joint, at the time the weights give, and the chore step that
// syncs the axis chore from its controller each frame keeps that time.
TEST_F(LookAtAttachTest, AnAxisChorePlaysItsDefaultAgentAtTheWeightsTime) {
    CacheSway();
    auto* nod = new Chore();  // the cache's
    nod->mName = "nod";
    nod->mLength = 2.0f;
    nod->AddAgent("default");
    const int index = nod->AddResource(Symbol("sway.anm"), GetTypeDescription<Animation>(), 0);
    nod->GetAgent(0)->AddResourceIndex(index);
    nod->GetResource(index)->mControlAnimation.ClearValues();  // no time or contribution curve
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("nod.chore")), nod,
                                                                  GetTypeDescription<Chore>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    auto* lookAt = new Procedural_LookAt();
    Procedural_LookAt_InstanceData* instance = Play(lookAt, "nod.look");
    ASSERT_NE(instance, nullptr);
    AnimOrChore axis;
    axis.SetChore(cached);
    mpResource->mResourceProperties.SetKeyValue(Symbol("X Axis Chore"), axis);
    Reattach(lookAt, instance);
    mpController->Play();
    PlaybackController::ProcessPendingAll();
    Procedural_AnimatedLookAt_Value* animated = instance->mpAnimatedValue.Get();
    ASSERT_NE(animated, nullptr);
    ChoreAgentInst* played = animated->mpXChoreAgentInst;
    ASSERT_NE(played, nullptr);
    ASSERT_EQ(played->mFollowingControllers.size(), 1u);
    PlaybackController* resource = played->mFollowingControllers[0].Get();

    ScratchMark mark;
    SkeletonPoseBuffer pose;
    pose.Init(Crab()->GetSkeleton());
    ASSERT_TRUE(pose.AllocateValues(mark));
    instance->mFadeTime = 0.0f;
    const std::pair<Vector3, float> cases[] = {{Vector3(10, 0, 1), 2.0f}, {Vector3(0, 0, 10), 1.0f},
                                               {Vector3(-10, 0, 1), 0.0f}};
    for (const auto& [target, time] : cases) {
        SCOPED_TRACE(time);
        Find("lighthouse")->GetNode()->SetWorldPosition(target, true);
        Step(0.1f);
        pose.Reset(false);
        animated->ComputeValue(&pose, instance->mpController, 0.0f, kFullContributionScale);
        EXPECT_NEAR(resource->GetTime(), time, 1e-4f);
        EXPECT_EQ(pose.mCoverage, ePoseCoverage_Partial);
        EXPECT_FLOAT_EQ(pose.mpBoneContributions[1], 1.0f);
        EXPECT_NEAR(pose.GetBone(1).mTrans.y, 1.0f, 1e-5f);
        ChoreInst::UpdateAll();
        EXPECT_NEAR(resource->GetTime(), time, 1e-4f);
    }
}

// The eyes take their host and value names at attach and turn toward the bottom scene's
// active camera from the second value's joint, held at 40 degrees to the side; without a
// camera the rotation is the identity.
TEST_F(LookAtAttachTest, EyesFollowTheCamera) {
    GetTypeDescription<ProceduralEyes>();
    auto* eyes = new ProceduralEyes();
    mChores.emplace_back(new Chore());
    Chore& chore = *mChores.back();
    chore.mName = "eyes";
    chore.mLength = 1.0f;
    chore.AddAgent("crab");
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("crab.eyes")), eyes,
                                                                  GetTypeDescription<ProceduralEyes>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    const int index = chore.AddResource(Symbol("crab.eyes"), GetTypeDescription<ProceduralEyes>(), 0);
    chore.GetAgent(0)->AddResourceIndex(index);
    PropertySet& props = chore.GetResource(index)->mResourceProperties;
    props.SetKeyValue(Symbol(ProceduralEyes::kLeftNodeKey), String("claw"));
    props.SetKeyValue(Symbol(ProceduralEyes::kRightNodeKey), String("body"));
    props.SetKeyValue(Symbol(ProceduralEyes::kHeadNodeKey), String("Root"));
    mpController = new PlaybackController();
    ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, mpController.Get(), false, true, eApplyAll), nullptr);
    EXPECT_EQ(eyes->mpHost.Get(), Find("crab"));
    EXPECT_EQ(eyes->mEyeValues[0]->mName, Symbol("claw"));
    EXPECT_EQ(eyes->mEyeValues[1]->mName, Symbol("body"));
    EXPECT_EQ(eyes->mEyeValues[2]->mName, Symbol("Root"));
    EXPECT_EQ(eyes->mEyeValues[2]->mFixedWeight, 0.1f);
    float length = 0.0f;
    Meta_RunOperation(eMetaOperation_GetLength, eyes, GetTypeDescription<ProceduralEyes>(), nullptr, &length);
    EXPECT_EQ(length, 1.0f);

    EXPECT_EQ(eyes->ComputeEyeRotation(), Quaternion());  // no active camera
    Camera* camera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
    ASSERT_NE(camera, nullptr);
    mpScene->PushCamera(camera);
    Find("cam")->GetNode()->SetWorldPosition(Vector3(10, 0, 3), true);  // beside "body" at (0, 0, 3)
    Quaternion expected;
    expected.SetEuler(0.0f, 0.6981317f, 0.0f);
    const Quaternion q = eyes->ComputeEyeRotation();
    EXPECT_NEAR(q.y, expected.y, 1e-5f);
    EXPECT_NEAR(q.w, expected.w, 1e-5f);
    // A value turns its joint and keeps the joint where it is animated: the pose entry the value
    // makes weighs the joint's whole transform.
    SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(Find("crab"));
    ASSERT_NE(skeleton, nullptr);
    SklNodeData* claw = skeleton->FindNode(Symbol("claw"));
    ASSERT_NE(claw, nullptr);
    ASSERT_GT(claw->mAnimPos.Length(), 0.5f);
    ComputedValue<Transform> turned;
    const float full = 1.0f;
    eyes->mEyeValues[0]->ComputeValue(&turned, mpController.Get(), 0.0f, &full);
    EXPECT_EQ(turned.mValue.mTrans, claw->mAnimPos);
    EXPECT_NEAR(turned.mValue.mRot.y, expected.y, 1e-5f);
    EXPECT_EQ(turned.mContribution, 0.0f);
    EXPECT_EQ(turned.mRotationContribution, 1.0f);
    eyes->mEyeValues[1]->mName = Symbol("tail");  // no such joint
    EXPECT_EQ(eyes->ComputeEyeRotation(), Quaternion());
    mpScene->PopCamera(camera);
}

// The head takes a fixed share of the eyes' turn however often the skeleton is posed: a crab
// posed every frame (seen by a view, or drawn into a light's shadow map) holds the same turn
// as one posed only when a script asks; stopped, the head keeps it.
TEST_F(LookAtAttachTest, TheHeadsShareHoldsHoweverOftenTheSkeletonIsPosed) {
    GetTypeDescription<ProceduralEyes>();
    auto* eyes = new ProceduralEyes();
    mChores.emplace_back(new Chore());
    Chore& chore = *mChores.back();
    chore.mName = "eyes_share";
    chore.mLength = 1.0f;
    chore.AddAgent("crab");
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("share.eyes")), eyes,
                                                                  GetTypeDescription<ProceduralEyes>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    const int index = chore.AddResource(Symbol("share.eyes"), GetTypeDescription<ProceduralEyes>(), 0);
    chore.GetAgent(0)->AddResourceIndex(index);
    PropertySet& props = chore.GetResource(index)->mResourceProperties;
    props.SetKeyValue(Symbol(ProceduralEyes::kLeftNodeKey), String("claw"));
    props.SetKeyValue(Symbol(ProceduralEyes::kRightNodeKey), String("claw"));
    props.SetKeyValue(Symbol(ProceduralEyes::kHeadNodeKey), String("body"));
    Camera* camera = Find("cam")->GetNode()->GetObjData<Camera>(Symbol());
    ASSERT_NE(camera, nullptr);
    mpScene->PushCamera(camera);
    Find("cam")->GetNode()->SetWorldPosition(Vector3(20, 0, 6), true);  // far off the claw's side
    mpController = new PlaybackController();
    ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, mpController.Get(), false, true, eApplyAll), nullptr);
    mpController->Play();
    SklNodeData* body = Crab()->FindNode(Symbol("body"));
    ASSERT_NE(body, nullptr);
    auto turn = [body] { return 2.0f * std::atan2(body->mAnimRot.y, body->mAnimRot.w) * kDegrees; };
    // A tenth of the way to the eyes' 40 degrees (a normalised blend: a little under 4).
    const float share = 3.94f;
    for (int pose = 1; pose <= 4; ++pose) {
        Step(0.05f);
        Crab()->UpdateIfNeeded(false, true);
        EXPECT_NEAR(turn(), share, 0.05f) << "pose " << pose;
    }
    mpController->Stop();
    PlaybackController::ProcessPendingAll();
    Step(0.05f);
    Crab()->UpdateIfNeeded(false, true);
    EXPECT_NEAR(turn(), share, 0.05f);
    mpScene->PopCamera(camera);
}


}  // namespace lookat_attach_test
