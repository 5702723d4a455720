/*
 * Steps playback clocks once a frame and passes their values down trees of controllers.
 * Controllers join a global list when created; the frame step advances them in that order and
 * deletes those without references. Contribution and sound volume are multiplied down the tree,
 * while the active state is copied down, and listeners are told when a published value changes.
 * Fades work through the same contribution setter as outside callers. Starts and finishes are
 * flagged first and handled by a later Advance, and callbacks may drop the last outside reference,
 * so Advance and Stop hold the controller while they run.
 */
#include "script/runtime/PlaybackController.h"

#include <cmath>
#include <map>
#include <new>

#include "engine/steps/EngineStepTable.h"
#include "engine/GameEngine.h"
#include "core/time/FrameTimer.h"
#include "core/callbacks/FunctionBase.h"
#include "core/memory/Prefetch.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptObject.h"

namespace {

// The global list of live controllers, in creation order.
struct LiveList {
    PlaybackController* mpFirst = nullptr;
    PlaybackController* mpLast = nullptr;
    int32_t mCount = 0;
};

LiveList& Live() {
    static LiveList sList;
    return sList;
}

// Serials rise with creation and are not reused, so the ordered map below has the same order as
// the live list.
uint64_t gLastLiveSerial = 0;

// The controllers noted as referenced by nothing, by their place in the live list. (Made once
// and never destroyed: controllers may outlive the program's other statics.)
std::map<uint64_t, PlaybackController*>& Unreferenced() {
    static auto* sNoted = new std::map<uint64_t, PlaybackController*>();
    return *sNoted;
}

// A callback that calls a method of a controller with the controller it is called for, and
// keeps the bound controller referenced while it lives.
class ControllerMethodCallback final : public FunctionBase {
public:
    using Method = void (PlaybackController::*)(PlaybackController*);
    ControllerMethodCallback(PlaybackController* target, Method method) : mpTarget(target), mMethod(method) {}

    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const ControllerMethodCallback*>(&other);
        // Equality by target and method lets a temporary on the stack find the stored callback,
        // which is how DetachFromParent removes its entries.
        return same != nullptr && same->mpTarget.Get() == mpTarget.Get() && same->mMethod == mMethod;
    }
    void* GetBoundObject() const override { return mpTarget.Get(); }
    void Call(void* argument, MetaClassDescription*) override {
        if (argument == nullptr || !mpTarget)
            return;
        // The call may remove (and delete) this callback: the target is held on the stack.
        Ptr<PlaybackController> target = mpTarget;
        const Method method = mMethod;
        (target.Get()->*method)(*static_cast<PlaybackController**>(argument));
    }

    // Because this is declared noexcept, a null block makes the new-expression yield null instead
    // of constructing an object there.
    static void* operator new(std::size_t size) noexcept {
        return AllocBlock(SizeClassPool(size), size, "MethodComplexImpl");
    }
    // The size picks the pool again, so the block goes back to the one it was taken from.
    static void operator delete(void* block, std::size_t size) noexcept { FreeBlock(SizeClassPool(size), block); }

private:
    Ptr<PlaybackController> mpTarget;
    Method mMethod;
};

float Clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

}  // namespace

// ---- Life -----------------------------------------------------------------------------------

PlaybackController::PlaybackController() {
    LiveList& list = Live();
    // The conditional below selects which link to write: the next pointer of the old tail, or the
    // list head when the list was empty.
    mpPrevLive = list.mpLast;
    (list.mpLast != nullptr ? list.mpLast->mpNextLive : list.mpFirst) = this;
    list.mpLast = this;
    ++list.mCount;
    mLiveSerial = ++gLastLiveSerial;
    NoteUnreferenced();  // nothing references it yet
}

PlaybackController::~PlaybackController() {
    // Scripts may still hold the controller's table: its script object lets go first (which
    // may still end the playback) and is marked dead, never left pointing at freed memory.
    if (mFlags.Test(ePlaybackScriptOwned)) {
        if (ScriptObject* object = ScriptObject::Find(this))
            object->ReleaseObject();
    }
    // Detached while the object is still whole, because this recomputes values, tells listeners
    // and runs down the children.
    if (mpParent)
        DetachFromParent(mpParent.Get());
    LiveList& list = Live();
    (mpPrevLive != nullptr ? mpPrevLive->mpNextLive : list.mpFirst) = mpNextLive;
    (mpNextLive != nullptr ? mpNextLive->mpPrevLive : list.mpLast) = mpPrevLive;
    --list.mCount;
    // A note left behind would have SweepUnreferenced read a deleted controller.
    if (mbNotedUnreferenced)
        Unreferenced().erase(mLiveSerial);
    // Gives back the locks HoldHandle took, one for each handle in the array.
    for (int i = 0; i < mHeldHandles.GetSize(); ++i)
        if (HandleObjectInfo* info = mHeldHandles[i].GetHandleObjectInfo())
            info->ModifyLockCount(-1);
    mHeldHandles.Truncate(0);
    RemoveAllObjData();
    mFadeEndCallbacks.Clear();
    mActiveCallbacks.Clear();
    mStopCallbacks.Clear();
    mFinishCallbacks.Clear();
    // Listeners are not owned, so they are only unlinked. The next pointer is read before the
    // links are cleared.
    for (PlaybackControllerListener* listener = mpFirstListener; listener != nullptr;) {
        PlaybackControllerListener* next = listener->mpNextListener;
        listener->mpPrevListener = listener->mpNextListener = nullptr;
        listener = next;
    }
    mpNextSibling = nullptr;
    mpFirstChild = nullptr;
    mpParent = nullptr;
}

