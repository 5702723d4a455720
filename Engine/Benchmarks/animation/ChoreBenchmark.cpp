// One frame of 50 agents, each playing its own chore of a 30-joint skeleton animation with a
// root motion and two animated properties: the controllers, the chore step, the animation
// manager, the skeleton instances (every joint's world transform; skinning matrices are built
// only for a mesh that draws, and none draws here) and the movers, in ns per agent; beside the
// same 50 poses (keys interpolated, joints multiplied down the hierarchy) written by a plain loop,
// and a plain loop that also slerps the keys and moves each agent (a fair peer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/Skeleton.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/mixers/AnimationMixer.h"
#include "animation/mixers/BlendedComputedValue.h"
#include "animation/skeletal/SkeletalTypeRegistration.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/values/KeyframedValue.h"
#include "animation/values/interface/SingleValue.h"
#include "core/threads/ThreadRegistry.h"
#include "core/threads/ThreadScratch.h"
#include "core/time/EngineFrameCounters.h"
#include "scene/world/Mover.h"
#include "scene/SceneTestGame.h"  // the tests' scene game: a folder, the scene and script services

namespace {

constexpr int kChoreBenchAgents = 50;
constexpr int kChoreBenchJoints = 30;
constexpr float kChoreBenchLength = 2.0f;
constexpr float kChoreBenchFrame = 1.0f / 30.0f;

// The name of joint i: "Root", then "joint1" ...
Symbol ChoreBenchJointName(int joint) {
    return Symbol(joint == 0 ? "Root" : ("joint" + std::to_string(joint)).c_str());
}

// Joint i hangs from joint (i - 1) / 2: a tree four levels deep, each bone one unit long.
int ChoreBenchParent(int joint) {
    return joint == 0 ? -1 : (joint - 1) / 2;
}

// The two keys of joint `joint`: a turn about y growing with the joint, at 0 s and at the end.
Transform ChoreBenchKey(int joint, int key) {
    const float angle = key == 0 ? 0.0f : 0.02f * float(joint + 1);
    return Transform(Quaternion(Vector3(0, 1, 0), angle), Vector3(0, 0, 1));
}

// The scene "bench" with 50 skeletal agents, each playing a looping chore.
class ChoreBenchGame : public SceneTestGame {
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
            ThreadScratch::Create(1 << 22);  // poses are mixed in scratch
        CachedSet("module_skeleton.prop");
        auto* skeleton = new Skeleton();
        for (int i = 0; i < kChoreBenchJoints; ++i) {
            Skeleton::Entry* entry = skeleton->mEntries.AddElement();
            entry->mJointName = ChoreBenchJointName(i);
            entry->mParentIndex = ChoreBenchParent(i);
            entry->mLocalPos = Vector3(0, 0, 1);
        }
        skeleton->DeriveRestData();
        HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol("bench.skl")), skeleton,
                                                                      GetTypeDescription<Skeleton>());
        handle.GetHandleObjectInfo()->SetNonPurgable(true);
        Scene bench;
        bench.mName = "bench";
        Handle<Skeleton> file;
        file.SetObject(ResourceAddress(Symbol("bench.skl")), GetTypeDescription<Skeleton>());
        for (int i = 0; i < kChoreBenchAgents; ++i) {
            const std::string name = "crab" + std::to_string(i);
            Scene::AgentInfo* info = AddRecord(bench, name.c_str(), {"module_skeleton.prop"});
            info->mAgentSceneProps.SetKeyValue(Symbol("Skeleton File"), file);
            info->mAgentSceneProps.SetKeyValue(Symbol("Speed"), 0.0f);
            info->mAgentSceneProps.SetKeyValue(Symbol("Glow"), 0.0f);
        }
        WriteScene(bench, "bench.scene");
        Scene::RequestOpen(ResourceAddress(String("bench.scene")), SceneScript(), Scene::kDefaultAgentPriority);
        for (int i = 0; i < 4; ++i)
            Frame();
        for (int i = 0; i < kChoreBenchAgents; ++i)
            Play(Find(("crab" + std::to_string(i)).c_str()));
    }
    void Close() {
        for (const Ptr<PlaybackController>& controller : mControllers)
            controller->Stop();
        mControllers.clear();
        mInstances.clear();
        TearDown();
        PlaybackController::StopAll();
        mChores.clear();
        AgentModuleAttach::SetRoutine("module_skeleton.prop", 0, nullptr);
    }
    // One frame of the animation side, in the frame loop's order.
    void AnimationFrame() {
        EngineFrameCounters::AdvanceFrame();
        PlaybackController::UpdateAll(kChoreBenchFrame, kChoreBenchFrame);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(eUpdateFrame);
        Mover::UpdateAll(kChoreBenchFrame);
        for (SkeletonInstance* instance : mInstances)
            instance->UpdateIfNeeded(false, false);  // the full pose, as a drawn mesh asks for it first
    }
    // Whether every agent plays and the first shows it after a few frames: its last joint
    // turned, its speed keyed and its node moved by the mover.
    bool Animates() {
        if (mInstances.size() != size_t(kChoreBenchAgents))
            return false;
        for (int i = 0; i < 10; ++i)
            AnimationFrame();
        Agent* agent = Find("crab0");
        SklNodeData* joint = mInstances[0]->FindNode(ChoreBenchJointName(kChoreBenchJoints - 1));
        const float* speed = agent->GetRuntimeProperties()->GetKeyValue<float>(Symbol("Speed"));
        return joint != nullptr && joint->mNode.GetLocalTransform().mRot.y != 0.0f && speed != nullptr &&
               *speed > 0.0f && agent->GetNode()->GetLocalTransform().mTrans.z > 0.0f;
    }
    void TestBody() override {}

