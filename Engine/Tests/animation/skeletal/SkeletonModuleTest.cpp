#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/Skeleton.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/skeletal/AnimationConstraint.h"
#include "animation/skeletal/AnimationConstraintParameters.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "containers/ComputedValue.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "core/text/KeySymbols.h"
#include "animation/values/interface/SingleValue.h"
#include "core/time/EngineFrameCounters.h"
#include "core/threads/ThreadScratch.h"
#include "core/threads/ThreadRegistry.h"
#include "scene/world/LocationInfo.h"
#include "scene/SceneTestGame.h"
#include "support/engine/ChainSkeletonSupport.h"

namespace skeleton_module_test {

// Agents inheriting "module_skeleton.prop" get an instance of their "Skeleton File" with the
// agent's skeleton keys.
class SkeletonModuleTest : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Animation_RegisterSkeletalTypes();
        Animation_InstallSkeletonModule();
        Meta_RegisterMixerCreation();
        Meta_RegisterComputedValueCreation();
        ThreadRegistry::Initialize();
        if (!ThreadScratch::HasBlock()) {
            ASSERT_TRUE(ThreadScratch::Create(1 << 20));  // poses are mixed in scratch
        }
        CachedSet("module_skeleton.prop");
        AnimationConstraintParameters::CreateModuleProps(CachedSet(AnimationConstraintParameters::kModuleFile));
        const Handle<Skeleton> file = CacheChainSkeleton("crab.skl", {"Root", "claw"});
        const Handle<Skeleton> spine = CacheChainSkeleton("gull.skl", {"Root", "Spine 1", "Spine 2"});
        Scene beach;
        beach.mName = "beach";
        Scene::AgentInfo* crab = AddRecord(beach, "crab", {"module_skeleton.prop", "module_animation_constraints.prop"});
        crab->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), file);
        crab->mAgentSceneProps.SetKeyValue(Symbol("Skeleton Arm Width"), 0.5f);
        AddRecord(beach, "rock", {});
        Scene::AgentInfo* gull = AddRecord(beach, "gull", {"module_skeleton.prop", "module_animation_constraints.prop"});
        gull->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), spine);
        WriteScene(beach, "beach.scene");
        Scene::RequestOpen(ResourceAddress(String("beach.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
    }
    void TearDown() override {
        SceneTestGame::TearDown();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
        AgentModuleAttach::SetRoutine("module_animation_constraints.prop", 0, nullptr);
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
    // Locations on a joint: its node and the world transform through it; the setters keep
    // the other half of the transform.
    LocationInfo onClaw;
    onClaw.mAttachmentAgent = "crab";
    onClaw.mAttachmentNode = Symbol("claw");
    onClaw.SetInitialLocalPosition(Vector3(0, 1, 0));
    EXPECT_EQ(onClaw.GetAttachedNode().Get(), claw);
    EXPECT_EQ(onClaw.GetWorldTransform().mTrans, claw->GetWorldPosition() + Vector3(0, 1, 0));
    const Quaternion turned(0, 0.6f, 0, 0.8f);
    onClaw.SetInitialLocalRotation(turned);
    EXPECT_EQ(onClaw.mInitialLocalTransform.mTrans, Vector3(0, 1, 0));
    onClaw.SetInitialLocalPosition(Vector3(2, 0, 0));
    EXPECT_EQ(onClaw.mInitialLocalTransform.mRot, turned);
    LocationInfo alone;
    alone.SetInitialLocalTransform(Transform(turned, Vector3(1, 2, 3)));
    EXPECT_EQ(alone.GetWorldTransform(), alone.mInitialLocalTransform);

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

TEST_F(SkeletonModuleTest, AnAgentFindsItsOwnJointBeforeThoseOfAgentsHungOnIt) {
    // The gull hangs on the crab: the walk from the crab's node meets the gull's joints (the
    // newest child first) ahead of the crab's own; the crab's own "Root" is found all the same.
    Agent* crab = Find("crab");
    Agent* gull = Find("gull");
    ASSERT_NE(crab, nullptr);
    ASSERT_NE(gull, nullptr);
    gull->SetAttachment(crab->GetNode(), false);
    Frame();
    ASSERT_EQ(gull->GetNode()->GetParent(), crab->GetNode());
    EXPECT_EQ(crab->FindNode(Symbol("Root")).Get(), &SkeletonInstance::FindOnAgent(crab)->FindNode(Symbol("Root"))->mNode);
    // A name the crab's skeleton lacks: the tree walk, which finds the gull's joint.
    EXPECT_EQ(crab->FindNode(Symbol("Spine 1")).Get(),
              &SkeletonInstance::FindOnAgent(gull)->FindNode(Symbol("Spine 1"))->mNode);
    EXPECT_EQ(crab->FindNode(Symbol("tail")).Get(), nullptr);
}

TEST_F(SkeletonModuleTest, RootValuesAndSharedSkeletons) {
    Agent* crab = Find("crab");
    Agent* rock = Find("rock");
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(crab);
    ASSERT_NE(instance, nullptr);
    // A kind 9 value drives the root joint alone, in root-only evaluations.
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->Play();
    auto* root = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 7)));
    root->mName = Symbol("Root");
    root->mFlags |= eHomogeneousPose | eOwnedByHolder;
    root->SetType(eValueKind_RootClone);
    Ptr<AnimationValueInterfaceBase> handed(root);
    ASSERT_TRUE(instance->ApplyValue(controller.Get(), handed, HandleBase()));
    ASSERT_NE(instance->mpRootPoseMixer, nullptr);
    instance->UpdateIfNeeded(true, true);
    EXPECT_EQ(instance->FindNode(Symbol("Root"))->mNode.GetLocalTransform().mTrans, Vector3(0, 0, 7));

    // An instance sharing the crab's skeleton copies its joints instead of evaluating.
    Handle<Skeleton> file;
    file.SetObject(ResourceAddress(Symbol("crab.skl")), GetTypeDescription<Skeleton>());
    SkeletonInstance* copy = SkeletonInstance::Create(rock, rock->GetNode(), *file.GetObject());
    EXPECT_EQ(copy->GetSharedInstance(), nullptr);
    copy->SetShareSkeletonAgent("crab");
    EXPECT_EQ(copy->GetSharedInstance(), instance);
    instance->FindNode(Symbol("claw"))->mNode.SetLocalTransform(Transform(Quaternion(), Vector3(1, 2, 3)));
    copy->UpdateIfNeeded(false, true);
    EXPECT_EQ(copy->FindNode(Symbol("claw"))->mNode.GetLocalTransform().mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(copy->FindNode(Symbol("Root"))->mNode.GetLocalTransform().mTrans, Vector3(0, 0, 7));
    copy->SetShareSkeletonAgent("nobody");
    EXPECT_EQ(copy->GetSharedInstance(), nullptr);
    instance->RemoveControllerValues(controller.Get());
    EXPECT_EQ(instance->mpRootPoseMixer->mActiveValues.mpHead, nullptr);
    EXPECT_EQ(instance->mpRootPoseMixer->mInactiveValues.mpHead, nullptr);
    controller->Stop();
}

// The main road: a chore whose resource keys the claw joint, played on the crab, poses the
// claw through the chore agent instance, the animation manager and the skeleton instance.
TEST_F(SkeletonModuleTest, ChoresPoseJointsThroughTheAnimationManager) {
    Agent* crab = Find("crab");
    ASSERT_NE(crab, nullptr);
    Chore chore;
    chore.mName = "pinch";
    chore.mLength = 2.0f;
    chore.AddAgent("crab");
    const int index = chore.AddResource(Symbol("pinch"), nullptr, eAddResource_AgentResource);
    Ptr<ChoreResource> resource = chore.GetResource(index);
    auto* claw = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 4, 0)));
    claw->mName = Symbol("claw");
    claw->mFlags |= eHomogeneousPose;
    claw->SetType(eValueKind_LookAt);
    resource->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(claw));
    chore.GetAgent(0)->AddResourceIndex(index);

    const Vector3 before = crab->GetNode()->GetWorldPosition() + Vector3(0, 0, 3);
    EXPECT_EQ(crab->FindJointNode(Symbol("claw"))->GetWorldPosition(), before);
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    controller->Play();
    Frame();
    EngineFrameCounters::AdvanceFrame();  // a new engine frame: the joint is posed again
    // The root stays at its rest place (0, 0, 1); the claw takes the keyed (0, 4, 0) below it,
    // scaled by its bone length (2) as homogeneous pose data is.
    const Vector3 posed = crab->GetNode()->GetWorldPosition() + Vector3(0, 8, 1);
    Node* node = crab->FindJointNode(Symbol("claw"));
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(node->GetWorldPosition().y, posed.y, 1e-4f);
    EXPECT_NEAR(node->GetWorldPosition().z, posed.z, 1e-4f);
    // The controller (and the chore instance it owns) goes before the chore.
    controller->Stop();
    controller = nullptr;
    PlaybackController::StopAll();
}