int32_t PlaybackController::GetLiveCount() {
    return Live().mCount;
}

PlaybackController* PlaybackController::FindNewest(const Symbol& name) {
    // Walked from the tail, so among controllers of the same name the youngest is returned.
    for (PlaybackController* controller = Live().mpLast; controller != nullptr; controller = controller->mpPrevLive) {
        if (controller->mName == name)
            return controller;
    }
    return nullptr;
}

// ---- Publishing -----------------------------------------------------------------------------

void PlaybackController::CallWithSelf(Callbacks& callbacks) {
    // Callbacks receive the address of this local pointer, not the controller itself.
    // ControllerMethodCallback::Call relies on that when it reads the argument as a pointer to a
    // pointer.
    PlaybackController* self = this;
    callbacks.Call(&self, nullptr);
}

void PlaybackController::Publish(float contribution) {
    // The published value is the one listeners last heard. It is kept apart from the effective
    // value, which goes on changing while the controller is inactive.
    if (contribution == mPublishedContribution)
        return;
    const float old = mPublishedContribution;
    mPublishedContribution = contribution;
    for (PlaybackControllerListener* listener = mpFirstListener; listener != nullptr;) {
        // Taken before the call, so a listener may remove itself while it is being told.
        PlaybackControllerListener* next = listener->mpNextListener;
        listener->ContributionChanged(old, contribution);
        listener = next;
    }
}

void PlaybackController::PassContributionDown(bool publish) {
    // A muted child is passed over with its whole subtree. With a parent at 0.5 and a child's own
    // 0.4 the child becomes 0.2; if it had 0.2 already the descent stops there, since its subtree
    // depends on nothing else that changed. Deeper controllers publish before the ones above them.
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
        if (child->mFlags.Test(ePlaybackMuted))
            continue;
        const float effective = mEffectiveContribution * child->mContribution;
        if (effective == child->mEffectiveContribution)
            continue;
        child->mEffectiveContribution = effective;
        child->PassContributionDown(publish);
        if (publish && child->IsActive())
            child->Publish(effective);
    }
}

void PlaybackController::PassSoundVolumeDown() {
    // Unlike the contribution this has no mute test and no early end, and no listener is told.
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
        child->mEffectiveSoundVolume = mEffectiveSoundVolume * child->mSoundVolume;
        child->PassSoundVolumeDown();
    }
}

void PlaybackController::PassClockDown() {
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
        // A child that does not follow its parent ends the descent: its own followers take their
        // clock from it, not from here.
        if (!child->mFlags.Test(ePlaybackFollowParentTime) || child->mClockTime == mClockTime)
            continue;
        child->mClockTime = mClockTime;
        child->PassClockDown();
    }
}

// ---- Playing --------------------------------------------------------------------------------

void PlaybackController::Play() {
    // Playing an active controller again runs no callbacks; it only arms the start again and lifts
    // a pause.
    if (!IsActive()) {
        mFlags.Set(ePlaybackPlaying);
        // A child only gets the playing flag here. Its active state belongs to the parent and
        // comes through SetActive.
        if (!mpParent) {
            mFlags.Set(ePlaybackActive);
            for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get())
                child->SetActive(true, false);
            Publish(mEffectiveContribution);
        }
        CallWithSelf(mActiveCallbacks);
    }
    // The next Advance only clears this flag, so the first frame is spent at the current time
    // before the clock moves.
    mFlags.Set(ePlaybackPendingStart);
    mFlags.Clear(ePlaybackPaused);
}

void PlaybackController::PlayPaused() {
    Play();
    // Set after Play, which clears the paused flag.
    mFlags.Set(ePlaybackPaused | ePlaybackPendingStart);
}

void PlaybackController::Deactivate() {
    // Unlike Stop this runs no stop callbacks and does not set the stopped flag.
    mFlags.Clear(ePlaybackPaused | ePlaybackPendingStart);
    if (IsActive())
        SetPlaying(false);
}

void PlaybackController::Stop() {
    Ptr<PlaybackController> keep(this);  // stop callbacks may drop the last reference
    if (IsActive()) {
        mFlags.Clear(ePlaybackPlaying);
        if (!mpParent) {
            mFlags.Clear(ePlaybackActive);
            for (PlaybackController* child = mpFirstChild.Get(); child != nullptr;) {
                PlaybackController* next = child->mpNextSibling.Get();
                child->SetActive(false, false);
                child = next;
            }
            Publish(0.0f);
        }
        CallWithSelf(mActiveCallbacks);
    }
    // These run even when the controller was not active. Children registered their
    // DetachFromParent here, so they leave the parent during this call. The stopped flag is set
    // only after the callbacks are done.
    CallWithSelf(mStopCallbacks);
    mFlags.Set(ePlaybackStopped);
}

