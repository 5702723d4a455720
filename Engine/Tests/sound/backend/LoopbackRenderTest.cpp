// Sound rendered through OpenAL Soft's loopback device (48 kHz float stereo) and measured:
// levels, onset, silence, pan, filters, reverb, groups and distance, by the samples.
#include <gtest/gtest.h>

#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendFilter.h"
#include "sound/SoundBackendGroup.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/backend/LoopbackTestSupport.h"

namespace {

using LoopbackTest::kRate;
using LoopbackTest::Rms;

// Gives each test a fresh system on the loopback device. Sound is rendered as the test advances
// the clock, so one second is 48,000 frames of capture and the positions below can be worked out
// exactly.
class LoopbackRender : public ::testing::Test {
protected:
    void SetUp() override {
        mpSystem = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        // The measurements read the captured samples, so a test stops here if another kind of
        // device was opened.
        ASSERT_EQ(mpSystem->GetDeviceKind(), SoundDeviceKind::eLoopback);
    }
    // Makes a mono sound at the device's own rate, so its frames and the capture's frames
    // correspond one to one at normal pitch.
    SoundBackendSound* ToneSound(float hertz, double seconds, uint32_t mode = 0, float amplitude = 0.5f) {
        const std::vector<float> tone = LoopbackTest::Tone(hertz, seconds, amplitude);
        return mpSystem->CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, mode);
    }
    // Most checks divide two of these levels, which cancels the panning gain and leaves the effect
    // of the one setting that changed.
    double RenderLevel(double seconds) { return LoopbackTest::RenderedLevel(*mpSystem, seconds); }
    std::unique_ptr<SoundBackendSystem> mpSystem;
};

TEST_F(LoopbackRender, LevelFollowsVolumeAndGroups) {
    // Looped so that the tone does not run out during the repeated measurements.
    SoundBackendSound* sound = ToneSound(440.0f, 2.0, eSoundOpen_Loop);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    ASSERT_NE(id, 0u);
    const double full = RenderLevel(0.1);
    // A centred mono tone of peak 0.5 (RMS 0.354) reaches each side through OpenAL Soft's
    // stereo panning at about 0.6 of it.
    EXPECT_NEAR(full, 0.21, 0.02);
    mpSystem->FindChannel(id)->SetVolume(0.5f);
    EXPECT_NEAR(RenderLevel(0.1) / full, 0.5, 0.02);
    // Group volumes fold into the channel's gain, down the tree.
    SoundBackendGroup* music = mpSystem->CreateGroup("Music");
    SoundBackendGroup* inner = mpSystem->CreateGroup("Inner", music);
    // The inner group keeps its initial volume, so the expected level is 0.5 from the channel
    // times 0.5 from Music, or 0.25 of full.
    mpSystem->FindChannel(id)->SetGroup(inner);
    music->SetVolume(0.5f);
    EXPECT_NEAR(RenderLevel(0.1) / full, 0.25, 0.02);
    music->SetMute(true);
    EXPECT_LT(RenderLevel(0.1), 0.001);
    // Muting leaves the stored volume alone, so the level is back at 0.25 once the mute is lifted.
    music->SetMute(false);
    // Releasing a group hands its channels to its parent.
    mpSystem->ReleaseGroup(inner);
    EXPECT_EQ(mpSystem->FindChannel(id)->GetGroup(), music);
    // Still 0.25: the released group contributed a factor of 1, and the channel remains under
    // Music.
    EXPECT_NEAR(RenderLevel(0.1) / full, 0.25, 0.02);
}

TEST_F(LoopbackRender, PausedStartBeginsWhereItIsUnpaused) {
    SoundBackendSound* sound = ToneSound(1000.0f, 0.5);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, true);
    ASSERT_NE(id, 0u);
    // The clock runs for 4,800 frames with the channel paused. The capture is not cleared
    // afterwards, so the onset is counted from the start of this silence.
    mpSystem->AdvanceClock(0.1);
    EXPECT_LT(Rms(mpSystem->GetCapture(), 0, 4800), 1e-6);
    mpSystem->FindChannel(id)->SetPaused(false);
    mpSystem->AdvanceClock(0.1);
    const size_t onset = LoopbackTest::Onset(mpSystem->GetCapture());
    // SIZE_MAX stands for no onset found and would make the comparison below meaningless.
    ASSERT_NE(onset, SIZE_MAX);
    // The tolerance of 64 frames is about 1.3 ms.
    EXPECT_NEAR(static_cast<double>(onset), 4800.0, 64.0);
}

