#pragma once
// PlaybackController: the clock and mixing weight of one playing thing (a chore, an
// animation, a sound, a path move, a lip-sync track). Its time advances with the frame time
// and wraps or ends at its length; its contribution fades in and out; listeners (the mixer
// entries that follow it) hear of contribution, priority and additive-mix changes.
// Controllers form a hierarchy: a child's effective contribution and sound volume are its own
// times its parent's, a child may follow its parent's clock, and a child leaves its parent
// when the parent stops.
//
// Every live controller is in one global list; UpdateAll advances them once per frame and
// deletes those nothing references any more (Ptr<PlaybackController> counts but never
// deletes). Main thread only; the count is atomic.
#include <cstdint>

#include "containers/DCArray.h"
#include "core/callbacks/Callbacks.h"
#include "core/memory/ClassPool.h"
#include "core/base/Flags.h"
#include "core/text/MetaTypeName.h"
#include "core/base/ObjOwner.h"
#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "core/base/WeakPtr.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class PlaybackController;

// Bits of PlaybackController::mFlags.
enum PlaybackControllerFlags : int32_t {
    ePlaybackNoUpdate = 0x2,
    ePlaybackPendingStart = 0x4,
    ePlaybackPendingFinish = 0x8,
    ePlaybackPlaying = 0x10,
    ePlaybackPaused = 0x20,
    ePlaybackLooping = 0x40,
    ePlaybackFollowParentTime = 0x80,
    ePlaybackFadingIn = 0x100,
    ePlaybackFadingOut = 0x200,
    ePlaybackFading = 0x400,
    ePlaybackScriptOwned = 0x800,
    ePlaybackStopped = 0x1000,
    ePlaybackVoice = 0x2000,
    ePlaybackTimeSyncDisabled = 0x8000,
    ePlaybackMusic = 0x10000,
    ePlaybackEndPause = 0x20000,
    ePlaybackKeepWithoutScript = 0x40000,
    ePlaybackAmbient = 0x80000,
    ePlaybackTimeSetByScript = 0x100000,  // the sound system keeps the sound at the controller's time
    ePlaybackMuted = 0x200000,
    ePlaybackPauseAfterFade = 0x800000,
    ePlaybackActive = 0x1000000,
    ePlaybackMirrored = 0x8000000,
};

// What owns a tree of controllers (a scene): its clock factor applies to every controller of
// the tree. Observed weakly.
class PlaybackClockOwner : public WeakPointerID {
public:
    // The owner's time scale while it is active; 0 while it is not.
    virtual float GetPlaybackTimeFactor() const = 0;
};

// A mixer entry that follows a controller. Linked into the controller's listener list.
class PlaybackControllerListener {
public:
    virtual ~PlaybackControllerListener() = default;
    virtual void ContributionChanged(float oldValue, float newValue) { static_cast<void>(oldValue), static_cast<void>(newValue); }
    virtual void PriorityChanged(int32_t oldValue, int32_t newValue) { static_cast<void>(oldValue), static_cast<void>(newValue); }
    virtual void AdditiveMixChanged(float oldValue, float newValue) { static_cast<void>(oldValue), static_cast<void>(newValue); }
    virtual void SetSource(const HandleBase& source) { static_cast<void>(source); }

private:
    friend class PlaybackController;
    PlaybackControllerListener* mpPrevListener = nullptr;
    PlaybackControllerListener* mpNextListener = nullptr;
};

