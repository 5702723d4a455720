// Reverb definitions and the audio thread's cross-fade: presets, the interpolation, the
// conversion into the back end's reverb unit, equality, the steps of a fade, and a change
// rendered through the loopback device that leaves a tail and never dips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/audio/ReverbFade.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/SoundMessages.h"

namespace {

using SoundSystemInternal::ReverbFade;

TEST(SoundReverbDefinition, PresetsAndDefaults) {
    EXPECT_TRUE(SoundReverbDefinition::FromPreset(-1) == SoundReverbDefinition());
    EXPECT_TRUE(SoundReverbDefinition::FromPreset(24) == SoundReverbDefinition());
    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    EXPECT_FALSE(off.mbEnabled);
    EXPECT_FLOAT_EQ(off.mfRoomEffectLevel, -100.0f);
    EXPECT_FLOAT_EQ(off.mfRoomEffectLevelHighFrequency, -100.0f);
    EXPECT_FLOAT_EQ(off.mfReflections, -26.02f);
    EXPECT_FLOAT_EQ(off.mfReverb, 2.0f);
    EXPECT_EQ(off.mfDiffusion, 0.0f);
    EXPECT_EQ(off.mfDensity, 0.0f);
    EXPECT_EQ(SoundSystemInternal::SoundMessages::Find(SoundSystemInternal::SoundMessage::kChangeReverb)->mPayloadSize,
              sizeof(SoundReverbDefinition));
}

TEST(SoundReverbDefinition, EqualityIgnoresNaNsButNotTheEnabledFlag) {
    SoundReverbDefinition a;
    SoundReverbDefinition b;
    EXPECT_TRUE(a == b);
    b.mfDecayTime = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(a == b);
    b.mfDensity = 99.0f;
    EXPECT_TRUE(a != b);
    SoundReverbDefinition c;
    c.mbEnabled = false;
    EXPECT_TRUE(a != c);
}

TEST(SoundReverbDefinition, LerpKeepsADisabledTargetOnUntilTheEnd) {
    const SoundReverbDefinition on;
    const SoundReverbDefinition off = SoundReverbDefinition::FromPreset(0);
    const struct {
        float mT;
        bool mbEnabled;
        float mRoom;
    } cases[] = {{-1.0f, true, -10.0f}, {0.5f, true, -55.0f}, {0.99f, true, -99.1f}, {1.0f, false, -100.0f},
                 {2.0f, false, -100.0f}};
    for (const auto& c : cases) {
        const SoundReverbDefinition mixed = SoundReverbDefinition::Lerp(on, off, c.mT);
        EXPECT_EQ(mixed.mbEnabled, c.mbEnabled) << c.mT;
        EXPECT_NEAR(mixed.mfRoomEffectLevel, c.mRoom, 1e-4) << c.mT;
    }
    EXPECT_TRUE(SoundReverbDefinition::Lerp(off, on, 0.01f).mbEnabled);
}

TEST(SoundReverbDefinition, ConvertsIntoTheBackEndsReverbUnit) {
    const SoundReverbMix mix = ReverbFade::ToBackendProperties(SoundReverbDefinition());
    EXPECT_FLOAT_EQ(mix.mDecayTime, 1490.0f);
    EXPECT_FLOAT_EQ(mix.mEarlyDelay, 7.0f);
    EXPECT_FLOAT_EQ(mix.mLateDelay, 11.0f);
    EXPECT_FLOAT_EQ(mix.mHFReference, 5000.0f);
    EXPECT_FLOAT_EQ(mix.mHFDecayRatio, 83.0f);
    EXPECT_FLOAT_EQ(mix.mDiffusion, 100.0f);
    EXPECT_FLOAT_EQ(mix.mDensity, 100.0f);
    EXPECT_FLOAT_EQ(mix.mLowShelfFrequency, 250.0f);
    EXPECT_FLOAT_EQ(mix.mLowShelfGain, 0.0f);
    EXPECT_NEAR(mix.mHighCut, 14313.9f, 0.1f);
    EXPECT_NEAR(mix.mEarlyLateMix, 96.18f, 0.01f);
    EXPECT_NEAR(mix.mWetLevel, -7.99f, 0.01f);

    SoundReverbDefinition extreme;
    extreme.mfRoomEffectLevelLowFrequency = -50.0f;
    extreme.mfDecayHighFrequencyRatio = 1.5f;
    extreme.mfRoomEffectLevelHighFrequency = 0.0f;
    extreme.mfReflections = -100.0f;
    const SoundReverbMix clamped = ReverbFade::ToBackendProperties(extreme);
    EXPECT_EQ(clamped.mLowShelfGain, -36.0f);
    EXPECT_EQ(clamped.mHFDecayRatio, 100.0f);
    EXPECT_EQ(clamped.mHighCut, 20000.0f);
    EXPECT_EQ(clamped.mEarlyLateMix, 100.0f);
    // "Off" is silent through its levels.
    EXPECT_EQ(ReverbFade::ToBackendProperties(SoundReverbDefinition::FromPreset(0)).mWetLevel, -80.0f);
}

TEST(ReverbFade, StepsAdvanceAtMostATenthAndStartFromTheReverbInEffect) {
    ReverbFade fade(10.0);
    EXPECT_FALSE(fade.Step(10.1, nullptr));  // nothing to do before a change
    fade.Change(SoundReverbDefinition());
    const struct {
        double mNow;
        float mProgress;
    } steps[] = {{10.12, 0.1f}, {10.12, 0.1f}, {10.42, 0.2f}, {10.44, 0.24f}};
    for (const auto& step : steps) {
        fade.Step(step.mNow, nullptr);
        EXPECT_NEAR(fade.GetProgress(), step.mProgress, 1e-5) << step.mNow;
    }
    // Off -> on: enabled from the first step.
    EXPECT_TRUE(fade.GetCurrent().mbEnabled);
    const SoundReverbDefinition sounding = fade.GetCurrent();
    fade.Change(SoundReverbDefinition::FromPreset(4));
    fade.Step(10.45, nullptr);
    // Two per cent of the way from what sounded, not from "Off".
    const float room = SoundReverbDefinition::FromPreset(4).mfRoomEffectLevel;
    EXPECT_NEAR(fade.GetCurrent().mfRoomEffectLevel,
                sounding.mfRoomEffectLevel + (room - sounding.mfRoomEffectLevel) * 0.02f, 1e-3);
    for (double now = 10.5; now < 11.2; now += 0.05)
        fade.Step(now, nullptr);
    EXPECT_TRUE(fade.GetCurrent() == SoundReverbDefinition::FromPreset(4));
    EXPECT_FALSE(fade.Step(11.3, nullptr));

    // On -> off stays on until the fade ends.
    fade.Change(SoundReverbDefinition::FromPreset(0));
    for (double now = 11.35; fade.GetProgress() < 1.0f; now += 0.05) {
        fade.Step(now, nullptr);
        EXPECT_EQ(fade.GetCurrent().mbEnabled, fade.GetProgress() < 1.0f);
    }
}

// A looping tone with a room's reverb; a change to another room is rendered pass by pass.
TEST(ReverbFade, AChangeRendersATailAndNoDip) {
    SoundBackendSystem system(LoopbackTest::LoopbackSettings());
    ASSERT_EQ(system.Initialize(), eSoundBackend_Ok);
    const std::vector<float> burst = LoopbackTest::Tone(500.0f, 0.1, 0.5f);
    SoundBackendSound* sound = system.CreateSoundFromPcm(burst.data(), burst.size(), 1, LoopbackTest::kRate, 0);
    ReverbFade fade(0.0);
    double now = 0.0;
    // Plays a sound with all of it sent to the reverb.
    auto play = [&system](SoundBackendSound* played) {
        const uint32_t id = system.PlaySound(played, nullptr, true);
        ASSERT_NE(id, 0u);
        system.FindChannel(id)->SetReverbSend(1.0f);
        system.FindChannel(id)->SetPaused(false);
    };
    auto settle = [&]() {
        for (int i = 0; i < 12; ++i)
            fade.Step(now += 0.05, &system);
    };
    // Without reverb a burst ends with the burst; with the hall it leaves a tail.
    const struct {
        int32_t mPreset;
        bool mbTail;
    } rooms[] = {{0, false}, {8, true}};
    for (const auto& room : rooms) {
        fade.Change(SoundReverbDefinition::FromPreset(room.mPreset));
        settle();
        system.AdvanceClock(1.0);
        system.ClearCapture();
        play(sound);
        system.AdvanceClock(0.6);
        const double tail = LoopbackTest::Rms(system.GetCapture(), 4800 + 2400, 4800);  // 0.15 s to 0.25 s
        EXPECT_EQ(tail > 1e-3, room.mbTail) << room.mPreset << ": " << tail;
    }

    // Through a change of room the reverb's wet level the back end is given never falls below
    // both rooms' (a fade from "Off" would take it to -80 dB first), and sound keeps coming.
    const std::vector<float> tone = LoopbackTest::Tone(500.0f, 1.0, 0.5f);
    SoundBackendSound* loop =
        system.CreateSoundFromPcm(tone.data(), tone.size(), 1, LoopbackTest::kRate, eSoundOpen_Loop);
    play(loop);
    system.AdvanceClock(1.0);
    const float before = system.GetReverbMix().mWetLevel;
    const float after = ReverbFade::ToBackendProperties(SoundReverbDefinition::FromPreset(4)).mWetLevel;
    fade.Change(SoundReverbDefinition::FromPreset(4));
    for (int i = 0; i < 12; ++i) {
        fade.Step(now += 0.05, &system);
        EXPECT_GE(system.GetReverbMix().mWetLevel, std::min(before, after) - 1e-3f) << i;
        EXPECT_GT(LoopbackTest::RenderedLevel(system, 0.05), 0.05) << i;
    }
    EXPECT_FLOAT_EQ(system.GetReverbMix().mWetLevel, after);
}

}  // namespace