// Resource groups weigh a chore's skeleton values by the bones' group memberships.
TEST_F(SkeletonModuleTest, ResourceGroupsWeighPosesPerBone) {
    Handle<Skeleton> file;
    file.SetObject(ResourceAddress(Symbol("crab.skl")), GetTypeDescription<Skeleton>());
    Skeleton& skeleton = *file.GetObject();
    skeleton.mEntries[1].mResourceGroupMembership["arm"] = 1.0f;  // the claw
    skeleton.mEntries[0].mResourceGroupMembership["body"] = 1.0f;
    skeleton.mEntries[1].mResourceGroupMembership["body"] = 1.0f;
    struct Case {
        const char* group;
        bool taken;
        bool weighted;  // per-bone weights rather than the full table
    };
    for (const Case& c : {Case{"arm", true, true}, Case{"legs", false, false}, Case{"body", true, false}}) {
        SCOPED_TRACE(c.group);
        Chore chore;
        chore.mName = "wave";
        chore.AddAgent("crab");
        const int index = chore.AddResource(Symbol("wave"), nullptr, eAddResource_AgentResource);
        Ptr<ChoreResource> resource = chore.GetResource(index);
        resource->mResourceGroupInclude[c.group] = 1.0f;
        auto* claw = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 4, 0)));
        claw->mName = Symbol("claw");
        claw->mFlags |= eHomogeneousPose;
        claw->SetType(eValueKind_LookAt);
        resource->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(claw));
        chore.GetAgent(0)->AddResourceIndex(index);
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(&chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        Animation& collected = instance->GetAgentInsts()[0]->GetAnimation();
        ASSERT_EQ(collected.mValues.GetSize(), c.taken ? 1 : 0);
        if (c.taken) {
            AnimationMixerBase* mixer = collected.mValues[0]->QueryMixer();
            AnimationMixerValueInfo* entry = mixer->mInactiveValues.mpHead != nullptr ? mixer->mInactiveValues.mpHead
                                                                                       : mixer->mActiveValues.mpHead;
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->mpContributionScale != kFullContributionScale, c.weighted);
            if (c.weighted) {
                EXPECT_EQ(entry->mpContributionScale[0], 0.0f);  // Root
                EXPECT_EQ(entry->mpContributionScale[1], 1.0f);  // claw
            }
        }
        controller->Stop();
        controller = nullptr;
        PlaybackController::StopAll();
    }
}

