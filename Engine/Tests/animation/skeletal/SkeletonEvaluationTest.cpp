#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/mixers/SkeletonPoseCompoundValue.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/skeletal/JointKey.h"
#include "animation/skeletal/JointMotionConstraint.h"
#include "animation/skeletal/ParticleIKSkeleton.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/skeletal/SkeletonMeshServices.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "render/mesh/SkeletonAnimationJob.h"

namespace skeleton_evaluation_test {

namespace {

// Root at (0, 1, 0); "arm" 2 along x below it; "hand" 1 further.
Skeleton ArmSkeleton() {
    Skeleton skeleton;
    const char* names[] = {"Root", "arm", "hand"};
    const Vector3 positions[] = {{0, 1, 0}, {2, 0, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Skeleton::Entry* entry = skeleton.mEntries.AddElement();
        entry->mJointName = Symbol(names[i]);
        entry->mParentIndex = i - 1;
        entry->mLocalPos = positions[i];
    }
    skeleton.DeriveRestData();
    return skeleton;
}

class SkeletonEvaluationTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        // Additional nodes make their own mixers: the creation operations are needed whatever
        // ran before in this process.
        Meta_RegisterMixerCreation();
        EnsureTestScratch();
        mAgentNode = Node::Create();
        mAgentNode->SetLocalTransform(Transform(Quaternion(), Vector3(10, 0, 0)));
        mInstance.Build(mSkeleton, mAgentNode.Get());
    }
    void TearDown() override {
        for (const Ptr<PlaybackController>& controller : mControllers)
            mInstance.RemoveControllerValues(controller.Get());
        MixerFixture::TearDown();
    }
    // A pose of one joint value for `joint` at `transform`, counting its evaluations.
    bool PlayJoint(PlaybackController* controller, const char* joint, const Transform& transform, int* evaluations) {
        auto* compound = new SkeletonPoseCompoundValue();
        compound->SetType(eValueKind_SkeletonPose);
        compound->mFlags |= eOwnedByHolder;
        auto* probe = new ProbeValue<Transform>(transform, evaluations);
        probe->mName = Symbol(joint);
        probe->mFlags = eHomogeneousPose | eOwnedByHolder;
        EXPECT_TRUE(compound->AddValue(probe, 1.0f));
        Ptr<AnimationValueInterfaceBase> value(compound);
        const bool applied = mInstance.ApplyValue(controller, value, HandleBase());
        EXPECT_EQ(value, nullptr);
        return applied;
    }

    Skeleton mSkeleton = ArmSkeleton();
    Ptr<Node> mAgentNode;
    SkeletonInstance mInstance;
};

}  // namespace

TEST_F(SkeletonEvaluationTest, InstanceMirrorsTheSkeleton) {
    ASSERT_EQ(mInstance.mNodes.GetSize(), 3);
    EXPECT_EQ(mInstance.FindNodeIndex(Symbol("HAND")), 2);
    EXPECT_EQ(mInstance.FindNode(Symbol("nose")), nullptr);
    EXPECT_EQ(mInstance.mNodes[2].mpParent, &mInstance.mNodes[1]);
    EXPECT_EQ(mInstance.mNodes[0].mNode.GetParent(), mInstance.mpRootNode.Get());
    EXPECT_EQ(mInstance.mpRootNode->GetName(), Symbol("Skeleton Instance"));
    // At rest the hand is where the skeleton puts it, in the agent's frame.
    SklNodeData* hand = mInstance.FindNodeRecord(Symbol("hand"));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->mNode.GetWorldPosition(), Vector3(13, 1, 0));
    EXPECT_EQ(hand->mTranslationScale, Vector3(1, 1, 1));
    // Rest skinning matrices are the identity, built when first asked for.
    EXPECT_EQ(mInstance.mpSkinningMatrices, nullptr);
    ASSERT_NE(mInstance.GetSkinningMatrices(), nullptr);
    EXPECT_TRUE(mInstance.mbOwnsSkinningMatrices);
    for (int i = 0; i < 3; ++i) {
        Matrix4 identity;
        identity.SetRotationTranslation(Quaternion(), Vector3());
        EXPECT_EQ(std::memcmp(&mInstance.mpSkinningMatrices[i], &identity, sizeof(Matrix4)), 0) << i;
    }
    SkeletonInstance empty;
    Skeleton none;
    empty.Build(none, nullptr);
    EXPECT_EQ(empty.FindNodeIndex(Symbol("Root")), -1);
}

TEST_F(SkeletonEvaluationTest, EvaluatesOncePerFrame) {
    int evaluations = 0;
    ASSERT_TRUE(PlayJoint(Controller(5), "arm", Transform(Quaternion(), Vector3(0, 0, 3)), &evaluations));
    EngineFrameCounters::AdvanceFrame();
    mInstance.UpdateIfNeeded(true, false);   // root-only: no mixing
    EXPECT_EQ(evaluations, 0);
    mInstance.UpdateIfNeeded(true, false);   // nothing more this frame
    mInstance.UpdateIfNeeded(false, false);  // full after root-only runs
    EXPECT_EQ(evaluations, 1);
    mInstance.Update();
    mInstance.Update();
    mInstance.FindNodeRecord(Symbol("arm"));
    EXPECT_EQ(evaluations, 1);
    EngineFrameCounters::AdvanceFrame();
    mInstance.Update();
    mInstance.Update();
    EXPECT_EQ(evaluations, 2);
    // The arm's bone length is 2: the animated offset (0, 0, 3) is scaled to (0, 0, 6).
    EXPECT_EQ(mInstance.mNodes[1].mNode.GetLocalTransform().mTrans, Vector3(0, 0, 6));
    EXPECT_EQ(mInstance.mNodes[1].mAnimPos, Vector3(0, 0, 3));
}