private:
    // A chore of `agent` alone: 30 joint curves, a root motion and the curves of two properties.
    void Play(Agent* agent) {
        if (agent == nullptr)
            return;
        auto chore = std::make_unique<Chore>();
        chore->mName = "scuttle";
        chore->mLength = kChoreBenchLength;
        chore->AddAgent(agent->GetName());
        const int index = chore->AddResource(Symbol("scuttle"), nullptr, eAddResource_AgentResource);
        Animation& animation = chore->GetResource(index)->GetControlAnimation();
        for (int joint = 0; joint < kChoreBenchJoints; ++joint) {
            auto* curve = new KeyframedValue<Transform>();
            curve->mName = ChoreBenchJointName(joint);
            curve->mFlags |= eHomogeneousPose;
            curve->SetType(eValueKind_LookAt);
            curve->AddSample(0.0f, ChoreBenchKey(joint, 0), 0);
            curve->AddSample(kChoreBenchLength, ChoreBenchKey(joint, 1), 0);
            animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(curve));
        }
        auto* walk = new SingleValue<Transform>(Transform(Quaternion(), Vector3(0, 0, 0.5f)));
        walk->mName = Symbol("relativeNode");
        walk->SetType(eValueKind_PathMover);
        animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(walk));
        for (const char* property : {"Speed", "Glow"}) {
            auto* curve = new KeyframedValue<float>();
            curve->mName = Symbol(property);
            curve->SetType(eValueKind_Property);
            curve->AddSample(0.0f, 0.0f, 0);
            curve->AddSample(kChoreBenchLength, 1.0f, 0);
            animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(curve));
        }
        chore->GetAgent(0)->AddResourceIndex(index);
        Ptr<PlaybackController> controller(new PlaybackController());
        if (ChoreInst::Create(chore.get(), nullptr, 5, nullptr, controller.Get(), false, true, eApplyAll) == nullptr)
            return;
        controller->SetLooping(true);
        controller->Play();
        if (SkeletonInstance* instance = SkeletonInstance::FindOnAgent(agent))
            mInstances.push_back(instance);
        mControllers.push_back(controller);
        mChores.push_back(std::move(chore));
    }

    std::vector<std::unique_ptr<Chore>> mChores;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<SkeletonInstance*> mInstances;
};

void BM_ChoreFrameOf50Agents(benchmark::State& state) {
    ChoreBenchGame game;
    game.Open();
    if (!game.Animates()) {
        state.SkipWithError("the agents do not all play their chore");
        game.Close();
        return;
    }
    for (auto _ : state)
        game.AnimationFrame();
    state.counters["ns_per_agent"] = benchmark::Counter(double(state.iterations()) * kChoreBenchAgents,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kChoreBenchAgents);
    game.Close();
}
BENCHMARK(BM_ChoreFrameOf50Agents)->Unit(benchmark::kMicrosecond);

