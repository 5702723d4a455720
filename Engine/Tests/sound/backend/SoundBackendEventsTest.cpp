// Events, snapshots and buses of the back end, rendered through the loopback device: starts,
// soft and immediate stops, sustain and cue, markers, parameters, snapshot intensity, bus
// faders, and paths by GUID.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendBus.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/backend/LoopbackTestSupport.h"

namespace {

using LoopbackTest::kRate;
using LoopbackTest::Rms;

// Sixteen consecutive bytes counting up from the seed, wrapping past 255. Seeds that differ give a
// different first byte, so an event keeps its own GUID as long as its seed is not reused within a
// test.
SoundBackendGuid GuidOf(uint8_t seed) {
    SoundBackendGuid guid;
    for (int i = 0; i < 16; ++i)
        guid.mBytes[i] = static_cast<uint8_t>(seed + i);
    return guid;
}

// Turns callbacks into strings in arrival order, so a test can compare the whole sequence at once.
// The log is passed as the user pointer and has to outlive the instance that reports to it.
struct EventLog {
    std::vector<std::string> mEntries;
    static void Callback(uint32_t type, const char* marker, void* user) {
        // Any type other than started or stopped is written as a marker; the marker's name is then
        // appended, giving for example "marker impact".
        std::string entry = type == eSoundEvent_Started ? "started" : (type == eSoundEvent_Stopped ? "stopped" : "marker ");
        if (marker != nullptr)
            entry += marker;
        static_cast<EventLog*>(user)->mEntries.push_back(entry);
    }
};

// Builds a fresh system on the loopback device for each test. Time passes in it when a test
// advances the manual clock, so the windows measured below fall on known frames.
class SoundBackendEvents : public ::testing::Test {
protected:
    void SetUp() override {
        mpSystem = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        // A fatal failure here keeps the test body from running, so the tests can use the system
        // without checking it again.
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        mpBank = mpSystem->CreateBank("Test.bank");
        // 0.2 s at 48 kHz is 9600 frames and holds 88 whole cycles of 440 Hz, so a looped tone
        // joins up without a jump. The tests below pick their times around this 200 ms length.
        const std::vector<float> tone = LoopbackTest::Tone(440.0f, 0.2);
        mpTone = mpSystem->CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, 0);
    }
    // Measuring also plays: the clock moves on by the given time and the level comes from the
    // second half of it. Level(0.1) thus covers roughly 50 to 100 ms after the call and skips the
    // changes at its start.
    double Level(double seconds) { return LoopbackTest::RenderedLevel(*mpSystem, seconds); }
    std::unique_ptr<SoundBackendSystem> mpSystem;
    SoundBackendBank* mpBank = nullptr;
    SoundBackendSound* mpTone = nullptr;
};

TEST_F(SoundBackendEvents, OneShotPlaysReportsAndEnds) {
    SoundBackendEventDescription* shot = mpBank->AddEvent("event:/Doors/Slam", GuidOf(1));
    shot->mpSound = mpTone;
    shot->mUserProperties["IgnorePlayerOrigin"] = 1.0f;
    // At 50 ms the marker falls inside the first 0.1 s rendered, between the start and the end of
    // the tone.
    shot->mMarkers.push_back({"impact", 50});
    EXPECT_TRUE(shot->IsOneShot());
    EXPECT_FALSE(shot->Is3D());
    EXPECT_EQ(shot->GetLengthMs(), 200u);
    float property = 0.0f;
    EXPECT_TRUE(shot->GetUserProperty("IgnorePlayerOrigin", &property));
    EXPECT_EQ(property, 1.0f);
    EXPECT_FALSE(shot->GetUserProperty("Missing", &property));

    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(mpSystem->FindEvent("event:/Doors/Slam"));
    ASSERT_NE(instance, nullptr);
    EventLog log;
    instance->SetCallback(&EventLog::Callback, eSoundEvent_Started | eSoundEvent_Marker | eSoundEvent_Stopped, &log);
    EXPECT_EQ(instance->GetState(), SoundEventState::eReady);
    ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
    EXPECT_GT(Level(0.1), 0.15);
    EXPECT_EQ(instance->GetState(), SoundEventState::ePlaying);
    EXPECT_NEAR(instance->GetTimelinePositionMs(), 100.0, 2.0);
    // This run goes from 0.1 s to 0.4 s and its measured half begins at 0.25 s, past the tone's
    // end at 0.2 s.
    EXPECT_LT(Level(0.3), 1e-5);
    EXPECT_EQ(instance->GetState(), SoundEventState::eStopped);
    // Comparing the whole list checks the order and also that no callback came twice.
    EXPECT_EQ(log.mEntries, (std::vector<std::string>{"started", "marker impact", "stopped"}));
    // The instance holds a pointer to the local log, while the system lives until the fixture is
    // torn down, so the instance is released first.
    mpSystem->ReleaseEventInstance(instance);
}