// Each skinning matrix takes a joint from its rest pose to where it stands in the agent's frame:
// the agent's inverse, the joint's world transform and the inverse of its rest transform, bit
// for bit, also after the skeleton's rest data changed under the instance. Seven joints: the
// matrices are built four at a time and the rest one by one.
TEST_F(SkeletonEvaluationTest, SkinningMatricesFollowTheRestTransforms) {
    constexpr int kJoints = 7;
    const auto bent = [](float turn) {
        Skeleton skeleton;
        for (int i = 0; i < kJoints; ++i) {
            Skeleton::Entry* entry = skeleton.mEntries.AddElement();
            const char* names[kJoints] = {"Root", "arm", "hand", "finger", "tip", "nail", "ring"};
            entry->mJointName = Symbol(names[i]);
            entry->mParentIndex = i - 1;
            entry->mLocalPos = Vector3(1, float(i), 0);
            entry->mLocalQuat = Quaternion(Vector3(0.2f, 1, -0.4f).Normalized(), turn * float(i + 1));
        }
        skeleton.DeriveRestData();
        return skeleton;
    };
    Skeleton first = bent(0.3f);
    Skeleton second = bent(-0.8f);
    Ptr<Node> agentNode = Node::Create();
    agentNode->SetLocalTransform(Transform(Quaternion(Vector3(0, 1, 0), 0.5f), Vector3(3, 0, -2)));
    SkeletonInstance instance;
    instance.Build(first, agentNode.Get());
    for (Skeleton* skeleton : {&first, &second}) {
        if (skeleton == &second)
            instance.ResetHomogeneousInfo(second);
        for (int i = 0; i < kJoints; ++i)
            instance.mNodes[i].mNode.SetLocalTransform(
                Transform(Quaternion(Vector3(1, 0, 0), 0.1f * float(i + 2)), Vector3(0.5f, float(i), i == 4 ? -0.0f : 0.0f)));
        EngineFrameCounters::AdvanceFrame();
        instance.EvaluateFull();
        ASSERT_NE(instance.GetSkinningMatrices(), nullptr);
        const Transform toAgent = agentNode->GetWorldTransform().Inverse();
        for (int i = 0; i < kJoints; ++i) {
            const Transform skin = toAgent * instance.mNodes[i].mNode.GetWorldTransform() *
                                   skeleton->mEntries[i].mRestXform.Inverse();
            Matrix4 expected;
            expected.SetRotationTranslation(skin.mRot, skin.mTrans);
            EXPECT_EQ(std::memcmp(&instance.mpSkinningMatrices[i], &expected, sizeof(Matrix4)), 0)
                << (skeleton == &first ? "first" : "second") << " rest, joint " << i;
        }
    }
}

// A joint record adds the mix's additive part after the blend; the identity adds nothing, so a
// record without one lands exactly where the full sum would put it.
TEST_F(SkeletonEvaluationTest, JointRecordsAddTheAdditivePartExactly) {
    SklNodeData& arm = mInstance.mNodes[1];
    const Transform value(Quaternion(Vector3(0.3f, 1, 0.2f).Normalized(), 0.7f), Vector3(0.25f, -1.5f, 3.0f));
    struct Case {
        const char* name;
        Transform additive;
    };
    const Case cases[] = {
        {"identity", Transform()},
        {"negative zeros", Transform(Quaternion(-0.0f, -0.0f, -0.0f, 1.0f), Vector3(-0.0f, -0.0f, -0.0f))},
        {"translation only", Transform(Quaternion(), Vector3(0, 0, 0.5f))},
        {"rotation only", Transform(Quaternion(Vector3(1, 0, 0), 0.4f), Vector3())},
        {"rotation by w only", Transform(Quaternion(0, 0, 0, -1), Vector3())},
        {"both", Transform(Quaternion(Vector3(0, 0, 1), -0.9f), Vector3(1, 2, 3))},
    };
    for (const Case& c : cases) {
        arm.mAnimRot = Quaternion();
        arm.mAnimPos = Vector3();
        arm.ApplyWithAdditive(value, c.additive, 1.0f, 1.0f);
        const Vector3 t = value.mTrans + value.mRot * c.additive.mTrans;
        const Vector3 scaled(t.x * arm.mTranslationScale.x, t.y * arm.mTranslationScale.y, t.z * arm.mTranslationScale.z);
        const Transform expected(value.mRot * c.additive.mRot, arm.mTranslationCorrection * scaled);
        const Transform& local = arm.mNode.GetLocalTransform();
        EXPECT_EQ(local.mRot, expected.mRot) << c.name;
        EXPECT_EQ(local.mTrans, expected.mTrans) << c.name;
        EXPECT_EQ(arm.mAnimRot, value.mRot) << c.name;  // the blend keeps no additive part
    }
}

TEST_F(SkeletonEvaluationTest, JointRecordsBlendAndBind) {
    SklNodeData& arm = mInstance.mNodes[1];
    const Quaternion turn(Vector3(0, 1, 0), 1.0f);
    { // A rotation weight above 0.999999 takes the rotation as it is; at 0.999999 it blends.
        arm.mAnimRot = Quaternion();
        arm.Apply(Transform(turn, Vector3()), 1.0f, 1.0f);
        EXPECT_EQ(arm.mAnimRot, turn);
        arm.mAnimRot = Quaternion();
        arm.Apply(Transform(turn, Vector3()), 1.0f, 0.999999f);
        EXPECT_NE(arm.mAnimRot, turn);
        EXPECT_NEAR(arm.mAnimRot.y, turn.y, 1e-5f);
    }
    { // Driven by IK: the node follows, the animated transform stays.
        arm.mFlags |= SklNodeData::kDrivenByIK;
        const Quaternion before = arm.mAnimRot;
        arm.Apply(Transform(Quaternion(), Vector3(1, 0, 0)), 1.0f, 1.0f);
        EXPECT_EQ(arm.mAnimRot, before);
        EXPECT_EQ(arm.mNode.GetLocalTransform().mTrans, Vector3(2, 0, 0));
        arm.mFlags &= ~SklNodeData::kDrivenByIK;
    }
    { // A joint bound to homogeneous data refuses non-homogeneous data.
        EXPECT_TRUE(arm.BindMode(true, Vector3(1, 1, 1)));
        EXPECT_TRUE(arm.BindMode(true, Vector3(1, 1, 1)));
        EXPECT_FALSE(arm.BindMode(false, Vector3(2, 2, 2)));
    }
    { // Unknown kinds and joints are refused and the value dropped.
        int destroyed = 0;
        auto* probe = new ProbeValue<Transform>(Transform());
        probe->mpDestroyed = &destroyed;
        probe->mFlags = eOwnedByHolder;
        probe->SetType(eValueKind_Property);
        Ptr<AnimationValueInterfaceBase> value(probe);
        EXPECT_FALSE(mInstance.ApplyValue(Controller(1), value, HandleBase()));
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(destroyed, 1);
    }
}