// The tone lasts 4,800 frames of the 14,400 rendered. Frames 1,000 to 4,000 lie inside it, and
// 6,000 to 12,000 start 1,200 frames after its end. The channel then goes by itself: its id
// resolves to null and its end is reported once.
TEST_F(LoopbackRender, OneShotEndsInSilenceAndReportsItsEnd) {
    struct Ended {
        std::vector<uint32_t> mIds;
        // A null sync name means the channel ended; a name would mean a sync point was passed.
        static void Callback(uint32_t channel, const char* sync, void* user) {
            if (sync == nullptr)
                static_cast<Ended*>(user)->mIds.push_back(channel);
        }
    } ended;
    mpSystem->SetChannelCallback(&Ended::Callback, &ended);
    SoundBackendSound* sound = ToneSound(500.0f, 0.1);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    mpSystem->AdvanceClock(0.3);
    const std::vector<float>& capture = mpSystem->GetCapture();
    EXPECT_GT(Rms(capture, 1000, 3000), 0.1);
    EXPECT_LT(Rms(capture, 6000, 6000), 1e-6);
    EXPECT_EQ(mpSystem->FindChannel(id), nullptr);
    EXPECT_EQ(ended.mIds, std::vector<uint32_t>{id});
    EXPECT_EQ(mpSystem->GetChannelsPlaying(), 0);
}

TEST_F(LoopbackRender, PanMovesTheToneBetweenSides) {
    SoundBackendSound* sound = ToneSound(440.0f, 1.0, eSoundOpen_Loop);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    // mLoud is the index of the side that should carry the tone: 0 is left, 1 is right.
    const struct {
        float mPan;
        int mLoud;
    } cases[] = {{-1.0f, 0}, {1.0f, 1}};
    for (const auto& c : cases) {
        mpSystem->FindChannel(id)->SetPan(c.mPan);
        // Cleared after the pan is set, so the capture holds nothing rendered with the previous
        // pan.
        mpSystem->ClearCapture();
        mpSystem->AdvanceClock(0.1);
        // Measures the second half of the 4,800 frames, leaving the first 50 ms for the gains to
        // settle.
        const double loud = Rms(mpSystem->GetCapture(), 2400, 2400, c.mLoud);
        const double quiet = Rms(mpSystem->GetCapture(), 2400, 2400, 1 - c.mLoud);
        EXPECT_GT(loud, 0.2) << "pan " << c.mPan;
        EXPECT_LT(quiet, loud * 0.1) << "pan " << c.mPan;
    }
}

TEST_F(LoopbackRender, LowPassCutsHighTonesAndKeepsLowOnes) {
    // The same 500 Hz cutoff must take an 8,000 Hz tone below 0.3 of its open level and leave a
    // 100 Hz tone at 0.8 or more. The upper bound of 1.05 allows for measuring error.
    const struct {
        float mHertz;
        double mMinRatio;
        double mMaxRatio;
    } cases[] = {{8000.0f, 0.0, 0.3}, {100.0f, 0.8, 1.05}};
    for (const auto& c : cases) {
        SoundBackendSound* sound = ToneSound(c.mHertz, 1.0, eSoundOpen_Loop);
        const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
        const double open = RenderLevel(0.1);
        mpSystem->FindChannel(id)->SetLowPassCutoff(500.0f);
        const double cut = RenderLevel(0.1);
        EXPECT_GT(cut / open, c.mMinRatio) << c.mHertz << " Hz";
        EXPECT_LT(cut / open, c.mMaxRatio) << c.mHertz << " Hz";
        // The tone is removed before the next case, or it would add to both levels of the next
        // ratio.
        mpSystem->FindChannel(id)->Stop();
        mpSystem->ReleaseSound(sound);
    }
    // A group's filter folds in the same way.
    SoundBackendSound* sound = ToneSound(8000.0f, 1.0, eSoundOpen_Loop);
    // The channel's own filter is untouched here, so the drop in level can come from the group
    // alone.
    SoundBackendGroup* group = mpSystem->CreateGroup("Muffled");
    mpSystem->PlaySound(sound, group, false);
    const double open = RenderLevel(0.1);
    group->SetLowPassCutoff(500.0f);
    EXPECT_LT(RenderLevel(0.1) / open, 0.3);
}

