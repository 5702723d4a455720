#pragma once
// The channel of a sound resource played on one back-end channel: 2D or 3D, looping or not,
// with pitch, pan, reverb send, surround-panner, low-pass and high-pass effects, a bus and a bus
// snapshot. It holds one use of its sound in the sound cache from construction to destruction
// (given back across a suspension). Effects are made at the start; pan on a 3D channel is only
// stored, and a 2D channel with the surround panner is placed by the panner instead. A
// sound with an inner loop and sync points leaves its loop at a soft stop and plays its tail.
#include "sound/audio/AudioThread.h"
#include "sound/audio/SoundCache.h"

class SoundBackendChannel;
class SoundBackendSound;

namespace SoundSystemInternal {

class AudioThread::LowLevelChannel : public AudioThread::Channel {
public:
    // The "PlaySoundData" fields: the sound's name and location, whether the sound is freed
    // with its last use, whether it is played as a stream.
    LowLevelChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& name,
                    const Symbol& location, bool unloadAtZero, bool stream);
    ~LowLevelChannel() override;

    void Stop(bool immediate) override;
    float GetPosition() const override;
    float GetLength() const override;
    float GetAudibility() const override;
    bool IsLooping() const override;
    void Suspend() override;
    void Resume() override;
    bool HasFailed() const override;
    void Prepare() override;
    bool IsReady() const override;
    bool Start(float startPosition) override;
    void ReleasePlayback() override;
    void Update(float dt) override;
    void Apply3DPosition(const Vector3& position) override;
    void ApplyVolume(float gain) override;
    void ApplyPaused(bool paused) override;
    void SetPosition(float seconds) override;
    bool IsPlaying() const override;

    // The setters of "ChangeChannelParameter" 3 and 5-14, "SetChannelLooped",
    // "ChangeChannelEffectEnabled" and "ChangeChannelSnapshot"; each stores its value in the
    // request first.
    void SetPitch(float pitch);
    void SetPan(float pan);
    // The surround panner's direction and extent (degrees) and LFE send (dB), given to the
    // panner when the channel has one.
    void SetSurroundDirection(float degrees);
    void SetSurroundExtent(float degrees);
    void SetLfeSend(float decibels);
    void SetReverbWet(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetLowPassCutoff(float hertz);
    void SetHighPassCutoff(float hertz);
    void SetSnapshotIntensity(float intensity);
    void SetLooping(bool looping);
    void SetPanEffectEnabled(bool enabled);
    void SetLowPassEnabled(bool enabled);
    void SetHighPassEnabled(bool enabled);
    // Routes the channel to the bus of that name (with the Studio banks, the bus of that path);
    // without a name, to the bus the bus description's asset map gives the sound; a name not
    // in the bus map, or none found, routes it to the sfx bus.
    void SetBus(const Symbol& name);
    const Symbol& GetCurrentBus() const { return mCurrentBus; }
    // Takes the snapshot (null removes the one held) and binds the channel to it.
    void SetSnapshot(const SoundBusSnapshot::Snapshot* snapshot, float intensity);
    int32_t GetSnapshotEntry() const { return mSnapshotEntry; }

    // The back-end channel while it plays; null before the start and after it ended.
    SoundBackendChannel* GetBackendChannel() const;

private:
    // Gives the channel a surround panner with the request's values.
    void AddSurroundPanner(SoundBackendChannel& channel);
    // The bus-map key SetBus routes a name to; empty when none is found.
    Symbol FindBusKey(const Symbol& name) const;

    SoundCache::Key mKey;
    bool mbUnloadAtZero = false;
    bool mbStream = false;
    // Whether the channel holds its use of the sound (not between Suspend and Resume).
    bool mbHoldsUse = true;
    SoundBackendSound* mpSound = nullptr;
    uint32_t mChannelId = 0;
    int32_t mSnapshotEntry = -1;
    Symbol mCurrentBus;
    // Set at the start for a sound with an inner loop and sync points: a soft stop leaves the
    // loop at the next sync point and plays the tail after the loop end (frames, inclusive).
    bool mbSoftStopByRelease = false;
    int64_t mLoopEnd = -1;
};

}  // namespace SoundSystemInternal
