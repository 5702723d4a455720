#pragma once
// The 24 environmental reverb presets and the conversion of a preset number into the sound
// system's reverb settings. Levels are kept in millibels as in the table and converted to
// decibels (x 0.01) on the way out; times in seconds, diffusion and density in percent.
#include <cstdint>

class String;

// A reverb as the sound system applies it.
struct SoundReverbDefinition {
    bool mbEnabled = false;
    float mfRoomEffectLevel = 0.0f;
    float mfRoomEffectLevelHighFrequency = 0.0f;
    float mfRoomEffectLevelLowFrequency = 0.0f;
    float mfDecayTime = 1.0f;
    float mfDecayHighFrequencyRatio = 0.5f;
    float mfReflections = 0.0f;
    float mfReflectionsDelay = 0.0f;
    float mfReverb = 0.0f;
    float mfReverbDelay = 0.0f;
    float mfHighFrequencyReference = 5000.0f;
    float mfLowFrequencyReference = 250.0f;
    float mfDiffusion = 100.0f;
    float mfDensity = 100.0f;
};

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
    // the table (negative, or above 23) reads no row and gives the "Generic" settings.
    SoundReverbDefinition ToDefinition() const;

    // The row of `preset`, or null outside 0..23.
    static const SoundReverbPresetRow* GetRow(int32_t preset);
    // The name of `preset` as a start-up String constant ("Off" ... "Underwater"); the empty
    // String outside the table or before the start-up globals are built.
    static const String& GetName(int32_t preset);
    // Registers the table of preset names with the start-up globals.
    static void RegisterStartupGlobals();
};
