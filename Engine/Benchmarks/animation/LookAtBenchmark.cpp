// One frame of a host with a 30-joint skeleton and two look-at values toward a target agent:
// one in pose mode (the solve and the host bone written into a pose record) and one in
// private mode (the solve and the private node's transform), in ns per frame; beside the same
// rotation by a plain loop: the aim direction in the host's frame, two angles, their clamps
// and one quaternion, with no node graph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "animation/Skeleton.h"
#include "animation/SkeletonPose.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "containers/ComputedValue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "scene/SceneTestGame.h"  // the tests' scene game: a folder, the scene and script services

namespace {

constexpr int kLookBenchJoints = 30;

Symbol LookBenchJoint(int joint) {
    return Symbol(joint == 0 ? "Root" : ("joint" + std::to_string(joint)).c_str());
}

// One look-at bound to the host by hand: its instance data on its own controller, its value.
struct LookBenchLook {
    Procedural_LookAt mLookAt;
    Ptr<PlaybackController> mpController;
    Procedural_LookAt_InstanceData* mpInstance = nullptr;
    Procedural_LookAt_Value* mpValue = nullptr;

    void Bind(Agent* host, bool privateNode) {
        mLookAt.mTargetAgent = "tower";
        mLookAt.mbUsePrivateNode = privateNode;
        *mLookAt.mConstraints.AddElement() = {60, -60, 35, -20, 0, 0};
        mpController = new PlaybackController();
        mpInstance = mpController->AddObjData(new Procedural_LookAt_InstanceData(), Symbol());
        mpInstance->mpHostAgent = host;
        mpInstance->mpLookAt = &mLookAt;
        mpInstance->mbCounted = false;
        mpInstance->JoinDependencies(SkeletonInstance::FindOnAgent(host));
        mpValue = new Procedural_LookAt_Value(&mLookAt);
        mLookAt.mpLookAtValue = mpValue;
        mLookAt.SetHostNode(String(("joint" + std::to_string(kLookBenchJoints - 1)).c_str()));
        if (privateNode)
            mLookAt.InsertPrivateNode(*mpInstance);
    }
    void Release() {
        mpController->RemoveAllObjData();
        mpController = nullptr;
    }
};

class LookBenchGame : public SceneTestGame {
public:
    void Open() {
        SetUp();
        Meta_RegisterAllTypes();
        Meta_RegisterMixerCreation();
        Meta_RegisterComputedValueCreation();
        Animation_RegisterSkeletalTypes();
        Animation_InstallSkeletonModule();
        ThreadRegistry::Initialize();
        if (!ThreadScratch::HasBlock())
            ThreadScratch::Create(1 << 22);
        CachedSet("module_skeleton.prop");
        auto* skeleton = new Skeleton();
        for (int i = 0; i < kLookBenchJoints; ++i) {
            Skeleton::Entry* entry = skeleton->mEntries.AddElement();
            entry->mJointName = LookBenchJoint(i);
            entry->mParentIndex = i - 1;
            entry->mLocalPos = Vector3(0, 0.1f, 0);
        }
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("look.skl")), skeleton,
                                                                      GetTypeDescription<Skeleton>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        Handle<Skeleton> file;
        file.SetObject(ResourceAddress(Symbol("look.skl")), GetTypeDescription<Skeleton>());
        Scene bench;
        bench.mName = "bench";
        AddRecord(bench, "crab", {"module_skeleton.prop"})->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), file);
        AddRecord(bench, "tower", {});
        WriteScene(bench, "bench.scene");
        Scene::RequestOpen(ResourceAddress(String("bench.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
        Find("tower")->GetNode()->SetWorldPosition(Vector3(3, 2, 8), true);
        mPose.Bind(Find("crab"), false);
        mPrivate.Bind(Find("crab"), true);
        mPoseRecord.Init(SkeletonInstance::FindOnAgent(Find("crab"))->GetSkeleton());
        mPoseRecord.AllocateValues(mMark);
    }
    void Close() {
        mPose.Release();
        mPrivate.Release();
        TearDown();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }
    // One frame: both values solve and write.
    void LookFrame() {
        EngineFrameCounters::AdvanceFrame();
        mPose.mpValue->ComputeValue(&mPoseRecord, mPose.mpController.Get(), 0.0f, kFullContributionScale);
        mPrivate.mpValue->ComputeValue(&mTransform, mPrivate.mpController.Get(), 0.0f, kFullContributionScale);
        benchmark::DoNotOptimize(mPoseRecord.mValue.mpData);
        benchmark::DoNotOptimize(mTransform);
    }
    // Both values turn their node toward the tower.
    bool Turns() {
        LookFrame();
        return mPoseRecord.mCoverage == ePoseCoverage_Partial && mTransform.mRotationContribution == 1.0f &&
               std::fabs(mTransform.mValue.mRot.y) > 0.01f;
    }
    void TestBody() override {}

private:
    LookBenchLook mPose;
    LookBenchLook mPrivate;
    ScratchMark mMark;
    SkeletonPoseBuffer mPoseRecord;
    ComputedValue<Transform> mTransform;
};

void BM_LookAtFrame(benchmark::State& state) {
    LookBenchGame game;
    game.Open();
    if (!game.Turns()) {
        state.SkipWithError("the look-at values do not turn their host");
        game.Close();
        return;
    }
    for (auto _ : state)
        game.LookFrame();
    game.Close();
}
BENCHMARK(BM_LookAtFrame);

// The same two rotations by a plain loop: the host joint's world transform (kept), the aim
// direction in its frame, the two angles held in the window and one quaternion each.
void BM_PlainLookAtLoop(benchmark::State& state) {
    const Transform host(Quaternion(Vector3(0, 1, 0), 0.3f), Vector3(0, 2.9f, 0));
    Vector3 aim(3, 2, 8);
    Quaternion out[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(aim);
        for (Quaternion& turn : out) {
            const Vector3 d = host.mRot.Conjugate() * (aim - host.mTrans);
            const float h = std::sqrt(d.x * d.x + d.z * d.z);
            const float lr = std::acos(std::clamp(d.z / (h > 0 ? h : 1), -1.0f, 1.0f)) * (d.x < 0 ? -1.0f : 1.0f);
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float ud = std::asin(std::clamp(d.y / (l > 0 ? l : 1), -1.0f, 1.0f));
            turn.SetEuler(-std::clamp(ud, -0.34906584f, 0.6108652f), std::clamp(lr, -1.0471976f, 1.0471976f), 0.0f);
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainLookAtLoop);

}  // namespace
