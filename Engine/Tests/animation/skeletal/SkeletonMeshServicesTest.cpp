// The skeleton services the mesh renderer uses, on a real skeleton instance: finding it on its
// agent's node, the root joint's transform, posing and the joint matrices.
#include <gtest/gtest.h>

#include "animation/Skeleton.h"
#include "animation/mixers/MixerTestSupport.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/skeletal/SkeletonMeshServices.h"
#include "core/time/EngineFrameCounters.h"
#include "render/mesh/SkeletonAnimationJob.h"

namespace skeleton_mesh_services_test {

namespace {

class SkeletonMeshServicesTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        EnsureTestScratch();
        const char* names[] = {"Root", "spine"};
        for (int i = 0; i < 2; ++i) {
            Skeleton::Entry* entry = mSkeleton.mEntries.AddElement();
            entry->mJointName = Symbol(names[i]);
            entry->mParentIndex = i - 1;
            entry->mLocalPos = Vector3(0, 1.0f + i, 0);
        }
        mSkeleton.DeriveRestData();
        mAgentNode = Node::Create();
        mpInstance = new SkeletonInstance();
        mpInstance->Build(mSkeleton, mAgentNode.Get());
        mAgentNode->AddObjData(mpInstance, Symbol());
    }
    void TearDown() override {
        MeshSkeletonServices::Install(MeshSkeletonServices());
        mAgentNode = nullptr;
        MixerFixture::TearDown();
    }

    Skeleton mSkeleton;
    Ptr<Node> mAgentNode;
    SkeletonInstance* mpInstance = nullptr;  // the node's
};

}  // namespace

TEST_F(SkeletonMeshServicesTest, MeshesFindReadAndPoseTheInstance) {
    MeshSkeletonServices::Install(MeshSkeletonServices());
    EXPECT_EQ(MeshSkeletonServices::FindSkeleton(mAgentNode.Get()), nullptr);  // not installed
    SkeletonMeshServices_Install();
    SkeletonMeshServices_Install();  // once is enough; again changes nothing
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    ASSERT_NE(services.mpPose, nullptr);
    EXPECT_EQ(MeshSkeletonServices::FindSkeleton(mAgentNode.Get()), mpInstance);
    Ptr<Node> other = Node::Create();
    EXPECT_EQ(MeshSkeletonServices::FindSkeleton(other.Get()), nullptr);

    // The root record's own transform (names compare without case).
    mpInstance->mNodes[0].mAnimPos = Vector3(4, 5, 6);
    Transform root;
    ASSERT_TRUE(services.mpFindJoint(mpInstance, Symbol("root"), &root));
    EXPECT_EQ(root.mTrans, Vector3(4, 5, 6));
    EXPECT_FALSE(services.mpFindJoint(mpInstance, Symbol("tail"), &root));

    EngineFrameCounters::AdvanceFrame();
    services.mpPose(mpInstance, false, false);
    int32_t count = 0;
    const Matrix4* pose = services.mpGetPose(mpInstance, &count);
    EXPECT_EQ(count, 2);
    EXPECT_NE(pose, nullptr);

    // Bone palettes map names to entries of the skeleton the instance poses.
    EXPECT_EQ(services.mpGetSkeletonData(mpInstance), mpInstance->mhSkeleton.GetObject());
    EXPECT_EQ(services.mpFindEntryIndex(&mSkeleton, Symbol("spine")), 1);
    EXPECT_EQ(services.mpFindEntryIndex(&mSkeleton, Symbol("Root")), 0);
    EXPECT_EQ(services.mpFindEntryIndex(&mSkeleton, Symbol("tail")), -1);
    // A dependency that names no agent is no dependency.
    struct NoAgent : AnimationDependency {
        Ptr<Agent> GetDependentAgent() override { return Ptr<Agent>(); }
    } none;
    mpInstance->AddDependency(&none);
    Agent* agents[2] = {};
    EXPECT_EQ(services.mpGetDependencyAgents(mpInstance, agents, 2), 0);
    mpInstance->RemoveDependency(&none);
}

// The skeleton keeps the joints its meshes ask for: every joint until a first request, then
// the union of every requester's levels; a renewed request replaces the requester's last one,
// a level of -1 asks for nothing and a bone the skeleton lacks is passed over.
TEST_F(SkeletonMeshServicesTest, BoneRequestsKeepTheJointsAskedFor) {
    SkeletonMeshServices_Install();
    const MeshSkeletonServices& services = MeshSkeletonServices::Get();
    ASSERT_NE(services.mpBeginBoneRequests, nullptr);
    EXPECT_TRUE(mpInstance->IsBoneRequested(0));
    EXPECT_TRUE(mpInstance->IsBoneRequested(1));
    EXPECT_FALSE(mpInstance->IsBoneRequested(2));  // no such joint

    DCArray<Symbol> spine;
    spine.AddElement(Symbol("spine"));
    spine.AddElement(Symbol("tail"));
    DCArray<Symbol> root;
    root.AddElement(Symbol("Root"));
    const Symbol crab("crab.prop"), gull("gull.prop");
    const struct {
        Symbol mRequester;
        int32_t mLOD;
        const DCArray<Symbol>* mpBones;
        bool mRoot, mSpine;  // asked for after this request
    } steps[] = {
        {crab, 0, &spine, false, true},
        {gull, 1, &root, true, true},
        {crab, -1, nullptr, true, false},
        {gull, -1, &root, false, false},
    };
    for (const auto& step : steps) {
        services.mpBeginBoneRequests(mpInstance, step.mRequester, 1);
        services.mpRequestLODBones(mpInstance, step.mRequester, 0, step.mLOD, step.mpBones);
        services.mpEndBoneRequests(mpInstance);
        EXPECT_EQ(mpInstance->IsBoneRequested(0), step.mRoot) << step.mLOD;
        EXPECT_EQ(mpInstance->IsBoneRequested(1), step.mSpine) << step.mLOD;
        EXPECT_EQ(mpInstance->GetRequestedLOD(step.mRequester, 0), step.mLOD);
    }
    EXPECT_EQ(mpInstance->GetRequestedLOD(crab, 1), -1);  // no such mesh
    EXPECT_EQ(mpInstance->GetRequestedLOD(Symbol("none"), 0), -1);
}

}  // namespace skeleton_mesh_services_test