// A whole pose handed over inside a pose mixer (a chore agent's, a look-at's, a blend graph's) binds
// the joints its entries name as non-homogeneous, as the pose itself would, so a later pose
// that treats one of them as homogeneous is refused.
TEST_F(SkeletonEvaluationTest, APoseMixerBindsTheJointsItsEntriesName) {
    auto* pose = new SkeletonPoseValue();
    pose->mFlags = eOwnedByHolder;
    pose->SetType(eValueKind_SkeletonPose);
    pose->mBones.AddElement()->mName = Symbol("hand");
    auto* mixer = new AnimationMixer<SkeletonPose>();
    mixer->mName = Symbol("SkeletonPose");
    mixer->SetType(eValueKind_SkeletonPose);
    mixer->mFlags |= eHomogeneousPose | eOwnedByHolder;
    PlaybackController* controller = Controller(1);
    Ptr<AnimationValueInterfaceBase> entry(pose);
    mixer->AddValue(controller, entry, HandleBase(), kFullContributionScale);
    Ptr<AnimationValueInterfaceBase> value(mixer);
    ASSERT_TRUE(mInstance.ApplyValue(controller, value, HandleBase()));
    EXPECT_EQ(mInstance.mNodes[1].mFlags & (SklNodeData::kBoundHomogeneous | SklNodeData::kBoundNonHomogeneous),
              SklNodeData::kBoundHomogeneous);
    EXPECT_EQ(mInstance.mNodes[2].mFlags & (SklNodeData::kBoundHomogeneous | SklNodeData::kBoundNonHomogeneous),
              SklNodeData::kBoundNonHomogeneous);
    EXPECT_FALSE(PlayJoint(Controller(2), "hand", Transform(), nullptr));
}

// The pose pass places a joint posed at full weight exactly where its record's Mix puts it,
// and keeps the same animated transform (none kept while IK drives the joint), with a
// translation scale and bind correction of its own and negative zeros in the value.
TEST_F(SkeletonEvaluationTest, AFullWeightPoseLandsWhereTheRecordsMixPutsIt) {
    SklNodeData& arm = mInstance.mNodes[1];
    const struct {
        const char* mName;
        Transform mValue;
        bool mbDrivenByIK;
    } cases[] = {
        {"turned and moved", Transform(Quaternion(Vector3(0.3f, 1, 0.2f).Normalized(), 0.7f), Vector3(0.25f, -1.5f, 3.0f)), false},
        {"negative zeros", Transform(Quaternion(-0.0f, 0.6f, -0.0f, 0.8f), Vector3(-0.0f, 0.0f, -2.0f)), false},
        {"driven by IK", Transform(Quaternion(Vector3(0, 0, 1), -0.9f), Vector3(1, 2, 3)), true},
    };
    int controller = 1;
    for (const auto& c : cases) {
        PlaybackController* playing = Controller(controller++);
        ASSERT_TRUE(PlayJoint(playing, "arm", c.mValue, nullptr)) << c.mName;
        arm.mTranslationScale = Vector3(0.5f, 2.0f, 1.5f);
        arm.mTranslationCorrection = Quaternion(Vector3(0.2f, 0, 1).Normalized(), 0.4f);
        arm.mAnimPos = Vector3(0.3f, 0.1f, -0.2f);
        arm.mAnimRot = Quaternion(Vector3(1, 0, 0), 0.3f);
        arm.mFlags = c.mbDrivenByIK ? (arm.mFlags | SklNodeData::kDrivenByIK) : (arm.mFlags & ~SklNodeData::kDrivenByIK);
        SklNodeData expected;
        expected = arm;
        expected.mFlags = arm.mFlags;
        Transform local;
        expected.Mix(c.mValue, nullptr, 1.0f, 1.0f, local);
        EngineFrameCounters::AdvanceFrame();
        mInstance.UpdateIfNeeded(false, false);
        EXPECT_EQ(std::memcmp(&arm.mNode.GetLocalTransform(), &local, sizeof(Transform)), 0) << c.mName;
        EXPECT_EQ(std::memcmp(&arm.mAnimRot, &expected.mAnimRot, sizeof(Quaternion)), 0) << c.mName;
        EXPECT_EQ(std::memcmp(&arm.mAnimPos, &expected.mAnimPos, sizeof(Vector3)), 0) << c.mName;
        mInstance.RemoveControllerValues(playing);
    }
    arm.mFlags &= ~SklNodeData::kDrivenByIK;
}

// A joint's animated transform is the blend source from frame to frame: when the controller
// that posed it stops, the joint holds that pose (not its rest one), and a later value of
// partial weight blends from there.
TEST_F(SkeletonEvaluationTest, AJointNothingPosesKeepsItsLastPose) {
    const SklNodeData& hand = mInstance.mNodes[2];
    EXPECT_EQ(hand.mNode.GetLocalTransform().mTrans, Vector3(1, 0, 0));  // rest
    const Quaternion turn(Vector3(0, 1, 0), 1.0f);
    PlaybackController* gesture = Controller(5);
    ASSERT_TRUE(PlayJoint(gesture, "hand", Transform(turn, Vector3(0, 0, 2)), nullptr));
    enum Action { kNothing, kStop, kFaintValue };
    const struct {
        Action mAction;
        Vector3 mTrans;  // the hand's local translation after the step's frame
        float mTurnDot;  // |dot| of its local rotation with `turn`
    } steps[] = {
        {kNothing, {0, 0, 2}, 1.0f},                // posed
        {kStop, {0, 0, 2}, 1.0f},                   // the pose stays
        {kNothing, {0, 0, 2}, 1.0f},                // and stays
        {kFaintValue, {0, 0, 3}, std::cos(0.25f)},  // halfway from the last pose, not from rest
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].mAction == kStop)
            mInstance.RemoveControllerValues(gesture);  // what the controller's stop does
        if (steps[i].mAction == kFaintValue) {
            ASSERT_TRUE(PlayJoint(Controller(5, 0.5f), "hand", Transform(Quaternion(), Vector3(0, 0, 4)), nullptr));
        }
        EngineFrameCounters::AdvanceFrame();
        mInstance.UpdateIfNeeded(false, false);
        const Transform local = hand.mNode.GetLocalTransform();
        EXPECT_NEAR(local.mTrans.x, steps[i].mTrans.x, 1e-5f) << i;
        EXPECT_NEAR(local.mTrans.y, steps[i].mTrans.y, 1e-5f) << i;
        EXPECT_NEAR(local.mTrans.z, steps[i].mTrans.z, 1e-5f) << i;
        EXPECT_NEAR(std::fabs(Quaternion::Dot(local.mRot, turn)), steps[i].mTurnDot, 1e-5f) << i;
    }
}