// A single-node value named after a node that is no joint (an additional node of the
// instance) is weighed by that node's own group memberships; a name that is neither is refused.
TEST_F(SkeletonModuleTest, ResourceGroupsWeighAdditionalNodesByTheirMemberships) {
    SkeletonInstance* skeleton = SkeletonInstance::FindOnAgent(Find("crab"));
    ASSERT_NE(skeleton, nullptr);
    SkeletonInstance::AdditionalNode* prop = skeleton->FindAdditionalNode(Symbol("prop"), true);
    ASSERT_NE(prop, nullptr);
    prop->mValues["arm"] = 1.0f;
    struct Case {
        const char* value;
        const char* group;
        float weight;  // 0: refused
    };
    for (const Case& c : {Case{"prop", "arm", 0.5f}, Case{"prop", "legs", 0.0f}, Case{"tail", "arm", 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.group);
        Chore chore;
        chore.mName = "hold";
        chore.AddAgent("crab");
        const int index = chore.AddResource(Symbol("hold"), nullptr, eAddResource_AgentResource);
        Ptr<ChoreResource> resource = chore.GetResource(index);
        resource->mResourceGroupInclude[c.group] = 0.5f;
        auto* value = new SingleValue<Transform>(Transform());
        value->mName = Symbol(c.value);
        value->SetType(eValueKind_RootClone);  // a single-node value offered as it is
        resource->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
        chore.GetAgent(0)->AddResourceIndex(index);
        Ptr<PlaybackController> controller(new PlaybackController());
        ChoreInst* instance = ChoreInst::Create(&chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll);
        ASSERT_NE(instance, nullptr);
        Animation& collected = instance->GetAgentInsts()[0]->GetAnimation();
        ASSERT_EQ(collected.mValues.GetSize(), c.weight > 0.0f ? 1 : 0);
        if (c.weight > 0.0f) {
            AnimationMixerBase* mixer = collected.mValues[0]->QueryMixer();
            AnimationMixerValueInfo* entry = mixer->mInactiveValues.mpHead != nullptr ? mixer->mInactiveValues.mpHead
                                                                                       : mixer->mActiveValues.mpHead;
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->mpContributionScale[0], c.weight);
        }
        controller->Stop();
        controller = nullptr;
        PlaybackController::StopAll();
    }
}

