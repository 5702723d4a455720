/*
 * Plays looping chores for one idle slot and hands over from one to the next, at once or through a
 * fade. A faded start waits in mStarting until its fade-end callback reaches OnStarted, which
 * makes it mpCurrent and ends the idle it replaces along with other pending starts. Stop moves the
 * current idle and pending starts to mFadingOut, or ends them directly when there is no time to
 * fade. Style, time and priority left to default come from the instance's settings, then the
 * slot's defaults, then a constant.
 */
#include "animation/idles/IdleInstance.h"

#include <cmath>

#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "core/callbacks/Callbacks.h"
#include "core/callbacks/MethodImpl.h"

namespace {

using IdleControllerCallback = MethodOptimizedImpl<IdleInstance, void (*)(PlaybackController*)>;

// A time of -1 asks for the configured default; the small tolerance accepts a value that rounding
// has moved slightly.
bool IsDefaultTimeRequest(float fadeTime) { return fadeTime >= -1.000001f && fadeTime <= -0.999999f; }

// Halts and finishes a controller that still plays: its time stands and it contributes
// nothing while its finish callbacks run, then it stops.
void IdleEndController(const Ptr<PlaybackController>& controller) {
    if (controller && !controller->IsStopped()) {
        controller->Deactivate();
        controller->Finish();
    }
}

void IdleRemoveCallback(Callbacks& list, IdleInstance* instance, void (IdleInstance::*method)(PlaybackController*)) {
    // The registered callback is a separate heap object, so it is matched through an equal probe
    // with the same instance and method, not by its address.
    const IdleControllerCallback probe(instance, method);
    list.RemoveCallback(&probe);
}

}  // namespace

IdleInstance::IdleInstance(int32_t slot) : mSlot(slot) {
    // Must precede ResolvePriority, which reads these settings.
    mSettings.MarkUnset();
    mNextPriority = ResolvePriority();
}

// Callbacks registered on controllers are bound to this object, and a controller held elsewhere
// can outlive it, so they are removed here.
IdleInstance::~IdleInstance() { StopAll(); }

bool IdleInstance::GetSlotDefaults(IdleSlotDefaults* pOut) const {
    return IdleSlotDefaults::GetForSlot(mSlot, pOut);
}

int32_t IdleInstance::ResolvePriority() const {
    if (mSettings.mBasePriority != kUnsetPriority)
        return mSettings.mBasePriority;
    IdleSlotDefaults slot;
    if (GetSlotDefaults(&slot) && slot.mBasePriority != kUnsetPriority)
        return slot.mBasePriority;
    return kDefaultPriority;
}

// The member pointer selects the transition (in, out or between idles) and applies equally to the
// settings and the slot's defaults; -1 at either level passes the question on.
float IdleInstance::ResolveTime(Transition which) const {
    if ((mSettings.*which).mTransitionTime != -1.0f)
        return (mSettings.*which).mTransitionTime;
    IdleSlotDefaults slot;
    if (GetSlotDefaults(&slot) && (slot.*which).mTransitionTime != -1.0f)
        return (slot.*which).mTransitionTime;
    return kDefaultTime;
}

int32_t IdleInstance::ResolveStyle(Transition which) const {
    if ((mSettings.*which).mTransitionStyle != eStyleDefault)
        return (mSettings.*which).mTransitionStyle;
    IdleSlotDefaults slot;
    if (GetSlotDefaults(&slot) && (slot.*which).mTransitionStyle != eStyleDefault)
        return (slot.*which).mTransitionStyle;
    return eStyleEased;
}

bool IdleInstance::IsPlaying() const {
    // A controller stopped from outside (a script, a scene change) plays no more: counting it
    // would keep its group alive for ever.
    const auto live = [](const Ptr<PlaybackController>& controller) { return controller && !controller->IsStopped(); };
    if (live(mpCurrent))
        return true;
    for (const Ptr<PlaybackController>& controller : mStarting)
        if (live(controller))
            return true;
    for (const Ptr<PlaybackController>& controller : mFadingOut)
        if (live(controller))
            return true;
    return false;
}

void IdleInstance::RemoveStartedCallbacks() {
    for (const Ptr<PlaybackController>& controller : mStarting)
        IdleRemoveCallback(controller->mFadeEndCallbacks, this, &IdleInstance::OnStarted);
}

// Returns null, with mNextPriority unchanged, when no chore instance can be created. Otherwise the
// next start gets a priority one higher, so a newer idle ranks above those it is replacing.
Ptr<PlaybackController> IdleInstance::StartController(Chore* chore) {
    Ptr<PlaybackController> controller(new PlaybackController());
    if (ChoreInst::Create(chore, nullptr, mNextPriority, nullptr, controller.Get(), false, false, 0xFFFFFFFFu) ==
        nullptr)
        return Ptr<PlaybackController>();
    ++mNextPriority;
    return controller;
}

