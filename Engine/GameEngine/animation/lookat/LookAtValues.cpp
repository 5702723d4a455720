/*
 * Turns the solved look-at angles into animation output in two ways. One value writes the turn
 * straight to a bone or a node transform; the other is a pose mixer that moves two axis animations
 * or chores to the times matching the angle weights and blends them. Both find their instance
 * through the playback controller, scale their contribution by its fade weight and then update or
 * invalidate the host walk animator's cached pose. The mixer's axis controllers follow the
 * look-at's controller, and stop callbacks take their values out of the mixer before a controller
 * goes.
 */
#include "animation/lookat/LookAtValues.h"

#include <vector>

#include "animation/Skeleton.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/chores/ChoreResource.h"
#include "animation/lookat/LookAtInstanceData.h"
#include "animation/lookat/LookAtSwitches.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/walking/WalkAnimator.h"
#include "containers/Map.h"
#include "core/callbacks/FunctionBase.h"
#include "meta/containers/MapDescription.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"

namespace {

// A bone whose incoming contribution is not above this is left unwritten.
constexpr float kLookValueMinContribution = 1e-5f;
// Tested after the fade weight is applied: a full contribution faded to 5e-7 falls below it, and
// the pose then reports no coverage although the bone was written.
constexpr float kLookValueCoverageFloor = 1e-6f;

int LookAtValueSerialize(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// A value of a look-at: made only by its look-at (no create), stored as nothing; its one
// member is its animated-value base.
void DescribeLookAtValue(MetaClassDescription* desc) {
    using V = Procedural_LookAt_Value;
    static MetaOperationEntry sOps[1];
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaResolvingLifecycle<V, &ResolveAnimationValue>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &LookAtValueSerialize);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_AnimatedValueInterface<Transform>",
                MetaBaseClassOffset<V, AnimatedValueInterface<Transform>>(),
                GetTypeDescription<AnimatedValueInterface<Transform>>(), kMetaMember_BaseClass);
}

// The axis mixer of a look-at: its one member is its animated-value base, as for every mixer.
void DescribeAnimatedLookAtValue(MetaClassDescription* desc) {
    using V = Procedural_AnimatedLookAt_Value;
    static MetaMemberRecord sMembers[1];
    desc->mpLifecycle = &MetaResolvingLifecycle<V, &ResolveAnimationValue>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "Baseclass_AnimationValueInterfaceBase", MetaBaseClassOffset<V, AnimationValueInterfaceBase>(),
                GetTypeDescription<AnimationValueInterfaceBase>(), kMetaMember_BaseClass);
}

// On an axis controller's stop callbacks: tells the animated value, which removes it.
class LookAtAxisStopped final : public FunctionBase {
public:
    explicit LookAtAxisStopped(Procedural_AnimatedLookAt_Value* value) : mpValue(value) {}
    // Equality goes by the bound value, not by the callback object, so a temporary probe on the
    // stack can find and remove the registered one.
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const LookAtAxisStopped*>(&other);
        return same != nullptr && same->mpValue == mpValue;
    }
    void* GetBoundObject() const override { return mpValue; }
    void Call(void* argument, MetaClassDescription*) override {
        PlaybackController* controller = argument != nullptr ? *static_cast<PlaybackController**>(argument) : nullptr;
        mpValue->OnAxisControllerStopped(controller);  // may delete this: nothing after it
    }

private:
    Procedural_AnimatedLookAt_Value* mpValue;
};