TEST_F(SkeletonEvaluationTest, ActiveSubsetFollowsJointUsage) {
    int evaluations = 0;
    ASSERT_TRUE(PlayJoint(Controller(5), "hand", Transform(Quaternion(), Vector3(0, 0, 2)), &evaluations));
    const int mesh = 0;
    { // No usage at all: "Root" alone is active.
        mInstance.mbJointUsageDirty = true;
        mInstance.RefreshJointUsage();
        EXPECT_TRUE(mInstance.mActiveJoints.contains(Symbol("Root")));
        ASSERT_NE(mInstance.mpActiveSkeleton, nullptr);
        EXPECT_EQ(mInstance.mpActiveSkeleton->mEntries.GetSize(), 1);
        EngineFrameCounters::AdvanceFrame();
        mInstance.UpdateIfNeeded(false, false);
        EXPECT_EQ(mInstance.mNodes[2].mNode.GetLocalTransform().mTrans, Vector3(1, 0, 0));  // not mixed
    }
    { // A mesh naming the hand brings the hand and its ancestors into the subset.
        mInstance.SetJointSetCount(&mesh, 1);
        DCArray<Symbol> names;
        names.AddElement(Symbol("hand"));
        mInstance.SetJointSet(&mesh, 0, 1, names);
        EXPECT_TRUE(mInstance.mNewJoints.contains(Symbol("hand")));
        mInstance.RefreshJointUsage();
        EXPECT_EQ(mInstance.mActiveJoints.size(), 3u);
        EXPECT_EQ(mInstance.mpActiveSkeleton->mSourceIndices, (std::vector<int32_t>{0, 1, 2}));
        EngineFrameCounters::AdvanceFrame();
        mInstance.UpdateIfNeeded(false, false);
        EXPECT_EQ(mInstance.mNodes[2].mNode.GetLocalTransform().mTrans, Vector3(0, 0, 2));
    }
    { // A usage left untouched for a refresh is dropped.
        mInstance.SetJointSetCount(&mesh, 1);  // the mesh draws again: kept
        mInstance.RefreshJointUsage();
        EXPECT_EQ(mInstance.mJointUsage.size(), 1u);
        mInstance.RefreshJointUsage();
        EXPECT_TRUE(mInstance.mJointUsage.empty());
        EXPECT_EQ(mInstance.mActiveJoints.size(), 1u);
    }
}

TEST_F(SkeletonEvaluationTest, NewJointsArePosedInTheFrameTheyAreAskedFor) {
    int evaluations = 0;
    ASSERT_TRUE(PlayJoint(Controller(5), "hand", Transform(Quaternion(), Vector3(0, 0, 2)), &evaluations));
    mInstance.mbJointUsageDirty = true;
    mInstance.RefreshJointUsage();  // "Root" alone is active
    EngineFrameCounters::AdvanceFrame();
    mInstance.UpdateIfNeeded(false, false);
    ASSERT_EQ(mInstance.mNodes[2].mNode.GetLocalTransform().mTrans, Vector3(1, 0, 0));
    mInstance.EvaluateNewJoints();  // nothing asked for: nothing evaluated
    EXPECT_EQ(evaluations, 0);
    // A mesh asks for the hand in this frame: it is posed now, with its arm, before any refresh.
    const int mesh = 0;
    mInstance.SetJointSetCount(&mesh, 1);
    DCArray<Symbol> names;
    names.AddElement(Symbol("hand"));
    mInstance.SetJointSet(&mesh, 0, 1, names);
    const Skeleton* active = mInstance.mpActiveSkeleton;
    mInstance.EvaluateNewJoints();
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(mInstance.mNodes[2].mNode.GetLocalTransform().mTrans, Vector3(0, 0, 2));
    EXPECT_EQ(mInstance.mpActiveSkeleton, active);  // the active subset is restored
    EXPECT_EQ(mInstance.mpActiveSkeleton->mEntries.GetSize(), 1);
    EXPECT_TRUE(mInstance.mNewJoints.empty());
    EXPECT_TRUE(mInstance.mQueuedJoints.contains(Symbol("arm")));
    EXPECT_TRUE(mInstance.mQueuedJoints.contains(Symbol("hand")));
    mInstance.EvaluateNewJoints();  // once only
    EXPECT_EQ(evaluations, 1);
    // Without an active subset every joint is mixed already: nothing to do.
    SkeletonInstance all;
    all.Build(mSkeleton, nullptr);
    all.mNewJoints.insert(Symbol("hand"));
    all.EvaluateNewJoints();
    EXPECT_FALSE(all.mNewJoints.empty());
}

// The mesh renderer's path: its bone requests while drawing one frame are the joints the next
// frame's reset chooses for its pose to mix; bones asked for anew are posed before the draw,
// and a requester that stops asking is dropped at the second refresh after its last request.
TEST_F(SkeletonEvaluationTest, BoneRequestsChooseTheJointsPosed) {
    SkeletonMeshServices_Install();
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    int evaluations = 0;
    ASSERT_TRUE(PlayJoint(Controller(5), "hand", Transform(Quaternion(), Vector3(0, 0, 2)), &evaluations));
    const Symbol crab("crab.prop");
    DCArray<Symbol> root, hand;
    root.AddElement(Symbol("Root"));
    hand.AddElement(Symbol("hand"));
    const Transform rest(Quaternion(), Vector3(1, 0, 0));
    auto frame = [&](const DCArray<Symbol>* bones, int32_t lod) {
        EngineFrameCounters::AdvanceFrame();
        services.mpBeginFrame(&mInstance);
        services.mpPose(&mInstance, false, false);
        if (bones == nullptr)
            return;  // not drawn this frame
        services.mpBeginBoneRequests(&mInstance, crab, 1);
        services.mpRequestLODBones(&mInstance, crab, 0, lod, bones);
        services.mpEndBoneRequests(&mInstance);
    };
    const struct {
        const DCArray<Symbol>* mpBones;
        int32_t mLOD;
        int mEvaluations;   // of the hand's value, after the frame
        bool mHandPosed;    // the hand's node carries the animated translation
        int32_t mLODAfter;  // GetRequestedLOD after the frame
    } steps[] = {
        {&root, 0, 1, true, 0},    // no subset yet: every joint mixed
        {&hand, 1, 2, true, 1},    // mixed "Root" alone, the hand posed when asked for
        {&hand, 1, 3, true, 1},    // the subset holds the hand: mixed once, no second pose
        {nullptr, 0, 4, true, 1},  // not drawn: the request still stands for this refresh
        {nullptr, 0, 4, false, -1},  // dropped: "Root" alone again
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        mInstance.mNodes[2].mNode.SetLocalTransform(rest);
        frame(steps[i].mpBones, steps[i].mLOD);
        EXPECT_EQ(evaluations, steps[i].mEvaluations) << i;
        EXPECT_EQ(mInstance.mNodes[2].mNode.GetLocalTransform().mTrans == Vector3(0, 0, 2), steps[i].mHandPosed) << i;
        EXPECT_EQ(mInstance.GetRequestedLOD(crab, 0), steps[i].mLODAfter) << i;
    }
    EXPECT_TRUE(mInstance.mActiveJoints.contains(Symbol("Root")));
    EXPECT_FALSE(mInstance.mActiveJoints.contains(Symbol("hand")));
    EXPECT_FALSE(mInstance.IsBoneRequested(2));
    MeshSkeletonServices::Install(MeshSkeletonServices());
}

