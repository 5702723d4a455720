#pragma once
// A channel of the audio thread: one sound the game plays (a Studio event, snapshot or dialog
// line, a low-level sound, an ambience or a stream), the back-end objects of that one sound,
// and a seven-state machine driven once per pass of the audio loop by Tick, the same for every
// class. Classes differ only in their virtual operations. Channels are created by play
// messages, held by Ptr (an atomic count; the last reference deletes the channel) and observed
// by WeakPtr from the map of main-thread ids. Audio thread only.
//
// States: 0 created, 1 starting, 2 loading, 3 playing, 4 stopping, 5 done, 6 suspended.
// SetState accepts 0 -> 1; 1 -> 2, 3, 4, 6; 2 -> 1, 4; 3 -> 4; 4 -> 5; 6 -> 1, 4 and nothing
// else (Suspend alone moves 0-3 and 6 to 6).
//
// Fade layers are dB offsets by key, summed into one gain; AdvanceFades moves only the first
// unfinished layer in key order, so layers run one after the other.
#include <cstddef>
#include <cstdint>
#include <map>

#include "core/base/Ptr.h"
#include "core/base/WeakPtr.h"
#include "core/math/Vector3.h"
#include "core/text/Symbol.h"
#include "sound/audio/AudioThread.h"

namespace SoundSystemInternal {

// The play request, built and defaulted by the main thread and copied whole into the channel;
// the fields marked main thread only travel with it but are used by the main thread's state.
struct ChannelRequest {
    int32_t mMainId = -1;              // negative: no id, no notices
    int32_t mDirtyMask = 0;            // main thread only
    uint64_t mRequestTime = 0;         // performance counter at the request
    float mPlayPosition = 0.0f;        // seconds, where Start begins
    float mEstimatedPosition = 0.0f;   // main thread only
    float mVolumeFactor = 1.0f;
    float mPitch = 1.0f;
    float mMinimumRemaining = 0.5f;    // seconds
    uint8_t mbStopRequest = 0;         // main thread only
    uint8_t mbPaused = 0;
    uint8_t mbLooping = 0;             // low-level; for all: wait through a temporary shutdown
    uint8_t mbReportPlayback = 0;      // send "ChannelPlayed"
    uint8_t mbKeepWhileLoading = 0;    // main thread only
    uint8_t mb3D = 0;
    Vector3 mPosition;
    Symbol mBusName;
    Symbol mSnapshotName;              // main thread only
    uint8_t mbSurroundPanner = 0;
    uint8_t mbLowPass = 0;
    uint8_t mbHighPass = 0;
    float mSnapshotIntensity = 1.0f;   // main thread only
    float mPan = 0.0f;
    float mSurroundDirection = 0.0f;
    float mSurroundExtent = 0.0f;
    float mLfeSend = 0.0f;
    float mReverbWetLevel = 1.0f;
    float mMinDistance = -1.0f;
    float mMaxDistance = -1.0f;
    float mLowPassCutoff = -1.0f;
    float mHighPassCutoff = -1.0f;
};
// The request travels byte for byte inside the play messages: its offsets are message format.
// Byte 39 asks for "ChannelPlayed" notices; byte 40 keeps a channel whose source cannot be
// resolved yet (streams), on the main thread only.
static_assert(sizeof(ChannelRequest) == 120);
static_assert(offsetof(ChannelRequest, mMinimumRemaining) == 32);
static_assert(offsetof(ChannelRequest, mbReportPlayback) == 39);
static_assert(offsetof(ChannelRequest, mb3D) == 41);
static_assert(offsetof(ChannelRequest, mPosition) == 44);
static_assert(offsetof(ChannelRequest, mBusName) == 56);
static_assert(offsetof(ChannelRequest, mbSurroundPanner) == 72);
static_assert(offsetof(ChannelRequest, mSnapshotIntensity) == 76);
static_assert(offsetof(ChannelRequest, mHighPassCutoff) == 112);

class AudioThread::Channel : public WeakPointerID {
public:
    enum State : int32_t {
        eCreated = 0,
        eStarting = 1,
        eLoading = 2,
        ePlaying = 3,
        eStopping = 4,
        eDone = 5,
        eSuspended = 6,
    };
    enum Kind : int32_t { eKind_LowLevel = 1, eKind_Event = 2, eKind_Snapshot = 3, eKind_Dialog = 4, eKind_Ambience = 5 };

    struct Fade {
        float mFrom = 0.0f;  // dB
        float mTo = 0.0f;    // dB
        float mDuration = 0.0f;
        float mElapsed = 0.0f;
        // The layer's value now.
        float Current() const;
    };

    // A start that keeps failing gives up after this many passes (about 10 s of the loop).
    static constexpr int32_t kMaxStartAttempts = 500;
    // The shortest fade SetFade makes.
    static constexpr float kShortestFade = 0.001f;

