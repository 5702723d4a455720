#pragma once
// The 24 environmental reverb presets and the conversion of a preset number into the sound
// system's reverb settings. Levels are kept in millibels as in the table and converted to
// decibels (x 0.01) on the way out; times in seconds, diffusion and density in percent.
#include <cstdint>

class String;

// A reverb as the sound system applies it, in the classic room terms: levels in dB, times in
// seconds, references in hertz, diffusion and density in percent. The defaults are the generic
// room's. Stored and sent ("ChangeReverb") as a plain 56-byte copy: the enabled byte, three
// bytes of padding, then the thirteen floats in member order.
struct SoundReverbDefinition {
    bool mbEnabled = true;
    float mfRoomEffectLevel = -10.0f;
    float mfRoomEffectLevelHighFrequency = -1.0f;
    float mfRoomEffectLevelLowFrequency = 0.0f;
    float mfDecayTime = 1.49f;
    float mfDecayHighFrequencyRatio = 0.83f;
    float mfReflections = -26.02f;
    float mfReflectionsDelay = 0.007f;
    float mfReverb = 2.0f;
    float mfReverbDelay = 0.011f;
    float mfHighFrequencyReference = 5000.0f;
    float mfLowFrequencyReference = 250.0f;
    float mfDiffusion = 100.0f;
    float mfDensity = 100.0f;

    // The preset's settings; the defaults for a number outside 0..23.
    static SoundReverbDefinition FromPreset(int32_t preset);
    // Each float from + (to - from) x t, t clamped to [0, 1]; enabled is the target's, except
    // that a fade from enabled to disabled stays enabled until t reaches 1.
    static SoundReverbDefinition Lerp(const SoundReverbDefinition& from, const SoundReverbDefinition& to, float t);
    // Equal when the enabled flags are and no pair of floats is ordered (a NaN matches anything).
    bool operator==(const SoundReverbDefinition& other) const;
    bool operator!=(const SoundReverbDefinition& other) const { return !(*this == other); }
};
static_assert(sizeof(SoundReverbDefinition) == 56, "\"ChangeReverb\" carries the definition as 56 bytes");

// One row of the preset table.
struct SoundReverbPresetRow {
    const char* mpName;
    int32_t mRoom;            // mB
    int32_t mRoomHF;          // mB
    int32_t mRoomLF;          // mB
    float mDecayTime;         // s
    float mDecayHFRatio;
    int32_t mReflections;     // mB
    float mReflectionsDelay;  // s
    int32_t mReverb;          // mB
    float mReverbDelay;       // s
    float mHFReference;       // Hz
    float mLFReference;       // Hz
    float mDiffusion;         // %
    float mDensity;           // %
};

// A reverb named by its preset number.
struct SoundReverbPreset {
    static constexpr int32_t kPresetCount = 24;
    static constexpr int32_t kOff = 0;
    static constexpr int32_t kGeneric = 1;

    int32_t mPreset = kOff;

    // The preset's settings. Row 0 ("Off") is the only disabled one. A preset number outside
    // the table (negative, or above 23) reads no row and gives the defaults (the generic room).
    SoundReverbDefinition ToDefinition() const;

    // The row of `preset`, or null outside 0..23.
    static const SoundReverbPresetRow* GetRow(int32_t preset);
    // The name of `preset` as a start-up String constant ("Off" ... "Underwater"); the empty
    // String outside the table or before the start-up globals are built.
    static const String& GetName(int32_t preset);
    // Registers the table of preset names with the start-up globals.
    static void RegisterStartupGlobals();
};