TEST_F(SoundBackendEvents, CallbacksMayStartOtherEvents) {
    SoundBackendEventDescription* first = mpBank->AddEvent("event:/Chain/First", GuidOf(10));
    first->mpSound = mpTone;
    first->mMarkers.push_back({"next", 20});
    SoundBackendEventDescription* second = mpBank->AddEvent("event:/Chain/Second", GuidOf(11));
    second->mpSound = mpTone;
    // The user pointer leads the static callback back to the second event's instance and to the
    // count of starts that succeeded.
    struct Chain {
        SoundBackendEventInstance* mpNext;
        int mStarts = 0;
        static void Callback(uint32_t, const char*, void* user) {
            Chain* self = static_cast<Chain*>(user);
            // Many channels start from inside the back end's walk over its channels.
            for (int i = 0; i < 40; ++i)
                self->mStarts += self->mpNext->Start() == eSoundBackend_Ok ? 1 : 0;
        }
    } chain{mpSystem->CreateEventInstance(second)};
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(first);
    instance->SetCallback(&Chain::Callback, eSoundEvent_Marker, &chain);
    instance->Start();
    // 0.1 s passes the marker at 20 ms but ends before the second event's 200 ms tone can, so that
    // event must still be playing below.
    mpSystem->AdvanceClock(0.1);
    // Exactly 40 also shows that the marker fired once; a second firing would give 80.
    EXPECT_EQ(chain.mStarts, 40);
    EXPECT_EQ(chain.mpNext->GetState(), SoundEventState::ePlaying);
}

