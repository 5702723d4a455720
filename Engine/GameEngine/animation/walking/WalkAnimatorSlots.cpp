// The walk animator's animation slots: what the key callbacks of the idle, idle-face, eye,
// talking-idle and forward animations do, the idle agent remap, the animation set, the
// locomotion blend-graph manager and the agent's hidden state.
#include <cmath>

#include "animation/chores/AnimationManager.h"
#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreInst.h"
#include "animation/walking/WalkAnimator.h"
#include "engine/GameEngine.h"
#include "core/math/numbers/RandomGenerator.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/types/PointerTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "animation/blending/BlendGraphManagerInst.h"

namespace {

// Every bit but the mover's (bit 1).
constexpr uint32_t kNoMoverMask = ~uint32_t(eApplyMover);
constexpr float kDefaultTalkTransition = 0.1f;

// A draw in [0, 1) from the engine's generator: the next 32-bit output times 2^-32.
float NextUnit() {
    const double u = static_cast<double>(RandomGenerator::Global().NextUInt32()) * (1.0 / 4294967296.0);
    const auto unit = static_cast<float>(u);
    // Rounding to float can reach 1: the largest output, 4294967295, over 2^32 becomes exactly
    // 1.0f. It is moved to the float just below, which keeps a start time short of the full
    // length.
    return unit < 1.0f ? unit : std::nextafter(1.0f, 0.0f);
}

// Random in [0.85, 1.15).
float NextSlotTimeScale() {
    return 0.85f + NextUnit() * 0.29999995f;
}

float TalkingIdleTransitionTime() {
    PropertySet* prefs = GameEngine::GetPreferenceSet();
    const float* seconds = prefs != nullptr ? prefs->GetKeyValue<float>(Symbol("Talking Idle Transition Time")) : nullptr;
    return seconds != nullptr ? *seconds : kDefaultTalkTransition;
}

// Returns a looping controller that is not yet playing. Callers attach the resource, set time and
// scale, and start it themselves.
Ptr<PlaybackController> NewSlotController(int32_t priority, float length) {
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetPriority(priority);
    controller->SetLooping(true);
    controller->SetLength(length);
    return controller;
}

// Halt: the time stops and, without a parent, the controller contributes nothing.
void Halt(const Ptr<PlaybackController>& controller) {
    if (controller)
        controller->Deactivate();
}

}  // namespace

uint32_t WalkAnimator::GetIdleApplyMask() const {
    return GetNoMoverDataInIdles() ? kNoMoverMask : uint32_t(eApplyAll);
}

// Applies the slot's animation, or its chore when there is no animation object. Without a node
// nothing is attached, though the caller's controller still exists.
void WalkAnimator::PlayOnController(const AnimOrChore& slot, const Ptr<PlaybackController>& controller,
                                    int32_t chorePriority, uint32_t mask) {
    Node* node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (node == nullptr)
        return;
    if (Animation* animation = slot.mhAnim.GetObject()) {
        AnimationManager* manager = AnimationManager::GetOrCreate(node);
        manager->SetAgent(mpAgent);
        manager->ApplyAnimation(controller, animation, mask, HandleBase());
    } else if (Chore* chore = slot.mhChore.GetObject()) {
        // The chore instance gives the slot's controller the chore priority.
        ChoreInst::Create(chore, mpAgent->GetScene(), chorePriority, &mIdleAgentRemap, controller.Get(), false, false,
                          mask);
    }
}