// Agents inheriting "module_animation_constraints.prop" get the module: their skeleton
// instance's particle IK skeleton is bound to it, and " Use Animation Constraints " switches
// the instance's solve.
TEST_F(SkeletonModuleTest, TheConstraintsModuleBindsTheIKSkeletonAndSwitchesItsSolve) {
    Agent* crab = Find("crab");
    ASSERT_NE(crab, nullptr);
    auto* module = crab->GetNode()->GetObjData<AnimationConstraintParameters>(Symbol());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->mpAgent.Get(), crab);
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(crab);
    ASSERT_NE(instance, nullptr);
    auto* ik = dynamic_cast<ParticleIKSkeleton*>(instance->GetIKSkeleton());
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->GetInstance(), instance);
    EXPECT_EQ(instance->FindNodeRecord(Symbol("claw"))->mpIKJoint, ik->GetJoint(1));
    EXPECT_FALSE(instance->mbUseAnimationConstraints);
    crab->GetAgentProperties()->SetKeyValue(kSymUseAnimationConstraints, true);
    Frame();
    EXPECT_TRUE(module->mbUseAnimationConstraints);
    EXPECT_TRUE(instance->mbUseAnimationConstraints);
    EXPECT_EQ(Find("rock")->GetNode()->GetObjData<AnimationConstraintParameters>(Symbol()), nullptr);
}

