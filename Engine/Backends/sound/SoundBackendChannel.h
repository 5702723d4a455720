#pragma once
// A playing instance of a sound: one OpenAL source (none without an output device) with the
// values the engine set on it. Its group's values fold into the source's: gain is the
// channel's volume times the groups' volumes times the distance roll-off of a 3D channel,
// pitch the product of the pitches, and the direct filter the product of the filters' gains.
// Channels are reached through their id (SoundBackendSystem::FindChannel): a channel that
// stopped is gone, and its id then finds nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/SoundBackendTypes.h"

// Channel events: a channel ended (sync point name null) or passed a sync point.
using SoundChannelCallback = void (*)(uint32_t channelId, const char* syncPointName, void* user);

class SoundBackendGroup;
class SoundBackendSound;

class SoundBackendChannel {
public:
    SoundBackendChannel(const SoundBackendChannel&) = delete;
    SoundBackendChannel& operator=(const SoundBackendChannel&) = delete;

    uint32_t GetId() const { return mId; }
    SoundBackendSound* GetSound() const { return mpSound; }
    SoundBackendGroup* GetGroup() const { return mpGroup; }
    void SetGroup(SoundBackendGroup* group);

    // Stops the channel; it is gone after the system's next update.
    void Stop();
    // Fades the channel out over `seconds` of its clock, then stops it.
    void FadeOutAndStop(float seconds);
    bool IsFadingOut() const { return mFadeLength > 0.0f; }
    // This channel's own events (its end, its sync points), besides the system's callback.
    void SetCallback(SoundChannelCallback callback, void* user);
    bool IsPlaying() const { return !mbStopped; }
    void SetPaused(bool paused);
    bool GetPaused() const { return mbPaused; }
    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }
    void SetPitch(float pitch);
    float GetPitch() const { return mPitch; }
    // -1 left ... 1 right, for channels that are not 3D.
    void SetPan(float pan);
    void SetLooped(bool looped);
    bool GetLooped() const { return mbLooped; }
    // Rounds of the loop still to play: -1 for ever (looping), 0 none (not looping), n: the
    // count drops by one at each round and the channel stops looping at 0. A user stream with
    // loop frames counts a round each time that many frames have played.
    void SetLoopCount(int32_t count);
    int32_t GetLoopCount() const { return mLoopCount; }
    // Position in frames of the sound.
    void SetPositionFrames(uint64_t frame);
    uint64_t GetPositionFrames() const;
    // A 3D channel is placed in space and rolls off with distance; others are panned. The
    // sound's open mode gives the first answer; an event of a bank may make its channel 3D.
    void Set3D(bool is3D);
    bool Is3D() const { return mb3D; }
    // Placement of a 3D channel and its roll-off distances. A distance that is not a finite
    // number leaves the one before it in place.
    void Set3DPosition(const SoundVector& position);
    SoundVector Get3DPosition() const { return mPosition; }
    void Set3DMinMaxDistance(float minDistance, float maxDistance);
    // Cutoffs in Hz, 0 off.
    void SetLowPassCutoff(float hertz);
    void SetHighPassCutoff(float hertz);
    // The level of the send to the reverb, 0 to 1.
    void SetReverbSend(float level);
    // The surround panner: while it is on, a channel that is not 3D is placed at its direction
    // and spread over its extent instead of being panned. Direction in degrees, 0 ahead, -90
    // left, 90 right, +-180 behind; extent in degrees, 0 a point, 360 all round (a new panner's
    // values: 0 and 360). A value out of range (direction -180..180, extent 0..360, LFE level
    // -80..20 dB) or not a number is refused and the one before it stays, as the other
    // platform's panner does. The LFE level is heard only on an output with a low-frequency
    // channel.
    void SetSurroundPanner(bool on);
    bool HasSurroundPanner() const { return mbSurroundPanner; }
    void SetSurroundDirection(float degrees);
    void SetSurroundExtent(float degrees);
    void SetSurroundLfeLevel(float decibels);
    // A channel that is not looping ends once it has played up to `frame` (an event whose
    // stated length is shorter than its sound); UINT64_MAX, the default, plays the sound out.
    void SetEndFrame(uint64_t frame) { mEndFrame = frame; }
    uint64_t GetEndFrame() const { return mEndFrame; }
    // A sync point: the channel callback is called with `name` when playback passes `frame`.
    // The sound's own sync points are reported as well.
    void AddSyncPoint(uint64_t frame, const char* name);
    // Leaves the sound's loop: the channel stops looping and, at the next sync point it
    // passes, jumps to `frame` (the tail after an inner loop), or stops when `frame` is 0.
    void LeaveLoopAtNextSyncPoint(uint64_t frame);

    // The gain the source gets (volume, groups and roll-off).
    float GetAudibleGain() const;
    float GetMinDistance() const { return mMinDistance; }
    float GetMaxDistance() const { return mMaxDistance; }