void IdleInstance::Play(const Handle<Chore>& handle, int32_t style, float fadeTime) {
    Chore* chore = handle.GetObject();
    if (chore == nullptr) {
        Stop(style, fadeTime);
        return;
    }
    // Taken before the new controller exists. An idle that is still fading out counts as playing,
    // so it selects the between-idles defaults, not the fade-in ones.
    const bool playing = IsPlaying();
    if (style == eStyleDefault)
        style = ResolveStyle(playing ? &IdleSlotDefaults::mTransitionDefault : &IdleSlotDefaults::mTransitionInDefault);
    if (std::fabs(fadeTime) <= 1e-6f)
        style = eStyleImmediate;
    if (IsDefaultTimeRequest(fadeTime))
        fadeTime = ResolveTime(playing ? &IdleSlotDefaults::mTransitionDefault : &IdleSlotDefaults::mTransitionInDefault);
    // Earlier starts may no longer take over once a newer one is requested; they stay in mStarting
    // until OnStarted ends them.
    RemoveStartedCallbacks();
    if (style == eStyleImmediate) {
        Ptr<PlaybackController> controller = StartController(chore);
        if (!controller)
            return;
        controller->Play();
        controller->SetLooping(true);
        OnStarted(controller.Get());
    } else if (style == eStyleLinear || style == eStyleEased) {
        Ptr<PlaybackController> controller = StartController(chore);
        if (!controller)
            return;
        // Listed and given its callback before the fade begins, so OnStarted would find it even if
        // the fade ended at once.
        mStarting.AddElement(controller);
        controller->mFadeEndCallbacks.AddCallback(new IdleControllerCallback(this, &IdleInstance::OnStarted));
        controller->PlayWithFadeIn(fadeTime, style == eStyleEased ? 1 : 0);
        controller->SetLooping(true);
    }
}

void IdleInstance::OnStarted(PlaybackController* started) {
    const Ptr<PlaybackController> controller(started);  // held while the others are finished
    IdleRemoveCallback(controller->mFadeEndCallbacks, this, &IdleInstance::OnStarted);
    if (mpCurrent && mpCurrent.Get() != started) {
        // Cleared before the old controller is ended, so its finish callbacks do not find it as
        // the current idle.
        const Ptr<PlaybackController> old = mpCurrent;
        mpCurrent = nullptr;
        IdleEndController(old);
    }
    // Finish callbacks may call Play or Stop and change mStarting, so the loop runs over a copy
    // and the list is emptied first.
    DCArray<Ptr<PlaybackController>> starting(mStarting);
    mStarting.Truncate(0);
    for (const Ptr<PlaybackController>& other : starting) {
        if (other.Get() == started)
            continue;
        IdleRemoveCallback(other->mFadeEndCallbacks, this, &IdleInstance::OnStarted);
        IdleEndController(other);
    }
    mpCurrent = controller;
    // Returns the winner to the base priority so that values do not climb with every change: with
    // base 100, a current idle at 100 and a start at 101, the start drops to 100 and the next one
    // gets 101 again.
    const int32_t priority = ResolvePriority();
    controller->SetPriority(priority);
    mNextPriority = priority + 1;
}

void IdleInstance::Stop(int32_t style, float fadeTime) {
    if (style == eStyleDefault)
        style = ResolveStyle(&IdleSlotDefaults::mTransitionOutDefault);
    if (style == eStyleImmediate)
        fadeTime = 0.0f;
    else if (IsDefaultTimeRequest(fadeTime))
        fadeTime = ResolveTime(&IdleSlotDefaults::mTransitionOutDefault);
    RemoveStartedCallbacks();
    // Negative times that were not resolved as a default end here too, whatever the style: -5
    // stops at once. Idles already in mFadingOut are left to complete their fades; StopAll ends
    // those as well.
    if (std::fabs(fadeTime) <= 1e-6f || fadeTime < 0.0f) {
        const Ptr<PlaybackController> current = mpCurrent;
        mpCurrent = nullptr;
        IdleEndController(current);
        DCArray<Ptr<PlaybackController>> starting(mStarting);
        mStarting.Truncate(0);
        for (const Ptr<PlaybackController>& controller : starting)
            IdleEndController(controller);
        return;
    }
    if (style != eStyleLinear && style != eStyleEased)
        return;
    if (mpCurrent) {
        // The current idle joins the pending starts so that one loop fades them all out.
        mStarting.AddElement(mpCurrent);
        mpCurrent = nullptr;
    }
    DCArray<Ptr<PlaybackController>> starting(mStarting);
    mStarting.Truncate(0);
    for (const Ptr<PlaybackController>& controller : starting) {
        // This reference keeps the controller alive during its fade, until OnFadedOut removes it.
        mFadingOut.AddElement(controller);
        controller->mFadeEndCallbacks.AddCallback(new IdleControllerCallback(this, &IdleInstance::OnFadedOut));
        controller->StopWithFadeOut(fadeTime, style == eStyleEased ? 1 : 0);
    }
}

void IdleInstance::OnFadedOut(PlaybackController* controller) {
    // Done first because removing the list element below may release the last reference to the
    // controller.
    IdleRemoveCallback(controller->mFadeEndCallbacks, this, &IdleInstance::OnFadedOut);
    for (int32_t i = 0; i < mFadingOut.GetSize(); ++i) {
        if (mFadingOut[i].Get() == controller) {
            mFadingOut.RemoveElement(i);
            break;
        }
    }
}

// Ends everything without a fade, including idles already fading out. Callbacks come off and the
// members are emptied before any controller is finished, so ending one does not re-enter OnStarted
// or OnFadedOut.
void IdleInstance::StopAll() {
    RemoveStartedCallbacks();
    for (const Ptr<PlaybackController>& controller : mFadingOut)
        IdleRemoveCallback(controller->mFadeEndCallbacks, this, &IdleInstance::OnFadedOut);
    const Ptr<PlaybackController> current = mpCurrent;
    mpCurrent = nullptr;
    DCArray<Ptr<PlaybackController>> others(mFadingOut);
    for (const Ptr<PlaybackController>& controller : mStarting)
        others.AddElement(controller);
    mFadingOut.Truncate(0);
    mStarting.Truncate(0);
    IdleEndController(current);
    for (const Ptr<PlaybackController>& controller : others)
        IdleEndController(controller);
}