TEST_F(LoopbackRender, ReverbLeavesATailAfterTheSoundEnds) {
    const SoundReverbProperties hall = LoopbackTest::HallReverb();
    // The dry case runs first, so no tail from the hall can reach the measurement that expects
    // silence.
    const struct {
        bool mbReverb;
        bool mbTail;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        SoundReverbProperties properties = hall;
        // Both cases use the same hall values and differ in this flag alone.
        properties.mbEnabled = c.mbReverb;
        mpSystem->SetReverb(properties);
        SoundBackendSound* sound = ToneSound(700.0f, 0.05);
        // Started paused so that the send is in place before the first sample of a burst only
        // 2,400 frames long.
        const uint32_t id = mpSystem->PlaySound(sound, nullptr, true);
        mpSystem->FindChannel(id)->SetReverbSend(1.0f);
        mpSystem->FindChannel(id)->SetPaused(false);
        mpSystem->ClearCapture();
        mpSystem->AdvanceClock(0.5);
        // 100 ms to 300 ms after the 50 ms burst ended.
        const double tail = Rms(mpSystem->GetCapture(), 7200, 9600);
        if (c.mbTail)
            EXPECT_GT(tail, 0.002);
        else
            EXPECT_LT(tail, 1e-5);
        mpSystem->ReleaseSound(sound);
    }
}