// The reference: the same keys interpolated (linear translation, normalised linear rotation)
// and each joint's world transform multiplied from its parent's, for 50 agents.
void BM_PlainPoseLoopOf50Agents(benchmark::State& state) {
    std::vector<Transform> from(kChoreBenchJoints);
    std::vector<Transform> to(kChoreBenchJoints);
    for (int joint = 0; joint < kChoreBenchJoints; ++joint) {
        from[joint] = ChoreBenchKey(joint, 0);
        to[joint] = ChoreBenchKey(joint, 1);
    }
    std::vector<Transform> world(size_t(kChoreBenchAgents) * kChoreBenchJoints);
    std::vector<float> properties(size_t(kChoreBenchAgents) * 2);
    float time = 0.0f;
    for (auto _ : state) {
        time = std::fmod(time + kChoreBenchFrame, kChoreBenchLength);
        const float t = time / kChoreBenchLength;
        for (int agent = 0; agent < kChoreBenchAgents; ++agent) {
            Transform* pose = &world[size_t(agent) * kChoreBenchJoints];
            for (int joint = 0; joint < kChoreBenchJoints; ++joint) {
                const Quaternion& a = from[joint].mRot;
                const Quaternion& b = to[joint].mRot;
                const float u = 1.0f - t;
                Quaternion rotation(a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t, a.w * u + b.w * t);
                rotation.Normalize();
                const Vector3 translation = from[joint].mTrans * (1.0f - t) + to[joint].mTrans * t;
                const Transform local(rotation, translation);
                const int parent = ChoreBenchParent(joint);
                pose[joint] = parent < 0 ? local : pose[parent] * local;
            }
            properties[size_t(agent) * 2] = t;
            properties[size_t(agent) * 2 + 1] = t;
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(properties.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_agent"] = benchmark::Counter(double(state.iterations()) * kChoreBenchAgents,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kChoreBenchAgents);
}
BENCHMARK(BM_PlainPoseLoopOf50Agents)->Unit(benchmark::kMicrosecond);

// A fair peer: the plain loop above is a floor, its rotations lerped and normalised. The
// keys' rotations must be slerped (the curves' results are compared to the bit), and each
// agent's skeleton hangs from its node, which the root motion moves every frame. This loop
// does that too, plainly: the same keys through Quaternion::Slerp, each agent's place moved
// by the walk's 0.5 units a second and the joints multiplied down from it.
void BM_PlainSlerpPoseLoopOf50Agents(benchmark::State& state) {
    std::vector<Transform> from(kChoreBenchJoints);
    std::vector<Transform> to(kChoreBenchJoints);
    for (int joint = 0; joint < kChoreBenchJoints; ++joint) {
        from[joint] = ChoreBenchKey(joint, 0);
        to[joint] = ChoreBenchKey(joint, 1);
    }
    std::vector<Transform> world(size_t(kChoreBenchAgents) * kChoreBenchJoints);
    std::vector<Transform> places(kChoreBenchAgents);
    std::vector<float> properties(size_t(kChoreBenchAgents) * 2);
    float time = 0.0f;
    for (auto _ : state) {
        time = std::fmod(time + kChoreBenchFrame, kChoreBenchLength);
        const float t = time / kChoreBenchLength;
        for (int agent = 0; agent < kChoreBenchAgents; ++agent) {
            Transform& place = places[size_t(agent)];
            place.mTrans = place.mTrans + place.mRot * Vector3(0, 0, 0.5f) * kChoreBenchFrame;
            Transform* pose = &world[size_t(agent) * kChoreBenchJoints];
            for (int joint = 0; joint < kChoreBenchJoints; ++joint) {
                Quaternion rotation;
                Quaternion::Slerp(rotation, from[joint].mRot, to[joint].mRot, t);
                const Vector3 translation = from[joint].mTrans * (1.0f - t) + to[joint].mTrans * t;
                const Transform local(rotation, translation);
                const int parent = ChoreBenchParent(joint);
                pose[joint] = (parent < 0 ? place : pose[parent]) * local;
            }
            properties[size_t(agent) * 2] = t;
            properties[size_t(agent) * 2 + 1] = t;
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(properties.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_agent"] = benchmark::Counter(double(state.iterations()) * kChoreBenchAgents,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kChoreBenchAgents);
}
BENCHMARK(BM_PlainSlerpPoseLoopOf50Agents)->Unit(benchmark::kMicrosecond);

}  // namespace