// On the look-at controller's stop callbacks: stops one axis controller and removes itself.
class LookAtAxisFollowStop final : public FunctionBase {
public:
    // The callback shares ownership of the axis controller, which therefore lives at least as long
    // as this registration.
    explicit LookAtAxisFollowStop(PlaybackController* axis) : mpAxis(axis) {}
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const LookAtAxisFollowStop*>(&other);
        return same != nullptr && same->mpAxis.Get() == mpAxis.Get();
    }
    void* GetBoundObject() const override { return mpAxis.Get(); }
    void Call(void* argument, MetaClassDescription*) override {
        // The local reference keeps the axis alive through Stop and through the removal below,
        // which deletes this callback and its own reference.
        Ptr<PlaybackController> axis = mpAxis;
        PlaybackController* parent = argument != nullptr ? *static_cast<PlaybackController**>(argument) : nullptr;
        axis->Stop();
        if (parent != nullptr)
            parent->mStopCallbacks.RemoveCallback(this);  // deletes this: nothing after it
    }

private:
    Ptr<PlaybackController> mpAxis;
};

// The contributions scaled by the fade weight; one buffer per thread, reused.
const float* ScaledContributions(const float* contributions, int32_t slots, float weight) {
    thread_local std::vector<float> tScaled;
    // At least one element, so the returned pointer is not null even for a pose without slots. A
    // null input counts as 1 in each slot: at a weight of 0.25 a missing contribution becomes
    // 0.25, and one of 0.5 becomes 0.125. The result is valid until the next call on the same
    // thread.
    tScaled.assign(size_t(slots > 0 ? slots : 1), 0.0f);
    for (int32_t i = 0; i < slots; ++i)
        tScaled[size_t(i)] = (contributions != nullptr ? contributions[i] : 1.0f) * weight;
    return tScaled.data();
}

