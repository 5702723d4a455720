// The skeleton job of a mesh against a stand-in skeleton (the animation area's services are
// replaced): posing, moving the animated box with the root, rebuilding it from the posed bone
// spheres, and the skinned bounds of one instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/lighting/modules/LightModulesTestSupport.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "resource/handles/HandleObjectCache.h"

namespace skeleton_animation_job_test {

namespace {

// What the job sees of a skeleton: a root joint (or none) that posing moves, and the pose.
struct StandInSkeleton {
    bool mbHasRoot = true;
    Transform mRoot;
    Transform mRootAfterPose;
    std::vector<Matrix4> mPose;
    int mPoseCalls = 0;
    bool mbLastRootMotion = false;
};

StandInSkeleton* gStandIn = nullptr;
Node* gSkinnedNode = nullptr;

MeshSkeletonServices StandInServices() {
    MeshSkeletonServices services;
    services.mpFindSkeleton = [](Node* node) -> void* { return node == gSkinnedNode ? gStandIn : nullptr; };
    services.mpPose = [](void* skeleton, bool rootMotion, bool force) {
        auto* s = static_cast<StandInSkeleton*>(skeleton);
        EXPECT_FALSE(force);
        ++s->mPoseCalls;
        s->mbLastRootMotion = rootMotion;
        s->mRoot = s->mRootAfterPose;
    };
    services.mpFindJoint = [](void* skeleton, const Symbol& name, Transform* pOut) {
        auto* s = static_cast<StandInSkeleton*>(skeleton);
        if (!s->mbHasRoot || name != Symbol("root"))
            return false;
        *pOut = s->mRoot;
        return true;
    };
    services.mpGetPose = [](void* skeleton, int32_t* pCount) -> const Matrix4* {
        auto* s = static_cast<StandInSkeleton*>(skeleton);
        *pCount = static_cast<int32_t>(s->mPose.size());
        return s->mPose.empty() ? nullptr : s->mPose.data();
    };
    return services;
}

BoundingBox Box(const Vector3& lo, const Vector3& hi) {
    BoundingBox box;
    box.mMin = lo;
    box.mMax = hi;
    return box;
}

Matrix4 Translation(const Vector3& t) {
    Matrix4 m;
    m.MakeTranslation(t);
    return m;
}

// A mesh with one palette of three bones: a sphere of radius 1 at (1, 0, 0) with vertices, one
// of radius 2 at the origin with vertices, and one without vertices.
D3DMesh* SailorMesh(const char* name) {
    auto* mesh = new D3DMesh;
    mesh->mName = name;
    DCArray<K3MeshBonePaletteEntry>* palette = mesh->mMeshData.mBonePalettes.AddElement();
    const struct {
        Vector3 mCentre;
        float mRadius;
        int32_t mVerts;
    } bones[] = {{{1, 0, 0}, 1.0f, 10}, {{0, 0, 0}, 2.0f, 4}, {{0, 0, 0}, 50.0f, 0}};
    for (const auto& bone : bones) {
        K3MeshBonePaletteEntry* entry = palette->AddElement();
        entry->mBoundingSphere.mCenter = bone.mCentre;
        entry->mBoundingSphere.mRadius = bone.mRadius;
        entry->mNumVerts = bone.mVerts;
    }
    return mesh;
}

class SkeletonJob : public LightModuleGame {
protected:
    void SetUp() override {
        LightModuleGame::SetUp();
        Scene quay;
        AddRecord(quay, "sailor", {});
        Open(quay, "quay");
        gStandIn = &mSkeleton;
        gSkinnedNode = Find("sailor")->GetNode();
        MeshSkeletonServices::Install(StandInServices());
        mpMesh = new RenderObject_Mesh();
        gSkinnedNode->AddObjData(mpMesh, Symbol());
        mpMesh->SetAgent(Ptr<Agent>(Find("sailor")));
        mpMesh->mAnimatedBoundingBox = Box({-1, -1, -1}, {1, 1, 1});
    }
    void TearDown() override {
        MeshSkeletonServices::Install(MeshSkeletonServices());
        gStandIn = nullptr;
        gSkinnedNode = nullptr;
        LightModuleGame::TearDown();
    }

    // Runs a job for the mesh on this thread, as the update does without workers.
    void Run(bool rootMotion) {
        SkeletonAnimationJob job(mpMesh, rootMotion);
        EXPECT_TRUE(job.IsStatic());
        EXPECT_EQ(job.Execute(nullptr), nullptr);
        EXPECT_EQ(job.GetResult(), Job::kResultSuccess);
    }
    // An instance of the sailor mesh whose palette maps to joints `a`, `b` and `c`.
    void AddSailorInstance(int a, int b, int c) {
        RenderObject_Mesh::MeshInstance* instance = mpMesh->mMeshInstanceList.AddElement();
        const std::string name = "sailor" + std::to_string(++mMeshCount) + ".d3dmesh";
        instance->mhD3DMesh = Handle<D3DMesh>(HandleObjectCache::Get()->AddGeneratedObject(
            SailorMesh(name.c_str()), GetTypeDescription<D3DMesh>(), Symbol(name.c_str()), false));
        RenderObject_Mesh::BonePaletteInstance* palette = instance->mBonePalettes.AddElement();
        for (int index : {a, b, c})
            palette->mBoneIndices.AddElement(index);
    }