// Shared by the idle, face and eye slots: retire the old controller, empty the slot, then fill it
// and play. When hidden or given an unavailable value it stops after emptying, so the slot has no
// controller until its setter runs again.
void WalkAnimator::StartLoopingSlot(const AnimOrChore& given, const LoopingSlot& info) {
    // The copy also matters if the caller passes the slot itself, which is cleared before it is
    // assigned.
    const AnimOrChore value(given);  // unlocked: the key's value is never locked
    // These are references to the members chosen by info, so assigning to them changes the
    // animator itself.
    AnimOrChore& slot = this->*info.mpValue;
    Ptr<PlaybackController>& controller = this->*info.mpController;
    if (controller) {
        if (value.GetObjectAddress() == slot.GetObjectAddress())
            return;  // the same resource keeps playing
        // The local pointer keeps the controller alive through Finish, while the member is already
        // empty for anything that looks at it meanwhile.
        Ptr<PlaybackController> old = controller;
        controller = nullptr;
        old->Finish();
    }
    slot.Clear();
    if (IsHidden() || value.IsUnavailable())
        return;
    slot = value;
    slot.Lock();
    const float length = slot.GetLength();
    Ptr<PlaybackController> playing = NewSlotController(info.mControllerPriority, length);
    controller = playing;
    float timeScale = 1.0f;
    float start = 0.0f;
    if (info.mbIdle) {
        // Random variation needs both a negative forced start and a real scale range. With a range
        // of 0.9 to 1.1 and a draw of 0.25 the scale is 0.95; a second draw of 0.5 starts a 4 s
        // idle at 2 s. Otherwise the scale is 1 and play begins at the forced start, or at 0 if
        // that is negative.
        if (mIdleForceStart < 0.0f && mIdleScaleRange.min != mIdleScaleRange.max) {
            timeScale = mIdleScaleRange.min + (mIdleScaleRange.max - mIdleScaleRange.min) * NextUnit();
            start = NextUnit() * length;
        } else {
            start = mIdleForceStart > 0.0f ? mIdleForceStart : 0.0f;
        }
    } else {
        timeScale = NextSlotTimeScale();
        start = NextUnit() * length;
    }
    PlayOnController(slot, playing, info.mChorePriority, GetIdleApplyMask());
    // Length, scale and start are set after the resource is attached and before Play, so the first
    // played frame already uses them.
    playing->SetLength(length);
    playing->SetTimeScale(timeScale);
    playing->SetTime(start);
    playing->SetName(slot.GetObjectName());
    playing->Play();
}

void WalkAnimator::SetIdleAnimation(const AnimOrChore& value) {
    StartLoopingSlot(value, {&WalkAnimator::mIdleAnim, &WalkAnimator::mpIdleController, kIdlePriority, kIdlePriority, true});
}

void WalkAnimator::SetIdleFaceAnimation(const AnimOrChore& value) {
    // The flag changes only the chore's priority. A plain animation stays at the controller's
    // kIdleFacePriority either way.
    const int32_t chorePriority = (GetPriorityFlags() & 1u) != 0 ? kIdleFacePriority : kIdlePriority;
    StartLoopingSlot(value, {&WalkAnimator::mIdleFaceAnim, &WalkAnimator::mpFaceIdleController, kIdleFacePriority,
                             chorePriority, false});
}

void WalkAnimator::SetEyesAnimation(const AnimOrChore& value) {
    // The reverse of the face slot: here the flag picks the controller's priority, and a chore
    // gets the eye priority regardless.
    const int32_t controllerPriority = (GetPriorityFlags() & 2u) != 0 ? GetEyePriority() : kIdlePriority;
    StartLoopingSlot(value, {&WalkAnimator::mEyesAnim, &WalkAnimator::mpEyeController, controllerPriority,
                             GetEyePriority(), false});
}

