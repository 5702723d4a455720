// The mesh object's skeleton update against a stand-in skeleton (the animation area's services
// are replaced): once per frame with a full update after a bounds-only one, parents first, a
// mesh without a skeleton waiting on its parent's job, a skeleton posed from another agent's
// after that agent's mesh; bone palettes mapped to joints by name;
// bone matrices packed as rows.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/jobs/JobHandleList.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/LinearHeap.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "render/core/RenderFrame.h"
#include "render/effects/K3EffectParameterGroup.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "render/mesh/SkeletonAnimationJob.h"
#include "resource/handles/HandleObjectCache.h"
#include "scene/SceneTestGame.h"

namespace mesh_skeleton_update_test {

namespace {

// A skeleton as the update sees it: joints by name, one pose matrix, and the poses asked for.
struct StandInRig {
    std::map<std::string, int32_t> mJoints;
    std::vector<bool> mPoses;  // root motion of each pose, in order
    std::vector<Matrix4> mPose = std::vector<Matrix4>(4);
    Agent* mpDependency = nullptr;
    Symbol mSourceAgent;      // the agent whose skeleton the pose comes from
    int32_t mFrameStarts = 0;  // per-frame resets asked for
    // The bone requests of the last Begin-End: requester, then per mesh its level and bones.
    Symbol mRequester;
    std::vector<std::pair<int32_t, std::vector<Symbol>>> mRequests;
    int32_t mEnded = 0;
};

std::map<Node*, StandInRig*> gRigs;
std::vector<StandInRig*> gPoseOrder;
std::mutex gPoseMutex;  // jobs pose on workers

MeshSkeletonServices RigServices() {
    MeshSkeletonServices services;
    services.mpFindSkeleton = [](Node* node) -> void* {
        auto found = gRigs.find(node);
        return found != gRigs.end() ? found->second : nullptr;
    };
    services.mpPose = [](void* skeleton, bool rootMotion, bool) {
        auto* rig = static_cast<StandInRig*>(skeleton);
        std::lock_guard<std::mutex> lock(gPoseMutex);
        rig->mPoses.push_back(rootMotion);
        gPoseOrder.push_back(rig);
    };
    services.mpBeginFrame = [](void* skeleton) { ++static_cast<StandInRig*>(skeleton)->mFrameStarts; };
    services.mpGetSourceAgent = [](void* skeleton) { return static_cast<StandInRig*>(skeleton)->mSourceAgent; };
    services.mpFindJoint = [](void*, const Symbol&, Transform*) { return false; };
    services.mpGetPose = [](void* skeleton, int32_t* pCount) -> const Matrix4* {
        auto* rig = static_cast<StandInRig*>(skeleton);
        *pCount = static_cast<int32_t>(rig->mPose.size());
        return rig->mPose.data();
    };
    services.mpGetSkeletonData = [](void* skeleton) -> const void* { return skeleton; };
    services.mpFindEntryIndex = [](const void* data, const Symbol& name) -> int32_t {
        const auto* rig = static_cast<const StandInRig*>(data);
        for (const auto& [joint, index] : rig->mJoints)
            if (Symbol(joint.c_str()) == name)
                return index;
        return -1;
    };
    services.mpGetDependencyAgents = [](void* skeleton, Agent** pOut, int32_t capacity) -> int32_t {
        auto* rig = static_cast<StandInRig*>(skeleton);
        if (rig->mpDependency == nullptr)
            return 0;
        if (capacity > 0)
            pOut[0] = rig->mpDependency;
        return 1;
    };
    services.mpBeginBoneRequests = [](void* skeleton, const Symbol& requester, int32_t meshCount) {
        auto* rig = static_cast<StandInRig*>(skeleton);
        rig->mRequester = requester;
        rig->mRequests.assign(size_t(meshCount), {-2, {}});  // -2: not asked
    };
    services.mpRequestLODBones = [](void* skeleton, const Symbol&, int32_t mesh, int32_t lod,
                                    const DCArray<Symbol>* bones) {
        auto& request = static_cast<StandInRig*>(skeleton)->mRequests.at(size_t(mesh));
        request.first = lod;
        if (bones != nullptr)
            request.second.assign(bones->begin(), bones->end());
    };
    services.mpEndBoneRequests = [](void* skeleton) { ++static_cast<StandInRig*>(skeleton)->mEnded; };
    return services;
}

// A crab mesh: palettes of named bones (each bone with vertices), CPU skinned or not.
D3DMesh* CrabMesh(const char* name, const std::vector<std::vector<const char*>>& palettes, bool cpuSkinned) {
    auto* mesh = new D3DMesh;
    mesh->mName = name;
    for (const auto& bones : palettes) {
        DCArray<K3MeshBonePaletteEntry>* palette = mesh->mMeshData.mBonePalettes.AddElement();
        for (const char* bone : bones) {
            K3MeshBonePaletteEntry* entry = palette->AddElement();
            entry->mBoneName = Symbol(bone);
            entry->mNumVerts = 3;
        }
    }
    if (cpuSkinned)
        mesh->mMeshData.mpCPUSkinningData = new K3MeshCPUSkinningData();
    return mesh;
}

class MeshSkeletonUpdate : public SceneTestGame {
protected:
    void SetUp() override {
        SceneTestGame::SetUp();
        Scene harbour;
        for (const char* name : {"crab", "shell", "gull"})
            AddRecord(harbour, name, {});
        harbour.mName = String("harbour");
        WriteScene(harbour, "harbour.scene");
        Scene::RequestOpen(ResourceAddress(String("harbour.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        Frame();
        MeshSkeletonServices::Install(RigServices());
        for (const char* name : {"crab", "shell", "gull"}) {
            auto* mesh = new RenderObject_Mesh();
            Find(name)->GetNode()->AddObjData(mesh, Symbol());
            mesh->SetAgent(Ptr<Agent>(Find(name)));
            mMeshes[name] = mesh;
        }
        gRigs[Find("crab")->GetNode()] = &mCrab;
    }
    void TearDown() override {
        MeshSkeletonServices::Install(MeshSkeletonServices());
        gRigs.clear();
        gPoseOrder.clear();
        SceneTestGame::TearDown();
    }
    RenderObject_Mesh::MeshInstance& AddInstance(const char* agent, D3DMesh* mesh) {
        RenderObject_Mesh::MeshInstance* instance = mMeshes[agent]->mMeshInstanceList.AddElement();
        instance->mhD3DMesh = Handle<D3DMesh>(HandleObjectCache::Get()->AddGeneratedObject(
            mesh, GetTypeDescription<D3DMesh>(), Symbol(mesh->mName.c_str()), false));
        return *instance;
    }
    static void NextFrame() { EngineFrameCounters::AdvanceFrame(); }

    StandInRig mCrab;
    std::map<std::string, RenderObject_Mesh*> mMeshes;
};

}  // namespace

TEST_F(MeshSkeletonUpdate, OneUpdatePerFrameUnlessAFullOneFollowsBoundsOnly) {
    struct Call {
        bool mbBoundsOnly;
    };
    const struct Case {
        const char* mName;
        bool mbCulling;
        std::vector<Call> mCalls;
        std::vector<bool> mPoses;  // root motion of each pose made
    } cases[] = {
        {"full, then bounds only", true, {{false}, {true}}, {false}},
        {"bounds only twice", true, {{true}, {true}}, {true}},
        {"bounds only, then full", true, {{true}, {false}, {false}}, {true, false}},
        {"never culled: bounds only is a full update", false, {{true}, {false}}, {false}},
    };
    RenderObject_Mesh* crab = mMeshes["crab"];
    for (const Case& c : cases) {
        NextFrame();
        crab->mbCulling = c.mbCulling;
        mCrab.mPoses.clear();
        mCrab.mFrameStarts = 0;
        for (const Call& call : c.mCalls)
            crab->_UpdateSkeletonAnimation(call.mbBoundsOnly, false, nullptr);
        EXPECT_EQ(mCrab.mPoses, c.mPoses) << c.mName;
        EXPECT_EQ(mCrab.mFrameStarts, 1) << c.mName;  // reset before the frame's first update only
        EXPECT_EQ(crab->mpSkeletonJob, nullptr) << c.mName;  // a direct update leaves no job
    }
    // A new frame updates again, its time added to the frame's skeleton-update counter; a
    // second call in the frame adds nothing.
    mCrab.mPoses.clear();
    NextFrame();
    const FrameTimer& timer = FrameTimer::Get();
    const int32_t pair = FrameTimer::eRenderCounter_SkeletonUpdate;
    const float before = timer.GetRenderCounter(pair, timer.GetRenderCounterSlot(pair));
    crab->_UpdateSkeletonAnimation(false, false, nullptr);
    EXPECT_EQ(mCrab.mPoses, std::vector<bool>{false});
    const float after = timer.GetRenderCounter(pair, timer.GetRenderCounterSlot(pair));
    EXPECT_GT(after, before);
    crab->_UpdateSkeletonAnimation(false, false, nullptr);
    EXPECT_EQ(timer.GetRenderCounter(pair, timer.GetRenderCounterSlot(pair)), after);
}

TEST_F(MeshSkeletonUpdate, ParentsAndDependenciesArePosedFirst) {
    // The shell rides on the crab and has no skeleton; the gull has one that reads the crab's.
    Find("shell")->GetNode()->AttachTo(Find("crab")->GetNode(), false, false);
    StandInRig gull;
    gull.mpDependency = Find("crab");
    gRigs[Find("gull")->GetNode()] = &gull;

    NextFrame();
    mMeshes["gull"]->_UpdateSkeletonAnimation(false, false, nullptr);
    ASSERT_EQ(gPoseOrder.size(), 2u);
    EXPECT_EQ(gPoseOrder[0], &mCrab);
    EXPECT_EQ(gPoseOrder[1], &gull);
    // The shell's update poses its parent, and nothing of its own.
    NextFrame();
    gPoseOrder.clear();
    mMeshes["shell"]->_UpdateSkeletonAnimation(false, false, nullptr);
    ASSERT_EQ(gPoseOrder.size(), 1u);
    EXPECT_EQ(gPoseOrder[0], &mCrab);
}

// A skeleton whose pose comes from another agent's waits for that agent's mesh alone: its
// dependencies' meshes are not updated first.
TEST_F(MeshSkeletonUpdate, ASourceAgentsMeshIsPosedFirstInPlaceOfTheDependencies) {
    StandInRig shell;
    gRigs[Find("shell")->GetNode()] = &shell;
    StandInRig gull;
    gull.mSourceAgent = Symbol("crab");
    gull.mpDependency = Find("shell");
    gRigs[Find("gull")->GetNode()] = &gull;
    NextFrame();
    mMeshes["gull"]->_UpdateSkeletonAnimation(false, false, nullptr);
    EXPECT_EQ(gPoseOrder, (std::vector<StandInRig*>{&mCrab, &gull}));
    // Named but not there: no mesh to wait for, and still no dependency walk.
    gull.mSourceAgent = Symbol("kraken");
    NextFrame();
    gPoseOrder.clear();
    mMeshes["gull"]->_UpdateSkeletonAnimation(false, false, nullptr);
    EXPECT_EQ(gPoseOrder, (std::vector<StandInRig*>{&gull}));
    gull.mSourceAgent = Symbol();
    NextFrame();
    gPoseOrder.clear();
    mMeshes["gull"]->_UpdateSkeletonAnimation(false, false, nullptr);
    EXPECT_EQ(gPoseOrder, (std::vector<StandInRig*>{&shell, &gull}));
}

TEST_F(MeshSkeletonUpdate, JobsRunAfterTheirParentsAndTheFrameWaitsForThem) {
    ASSERT_TRUE(JobScheduler::Initialize(2));
    Find("shell")->GetNode()->AttachTo(Find("crab")->GetNode(), false, false);
    StandInRig shell;
    gRigs[Find("shell")->GetNode()] = &shell;
    StandInRig gull;
    gull.mpDependency = Find("crab");
    gRigs[Find("gull")->GetNode()] = &gull;

    LinearHeap heap;
    JobHandleList jobs;
    NextFrame();
    for (const char* name : {"gull", "shell", "crab"}) {
        RenderObject_Mesh* mesh = mMeshes[name];
        mesh->mbSeenByMainView = true;
        mesh->_UpdateSkeletonAnimation(false, true, &heap);
        ASSERT_NE(mesh->mpSkeletonJob, nullptr) << name;
        jobs.Add(JobHandleBase(mesh->mpSkeletonJob));
    }
    EXPECT_EQ(jobs.WaitAll(), 0);
    ASSERT_EQ(gPoseOrder.size(), 3u);  // the crab once, though three updates asked for it
    EXPECT_EQ(gPoseOrder[0], &mCrab);

    // A mesh without a skeleton under a posed parent takes the parent's job.
    gRigs.erase(Find("shell")->GetNode());
    NextFrame();
    gPoseOrder.clear();
    mMeshes["crab"]->_UpdateSkeletonAnimation(false, true, &heap);
    mMeshes["shell"]->_UpdateSkeletonAnimation(false, true, &heap);
    EXPECT_EQ(mMeshes["shell"]->mpSkeletonJob, mMeshes["crab"]->mpSkeletonJob);
    jobs.Add(JobHandleBase(mMeshes["crab"]->mpSkeletonJob));
    EXPECT_EQ(jobs.WaitAll(), 0);
    EXPECT_EQ(gPoseOrder.size(), 1u);

    // The frame's first pass: an object no main view saw gets a bounds-only job.
    NextFrame();
    mCrab.mPoses.clear();
    mMeshes["crab"]->mbSeenByMainView = false;
    mMeshes["crab"]->Update(&jobs, &heap, false, false);
    EXPECT_EQ(jobs.GetCount(), 1);
    mMeshes["crab"]->Update(&jobs, &heap, true, true);  // it turned out visible
    EXPECT_EQ(jobs.GetCount(), 2);
    EXPECT_EQ(jobs.WaitAll(), 0);
    EXPECT_EQ(mCrab.mPoses, (std::vector<bool>{true, false}));
}

// Each instance asks the agent's skeleton for the bones of the level it draws, under the
// agent's property-set name; an instance below one pixel (level -1) asks for none, and one
// whose mesh is not there makes no request.
TEST_F(MeshSkeletonUpdate, EachInstanceAsksForItsLevelsBones) {
    RenderObject_Mesh& crab = *mMeshes["crab"];
    const struct {
        int32_t mLOD;  // the level chosen this frame
        int32_t mAsked;
        std::vector<Symbol> mBones;
    } cases[] = {{1, 1, {Symbol("claw_l")}}, {-1, -1, {}}, {0, 0, {Symbol("body"), Symbol("claw_r")}}};
    for (int32_t i = 0; i < 3; ++i) {
        RenderObject_Mesh::MeshInstance& instance =
            AddInstance("crab", CrabMesh(("crab_lod" + std::to_string(i) + ".d3dmesh").c_str(), {}, false));
        instance.mLODs.SetSize(2);
        instance.mLODs[0].mBones.AddElement(Symbol("body"));
        instance.mLODs[0].mBones.AddElement(Symbol("claw_r"));
        instance.mLODs[1].mBones.AddElement(Symbol("claw_l"));
        instance.mBoneRequestLOD = cases[i].mLOD;
    }
    RenderObject_Mesh::MeshInstance* missing = crab.mMeshInstanceList.AddElement();  // no mesh
    missing->mBoneRequestLOD = 0;
    crab.RequestBones();
    EXPECT_EQ(mCrab.mEnded, 1);
    EXPECT_EQ(mCrab.mRequester, crab.BoneRequester());
    EXPECT_NE(mCrab.mRequester, Symbol());
    ASSERT_EQ(mCrab.mRequests.size(), 4u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mCrab.mRequests[size_t(i)].first, cases[i].mAsked) << i;
        EXPECT_EQ(mCrab.mRequests[size_t(i)].second, cases[i].mBones) << i;
    }
    EXPECT_EQ(mCrab.mRequests[3].first, -2);  // never asked

    // An agent without a skeleton asks nothing.
    mMeshes["shell"]->RequestBones();
    EXPECT_EQ(mCrab.mEnded, 1);
}

// Culling and the views' planes take the object through the skeleton's "root" joint first,
// then the world; without a skeleton or a root joint, the world alone.
TEST_F(MeshSkeletonUpdate, TheRootJointGoesBeforeTheWorldInTheObjectMatrix) {
    mCrab.mPose[2].SetTranslationScale(5.0f, 0.0f, 0.0f, 2.0f, 2.0f, 2.0f);
    Transform placed;
    placed.mTrans = Vector3(0.0f, 1.0f, 0.0f);
    const struct {
        const char* mAgent;
        bool mbRootJoint;
        Vector3 mOrigin;  // where the object's origin lands
        Vector3 mUnitX;   // and its point (1, 0, 0)
    } cases[] = {{"crab", true, {5, 1, 0}, {7, 1, 0}}, {"crab", false, {0, 1, 0}, {1, 1, 0}},
                 {"shell", true, {0, 1, 0}, {1, 1, 0}}};
    for (const auto& c : cases) {
        mCrab.mJoints.clear();
        if (c.mbRootJoint)
            mCrab.mJoints["root"] = 2;
        RenderObject_Mesh& mesh = *mMeshes[c.mAgent];
        mesh.NodeInvalidated(nullptr);
        mesh.UpdateTransform(placed);
        const Matrix4 object = mesh.ObjectMatrix();
        const Vector3 origin = object.TransformPoint(Vector3(0, 0, 0)), unitX = object.TransformPoint(Vector3(1, 0, 0));
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_NEAR((&origin.x)[k], (&c.mOrigin.x)[k], 1e-5f) << c.mAgent << " " << c.mbRootJoint;
            EXPECT_NEAR((&unitX.x)[k], (&c.mUnitX.x)[k], 1e-5f) << c.mAgent << " " << c.mbRootJoint;
        }
    }
}

TEST_F(MeshSkeletonUpdate, BonePalettesMapToJointsByName) {
    mCrab.mJoints = {{"body", 0}, {"claw_l", 2}, {"claw_r", 3}};
    RenderObject_Mesh::MeshInstance& gpu =
        AddInstance("crab", CrabMesh("crab_gpu.d3dmesh", {{"body", "claw_l"}, {"claw_r", "antenna"}}, false));
    RenderObject_Mesh::MeshInstance& cpu =
        AddInstance("crab", CrabMesh("crab_cpu.d3dmesh", {{"claw_r", "body", "eye"}}, true));
    NextFrame();
    mMeshes["crab"]->_UpdateSkeletonAnimation(false, false, nullptr);

    ASSERT_EQ(gpu.mBonePalettes.GetSize(), 2);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices.GetSize(), 2);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices[0], 0);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices[1], 2);
    EXPECT_EQ(gpu.mBonePalettes[1].mBoneIndices[0], 3);
    EXPECT_EQ(gpu.mBonePalettes[1].mBoneIndices[1], -1);  // the skeleton has no antenna
    EXPECT_EQ(gpu.mCPUSkinning.mBonePalette.GetSize(), 0);
    EXPECT_EQ(cpu.mBonePalettes.GetSize(), 0);
    ASSERT_EQ(cpu.mCPUSkinning.mBonePalette.GetSize(), 3);
    EXPECT_EQ(cpu.mCPUSkinning.mBonePalette[0], 3);
    EXPECT_EQ(cpu.mCPUSkinning.mBonePalette[1], 0);
    EXPECT_EQ(cpu.mCPUSkinning.mBonePalette[2], -1);

    // The same skeleton again changes nothing; another one maps afresh; none keeps the old.
    gpu.mBonePalettes[0].mBoneIndices[0] = 9;
    mMeshes["crab"]->UpdateBonePalettes(gpu, &mCrab);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices[0], 9);
    StandInRig other;
    other.mJoints = {{"body", 1}};
    mMeshes["crab"]->UpdateBonePalettes(gpu, &other);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices[0], 1);
    EXPECT_EQ(gpu.mBonePalettes[0].mBoneIndices[1], -1);
    mMeshes["crab"]->UpdateBonePalettes(gpu, nullptr);
    EXPECT_EQ(gpu.mpSkinningSource, &other);
}