// A soft stop fades out over 0.1 s, unless the event's bank says it stops at once.
TEST_F(SoundBackendEvents, SoftStopFadesAndImmediateStopCuts) {
    SoundBackendEventDescription* hum = mpBank->AddEvent("event:/Ambience/Hum", GuidOf(2));
    hum->mpSound = mpTone;
    // Each case runs for 0.3 s, longer than the 0.2 s tone. Without the loop the tone would run
    // out by itself and the late silence would prove nothing about the stop.
    hum->mbLooping = true;
    // The fade needs both flags clear; either one set is enough to cut the sound.
    const struct {
        bool mbImmediate;       // the stop's own flag
        bool mbStopImmediate;   // the event's stop behaviour
        bool mbFades;
    } cases[] = {{true, false, false}, {false, false, true}, {false, true, false}, {true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop " << c.mbImmediate << ", event " << c.mbStopImmediate);
        hum->mbStopImmediate = c.mbStopImmediate;
        SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(hum);
        instance->Start();
        const double playing = Level(0.1);
        instance->Stop(c.mbImmediate);
        // Checked before the clock moves, so the state has to change within the call to Stop
        // itself.
        EXPECT_EQ(instance->GetState(), c.mbFades ? SoundEventState::eStopping : SoundEventState::eStopped);
        // Clearing here makes frame 0 of the capture the first frame after the stop, which the two
        // windows below count from.
        mpSystem->ClearCapture();
        mpSystem->AdvanceClock(0.2);
        const double first = Rms(mpSystem->GetCapture(), 0, 1200);   // 25 ms after the stop
        const double later = Rms(mpSystem->GetCapture(), 7200, 2400);  // 150 ms to 200 ms
        if (c.mbFades) {
            EXPECT_GT(first, playing * 0.3);
            EXPECT_LT(first, playing * 1.05);
        } else {
            EXPECT_LT(first, playing * 0.1);
        }
        EXPECT_LT(later, 1e-5);
        EXPECT_EQ(instance->GetState(), SoundEventState::eStopped);
        mpSystem->ReleaseEventInstance(instance);
    }
}

// A 3D event is placed in space with its own roll-off range even though its sound was opened
// flat; a range that is not finite leaves the one before it.
TEST_F(SoundBackendEvents, ThreeDEventsRollOffOverTheirOwnRange) {
    SoundBackendEventDescription* flat = mpBank->AddEvent("event:/Flat", GuidOf(20));
    flat->mpSound = mpTone;
    flat->mbLooping = true;
    SoundBackendEventDescription* placed = mpBank->AddEvent("event:/Placed", GuidOf(21));
    placed->mpSound = mpTone;
    placed->mbLooping = true;
    placed->mb3D = true;
    placed->mMinDistance = 2.0f;
    placed->mMaxDistance = 10.0f;
    SoundBackendEventInstance* reference = mpSystem->CreateEventInstance(flat);
    ASSERT_EQ(reference->Start(), eSoundBackend_Ok);
    const double full = Level(0.1);
    // The level is the divisor of the ratios below, so a silent reference must end the test here.
    ASSERT_GT(full, 0.1);
    reference->Stop(true);
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(placed);
    ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
    // With a range of 2 to 10, a distance of 4 gives (1 - 2/8)^2 = 0.5625 and 6 gives (1 - 4/8)^2
    // = 0.25. Nearer than the minimum stays at 1, beyond the maximum at 0.
    const struct {
        float mDistance;
        double mRatio;  // (1 - (d - min) / (max - min))^2 inside the range
    } cases[] = {{1.0f, 1.0}, {4.0f, 0.5625}, {6.0f, 0.25}, {12.0f, 0.0}};
    for (const auto& c : cases) {
        instance->Set3DPosition({0.0f, 0.0f, -c.mDistance});  // ahead of the listener
        EXPECT_NEAR(Level(0.1) / full, c.mRatio, 0.03) << c.mDistance;
    }
    // The flat event at 12 m is still heard whole.
    reference->Set3DPosition({0.0f, 0.0f, -12.0f});
    ASSERT_EQ(reference->Start(), eSoundBackend_Ok);
    // The placed event is stopped before the measurement, so the level is that of the flat event
    // alone.
    instance->Stop(true);
    EXPECT_NEAR(Level(0.1) / full, 1.0, 0.03);
    reference->Stop(true);

    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // The expected values assume that each row begins from the event's own 2 to 10, which is why
    // the loop starts the instance again. A negative minimum becomes 0, and a maximum below the
    // minimum is raised to it, so 8 and 4 give 8 and 8.
    const struct {
        float mMin;
        float mMax;
        float mExpectedMin;
        float mExpectedMax;
    } ranges[] = {{nan, 30.0f, 2.0f, 30.0f}, {3.0f, inf, 3.0f, 10.0f}, {nan, nan, 2.0f, 10.0f},
                  {-1.0f, 5.0f, 0.0f, 5.0f}, {8.0f, 4.0f, 8.0f, 8.0f}};
    for (const auto& r : ranges) {
        ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
        SoundBackendChannel* channel = mpSystem->FindChannel(instance->GetChannelId());
        ASSERT_NE(channel, nullptr);
        EXPECT_TRUE(channel->Is3D());
        channel->Set3DMinMaxDistance(r.mMin, r.mMax);
        EXPECT_EQ(channel->GetMinDistance(), r.mExpectedMin) << r.mMin << " " << r.mMax;
        EXPECT_EQ(channel->GetMaxDistance(), r.mExpectedMax) << r.mMin << " " << r.mMax;
    }
}

// An event whose bank states a length shorter than its sound ends there, with its stop
// reported; a longer or no stated length lets the sound play out.
TEST_F(SoundBackendEvents, AnEventEndsAtItsStatedLength) {
    SoundBackendEventDescription* shot = mpBank->AddEvent("event:/Short", GuidOf(30));
    shot->mpSound = mpTone;  // 0.2 s
    // 100 ms cuts the tone in half, 0 means no stated length, and 500 ms is longer than the tone,
    // which then ends at its own 0.2 s.
    const struct {
        uint32_t mLengthMs;
        double mHeardUntil;  // seconds
    } cases[] = {{100, 0.1}, {0, 0.2}, {500, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mLengthMs);
        shot->mLengthMs = c.mLengthMs;
        SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(shot);
        EventLog log;
        instance->SetCallback(&EventLog::Callback, eSoundEvent_Stopped, &log);
        mpSystem->ClearCapture();
        ASSERT_EQ(instance->Start(), eSoundBackend_Ok);
        mpSystem->AdvanceClock(0.35);
        const size_t heard = static_cast<size_t>(c.mHeardUntil * kRate);
        const size_t block = 1024;  // the end is found within one render block
        EXPECT_GT(Rms(mpSystem->GetCapture(), heard - 2400, 2400), 0.1);
        // For the 100 ms case the window is frames 6304 to 8704, before the tone's natural end at
        // 9600, so silence there can come only from the stated length. The window must stay inside
        // the 0.35 s rendered, because Rms answers 0 for frames past the capture.
        EXPECT_LT(Rms(mpSystem->GetCapture(), heard + block + 480, 2400), 1e-5);
        EXPECT_EQ(instance->GetState(), SoundEventState::eStopped);
        EXPECT_EQ(log.mEntries, std::vector<std::string>{"stopped"});
        mpSystem->ReleaseEventInstance(instance);
    }
}

TEST_F(SoundBackendEvents, SustainedEventHoldsUntilCued) {
    SoundBackendEventDescription* held = mpBank->AddEvent("event:/Music/Held", GuidOf(3));
    held->mpSound = mpTone;
    // The hold point lies inside the 200 ms tone, and having one means the event no longer counts
    // as a one-shot.
    held->mSustainMs = 150;
    EXPECT_FALSE(held->IsOneShot());
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(held);
    instance->Start();
    // The measured half runs from 250 to 500 ms, after an unheld tone would have ended, so sound
    // here shows the hold.
    EXPECT_GT(Level(0.5), 0.15);
    EXPECT_EQ(instance->GetState(), SoundEventState::ePlaying);
    instance->Cue();
    // What remains of the tone after the cue is at most 200 ms, so it has run out before the
    // measured half begins.
    EXPECT_LT(Level(0.4), 1e-5);
    EXPECT_EQ(instance->GetState(), SoundEventState::eStopped);
}

TEST_F(SoundBackendEvents, ParametersKeepToTheirRanges) {
    SoundBackendEventDescription* engine = mpBank->AddEvent("event:/Car/Engine", GuidOf(4));
    engine->mpSound = mpTone;
    engine->AddParameter("RPM", 0, 0.0f, 8000.0f, 800.0f);
    engine->AddParameter("Stop Trigger", 0, 0.0f, 1.0f, 0.0f);
    engine->AddParameter("Distance", 1, 0.0f, 100.0f, 0.0f);
    ASSERT_NE(engine->FindParameter("RPM"), nullptr);
    EXPECT_STREQ(engine->FindParameter("RPM")->mDescription.mpName, "RPM");
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(engine);
    float value = 0.0f;
    ASSERT_EQ(instance->GetParameterValue("RPM", &value), eSoundBackend_Ok);
    EXPECT_EQ(value, 800.0f);
    // Values outside 0 to 8000 are not errors: the set still answers Ok and the nearest bound is
    // stored. An unknown name is what gives an error, as checked after the loop.
    const struct {
        float mSet;
        float mGet;
    } cases[] = {{3000.0f, 3000.0f}, {-5.0f, 0.0f}, {9000.0f, 8000.0f}};
    for (const auto& c : cases) {
        ASSERT_EQ(instance->SetParameterValue("RPM", c.mSet), eSoundBackend_Ok);
        instance->GetParameterValue("RPM", &value);
        EXPECT_EQ(value, c.mGet);
    }
    EXPECT_EQ(instance->SetParameterValue("Gear", 2.0f), eSoundBackend_Error);
    EXPECT_EQ(instance->GetParameterValue("Gear", &value), eSoundBackend_Error);
}

TEST_F(SoundBackendEvents, SnapshotIntensityPullsItsBuses) {
    SoundBackendBus* music = mpSystem->GetBus("bus:/Music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(mpSystem->GetBus("bus:/Music/"), music);
    EXPECT_EQ(mpSystem->GetBus("event:/Nope"), nullptr);
    const std::vector<float> tone = LoopbackTest::Tone(440.0f, 1.0);
    SoundBackendEventDescription* theme = mpBank->AddEvent("event:/Music/Theme", GuidOf(5));
    theme->mpSound = mpSystem->CreateSoundFromPcm(tone.data(), tone.size(), 1, kRate, 0);
    theme->mbLooping = true;
    theme->mpBus = music;
    SoundBackendEventDescription* duck = mpBank->AddEvent("snapshot:/Duck", GuidOf(6));
    // The test does not set this flag; it follows from adding the event under a "snapshot:/" path.
    ASSERT_TRUE(duck->mbSnapshot);
    duck->mSnapshotTargets.push_back({music, 0.25f});
    SoundBackendEventInstance* playing = mpSystem->CreateEventInstance(theme);
    playing->Start();
    const double full = Level(0.1);
    SoundBackendEventInstance* snapshot = mpSystem->CreateEventInstance(duck);
    snapshot->Start();
    EXPECT_NEAR(Level(0.1) / full, 0.25, 0.02);
    snapshot->SetIntensity(0.5f);
    // Intensity blends between no change and the target of 0.25: 1 - 0.5 * (1 - 0.25) = 0.625.
    // With the fader at 0.5 the next level is half of that, 0.3125.
    EXPECT_NEAR(Level(0.1) / full, 0.625, 0.03);
    // The bus's own fader multiplies in; mute silences; a stopped snapshot lets go.
    music->SetFaderLevel(0.5f);
    EXPECT_NEAR(Level(0.1) / full, 0.3125, 0.03);
    snapshot->Stop(true);
    EXPECT_NEAR(Level(0.1) / full, 0.5, 0.03);
    music->SetMute(true);
    EXPECT_LT(Level(0.1), 1e-5);
    music->SetMute(false);
    music->SetPaused(true);
    // Mute is lifted and pause set with no time rendered between, so the silence below comes from
    // the pause. The unchanged position shows that a pause also holds the timeline.
    const uint32_t at = playing->GetTimelinePositionMs();
    EXPECT_LT(Level(0.1), 1e-5);
    EXPECT_EQ(playing->GetTimelinePositionMs(), at);
}

TEST_F(SoundBackendEvents, PathsAreFoundByGuidWhileTheirBankIsLoaded) {
    mpBank->AddEvent("event:/UI/Click", GuidOf(7));
    std::string path;
    EXPECT_TRUE(mpSystem->LookupPath(GuidOf(7), &path));
    EXPECT_EQ(path, "event:/UI/Click");
    EXPECT_FALSE(mpSystem->LookupPath(GuidOf(8), &path));
    // The string still held the Click path from the lookup before, so a failed lookup has to clear
    // it.
    EXPECT_TRUE(path.empty());
    SoundBackendEventDescription* click = mpBank->AddEvent("event:/UI/Beep", GuidOf(9));
    click->mpSound = mpTone;
    SoundBackendEventInstance* instance = mpSystem->CreateEventInstance(click);
    // The clock does not move after this start, so the tone cannot have ended by itself; the count
    // of zero channels at the end is due to the unloading.
    instance->Start();
    // Unloading the bank releases its instances and forgets its paths.
    mpSystem->UnloadBank(mpBank);
    mpBank = nullptr;
    EXPECT_FALSE(mpSystem->LookupPath(GuidOf(7), &path));
    EXPECT_EQ(mpSystem->FindEvent("event:/UI/Beep"), nullptr);
    EXPECT_EQ(mpSystem->GetChannelsPlaying(), 0);
}

}  // namespace