// Prepares the walk cycle without starting it; Update activates it, sets its time and fades it in
// from measured motion. Listeners are told of the new animation, or of null when there is none,
// but not when the same resource is set again.
void WalkAnimator::SetForwardAnimation(const AnimOrChore& given) {
    const AnimOrChore value(given);
    if (mpForwardController) {
        if (value.GetObjectAddress() == mForwardAnim.GetObjectAddress())
            return;
        Ptr<PlaybackController> old = mpForwardController;
        mpForwardController = nullptr;
        old->Finish();
    }
    mForwardAnim.Clear();
    mpForwardAnimation = nullptr;
    mpForwardValue = nullptr;
    if (!IsHidden()) {
        if (value.IsUnavailable()) {
            // The early return needs its own call so that listeners learn the animation is gone;
            // the hidden case reaches the call at the end.
            mForwardAnimationChanged.Call(&mpForwardAnimation, GetTypeDescription<Ptr<PtrBase>>());
            return;
        }
        mForwardAnim = value;
        mForwardAnim.Lock();
        const float length = mForwardAnim.GetLength();
        mpForwardController = NewSlotController(GetForwardPriority(), length);
        if (Animation* animation = mForwardAnim.mhAnim.GetObject()) {
            // The mover bit is off here whatever GetNoMoverDataInIdles says, unlike in the idle
            // slots.
            PlayOnController(mForwardAnim, mpForwardController, GetForwardPriority(), kNoMoverMask);
            mpForwardAnimation = Ptr<Animation>(animation);
        } else if (Chore* chore = mForwardAnim.mhChore.GetObject()) {
            // The chore is created directly rather than through PlayOnController because the
            // instance is needed: the animation it holds for this agent becomes the forward
            // animation. A chore without an entry for the agent leaves that null.
            ChoreInst* instance = ChoreInst::Create(chore, mpAgent ? mpAgent->GetScene() : nullptr, GetForwardPriority(),
                                                    &mIdleAgentRemap, mpForwardController.Get(), false, false,
                                                    kNoMoverMask);
            ChoreAgentInst* entry = instance != nullptr ? instance->FindAgentInst(mpAgent.Get()) : nullptr;
            if (entry != nullptr)
                mpForwardAnimation = Ptr<Animation>(&entry->GetAnimation());
        }
        mpForwardController->SetLength(length);
        if (mpForwardAnimation) {
            static const Symbol sRelativeNode("relativeNode");
            // This value is what Update and GetForwardAnimVelocity sample for the cycle's speed.
            // If the animation lacks it, Update plays the cycle at normal speed.
            mpForwardValue = mpForwardAnimation->FindAnimatedValue(sRelativeNode, GetTypeDescription<Transform>(), 0, 0);
            // Silent until Update sees the agent walking.
            mpForwardController->SetContribution(0.0f);
            mpForwardController->SetName(mForwardAnim.GetObjectName());
        }
    }
    mForwardAnimationChanged.Call(&mpForwardAnimation, GetTypeDescription<Ptr<PtrBase>>());
}

// Fills the talking slot at zero contribution and leaves the fade to the caller. The previous
// controller is replaced without being finished, so a caller that wants to fade it out must hold
// its own pointer first.
void WalkAnimator::StartTalkingIdle(const AnimOrChore& given) {
    const AnimOrChore value(given);
    mTalkingIdleAnim.Clear();
    if (!value.IsValid()) {
        // SetTalking tests for this null to learn that there is nothing to fade in.
        mpTalkController = nullptr;
        return;
    }
    mTalkingIdleAnim = value;
    mTalkingIdleAnim.Lock();
    const float length = mTalkingIdleAnim.GetLength();
    mpTalkController = NewSlotController(kTalkPriority, length);
    mpTalkController->SetContribution(0.0f);
    const float timeScale = NextSlotTimeScale();
    const float start = NextUnit() * length;
    PlayOnController(mTalkingIdleAnim, mpTalkController, kTalkPriority, GetIdleApplyMask());
    mpTalkController->SetLength(length);
    mpTalkController->SetTimeScale(timeScale);
    mpTalkController->SetTime(start);
    mpTalkController->SetName(mTalkingIdleAnim.GetObjectName());
    mpTalkController->Play();
}

bool WalkAnimator::HasTalkingIdle() const {
    PropertySet* props = GetAgentProps();
    const AnimOrChore* value = props != nullptr ? FindAnimOrChoreKey(*props, Symbol("Talking Idle"), true) : nullptr;
    return value != nullptr && value->IsValid();
}

void WalkAnimator::SetTalking(bool talking) {
    // One transition time serves both directions, fading out on stop and in on start.
    const float transition = TalkingIdleTransitionTime();
    if (!talking) {
        if (mpTalkController) {
            Ptr<PlaybackController> stopping = mpTalkController;
            // Emptied before the fade ends, so talking that resumes during it gets a fresh
            // controller instead of the one fading away.
            mpTalkController = nullptr;
            stopping->StopWithFadeOut(transition, 0);
        }
        return;
    }
    // Already talking: the running idle is not restarted.
    if (mpTalkController)
        return;
    PropertySet* props = GetAgentProps();
    const AnimOrChore* idle = props != nullptr ? FindAnimOrChoreKey(*props, Symbol("Talking Idle"), true) : nullptr;
    // Without the key an empty value is passed, which leaves the talk controller null.
    StartTalkingIdle(idle != nullptr ? *idle : AnimOrChore());
    if (mpTalkController) {
        // StartTalkingIdle left the contribution at 0; it is raised to full before the fade-in
        // begins.
        mpTalkController->SetContribution(1.0f);
        mpTalkController->PlayWithFadeIn(transition, 0);
    }
}

