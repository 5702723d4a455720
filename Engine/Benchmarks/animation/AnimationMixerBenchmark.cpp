// Mixer evaluation, in nanoseconds per evaluation:
//   - float and Transform mixers with 1, 3 and 8 active entries (one layer of partial weights,
//     so every entry is evaluated), and a handle mixer with 3, beside a plain peer that
//     evaluates the same values through the same virtual call and forms the weighted average
//     in one loop (no priorities, layers or additive passes), (FloatPeerIndirect) the float
//     peer with the call made through the value interface as the mixer makes it, and
//     (FloatPlainAverage) the plain weighted average of the same values and contributions
//     held in two arrays, with no value calls at all;
//   - a 100-joint pose written by three skeleton-pose values (two keys each, evaluated between
//     them) beside writing the same 300 transforms into the pose layout directly, and
//     (PoseBlendPeer) beside a plain loop that does the same blend per joint: the two keys'
//     rotations by Quaternion::Slerp and normalised, the translations lerped, the transform and
//     the joint's weight written;
//   - a vertex mixer over 10,000 positions from three contributions of one layer beside a
//     memcpy of the same bytes (the three contributions' buffers).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/AnimationMixerVertex.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/values/interface/SingleValue.h"
#include "containers/KeyframedSamples.h"
#include "core/text/String.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"

namespace {

struct Controllers {
    std::vector<Ptr<PlaybackController>> mList;
    PlaybackController* Add(float contribution) {
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetContribution(contribution);
        controller->Play();
        mList.push_back(controller);
        return controller.Get();
    }
    ~Controllers() {
        mList.clear();
        PlaybackController::StopAll();
    }
};

template <class T>
void AddConstant(AnimationMixerBase& mixer, PlaybackController* controller, const T& value) {
    auto* single = new SingleValue<T>(value);
    single->mFlags = eOwnedByHolder;
    Ptr<AnimationValueInterfaceBase> handed(single);
    mixer.AddValue(controller, handed, HandleBase(), kFullContributionScale);
}

void FloatMixer(benchmark::State& state) {
    Controllers controllers;
    AnimationMixer<float> mixer;
    for (int i = 0; i < state.range(0); ++i)
        AddConstant(mixer, controllers.Add(0.5f), static_cast<float>(i));
    const float weight = 1.0f;
    for (auto _ : state) {
        ComputedValue<float> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mValue);
    }
}

void FloatPeer(benchmark::State& state) {
    std::vector<SingleValue<float>> values;
    for (int i = 0; i < state.range(0); ++i)
        values.emplace_back(static_cast<float>(i));
    for (auto _ : state) {
        float total = 0.0f;
        float sum = 0.0f;
        for (SingleValue<float>& value : values) {
            const float w = 0.5f;
            ComputedValue<float> record;
            value.ComputeValue(&record, nullptr, 0.0f, &w);
            total += record.mContribution;
            sum += record.mContribution * record.mValue;
        }
        benchmark::DoNotOptimize(sum / total);
    }
}

// FloatPeer with each value reached through a pointer to the value interface, as the mixer
// reaches its entries: the compiler cannot see which ComputeValue runs (in FloatPeer it
// recognises SingleValue<float>'s and inlines it behind a check of the vtable slot).
void FloatPeerIndirect(benchmark::State& state) {
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> owned;
    std::vector<AnimationValueInterfaceBase*> values;
    for (int i = 0; i < state.range(0); ++i) {
        owned.push_back(std::make_unique<SingleValue<float>>(static_cast<float>(i)));
        values.push_back(owned.back().get());
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
    for (auto _ : state) {
        float total = 0.0f;
        float sum = 0.0f;
        for (AnimationValueInterfaceBase* value : values) {
            const float w = 0.5f;
            ComputedValue<float> record;
            value->ComputeValue(&record, nullptr, 0.0f, &w);
            total += record.mContribution;
            sum += record.mContribution * record.mValue;
        }
        benchmark::DoNotOptimize(sum / total);
    }
}

// The weighted average alone: the values and their contributions in arrays.
void FloatPlainAverage(benchmark::State& state) {
    std::vector<float> values;
    std::vector<float> contributions;
    for (int i = 0; i < state.range(0); ++i) {
        values.push_back(static_cast<float>(i));
        contributions.push_back(0.5f);
    }
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(contributions.data());
    benchmark::ClobberMemory();
    for (auto _ : state) {
        float total = 0.0f;
        float sum = 0.0f;
        for (size_t i = 0; i < values.size(); ++i) {
            total += contributions[i];
            sum += contributions[i] * values[i];
        }
        benchmark::DoNotOptimize(sum / total);
    }
}

// A Transform of entry i: a translation and a turn about Y.
Transform EntryTransform(int i) {
    return Transform(Quaternion(Vector3(0, 1, 0), 0.1f * static_cast<float>(i)), Vector3(static_cast<float>(i), 1, 2));
}

void TransformMixer(benchmark::State& state) {
    Controllers controllers;
    AnimationMixer<Transform> mixer;
    for (int i = 0; i < state.range(0); ++i)
        AddConstant(mixer, controllers.Add(0.5f), EntryTransform(i));
    const float weight = 1.0f;
    for (auto _ : state) {
        ComputedValue<Transform> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mValue);
    }
}

