#pragma once
// The audio thread's reverb: the definition in effect and the cross-fade to a new one, which
// "ChangeReverb" starts and each pass of the loop steps (while no master banks bring their own
// mixing). A fade takes half a second when the loop runs at least every 50 ms: a step moves
// the progress by twice the time since the last one, at most 0.1, so a stalled loop makes the
// fade longer rather than jump. Every fade starts from the reverb in effect, so a change in the
// middle of a fade goes on from where the sound is, without a dip.
#include "core/sound/SoundReverbPreset.h"
#include "sound/SoundBackendTypes.h"

class SoundBackendSystem;

namespace SoundSystemInternal {

class ReverbFade {
public:
    // The longest step a pass takes, in seconds of the loop.
    static constexpr double kLongestStep = 0.05;

    // Off in effect, the defaults as the target, nothing to do until a change.
    explicit ReverbFade(double now);

    // The conversion of a definition into the back end's reverb unit.
    static SoundReverbMix ToBackendProperties(const SoundReverbDefinition& definition);

    // Starts a fade from the reverb in effect to `target`; nothing is sent yet.
    void Change(const SoundReverbDefinition& target);
    // One step at `now` (seconds); hands the new reverb to `system` (when given) and answers
    // true when it moved.
    bool Step(double now, SoundBackendSystem* system);

    const SoundReverbDefinition& GetCurrent() const { return mCurrent; }
    const SoundReverbDefinition& GetTarget() const { return mTarget; }
    float GetProgress() const { return mProgress; }

private:
    SoundReverbDefinition mFrom;
    SoundReverbDefinition mCurrent;
    SoundReverbDefinition mTarget;
    float mProgress = 1.0f;
    double mLastStep;
};

}  // namespace SoundSystemInternal