TEST_F(SkeletonEvaluationTest, SkeletonHandleIsTheOwnWithoutASharedInstance) {
    EXPECT_EQ(&mInstance.GetSkeletonHandle(), &mInstance.mhSkeleton);
    mInstance.mShareSkeletonAgent = Symbol("nobody here");
    EXPECT_EQ(&mInstance.GetSkeletonHandle(), &mInstance.mhSkeleton);
}

// Evaluations leave the matrices to the mesh that asks for them: a frame nobody draws skins
// nothing, and a root-only evaluation after a full one nobody drew keeps the full build due.
TEST_F(SkeletonEvaluationTest, SkinningMatricesAreBuiltWhenAMeshAsks) {
    const auto armX = [this] { return mInstance.mpSkinningMatrices[1][3][0]; };
    EngineFrameCounters::AdvanceFrame();
    mInstance.EvaluateFull();
    ASSERT_NE(mInstance.GetSkinningMatrices(), nullptr);
    const float rest = armX();
    mInstance.mNodes[1].mNode.SetLocalTransform(Transform(Quaternion(), Vector3(5, 0, 0)));
    EngineFrameCounters::AdvanceFrame();
    mInstance.EvaluateFull();
    EXPECT_EQ(armX(), rest) << "built before anything asked";
    EngineFrameCounters::AdvanceFrame();
    mInstance.EvaluateRoot();
    ASSERT_NE(mInstance.GetSkinningMatrices(), nullptr);
    EXPECT_NEAR(armX(), rest + 3.0f, 1e-5f) << "the full build was left due";
    // A mesh's pose request builds them with the pose: its draws only read them.
    SkeletonMeshServices_Install();
    mInstance.mNodes[1].mNode.SetLocalTransform(Transform(Quaternion(), Vector3(6, 0, 0)));
    EngineFrameCounters::AdvanceFrame();
    MeshSkeletonServices::Get().mpPose(&mInstance, false, false);
    EXPECT_NEAR(armX(), rest + 4.0f, 1e-5f);
}

TEST_F(SkeletonEvaluationTest, SharedInstancesCopyPosesAndBorrowMatrices) {
    mInstance.UpdateIfNeeded(false, true);
    mInstance.mNodes[1].mNode.SetLocalTransform(Transform(Quaternion(), Vector3(0, 5, 0)));
    { // Same joints: the pose is copied and the matrices borrowed until the source dies.
        auto source = std::make_unique<SkeletonInstance>();
        source->Build(mSkeleton, nullptr);
        source->UpdateIfNeeded(false, true);
        source->mNodes[1].mNode.SetLocalTransform(Transform(Quaternion(), Vector3(0, 7, 0)));
        mInstance.CopyFromShared(*source, false);
        EXPECT_EQ(mInstance.mNodes[1].mNode.GetLocalTransform().mTrans, Vector3(0, 7, 0));
        Matrix4* borrowed = mInstance.GetSkinningMatrices();  // the source builds its own
        EXPECT_NE(borrowed, nullptr);
        EXPECT_EQ(borrowed, source->mpSkinningMatrices);
        EXPECT_FALSE(mInstance.mbOwnsSkinningMatrices);
        source.reset();
        EXPECT_EQ(mInstance.GetSkinningMatrices(), nullptr);
        mInstance.UpdateIfNeeded(false, true);  // evaluating itself again gives it its own
        EXPECT_NE(mInstance.GetSkinningMatrices(), nullptr);
        EXPECT_TRUE(mInstance.mbOwnsSkinningMatrices);
    }
    { // Evaluating itself while the source lives also ends the borrowing.
        SkeletonInstance source;
        source.Build(mSkeleton, nullptr);
        source.UpdateIfNeeded(false, true);
        SkeletonInstance borrower;
        borrower.Build(mSkeleton, nullptr);
        borrower.CopyFromShared(source, false);
        EXPECT_EQ(borrower.GetSkinningMatrices(), source.GetSkinningMatrices());
        borrower.UpdateIfNeeded(false, true);
        Matrix4* own = borrower.GetSkinningMatrices();
        EXPECT_NE(own, nullptr);
        EXPECT_NE(own, source.GetSkinningMatrices());
        EXPECT_TRUE(borrower.mbOwnsSkinningMatrices);
    }
    { // Another joint count: joints copied by name, matrices not borrowed.
        Skeleton small;
        Skeleton::Entry* arm = small.mEntries.AddElement();
        arm->mJointName = Symbol("arm");
        arm->mLocalPos = Vector3(0, 0, 4);
        SkeletonInstance source;
        source.Build(small, nullptr);
        source.UpdateIfNeeded(false, true);
        mInstance.CopyFromShared(source, false);
        EXPECT_EQ(mInstance.mNodes[1].mNode.GetLocalTransform().mTrans, Vector3(0, 0, 4));
        EXPECT_EQ(mInstance.GetSkinningMatrices(), nullptr);
    }
}

namespace {

// An inverse-kinematics module that drives one joint and counts its releases.
class JointModule : public InverseKinematicsBase {
public:
    JointModule(PlaybackController* controller, const char* joint, int* releases)
        : mpController(controller), mJoint(joint), mpReleases(releases) {}
    PlaybackController* GetController() const override { return mpController; }
    void MarkJoints(SkeletonInstance& instance) override {
        instance.FindNode(mJoint)->mFlags |= SklNodeData::kDrivenByIK;
    }
    void Release() override {
        ++*mpReleases;
        delete this;
    }
    void ComputeTarget() override {}
    void StoreResults() override {}
    void OnAttach(ChoreAgentInst*) override {}
    PlaybackController* mpController;
    Symbol mJoint;
    int* mpReleases;
};

}  // namespace