void PlaybackController::Finish() {
    Ptr<PlaybackController> keep(this);
    // Finish callbacks run before Stop, so they still see the controller active and its children
    // attached.
    CallWithSelf(mFinishCallbacks);
    Stop();
}

void PlaybackController::SetPlaying(bool playing) {
    // For a child this changes only its own playing flag, which decides whether it goes on after a
    // detach. The active callbacks run in both cases.
    playing ? mFlags.Set(ePlaybackPlaying) : mFlags.Clear(ePlaybackPlaying);
    if (!mpParent)
        SetActive(playing, false);
    CallWithSelf(mActiveCallbacks);
}

void PlaybackController::SetPlayingIfChanged(bool playing) {
    // Compared with the active state and not with the playing flag; the two can differ for a
    // child.
    if (playing != IsActive())
        SetPlaying(playing);
}

void PlaybackController::SetActive(bool active, bool force) {
    // With force the walk covers the whole subtree even where the state already matches. SetParent
    // and DetachFromParent need this, as the effective values have changed even if the active
    // state has not.
    if (!force && IsActive() == active)
        return;
    active ? mFlags.Set(ePlaybackActive) : mFlags.Clear(ePlaybackActive);
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get())
        child->SetActive(active, force);
    PublishEffective();
}

void PlaybackController::StartFade(float from, float to, float seconds, int32_t curve) {
    mFadeFrom = from;
    mFadeTo = to;
    // Both the start and the elapsed value begin at the clock. Curve 1 measures from the start by
    // playback time and curve 2 by accumulated seconds, and both so begin at a difference of 0.
    mFadeStartTime = mClockTime;
    mFadeElapsed = mClockTime;
    mFadeDuration = seconds;
    mFadeCurve = curve;
}

void PlaybackController::ClearFade() {
    mFadeStartTime = mFadeElapsed = mFadeDuration = mFadeFrom = mFadeTo = 0.0f;
}

void PlaybackController::PlayWithFadeIn(float seconds, int32_t curve) {
    if (seconds > 0.0f) {
        mFlags.Clear(ePlaybackPauseAfterFade | ePlaybackFadingOut | ePlaybackFading);
        mFlags.Set(ePlaybackFadingIn);
        // The current value becomes the target and must be read before the contribution is set to
        // 0. At 0.8 with 2 seconds the fade runs from 0 to 0.8. At 0 there is nothing to reach, so
        // playback starts without a fade.
        const float effective = mEffectiveContribution;
        if (effective != 0.0f) {
            StartFade(0.0f, effective, seconds, curve);
            SetContribution(0.0f);
            mFlags.Set(ePlaybackFading);
        } else {
            SetContribution(0.0f);
            mFlags.Clear(ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading);
        }
    }
    Play();
}

void PlaybackController::StopWithFadeOut(float seconds, int32_t curve) {
    const float effective = mEffectiveContribution;
    // The stop itself comes later: UpdateFade flags the finish when the fade reaches 0, and the
    // following Advance runs the finish callbacks and stops. With no volume to fade or no time for
    // it, playback ends at once and without finish callbacks.
    if (effective > 0.0f && seconds > 0.0f) {
        mFlags.Clear(ePlaybackPauseAfterFade | ePlaybackFading | ePlaybackFadingIn);
        mFlags.Set(ePlaybackFadingOut);
        StartFade(effective, 0.0f, seconds, curve);
        SetContribution(effective);
        mFlags.Set(ePlaybackFading);
        return;
    }
    EndUnreachablePlayback();
}

void PlaybackController::EndUnreachablePlayback() {
    mFlags.Clear(ePlaybackPaused | ePlaybackPendingStart);
    // SetPlaying reports the change through the active callbacks, then Stop adds the stop
    // callbacks and the stopped flag.
    if (IsActive())
        SetPlaying(false);
    Stop();
}

void PlaybackController::FadeContribution(float seconds, float from, float to, bool pauseAfter, int32_t curve) {
    // With no distance or no time the target is set directly and any running fade is dropped. A
    // requested pause then takes effect at once, and PlayPaused also starts a controller that was
    // inactive.
    if (from == to || seconds <= 0.0f) {
        SetContribution(to);
        mFlags.Clear(ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading | ePlaybackPauseAfterFade);
        if (pauseAfter)
            PlayPaused();
        return;
    }
    StartFade(from, to, seconds, curve);
    SetContribution(from);
    mFlags.Set(ePlaybackFading);
    if (pauseAfter)
        mFlags.Set(ePlaybackPauseAfterFade);
}