// A mesh skinned on the CPU bounds its posed bones as one skinned on the GPU does: its one
// palette is mapped in its skinning state, not in the GPU palettes.
TEST_F(MeshSkeletonUpdate, PosedBonesBoundCPUAndGPUSkinnedMeshesAlike) {
    mCrab.mJoints = {{"body", 0}, {"claw_r", 1}};
    D3DMesh* gpuMesh = CrabMesh("crab_gpu.d3dmesh", {{"body", "claw_r"}}, false);
    D3DMesh* cpuMesh = CrabMesh("crab_cpu.d3dmesh", {{"claw_r", "body"}}, true);
    for (D3DMesh* mesh : {gpuMesh, cpuMesh})
        for (K3MeshBonePaletteEntry& entry : mesh->mMeshData.mBonePalettes[0])
            entry.mBoundingSphere.mRadius = entry.mBoneName == Symbol("body") ? 0.5f : 0.25f;
    RenderObject_Mesh::MeshInstance& gpu = AddInstance("crab", gpuMesh);
    RenderObject_Mesh::MeshInstance& cpu = AddInstance("crab", cpuMesh);
    NextFrame();
    mMeshes["crab"]->_UpdateSkeletonAnimation(false, false, nullptr);
    Matrix4 pose[2];
    pose[1].m[3][0] = 2.0f;  // the claw two along x
    for (RenderObject_Mesh::MeshInstance* instance : {&gpu, &cpu}) {
        BoundingBox box;
        box.SetEmpty();
        EXPECT_EQ(RenderObject_Mesh::AccumulateSkinnedBounds(*instance, pose, 2, box), 2);
        EXPECT_EQ(box.mMin, Vector3(-0.5f, -0.5f, -0.5f));
        EXPECT_EQ(box.mMax, Vector3(2.25f, 0.5f, 0.5f));
    }
}

