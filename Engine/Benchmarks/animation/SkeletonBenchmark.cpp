// One agent's 100-joint skeleton per frame, in nanoseconds per joint (items per second are
// joints): three skeleton-pose entries at three priorities (the top two partial, so all three
// are mixed), the joint nodes written and the 100 skinning matrices built, through the SSE2
// and the scalar kernel; beside a plain loop that poses the same joints directly: the same 100
// local transforms multiplied down the parent chain into world transforms in an array, and the
// same matrices built from them and the joints' rest transforms (no mixing, no nodes). And the
// frame of a drawn mesh asking for half of the joints: only those are mixed. Beside both, a
// plain loop that also mixes the three poses and skins relative to the agent (a fair peer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// A fair peer: the plain loop above is a floor (one pose, no mixing, world space). This one
// does, plainly in flat arrays, the rest of what the frame must do for the same joints: the
// three poses laid over one another by their contributions (lowest priority first, the
// translations lerped, the rotations lerped on the lower pose's side of the sphere and
// normalised), each joint's translation scaled and turned by its bind correction, the world
// transforms down the chain, and the skinning matrices relative to the agent (its inverse
// world first, then the rest inverse). It leaves out what only an engine needs: pose records
// by slot, contributions per joint, coverage, the nodes' flags and listeners.
void BM_SkeletonFramePlainMixLoop(benchmark::State& state) {
    BenchAgent agent;
    const float offsets[] = {0.1f, 0.2f, 0.3f};     // the fixture's three poses ...
    const float contributions[] = {0.5f, 0.6f, 1.0f};  // ... at priorities 3, 2 and 1
    std::vector<Transform> poses[3];
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < kBenchJoints; ++j)
            poses[p].push_back(Transform(Quaternion(Vector3(0, 1, 0), offsets[p] + 0.01f * float(j)),
                                         Vector3(offsets[p], 0.1f, 0)));
    std::vector<Transform> world(kBenchJoints);
    std::vector<Transform> inverseRest(kBenchJoints);
    std::vector<Vector3> scales(kBenchJoints);
    std::vector<Quaternion> corrections(kBenchJoints);
    std::vector<int32_t> parents(kBenchJoints);
    std::vector<Matrix4> matrices(kBenchJoints);
    for (int j = 0; j < kBenchJoints; ++j) {
        inverseRest[j] = agent.mInstance.mNodes[j].mRestXform.Inverse();
        scales[j] = agent.mInstance.mNodes[j].mTranslationScale;
        corrections[j] = agent.mInstance.mNodes[j].mTranslationCorrection;
        parents[j] = agent.mSkeleton.mEntries[j].mParentIndex;
    }
    const Transform toAgent = agent.mNode->GetWorldTransform().Inverse();
    const auto layOver = [](Transform& value, const Transform& layer, float f) {
        value.mTrans = value.mTrans + (layer.mTrans - value.mTrans) * f;
        Quaternion from = value.mRot;
        if (Quaternion::Dot(from, layer.mRot) < 0.0f)
            from = Quaternion(-from.x, -from.y, -from.z, -from.w);
        Quaternion q(from.x + (layer.mRot.x - from.x) * f, from.y + (layer.mRot.y - from.y) * f,
                     from.z + (layer.mRot.z - from.z) * f, from.w + (layer.mRot.w - from.w) * f);
        const float inverse = 1.0f / std::sqrt(q.LengthSquared());
        value.mRot = Quaternion(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
    };
    const auto frame = [&] {
        for (int j = 0; j < kBenchJoints; ++j) {
            Transform mixed = poses[2][j];
            layOver(mixed, poses[1][j], contributions[1]);
            layOver(mixed, poses[0][j], contributions[0]);
            const Vector3 t = mixed.mTrans;
            const Transform local(mixed.mRot, corrections[j] * Vector3(t.x * scales[j].x, t.y * scales[j].y, t.z * scales[j].z));
            world[j] = parents[j] >= 0 ? world[parents[j]] * local : local;
            const Transform skin = (toAgent * world[j]) * inverseRest[j];
            matrices[j].SetRotationTranslation(skin.mRot, skin.mTrans);
        }
    };
    // The same work: the engine's matrices of the same frame, to rounding.
    for (int i = 0; i < 3; ++i) {
        EngineFrameCounters::AdvanceFrame();
        agent.mInstance.UpdateIfNeeded(false, false);
    }
    const Matrix4* engine = agent.mInstance.GetSkinningMatrices();
    frame();
    for (int j = 0; engine != nullptr && j < kBenchJoints; ++j)
        for (int e = 0; e < 16; ++e)
            if (std::fabs(engine[j].Data()[e] - matrices[j].Data()[e]) > 1e-4f)
                engine = nullptr;
    if (engine == nullptr) {
        state.SkipWithError("the plain mix does not pose the joints as the frame does");
        return;
    }
    for (auto _ : state) {
        frame();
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
BENCHMARK(BM_SkeletonFramePlainMixLoop);