void PlaybackController::CrossFade(Ptr<PlaybackController> from, Ptr<PlaybackController> to, float seconds,
                                   float contribution, int32_t curve) {
    // A contribution of -1, within a small tolerance, asks for the value of the outgoing
    // controller, or 1 if there is none. It is read here because the fade-out below may end that
    // controller immediately.
    if (std::fabs(contribution + 1.0f) <= 1e-6f)
        contribution = from ? from->mEffectiveContribution : 1.0f;
    if (from)
        from->StopWithFadeOut(seconds, curve);
    if (to)
        to->FadeContribution(seconds, to->mEffectiveContribution, contribution, curve != 0, 0);
}

// ---- Values ---------------------------------------------------------------------------------

void PlaybackController::SetTime(float time) {
    // A controller without a length takes the first time it is given as its length.
    if (mLength == 0.0f)
        mLength = time;
    const bool looping = mFlags.Test(ePlaybackLooping);
    // With length 10, a time of 12 becomes 10 without looping, while 23 becomes 3 with looping. A
    // negative time wraps in both cases: -4 gives a remainder of -4 and then 6.
    if (!looping && time > mLength) {
        time = mLength;
    } else if ((looping && time > mLength) || time < 0.0f) {
        // fmod with a zero divisor gives NaN, so a zero length skips the wrap.
        if (mLength != 0.0f) {
            time = std::fmod(time, mLength);
            if (time < 0.0f)
                time += mLength;
        }
    }
    if (mLength > 0.0f) {
        if (time <= 0.0f)
            time = 0.0f;
        else if (time > mLength)
            time = mLength;
    }
    // Infinite, NaN and very large times end up as 0, so they do not reach the clock of this
    // controller or its followers.
    mTime = std::isfinite(time) && std::fabs(time) < 1e30f ? time : 0.0f;
    // A follower changes only its own time here; its clock stays that of the parent.
    if (!mFlags.Test(ePlaybackFollowParentTime) && mTime != mClockTime) {
        mClockTime = mTime;
        PassClockDown();
    }
}

void PlaybackController::SetContribution(float contribution) {
    // The controller's own value is kept even when muted or when the product does not change, so
    // later recalculations start from it.
    mContribution = contribution;
    if (mFlags.Test(ePlaybackMuted))
        return;
    const float effective = mpParent ? contribution * mpParent->mEffectiveContribution : contribution;
    if (effective == mEffectiveContribution)
        return;
    mEffectiveContribution = effective;
    PassContributionDown();
    // An inactive controller takes the new value without telling its listeners.
    if (IsActive())
        Publish(effective);
}

void PlaybackController::SetSoundVolume(float volume) {
    mSoundVolume = volume;
    const float effective = mpParent ? volume * mpParent->mEffectiveSoundVolume : volume;
    if (effective == mEffectiveSoundVolume)
        return;
    mEffectiveSoundVolume = effective;
    PassSoundVolumeDown();
}

void PlaybackController::SetAdditiveMix(float mix) {
    if (mix == mAdditiveMix)
        return;
    const float old = mAdditiveMix;
    mAdditiveMix = mix;
    // The next link is read after the call, so a listener has to stay in the list while it handles
    // this.
    for (PlaybackControllerListener* listener = mpFirstListener; listener != nullptr; listener = listener->mpNextListener)
        listener->AdditiveMixChanged(old, mix);
}

void PlaybackController::SetPriority(int32_t priority) {
    if (priority == mPriority)
        return;
    const int32_t old = mPriority;
    mPriority = priority;
    for (PlaybackControllerListener* listener = mpFirstListener; listener != nullptr; listener = listener->mpNextListener)
        listener->PriorityChanged(old, priority);
}

float PlaybackController::GetEffectiveTimeScale() const {
    // Asks the owner set on this controller, whereas Update asks the owner of the root.
    PlaybackClockOwner* owner = static_cast<PlaybackClockOwner*>(mpOwnerSlot.Get());
    return mTimeScale * (owner != nullptr ? owner->GetPlaybackTimeFactor() : 1.0f);
}

// ---- Hierarchy ------------------------------------------------------------------------------

void PlaybackController::SetParent(Ptr<PlaybackController> parent) {
    // The old parent is left before the new one is examined, so a null parent, or the controller
    // itself, simply means a detach.
    if (mpParent)
        DetachFromParent(mpParent.Get());
    if (!parent || parent.Get() == this)
        return;
    mpParent = parent;
    // When the parent stops, this callback detaches the child. It also holds a reference to the
    // child until it is removed.
    parent->mStopCallbacks.AddCallback(MakeMethodCallback(this, &PlaybackController::DetachFromParent));
    // New children go to the front, so siblings are walked newest first.
    mpNextSibling = parent->mpFirstChild;
    parent->mpFirstChild = this;
    if (mFlags.Test(ePlaybackFollowParentTime)) {
        mClockTime = parent->mClockTime;
        PassClockDown();
    }
    if (!mFlags.Test(ePlaybackMuted)) {
        mEffectiveContribution = parent->mEffectiveContribution * mContribution;
        // The forced SetActive below announces every value of the subtree once.
        PassContributionDown(false);
    }
    mEffectiveSoundVolume = parent->mEffectiveSoundVolume * mSoundVolume;
    PassSoundVolumeDown();
    // The subtree takes the parent's active state, and the force makes unchanged controllers
    // publish their new values too.
    SetActive(parent->IsActive(), true);
}

