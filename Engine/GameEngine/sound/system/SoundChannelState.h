#pragma once
// The main thread's half of a playing sound: what the audio thread's channel should be doing
// (the values last asked for, each with a change bit), the event parameters with the names
// changed since the last flush, the smoothed pitch, and the play's parameters it is computed
// from once a frame. Main thread only.
#include <vector>

#include "containers/Map.h"
#include "core/base/Ptr.h"
#include "core/math/vectors/Vector3.h"
#include "core/text/Symbol.h"
#include "sound/system/ChannelParameters.h"
#include "sound/system/SoundInstanceParams.h"

class SoundSystemImplementation;

namespace SoundSystemInternal::MainThread {

class SoundChannelState {
public:
    ChannelParameters mParameters;
    // A window's channel plays from the window's start: the chore's time minus this.
    float mTimeOffset = 0.0f;
    float mSmoothedPitch = 1.0f;
    Ptr<SoundInstanceParams> mpPlayData;

private:
    // What the last full update of a plain event channel (no curves, no property set, no
    // event parameters) computed its values from, besides the gains and the time.
    struct SteadyInputs {
        const SoundInstanceParams* mpPlay = nullptr;
        const PlaybackController* mpController = nullptr;
        float mTimeFactor = 1.0f;
        float mPitch = 1.0f;
        float mMinDistance = -1.0f;
        float mMaxDistance = -1.0f;
        Symbol mBus;
        Vector3 mPosition;
        uint32_t mFlags = 0;  // eSteady_ bits
    };
    enum SteadyFlag : uint32_t { eSteady_Paused = 1, eSteady_Looped = 2, eSteady_In3d = 4, eSteady_HasPosition = 8 };

    // With steady inputs and no change bit (the block changes only through the setters, which
    // set one, and the bits were cleared when the last changes went out), a frame only sends
    // the gains and keeps the time in step: every other value would be set to what it is.
    bool mbSteady = false;
    SteadyInputs mSteady;

public:
    std::vector<Symbol> mChangedEventParameters;
    Map<Symbol, float> mEventParameterValues;
    // The stop cuts the sound even when little of it is left: its play's controller was stopped
    // before its end, so nothing of the sound is wanted any more. A plain stop lets a sound
    // that is about to end finish by itself.
    bool mbCutOnStop = false;

    // Stores the value and marks the name changed (once) when it differs.
    void SetEventParameter(const Symbol& name, float value);
    // The frame's update from the play's parameters: stop when the play or its controller is
    // gone or stopped; else volume, the time, pause and, by the source's kind, the sound
    // file's pitch, pan or surround, reverb send, filters, bus, snapshot, looping and 3D
    // values, or an event's position and parameters. `force` sends the time as it is.
    void Update(const SoundSystemImplementation& impl, bool force);
    // The same with the counter's reading `now` for the time's sync (one read for a frame's
    // channels).
    void Update(const SoundSystemImplementation& impl, bool force, uint64_t now);
    // And the counter's period (Timer::GetSecondsPerCycle), also read once for the frame.
    void Update(const SoundSystemImplementation& impl, bool force, uint64_t now, double secondsPerCycle);
    bool HasChanges() const { return mParameters.GetChangeBits() != 0 || !mChangedEventParameters.empty(); }

    // The controller's contribution, except for a sound that starts with its chore element at
    // contribution 0: the element's contribution curve a frame or two ahead, when the two
    // samples agree, so that a fade-in from the first frame does not start silent.
    static float LookaheadContribution(const SoundInstanceParams& play, PlaybackController& controller);

private:
    // Everything the update computes, for a channel that is not steady: apart, so that the
    // steady frame's path stays short.
    [[gnu::noinline]] void UpdateFully(const SoundSystemImplementation& impl, SoundInstanceParams& playData,
                                       PlaybackController& controllerData, bool force, float timeFactor, bool paused,
                                       uint64_t now, double secondsPerCycle);
    // Whether the play is a plain event play whose inputs are those of mSteady: what
    // ReadSteadyInputs reads, compared in place and stopping at the first difference (a frame
    // that holds still builds no copy).
    bool SteadyInputsHold(const SoundInstanceParams& play, const PlaybackController& controller, float timeFactor,
                          bool paused) const;
    // The steady inputs of a plain event channel; false for any other.
    bool ReadSteadyInputs(const SoundInstanceParams& play, const PlaybackController& controller, float timeFactor,
                          bool paused, SteadyInputs* pOut) const;
    void UpdateSoundData(const SoundSystemImplementation& impl, PlaybackController& controller);
    void ReadEventParameterProperties();
    void UpdatePosition();
};

}  // namespace SoundSystemInternal::MainThread