void TransformPeer(benchmark::State& state) {
    std::vector<SingleValue<Transform>> values;
    for (int i = 0; i < state.range(0); ++i)
        values.emplace_back(EntryTransform(i));
    for (auto _ : state) {
        float total = 0.0f;
        Transform sum(Quaternion(0, 0, 0, 0), Vector3());
        for (SingleValue<Transform>& value : values) {
            const float w = 0.5f;
            ComputedValue<Transform> record;
            value.ComputeValue(&record, nullptr, 0.0f, &w);
            total += record.mContribution;
            sum.mTrans = sum.mTrans + record.mValue.mTrans * record.mContribution;
            const Quaternion& q = record.mValue.mRot;
            const float c = record.mRotationContribution;
            sum.mRot = Quaternion(sum.mRot.x + q.x * c, sum.mRot.y + q.y * c, sum.mRot.z + q.z * c, sum.mRot.w + q.w * c);
        }
        sum.mTrans = sum.mTrans * (1.0f / total);
        sum.mRot.Normalize();
        benchmark::DoNotOptimize(sum);
    }
}

// The calling thread's scratch, for the temporaries of the pose and vertex benchmarks.
void EnsureScratch() {
    ThreadRegistry::Initialize();
    if (!ThreadScratch::HasBlock())
        ThreadScratch::Create(8 << 20);
}

constexpr int kPoseJoints = 100;
constexpr int kPoseLayers = 3;

Skeleton PoseSkeleton() {
    Skeleton skeleton;
    for (int j = 0; j < kPoseJoints; ++j)
        skeleton.mEntries.AddElement()->mJointName = Symbol(String::Format("joint%d", j).c_str());
    return skeleton;
}

std::unique_ptr<SkeletonPoseValue> PoseValue(int layer) {
    auto value = std::make_unique<SkeletonPoseValue>();
    for (int j = 0; j < kPoseJoints; ++j)
        value->mBones.AddElement()->mName = Symbol(String::Format("joint%d", j).c_str());
    for (int k = 0; k < 2; ++k) {
        SkeletonPoseValue::Sample* key = value->mSamples.AddElement();
        key->mTime = static_cast<float>(k);
        for (int j = 0; j < kPoseJoints; ++j) {
            key->mValues.AddElement(EntryTransform(j + layer + k));
            key->mTangents.AddElement(eTangentKnot);
        }
    }
    value->SetRecipTimes();
    return value;
}

void PoseFromThreeLayers(benchmark::State& state) {
    EnsureScratch();
    Controllers controllers;
    const Skeleton skeleton = PoseSkeleton();
    std::unique_ptr<SkeletonPoseValue> layers[kPoseLayers] = {PoseValue(0), PoseValue(1), PoseValue(2)};
    PlaybackController* controller = controllers.Add(1.0f);
    ScratchMark mark;
    ComputedValue<SkeletonPose> out;
    out.Init(&skeleton);
    out.AllocateAll(mark);
    for (auto _ : state) {
        out.Reset(true);
        for (auto& layer : layers)
            layer->ComputeValue(&out, controller, 0.5f, kFullContributionScale);
        benchmark::DoNotOptimize(out.mValue.mpData[0]);
    }
}

void PosePeer(benchmark::State& state) {
    EnsureScratch();
    std::vector<Transform> transforms;
    for (int layer = 0; layer < kPoseLayers; ++layer)
        for (int j = 0; j < kPoseJoints; ++j)
            transforms.push_back(EntryTransform(j + layer));
    std::vector<float> pose(SkeletonPose::kGroupFloats * SkeletonPose::SlotCount(kPoseJoints) / 4);
    for (auto _ : state) {
        for (int layer = 0; layer < kPoseLayers; ++layer)
            for (int j = 0; j < kPoseJoints; ++j)
                SkeletonPose::SetBoneTransform(pose.data(), j, transforms[layer * kPoseJoints + j]);
        benchmark::DoNotOptimize(pose[0]);
    }
}