void PlaybackController::DetachFromParent(PlaybackController* parent) {
    // A call naming a parent that is no longer the current one is ignored.
    if (parent == nullptr || mpParent.Get() != parent)
        return;
    // Removing the stored callbacks and leaving the sibling chain both drop references to this
    // controller, possibly the last ones.
    Ptr<PlaybackController> keep(this);
    // A stack object that only serves as a pattern: the stored callback is found by its equal
    // target and method.
    ControllerMethodCallback detach(this, &PlaybackController::DetachFromParent);
    parent->mStopCallbacks.RemoveCallback(&detach);
    ControllerMethodCallback follow(this, &PlaybackController::OnParentActiveChanged);
    parent->mActiveCallbacks.RemoveCallback(&follow);
    // Unlink from the parent's children (newest first).
    if (parent->mpFirstChild.Get() == this) {
        parent->mpFirstChild = mpNextSibling;
    } else {
        for (PlaybackController* child = parent->mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get())
            if (child->mpNextSibling.Get() == this) {
                child->mpNextSibling = mpNextSibling;
                break;
            }
    }
    mpNextSibling = nullptr;
    // Keeps the parent alive to the end of the function, since clearing mpParent may drop its last
    // reference.
    Ptr<PlaybackController> oldParent = mpParent;
    mpParent = nullptr;
    // On its own again, a follower goes back from the parent's clock to its own time.
    if (mFlags.Test(ePlaybackFollowParentTime)) {
        mClockTime = mTime;
        PassClockDown();
    }
    if (!mFlags.Test(ePlaybackMuted)) {
        mEffectiveContribution = mContribution;
        PassContributionDown();
    }
    mEffectiveSoundVolume = mSoundVolume;
    PassSoundVolumeDown();
    // A child whose playing flag is set plays on as a root; otherwise its whole subtree goes
    // inactive.
    SetActive(IsPlaying(), true);
}

void PlaybackController::OnParentActiveChanged(PlaybackController* other) {
    if (other == nullptr)
        return;
    // The other controller's active state is copied into this one's playing flag. It becomes the
    // active state too only when there is no parent to decide that.
    other->IsActive() ? mFlags.Set(ePlaybackPlaying) : mFlags.Clear(ePlaybackPlaying);
    if (!mpParent)
        SetActive(other->IsActive(), false);
    CallWithSelf(mActiveCallbacks);
}

void PlaybackController::FollowParentTime() {
    // The flag is set even without a parent, and SetParent then takes over the clock when one
    // comes.
    mFlags.Set(ePlaybackFollowParentTime);
    if (mpParent) {
        mClockTime = mpParent->mClockTime;
        PassClockDown();
    }
}

Ptr<PlaybackController> PlaybackController::GetRoot() {
    PlaybackController* root = this;
    while (root->mpParent)
        root = root->mpParent.Get();
    return Ptr<PlaybackController>(root);
}

bool PlaybackController::IsRootPaused() const {
    const PlaybackController* root = this;
    while (root->mpParent)
        root = root->mpParent.Get();
    return root->IsPaused();
}

void PlaybackController::SetRootOwnerObject(PlaybackClockOwner* owner) {
    // Stored on the root only, so one owner answers for the whole tree.
    GetRoot()->mpOwnerSlot = owner;
}

PlaybackClockOwner* PlaybackController::GetRootOwnerObject() {
    // Walked without taking references: the sound update asks this of every playing sound
    // each frame, and the chain's own references keep the root alive meanwhile.
    const PlaybackController* root = this;
    while (root->mpParent)
        root = root->mpParent.Get();
    return static_cast<PlaybackClockOwner*>(root->mpOwnerSlot.Get());
}

// ---- Resources, listeners, callbacks ----------------------------------------------------------

void PlaybackController::HoldHandle(const HandleBase& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return;
    // The lock is taken only if the handle was really added, because the destructor gives back one
    // lock per held handle.
    if (mHeldHandles.AddElement(handle) != nullptr)
        info->ModifyLockCount(1);
}

void PlaybackController::AddListener(PlaybackControllerListener* listener) {
    // A listener has a single pair of links, so it must not be in this or another controller's
    // list when it is added.
    listener->mpPrevListener = mpLastListener;
    listener->mpNextListener = nullptr;
    (mpLastListener != nullptr ? mpLastListener->mpNextListener : mpFirstListener) = listener;
    mpLastListener = listener;
    ++mListenerCount;
}

void PlaybackController::RemoveListener(PlaybackControllerListener* listener) {
    // Membership is checked by address before any link is touched, so a listener that is not in
    // this list is left alone and the count stays right.
    bool listed = false;
    for (PlaybackControllerListener* walk = mpFirstListener; walk != nullptr && !listed; walk = walk->mpNextListener)
        listed = walk == listener;
    if (!listed)
        return;
    (listener->mpPrevListener != nullptr ? listener->mpPrevListener->mpNextListener : mpFirstListener) =
        listener->mpNextListener;
    (listener->mpNextListener != nullptr ? listener->mpNextListener->mpPrevListener : mpLastListener) =
        listener->mpPrevListener;
    listener->mpPrevListener = listener->mpNextListener = nullptr;
    --mListenerCount;
}