// The walk animator of the instance's host, or null.
WalkAnimator* HostWalkAnimator(const Procedural_LookAt_InstanceData& instance) {
    return WalkAnimator::Find(instance.mpHostAgent.Get());
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt_Value>::Get() {
    return MetaBuildDescription<Procedural_LookAt_Value>(&DescribeLookAtValue);
}

MetaClassDescription* MetaTypeDescriptor<Procedural_AnimatedLookAt_Value>::Get() {
    return MetaBuildDescription<Procedural_AnimatedLookAt_Value>(&DescribeAnimatedLookAtValue);
}

// Runs after an idle-stage look-at has produced its output, and only in the current variant. The
// walk animator's cached pose is read back by ComposeChain when a look-at at the
// eDialogChoreLookAt stage measures its host frame. A pose that is not additive output cannot be
// layered there, so it invalidates the cache instead of leaving an older pose in it.
void LookAt_CachePoseStep(Procedural_LookAt* lookAt, Procedural_LookAt_InstanceData& instance,
                          PlaybackController* controller, const SkeletonPoseBuffer* pose) {
    if (lookAt == nullptr || !LookAt::IsAnimatedLookatsActive() ||
        lookAt->mLookAtComputeStage.mVal != Procedural_LookAt::eIdleLookAt)
        return;
    WalkAnimator* walker = HostWalkAnimator(instance);
    if (walker == nullptr)
        return;
    if (pose != nullptr && controller != nullptr && controller->mFlags.Test(ePlaybackAdditiveOutput))
        walker->CachePose(*pose);
    else
        walker->InvalidateCachedPose();
}

// ---- Procedural_LookAt_Value ---------------------------------------------------------------------

MetaClassDescription* Procedural_LookAt_Value::GetValueDescription() const {
    // The description tells which type ComputeValue expects behind its untyped output pointer;
    // both go by the same pose-mode test and must stay in agreement.
    return IsPoseMode() ? GetTypeDescription<SkeletonPose>() : GetTypeDescription<Transform>();
}

MetaClassDescription* Procedural_LookAt_Value::GetDescription() const {
    return GetTypeDescription<Procedural_LookAt_Value>();
}

int Procedural_LookAt_Value::MetaOperation_Serialize(void*, MetaClassDescription*, MetaMemberRecord*, void*) {
    return eMetaOp_Succeed;
}

// The bone name is searched once per skeleton: the index is kept until a pose with another
// skeleton serial arrives. A cached serial of 0 counts as nothing cached. The slot check runs on
// each call because poses of one skeleton may differ in size: index 40 in a pose of 32 slots gives
// -1.
int32_t Procedural_LookAt_Value::FindBoneIndex(const SkeletonPoseBuffer& pose) {
    if (pose.mpSkeleton == nullptr)
        return -1;
    const int32_t serial = pose.mpSkeleton->GetSerialNumber();
    if (serial != mCachedSkeletonSerial || mCachedSkeletonSerial == 0) {
        mCachedSkeletonSerial = serial;
        mCachedBoneIndex = pose.mpSkeleton->FindEntryIndex(mBoneName);
    }
    return mCachedBoneIndex < pose.mBoneSlotCount ? mCachedBoneIndex : -1;
}

// In pose mode a contributing bone gets a default transform with contribution 0, and the pose
// reports no coverage. In transform mode only the two contributions are cleared, so the value
// itself must not be read.
void Procedural_LookAt_Value::WriteFullyOff(void* pOut, const float* contribution) {
    if (IsPoseMode()) {
        auto& pose = *static_cast<SkeletonPoseBuffer*>(pOut);
        const int32_t index = FindBoneIndex(pose);
        if (index >= 0 && pose.mValue.mpData != nullptr && pose.mpBoneContributions != nullptr &&
            contribution != nullptr && contribution[index] > kLookValueMinContribution) {
            pose.SetBone(index, Transform());
            pose.mpBoneContributions[index] = 0.0f;
        }
        pose.mCoverage = ePoseCoverage_None;
        return;
    }
    auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
    out.mContribution = 0.0f;
    out.mRotationContribution = 0.0f;
}

void Procedural_LookAt_Value::ComputeValue(void* pOut, PlaybackController* controller, float, const float* contribution) {
    if (pOut == nullptr)
        return;
    Procedural_LookAt_InstanceData* instance = Procedural_LookAt_InstanceData::Find(controller);
    // Without an instance or a host (gone while the value is bound) the value is fully off.
    if (instance == nullptr || mpOwner == nullptr || instance->mpHostAgent.Get() == nullptr) {
        WriteFullyOff(pOut, contribution);
        return;
    }
    // Nothing is solved while fully off, so the cached pose is dropped too; otherwise the host's
    // walk animator would go on offering the pose of an earlier frame.
    if (instance->IsFullyOff()) {
        if (WalkAnimator* walker = HostWalkAnimator(*instance))
            walker->InvalidateCachedPose();
        WriteFullyOff(pOut, contribution);
        return;
    }
    const float w = instance->GetFadeWeight();
    // If the solve fails this is a default transform, which is still written below at the current
    // fade weight.
    const Transform turn = mpOwner->ComputeLookAtTransform(*instance);
    if (!IsPoseMode()) {
        auto& out = *static_cast<ComputedValue<Transform>*>(pOut);
        out.mValue = turn;
        // Only the rotation takes part in the blend; the node keeps the translation it gets from
        // elsewhere. A fade weight of 0.5 with a contribution of 0.8 gives a rotation contribution
        // of 0.4.
        out.mContribution = 0.0f;
        out.mRotationContribution = w * (contribution != nullptr ? contribution[0] : 1.0f);
        return;
    }
    auto& pose = *static_cast<SkeletonPoseBuffer*>(pOut);
    const int32_t index = FindBoneIndex(pose);
    // Stays 0 when the bone is absent from the pose or receives no contribution, which makes the
    // coverage below None.
    float c = 0.0f;
    if (index >= 0 && pose.mValue.mpData != nullptr && pose.mpBoneContributions != nullptr) {
        const float given = contribution != nullptr ? contribution[index] : 1.0f;
        if (given > kLookValueMinContribution) {
            pose.SetBone(index, turn);
            c = w * given;
            pose.mpBoneContributions[index] = c;
        }
    }
    pose.mCoverage = c >= kLookValueCoverageFloor ? ePoseCoverage_Partial : ePoseCoverage_None;
    // Comes after the bone is written, so a cached pose includes this look-at's turn.
    LookAt_CachePoseStep(mpOwner, *instance, controller, &pose);
}

// ---- Procedural_AnimatedLookAt_Value -------------------------------------------------------------

Procedural_AnimatedLookAt_Value::Procedural_AnimatedLookAt_Value(Procedural_LookAt* lookAt,
                                                                 Procedural_LookAt_InstanceData& instance)
    : mpLookAt(lookAt) {
    // An unavailable chore gives a null controller, which BindAxisChore skips, so the mixer can
    // run with one axis or none.
    mpXController = CreateAxisController(instance, lookAt->mhXAxisChore);
    mpYController = CreateAxisController(instance, lookAt->mhYAxisChore);
    BindAxisChore(instance, lookAt->mhXAxisChore, mpXController.Get(), eAxisX);
    BindAxisChore(instance, lookAt->mhYAxisChore, mpYController.Get(), eAxisY);
}

// The order matters for each axis: the slot is emptied while a local reference keeps the
// controller alive, this mixer's stop callback is removed, the values are taken out, and only then
// is the controller finished. With the callback still registered, finishing could call back into
// an object being destroyed.
Procedural_AnimatedLookAt_Value::~Procedural_AnimatedLookAt_Value() {
    for (Ptr<PlaybackController>* slot : {&mpXController, &mpYController}) {
        Ptr<PlaybackController> axis = *slot;
        *slot = nullptr;
        if (axis == nullptr)
            continue;
        LookAtAxisStopped probe(this);
        axis->mStopCallbacks.RemoveCallback(&probe);
        RemoveValues(axis.Get());
        axis->Finish();
    }
    mpXChoreAgentInst = nullptr;
    mpYChoreAgentInst = nullptr;
}

MetaClassDescription* Procedural_AnimatedLookAt_Value::GetDescription() const {
    return GetTypeDescription<Procedural_AnimatedLookAt_Value>();
}

Ptr<PlaybackController> Procedural_AnimatedLookAt_Value::CreateAxisController(Procedural_LookAt_InstanceData& instance,
                                                                              const AnimOrChore& chore) {
    if (chore.IsUnavailable())
        return Ptr<PlaybackController>();
    Ptr<PlaybackController> axis(new PlaybackController());
    // The axis does not play by itself; SetAxisTime places it from the solved weights.
    axis->mFlags.Set(ePlaybackNoUpdate);
    axis->SetLength(chore.GetLength());
    if (instance.mpChoreResource != nullptr) {
        axis->SetPriority(instance.mpChoreResource->mPriority);
        if (instance.mpChoreResource->mbNoPose)
            axis->mFlags.Set(0x1);
    }
    axis->SetName(chore.GetObjectName());
    if (PlaybackController* parent = instance.mpController) {
        axis->SetParent(Ptr<PlaybackController>(parent));
        // Stopping the look-at's controller stops the axis as well, and active changes are passed
        // down in the same way. The stop callback owns a reference to the axis, so it outlasts the
        // slot in this mixer.
        parent->mStopCallbacks.AddCallback(new LookAtAxisFollowStop(axis.Get()));
        parent->mActiveCallbacks.AddCallback(
            PlaybackController::MakeMethodCallback(axis.Get(), &PlaybackController::OnParentActiveChanged));
    }
    return axis;
}

void Procedural_AnimatedLookAt_Value::BindAxisChore(Procedural_LookAt_InstanceData& instance, const AnimOrChore& chore,
                                                    PlaybackController* controller, Axis axis) {
    if (controller == nullptr || chore.IsUnavailable())
        return;
    // A reference to the member slot, so the assignment in the chore branch lands in the pointer
    // that SetAxisTime reads for this axis.
    ChoreAgentInst*& agentInst = axis == eAxisX ? mpXChoreAgentInst : mpYChoreAgentInst;
    agentInst = nullptr;
    if (HandleObjectInfo* record = chore.GetHandleObjectInfo()) {
        HandleBase held;
        held.SetObject(record);
        controller->HoldHandle(held);
    }
    const HandleBase none;
    Chore* played = chore.mhChore.GetObject();
    if (played == nullptr) {
        // An animation: its joint values and whole poses go into this mixer.
        if (Animation* animation = chore.GetAnimation()) {
            for (int32_t i = 0; i < animation->mValues.GetSize(); ++i) {
                AnimationValueInterfaceBase* value = animation->mValues[i].Get();
                if (value == nullptr)
                    continue;
                // Two kinds pass: whole poses, and look-at values that are not mixers themselves.
                // Everything else in the animation is skipped.
                const int kind = value->GetType();
                const bool joint = kind == eValueKind_LookAt && value->QueryMixer() == nullptr;
                if (!joint && kind != eValueKind_SkeletonPose)
                    continue;
                Ptr<AnimationValueInterfaceBase> offered(value);
                AnimationMixer<SkeletonPose>::AddValue(controller, offered, none, kFullContributionScale);
            }
        }
    } else {
        // A chore: the chore agent that maps to the host plays into this mixer.
        auto* choreInst = controller->AddObjData(new ChoreInst(), Symbol());
        // The instance was handed to the axis controller as object data above; this mixer keeps no
        // pointer to it, only to the agent instance made from it.
        choreInst->SetChore(played);
        choreInst->SetController(controller);
        Agent* host = instance.mpHostAgent.Get();
        String hostName = host != nullptr ? host->GetName() : String("default");
        // Maps a name after remapping to the name inside the axis chore. If chore agent "A" is
        // remapped to "B", the entry is "B" to "A", and a host called "B" is then searched in the
        // chore as "A".
        Map<String, String> names;
        const Map<String, String>* remap =
            instance.mpChoreResource != nullptr
                ? instance.mpChoreResource->mResourceProperties.GetKeyValue<Map<String, String>>(
                      Symbol("Chore- Agent Name Remap"))
                : nullptr;
        if (instance.mpChoreInst != nullptr || remap != nullptr) {
            for (int32_t i = 0; i < played->GetNumAgents(); ++i) {
                ChoreAgent* choreAgent = played->GetAgent(i).Get();
                if (choreAgent == nullptr)
                    continue;
                const String n = choreAgent->mAgentName;
                String t = n;
                // The resource's own remap comes first and the chore instance's remap works on its
                // result; swapping them would look up different names.
                if (remap != nullptr)
                    if (auto found = remap->find(n); found != remap->end())
                        t = found->second;
                if (instance.mpChoreInst != nullptr)
                    t = instance.mpChoreInst->RemapAgentName(t, true);
                // Names that stay the same are not stored, so a miss in the map means the host
                // keeps its name. If two agents end up with one name, the later one wins.
                if (!(t == n))
                    names[t] = n;
            }
        }
        if (auto found = names.find(hostName); found != names.end() && !(found->second == hostName))
            hostName = found->second;
        // An index of -1 means not found. The agent called "default" then stands in for the host,
        // and if that is missing too, the axis adds no values.
        int32_t index = played->FindAgent(Symbol(hostName.c_str()));
        if (index == -1 && !(hostName == String("default")))
            index = played->FindAgent(Symbol("default"));
        if (index >= 0) {
            agentInst = choreInst->AddAgentInst(played->GetAgent(index), host, &names);
            if (agentInst != nullptr) {
                Animation& animation = agentInst->GetAnimation();
                for (int32_t i = 0; i < animation.mValues.GetSize(); ++i) {
                    AnimationValueInterfaceBase* value = animation.mValues[i].Get();
                    if (value == nullptr || value->GetType() != eValueKind_SkeletonPose)
                        continue;
                    Ptr<AnimationValueInterfaceBase> offered(value);
                    AnimationMixer<SkeletonPose>::AddValue(controller, offered, none, kFullContributionScale);
                }
            }
        }
    }
    // Registered for animations and chores alike, even when no value was added, so the slot is
    // cleared whenever the controller stops.
    controller->mStopCallbacks.AddCallback(new LookAtAxisStopped(this));
}

void Procedural_AnimatedLookAt_Value::OnAxisControllerStopped(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // The slot cleared below may hold the last other reference, and the controller is still needed
    // to remove its values and its callback.
    Ptr<PlaybackController> keep(controller);
    if (mpXController.Get() == controller)
        mpXController = nullptr;
    else if (mpYController.Get() == controller)
        mpYController = nullptr;
    RemoveValues(controller);
    LookAtAxisStopped probe(this);
    controller->mStopCallbacks.RemoveCallback(&probe);  // deletes the caller: nothing after it
}

void Procedural_AnimatedLookAt_Value::SetAxisTime(Axis axis, float t) {
    PlaybackController* controller = GetAxisController(axis);
    if (controller == nullptr)
        return;
    ChoreAgentInst* agentInst = axis == eAxisX ? mpXChoreAgentInst : mpYChoreAgentInst;
    if (agentInst != nullptr)
        agentInst->UpdateSyncValues(t * controller->GetLength());
    // The axis controller takes the time too, even for a chore: the chore step syncs the axis
    // chore's agent instance from it every frame, and would otherwise set the chore back.
    controller->SetTimePercent(t);
}

void Procedural_AnimatedLookAt_Value::ComputeValue(void* pOut, PlaybackController* controller, float time,
                                                   const float* weights) {
    if (pOut == nullptr)
        return;
    auto& pose = *static_cast<SkeletonPoseBuffer*>(pOut);
    Procedural_LookAt_InstanceData* instance = Procedural_LookAt_InstanceData::Find(controller);
    const bool hostGone = instance == nullptr || instance->mpHostAgent.Get() == nullptr;
    // While off, both axes return to the middle, the time that a weight of 0 maps to, so the next
    // fade-in does not start from an old extreme. The host test must come first, as the instance
    // may be null.
    if (hostGone || instance->IsFullyOff()) {
        if (!hostGone)
            if (WalkAnimator* walker = HostWalkAnimator(*instance))
                walker->InvalidateCachedPose();
        if (pose.mpBoneContributions != nullptr && pose.mBoneSlotCount > 0)
            pose.mpBoneContributions[0] = 0.0f;
        pose.mCoverage = ePoseCoverage_None;
        SetAxisTime(eAxisX, 0.5f);
        SetAxisTime(eAxisY, 0.5f);
        return;
    }
    // With neither axis left there is nothing to blend, and the output stays as the caller passed
    // it.
    if (mpXController == nullptr && mpYController == nullptr)
        return;
    const float w = instance->GetFadeWeight();
    Procedural_LookAt::Angles angles;
    // When the solve fails the axes keep their previous times and the pose is still blended from
    // them, so a lost target holds the last look while the fade weight decides how much of it
    // shows.
    if (mpLookAt != nullptr && mpLookAt->ComputeAngles(*instance, angles)) {
        // Maps a weight from [-1, 1] to [0, 1]: -1 is the start of the axis, 0 the middle and 1
        // the end, so -0.5 becomes 0.25. The axis animations must be laid out to match.
        SetAxisTime(eAxisX, (angles.mLRWeight + 1.0f) * 0.5f);
        SetAxisTime(eAxisY, (angles.mUDWeight + 1.0f) * 0.5f);
    }
    // The axis times must be set before this call, since the mixer samples the axis controllers'
    // values. The fade weight enters through the scaled contributions.
    AnimationMixer<SkeletonPose>::ComputeValue(pOut, controller, time,
                                               ScaledContributions(weights, pose.mBoneSlotCount, w));
    LookAt_CachePoseStep(mpLookAt, *instance, controller, &pose);
}