void WalkAnimator::SetTalkingIdleAnimation(const AnimOrChore& value) {
    // Must be taken before StartTalkingIdle overwrites the member, or there would be no old side
    // for the cross-fade.
    const Ptr<PlaybackController> held = mpTalkController;
    PropertySet* props = GetAgentProps();
    const bool* talking = props != nullptr ? props->GetKeyValue<bool>(Symbol("Talking")) : nullptr;
    if (talking == nullptr || !*talking)
        return;
    if (mpTalkController && value.GetObjectAddress() == mTalkingIdleAnim.GetObjectAddress())
        return;
    StartTalkingIdle(value);
    // Either side can be null here: the old one if nothing was playing, the new one if the value
    // is not valid.
    PlaybackController::CrossFade(held, mpTalkController, TalkingIdleTransitionTime(), 1.0f, 0);
}

void WalkAnimator::SetIdleAgentRemap(const Map<String, String>& remap) {
    mIdleAgentRemap = remap;
    // Written after the copy, so the agent's own name replaces any "default" entry in the given
    // map.
    if (mpAgent)
        mIdleAgentRemap[String("default")] = mpAgent->GetName();
    FireKeyCallbacks();  // guarded: never from inside another firing
}

void WalkAnimator::SetAnimationSet(const Set<String>& set) {
    Node* node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (node == nullptr)
        return;
    AnimationManager* manager = AnimationManager::GetOrCreate(node);
    manager->SetAgent(mpAgent);
    // The set is stored on the node's animation manager, so without a node the call has no effect.
    manager->mAnimationSet = set;
}

void WalkAnimator::SetBlendGraphManager(const Handle<BlendGraphManager>& handle) {
    if (mpLocomotionController) {
        // Compared only while a controller exists; after a hidden or failed set-up the same handle
        // is taken again.
        if (handle == mhBlendGraphManager)
            return;
        Ptr<PlaybackController> old = mpLocomotionController;
        mpLocomotionController = nullptr;
        old->Finish();
    }
    // The lock is released before Clear, which drops the handle that leads to the locked object.
    // The matching +1 follows the new assignment, so each held handle carries one lock.
    HandleLock_ModifyLock(mhBlendGraphManager.GetHandleObjectInfo(), -1);
    mhBlendGraphManager.Clear();
    BlendGraphManager* manager = handle.GetObject();
    // Leaving here means no locomotion controller, so GetLocomotion returns null and Update uses
    // the measured drive.
    if (IsHidden() || manager == nullptr)
        return;
    mhBlendGraphManager = handle;
    manager->SetOwnHandle(handle);
    HandleLock_ModifyLock(mhBlendGraphManager.GetHandleObjectInfo(), 1);
    mpLocomotionController = Ptr<PlaybackController>(new PlaybackController());
    mpLocomotionController->SetPriority(kLocomotionPriority);
    mpLocomotionController->SetLooping(true);
    BlendGraphManagerInst::Create(*manager, mpAgent.Get(), mpLocomotionController.Get());
    // After the manager's set-up, which raises its controller to 1: the locomotion starts
    // silent and fades in when the agent first moves.
    mpLocomotionController->SetContribution(0.0f);
    mpLocomotionController->SetLength(1.0f);
    // Active from the start although silent; UpdateLocomotion raises the contribution later.
    mpLocomotionController->SetActive(true, false);
}

void WalkAnimator::OnAgentHiddenChanged(bool hidden) {
    Ptr<Agent> shadow = FindShadowAgent();
    // The agent itself is left out, as its own hidden state is what has just changed.
    if (shadow && shadow.Get() != mpAgent.Get())
        shadow->SetHidden(hidden);
    // Hiding stops the eye, idle and face controllers but keeps them, so that showing the agent
    // can resume them.
    if (hidden) {
        Halt(mpEyeController);
        Halt(mpIdleController);
        Halt(mpFaceIdleController);
        return;
    }
    // Guarded like every other firing: the remap callback must not fire them all again.
    FireKeyCallbacks();
    // Must follow the callbacks, which may have put new controllers in the slots. A slot whose
    // resource did not change is left alone by StartLoopingSlot, so its halted controller is
    // restarted here.
    for (const Ptr<PlaybackController>* controller : {&mpEyeController, &mpIdleController, &mpFaceIdleController})
        if (*controller)
            (*controller)->Play();
}