void PlaybackController::SetListenerSource(const HandleBase& source) {
    for (PlaybackControllerListener* listener = mpFirstListener; listener != nullptr; listener = listener->mpNextListener)
        listener->SetSource(source);
}

FunctionBase* PlaybackController::MakeMethodCallback(PlaybackController* object,
                                                     void (PlaybackController::*method)(PlaybackController*)) {
    return new ControllerMethodCallback(object, method);
}

// ---- The per-frame pass -----------------------------------------------------------------------

void PlaybackController::Update(float seconds, float unscaledSeconds) {
    if (!IsPlaying() || mFlags.Test(ePlaybackPaused | ePlaybackNoUpdate))
        return;
    // Too short to step through, so it finishes in the same call, without the pending-finish
    // frame.
    if (mLength < 0.0001f) {
        Finish();
        return;
    }
    PlaybackClockOwner* owner = GetRootOwnerObject();
    const float factor = owner != nullptr ? owner->GetPlaybackTimeFactor() : 1.0f;
    const bool unsynced = mFlags.Test(ePlaybackTimeSyncDisabled);
    // At clock 1.0, a step of 0.02 with time scale 2 and owner factor 0.5 gives 1.02. The owner is
    // the root's, so one factor slows or speeds the whole tree.
    float time = (unsynced ? unscaledSeconds : seconds) * mTimeScale * factor + mClockTime;
    // The fade gets the time before it is wrapped or clamped. An unsynced controller uses the new
    // time for this alone and then stays at 0.
    UpdateFade(time, seconds);
    if (unsynced)
        time = 0.0f;
    if (time >= 0.0f && time <= mLength) {
        SetTime(time);
        return;
    }
    if (mFlags.Test(ePlaybackLooping)) {
        if (mTimeScale > 0.0f) {
            // The fade start moves back with the time so that their difference is kept. With
            // length 10, time 23 and start 8 become 3 and -12, still 15 apart, and two loops are
            // counted.
            while (time > mLength) {
                time -= mLength;
                mFadeStartTime -= mLength;
                ++mLoops;
            }
        } else {
            while (time < 0.0f) {
                time += mLength;
                mFadeStartTime += mLength;
                ++mLoops;
            }
        }
        SetTime(time);
        return;
    }
    // The end position is shown for a frame: the finish is only flagged here and carried out by
    // the next Advance.
    SetTime(time > mLength ? mLength : 0.0f);
    mFlags.Set(ePlaybackPendingFinish);
    // A pause at the end makes that Advance set the stopped flag instead of calling Stop. Running
    // backwards past 0 does not cause the pause.
    if (time > mLength && mFlags.Test(ePlaybackEndPause))
        mFlags.Set(ePlaybackPaused);
}

void PlaybackController::UpdateFade(float time, float seconds) {
    if (!mFlags.Test(ePlaybackFading))
        return;
    float value = 0.0f;
    if (mFadeCurve == 1 || mFadeCurve == 2) {
        mFadeElapsed += seconds;
        const float x = mFadeCurve == 1 ? time : mFadeElapsed;
        // The fraction g runs from 0 to 1, and a fade without a duration is complete at once. The
        // cubic below gives 0.5 for g = 0.5 and about 0.203 for g = 0.25, so a fade from 0 to 0.8
        // stands near 0.163 after a quarter.
        const float g = mFadeDuration > 0.0f ? Clamp01((x - mFadeStartTime) / mFadeDuration) : 1.0f;
        value = (-g * g * g + 1.5f * g * g + 0.5f * g) * (mFadeTo - mFadeFrom) + mFadeFrom;
    } else if (mFadeCurve == 0) {
        // The linear curve steps on from the current effective value instead of measuring from the
        // start: from 0 to 1 over 2 seconds, a step of 0.1 adds 0.05.
        value = mFadeDuration > 0.0f ? (mFadeTo - mFadeFrom) / mFadeDuration * seconds + mEffectiveContribution : mFadeTo;
    }
    SetContribution(Clamp01(value));
    // The direction decides what counts as arrived: a rising fade must be at or above its target,
    // a falling one at or below it. The exact target is then set to remove any overshoot.
    if (mFadeTo > mFadeFrom) {
        if (mFadeTo > mEffectiveContribution)
            return;
        mFlags.Clear(ePlaybackFadingIn | ePlaybackFadingOut | ePlaybackFading);
        SetContribution(mFadeTo);
        if (mFlags.Test(ePlaybackPauseAfterFade)) {
            mFlags.Clear(ePlaybackPauseAfterFade);
            PlayPaused();
        }
    } else {
        if (mFadeTo < mEffectiveContribution)
            return;
        SetContribution(mFadeTo);
        mFlags.Clear(ePlaybackFading);
        // A fade-out ends in a pending finish, which takes precedence over a requested pause.
        if (mFlags.Test(ePlaybackFadingOut)) {
            mFlags.Clear(ePlaybackFadingOut);
            mFlags.Set(ePlaybackPendingFinish);
        } else if (mFlags.Test(ePlaybackPauseAfterFade)) {
            PlayPaused();
        }
        mFlags.Clear(ePlaybackPauseAfterFade);
    }
    CallWithSelf(mFadeEndCallbacks);
    ClearFade();
}