private:
    friend class SoundBackendSystem;
    struct SyncPoint {
        uint64_t mFrame;
        std::string mName;
    };

    SoundBackendChannel(SoundBackendSystem* system, uint32_t id, SoundBackendSound* sound, SoundBackendGroup* group,
                        bool paused);
    ~SoundBackendChannel();

    // Output side: source and filters made from the state, or dropped.
    void AttachOutput();
    void DetachOutput();
    void Apply();
    void ApplyPaused();
    bool EffectivelyPaused() const;
    // A panner value within [minimum, maximum] is taken; another is refused.
    void SetSurroundValue(float* pValue, float value, float minimum, float maximum);
    // Streams: keeps the source's queue filled; false when the stream has ended.
    bool FeedStream();
    // Reads the next frames of the stream, from its beginning again when it loops.
    uint32_t ReadStream(float* block, uint32_t frames);
    // Clock without output: moves the position by `seconds`; false when a one-shot ended.
    bool Advance(double seconds);
    // With output: reads the state of the source; false when it has ended.
    bool Poll();
    // Moves a fade-out on by `seconds`; false once it has ended.
    bool StepFade(double seconds);
    void Notify(const char* syncPointName);
    // Reports the sync points passed from `from` to `to` (a `to` before `from` went round the
    // loop); false when a leave-the-loop jump moved the channel.
    bool FireSyncPoints(uint64_t from, uint64_t to);
    bool PassedPoint(uint64_t point, uint64_t from, uint64_t to) const;
    // At a passed sync point: the jump asked for by LeaveLoopAtNextSyncPoint, once.
    bool TakeReleaseJump();
    // One round of the loop done.
    void CountLoopRound();
    // Streams: counts the rounds that the frames played so far complete.
    void CountStreamRounds(uint64_t framesPlayed);

    SoundBackendSystem* mpSystem;
    uint32_t mId;
    SoundBackendSound* mpSound;
    SoundBackendGroup* mpGroup;
    float mVolume = 1.0f;
    float mPitch = 1.0f;
    float mPan = 0.0f;
    bool mbPaused;
    bool mbLooped;
    bool mb3D;
    bool mbStopped = false;
    bool mbStarted = false;      // the source was played once
    bool mbStreamEnded = false;
    SoundVector mPosition;
    float mMinDistance = 1.0f;
    float mMaxDistance = 10000.0f;
    float mLowPassCutoff = 0.0f;
    float mHighPassCutoff = 0.0f;
    float mReverbSend = 0.0f;
    bool mbSurroundPanner = false;
    float mSurroundDirection = 0.0f;   // degrees
    float mSurroundExtent = 360.0f;    // degrees
    float mSurroundLfeLevel = 0.0f;    // dB
    float mFadeLength = 0.0f;     // seconds of a fade-out, 0 without one
    float mFadeLeft = 0.0f;       // seconds of it still to go
    SoundChannelCallback mpCallback = nullptr;
    void* mpCallbackUser = nullptr;
    double mFramePosition = 0.0;  // clock without output; streams: frames played
    uint64_t mLastReported = 0;   // position at the last sync-point check
    std::vector<SyncPoint> mSyncPoints;
    int64_t mReleaseJump = -1;
    uint64_t mEndFrame = UINT64_MAX;
    int32_t mLoopCount = 0;
    uint64_t mStreamRounds = 0;   // rounds of a user stream's loop frames counted    // frame to jump to at the next sync point, -1 none
    // OpenAL objects.
    uint32_t mSource = 0;
    uint32_t mDirectFilter = 0;
    uint32_t mSendFilter = 0;
    uint32_t mLfeFilter = 0;
    uint32_t mStreamBuffers[4] = {};
    uint64_t mStreamQueuedFrames = 0;  // frames of buffers already played and unqueued
};
