#include <gtest/gtest.h>

#include "core/sound/SoundReverbPreset.h"
#include "core/base/StartupGlobals.h"
#include "core/text/String.h"

namespace {

SoundReverbDefinition Convert(int32_t preset) {
    return SoundReverbPreset{preset}.ToDefinition();
}

void ExpectSame(const SoundReverbDefinition& a, const SoundReverbDefinition& b) {
    EXPECT_EQ(a.mbEnabled, b.mbEnabled);
    EXPECT_EQ(a.mfRoomEffectLevel, b.mfRoomEffectLevel);
    EXPECT_EQ(a.mfRoomEffectLevelHighFrequency, b.mfRoomEffectLevelHighFrequency);
    EXPECT_EQ(a.mfRoomEffectLevelLowFrequency, b.mfRoomEffectLevelLowFrequency);
    EXPECT_EQ(a.mfDecayTime, b.mfDecayTime);
    EXPECT_EQ(a.mfDecayHighFrequencyRatio, b.mfDecayHighFrequencyRatio);
    EXPECT_EQ(a.mfReflections, b.mfReflections);
    EXPECT_EQ(a.mfReflectionsDelay, b.mfReflectionsDelay);
    EXPECT_EQ(a.mfReverb, b.mfReverb);
    EXPECT_EQ(a.mfReverbDelay, b.mfReverbDelay);
    EXPECT_EQ(a.mfHighFrequencyReference, b.mfHighFrequencyReference);
    EXPECT_EQ(a.mfLowFrequencyReference, b.mfLowFrequencyReference);
    EXPECT_EQ(a.mfDiffusion, b.mfDiffusion);
    EXPECT_EQ(a.mfDensity, b.mfDensity);
}

}  // namespace

TEST(SoundReverbPreset, OffIsTheOnlyDisabledPreset) {
    const SoundReverbDefinition off = Convert(0);
    EXPECT_FALSE(off.mbEnabled);
    EXPECT_FLOAT_EQ(off.mfRoomEffectLevel, -100.0f);
    EXPECT_FLOAT_EQ(off.mfRoomEffectLevelHighFrequency, -100.0f);
    EXPECT_EQ(off.mfDiffusion, 0.0f);
    EXPECT_EQ(off.mfDensity, 0.0f);
    for (int32_t preset = 1; preset < SoundReverbPreset::kPresetCount; ++preset)
        EXPECT_TRUE(Convert(preset).mbEnabled) << preset;
}

TEST(SoundReverbPreset, RowsConvertFromMillibels) {
    struct Case {
        int32_t preset;
        float room, roomHF, decay, hfRatio, reflections, reflectionsDelay, reverb, reverbDelay, diffusion, density;
    };
    // Values from the preset table, levels in decibels.
    const Case cases[] = {
        {1, -10.0f, -1.0f, 1.49f, 0.83f, -26.02f, 0.007f, 2.0f, 0.011f, 100.0f, 100.0f},
        {4, -10.0f, -12.0f, 1.49f, 0.54f, -3.7f, 0.007f, 10.3f, 0.011f, 100.0f, 60.0f},
        {11, -10.0f, -10.0f, 10.05f, 0.23f, -6.02f, 0.02f, 1.98f, 0.03f, 100.0f, 100.0f},
        {16, -10.0f, -33.0f, 1.49f, 0.54f, -25.6f, 0.162f, -2.29f, 0.088f, 79.0f, 100.0f},
        {19, -10.0f, -10.0f, 1.49f, 0.83f, -100.0f, 0.061f, 5.0f, 0.025f, 100.0f, 100.0f},
        {22, -10.0f, -10.0f, 2.81f, 0.14f, 4.29f, 0.014f, 10.23f, 0.021f, 80.0f, 60.0f},
        {23, -10.0f, -40.0f, 1.49f, 0.1f, -4.49f, 0.007f, 17.0f, 0.011f, 100.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        const SoundReverbDefinition d = Convert(c.preset);
        // The levels are the floats nearest their decibel values, exactly.
        EXPECT_EQ(d.mfRoomEffectLevel, c.room);
        EXPECT_EQ(d.mfRoomEffectLevelHighFrequency, c.roomHF);
        EXPECT_EQ(d.mfRoomEffectLevelLowFrequency, 0.0f);
        EXPECT_FLOAT_EQ(d.mfDecayTime, c.decay);
        EXPECT_FLOAT_EQ(d.mfDecayHighFrequencyRatio, c.hfRatio);
        EXPECT_EQ(d.mfReflections, c.reflections);
        EXPECT_FLOAT_EQ(d.mfReflectionsDelay, c.reflectionsDelay);
        EXPECT_EQ(d.mfReverb, c.reverb);
        EXPECT_FLOAT_EQ(d.mfReverbDelay, c.reverbDelay);
        EXPECT_EQ(d.mfHighFrequencyReference, 5000.0f);
        EXPECT_EQ(d.mfLowFrequencyReference, 250.0f);
        EXPECT_EQ(d.mfDiffusion, c.diffusion);
        EXPECT_EQ(d.mfDensity, c.density);
    }
}

// The sound system's conversion: a negative number gives the defaults, which are the generic
// room's values exactly, so switching between the two changes nothing.
TEST(SoundReverbPreset, ANegativeNumberAndTheGenericRoomConvertAlike) {
    const SoundReverbDefinition generic = SoundReverbDefinition::FromPreset(SoundReverbPreset::kGeneric);
    EXPECT_TRUE(SoundReverbDefinition::FromPreset(-1) == generic);
    ExpectSame(SoundReverbDefinition::FromPreset(-1), generic);
    ExpectSame(SoundReverbDefinition(), generic);
}

TEST(SoundReverbPreset, NumbersOutsideTheTableGiveTheGenericRoom) {
    const SoundReverbDefinition generic = Convert(SoundReverbPreset::kGeneric);
    for (int32_t preset : {-1, -100, 24, 1000}) {
        SCOPED_TRACE(preset);
        ExpectSame(Convert(preset), generic);
        EXPECT_EQ(SoundReverbPreset::GetRow(preset), nullptr);
    }
}

TEST(SoundReverbPreset, NamesAreStartupGlobals) {
    StartupGlobals::DestroyAll();
    EXPECT_TRUE(SoundReverbPreset::GetName(2).empty());
    SoundReverbPreset::RegisterStartupGlobals();
    StartupGlobals::ConstructAll();
    EXPECT_EQ(SoundReverbPreset::GetName(0), String("Off"));
    EXPECT_EQ(SoundReverbPreset::GetName(12), String("Carpeted Hallway"));
    EXPECT_EQ(SoundReverbPreset::GetName(23), String("Underwater"));
    EXPECT_TRUE(SoundReverbPreset::GetName(24).empty());
    StartupGlobals::DestroyAll();
    EXPECT_TRUE(SoundReverbPreset::GetName(0).empty());
}