    StandInSkeleton mSkeleton;
    RenderObject_Mesh* mpMesh = nullptr;
    int mMeshCount = 0;
};

}  // namespace

TEST_F(SkeletonJob, RootMotionMovesTheBoxWithTheRoot) {
    struct Case {
        const char* mName;
        bool mbHasRoot;
        Transform mBefore, mAfter;
        BoundingBox mExpected;
    } cases[] = {
        {"no root", false, Transform(), Transform(Quaternion(), {5, 0, 0}), Box({-1, -1, -1}, {1, 1, 1})},
        {"root still", true, Transform(Quaternion(), {3, 0, 0}), Transform(Quaternion(), {3, 0, 0}),
         Box({-1, -1, -1}, {1, 1, 1})},
        {"root moved by (1, 0, 0)", true, Transform(), Transform(Quaternion(), {1, 0, 0}), Box({0, -1, -1}, {2, 1, 1})},
        // The move is the root's motion in the frame of where it was: from a quarter turn
        // about z at (2, 0, 0) to the same turn at (2, 3, 0) is 3 along the root's own x.
        {"turned root", true, Transform(Quaternion(0, 0, 0.70710677f, 0.70710677f), {2, 0, 0}),
         Transform(Quaternion(0, 0, 0.70710677f, 0.70710677f), {2, 3, 0}), Box({2, -1, -1}, {4, 1, 1})},
    };
    for (const Case& c : cases) {
        mpMesh->mAnimatedBoundingBox = Box({-1, -1, -1}, {1, 1, 1});
        mSkeleton.mbHasRoot = c.mbHasRoot;
        mSkeleton.mRoot = c.mBefore;
        mSkeleton.mRootAfterPose = c.mAfter;
        mSkeleton.mPoseCalls = 0;
        Run(true);
        EXPECT_EQ(mSkeleton.mPoseCalls, 1) << c.mName;  // posed even without a root
        EXPECT_TRUE(mSkeleton.mbLastRootMotion) << c.mName;
        const BoundingBox& box = mpMesh->mAnimatedBoundingBox;
        EXPECT_NEAR(box.mMin.x, c.mExpected.mMin.x, 1e-5f) << c.mName;
        EXPECT_NEAR(box.mMax.x, c.mExpected.mMax.x, 1e-5f) << c.mName;
        EXPECT_NEAR(box.mMin.y, c.mExpected.mMin.y, 1e-5f) << c.mName;
        EXPECT_NEAR(box.mMax.y, c.mExpected.mMax.y, 1e-5f) << c.mName;
    }
}

TEST_F(SkeletonJob, WithoutRootMotionTheBoxIsRebuiltFromPosedBones) {
    // No instance has bones: the old box stays, though the skeleton is posed.
    mSkeleton.mPose = {Translation({0, 0, 0}), Translation({0, 10, 0})};
    Run(false);
    EXPECT_EQ(mSkeleton.mPoseCalls, 1);
    EXPECT_FALSE(mSkeleton.mbLastRootMotion);
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(1, 1, 1));
    // Bones mapped to no joint (-1) or past the pose add nothing either.
    AddSailorInstance(-1, 7, 1);
    Run(false);
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(1, 1, 1));

    // Bone 0 (radius 1 at (1, 0, 0)) on joint 1, moved up 10; bone 1 (radius 2) on joint 0;
    // the bone without vertices adds nothing however large.
    mpMesh->mMeshInstanceList.Truncate(0);
    AddSailorInstance(1, 0, 0);
    Run(false);
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMin, Vector3(-2, -2, -2));
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(2, 11, 2));
    // A second instance widens the same box.
    mSkeleton.mPose[0] = Translation({-20, 0, 0});
    AddSailorInstance(0, 0, 0);
    Run(false);
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMin, Vector3(-22, -2, -2));
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(2, 11, 2));
}

TEST_F(SkeletonJob, SkinnedBoundsCountTheBonesThatContribute) {
    AddSailorInstance(0, 1, 0);
    const Matrix4 pose[2] = {Translation({0, 0, 5}), Translation({1, 1, 1})};
    BoundingBox box;
    box.SetEmpty();
    EXPECT_EQ(RenderObject_Mesh::AccumulateSkinnedBounds(mpMesh->mMeshInstanceList[0], pose, 2, box), 2);
    EXPECT_EQ(box.mMin, Vector3(-1, -1, -1));
    EXPECT_EQ(box.mMax, Vector3(3, 3, 6));
    EXPECT_EQ(RenderObject_Mesh::AccumulateSkinnedBounds(mpMesh->mMeshInstanceList[0], nullptr, 0, box), 0);
    // An instance whose mesh is not loaded adds nothing.
    RenderObject_Mesh::MeshInstance unloaded;
    unloaded.mBonePalettes.AddElement()->mBoneIndices.AddElement(0);
    EXPECT_EQ(RenderObject_Mesh::AccumulateSkinnedBounds(unloaded, pose, 2, box), 0);
}

TEST_F(SkeletonJob, AnAgentWithoutSkeletonIsLeftAlone) {
    gSkinnedNode = nullptr;
    Run(true);
    Run(false);
    EXPECT_EQ(mSkeleton.mPoseCalls, 0);
    EXPECT_EQ(mpMesh->mAnimatedBoundingBox.mMax, Vector3(1, 1, 1));
    // The handle word of a job is the job itself when it is static.
    SkeletonAnimationJob job(mpMesh, false);
    EXPECT_EQ(SkeletonAnimationJob::GetStaticHandle(&job), reinterpret_cast<uint64_t>(&job));
    EXPECT_EQ(SkeletonAnimationJob::GetStaticHandle(nullptr), 1u);
}

}  // namespace skeleton_animation_job_test
