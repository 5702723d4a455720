#pragma once
// The back end's filter and distance arithmetic. EFX filters take a gain at a reference
// frequency, not a cutoff: a cutoff becomes the gain that a one-pole filter with that cutoff
// has at the reference (5000 Hz for low-pass, 250 Hz for high-pass). Distance attenuation is
// our own linear-square roll-off between a minimum and a maximum distance.
class SoundBackendFilter {
public:
    static constexpr float kLowPassReference = 5000.0f;
    static constexpr float kHighPassReference = 250.0f;

    // |H| of a one-pole low-pass at the reference: 1 / sqrt(1 + (ref / cutoff)^2); 1 when off (0).
    static float LowPassGain(float cutoff);
    // |H| of a one-pole high-pass at the reference: 1 / sqrt(1 + (cutoff / ref)^2); 1 when off.
    static float HighPassGain(float cutoff);
    // 1 up to minDistance, 0 from maxDistance on, (1 - t)^2 between, t the share of the way.
    static float LinearSquareRolloff(float distance, float minDistance, float maxDistance);
    // The radius, at unit distance, of a source that OpenAL spreads over `extentDegrees` round
    // the listener (0 a point, 360 all round).
    static float SpreadRadius(float extentDegrees);
    // Millibels to an amplitude factor, clamped to [0, maximum].
    static float MillibelsToGain(float millibels, float maximum);
};