// PosePeer with the work the pose values do per joint: blend the joint's two keys halfway,
// normalise the rotation, write the transform and the joint's weight.
void PoseBlendPeer(benchmark::State& state) {
    std::vector<Transform> keys[2];
    for (int k = 0; k < 2; ++k)
        for (int layer = 0; layer < kPoseLayers; ++layer)
            for (int j = 0; j < kPoseJoints; ++j)
                keys[k].push_back(EntryTransform(j + layer + k));
    std::vector<float> pose(SkeletonPose::kGroupFloats * SkeletonPose::SlotCount(kPoseJoints) / 4);
    std::vector<float> weights(SkeletonPose::SlotCount(kPoseJoints));
    benchmark::DoNotOptimize(keys[0].data());
    benchmark::DoNotOptimize(keys[1].data());
    benchmark::ClobberMemory();
    const float t = 0.5f;
    for (auto _ : state) {
        for (int i = 0; i < kPoseLayers * kPoseJoints; ++i) {
            const Transform& a = keys[0][i];
            const Transform& b = keys[1][i];
            Transform x;
            Quaternion::Slerp(x.mRot, a.mRot, b.mRot, t);
            x.mRot.Normalize();
            x.mTrans = a.mTrans + (b.mTrans - a.mTrans) * t;
            const int joint = i % kPoseJoints;
            SkeletonPose::SetBoneTransform(pose.data(), joint, x);
            weights[joint] = 1.0f;
        }
        benchmark::DoNotOptimize(pose[0]);
        benchmark::DoNotOptimize(weights[0]);
    }
}

constexpr int kVertices = 10000;
constexpr int kVertexContributions = 3;
using PositionSample = K3VertexBufferSample<K3PositionSampleData, K3HeapAllocator>;

PositionSample Positions(float value) {
    PositionSample sample;
    K3PositionSampleData* data = sample.MakeDataUnique();
    data->Resize(kVertices);
    for (int k = 0; k < kVertices; ++k)
        data->GetElement(k)[0] = value + static_cast<float>(k);
    return sample;
}

void VertexMixer(benchmark::State& state) {
    EnsureScratch();
    Controllers controllers;
    AnimationMixerPositions mixer;
    for (int i = 0; i < kVertexContributions; ++i)
        AddConstant(mixer, controllers.Add(0.5f), Positions(static_cast<float>(i)));
    const float weight = 1.0f;
    ComputedValue<PositionSample> out;
    for (auto _ : state) {
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mValue.GetDataIfAny()->GetElement(0)[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexContributions * kVertices * 12);
}

void VertexMemcpyPeer(benchmark::State& state) {
    std::vector<PositionSample> sources;
    for (int i = 0; i < kVertexContributions; ++i)
        sources.push_back(Positions(static_cast<float>(i)));
    std::vector<float> target(3 * kVertices);
    for (auto _ : state) {
        for (PositionSample& source : sources)
            std::memcpy(target.data(), source.GetDataIfAny()->GetElement(0), sizeof(float) * target.size());
        benchmark::DoNotOptimize(target[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexContributions * kVertices * 12);
}

void HandleMixer(benchmark::State& state) {
    Controllers controllers;
    AnimationMixer<Handle<PropertySet>> mixer;
    for (int i = 0; i < 3; ++i) {
        const String name = String::Format("bench%d.prop", i);
        Handle<PropertySet> handle(new HandleObjectInfo(ResourceAddress(name.c_str()), GetTypeDescription<PropertySet>(), nullptr, true));
        AddConstant(mixer, controllers.Add(0.5f), handle);
    }
    const float weight = 1.0f;
    for (auto _ : state) {
        ComputedValue<Handle<PropertySet>> out;
        mixer.ComputeValue(&out, nullptr, 0.0f, &weight);
        benchmark::DoNotOptimize(out.mContribution);
    }
}

}  // namespace

BENCHMARK(FloatMixer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(FloatPeer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(FloatPeerIndirect)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(FloatPlainAverage)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(TransformMixer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(TransformPeer)->Arg(1)->Arg(3)->Arg(8);
BENCHMARK(HandleMixer);
BENCHMARK(PoseFromThreeLayers);
BENCHMARK(PosePeer);
BENCHMARK(PoseBlendPeer);
BENCHMARK(VertexMixer);
BENCHMARK(VertexMemcpyPeer);