// With distances 1 and 11 the gain is ((11 - d) / 10) squared: 1 at distance 1, 0.25 at 6, and 0
// from 11 on, so the sound at 20 is silent.
TEST_F(LoopbackRender, DistanceRollsOffLinearSquare) {
    SoundBackendSound* sound = ToneSound(440.0f, 1.0, eSoundOpen_Loop | eSoundOpen_3D);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    SoundBackendChannel* channel = mpSystem->FindChannel(id);
    channel->Set3DMinMaxDistance(1.0f, 11.0f);
    // Sits at the minimum distance, where nothing is taken off, so this level serves as the
    // reference for the others.
    channel->Set3DPosition({0.0f, 0.0f, -1.0f});
    const double near = RenderLevel(0.1);
    // Half-way between the distances: (1 - 0.5)^2 = 0.25.
    channel->Set3DPosition({0.0f, 0.0f, -6.0f});
    EXPECT_NEAR(RenderLevel(0.1) / near, 0.25, 0.02);
    channel->Set3DPosition({0.0f, 0.0f, -20.0f});
    EXPECT_LT(RenderLevel(0.1), 1e-5);
    // The listener moving next to the sound brings it back.
    mpSystem->SetListener({0.0f, 0.0f, -19.0f}, {}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    // The sound is still at -20 and the listener now at -19, so the distance is 1 again and the
    // level matches the reference.
    EXPECT_NEAR(RenderLevel(0.1) / near, 1.0, 0.05);
}

TEST_F(LoopbackRender, PitchChangesThePlaybackRate) {
    SoundBackendSound* sound = ToneSound(440.0f, 1.0);
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    mpSystem->FindChannel(id)->SetPitch(2.0f);
    // A quarter of a second is 12,000 device frames; at pitch 2 the sound advances by 24,000 of
    // its own. The tolerance of 1,100 frames is about 23 ms.
    mpSystem->AdvanceClock(0.25);
    // Twice the rate: half a second of the sound has played.
    EXPECT_NEAR(static_cast<double>(mpSystem->FindChannel(id)->GetPositionFrames()), 24000.0, 1100.0);
    // Zero crossings of the left side over 0.1 s: 880 Hz gives about 176.
    const std::vector<float>& capture = mpSystem->GetCapture();
    // The 440 Hz tone is heard at 880 Hz, and each period crosses zero twice: 880 * 2 * 0.1 s =
    // 176.
    int crossings = 0;
    // Starts one frame into the window because each frame is compared with the one before it. The
    // samples are interleaved, so `frame * 2` picks the left side.
    for (size_t frame = 2401; frame < 2400 + 4800; ++frame)
        crossings += (capture[frame * 2] >= 0.0f) != (capture[(frame - 1) * 2] >= 0.0f) ? 1 : 0;
    EXPECT_NEAR(crossings, 176, 6);
}

TEST_F(LoopbackRender, UserStreamPlaysWhatItsCallbackGives) {
    struct Producer {
        uint64_t mFrame = 0;
        // One fifth of the rate is 9,600 frames, or 0.2 s of tone.
        uint64_t mLimit = kRate / 5;
        // Returns how many frames it wrote, which falls short of the request once the limit is
        // reached; that is how the stream ends. mFrame carries over between calls, so the sine
        // continues without a jump in phase.
        static uint32_t Read(float* buffer, uint32_t frames, void* user) {
            Producer* self = static_cast<Producer*>(user);
            uint32_t written = 0;
            for (; written < frames && self->mFrame < self->mLimit; ++written, ++self->mFrame)
                buffer[written] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 300.0 * self->mFrame / kRate));
            return written;
        }
    } producer;
    SoundBackendSound* stream = mpSystem->CreateStream(1, kRate, &Producer::Read, &producer, 0);
    const uint32_t id = mpSystem->PlaySound(stream, nullptr, false);
    ASSERT_NE(id, 0u);
    mpSystem->AdvanceClock(0.4);
    // Frames 2,400 to 7,200 lie inside the 9,600 the producer gives, and 12,000 to 16,800 lie
    // after them. The level is that of a centred mono tone of peak 0.5, as in the volume test.
    EXPECT_NEAR(Rms(mpSystem->GetCapture(), 2400, 4800), 0.21, 0.02);
    EXPECT_LT(Rms(mpSystem->GetCapture(), 12000, 4800), 1e-5);
    EXPECT_EQ(mpSystem->FindChannel(id), nullptr);
}

TEST_F(LoopbackRender, SyncPointsAreReportedWhenPassed) {
    struct Points {
        std::vector<std::string> mNames;
        static void Callback(uint32_t, const char* sync, void* user) {
            // Skips the report of a channel's end, which arrives through the same callback with a
            // null name.
            if (sync != nullptr)
                static_cast<Points*>(user)->mNames.push_back(sync);
        }
    } points;
    mpSystem->SetChannelCallback(&Points::Callback, &points);
    SoundBackendSound* sound = ToneSound(440.0f, 1.0);
    // Paused while the points are added, so none can be passed before it is registered.
    const uint32_t id = mpSystem->PlaySound(sound, nullptr, true);
    mpSystem->FindChannel(id)->AddSyncPoint(4800, "early");
    mpSystem->FindChannel(id)->AddSyncPoint(30000, "late");
    mpSystem->FindChannel(id)->SetPaused(false);
    // 0.2 s is 9,600 frames, past 4,800 and short of 30,000. The next 0.5 s brings the total to
    // 33,600 and passes the second point; the final list also shows that the first is not reported
    // twice.
    mpSystem->AdvanceClock(0.2);
    EXPECT_EQ(points.mNames, std::vector<std::string>{"early"});
    mpSystem->AdvanceClock(0.5);
    EXPECT_EQ(points.mNames, (std::vector<std::string>{"early", "late"}));
}

// The sound of LoopbackTest::LoopedWav: 0.1 s head, 0.2 s inner loop with a cue point in its
// middle, 0.2 s quieter tail.
constexpr uint32_t kInnerHead = 4800;
// The loop covers frames 4,800 to 14,399, which puts the cue point at 9,600 in its middle.
constexpr uint32_t kInnerLoop = 9600;
constexpr uint32_t kInnerTail = 9600;

