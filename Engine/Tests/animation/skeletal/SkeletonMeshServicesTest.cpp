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

}  // namespace skeleton_mesh_services_test
