// The audio thread's channel registry and its pass: channels made for play requests, notices
// by main-thread id, the pending map, events rendered through the loopback device (onset and
// fades), the engine's bus snapshots and the placement of 3D sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "SoundBankSource.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/audio/AudioThread.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/SoundMessages.h"

namespace {

using SoundSystemInternal::AudioThread;
using SoundSystemInternal::ChannelRequest;
using Channel = AudioThread::Channel;

double& RegistryTestNow() {
    static double now = 0.0;
    return now;
}

constexpr const char* kRegistryBank = R"(sound beep = tone 1000 0.25
sound hum = tone 1000 1.0
event {00000001-0000-0000-0000-000000000001} event:/Beep
    sound beep
event {00000001-0000-0000-0000-000000000002} event:/Hum
    sound hum
    loop
)";
const Symbol kBeep("{00000001-0000-0000-0000-000000000001}");
const Symbol kHum("{00000001-0000-0000-0000-000000000002}");

class ChannelRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpSystem = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        SoundBankData data;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(SoundBankSource::Parse(kRegistryBank, "", &data, &error)) << error;
        ASSERT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
        ASSERT_EQ(SoundBackendBank::LoadFromMemory(*mpSystem, "Registry.bank", bytes.data(), bytes.size(), &mpBank),
                  eSoundBackend_Ok);
        mContext.mpStudioSystem = mpSystem.get();
        mContext.mpLowLevelSystem = mpSystem.get();
        mContext.RebuildNameDirectory();
        RegistryTestNow() = 50.0;
        mContext.mpChannelClock = [] { return RegistryTestNow(); };
        mContext.mpQueueM = &mQueueM;
        mHandlers.mpOwner = &mStopped;
        mHandlers.Add(SoundSystemInternal::SoundMessage::kChannelStopped, [](void* owner, const uint8_t* payload) {
            int32_t id = 0;
            std::memcpy(&id, payload, 4);
            static_cast<std::vector<int32_t>*>(owner)->push_back(id);
        });
    }
    void TearDown() override {
        mContext.mChannelLookup.clear();
        mContext.mChannels.clear();
        mContext.mPendingChannels.clear();
        mContext.RemoveAllBuses();
        mContext.mpStudioSystem = nullptr;
        mContext.mpLowLevelSystem = nullptr;
    }
    // One pass of `seconds`: the back end renders it, then the channels are ticked.
    void Pass(double seconds) {
        RegistryTestNow() += seconds;
        mpSystem->AdvanceClock(seconds);
        mContext.TickChannels();
        mQueueM.Dispatch(mHandlers);
    }
    static ChannelRequest Request(int32_t mainId) {
        ChannelRequest request;
        request.mMainId = mainId;
        return request;
    }

    std::unique_ptr<SoundBackendSystem> mpSystem;
    SoundBackendBank* mpBank = nullptr;
    AudioThread::Context mContext;
    SoundSystemInternal::MessageQueue mQueueM{4096, false};
    SoundSystemInternal::MessageHandlerMap mHandlers;
    std::vector<int32_t> mStopped;
};

TEST_F(ChannelRegistryTest, AnEventPlaysFromItsOnsetAndIsReportedWhenItEnds) {
    mpSystem->AdvanceClock(0.1);
    const int32_t id = mContext.PlayEvent(Request(5), kBeep, 0);
    ASSERT_NE(mContext.FindChannelByMainId(5), nullptr);
    EXPECT_EQ(mContext.FindChannelByAudioNumber(id), mContext.FindChannelByMainId(5));
    const size_t startFrame = mpSystem->GetCapture().size() / 2;
    mContext.TickChannels();
    EXPECT_EQ(mContext.FindChannelByMainId(5)->GetState(), Channel::ePlaying);
    for (int i = 0; i < 20; ++i)
        Pass(0.02);
    const size_t onset = LoopbackTest::Onset(mpSystem->GetCapture());
    ASSERT_NE(onset, SIZE_MAX);
    EXPECT_GE(onset, startFrame);
    EXPECT_LT(onset, startFrame + 1024);
    EXPECT_EQ(mStopped, std::vector<int32_t>{5});
    EXPECT_TRUE(mContext.mChannels.empty());
    EXPECT_EQ(mContext.FindChannelByMainId(5), nullptr);
    EXPECT_TRUE(mContext.mChannelLookup.empty());
}