// The default joint keys: " Use Animation Constraints " off, a key per default joint with its
// inverse masses and bend limits.
TEST_F(SkeletonModuleTest, TheConstraintsModuleDefaultsHoldAKeyPerDefaultJoint) {
    PropertySet set;
    AnimationConstraintParameters::CreateModuleProps(set);
    const bool* use = set.GetKeyValue<bool>(kSymUseAnimationConstraints, false);
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(*use);
    struct Ball {
        const char* name;
        float node, parent, bend;
    };
    for (const Ball& c : {Ball{"Head", 0, 1, 36}, Ball{"Spine 1", 1, 0, 36}, Ball{"Pelvis", 1, 0, 36},
                          Ball{"Shoulder L", 1, 0, 90}, Ball{"Arm R", 1, 1, 90}, Ball{"Wrist L", 0, 1, 30},
                          Ball{"Leg R", 1, 0, 90}, Ball{"Ankle R", 0, 1, 30}}) {
        SCOPED_TRACE(c.name);
        const BallJointKey* key = set.GetKeyValue<BallJointKey>(Symbol(c.name), false);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->mBoneLengthConstraint_NodeInverseMass, c.node);
        EXPECT_EQ(key->mBoneLengthConstraint_ParentInverseMass, c.parent);
        EXPECT_EQ(key->mAngleConstraint_MaxBendAngle, c.bend);
        EXPECT_TRUE(key->mBoneLengthConstraint_Enabled);
        EXPECT_FALSE(key->mBoneLengthConstraint_RestRelative);
        EXPECT_FALSE(key->mAngleConstraint_Enabled);
        EXPECT_EQ(key->mRotationConstraint_MaxAngularAcceleration, -1.0f);
    }
    struct Hinge {
        const char* name;
        float in, out;
    };
    for (const Hinge& c : {Hinge{"Elbow L", 150, 0}, Hinge{"Elbow R", 150, 0}, Hinge{"Knee L", 135, 5}}) {
        SCOPED_TRACE(c.name);
        const HingeJointKey* key = set.GetKeyValue<HingeJointKey>(Symbol(c.name), false);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->mAngleConstraint_MaxBendInAngle, c.in);
        EXPECT_EQ(key->mAngleConstraint_MaxBendOutAngle, c.out);
        EXPECT_EQ(set.GetKeyValue<BallJointKey>(Symbol(c.name), false), nullptr);
    }
    EXPECT_EQ(set.GetKeyValue<BallJointKey>(Symbol("Root"), false), nullptr);  // "Root" has a kind, no key
    EXPECT_EQ(set.GetNumKeys(false), 21);
}

