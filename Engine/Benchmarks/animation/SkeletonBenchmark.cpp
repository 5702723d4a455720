// One agent's 100-joint skeleton per frame, in nanoseconds per joint (items per second are
// joints): three skeleton-pose entries at three priorities (the top two partial, so all three
// are mixed), the joint nodes written and the 100 skinning matrices built, through the SSE2
// and the scalar kernel; beside a plain loop that poses the same joints directly: the same 100
// local transforms multiplied down the parent chain into world transforms in an array, and the
// same matrices built from them and the joints' rest transforms (no mixing, no nodes). And the
// frame of a drawn mesh asking for half of the joints: only those are mixed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixerSkeletonPose.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"

namespace {

constexpr int kBenchJoints = 100;

// A pose value writing fixed transforms at one contribution. The transforms are made once, as
// the peer's are: their sines and cosines are the fixture's work, not the frame's.
class BenchPose : public AnimationValueInterfaceBase {
public:
    BenchPose(float offset, float contribution) : mOffset(offset), mContribution(contribution) {
        for (int32_t j = 0; j < kBenchJoints; ++j)
            mBones.push_back(
                Transform(Quaternion(Vector3(0, 1, 0), mOffset + 0.01f * float(j)), Vector3(mOffset, 0.1f, 0)));
    }
    MetaClassDescription* GetValueDescription() const override { return GetTypeDescription<SkeletonPose>(); }
    void ComputeValue(void* pOut, PlaybackController*, float, const float* weights) override {
        auto& out = *static_cast<SkeletonPoseBuffer*>(pOut);
        const int32_t bones = std::min<int32_t>(kBenchJoints, out.mBoneSlotCount);  // a subset's fewer
        for (int32_t j = 0; j < bones; ++j) {
            out.SetBone(j, mBones[size_t(j)]);
            out.mpBoneContributions[j] = weights[j] * mContribution;
        }
        out.mCoverage = ComputePoseCoverage(out.mpBoneContributions, out.mBoneSlotCount);
    }
    float mOffset;
    float mContribution;
    std::vector<Transform> mBones;
};

struct BenchAgent {
    BenchAgent() {
        ThreadRegistry::Initialize();
        if (!ThreadScratch::HasBlock())
            ThreadScratch::Create(8 << 20);
        for (int j = 0; j < kBenchJoints; ++j) {
            Skeleton::Entry* entry = mSkeleton.mEntries.AddElement();
            entry->mJointName = Symbol(static_cast<uint64_t>(j + 1));
            entry->mParentIndex = j - 1;
            entry->mLocalPos = Vector3(0, 0.1f, 0);
        }
        mSkeleton.DeriveRestData();
        mNode = Node::Create();
        mInstance.Build(mSkeleton, mNode.Get());
        const float contributions[] = {0.5f, 0.6f, 1.0f};
        for (int i = 0; i < 3; ++i) {
            Ptr<PlaybackController> controller(new PlaybackController());
            controller->SetPriority(3 - i);
            controller->SetContribution(contributions[i]);
            controller->Play();
            mControllers.push_back(controller);
            auto* pose = new BenchPose(0.1f * float(i + 1), 1.0f);
            pose->mFlags = eOwnedByHolder;
            pose->SetType(eValueKind_SkeletonPose);  // the instance takes whole poses of this kind only
            Ptr<AnimationValueInterfaceBase> value(pose);
            mInstance.ApplyValue(controller.Get(), value, HandleBase());
        }
    }
    ~BenchAgent() {
        for (auto& controller : mControllers)
            mInstance.RemoveControllerValues(controller.Get());
        mControllers.clear();
        PlaybackController::StopAll();
    }
    Skeleton mSkeleton;
    Ptr<Node> mNode;
    SkeletonInstance mInstance;
    std::vector<Ptr<PlaybackController>> mControllers;
};

// Whether a frame poses the joints: the last joint moves off its rest place.
bool PosesTheJoints(BenchAgent& agent) {
    EngineFrameCounters::AdvanceFrame();
    agent.mInstance.UpdateIfNeeded(false, false);
    const Node& last = agent.mInstance.mNodes[kBenchJoints - 1].mNode;
    return agent.mInstance.GetSkinningMatrices() != nullptr && last.GetLocalTransform().mRot.y != 0.0f;
}

void RunPoseFrames(benchmark::State& state, PoseMixKernel kernel) {
    BenchAgent agent;
    AnimationMixer<SkeletonPose>::SetKernel(kernel);
    if (!PosesTheJoints(agent)) {
        state.SkipWithError("the frame poses no joint");
        return;
    }
    for (auto _ : state) {
        EngineFrameCounters::AdvanceFrame();
        agent.mInstance.UpdateIfNeeded(false, false);
        benchmark::DoNotOptimize(agent.mInstance.GetSkinningMatrices());  // as a drawn mesh asks
    }
    AnimationMixer<SkeletonPose>::SetKernel(PoseMixKernel::eSse2);
    state.SetItemsProcessed(state.iterations() * kBenchJoints);
}

void BM_SkeletonFrameSse2(benchmark::State& state) { RunPoseFrames(state, PoseMixKernel::eSse2); }

// A drawn mesh that asks for the first half of the joints, as the mesh renderer does each
// frame: the frame's refresh, the pose of the joints asked for (with their ancestors), the
// bone requests and the 100 skinning matrices. Items are the skeleton's 100 joints.
void BM_SkeletonFrameMeshAsksHalf(benchmark::State& state) {
    BenchAgent agent;
    DCArray<Symbol> bones;
    for (int j = 0; j < kBenchJoints / 2; ++j)
        bones.AddElement(Symbol(static_cast<uint64_t>(j + 1)));
    const Symbol requester("bench_mesh.prop");
    auto frame = [&] {
        EngineFrameCounters::AdvanceFrame();
        agent.mInstance.RefreshJointUsageForFrame(EngineFrameCounters::GetFrameNumber());
        agent.mInstance.UpdateIfNeeded(false, false);
        agent.mInstance.BeginBoneRequests(requester, 1);
        agent.mInstance.RequestLODBones(requester, 0, 0, &bones);
        agent.mInstance.EndBoneRequests();
        benchmark::DoNotOptimize(agent.mInstance.GetSkinningMatrices());
    };
    for (int i = 0; i < 3; ++i)
        frame();  // the request reaches the active subset
    if (agent.mInstance.mActiveJoints.size() != size_t(kBenchJoints / 2) + 1) {  // "Root" is asked for too
        state.SkipWithError("the mesh's joints are not the active subset");
        return;
    }
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kBenchJoints);
}
void BM_SkeletonFrameScalar(benchmark::State& state) { RunPoseFrames(state, PoseMixKernel::eScalar); }