TEST_F(SkeletonEvaluationTest, AdditionalNodesMixTheirOwnValuesAfterTheJoints) {
    EXPECT_EQ(mInstance.FindAdditionalNode(Symbol("grip"), false), nullptr);
    EXPECT_EQ(mInstance.GetAdditionalNodeCount(), 0);  // a lookup creates nothing
    SkeletonInstance::AdditionalNode* grip = mInstance.FindAdditionalNode(Symbol("grip"), true);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(mInstance.FindAdditionalNode(Symbol("GRIP"), true), grip);
    EXPECT_EQ(mInstance.GetAdditionalNodeCount(), 1);
    grip->mData.mNode.AttachTo(&mInstance.mNodes[2].mNode, false, true);  // held in the hand

    // A joint's name finds the joint before an additional node of the same name.
    SkeletonInstance::AdditionalNode* shadow = mInstance.FindAdditionalNode(Symbol("hand"), true);
    EXPECT_EQ(mInstance.FindNodeRecord(Symbol("hand")), &mInstance.mNodes[2]);
    EXPECT_EQ(mInstance.FindNodeRecord(Symbol("grip")), &grip->mData);
    (void)shadow;

    // A one-node value of a name that is neither a joint nor an additional node is dropped.
    int evaluations = 0;
    PlaybackController* controller = Controller(5);
    auto play = [&](const char* name) {
        auto* probe = new ProbeValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 2)), &evaluations);
        probe->mName = Symbol(name);
        probe->SetType(eValueKind_LookAt);
        probe->mFlags |= eHomogeneousPose | eOwnedByHolder;
        Ptr<AnimationValueInterfaceBase> value(probe);
        const bool applied = mInstance.ApplyValue(controller, value, HandleBase());
        EXPECT_EQ(value, nullptr);
        return applied;
    };
    EXPECT_FALSE(play("nose"));
    ASSERT_TRUE(play("grip"));
    ASSERT_NE(grip->mpMixer, nullptr);
    EngineFrameCounters::AdvanceFrame();
    mInstance.UpdateIfNeeded(true, false);  // root-only evaluations pose additional nodes too
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(grip->mData.mNode.GetLocalTransform().mTrans, Vector3(0, 0, 2));
    EXPECT_EQ(grip->mData.mNode.GetWorldPosition(), Vector3(13, 1, 2));
    mInstance.RemoveControllerValues(controller);
    EngineFrameCounters::AdvanceFrame();
    mInstance.UpdateIfNeeded(false, false);
    EXPECT_EQ(evaluations, 1);  // its value went with the controller
}

TEST_F(SkeletonEvaluationTest, AdditionalNodesSortParentsFirst) {
    const char* names[] = {"tip", "free", "base", "mid"};
    for (const char* name : names)
        mInstance.FindAdditionalNode(Symbol(name), true);
    auto node = [&](const char* name) { return &mInstance.FindAdditionalNode(Symbol(name), false)->mData.mNode; };
    node("mid")->AttachTo(node("base"), false, true);
    node("tip")->AttachTo(node("mid"), false, true);
    mInstance.SortAdditionalNodes();
    std::vector<Symbol> order;
    for (int32_t i = 0; i < mInstance.GetAdditionalNodeCount(); ++i)
        order.push_back(mInstance.GetAdditionalNode(i)->mData.mNode.GetName());
    EXPECT_EQ(order, (std::vector<Symbol>{Symbol("base"), Symbol("mid"), Symbol("tip"), Symbol("free")}));
}

TEST_F(SkeletonEvaluationTest, IKModulesMarkTheirJointsUntilTheirControllerStops) {
    int releases = 0;
    PlaybackController* first = Controller(1);
    PlaybackController* second = Controller(2);
    mInstance.AddIKModule(new JointModule(first, "arm", &releases));
    mInstance.AddIKModule(new JointModule(second, "hand", &releases));
    IKSkeleton* ik = mInstance.GetOrCreateIKSkeleton();
    ASSERT_NE(dynamic_cast<ParticleIKSkeleton*>(ik), nullptr);
    EXPECT_EQ(mInstance.GetOrCreateIKSkeleton(), ik);  // made once
    ik->SetSkeleton(&mInstance);
    EXPECT_NE(mInstance.mNodes[1].mpIKJoint, nullptr);
    EXPECT_NE(mInstance.mNodes[1].mFlags & SklNodeData::kDrivenByIK, 0);
    EXPECT_NE(mInstance.mNodes[2].mFlags & SklNodeData::kDrivenByIK, 0);
    first->Stop();
    PlaybackController::UpdateAll(0.0f, 0.0f);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(mInstance.GetIKModuleCount(), 1);
    EXPECT_EQ(mInstance.mNodes[1].mFlags & SklNodeData::kDrivenByIK, 0);   // cleared with its module
    EXPECT_NE(mInstance.mNodes[2].mFlags & SklNodeData::kDrivenByIK, 0);   // marked again by the other
    EXPECT_EQ(mInstance.GetIKSkeleton(), ik);                              // kept while a module is left
    mInstance.RemoveIKModules(second);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(mInstance.GetIKSkeleton(), nullptr);  // the last module took it along
    EXPECT_EQ(mInstance.mNodes[1].mpIKJoint, nullptr);
    EXPECT_EQ(mInstance.mNodes[2].mFlags & SklNodeData::kDrivenByIK, 0);
    second->Stop();  // its callback went with the module
    PlaybackController::UpdateAll(0.0f, 0.0f);
    EXPECT_EQ(releases, 2);
}

// The particle IK skeleton binds one joint per record (index, bound bit, key name "Unknown"),
// once per instance; it reads the joints' local transforms (no joint has a constrained kind)
// and, without constraints, leaves the evaluated pose as animated.
TEST_F(SkeletonEvaluationTest, TheParticleIKSkeletonBindsEveryJointAndKeepsThePose) {
    auto& ik = static_cast<ParticleIKSkeleton&>(*mInstance.GetOrCreateIKSkeleton());
    ik.SetSkeleton(&mInstance);
    ASSERT_EQ(ik.GetJointCount(), mInstance.mNodes.GetSize());
    IKJoint* first = ik.GetJoint(0);
    ik.SetSkeleton(&mInstance);  // the same instance: nothing changes
    EXPECT_EQ(ik.GetJoint(0), first);
    // "Root" is a joint of the default table: the kind of the joint without a parent and its
    // own name as key name; "arm" and "hand" are not.
    for (int32_t i = 0; i < ik.GetJointCount(); ++i) {
        const IKJoint& joint = *ik.GetJoint(i);
        EXPECT_EQ(mInstance.mNodes[i].mpIKJoint, &joint);
        EXPECT_EQ(joint.mIndex, i);
        EXPECT_EQ(joint.mKind, IKJoint::kBound | (i == 0 ? IKJoint::kKindNoParent : 0));
        EXPECT_EQ(*joint.mpKeyName, Symbol(i == 0 ? "Root" : "Unknown"));
    }
    Transform placed;
    placed.mTrans = Vector3(0.5f, 1.0f, 0.0f);
    mInstance.mNodes[1].mNode.SetLocalTransform(placed);
    ik.ReadJointTransforms();
    EXPECT_EQ(ik.GetJoint(1)->mInput.mTrans, placed.mTrans);
    EXPECT_EQ(ik.GetJoint(1)->mState, IKJoint::kInputLocal);
    EXPECT_EQ(ik.GetJoint(1)->mWeight, 1.0f);
    EXPECT_EQ(ik.GetConstraintCount(), 0);
    mInstance.mbUseAnimationConstraints = true;
    mInstance.EvaluateFull();
    EXPECT_EQ(mInstance.mNodes[1].mNode.GetLocalTransform().mTrans, placed.mTrans);  // no constraint moved it
    EXPECT_EQ(ik.GetJoint(1)->mState & IKJoint::kPreviousValid, 0);                 // nothing was solved
}

