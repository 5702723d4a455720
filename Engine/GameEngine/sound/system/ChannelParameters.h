#pragma once
// The main thread's picture of one channel: the wanted values of the 120-byte channel block
// that travels byte for byte inside the start messages (the audio thread's ChannelRequest),
// with a change bit per value. Setters store a value only when it really changed (floats by
// more than 0.000001, bytes and Symbols when unequal) and then set its bit; once a frame the
// sound system turns the bits into messages. Main thread only.
#include <cmath>
#include <cstdint>

#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "sound/audio/AudioThread.h"

namespace SoundSystemInternal::MainThread {

class ChannelParameters {
public:
    // Change bits, and the parameter index each value is sent under ("ChangeChannelParameter").
    enum ChangeBit : uint32_t {
        eChange_Start = 0x1,
        eChange_Stop = 0x2,
        eChange_Timeline = 0x4,         // parameter 1
        eChange_Volume = 0x8,           // parameter 2
        eChange_Pitch = 0x10,           // parameter 3
        eChange_Position = 0x20,        // "ChangeChannel3dPostion"
        eChange_Pan = 0x40,             // parameter 5
        eChange_ReverbWet = 0x80,       // parameter 9
        eChange_MinDistance = 0x100,    // parameter 10
        eChange_MaxDistance = 0x200,    // parameter 11
        eChange_Bus = 0x400,            // "ChangeChannelBus"
        eChange_Paused = 0x800,         // "PauseChannel"
        eChange_Looped = 0x1000,        // "SetChannelLooped"
        eChange_LowPass = 0x2000,       // effect 1
        eChange_HighPass = 0x4000,      // effect 2
        eChange_LowPassCutoff = 0x8000,     // parameter 12
        eChange_HighPassCutoff = 0x10000,   // parameter 13
        eChange_Spatial = 0x20000,          // effect 0
        eChange_Spatial1 = 0x40000,         // parameter 6
        eChange_Spatial2 = 0x80000,         // parameter 7
        eChange_Spatial3 = 0x100000,        // parameter 8
        eChange_Snapshot = 0x200000,        // "ChangeChannelSnapshot"
        eChange_SecondVolume = 0x400000,    // parameter 14
        eChange_Tolerance = 0x800000,       // parameter 4
    };
    static constexpr float kEpsilon = 0.000001f;

    // Every value at its start: id -1, volume, pitch and reverb 1, tolerance 0.5, distances
    // and cut-offs -1, the sync stamp the counter now.
    ChannelParameters();

    // Keeps the audio thread's timeline in step with the play's clock without sending a
    // position every frame: only a forced sync or a drift of the tolerance or more sends one.
    // Negative or NaN times are ignored. `now` is the counter's reading (Timer::ReadCycles),
    // which a frame's update of every channel takes once.
    void SyncTimelinePosition(float seconds, bool force);
    void SyncTimelinePosition(float seconds, bool force, uint64_t now);
    // The same with the counter's period (Timer::GetSecondsPerCycle), read once for a frame.
    // Inline: the frame's update of every channel keeps its time through here.
    void SyncTimelinePosition(float seconds, bool force, uint64_t now, double secondsPerCycle) {
        if (!(seconds >= 0.0f))
            return;
        const double elapsed = static_cast<double>(now - mBlock.mRequestTime) * secondsPerCycle;
        mBlock.mEstimatedPosition += static_cast<float>(elapsed);
        if (force || std::fabs(mBlock.mEstimatedPosition - seconds) >= mBlock.mMinimumRemaining) {
            if (std::fabs(mBlock.mPlayPosition - seconds) > kEpsilon) {
                mBlock.mPlayPosition = seconds;
                SetChangeBits(eChange_Timeline);
            }
            mBlock.mEstimatedPosition = seconds;
        } else {
            mBlock.mPlayPosition = seconds;
        }
        mBlock.mRequestTime = now;
    }
    void SetVolume(float volume) { StoreFloat(mBlock.mVolumeFactor, volume, eChange_Volume); }
    void SetPitch(float pitch) { StoreFloat(mBlock.mPitch, pitch, eChange_Pitch); }
    // The tolerance never decreases.
    void RaiseTimelineTolerance(float seconds);
    // Once: a second call does nothing.
    void RequestStop();
    void SetPaused(bool paused);
    void SetLooped(bool looped);
    void SetPosition(const Vector3& position);
    void SetPan(float pan);
    void SetSpatialEnabled(bool enabled);
    void SetSpatialValues(float a, float b);
    void SetSpatialValue3(float value);
    void SetReverbWetLevel(float level);
    void SetLowPassEnabled(bool enabled);
    void SetHighPassEnabled(bool enabled);
    void SetLowPassCutoff(float hertz);
    void SetHighPassCutoff(float hertz);
    void Set3dDistances(float minimum, float maximum);
    void SetBus(const Symbol& bus);
    void SetSnapshot(const Symbol& snapshot);
    void SetSecondVolume(float volume) { StoreFloat(mBlock.mSnapshotIntensity, volume, eChange_SecondVolume); }
    // Whether the sound plays in 3D: read only when the channel starts, so it has no bit.
    void SetIn3d(bool in3d) { mBlock.mb3D = in3d ? 1 : 0; }

    int32_t GetChannelId() const { return mBlock.mMainId; }
    void SetChannelId(int32_t id) { mBlock.mMainId = id; }
    uint32_t GetChangeBits() const { return static_cast<uint32_t>(mBlock.mDirtyMask); }
    bool HasChange(uint32_t bits) const { return (GetChangeBits() & bits) != 0; }
    void SetChangeBits(uint32_t bits) { mBlock.mDirtyMask = static_cast<int32_t>(GetChangeBits() | bits); }
    void ClearChangeBits(uint32_t bits) { mBlock.mDirtyMask = static_cast<int32_t>(GetChangeBits() & ~bits); }
    // The sync stamp, for tests that move the clock by hand.
    void SetSyncStamp(uint64_t counter) { mBlock.mRequestTime = counter; }

    // The value a parameter bit is sent with, and its index; false for a bit that is no
    // "ChangeChannelParameter".
    bool GetParameterOfBit(uint32_t bit, int32_t* pIndex, float* pValue) const;

    const ChannelRequest& GetBlock() const { return mBlock; }
    ChannelRequest& GetBlock() { return mBlock; }

private:
    // Inline: the frame's update of every channel stores its gains through here.
    void StoreFloat(float& field, float value, uint32_t bit) {
        if (!(std::fabs(field - value) > kEpsilon))
            return;
        field = value;
        SetChangeBits(bit);
    }
    void StoreByte(uint8_t& field, bool value, uint32_t bit);

    ChannelRequest mBlock;
};
static_assert(sizeof(ChannelParameters) == 120);

}  // namespace SoundSystemInternal::MainThread