// The peer: the joints posed directly, parent before child, in flat arrays.
void BM_SkeletonFramePlainLoop(benchmark::State& state) {
    BenchAgent agent;
    std::vector<Transform> pose(kBenchJoints);
    std::vector<Transform> world(kBenchJoints);
    std::vector<Transform> inverseRest(kBenchJoints);
    std::vector<int32_t> parents(kBenchJoints);
    std::vector<Matrix4> matrices(kBenchJoints);
    for (int j = 0; j < kBenchJoints; ++j) {
        pose[j] = Transform(Quaternion(Vector3(0, 1, 0), 0.01f * float(j)), Vector3(0.1f, 0.1f, 0));
        inverseRest[j] = agent.mInstance.mNodes[j].mRestXform.Inverse();
        parents[j] = agent.mSkeleton.mEntries[j].mParentIndex;
    }
    for (auto _ : state) {
        for (int j = 0; j < kBenchJoints; ++j) {
            world[j] = parents[j] >= 0 ? world[parents[j]] * pose[j] : pose[j];
            const Transform skin = world[j] * inverseRest[j];
            matrices[j].SetRotationTranslation(skin.mRot, skin.mTrans);
        }
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchJoints);
}

}  // namespace

BENCHMARK(BM_SkeletonFrameSse2);
BENCHMARK(BM_SkeletonFrameScalar);
BENCHMARK(BM_SkeletonFrameMeshAsksHalf);
BENCHMARK(BM_SkeletonFramePlainLoop);