void PlaybackController::AdvanceFade(float seconds) {
    // Time stands still here, so curves 0 and 2 move on by the seconds given while curve 1 stays
    // where the current time puts it.
    UpdateFade(mTime, seconds);
}

void PlaybackController::NoteUnreferenced() {
    // The flag mirrors membership in the notes and must change together with them.
    if (mbNotedUnreferenced)
        return;
    mbNotedUnreferenced = true;
    Unreferenced().emplace(mLiveSerial, this);
}

void PlaybackController::SweepUnreferenced() {
    // As the walks of the whole list below, in passes until one deletes nothing: each pass in
    // list order, deleting the controllers nothing references when it reaches them; those the
    // deletions let go of behind the pass wait for the next. Noted controllers that are
    // referenced again leave the notes.
    std::map<uint64_t, PlaybackController*>& noted = Unreferenced();
    for (int deleted = 1; deleted > 0;) {
        deleted = 0;
        for (auto it = noted.begin(); it != noted.end();) {
            // Copied before the delete, which erases this entry and invalidates the iterator.
            const uint64_t place = it->first;
            PlaybackController* controller = it->second;
            if (controller->GetRefCount() == 0) {
                delete controller;  // leaves the notes
                ++deleted;
            } else {
                controller->mbNotedUnreferenced = false;
                noted.erase(it);
            }
            // Resumes by serial. With notes 3, 5 and 9, if deleting 3 lets go of 7 and 2, this
            // pass goes on to 5, 7 and 9, and 2 waits for the next one.
            it = noted.upper_bound(place);
        }
    }
}

void PlaybackController::Advance(float seconds, float unscaledSeconds) {
    const float step = mFlags.Test(ePlaybackTimeSyncDisabled) ? unscaledSeconds : seconds;
    // Written in the negative so that a NaN step is turned away along with zero and negative ones.
    if (!(step > 0.0f))
        return;
    // Held while it steps: its callbacks may drop the last outside reference.
    Ptr<PlaybackController> keep(this);
    // One of three things happens per frame: the start is used up, the finish is carried out, or
    // the clock moves. Because the finish is tested before Update, a pause cannot hold it back.
    if (mFlags.Test(ePlaybackPendingStart)) {
        mFlags.Clear(ePlaybackPendingStart);
    } else if (mFlags.Test(ePlaybackPendingFinish)) {
        CallWithSelf(mFinishCallbacks);
        mFlags.Clear(ePlaybackPendingFinish);
        // A controller paused at its end is marked stopped but keeps its active state and its
        // place in the tree.
        if (IsPaused())
            mFlags.Set(ePlaybackStopped);
        else
            Stop();
    } else {
        Update(seconds, unscaledSeconds);
    }
}

void PlaybackController::UpdateAll(float seconds, float unscaledSeconds) {
    // Without time to step, only the deletion sweep.
    if (!(seconds > 0.0f) && !(unscaledSeconds > 0.0f)) {
        SweepUnreferenced();
        return;
    }
    LiveList& list = Live();
    int deleted = 0;
    for (PlaybackController* controller = list.mpFirst; controller != nullptr;) {
        PrefetchForRead(controller->mpNextLive);  // its miss overlaps this one's update
        controller->Advance(seconds, unscaledSeconds);
        // Read after Advance, so controllers that callbacks appended to the list meanwhile are
        // reached in this same walk.
        PlaybackController* next = controller->mpNextLive;
        if (controller->GetRefCount() == 0) {
            delete controller;
            ++deleted;
        }
        controller = next;
    }
    // Deleting one controller may drop the last reference to another that the walk has already
    // passed, so passes repeat until one deletes nothing.
    while (deleted > 0) {
        deleted = 0;
        for (PlaybackController* controller = list.mpFirst; controller != nullptr;) {
            PlaybackController* next = controller->mpNextLive;
            if (controller->GetRefCount() == 0) {
                delete controller;
                ++deleted;
            }
            controller = next;
        }
    }
}

namespace {

void UpdateAllForFrame() {
    const FrameTimer& timer = FrameTimer::Get();
    PlaybackController::UpdateAll(timer.GetFrameTime(), timer.GetRawFrameTime());
}

}  // namespace

void PlaybackController::RegisterEngineSteps() {
    GameEngine::GetFrameSteps().Add("PlaybackController::UpdateAll", &UpdateAllForFrame);
}

void PlaybackController::StopAll() {
    for (PlaybackController* controller = Live().mpFirst; controller != nullptr;) {
        // Held until the next link has been read at the end of the loop body, whatever the
        // callbacks let go of.
        Ptr<PlaybackController> keep(controller);
        controller->CallWithSelf(controller->mFinishCallbacks);
        controller->Stop();
        controller = controller->mpNextLive;
    }
    ProcessPendingAll();
}