// A joint's key is the type its kind asks for: a key of the other type counts as absent, and a
// joint without a kind has none.
TEST_F(SkeletonModuleTest, JointKeysAreOfTheTypeTheJointsKindAsks) {
    Agent* gull = Find("gull");
    ASSERT_NE(gull, nullptr);
    auto* ik = dynamic_cast<ParticleIKSkeleton*>(SkeletonInstance::FindOnAgent(gull)->GetIKSkeleton());
    ASSERT_NE(ik, nullptr);
    IKJoint& joint = *ik->GetJoint(1);  // "Spine 1"
    ASSERT_EQ(joint.mKind, IKJoint::kBound | 0x2);
    PropertySet* props = gull->GetAgentProperties();
    struct Case {
        int32_t mKind;
        bool mbHingeKey;
        bool mbFound;
    };
    for (const Case& c : {Case{0x2, false, true}, Case{0x2, true, false}, Case{0x100, true, false},
                          Case{0x200, true, true}, Case{0x200, false, false}, Case{0x1000, true, true},
                          Case{0, false, false}, Case{0, true, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.mKind << (c.mbHingeKey ? ", hinge key" : ", ball key"));
        joint.mKind = IKJoint::kBound | c.mKind;
        if (c.mbHingeKey)
            props->SetKeyValue(Symbol("Spine 1"), HingeJointKey());
        else
            props->SetKeyValue(Symbol("Spine 1"), BallJointKey());
        EXPECT_EQ(ik->FindJointKey(joint) != nullptr, c.mbFound);
    }
    joint.mKind = IKJoint::kBound | 0x2;
}

// A pelvis (0x40) bends at the root record, between itself and record 1, also when it hangs
// from no record of its own.
TEST_F(SkeletonModuleTest, APelvisBendsAtTheRootWithoutAParentOfItsOwn) {
    Agent* gull = Find("gull");
    ASSERT_NE(gull, nullptr);
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(gull);
    auto* ik = dynamic_cast<ParticleIKSkeleton*>(instance->GetIKSkeleton());
    ASSERT_NE(ik, nullptr);
    SklNodeData* parent = instance->mNodes[2].mpParent;
    instance->mNodes[2].mpParent = nullptr;
    ik->GetJoint(2)->mKind = IKJoint::kBound | 0x40;
    ik->BuildConstraints();
    bool bend = false;
    for (int32_t i = 0; i < ik->GetListCount(0); ++i) {
        const AnimationConstraint* c = ik->GetConstraint(0, i);
        bend = bend || (c->mpJoint == ik->GetJoint(0) && c->mpFirst == ik->GetJoint(2) && c->mpSecond == ik->GetJoint(1));
    }
    EXPECT_TRUE(bend);
    instance->mNodes[2].mpParent = parent;
    ik->GetJoint(2)->mKind = IKJoint::kBound | 0x8;
    ik->BuildConstraints();
}

namespace {

// Puts its joint's working position at `mTarget`.
class PlaceJoint : public AnimationConstraint {
public:
    explicit PlaceJoint(const Vector3& target) : mTarget(target) {}
    float Prepare(const JointKey*) override { return 0.0f; }
    void Apply() override { mpJoint->mSolve.mTrans = mTarget; }
    Vector3 mTarget;
};

// Locks a node while it lives.
struct NodeLock : NodeListener {
    explicit NodeLock(Node& node) {
        SetStatic(true);
        node.AddListener(this);
    }
};

}  // namespace

// The solve writes a joint read in world space back even into a locked node; a locked joint
// read in its parent's space keeps its local transform.
TEST_F(SkeletonModuleTest, TheSolvePlacesLockedJointsOnlyWhenSolvedInWorldSpace) {
    Agent* gull = Find("gull");
    ASSERT_NE(gull, nullptr);
    auto* ik = dynamic_cast<ParticleIKSkeleton*>(SkeletonInstance::FindOnAgent(gull)->GetIKSkeleton());
    ASSERT_NE(ik, nullptr);
    for (const bool world : {true, false}) {
        SCOPED_TRACE(world ? "world space" : "parent space");
        IKJoint& joint = *ik->GetJoint(2);  // "Spine 2", kind 0x8: read in world space
        joint.mKind = IKJoint::kBound | (world ? 0x8 : 0);
        joint.mState = 0;
        Node* node = gull->FindJointNode(Symbol("Spine 2"));
        ASSERT_NE(node, nullptr);
        const Transform before = node->GetLocalTransform();
        const Vector3 target = node->GetWorldPosition() + Vector3(0, 5, 0);
        NodeLock lock(*node);
        auto place = std::make_unique<PlaceJoint>(target);
        place->mpJoint = &joint;
        ik->AddConstraint(0, std::move(place));
        ik->ReadJointTransforms();
        ik->Solve(0.033f);
        if (world)
            EXPECT_NEAR((node->GetWorldPosition() - target).Length(), 0.0f, 1e-4f);
        else
            EXPECT_EQ(node->GetLocalTransform().mTrans, before.mTrans);
        ik->BuildConstraints();  // drops the test's constraint
        node->SetLocalTransform(before, true);
    }
    ik->GetJoint(2)->mKind = IKJoint::kBound | 0x8;
}

namespace {

// Keeps `object` in the handle cache under `name` and adds it to `chore` as a resource of the
// first chore agent.
template <class T>
Ptr<ChoreResource> AddObjectResource(Chore& chore, const char* name, T* object) {
    HandleBase cached = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name)), object,
                                                                  GetTypeDescription<T>());
    cached.GetHandleObjectInfo()->SetNonPurgable(true);
    const int index = chore.AddResource(Symbol(name), GetTypeDescription<T>(), 0);
    chore.GetAgent(0)->AddResourceIndex(index);
    return chore.GetResource(index);
}

// A pose of `joint` at `local` (homogeneous pose data) added to `chore` for its first agent.
void AddJointPose(Chore& chore, const char* joint, const Vector3& local) {
    const int index = chore.AddResource(Symbol(joint), nullptr, eAddResource_AgentResource);
    auto* value = new SingleValue<Transform>(Transform(Quaternion(), local));
    value->mName = Symbol(joint);
    value->mFlags |= eHomogeneousPose;
    value->SetType(eValueKind_LookAt);
    chore.GetResource(index)->GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    chore.GetAgent(0)->AddResourceIndex(index);
}

}  // namespace