TEST(MeshBoneMatrices, RowsAreThePoseColumns) {
    Matrix4 moved;
    moved.MakeTranslation({1, 2, 3});
    Matrix4 scaled;
    scaled.m[0][0] = 2.0f;
    scaled.m[1][0] = 5.0f;  // y feeds x
    const Matrix4 pose[2] = {moved, scaled};
    DCArray<int> indices;
    for (int index : {1, 0, -1, 2})
        indices.AddElement(index);
    float rows[48];
    RenderObject_Mesh::PackBoneMatrices(indices, pose, 2, rows);
    const float expected[4][12] = {
        {2, 5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
        {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3},
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},  // unmapped: identity
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},  // past the pose: identity
    };
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(rows[12 * j + i], expected[j][i]) << "entry " << j << " word " << i;
    const struct {
        int32_t mBones, mWords;
    } sizes[] = {{0, 0}, {1, 12}, {2, 24}, {30, 360}};
    for (const auto& s : sizes)
        EXPECT_EQ(RenderObject_Mesh::BoneScalarCount(s.mBones), s.mWords) << s.mBones;
}

TEST(MeshBoneMatrices, EachPaletteGetsItsSkinningBlock) {
    LinearHeap heap(1 << 14);
    GFXFrameResourceList lists[kGFXFrameResourceKinds];
    RenderFrame frame(heap, lists, 3, 0);
    Matrix4 pose[2];
    pose[1].MakeTranslation({0, 7, 0});
    RenderObject_Mesh::MeshInstance instance;
    int32_t count = -1;
    EXPECT_EQ(RenderObject_Mesh::BindSkinning(&frame, instance, pose, 2, &count), nullptr);  // no palettes
    EXPECT_EQ(count, 0);

    // Palette 0 holds joints 1 and 0, palette 1 is empty, palette 2 holds joint 1.
    for (const std::vector<int>& bones : std::vector<std::vector<int>>{{1, 0}, {}, {1}}) {
        RenderObject_Mesh::BonePaletteInstance* palette = instance.mBonePalettes.AddElement();
        for (int index : bones)
            palette->mBoneIndices.AddElement(index);
    }
    EXPECT_EQ(RenderObject_Mesh::BindSkinning(nullptr, instance, pose, 2, &count), nullptr);
    K3EffectParameterGroup* groups = RenderObject_Mesh::BindSkinning(&frame, instance, pose, 2, &count);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(count, 3);
    const struct {
        int32_t mPalette;
        uint32_t mWords;
        float mTranslationY;  // word 7: row 1's last column
    } cases[] = {{0, 24, 7.0f}, {2, 12, 7.0f}};
    for (const auto& c : cases) {
        K3EffectParameterEntry entry;
        ASSERT_TRUE(groups[c.mPalette].FindEntry(RenderObject_Mesh::kSkinningParameter, &entry)) << c.mPalette;
        EXPECT_EQ(entry.mKind, eK3Parameter_Data) << c.mPalette;
        EXPECT_EQ(entry.mValue, c.mWords) << c.mPalette;
        ASSERT_NE(entry.mpObject, nullptr);
        EXPECT_EQ(static_cast<const float*>(entry.mpObject)[7], c.mTranslationY) << c.mPalette;
    }
    // Palette 0's second entry is joint 0, the identity.
    K3EffectParameterEntry first;
    ASSERT_TRUE(groups[0].FindEntry(RenderObject_Mesh::kSkinningParameter, &first));
    EXPECT_EQ(static_cast<const float*>(first.mpObject)[12 + 7], 0.0f);
    EXPECT_EQ(groups[1].Find(RenderObject_Mesh::kSkinningParameter), -1);  // the empty palette binds nothing
}

}  // namespace mesh_skeleton_update_test