    Channel(Context& context, int32_t audioNumber, int32_t kind, const ChannelRequest& request, const Symbol& name);
    ~Channel() override;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The class's operations (the base's answers in brackets in the comments).
    virtual void Stop(bool immediate);                  // [nothing]
    virtual float GetPosition() const;                  // seconds [0]
    virtual float GetLength() const;                    // seconds, 0 unknown [0]
    virtual float GetAudibility() const = 0;
    virtual bool IsLooping() const;                     // [false]
    virtual bool SupportsStartPosition() const;         // [true]
    virtual bool GetStoppedFlag() const;                // the "ChannelStopped" byte [false]
    // Records the position GetPosition gives now and waits in state 6; classes call this part
    // first and then give up their playback.
    virtual void Suspend();
    virtual void Resume();                              // clears the suspended flag
    virtual bool HasFailed() const;                     // [true]
    virtual void Prepare();                             // [nothing]
    virtual bool IsReady() const;                       // [true]
    virtual bool Start(float startPosition);            // false: again next pass [false]
    virtual void PollLoading();                         // [nothing]
    virtual bool IsLoading() const;                     // [the suspended flag]
    virtual void ReleasePlayback();                     // [nothing]
    virtual bool IgnoresPlayerOrigin() const;           // [false]
    virtual void Update(float dt);                      // states 3, 4, 6 [nothing]
    virtual void Apply3DPosition(const Vector3& position);  // [nothing]
    virtual void ApplyVolume(float gain);               // linear [nothing]
    virtual void ApplyPaused(bool paused);              // [nothing]
    virtual void SetParameter(const Symbol& name, float value);  // [nothing]
    virtual void SetPosition(float seconds);            // [nothing]
    virtual bool IsPlaying() const;                     // [false]

    // One pass of the state machine.
    void Tick();
    // A checked transition; false, the state unchanged, when the table refuses it.
    bool SetState(int32_t state);
    int32_t GetState() const { return mState; }
    bool IsPlayingNow() const;
    bool IsEffectivelyPaused() const;
    bool IsActive() const { return mState <= ePlaying || mState == eSuspended; }
    bool IsStopping() const { return !IsActive(); }
    bool IsDone() const { return mState == eDone; }
    int32_t GetMainId() const { return mRequest.mMainId; }
    int32_t GetAudioNumber() const { return mAudioNumber; }
    int32_t GetKind() const { return mKind; }
    const Symbol& GetName() const { return mName; }
    const ChannelRequest& GetRequest() const { return mRequest; }
    bool IsSuspended() const { return mbSuspended; }
    void RequestStop() { mbStopRequested = true; }
    // Set by the sound cache after a name-directory rebuild when the event (or, for a
    // snapshot, the bus) the channel names is no longer in any loaded bank.
    void SetEventMissing(bool missing) { mbEventMissing = missing; }
    bool IsEventMissing() const { return mbEventMissing; }
    bool IsStopRequested() const { return mbStopRequested; }

    // Message parameters.
    bool SetStartPosition(float seconds);
    void SetVolumeFactor(float factor);
    void SetMinimumRemaining(float seconds) { mRequest.mMinimumRemaining = seconds; }
    void SetPaused(bool paused);
    void SetEventParameter(const Symbol& name, float value) { SetParameter(name, value); }
    // Retargets the layer `key` (a new layer under a fresh key when there is none) from its
    // value now to `targetDb` over `duration` (at least 0.001 s); answers the layer's key.
    int32_t SetFade(int32_t key, float targetDb, float duration);
    void Set3DPosition(const Vector3& position);
    void Reapply3DPosition() { Set3DPosition(mRequest.mPosition); }
    // Advances the first unfinished layer; true when some layer was unfinished.
    bool AdvanceFades(float dt);
    // 10^(sum of the layers' dB / 20); 1 without layers.
    float GetFadeGain() const;
    const std::map<int32_t, Fade>& GetFades() const { return mFades; }

    friend void PtrModifyRefCount(Channel* channel, int delta) {
        if (channel->mReferences.Modify(delta) == 0 && delta < 0)
            delete channel;
    }

protected:
    // Seconds since `stamp` on the context's clock, and the clock now.
    double SecondsSince(double stamp) const;
    double Now() const;
    // Sends "ChannelPlayed" {main id, started} when reporting is on.
    void ReportPlayed(bool started);
    // The starting state's work (state 1).
    void TickStarting();
    // dt from the fade clock, the fades, the class's update; answers dt.
    float StepFadesAndUpdate();

    Context& mContext;
    AtomicRefCount mReferences;
    int32_t mAudioNumber;
    int32_t mKind;
    bool mbStopRequested = false;
    int32_t mState = eCreated;
    ChannelRequest mRequest;
    bool mbSuspended = false;
    Symbol mName;
    double mPlayClock = 0.0;
    double mFadeClock = 0.0;
    std::map<int32_t, Fade> mFades;
    int32_t mStartAttempts = 0;
    bool mbEventMissing = false;
};

}  // namespace SoundSystemInternal
