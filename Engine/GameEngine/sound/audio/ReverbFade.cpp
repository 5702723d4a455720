/*
 * Converts reverb definitions into the back end's units and fades between them. Change records the
 * end points and resets the progress; Step then advances it, blends the two definitions and sends
 * the result.
 */
#include "sound/audio/ReverbFade.h"

#include <algorithm>
#include <cmath>

#include "sound/SoundBackendSystem.h"

namespace SoundSystemInternal {

namespace {

float ReverbFadeLinear(float db) { return std::pow(10.0f, db * 0.05f); }
float ReverbFadeClamp(float value, float lo, float hi) { return std::min(std::max(value, lo), hi); }

}  // namespace

ReverbFade::ReverbFade(double now)
    : mFrom(SoundReverbDefinition::FromPreset(SoundReverbPreset::kOff)), mCurrent(mFrom), mLastStep(now) {}

SoundReverbMix ReverbFade::ToBackendProperties(const SoundReverbDefinition& d) {
    SoundReverbMix mix;
    mix.mDecayTime = d.mfDecayTime * 1000.0f;
    mix.mEarlyDelay = d.mfReflectionsDelay * 1000.0f;
    mix.mLateDelay = d.mfReverbDelay * 1000.0f;
    mix.mHFReference = d.mfHighFrequencyReference;
    mix.mHFDecayRatio = ReverbFadeClamp(d.mfDecayHighFrequencyRatio * 100.0f, 0.0f, 100.0f);
    mix.mDiffusion = d.mfDiffusion;
    mix.mDensity = d.mfDensity;
    mix.mLowShelfFrequency = d.mfLowFrequencyReference;
    mix.mLowShelfGain = ReverbFadeClamp(d.mfRoomEffectLevelLowFrequency, -36.0f, 12.0f);
    if (d.mfRoomEffectLevelHighFrequency >= 0.0f) {
        mix.mHighCut = 20000.0f;
    } else {
        const float h = ReverbFadeLinear(d.mfRoomEffectLevelHighFrequency);
        // At -20 dB, h is 0.1 and the root is 3, so a 5000 Hz reference gives a cut near 1667 Hz.
        // Levels from 0 dB up are handled above, because h = 1 would divide by zero.
        mix.mHighCut = ReverbFadeClamp(d.mfHighFrequencyReference / std::sqrt((1.0f - h) / h), 20.0f, 20000.0f);
    }
    if (d.mfReflections > -100.0f) {
        const float o = ReverbFadeLinear(d.mfReverb - d.mfReflections);
        // Equal levels give o = 1 and a mix of 50.
        mix.mEarlyLateMix = o / (o + 1.0f) * 100.0f;
    } else {
        mix.mEarlyLateMix = 100.0f;
    }
    // The levels add as powers: -10 dB and -10 dB make about -7 dB.
    const float wet = 10.0f * std::log10(std::pow(10.0f, d.mfReflections / 10.0f) + std::pow(10.0f, d.mfReverb / 10.0f)) +
                      d.mfRoomEffectLevel;
    mix.mWetLevel = ReverbFadeClamp(wet, -80.0f, 20.0f);
    return mix;
}

void ReverbFade::Change(const SoundReverbDefinition& target) {
    // From what sounds now, not from "Off": a change never dips through silence.
    mFrom = mCurrent;
    mTarget = target;
    mProgress = 0.0f;
}

bool ReverbFade::Step(double now, SoundBackendSystem* system) {
    const double dt = now - mLastStep;
    // Returning before mLastStep moves lets tiny intervals add up. Idle time counts too, so the
    // first step after a long rest is held to 0.1 by the cap.
    if (mProgress >= 1.0f || dt <= 0.000001)
        return false;
    mLastStep = now;
    mProgress += static_cast<float>(2.0 * std::min(dt, kLongestStep));
    mCurrent = SoundReverbDefinition::Lerp(mFrom, mTarget, mProgress);
    if (system != nullptr)
        system->SetReverbMix(ToBackendProperties(mCurrent));
    return true;
}

}  // namespace SoundSystemInternal