// Levels of 0.05 s windows of a capture, relative to `reference`.
std::vector<double> WindowLevels(const std::vector<float>& capture, double reference) {
    std::vector<double> levels;
    // The capture is stereo, so half its size is its frame count. A last stretch shorter than
    // 2,400 frames is left out, because its level would not compare with the others.
    for (size_t first = 0; first + 2400 <= capture.size() / 2; first += 2400)
        levels.push_back(Rms(capture, first, 2400) / reference);
    return levels;
}

TEST_F(LoopbackRender, AnInnerLoopRepeatsAndItsReleasePlaysTheTail) {
    const std::vector<uint8_t> wav = LoopbackTest::LoopedWav(kInnerHead, kInnerLoop, kInnerTail, {9600});
    SoundBackendSound* sound = mpSystem->CreateSoundFromMemory(wav.data(), wav.size(), "inner.wav", eSoundOpen_Loop);
    ASSERT_NE(sound, nullptr);
    uint64_t start = 0;
    uint64_t end = 0;
    sound->GetLoopPoints(&start, &end);
    EXPECT_EQ(start, kInnerHead);
    // The loop's end is its last frame and not the one after it: 4,800 + 9,600 - 1 = 14,399.
    EXPECT_EQ(end, kInnerHead + kInnerLoop - 1);
    EXPECT_TRUE(sound->HasInnerLoop());
    ASSERT_EQ(sound->GetNumSyncPoints(), 1);
    EXPECT_EQ(sound->GetSyncPoints()[0].mFrame, 9600u);

    const uint32_t id = mpSystem->PlaySound(sound, nullptr, false);
    ASSERT_NE(id, 0u);
    mpSystem->ClearCapture();
    // 57,600 frames against a sound of 24,000: without the loop the channel would have ended well
    // before this.
    mpSystem->AdvanceClock(1.2);
    // Over twice the sound's length: the loop never reaches the quiet tail.
    const double loud = Rms(mpSystem->GetCapture(), 0, 2400);
    ASSERT_GT(loud, 0.1);
    for (double level : WindowLevels(mpSystem->GetCapture(), loud))
        EXPECT_GT(level, 0.85);
    ASSERT_NE(mpSystem->FindChannel(id), nullptr);

    // The argument is the frame to jump to, 14,400, the first of the tail. The jump waits for the
    // cue point and does not happen at the call.
    mpSystem->FindChannel(id)->LeaveLoopAtNextSyncPoint(kInnerHead + kInnerLoop);
    mpSystem->ClearCapture();
    mpSystem->AdvanceClock(0.6);
    // Loud until the cue point (at most one loop), then the tail, then silence.
    const std::vector<double> levels = WindowLevels(mpSystem->GetCapture(), loud);
    // Starts at the list's size, meaning none found. The threshold of 0.6 lies between the loop's
    // level of about 1 and the tail's 0.3.
    size_t firstQuiet = levels.size();
    for (size_t i = 0; i < levels.size() && firstQuiet == levels.size(); ++i) {
        if (levels[i] < 0.6)
            firstQuiet = i;
    }
    // The wait for the cue point is at most one loop of 9,600 frames, or four windows, so the
    // first quiet window has index 4 at the latest. That also keeps the two reads below inside the
    // 12 windows.
    ASSERT_LE(firstQuiet, 4u);
    // The first quiet window may hold the jump itself, so the tail's level is read from the two
    // after it. The tail is four windows long, which covers both.
    EXPECT_NEAR(levels[firstQuiet + 1], 0.3, 0.05);
    EXPECT_NEAR(levels[firstQuiet + 2], 0.3, 0.05);
    EXPECT_LT(levels.back(), 1e-3);
    EXPECT_EQ(mpSystem->FindChannel(id), nullptr);
}