// The whole road: the gull's joints are "Root", "Spine 1" and "Spine 2" (kinds 0x20, 0x2 and
// 0x8 from their names), its own "Spine 1" key holds that bone at the skeleton's length (2,
// the length of its rest offset) moving only the joint, its "Spine 2" key holds no bone.
// A chore poses "Spine 1" 4 along z (8 once scaled by its bone length) and plays the particle
// IK module, which builds the constraints; the next evaluation pulls "Spine 1" back to 2 from
// "Root" and leaves "Spine 2" where the animation put it (its input is global).
TEST_F(SkeletonModuleTest, AnAgentsPoseIsSolvedByItsJointKeys) {
    Agent* gull = Find("gull");
    ASSERT_NE(gull, nullptr);
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(gull);
    ASSERT_NE(instance, nullptr);
    PropertySet* props = gull->GetAgentProperties();
    BallJointKey spine1;
    spine1.mBoneLengthConstraint_RestRelative = true;
    spine1.mBoneLengthConstraint_ParentInverseMass = 0.0f;
    props->SetKeyValue(Symbol("Spine 1"), spine1);
    BallJointKey spine2;
    spine2.mBoneLengthConstraint_Enabled = false;
    props->SetKeyValue(Symbol("Spine 2"), spine2);
    props->SetKeyValue(kSymUseAnimationConstraints, true);
    Frame();
    ASSERT_TRUE(instance->mbUseAnimationConstraints);

    Chore chore;
    chore.mName = "stretch";
    chore.mLength = 2.0f;
    chore.AddAgent("gull");
    AddJointPose(chore, "Spine 1", Vector3(0, 0, 4));
    auto* module = new ParticleInverseKinematics();
    AddObjectResource(chore, "stretch.ik", module);
    Ptr<PlaybackController> controller(new PlaybackController());
    ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
    controller->Play();
    EXPECT_EQ(module->GetSkeletonInstance(), instance);
    EXPECT_EQ(instance->GetIKModuleCount(), 1);
    auto* ik = dynamic_cast<ParticleIKSkeleton*>(instance->GetIKSkeleton());
    ASSERT_NE(ik, nullptr);
    EXPECT_EQ(ik->GetJoint(1)->mKind, IKJoint::kBound | 0x2);
    EXPECT_EQ(ik->GetJoint(2)->mKind, IKJoint::kBound | 0x8);
    EXPECT_EQ(ik->GetListCount(0), 8);  // two bones, two bends, two joints' motion pairs

    FrameTimer::Get().SetFixedStep(0.033f);  // the engine's frame time, read by the solve
    FrameTimer::Get().Update();
    Frame();
    EngineFrameCounters::AdvanceFrame();
    const Vector3 origin = gull->GetNode()->GetWorldPosition();
    Node* joint1 = gull->FindJointNode(Symbol("Spine 1"));
    Node* joint2 = gull->FindJointNode(Symbol("Spine 2"));
    ASSERT_NE(joint1, nullptr);
    ASSERT_NE(joint2, nullptr);
    const Vector3 solved1 = joint1->GetWorldPosition() - origin;
    const Vector3 solved2 = joint2->GetWorldPosition() - origin;
    FrameTimer::Get().SetFixedStep(0.0f);
    FrameTimer::Get().SetTimeScale(0.0f);
    FrameTimer::Get().Update();
    FrameTimer::Get().SetTimeScale(1.0f);
    EXPECT_NEAR(solved1.x, 0.0f, 1e-4f);
    EXPECT_NEAR(solved1.y, 0.0f, 1e-4f);
    EXPECT_NEAR(solved1.z, 3.0f, 1e-4f);  // Root at 1, then the rest length 2
    EXPECT_NEAR(solved2.z, 12.0f, 1e-4f);  // 1 + 8 + 3 as animated
    EXPECT_NEAR(joint2->GetLocalTransform().mTrans.z, 9.0f, 1e-4f);
    EXPECT_NE(ik->GetJoint(1)->mState & IKJoint::kPreviousValid, 0);

    // The module goes from the instance when its controller stops, and the IK skeleton with it.
    controller->Stop();
    EXPECT_EQ(instance->GetIKModuleCount(), 0);
    EXPECT_EQ(instance->GetIKSkeleton(), nullptr);
    EXPECT_EQ(module->GetSkeletonInstance(), nullptr);
    controller = nullptr;
    PlaybackController::StopAll();
}