TEST_F(ChannelRegistryTest, UnreportedUnknownAndPendingChannels) {
    // Main id -1: plays, cannot be addressed, is never reported.
    mContext.PlayEvent(Request(-1), kBeep, 0);
    EXPECT_TRUE(mContext.mChannelLookup.empty());
    Pass(0.02);
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.05), 0.05);
    for (int i = 0; i < 20; ++i)
        Pass(0.02);
    EXPECT_TRUE(mStopped.empty());
    EXPECT_TRUE(mContext.mChannels.empty());
    // An unknown kind takes an id and makes nothing.
    const int32_t before = mContext.mNextChannelId;
    mContext.PlayEvent(Request(8), kBeep, 7);
    EXPECT_EQ(mContext.mNextChannelId, before + 1);
    EXPECT_EQ(mContext.FindChannelByMainId(8), nullptr);
    // An event no bank has fails and is reported stopped.
    mContext.PlayEvent(Request(9), Symbol("{00000009-0000-0000-0000-000000000009}"), 0);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{9});
    // Made while the map is walked: pending until the walk ends.
    mContext.mbWalkingChannels = true;
    const int32_t pending = mContext.PlayEvent(Request(10), kHum, 0);
    mContext.mbWalkingChannels = false;
    EXPECT_EQ(mContext.mPendingChannels.size(), 1u);
    EXPECT_NE(mContext.FindChannelByAudioNumber(pending), nullptr);
    mContext.TickChannels();
    EXPECT_TRUE(mContext.mPendingChannels.empty());
    EXPECT_EQ(mContext.FindChannelByMainId(10)->GetState(), Channel::eCreated);  // not ticked in that pass
}

TEST_F(ChannelRegistryTest, AFadeEndsAtItsLevel) {
    mContext.PlayEvent(Request(3), kHum, 0);
    for (int i = 0; i < 5; ++i)
        Pass(0.02);
    const double full = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    Channel* channel = mContext.FindChannelByMainId(3);
    ASSERT_NE(channel, nullptr);
    channel->SetFade(-1, -12.0f, 0.2f);
    for (int i = 0; i < 15; ++i)
        Pass(0.02);
    const double faded = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    EXPECT_NEAR(faded / full, std::pow(10.0, -12.0 / 20.0), 0.01);
    channel->RequestStop();
    channel->Stop(true);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{3});
}

TEST_F(ChannelRegistryTest, AChannelWhoseBankIsUnloadedEnds) {
    mContext.PlayEvent(Request(4), kHum, 0);
    Pass(0.02);
    ASSERT_EQ(mContext.FindChannelByMainId(4)->GetState(), Channel::ePlaying);
    // The bank takes the channel's instance with it; the channel sees it gone and ends.
    mpSystem->UnloadBank(mpBank);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{4});
    EXPECT_LT(LoopbackTest::RenderedLevel(*mpSystem, 0.05), 1e-4);
}

TEST_F(ChannelRegistryTest, BusSnapshotsLetTheLowerProductWinAndRampBack) {
    mContext.BuildLowLevelBuses();
    SoundBusSnapshot::Snapshot duck;
    duck.mBusVolumes[Symbol("music")] = -10.0f;
    duck.mBusVolumes[Symbol("no such bus")] = -10.0f;
    duck.mfFadeTime = 1.0f;
    SoundBusSnapshot::Snapshot deep;
    deep.mBusVolumes[Symbol("music")] = -20.0f;
    deep.mfFadeTime = 0.5f;
    EXPECT_EQ(mContext.AddBusSnapshot(nullptr, 1.0f), -1);
    const int32_t first = mContext.AddBusSnapshot(&duck, 1.0f);
    const int32_t second = mContext.AddBusSnapshot(&deep, 0.75f);
    AudioThread::BusLevelRamp& bus = mContext.FindBus(Symbol("music"))->mSnapshotLevel;
    mContext.EvaluateBusSnapshots();
    EXPECT_EQ(bus.mOwner, second);  // -15 below -10
    EXPECT_EQ(bus.mTarget, -15.0f);
    EXPECT_EQ(bus.mRampTime, 0.5f);  // the new winner's fade time
    EXPECT_EQ(mContext.FindBus(Symbol("sfx"))->mSnapshotLevel.mOwner, -1);
    // A new intensity on the owner leaves the ramp alone.
    mContext.SetBusSnapshotIntensity(second, 0.9f);
    mContext.EvaluateBusSnapshots();
    EXPECT_EQ(bus.mTarget, -15.0f);
    bus.Advance(0.25f);
    EXPECT_FLOAT_EQ(bus.mLevel, -7.5f);
    // Removed: the other entry takes the bus with the removed one's fade time.
    mContext.RemoveBusSnapshot(second);
    mContext.EvaluateBusSnapshots();
    EXPECT_EQ(bus.mOwner, first);
    EXPECT_EQ(bus.mTarget, -10.0f);
    EXPECT_EQ(bus.mRampTime, 0.5f);
    EXPECT_EQ(mContext.mBusSnapshots.count(second), 0u);
    // The only entry removed: back to 0 over its fade time, without owner.
    mContext.RemoveBusSnapshot(first);
    mContext.EvaluateBusSnapshots();
    EXPECT_EQ(bus.mOwner, -1);
    EXPECT_EQ(bus.mTarget, 0.0f);
    EXPECT_EQ(bus.mRampTime, 1.0f);
    EXPECT_TRUE(mContext.mBusSnapshots.empty());
}