TEST_F(LoopbackRender, InnerLoopsRunOnTheClockWithoutADevice) {
    // Has no device to render through, so the loop is checked by the channel's position and not by
    // samples.
    SoundBackendSystem silent(LoopbackTest::LoopbackSettings(SoundDeviceKind::eNone));
    ASSERT_EQ(silent.Initialize(), eSoundBackend_Ok);
    const std::vector<uint8_t> wav = LoopbackTest::LoopedWav(kInnerHead, kInnerLoop, kInnerTail, {9600});
    SoundBackendSound* sound = silent.CreateSoundFromMemory(wav.data(), wav.size(), "inner.wav", eSoundOpen_Loop);
    ASSERT_NE(sound, nullptr);
    const uint32_t id = silent.PlaySound(sound, nullptr, false);
    for (int i = 0; i < 7; ++i)
        silent.AdvanceClock(0.05);  // 16,800 frames: the head, one loop and 2,400 into the next
    ASSERT_NE(silent.FindChannel(id), nullptr);
    // 16,800 - 4,800 - 9,600 leaves 2,400 frames into the second pass, which is position 4,800 +
    // 2,400 = 7,200.
    EXPECT_NEAR(static_cast<double>(silent.FindChannel(id)->GetPositionFrames()), 7200.0, 2.0);
    silent.FindChannel(id)->LeaveLoopAtNextSyncPoint(kInnerHead + kInnerLoop);
    // This step covers 2,400 frames, from 7,200 to the cue point at 9,600, so the position lands
    // on the tail's first frame.
    silent.AdvanceClock(0.05);  // passes the cue point at 9,600 and jumps to the tail
    ASSERT_NE(silent.FindChannel(id), nullptr);
    EXPECT_EQ(silent.FindChannel(id)->GetPositionFrames(), kInnerHead + kInnerLoop);
    // The tail's 9,600 frames take four steps of 2,400; the fifth goes past the end, and the
    // channel is gone.
    for (int i = 0; i < 5; ++i)
        silent.AdvanceClock(0.05);
    EXPECT_EQ(silent.FindChannel(id), nullptr);
}

TEST_F(LoopbackRender, SuspendedMixerRendersNothing) {
    SoundBackendSound* sound = ToneSound(440.0f, 1.0, eSoundOpen_Loop);
    mpSystem->PlaySound(sound, nullptr, false);
    mpSystem->SuspendMixer();
    mpSystem->AdvanceClock(0.1);
    // While suspended the clock adds no frames at all, so the capture is empty and not filled with
    // zeros.
    EXPECT_TRUE(mpSystem->GetCapture().empty());
    mpSystem->ResumeMixer();
    EXPECT_GT(RenderLevel(0.1), 0.2);
}

// Checks the formulas without a device. The two filter gains are 1/√2, about -3 dB, at 5,000 and
// 250, and a low-pass argument of 0 leaves the gain at 1.
TEST(SoundBackendFilterMath, CutoffsAndRolloff) {
    EXPECT_FLOAT_EQ(SoundBackendFilter::LowPassGain(0.0f), 1.0f);
    EXPECT_NEAR(SoundBackendFilter::LowPassGain(5000.0f), 0.70710678f, 1e-6);
    EXPECT_NEAR(SoundBackendFilter::HighPassGain(250.0f), 0.70710678f, 1e-6);
    // Closer than the minimum distance the gain stays at 1 and does not rise. At 6 it is ((11 - 6)
    // / 10) squared = 0.25, and at the maximum it is 0.
    EXPECT_FLOAT_EQ(SoundBackendFilter::LinearSquareRolloff(0.5f, 1.0f, 11.0f), 1.0f);
    EXPECT_FLOAT_EQ(SoundBackendFilter::LinearSquareRolloff(6.0f, 1.0f, 11.0f), 0.25f);
    EXPECT_FLOAT_EQ(SoundBackendFilter::LinearSquareRolloff(11.0f, 1.0f, 11.0f), 0.0f);
    // -2,000 millibels are -20 dB, a gain of 0.1. +2,000 would be a gain of 10, which the second
    // argument limits to 3.16.
    EXPECT_NEAR(SoundBackendFilter::MillibelsToGain(-2000.0f, 1.0f), 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(SoundBackendFilter::MillibelsToGain(2000.0f, 3.16f), 3.16f);
}

}  // namespace