class PlaybackController : public ObjOwner {
    KV_POOLED_CLASS(PlaybackController, "PlaybackController")
public:
    // Links the controller at the tail of the global list.
    PlaybackController();
    // Leaves the parent and the global list, lets go of held handles, attached objects and
    // callbacks. Only UpdateAll (or ProcessPendingAll) deletes controllers.
    ~PlaybackController() override;
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // ---- Playing ---------------------------------------------------------------------------
    // Starts playing; the next pass only clears the pending start, the time advances from the
    // pass after. A root becomes active and publishes its contribution.
    void Play();
    // Play, then pause.
    void PlayPaused();
    // Leaves the controller inactive without stop callbacks.
    void Deactivate();
    // Stops: inactive (a root publishes 0), stop callbacks, then stopped.
    void Stop();
    // Finish callbacks, then Stop.
    void Finish();
    void SetPlaying(bool playing);
    void SetPlayingIfChanged(bool playing);
    void SetActive(bool active, bool force);
    void PlayWithFadeIn(float seconds, int32_t curve);
    void StopWithFadeOut(float seconds, int32_t curve);
    void FadeContribution(float seconds, float from, float to, bool pauseAfter, int32_t curve);
    // Fades `from` out and `to` in (contribution -1: from's effective contribution).
    static void CrossFade(Ptr<PlaybackController> from, Ptr<PlaybackController> to, float seconds, float contribution,
                          int32_t curve);
    // Steps a running contribution fade by `seconds` at the current time, for controllers that
    // rest paused (UpdateAll does not step them) while their fade runs.
    void AdvanceFade(float seconds);

    // ---- Values ----------------------------------------------------------------------------
    void SetTime(float time);
    void SetTimePercent(float percent) { SetTime(percent * mLength); }
    void SetLength(float length) { mLength = length; }
    void SetName(const Symbol& name) { mName = name; }
    void SetTimeScale(float scale) { mTimeScale = scale; }
    void SetContribution(float contribution);
    void SetSoundVolume(float volume);
    void SetAdditiveMix(float mix);
    void SetPriority(int32_t priority);
    void SetLooping(bool looping) { looping ? mFlags.Set(ePlaybackLooping) : mFlags.Clear(ePlaybackLooping); }
    float GetTime() const { return mTime; }
    float GetLength() const { return mLength; }
    float GetTimeScale() const { return mTimeScale; }
    float GetContribution() const { return mContribution; }
    float GetEffectiveContribution() const { return mEffectiveContribution; }
    float GetPublishedContribution() const { return mPublishedContribution; }
    float GetEffectiveSoundVolume() const { return mEffectiveSoundVolume; }
    float GetAdditiveMix() const { return mAdditiveMix; }
    int32_t GetPriority() const { return mPriority; }
    int32_t GetLoops() const { return mLoops; }
    const Symbol& GetName() const { return mName; }
    bool IsActive() const { return mFlags.Test(ePlaybackActive); }
    bool IsPlaying() const { return mFlags.Test(ePlaybackPlaying); }
    bool IsPaused() const { return mFlags.Test(ePlaybackPaused); }
    bool IsStopped() const { return mFlags.Test(ePlaybackStopped); }
    // mTimeScale times the own owner's clock factor.
    float GetEffectiveTimeScale() const;

    // ---- Hierarchy -------------------------------------------------------------------------
    // Becomes the newest child of `parent` (leaving a current parent first); leaves it again
    // when the parent stops.
    void SetParent(Ptr<PlaybackController> parent);
    void DetachFromParent(PlaybackController* parent);
    // Bound to this controller and registered on another's active callbacks: follows its
    // active state.
    void OnParentActiveChanged(PlaybackController* other);
    void FollowParentTime();
    Ptr<PlaybackController> GetParent() const { return mpParent; }
    Ptr<PlaybackController> GetRoot();
    // Whether the root of the tree is paused, walked without taking references: the sound
    // update asks it of every playing sound each frame.
    bool IsRootPaused() const;
    void SetRootOwnerObject(PlaybackClockOwner* owner);
    PlaybackClockOwner* GetRootOwnerObject();

    // ---- Resources, listeners, callbacks -----------------------------------------------------
    // Keeps the handle's resource loaded (one lock) for the controller's lifetime.
    void HoldHandle(const HandleBase& handle);
    void AddListener(PlaybackControllerListener* listener);
    void RemoveListener(PlaybackControllerListener* listener);
    void SetListenerSource(const HandleBase& source);
    int GetListenerCount() const { return mListenerCount; }
    // A callback calling `method` of `object` with the controller it is called for; holds one
    // reference on `object` while it lives.
    static FunctionBase* MakeMethodCallback(PlaybackController* object, void (PlaybackController::*method)(PlaybackController*));
    Callbacks mFinishCallbacks;
    Callbacks mStopCallbacks;
    Callbacks mActiveCallbacks;
    Callbacks mFadeEndCallbacks;