// The chain modules: IK values (weight 0) for the first "Chain Length" joints from "Target
// Node" up, the driven joints marked; the particle module builds nothing while the agent does
// not solve constraints. Lengths: 1.0 for the attach module, 0 for the particle module.
TEST_F(SkeletonModuleTest, IKModulesBuildTheirValuesFromTheResourceKeys) {
    Agent* crab = Find("crab");
    SkeletonInstance* instance = SkeletonInstance::FindOnAgent(crab);
    ASSERT_NE(instance, nullptr);
    struct Case {
        int chainLength;
        int values;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.chainLength);
        Chore chore;
        chore.mName = "reach";
        chore.AddAgent("crab");
        auto* attach = new InverseKinematicsAttach();
        const std::string suffix = std::to_string(c.chainLength) + ".ik";  // one cached object a name
        Ptr<ChoreResource> resource = AddObjectResource(chore, ("reach" + suffix).c_str(), attach);
        resource->mResourceProperties.SetKeyValue(Symbol("Target Node"), Symbol("claw"));
        resource->mResourceProperties.SetKeyValue(Symbol("Chain Length"), c.chainLength);
        resource->mResourceProperties.SetKeyValue(Symbol("Attach Agent"), Symbol("rock"));
        auto* particle = new ParticleInverseKinematics();
        AddObjectResource(chore, ("hold" + suffix).c_str(), particle);
        Ptr<PlaybackController> controller(new PlaybackController());
        ASSERT_NE(ChoreInst::Create(&chore, nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll), nullptr);
        EXPECT_EQ(attach->mTargetJoint, Symbol("claw"));
        EXPECT_EQ(attach->mAttachAgent, Symbol("rock"));
        EXPECT_EQ(attach->mAttachNode, Symbol("default"));
        EXPECT_EQ(attach->FindAttachNode(), Find("rock")->GetNode());
        ASSERT_EQ(attach->mAnimation.mValues.GetSize(), c.values);
        if (c.values > 0) {
            EXPECT_EQ(attach->mAnimation.mValues[0]->mName, Symbol("claw"));
            EXPECT_EQ(attach->mAnimation.mValues[0]->GetType(), eValueKind_LookAt);
        }
        EXPECT_EQ((instance->FindNode(Symbol("claw"))->mFlags & SklNodeData::kDrivenByIK) != 0, c.values >= 1);
        EXPECT_EQ((instance->FindNode(Symbol("Root"))->mFlags & SklNodeData::kDrivenByIK) != 0, c.values >= 2);
        EXPECT_EQ(instance->GetIKModuleCount(), 2);
        EXPECT_EQ(static_cast<ParticleIKSkeleton*>(instance->GetIKSkeleton())->GetConstraintCount(), 0);
        float length = -1.0f;
        Meta_RunOperation(eMetaOperation_GetLength, attach, GetTypeDescription<InverseKinematicsAttach>(), nullptr,
                          &length);
        EXPECT_EQ(length, 1.0f);
        Meta_RunOperation(eMetaOperation_GetLength, particle, GetTypeDescription<ParticleInverseKinematics>(), nullptr,
                          &length);
        EXPECT_EQ(length, 0.0f);
        controller->Stop();
        EXPECT_EQ(instance->GetIKModuleCount(), 0);
        EXPECT_EQ(instance->FindNode(Symbol("claw"))->mFlags & SklNodeData::kDrivenByIK, 0);
        controller = nullptr;
        PlaybackController::StopAll();
    }
    // An IK value of weight 0 contributes nothing and holds nothing back; at weight 1 it is
    // the whole value.
    IKAnimatedValue value(nullptr);
    value.mValue.mTrans = Vector3(1, 2, 3);
    ComputedValue<Transform> out;
    const float full = 1.0f;
    value.ComputeValue(&out, nullptr, 0.0f, &full);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mRotationContribution, 0.0f);
    EXPECT_EQ(out.mAdditiveMix, 1.0f);
    value.mWeight = 1.0f;
    const float half = 0.5f;
    value.ComputeValue(&out, nullptr, 0.0f, &half);
    EXPECT_EQ(out.mValue.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(out.mContribution, 0.5f);
    EXPECT_EQ(out.mAdditiveMix, 0.0f);
}

}  // namespace skeleton_module_test
