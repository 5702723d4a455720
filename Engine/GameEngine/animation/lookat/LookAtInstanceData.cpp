/*
 * Keeps one playing look-at tied to its host: it orders skeleton evaluation, fades the effect in
 * and out, and undoes its registrations when it ends. JoinDependencies puts mDependency into the
 * host skeleton's list, and that dependency then names the target agent through the owner's
 * look-at. SetActive restarts the fade, and GetFadeWeight advances it by the host scene's step,
 * once per frame. The destructor leaves the host first and then tells the look-at that a counted
 * instance is gone.
 */
#include "animation/lookat/LookAtInstanceData.h"

#include <algorithm>

#include "animation/chores/ChoreInst.h"
#include "animation/lookat/LookAtValues.h"
#include "animation/navigation/NavCam.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackController.h"

namespace {

// The chore instance and the host, for tools; neither is stored.
void DescribeLookAtInstanceData(MetaClassDescription* desc) {
    using I = Procedural_LookAt_InstanceData;
    static MetaMemberRecord sMembers[2];
    desc->mpLifecycle = &MetaStandardLifecycle<I>::kTable;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpChoreInst", KV_META_OFFSET_OF(I, mpChoreInst), GetTypeDescription<ChoreInst*>(),
                kMetaMember_NotSerialized);
    members.Add(sMembers[1], "mpHostAgent", KV_META_OFFSET_OF(I, mpHostAgent), GetTypeDescription<WeakPtr<Agent>>(),
                kMetaMember_NotSerialized);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Procedural_LookAt_InstanceData>::Get() {
    return MetaBuildDescription<Procedural_LookAt_InstanceData>(&DescribeLookAtInstanceData);
}

// The target agent whenever the look-at has one, not only while axis chores play: the host
// bone turned by the look-at value reads the target's joints too, so the target's skeleton must
// be posed before the host's (and never at the same time on another worker).
Ptr<Agent> Procedural_LookAt_Dependency::GetDependentAgent() {
    // The look-at is held weakly and may be gone; the dependency then names no agent.
    Procedural_LookAt* lookAt = mpOwner != nullptr ? mpOwner->mpLookAt.Get() : nullptr;
    return Ptr<Agent>(lookAt != nullptr ? lookAt->FindTargetAgent(*mpOwner) : nullptr);
}

// The frame stamps, solve results and watched agent are not copied, so the copy works out its own
// fade and solve and has no key callbacks to remove.
Procedural_LookAt_InstanceData::Procedural_LookAt_InstanceData(const Procedural_LookAt_InstanceData& other)
    : mpChoreInst(other.mpChoreInst), mpChoreResource(other.mpChoreResource), mpHostAgent(other.mpHostAgent),
      mpHostSkeleton(other.mpHostSkeleton), mpAnimatedValue(other.mpAnimatedValue), mpController(other.mpController),
      mJointChain(other.mJointChain), mFadeRemaining(other.mFadeRemaining), mBufferAngle(other.mBufferAngle),
      mFadeTime(other.mFadeTime), mbActive(other.mbActive), mpLookAt(other.mpLookAt) {
    mbCounted = false;  // only the instance the look-at made counts
}

Procedural_LookAt_InstanceData::~Procedural_LookAt_InstanceData() {
    // mDependency is part of this object, so it must be out of the skeleton's list before the
    // memory goes.
    LeaveHost();
    if (Procedural_LookAt* lookAt = mpLookAt.Get(); lookAt != nullptr && mbCounted)
        lookAt->OnInstanceReleased();
}

void Procedural_LookAt_InstanceData::LeaveHost() {
    if (SkeletonInstance* skeleton = mpHostSkeleton.Get())
        skeleton->RemoveDependency(&mDependency);
    mpHostSkeleton = nullptr;
    // The watched agent is kept apart from the host because the callbacks must be removed from the
    // very agent they were put on. It may have died already, or have no properties.
    if (Agent* agent = mpWatchedAgent.Get(); agent != nullptr && agent->GetAgentProperties() != nullptr)
        agent->GetAgentProperties()->RemoveCallbackFromKeys(this, Symbol());
    mpWatchedAgent = nullptr;
    if (Procedural_AnimatedLookAt_Value* animated = mpAnimatedValue.Get()) {
        // Cleared before the delete, so nothing that runs during it can reach the dying value
        // through this instance.
        mpAnimatedValue = nullptr;
        delete animated;
    }
    mpHostAgent = nullptr;
}

Procedural_LookAt_InstanceData* Procedural_LookAt_InstanceData::Find(const PlaybackController* controller) {
    return controller != nullptr ? controller->GetObjData<Procedural_LookAt_InstanceData>(Symbol()) : nullptr;
}

void Procedural_LookAt_InstanceData::JoinDependencies(SkeletonInstance* skeleton) {
    if (skeleton == nullptr)
        return;
    // Remembered so that LeaveHost can take the dependency out of the same list.
    mpHostSkeleton = skeleton;
    skeleton->AddDependency(&mDependency);
}

void Procedural_LookAt_InstanceData::SetActive(bool active) {
    // Setting the same state again must not restart a fade that is running or over.
    if (active == mbActive)
        return;
    mbActive = active;
    // Loads the full fade time, however much of an earlier fade was left.
    mFadeRemaining = mFadeTime;
    mFadeFrame = -1;  // the restarted fade counts from this frame
}

float Procedural_LookAt_InstanceData::GetSceneStep() const {
    Agent* host = mpHostAgent.Get();
    Scene* scene = host != nullptr ? host->GetScene() : nullptr;
    if (scene == nullptr)
        return 0.0f;
    // Follows the scene's time scale: at half speed, a frame of 0.02 seconds advances the fade by
    // 0.01.
    return scene->GetPlaybackTimeFactor() * FrameTimer::Get().GetFrameTime();
}

float Procedural_LookAt_InstanceData::GetFadeWeight() {
    const int32_t frame = EngineFrameCounters::GetFrameNumber();
    // Further calls in one frame get the stored weight; otherwise two values asking would run the
    // fade at double speed.
    if (mFadeFrame == frame)
        return mFadeWeight;
    mFadeFrame = frame;
    if (mFadeRemaining > 0.0f && mFadeTime > 0.0f) {
        // With a fade time of 2 and 0.5 remaining, the weight is 0.75 when fading in and 0.25 when
        // fading out.
        const float f = mbActive ? (mFadeTime - mFadeRemaining) / mFadeTime : mFadeRemaining / mFadeTime;
        mFadeWeight = std::clamp(f, 0.0f, 1.0f);
        // Subtracted after the weight is taken, so the first frame of a fade shows its starting
        // weight. The remainder may drop below zero; the next frame then takes the other branch,
        // which sets it to 0 and gives the final weight.
        mFadeRemaining -= GetSceneStep();
    } else {
        // No fade time: the weight jumps.
        mFadeRemaining = 0.0f;
        mFadeWeight = mbActive ? 1.0f : 0.0f;
    }
    return mFadeWeight;
}