    // ---- The per-frame pass ----------------------------------------------------------------
    // Advances every controller by the frame's scaled and unscaled seconds, handles pending
    // starts and finishes, then deletes the controllers nothing references.
    static void UpdateAll(float seconds, float unscaledSeconds);
    // One controller's step of that pass (pending start or finish, else its time and fade);
    // the sweep is left to the next UpdateAll.
    void Advance(float seconds, float unscaledSeconds);
    // Only the deletion sweep.
    static void ProcessPendingAll() { UpdateAll(0.0f, 0.0f); }
    // Finishes and stops every controller, then sweeps.
    static void StopAll();
    // Sets `flag` in the root of every live controller (the engine's resume from its pause
    // marks every sound's time as the controllers' own).
    static void SetFlagOnAllRoots(uint32_t flag);
    // Sets `flag` in every live controller whose root is owned by `owner` (a scene whose time
    // scale changed has the sounds of its controllers re-synced to their clocks).
    static void SetFlagOnOwnedBy(const PlaybackClockOwner* owner, uint32_t flag);
    static int32_t GetLiveCount();
    // The newest live controller named `name` (for the empty name, the newest unnamed one);
    // null when none is.
    static PlaybackController* FindNewest(const Symbol& name);
    // Puts UpdateAll into the engine cycle's first frame step (with the frame timer's scaled
    // and unscaled frame times).
    static void RegisterEngineSteps();

    int32_t GetRefCount() const { return mRefCount.Get(); }
    friend void PtrModifyRefCount(PlaybackController* controller, int delta) {
        if (controller->mRefCount.Modify(delta) == 0)
            controller->NoteUnreferenced();
    }

    float mClockTime = 0.0f;
    float mEffectiveContribution = 1.0f;
    float mPublishedContribution = 0.0f;
    float mEffectiveSoundVolume = 1.0f;
    int32_t mPriority = 0;
    Flags mFlags;
    Symbol mName;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    float mAdditiveMix = 1.0f;
    float mSoundVolume = 1.0f;
    int32_t mLoops = 0;
    float mFadeStartTime = 0.0f;
    float mFadeElapsed = 0.0f;
    float mFadeDuration = 0.0f;
    float mFadeFrom = 0.0f;
    float mFadeTo = 0.0f;
    int32_t mFadeCurve = 0;

private:
    void Update(float seconds, float unscaledSeconds);
    void UpdateFade(float time, float seconds);
    void StartFade(float from, float to, float seconds, int32_t curve);
    void ClearFade();
    void Publish(float contribution);
    void PublishEffective() { Publish(IsActive() ? mEffectiveContribution : 0.0f); }
    // Each unmuted child takes this one's effective contribution times its own and, unless
    // `publish` is false, announces it while active.
    void PassContributionDown(bool publish = true);
    void PassSoundVolumeDown();
    void PassClockDown();
    void CallWithSelf(Callbacks& callbacks);
    void EndUnreachablePlayback();
    // The controllers nothing references are noted (once each, by their place in the list),
    // so that the deletion sweep visits those only.
    void NoteUnreferenced();
    static void SweepUnreferenced();
    friend struct PlaybackControllerTypeOps;

    AtomicRefCount mRefCount;
    DCArray<HandleBase> mHeldHandles;
    WeakPtr<PlaybackClockOwner> mpOwnerSlot;
    Ptr<PlaybackController> mpParent;
    Ptr<PlaybackController> mpFirstChild;
    Ptr<PlaybackController> mpNextSibling;
    PlaybackControllerListener* mpFirstListener = nullptr;
    PlaybackControllerListener* mpLastListener = nullptr;
    int mListenerCount = 0;
    PlaybackController* mpPrevLive = nullptr;
    PlaybackController* mpNextLive = nullptr;
    uint64_t mLiveSerial = 0;  // the list's order
    bool mbNotedUnreferenced = false;
};

KV_META_CLASS_NAME(PlaybackController)
KV_META_DECLARE_TYPE(PlaybackController)