// Moves its joint 0.1 along +X per pass, whatever the key.
class SkeletonEvaluationPushConstraint : public AnimationConstraint {
public:
    float Prepare(const JointKey* key) override {
        mbPrepared = key == nullptr;  // the instance has no agent: no key
        return 0.0f;
    }
    void Apply() override { mpJoint->mSolve.mTrans.x += 0.1f; }
    bool mbPrepared = false;
};

// A solve starts from the joints' inputs, prepares each constraint once, applies them three
// times and writes the constrained joints' solved global transforms into their nodes.
TEST_F(SkeletonEvaluationTest, TheParticleIKSolveWritesTheConstrainedJointsBack) {
    auto& ik = static_cast<ParticleIKSkeleton&>(*mInstance.GetOrCreateIKSkeleton());
    ik.SetSkeleton(&mInstance);
    ik.GetJoint(0)->mKind = IKJoint::kBound;  // the root without a kind here
    ik.GetJoint(1)->mKind |= 0x1;  // a ball joint: solved in global space
    Node& node = mInstance.mNodes[1].mNode;
    node.SetLocalTransform(Transform(Quaternion(), Vector3(0.0f, 1.0f, 0.0f)));
    const Vector3 before = node.GetWorldPosition();
    const Vector3 untouched = mInstance.mNodes[0].mNode.GetWorldPosition();
    ik.ReadJointTransforms();
    auto push = std::make_unique<SkeletonEvaluationPushConstraint>();
    push->mpJoint = ik.GetJoint(1);
    SkeletonEvaluationPushConstraint* pushed = push.get();
    ik.AddConstraint(0, std::move(push));
    ik.Solve(0.0f);  // paused: nothing
    EXPECT_EQ(node.GetWorldPosition(), before);
    ik.Solve(0.1f);
    EXPECT_TRUE(pushed->mbPrepared);
    EXPECT_NEAR(node.GetWorldPosition().x, before.x + 0.3f, 1e-5f);
    EXPECT_NEAR(node.GetWorldPosition().y, before.y, 1e-5f);
    EXPECT_EQ(mInstance.mNodes[0].mNode.GetWorldPosition(), untouched);
    EXPECT_NE(ik.GetJoint(1)->mState & IKJoint::kPreviousValid, 0);
    EXPECT_NEAR(ik.GetJoint(1)->mPrevious.mTrans.x, before.x + 0.3f, 1e-5f);
    // The first solve stores zero velocities; the next one the step over the frame time.
    EXPECT_EQ(ik.GetJoint(1)->mLinearVelocity, Vector3());
    EXPECT_NE(ik.GetJoint(1)->mState & IKJoint::kLinearVelocityStored, 0);
    EXPECT_EQ(ik.GetJoint(0)->mState & IKJoint::kLinearVelocityStored, 0);  // no kind: no velocity
    ik.ReadJointTransforms();
    ik.Solve(0.1f);
    EXPECT_NEAR(ik.GetJoint(1)->mLinearVelocity.x, 3.0f, 1e-3f);
    EXPECT_NEAR(ik.GetJoint(1)->mLinearVelocity.y, 0.0f, 1e-3f);
    EXPECT_EQ(ik.GetJoint(1)->mAngularVelocity, Vector3());
    EXPECT_NEAR(node.GetWorldPosition().x, before.x + 0.6f, 1e-5f);
    ik.SetSkeleton(nullptr);  // the constraints go with the joints
    EXPECT_EQ(ik.GetConstraintCount(), 0);
}