void PlaybackController::SetFlagOnAllRoots(uint32_t flag) {
    // A root is visited once for each controller in its tree; setting the same bits again changes
    // nothing.
    for (PlaybackController* controller = Live().mpFirst; controller != nullptr; controller = controller->mpNextLive)
        controller->GetRoot()->mFlags.Set(static_cast<int32_t>(flag));
}

void PlaybackController::SetFlagOnOwnedBy(const PlaybackClockOwner* owner, uint32_t flag) {
    if (owner == nullptr)
        return;
    // The owner is looked up at the root but the flag is set on the controller itself, so children
    // of an owned root are marked as well.
    for (PlaybackController* controller = Live().mpFirst; controller != nullptr; controller = controller->mpNextLive)
        if (controller->GetRootOwnerObject() == owner)
            controller->mFlags.Set(static_cast<int32_t>(flag));
}

// ---- Type description ---------------------------------------------------------------------------

struct PlaybackControllerTypeOps {
    static int AttachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
        // The destructor looks for a script object only when this flag is set.
        static_cast<PlaybackController*>(pObj)->mFlags.Set(ePlaybackScriptOwned);
        return eMetaOp_Succeed;
    }
    // Nothing keeps playing unreachable once the scripts let go of it.
    static int DetachScript(void* pObj, MetaClassDescription*, MetaMemberRecord*, void*) {
        auto* controller = static_cast<PlaybackController*>(pObj);
        controller->mFlags.Clear(ePlaybackScriptOwned);
        // Only playback that would not end by itself is ended here: it must be playing and either
        // paused or looping. A fade-out is left to finish, and the keep flag exempts a controller
        // altogether.
        const Flags flags = controller->mFlags;
        if (!flags.Test(ePlaybackStopped) && flags.Test(ePlaybackPlaying) &&
            flags.Test(ePlaybackPaused | ePlaybackLooping) && !flags.Test(ePlaybackFadingOut | ePlaybackKeepWithoutScript))
            controller->EndUnreachablePlayback();
        return eMetaOp_Succeed;
    }
    static int GetName(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
        *static_cast<String*>(pUserData) = String("Controller");
        return eMetaOp_Succeed;
    }
};

namespace {

// Controllers are not copied: copy construction leaves the storage as it is.
void CopyNothing(void*, const void*) {}

constexpr MetaLifecycleTable kControllerLifecycle{
    &MetaStandardLifecycle<PlaybackController>::Create, &MetaStandardLifecycle<PlaybackController>::Delete,
    &MetaStandardLifecycle<PlaybackController>::Construct, &CopyNothing,
    &MetaStandardLifecycle<PlaybackController>::Destroy, nullptr};

void DescribePlaybackController(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[10];
    static MetaOperationEntry sOps[3];
    desc->mpLifecycle = &kControllerLifecycle;
    // Effective values, the clock and the fade state are not described: they are worked out from
    // the parent or belong to running playback.
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mName", KV_META_OFFSET_OF(PlaybackController, mName), GetTypeDescription<Symbol>());
    members.Add(sMembers[1], "mLength", KV_META_OFFSET_OF(PlaybackController, mLength), GetTypeDescription<float>());
    members.Add(sMembers[2], "mTime", KV_META_OFFSET_OF(PlaybackController, mTime), GetTypeDescription<float>());
    members.Add(sMembers[3], "mTimeScale", KV_META_OFFSET_OF(PlaybackController, mTimeScale), GetTypeDescription<float>());
    members.Add(sMembers[4], "mContribution", KV_META_OFFSET_OF(PlaybackController, mContribution),
                GetTypeDescription<float>());
    members.Add(sMembers[5], "mSoundVolume", KV_META_OFFSET_OF(PlaybackController, mSoundVolume),
                GetTypeDescription<float>());
    members.Add(sMembers[6], "mAdditiveMix", KV_META_OFFSET_OF(PlaybackController, mAdditiveMix),
                GetTypeDescription<float>());
    members.Add(sMembers[7], "mFlags", KV_META_OFFSET_OF(PlaybackController, mFlags), GetTypeDescription<Flags>());
    members.Add(sMembers[8], "mLoops", KV_META_OFFSET_OF(PlaybackController, mLoops), GetTypeDescription<int32_t>());
    members.Add(sMembers[9], "mPriority", KV_META_OFFSET_OF(PlaybackController, mPriority), GetTypeDescription<int32_t>());
    MetaAddOperation(desc, sOps[0], eMetaOperation_AttachScript, &PlaybackControllerTypeOps::AttachScript);
    MetaAddOperation(desc, sOps[1], eMetaOperation_DetachScript, &PlaybackControllerTypeOps::DetachScript);
    MetaAddOperation(desc, sOps[2], eMetaOperation_GetName, &PlaybackControllerTypeOps::GetName);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PlaybackController>::Get() {
    return MetaBuildDescription<PlaybackController>(&DescribePlaybackController);
}