// The snapshot level is heard: a tone on the music bus ducks to -6 dB over the entry's fade
// time and comes back over it once the entry is removed; buses made again (as after a
// temporary shutdown) take the snapshot still in effect at once; with the Studio banks in use
// the engine's snapshots are not stepped. (A pass renders with the levels of the pass before.)
TEST_F(ChannelRegistryTest, ABusSnapshotDucksWhatItsBusPlays) {
    mContext.BuildLowLevelBuses();
    const std::vector<float> tone = LoopbackTest::Tone(1000.0f, 0.5);
    SoundBackendSound* sound = mpSystem->CreateSoundFromPcm(tone.data(), tone.size(), 1, LoopbackTest::kRate,
                                                            eSoundOpen_Loop);
    ASSERT_NE(sound, nullptr);
    auto level = [&](double seconds) {
        mpSystem->ClearCapture();
        Pass(seconds);
        const size_t frames = mpSystem->GetCapture().size() / 2;
        return LoopbackTest::Rms(mpSystem->GetCapture(), frames / 2, frames / 2);
    };
    auto play = [&] {
        return mpSystem->PlaySound(sound, mContext.FindBus(Symbol("music"))->GetChannelGroup(), false, nullptr);
    };
    auto music = [&] { return mContext.FindBus(Symbol("music")); };
    const double minus3dB = std::pow(10.0, -3.0 / 20.0);
    const double minus6dB = std::pow(10.0, -6.0 / 20.0);
    uint32_t channel = play();
    const double full = level(0.1);
    ASSERT_GT(full, 0.1);

    SoundBusSnapshot::Snapshot duck;
    duck.mBusVolumes[Symbol("music")] = -6.0f;
    duck.mfFadeTime = 0.5f;
    const int32_t entry = mContext.AddBusSnapshot(&duck, 1.0f);
    Pass(0.0);
    Pass(0.25);
    EXPECT_NEAR(music()->mSnapshotLevel.mLevel, -3.0f, 1e-4);
    EXPECT_NEAR(level(0.1) / full, minus3dB, 0.02);
    Pass(0.5);
    EXPECT_NEAR(level(0.1) / full, minus6dB, 0.02);
    EXPECT_EQ(music()->GetVolumeFactor(), 1.0f);  // the snapshot is not part of the factor
    // A new intensity on the entry that owns the bus leaves its level as it is.
    mContext.SetBusSnapshotIntensity(entry, 0.5f);
    EXPECT_NEAR(level(0.1) / full, minus6dB, 0.02);

    // Made again, the bus takes -6 dB x 0.5 in the pass that evaluates it, after the buses
    // applied their levels: it is heard from the next pass on.
    mpSystem->FindChannel(channel)->Stop();
    mContext.RemoveAllBuses();
    mContext.BuildLowLevelBuses();
    channel = play();
    Pass(0.0);
    EXPECT_EQ(music()->mSnapshotLevel.mOwner, entry);
    EXPECT_NEAR(level(0.05) / full, 1.0, 0.02);  // the next pass still sounds at full level
    EXPECT_NEAR(level(0.1) / full, minus3dB, 0.02);

    // Removed: back to 0 dB over the entry's fade time.
    mContext.RemoveBusSnapshot(entry);
    Pass(0.0);
    EXPECT_EQ(music()->mSnapshotLevel.mOwner, -1);
    Pass(0.25);
    EXPECT_NEAR(music()->mSnapshotLevel.mLevel, -1.5f, 1e-4);
    Pass(0.5);
    EXPECT_NEAR(level(0.1) / full, 1.0, 0.02);

    mContext.mbStudioBanksLoaded = true;
    mContext.AddBusSnapshot(&duck, 1.0f);
    Pass(1.0);
    EXPECT_NEAR(level(0.1) / full, 1.0, 0.02);
    mContext.mbStudioBanksLoaded = false;
    mpSystem->FindChannel(channel)->Stop();
}

TEST_F(ChannelRegistryTest, PlaceSoundKeepsTheBearingAndTakesTheReferenceDistance) {
    mContext.mListenerPosition = Vector3(0.0f, 0.0f, 0.0f);
    mContext.mListenerReferencePoint = Vector3(10.0f, 0.0f, 0.0f);
    const Vector3 sound(0.0f, 0.0f, 4.0f);
    const struct {
        bool mbUse;
        bool mbIgnore;
        Vector3 mExpected;
    } cases[] = {{false, false, sound},
                 {true, true, sound},
                 {true, false, Vector3(0.0f, 0.0f, std::sqrt(116.0f))}};
    for (const auto& c : cases) {
        mContext.mbListenerUseReferencePoint = c.mbUse;
        const Vector3 placed = mContext.PlaceSound(sound, c.mbIgnore);
        EXPECT_NEAR(placed.x, c.mExpected.x, 1e-4);
        EXPECT_NEAR(placed.y, c.mExpected.y, 1e-4);
        EXPECT_NEAR(placed.z, c.mExpected.z, 1e-4);
    }
    // A reference point at the listener leaves positions as they are.
    mContext.mbListenerUseReferencePoint = true;
    mContext.mListenerReferencePoint = mContext.mListenerPosition;
    EXPECT_NEAR(mContext.PlaceSound(sound, false).z, 4.0f, 1e-5);
}

}  // namespace