// Constraints follow the joint kinds: a bone length per joint with a kind (its shares by the
// kinds of the joint and its parent), the bend constraint of its kind, then its translation and
// rotation constraints; ball-group joints in list 0 and hinge-group joints in list 1; the root
// record gets none.
TEST_F(SkeletonEvaluationTest, TheParticleIKSkeletonBuildsTheConstraintsOfItsJointKinds) {
    auto& ik = static_cast<ParticleIKSkeleton&>(*mInstance.GetOrCreateIKSkeleton());
    ik.SetSkeleton(&mInstance);
    const auto setKinds = [&](int32_t root, int32_t arm, int32_t hand) {
        ik.GetJoint(0)->mKind = IKJoint::kBound | root;
        ik.GetJoint(1)->mKind = IKJoint::kBound | arm;
        ik.GetJoint(2)->mKind = IKJoint::kBound | hand;
        ik.BuildConstraints();
    };
    const auto bone = [&](int32_t list, int32_t index) {
        return dynamic_cast<const BoneLengthConstraint*>(ik.GetConstraint(list, index));
    };
    // Spine-like ball joints below "Root" (0x20, which holds still).
    setKinds(0x20, 0x2, 0x2);
    ASSERT_EQ(ik.GetListCount(0), 8);
    EXPECT_EQ(ik.GetListCount(1), 0);
    ASSERT_NE(bone(0, 0), nullptr);
    EXPECT_EQ(bone(0, 0)->mpJoint, ik.GetJoint(1));
    EXPECT_EQ(bone(0, 0)->mpFirst, ik.GetJoint(0));
    EXPECT_FLOAT_EQ(bone(0, 0)->mNodeShare, 1.0f);
    EXPECT_FLOAT_EQ(bone(0, 0)->mParentShare, 0.0f);
    EXPECT_FLOAT_EQ(bone(0, 1)->mNodeShare, 0.5f);
    const auto* armBend = dynamic_cast<const BallJointAngleConstraint*>(ik.GetConstraint(0, 2));
    ASSERT_NE(armBend, nullptr);
    EXPECT_EQ(armBend->mpSecond, ik.GetJoint(2));
    const auto* handBend = dynamic_cast<const BallJointAngleConstraint*>(ik.GetConstraint(0, 3));
    ASSERT_NE(handBend, nullptr);
    EXPECT_EQ(handBend->mpSecond, nullptr);  // the last record has no next one
    const auto* armStep = dynamic_cast<const JointTranslationConstraint*>(ik.GetConstraint(0, 4));
    ASSERT_NE(armStep, nullptr);
    EXPECT_EQ(armStep->mpSkeleton, &ik);
    EXPECT_EQ(armStep->mpFirst, ik.GetJoint(0));
    EXPECT_EQ(armStep->mpSecond, ik.GetJoint(2));
    EXPECT_EQ(armStep->mReferenceFrame, JointKey::eReferenceFrame_World);
    EXPECT_NE(dynamic_cast<const BallJointRotationConstraint*>(ik.GetConstraint(0, 5)), nullptr);
    EXPECT_NE(dynamic_cast<const JointTranslationConstraint*>(ik.GetConstraint(0, 6)), nullptr);
    EXPECT_NE(dynamic_cast<const BallJointRotationConstraint*>(ik.GetConstraint(0, 7)), nullptr);
    ik.BuildConstraints();  // built again: the same set, not a second one
    EXPECT_EQ(ik.GetListCount(0), 8);

    setKinds(0, 0x1, 0);  // a fixed node: only the parent moves; no bend or motion constraint
    ASSERT_EQ(ik.GetConstraintCount(), 1);
    EXPECT_FLOAT_EQ(bone(0, 0)->mNodeShare, 0.0f);
    EXPECT_FLOAT_EQ(bone(0, 0)->mParentShare, 1.0f);

    // A hinge at the arm, its axis by the side of its rest position (x = 2 >= 0).
    setKinds(0, 0x200, 0x2);
    ASSERT_EQ(ik.GetListCount(1), 4);
    const auto* hinge = dynamic_cast<const HingeJointAngleConstraint*>(ik.GetConstraint(1, 1));
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->mHingeAxis, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_NEAR(hinge->mRestAngle, 0.0f, 1e-5f);  // root, arm and hand in a line at rest
    EXPECT_NE(dynamic_cast<const JointTranslationConstraint*>(ik.GetConstraint(1, 2)), nullptr);
    const auto* hingeTurn = dynamic_cast<const HingeJointRotationConstraint*>(ik.GetConstraint(1, 3));
    ASSERT_NE(hingeTurn, nullptr);
    EXPECT_EQ(hingeTurn->mHingeAxis, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(hingeTurn->mpSecond, ik.GetJoint(2));
    EXPECT_EQ(ik.GetListCount(0), 4);  // the hand: bone, ball bend, translation, rotation
    EXPECT_FLOAT_EQ(bone(0, 0)->mParentShare, 0.5f);

    // A wrist (0x400) ends its chain: its node holds, its translation has no child, no turn.
    // A knee (0x1000) hinges about x.
    setKinds(0, 0x1000, 0x400);
    ASSERT_EQ(ik.GetListCount(1), 6);
    EXPECT_EQ(dynamic_cast<const HingeJointRotationConstraint*>(ik.GetConstraint(1, 5)), nullptr);
    const auto* wristStep = dynamic_cast<const JointTranslationConstraint*>(ik.GetConstraint(1, 5));
    ASSERT_NE(wristStep, nullptr);
    EXPECT_EQ(wristStep->mpJoint, ik.GetJoint(2));
    EXPECT_EQ(wristStep->mpSecond, nullptr);
    EXPECT_FLOAT_EQ(bone(1, 1)->mNodeShare, 0.0f);
    EXPECT_EQ(static_cast<const HingeJointAngleConstraint*>(ik.GetConstraint(1, 2))->mHingeAxis, Vector3(1, 0, 0));
}

// Procedural joint corners: a corner joint X of the root is skinned from a point on the bone
// from its parent P (the root, at the origin) to its partner B (2, 0, 0), whose child C is at
// (2, 2, 0): a bend of 90 degrees, so the corner moves tan(45) x width / 2 = 0.125 along the
// bone past B. The leg corner of this table is moved back instead and turned half about y.
// Without the partner's child, or with corners off, the joint is skinned from its node.
TEST(SkeletonCorners, CornerJointsAreSkinnedOnTheBoneToTheirPartner) {
    EnsureTestScratch();
    struct Case {
        const char* name;
        uint64_t joint;
        uint64_t partner;
        bool corners;
        bool partnerChild;
        Quaternion rotation;
        Vector3 translation;  // of X's skinning matrix (X rests at (1, 0, 0))
    };
    const Quaternion halfTurn(0.0f, 1.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {"arm corner", 0x1D45E11F35E594Eull, 0xE6CE74948C2C505Aull, true, true, Quaternion(), {1.125f, 0, 0}},
        {"leg corner turned", 0x255695DDF374DB46ull, 0xA86A43E612EFC4ABull, true, true, halfTurn, {2.875f, 0, 0}},
        {"corners off", 0x1D45E11F35E594Eull, 0xE6CE74948C2C505Aull, false, true, Quaternion(), {0, 0, 0}},
        {"no partner child", 0x1D45E11F35E594Eull, 0xE6CE74948C2C505Aull, true, false, Quaternion(), {0, 0, 0}},
        {"not a corner", 0x1234ull, 0xE6CE74948C2C505Aull, true, true, Quaternion(), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Skeleton skeleton;
        const Symbol names[] = {Symbol("Root"), Symbol(c.joint), Symbol(c.partner), Symbol("tip")};
        const Vector3 positions[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 2, 0}};
        const int parents[] = {-1, 0, 0, 2};
        for (int i = 0; i < (c.partnerChild ? 4 : 3); ++i) {
            Skeleton::Entry* entry = skeleton.mEntries.AddElement();
            entry->mJointName = names[i];
            entry->mParentIndex = parents[i];
            entry->mLocalPos = positions[i];
        }
        skeleton.DeriveRestData();
        Ptr<Node> agentNode = Node::Create();
        SkeletonInstance instance;
        instance.Build(skeleton, agentNode.Get());
        instance.mbProceduralJointCorners = c.corners;
        instance.EvaluateFull();
        ASSERT_NE(instance.GetSkinningMatrices(), nullptr);
        Matrix4 expected;
        expected.SetRotationTranslation(c.rotation, c.translation);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(instance.mpSkinningMatrices[1][r][k], expected[r][k], 1e-5f) << r << " " << k;
    }
}

}  // namespace skeleton_evaluation_test
