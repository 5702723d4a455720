// The channel messages of the audio thread with payloads written byte by byte: play requests of
// events, snapshots, low-level sounds and streams, stopping with a minimum remaining time,
// event parameters, timeline queries and the system pause, rendered through the loopback
// device.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "SoundBankSource.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"
#include "sound/SoundFile.h"
#include "sound/audio/AmbienceChannel.h"
#include "sound/banks/SoundBankWaveMapEntry.h"
#include "sound/audio/AudioThread.h"
#include "sound/audio/EventSnapshotChannel.h"
#include "sound/audio/LowLevelChannel.h"
#include "sound/audio/SoundCache.h"
#include "sound/audio/StreamChannel.h"
#include "sound/audio/AudioMessageTestSupport.h"
#include "sound/backend/LoopbackTestSupport.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"

namespace {

using SoundSystemInternal::AmbienceChannel;
using SoundSystemInternal::AudioThread;
using Channel = AudioThread::Channel;
namespace Msg = SoundSystemInternal::SoundMessage;

double& MessagesTestNow() {
    static double now = 0.0;
    return now;
}

constexpr const char* kMessagesBank = R"(sound beep = tone 1000 1.0
sound hum = tone 1000 1.0
bus {00000003-0000-0000-0000-000000000001} bus:/Music
event {00000003-0000-0000-0000-000000000011} event:/Beep
    sound beep
    parameter Speed 0 10 0
    property IgnorePlayerOrigin = TRUE
event {00000003-0000-0000-0000-000000000012} event:/Hum
    sound hum
    loop
    bus bus:/Music
    property IgnorePlayerOrigin = 0.0
event {00000003-0000-0000-0000-000000000013} event:/Tail
    sound beep
    parameter "Stop Trigger" 0 1 0
event {00000003-0000-0000-0000-000000000014} event:/Buoy
    sound hum
    loop
    3d
snapshot {00000003-0000-0000-0000-000000000021} snapshot:/Quiet
    level bus:/Music 0.0
)";
const Symbol kMessagesBeep("{00000003-0000-0000-0000-000000000011}");
const Symbol kMessagesHum("{00000003-0000-0000-0000-000000000012}");
const Symbol kMessagesTail("{00000003-0000-0000-0000-000000000013}");
const Symbol kMessagesBuoy("{00000003-0000-0000-0000-000000000014}");
const Symbol kMessagesQuiet("{00000003-0000-0000-0000-000000000021}");

using AudioMessageTest::Put;

// The 120-byte request block at `at`, with the defaults of a new channel.
template <size_t N>
void PutRequest(std::array<uint8_t, N>& payload, size_t at, int32_t id, bool report = false) {
    Put(payload, at + 0, id);
    Put(payload, at + 24, 1.0f);   // volume
    Put(payload, at + 28, 1.0f);   // pitch
    Put(payload, at + 32, 0.5f);   // minimum remaining
    payload[at + 39] = report ? 1 : 0;
    Put(payload, at + 96, 1.0f);   // reverb wet
    Put(payload, at + 100, -1.0f);
    Put(payload, at + 104, -1.0f);
    Put(payload, at + 108, -1.0f);
    Put(payload, at + 112, -1.0f);
}

std::array<uint8_t, 184> EventPayload(int32_t id, const Symbol& key, int32_t kind, bool report = false) {
    std::array<uint8_t, 184> payload{};
    Put(payload, 0, id);
    Put(payload, 8, key);
    PutRequest(payload, 16, id, report);
    Put(payload, 136, kind);
    return payload;
}

class ChannelMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpSystem = std::make_unique<SoundBackendSystem>(LoopbackTest::LoopbackSettings());
        ASSERT_EQ(mpSystem->Initialize(), eSoundBackend_Ok);
        ASSERT_NE(AudioMessageTest::LoadBank(*mpSystem, kMessagesBank, "Messages.bank"), nullptr);
        mContext.mpStudioSystem = mpSystem.get();
        mContext.mpLowLevelSystem = mpSystem.get();
        mContext.RebuildNameDirectory();
        MessagesTestNow() = 20.0;
        mContext.mpChannelClock = [] { return MessagesTestNow(); };
        mContext.mpQueueM = &mQueueM;
        mHandlers.mpOwner = this;
        mHandlers.Add(Msg::kChannelStopped, [](void* owner, const uint8_t* payload) {
            int32_t id = 0;
            std::memcpy(&id, payload, 4);
            static_cast<ChannelMessagesTest*>(owner)->mStopped.push_back(id);
        });
        mHandlers.Add(Msg::kChannelPlayed, [](void* owner, const uint8_t* payload) {
            int32_t id = 0;
            std::memcpy(&id, payload, 4);
            static_cast<ChannelMessagesTest*>(owner)->mPlayed.emplace_back(id, payload[4]);
        });
    }
    void TearDown() override {
        mContext.mChannelLookup.clear();
        mContext.mChannels.clear();
        mContext.mPendingChannels.clear();
        mContext.mpSoundCache->ReleaseAll();
        mContext.mpStudioSystem = nullptr;
        mContext.mpLowLevelSystem = nullptr;
        LoopbackTest::MemoryFiles::Files().clear();
    }
    // Posts one message on queue A (or B) and dispatches it with the context's map.
    template <size_t N>
    void Send(const Symbol& id, const std::array<uint8_t, N>& payload, bool immediate = false) {
        AudioMessageTest::Send(mContext, id, payload, immediate);
    }
    void SendStop(int32_t id) {
        std::array<uint8_t, 4> payload{};
        Put(payload, 0, id);
        Send(Msg::kStopChannel, payload);
    }
    void SendParameter(int32_t id, int32_t parameter, float value) {
        std::array<uint8_t, 12> payload{};
        Put(payload, 0, id);
        Put(payload, 4, parameter);
        Put(payload, 8, value);
        Send(Msg::kChangeChannelParameter, payload);
    }
    void Pass(double seconds) {
        MessagesTestNow() += seconds;
        mpSystem->AdvanceClock(seconds);
        mContext.TickChannels();
        mQueueM.Dispatch(mHandlers);
    }
    SoundBackendEventInstance* InstanceOf(int32_t id) {
        auto* channel = dynamic_cast<AudioThread::EventChannel*>(mContext.FindChannelByMainId(id));
        return channel != nullptr ? channel->GetInstance() : nullptr;
    }

    std::unique_ptr<SoundBackendSystem> mpSystem;
    AudioThread::Context mContext;
    SoundSystemInternal::MessageQueue mQueueM{4096, false};
    SoundSystemInternal::MessageHandlerMap mHandlers;
    std::vector<int32_t> mStopped;
    std::vector<std::pair<int32_t, uint8_t>> mPlayed;
};

TEST(ChannelMessagesTable, PayloadSizesAreThoseOfTheProtocol) {
    const std::pair<const char*, uint32_t> sizes[] = {
        {"PlaySoundData", 152}, {"PlaySoundEventData", 184}, {"PlayAmbience", 144}, {"PlayStream", 184},
        {"StopChannel", 4},     {"ChangeChannelParameter", 12}, {"CreateBus", 56},   {"ChannelStopped", 8},
        {"ChangeChannelEventParameter", 24}, {"PauseSystem", 1}, {"ChannelTimelinePosition", 16},
    };
    for (const auto& [name, size] : sizes) {
        const SoundSystemInternal::SoundMessageInfo* info = SoundSystemInternal::SoundMessages::Find(Symbol(name));
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->mPayloadSize, size) << name;
    }
}

TEST_F(ChannelMessagesTest, AnEventWithoutGuidFailsAndReportsZero) {
    Send(Msg::kPlaySoundEventData, EventPayload(4, Symbol("{00000003-0000-0000-0000-0000000000ff}"), 0, true));
    Send(Msg::kPlaySoundEventData, EventPayload(5, kMessagesBeep, 0, true));
    Pass(0.02);
    Pass(0.02);
    const std::vector<std::pair<int32_t, uint8_t>> played = {{4, 0}, {5, 1}};
    EXPECT_EQ(mPlayed, played);
    EXPECT_EQ(mStopped, std::vector<int32_t>{4});
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.05), 0.05);
}

TEST_F(ChannelMessagesTest, StopChannelLetsAnEndingSoundFinish) {
    struct Case {
        const Symbol* mpEvent;
        float mMinimumRemaining;
        bool mbStillPlaying;
    };
    // The beep has 0.3 s left when the stop arrives.
    const Case cases[] = {{&kMessagesBeep, 0.5f, true}, {&kMessagesBeep, 0.2f, false}, {&kMessagesHum, 0.5f, false}};
    int32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        Send(Msg::kPlaySoundEventData, EventPayload(id, *c.mpEvent, 0));
        SendParameter(id, 4, c.mMinimumRemaining);
        Pass(0.0);
        for (int i = 0; i < 7; ++i)
            Pass(0.1);
        SendStop(id);
        EXPECT_EQ(LoopbackTest::RenderedLevel(*mpSystem, 0.1) > 0.05, c.mbStillPlaying);
        for (int i = 0; i < 5; ++i)
            Pass(0.1);
        EXPECT_EQ(mStopped.back(), id);
        ++id;
    }
}

// "PreloadEventFolders" takes its two lists and frees them (a leak would fail under ASan).
TEST_F(ChannelMessagesTest, PreloadEventFoldersFreesItsLists) {
    auto* first = new DCArray<String>();
    first->AddElement(String("event:/Harbour"));
    auto* second = new DCArray<String>();
    std::array<uint8_t, 16> payload{};
    Put(payload, 0, first);
    Put(payload, 8, second);
    Send(Msg::kPreloadEventFolders, payload);
    EXPECT_EQ(mContext.mQueueA.GetUnknownCount(), 0u);
}

// A temporary shutdown suspends the playing channels where they are; the restart resumes them,
// and a channel that was suspended before stays so.
TEST_F(ChannelMessagesTest, ATemporaryShutdownSuspendsChannelsAndTheRestartResumesThem) {
    Send(Msg::kPlaySoundEventData, EventPayload(30, kMessagesHum, 0));
    Send(Msg::kPlaySoundEventData, EventPayload(31, kMessagesHum, 0));
    Pass(0.0);
    Pass(0.1);
    Channel* playing = mContext.FindChannelByMainId(30);
    Channel* held = mContext.FindChannelByMainId(31);
    ASSERT_EQ(playing->GetState(), Channel::ePlaying);
    held->Suspend();
    AudioThread::ShutdownTemporarily(mContext);
    EXPECT_EQ(playing->GetState(), Channel::eSuspended);
    EXPECT_EQ(InstanceOf(30), nullptr);
    AudioThread::RestartFromTemporaryShutdown(mContext);
    for (int i = 0; i < 3; ++i)
        Pass(0.05);
    EXPECT_EQ(playing->GetState(), Channel::ePlaying);
    EXPECT_NE(InstanceOf(30), nullptr);
    EXPECT_TRUE(held->IsSuspended());
    EXPECT_TRUE(mStopped.empty());
}

TEST_F(ChannelMessagesTest, SoftStopThroughStopTriggerPlaysTheTail) {
    Send(Msg::kPlaySoundEventData, EventPayload(7, kMessagesTail, 0));
    Pass(0.0);
    Pass(0.1);
    const double before = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    Channel* channel = mContext.FindChannelByMainId(7);
    ASSERT_NE(channel, nullptr);
    channel->RequestStop();
    channel->Stop(false);
    float trigger = 0.0f;
    ASSERT_EQ(InstanceOf(7)->GetParameterValue("Stop Trigger", &trigger), eSoundBackend_Ok);
    EXPECT_EQ(trigger, 1.0f);
    Pass(0.1);
    EXPECT_EQ(channel->GetState(), Channel::eStopping);
    // The tail plays at full level; no fade-out.
    EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.3) / before, 1.0, 0.02);
    for (int i = 0; i < 6; ++i)
        Pass(0.1);
    EXPECT_EQ(mStopped, std::vector<int32_t>{7});

    // A paused event is stopped at once, even softly.
    Send(Msg::kPlaySoundEventData, EventPayload(8, kMessagesTail, 0));
    Pass(0.0);
    std::array<uint8_t, 8> pause{};
    Put(pause, 0, int32_t{8});
    pause[4] = 1;
    Send(Msg::kPauseChannel, pause);
    mContext.FindChannelByMainId(8)->Stop(false);
    EXPECT_EQ(InstanceOf(8)->GetState(), SoundEventState::eStopped);
}

TEST_F(ChannelMessagesTest, ParametersGivenBeforeTheStartAreAppliedWithoutCase) {
    Send(Msg::kPlaySoundEventData, EventPayload(3, kMessagesBeep, 0));
    std::array<uint8_t, 24> parameter{};
    Put(parameter, 0, int32_t{3});
    Put(parameter, 8, Symbol("SPEED"));
    Put(parameter, 16, 7.0f);
    Send(Msg::kChangeChannelEventParameter, parameter);
    EXPECT_EQ(InstanceOf(3), nullptr);
    Pass(0.0);
    float speed = 0.0f;
    ASSERT_EQ(InstanceOf(3)->GetParameterValue("Speed", &speed), eSoundBackend_Ok);
    EXPECT_EQ(speed, 7.0f);
    // "TRUE" counts as true, 0.0 as false.
    EXPECT_TRUE(mContext.FindChannelByMainId(3)->IgnoresPlayerOrigin());
    Send(Msg::kPlaySoundEventData, EventPayload(9, kMessagesHum, 0));
    EXPECT_FALSE(mContext.FindChannelByMainId(9)->IgnoresPlayerOrigin());
}

// A 3D event of the bank starts where its request puts it, whatever the request's own 3D byte
// (which is for sound files); a listener that then takes a reference point places it again.
TEST_F(ChannelMessagesTest, A3dEventStartsAtItsPositionAndFollowsTheListenersReferencePoint) {
    auto payload = EventPayload(4, kMessagesBuoy, 0);
    Put(payload, 16 + 44, 0.0f);  // position (0, 0, 4), the 3D byte left clear
    Put(payload, 16 + 52, 4.0f);
    Send(Msg::kPlaySoundEventData, payload);
    Pass(0.0);
    ASSERT_NE(InstanceOf(4), nullptr);
    EXPECT_FLOAT_EQ(InstanceOf(4)->Get3DPosition().z, 4.0f);
    AudioThread::ListenerPayload listener;
    listener.mOrientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    listener.mbUseReferencePoint = 1;
    listener.mReferencePoint = Vector3(10.0f, 0.0f, 0.0f);
    std::array<uint8_t, sizeof(listener)> update{};
    std::memcpy(update.data(), &listener, sizeof(listener));
    Send(Msg::kUpdateListener, update);
    // The bearing from the listener, the distance from the reference point.
    EXPECT_NEAR(InstanceOf(4)->Get3DPosition().z, std::sqrt(116.0f), 1e-4);
    EXPECT_NEAR(InstanceOf(4)->Get3DPosition().x, 0.0f, 1e-4);
}

TEST_F(ChannelMessagesTest, ASnapshotAtHalfIntensityHalvesItsBus) {
    Send(Msg::kPlaySoundEventData, EventPayload(1, kMessagesHum, 0));
    Pass(0.0);
    const double full = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    auto payload = EventPayload(2, kMessagesQuiet, 1);
    Put(payload, 16 + 24, 0.5f);  // the volume factor is the intensity
    Send(Msg::kPlaySoundEventData, payload);
    Pass(0.0);
    float intensity = 0.0f;
    ASSERT_EQ(InstanceOf(2)->GetParameterValue("Intensity", &intensity), eSoundBackend_Ok);
    EXPECT_FLOAT_EQ(intensity, 50.0f);
    EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.1) / full, 0.5, 0.02);
    // Seeking, pausing and placing a snapshot do nothing.
    Channel* snapshot = mContext.FindChannelByMainId(2);
    EXPECT_FALSE(snapshot->SetStartPosition(1.0f));
    snapshot->SetPaused(true);
    snapshot->Set3DPosition(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(InstanceOf(2)->GetPaused());
    EXPECT_TRUE(snapshot->IsLooping());
}

TEST_F(ChannelMessagesTest, TimelineOfAnUnknownChannelIsZeroAndTheSystemPauseSkipsChannels) {
    Send(Msg::kPlaySoundEventData, EventPayload(6, kMessagesHum, 0));
    Pass(0.0);
    Pass(0.25);
    float answer = -1.0f;
    SoundSystemInternal::ReplySlot slot;
    slot.mpAnswer.store(&answer);
    std::array<uint8_t, 16> query{};
    Put(query, 0, &slot);
    Put(query, 8, int32_t{99});
    Send(Msg::kChannelTimelinePosition, query, true);
    EXPECT_EQ(slot.mpAnswer.load(), nullptr);
    EXPECT_EQ(answer, 0.0f);
    slot.mpAnswer.store(&answer);
    Put(query, 8, int32_t{6});
    Send(Msg::kChannelTimelinePosition, query, true);
    EXPECT_NEAR(answer, 0.25f, 0.03f);

    std::array<uint8_t, 1> pause{1};
    Send(Msg::kPauseSystem, pause, true);
    EXPECT_TRUE(mContext.mbMixerSuspended);
    EXPECT_TRUE(mpSystem->IsMixerSuspended());
    SendStop(6);
    Pass(0.1);
    EXPECT_TRUE(mStopped.empty());  // no channel pass while paused
    pause[0] = 0;
    Send(Msg::kPauseSystem, pause, true);
    Pass(0.1);
    Pass(0.1);
    EXPECT_EQ(mStopped, std::vector<int32_t>{6});
}

// A WAV tone in the memory file bridge where the sound cache opens {name, "<Sounds>/"}.
void StoreMessagesTone(const char* name, float hertz, float seconds, int32_t channels = 1) {
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol(name));
    std::vector<uint8_t>& bytes = LoopbackTest::MemoryFiles::Files()[file];
    ASSERT_TRUE(SoundBankSource::MakeTone(hertz, seconds, SoundBankFormat::eWav, 48000, channels, &bytes));
}

std::array<uint8_t, 152> SoundPayload(int32_t id, const char* name, bool looping) {
    std::array<uint8_t, 152> payload{};
    Put(payload, 0, id);
    Put(payload, 8, Symbol(name));
    Put(payload, 16, Symbol("<Sounds>/"));
    PutRequest(payload, 32, id);
    payload[32 + 38] = looping ? 1 : 0;
    return payload;
}

TEST_F(ChannelMessagesTest, LowLevelSoundsLoopAndTheirHighPassCutsALowTone) {
    StoreMessagesTone("low.wav", 100.0f, 0.2f);
    Send(Msg::kPlaySoundData, SoundPayload(1, "low.wav", true));
    for (int i = 0; i < 50 && mContext.FindChannelByMainId(1)->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    ASSERT_EQ(mContext.FindChannelByMainId(1)->GetState(), Channel::ePlaying);
    Pass(0.3);  // past its length: it loops
    const double open = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    EXPECT_GT(open, 0.1);
    SendParameter(1, 13, 2000.0f);
    std::array<uint8_t, 12> effect{};
    Put(effect, 0, int32_t{1});
    Put(effect, 4, int32_t{2});
    effect[8] = 1;
    Send(Msg::kChangeChannelEffectEnabled, effect);
    EXPECT_LT(LoopbackTest::RenderedLevel(*mpSystem, 0.1), open * 0.2);
    // Pan on a 3D channel is only stored.
    auto* lowLevel = dynamic_cast<AudioThread::LowLevelChannel*>(mContext.FindChannelByMainId(1));
    ASSERT_NE(lowLevel, nullptr);
    SendStop(1);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{1});
    EXPECT_LT(LoopbackTest::RenderedLevel(*mpSystem, 0.05), 1e-4);
}

// A channel suspended (a temporary shutdown) and then ended gives its use of the sound back
// once: another channel of the same sound keeps its own.
TEST_F(ChannelMessagesTest, ASuspendedLowLevelChannelGivesItsUseBackOnce) {
    StoreMessagesTone("drip.wav", 440.0f, 0.5f);
    Send(Msg::kPlaySoundData, SoundPayload(50, "drip.wav", true));
    Send(Msg::kPlaySoundData, SoundPayload(51, "drip.wav", true));
    for (int i = 0; i < 50 && mContext.FindChannelByMainId(51)->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    const AudioThread::SoundCache::Key key{Symbol("drip.wav"), Symbol("<Sounds>/")};
    const auto& sounds = mContext.mpSoundCache->GetSounds();
    ASSERT_EQ(sounds.at(key).mUses, 2);
    Channel* suspended = mContext.FindChannelByMainId(50);
    suspended->Suspend();
    EXPECT_EQ(sounds.at(key).mUses, 1);
    mContext.mChannelLookup.erase(50);
    mContext.mChannels.erase(suspended->GetAudioNumber());
    ASSERT_TRUE(sounds.find(key) != sounds.end());
    EXPECT_EQ(sounds.at(key).mUses, 1);
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.1), 0.05);
}

// A streamed sound file played again starts from its beginning, not at the end the first play
// left it; a position set on it is where it goes on from.
TEST_F(ChannelMessagesTest, AStreamedSoundFilePlaysFromItsStartEveryTimeAndFromAStartPosition) {
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol("theme.wav"));
    ASSERT_TRUE(SoundBankSource::MakeTone(440.0f, 0.4f, SoundBankFormat::eWav, 48000, 1,
                                          &LoopbackTest::MemoryFiles::Files()[file]));
    auto payload = SoundPayload(60, "theme.wav", false);
    payload[25] = 1;  // played as a stream
    const AudioThread::SoundCache::Key key{Symbol("theme.wav"), Symbol("<Sounds>/")};
    auto* first = (Send(Msg::kPlaySoundData, payload), mContext.FindChannelByMainId(60));
    for (int i = 0; i < 50 && first->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    ASSERT_EQ(first->GetState(), Channel::ePlaying);
    ASSERT_TRUE(mContext.mpSoundCache->GetSounds().at(key).mbStream);
    for (int i = 0; i < 40 && (mStopped.empty() || mStopped.back() != 60); ++i)
        Pass(0.05);
    ASSERT_EQ(mStopped, std::vector<int32_t>{60});
    // The cache keeps the sound (not freed at its last use): the next play reads it again.
    Put(payload, 0, int32_t{61});
    Put(payload, 32, int32_t{61});
    Send(Msg::kPlaySoundData, payload);
    for (int i = 0; i < 50 && mContext.FindChannelByMainId(61)->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    ASSERT_EQ(mContext.FindChannelByMainId(61)->GetState(), Channel::ePlaying);
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.1), 0.05);
    auto* streamed = dynamic_cast<AudioThread::LowLevelChannel*>(mContext.FindChannelByMainId(61));
    ASSERT_NE(streamed, nullptr);
    streamed->SetPosition(0.3f);
    EXPECT_NEAR(streamed->GetPosition(), 0.3f, 0.01f);
    // A stream plays on one channel at a time: a second play of it while it plays ends at once.
    Put(payload, 0, int32_t{62});
    Put(payload, 32, int32_t{62});
    Send(Msg::kPlaySoundData, payload);
    for (int i = 0; i < 3; ++i)
        Pass(0.0);
    EXPECT_EQ(mStopped, (std::vector<int32_t>{60, 62}));
    // 0.1 s of it is left: it ends within three passes of 0.05 s (from its start: eight).
    int passes = 0;
    for (; passes < 40 && mStopped.back() != 61; ++passes)
        Pass(0.05);
    EXPECT_LE(passes, 3);
}

// The surround panner of a 2D sound file places it at its direction (degrees, -90 left, 90
// right) and spreads it over its extent (0 a point, 360 all round), whether the play asks for
// it or a later message turns it on; turned off, the sound is panned again (here: centred).
TEST_F(ChannelMessagesTest, TheSurroundPannerPlacesASoundAtItsDirectionAndSpreadsItOverItsExtent) {
    StoreMessagesTone("gull.wav", 440.0f, 0.5f);
    StoreMessagesTone("gulls.wav", 440.0f, 0.5f, 2);
    const struct {
        const char* mpCase;
        const char* mpSound;
        bool mbInRequest;      // the play's panner byte and values, else messages after the start
        float mDirection;
        float mExtent;
        bool mbDisabledAfter;  // "ChangeChannelEffectEnabled" off once it plays
        double mMinLeftShare;  // of the two sides' levels
        double mMaxLeftShare;
    } cases[] = {
        {"left, from the play", "gull.wav", true, -90.0f, 0.0f, false, 0.9, 1.0},
        {"right, from the play", "gull.wav", true, 90.0f, 0.0f, false, 0.0, 0.1},
        {"left, by messages", "gull.wav", false, -90.0f, 0.0f, false, 0.9, 1.0},
        {"all round", "gull.wav", true, -90.0f, 360.0f, false, 0.47, 0.53},
        {"half way round", "gull.wav", true, -90.0f, 180.0f, false, 0.6, 0.85},
        {"turned off again", "gull.wav", true, -90.0f, 0.0f, true, 0.47, 0.53},
        {"a stereo sound, left", "gulls.wav", true, -90.0f, 0.0f, false, 0.9, 1.0},
    };
    int32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpCase);
        std::array<uint8_t, 152> play = SoundPayload(id, c.mpSound, true);
        if (c.mbInRequest) {
            play[32 + 72] = 1;
            Put(play, 32 + 84, c.mDirection);
            Put(play, 32 + 88, c.mExtent);
        }
        Send(Msg::kPlaySoundData, play);
        for (int i = 0; i < 50 && mContext.FindChannelByMainId(id)->GetState() != Channel::ePlaying; ++i)
            Pass(0.0);
        ASSERT_EQ(mContext.FindChannelByMainId(id)->GetState(), Channel::ePlaying);
        if (!c.mbInRequest) {
            SendParameter(id, 6, c.mDirection);
            SendParameter(id, 7, c.mExtent);
            std::array<uint8_t, 12> effect{};
            Put(effect, 0, id);
            effect[8] = 1;
            Send(Msg::kChangeChannelEffectEnabled, effect);
        }
        if (c.mbDisabledAfter) {
            std::array<uint8_t, 12> effect{};
            Put(effect, 0, id);
            Send(Msg::kChangeChannelEffectEnabled, effect);
        }
        Pass(0.05);
        mpSystem->ClearCapture();
        Pass(0.1);
        const size_t frames = mpSystem->GetCapture().size() / 2;
        const double left = LoopbackTest::Rms(mpSystem->GetCapture(), frames / 2, frames / 2, 0);
        const double right = LoopbackTest::Rms(mpSystem->GetCapture(), frames / 2, frames / 2, 1);
        ASSERT_GT(left + right, 0.05);
        EXPECT_GE(left / (left + right), c.mMinLeftShare) << left << " " << right;
        EXPECT_LE(left / (left + right), c.mMaxLeftShare) << left << " " << right;
        SendStop(id);
        Pass(0.02);
        Pass(0.02);
        ++id;
    }
}

// The panner's LFE send (dB) feeds the low-frequency channel of a 5.1 output; without the
// panner nothing goes there.
TEST_F(ChannelMessagesTest, TheSurroundPannersLfeSendFeedsTheLowFrequencyChannel) {
    SoundBackendSettings settings = LoopbackTest::LoopbackSettings();
    settings.mbLoopbackSurround = true;
    SoundBackendSystem surround(settings);
    ASSERT_EQ(surround.Initialize(), eSoundBackend_Ok);
    ASSERT_EQ(surround.GetSpeakerCount(), 6);
    mContext.mpLowLevelSystem = &surround;
    StoreMessagesTone("rumble.wav", 60.0f, 0.5f);
    const struct {
        bool mbPanner;
        float mLfeSend;
        double mMinLfe;
        double mMaxLfe;
    } cases[] = {
        {true, 0.0f, 0.45, 0.55}, {true, -80.0f, 0.0, 0.001}, {true, 6.0f, 0.9, 1.1}, {false, 0.0f, 0.0, 0.001}};
    int32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mLfeSend);
        std::array<uint8_t, 152> play = SoundPayload(id, "rumble.wav", true);
        play[32 + 72] = c.mbPanner ? 1 : 0;
        Put(play, 32 + 88, 360.0f);
        Put(play, 32 + 92, c.mLfeSend);
        Send(Msg::kPlaySoundData, play);
        for (int i = 0; i < 50 && mContext.FindChannelByMainId(id)->GetState() != Channel::ePlaying; ++i)
            mContext.TickChannels();
        ASSERT_EQ(mContext.FindChannelByMainId(id)->GetState(), Channel::ePlaying);
        surround.AdvanceClock(0.05);
        surround.ClearCapture();
        surround.AdvanceClock(0.1);
        const std::vector<float>& capture = surround.GetCapture();
        double sum = 0.0;
        for (size_t i = 3; i < capture.size(); i += 6)
            sum += static_cast<double>(capture[i]) * capture[i];
        const double lfe = std::sqrt(sum / static_cast<double>(capture.size() / 6));
        EXPECT_GE(lfe, c.mMinLfe);
        EXPECT_LE(lfe, c.mMaxLfe);
        mContext.FindChannelByMainId(id)->Stop(true);
        mContext.TickChannels();
        surround.AdvanceClock(0.02);
        mContext.TickChannels();
        ++id;
    }
    mContext.mChannelLookup.clear();
    mContext.mChannels.clear();
    mContext.mpSoundCache->ReleaseAll();
    mContext.mpLowLevelSystem = mpSystem.get();
}

// The bus snapshot a low-level channel carries is heard on its bus while the channel lives:
// a tone on "music" drops by 6 dB while a channel on "sfx" holds a snapshot that ducks music,
// and comes back when that channel ends.
TEST_F(ChannelMessagesTest, ALowLevelChannelsSnapshotDucksItsBusWhileItPlays) {
    mContext.BuildLowLevelBuses();
    StoreMessagesTone("score.wav", 440.0f, 0.5f);
    StoreMessagesTone("hush.wav", 30.0f, 0.5f);
    auto playOn = [&](int32_t id, const char* name, const char* bus) {
        Send(Msg::kPlaySoundData, SoundPayload(id, name, true));
        std::array<uint8_t, 16> payload{};
        Put(payload, 0, id);
        Put(payload, 8, Symbol(bus));
        Send(Msg::kChangeChannelBus, payload);
        for (int i = 0; i < 50 && mContext.FindChannelByMainId(id)->GetState() != Channel::ePlaying; ++i)
            Pass(0.0);
        ASSERT_EQ(mContext.FindChannelByMainId(id)->GetState(), Channel::ePlaying);
    };
    playOn(1, "score.wav", "music");
    Pass(0.05);
    const double full = LoopbackTest::RenderedLevel(*mpSystem, 0.1);
    ASSERT_GT(full, 0.1);
    playOn(2, "hush.wav", "sfx");
    SendParameter(2, 2, 0.0f);  // silent itself
    auto* duck = new SoundBusSnapshot::Snapshot();
    duck->mBusVolumes[Symbol("music")] = -6.0f;
    duck->mfFadeTime = 0.0f;
    std::array<uint8_t, 24> snapshot{};
    Put(snapshot, 0, int32_t{2});
    Put(snapshot, 8, duck);  // the message takes it
    Put(snapshot, 16, 1.0f);
    Send(Msg::kChangeChannelSnapshot, snapshot);
    Pass(0.0);  // taken and evaluated after the buses' levels: heard from the next pass
    Pass(0.0);
    EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.1) / full, std::pow(10.0, -6.0 / 20.0), 0.02);
    SendStop(2);
    Pass(0.02);
    Pass(0.02);
    Pass(0.0);
    Pass(0.0);
    EXPECT_EQ(mStopped, std::vector<int32_t>{2});
    EXPECT_NEAR(LoopbackTest::RenderedLevel(*mpSystem, 0.1) / full, 1.0, 0.02);
    SendStop(1);
    Pass(0.02);
    mContext.mChannels.clear();
    mContext.RemoveAllBuses();
}

// Where a sound file's channel goes: a play without a bus follows the bus description's asset
// map; with the Studio banks, a bus is named by its path.
TEST_F(ChannelMessagesTest, ASoundFilesBusComesFromTheAssetMapOrTheStudioPath) {
    StoreMessagesTone("tide.wav", 440.0f, 0.5f);
    SoundBusSystem::BusDescription description;
    description.children[String("music")] = SoundBusSystem::BusDescription();
    Map<Symbol, Symbol> assets;
    assets[Symbol("tide.wav")] = Symbol("music");
    mContext.mpBusDescription = &description;
    mContext.mpBusAssetMap = &assets;
    mContext.BuildLowLevelBuses();
    auto busOf = [&](int32_t id, const char* bus) {
        auto payload = SoundPayload(id, "tide.wav", true);
        Put(payload, 32 + 56, Symbol(bus));
        Send(Msg::kPlaySoundData, payload);
        for (int i = 0; i < 50 && mContext.FindChannelByMainId(id)->GetState() != Channel::ePlaying; ++i)
            Pass(0.0);
        auto* channel = dynamic_cast<AudioThread::LowLevelChannel*>(mContext.FindChannelByMainId(id));
        return channel != nullptr ? channel->GetCurrentBus() : Symbol("none");
    };
    EXPECT_EQ(busOf(1, ""), Symbol("music"));
    EXPECT_EQ(busOf(2, "sfx"), Symbol("sfx"));
    mContext.mChannels.clear();
    mContext.mChannelLookup.clear();
    mContext.RemoveAllBuses();
    mContext.mpBusDescription = nullptr;
    mContext.mpBusAssetMap = nullptr;
    mContext.mbStudioBanksLoaded = true;
    mContext.BuildBuses();
    const Symbol music("{00000003-0000-0000-0000-000000000001}");
    ASSERT_NE(mContext.FindBus(music), nullptr);
    EXPECT_EQ(busOf(3, "/Music"), music);
    EXPECT_EQ(busOf(4, ""), mContext.mUserSlots[AudioThread::eSlot_Sfx]);
    mContext.mChannels.clear();
    mContext.mChannelLookup.clear();
    mContext.RemoveAllBuses();
    mContext.mbStudioBanksLoaded = false;
}

// A soft stop of a looping low-level sound: one whose loop covers it is cut at once; one with an
// inner loop and a cue point leaves the loop there and plays its quieter tail to the end.
TEST_F(ChannelMessagesTest, ASoftStopCutsAWholeLoopAndLeavesAnInnerOneThroughItsTail) {
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol("inner.wav"));
    LoopbackTest::MemoryFiles::Files()[file] = LoopbackTest::LoopedWav(4800, 9600, 9600, {9600});
    StoreMessagesTone("whole.wav", 480.0f, 0.5f);
    const struct {
        const char* mpName;
        bool mbTail;
    } cases[] = {{"whole.wav", false}, {"inner.wav", true}};
    int32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        Send(Msg::kPlaySoundData, SoundPayload(id, c.mpName, true));
        for (int i = 0; i < 50 && mContext.FindChannelByMainId(id)->GetState() != Channel::ePlaying; ++i)
            Pass(0.0);
        ASSERT_EQ(mContext.FindChannelByMainId(id)->GetState(), Channel::ePlaying);
        Pass(0.65);  // past the sound's length: it loops
        const double loud = LoopbackTest::RenderedLevel(*mpSystem, 0.05);
        ASSERT_GT(loud, 0.1);
        mContext.FindChannelByMainId(id)->Stop(false);
        bool tailHeard = false;
        int passes = 0;
        for (; passes < 30 && (mStopped.empty() || mStopped.back() != id); ++passes) {
            mpSystem->ClearCapture();
            Pass(0.025);
            const double level = LoopbackTest::Rms(mpSystem->GetCapture(), 0, 1200) / loud;
            tailHeard = tailHeard || std::fabs(level - 0.3) < 0.05;
        }
        EXPECT_EQ(tailHeard, c.mbTail);
        // Cut within a pass, or at most a loop and the tail later.
        EXPECT_LE(passes, c.mbTail ? 18 : 3);
        EXPECT_EQ(mStopped.back(), id);
        ++id;
    }
}

struct StreamFeed {
    uint32_t mBytes = 0;
    bool mbReleased = false;
    static void Read(void* context, void* data, uint32_t bytes) {
        float* samples = static_cast<float*>(data);
        for (uint32_t i = 0; i < bytes / sizeof(float); ++i)
            samples[i] = 0.25f;
        static_cast<StreamFeed*>(context)->mBytes += bytes;
    }
    static void Release(void* context) { static_cast<StreamFeed*>(context)->mbReleased = true; }
};

TEST_F(ChannelMessagesTest, AStreamPlaysItsCallbacksSamples) {
    StreamFeed feed;
    std::array<uint8_t, 184> payload{};
    Put(payload, 0, int32_t{2});
    PutRequest(payload, 8, 2);
    Put(payload, 128, &StreamFeed::Read);
    Put(payload, 136, &StreamFeed::Release);
    Put(payload, 144, static_cast<void*>(&feed));
    Put(payload, 152, static_cast<void*>(&feed));
    Put(payload, 160, int32_t{2});
    Put(payload, 164, int32_t{48000});
    Put(payload, 176, AudioThread::StreamChannel::kFormatFloat);
    Send(Msg::kPlayStream, payload);
    auto* stream = dynamic_cast<AudioThread::StreamChannel*>(mContext.FindChannelByMainId(2));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSource().mDecodeBufferSize, 48000);
    EXPECT_EQ(stream->GetSource().mLengthBytes, 384000);
    Pass(0.0);
    mpSystem->ClearCapture();
    Pass(0.2);
    const std::vector<float>& capture = mpSystem->GetCapture();
    ASSERT_GT(capture.size(), 4800u);
    EXPECT_NEAR(capture[capture.size() - 2], 0.25f, 0.02f);
    EXPECT_GT(feed.mBytes, 0u);
    EXPECT_TRUE(stream->IsLooping());
    // Rounds of its one-second length count down from 100; each update turns them into seconds.
    Pass(2.3);
    EXPECT_NEAR(stream->GetPosition(), 2.5f, 0.05f);
    EXPECT_NEAR(stream->GetCompletedSeconds(), 2.0, 1e-9);
    ASSERT_NE(stream->GetBackendChannel(), nullptr);
    EXPECT_EQ(stream->GetBackendChannel()->GetLoopCount(), 100);
    stream->GetBackendChannel()->SetLoopCount(97);
    stream->Update(0.0f);
    EXPECT_NEAR(stream->GetCompletedSeconds(), 5.0, 1e-9);
    EXPECT_EQ(stream->GetBackendChannel()->GetLoopCount(), 100);
    SendStop(2);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{2});
    EXPECT_TRUE(feed.mbReleased);
}

TEST_F(ChannelMessagesTest, ADialogLinePlaysItsOwnSoundAndGivesItBack) {
    StoreMessagesTone("12.wav", 300.0f, 0.4f);
    auto payload = EventPayload(40, kMessagesBeep, 2, true);
    Put(payload, 144, Symbol("12.wav"));
    Put(payload, 152, Symbol("<Sounds>/"));
    Put(payload, 176, 0.1f);
    Send(Msg::kPlaySoundEventData, payload);
    auto* line = dynamic_cast<AudioThread::EventDialogChannel*>(mContext.FindChannelByMainId(40));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetKind(), Channel::eKind_Dialog);
    for (int i = 0; i < 50 && line->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    ASSERT_EQ(line->GetState(), Channel::ePlaying);
    EXPECT_NEAR(line->GetLength(), 0.4f, 0.01f);  // the sound's own length replaces the message's
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.1), 0.05);
    const AudioThread::SoundCache::Key key{Symbol("12.wav"), Symbol("<Sounds>/")};
    EXPECT_EQ(mContext.mpSoundCache->GetSounds().at(key).mUses, 1);
    // Suspending gives the use back; the last use frees the sound at once.
    line->Suspend();
    const auto& sounds = mContext.mpSoundCache->GetSounds();
    EXPECT_TRUE(sounds.find(key) == sounds.end() || sounds.at(key).mUses == 0);

    // No asset key and no wave map entry: it fails at construction.
    Send(Msg::kPlaySoundEventData, EventPayload(41, kMessagesBeep, 2, true));
    EXPECT_TRUE(mContext.FindChannelByMainId(41)->HasFailed());
    Pass(0.0);
    EXPECT_EQ(mPlayed.back(), (std::pair<int32_t, uint8_t>{41, 0}));
}

// A line found in a wave map waits until its dialog bank is loaded, then plays the bank's
// sound named after the wave (sub-sound 1 of "lines.bank"), tagged with the dialog marker; a
// wave that its loaded bank does not hold fails.
TEST_F(ChannelMessagesTest, ABankedDialogLinePlaysItsBanksSubSoundOnceTheBankIsLoaded) {
    SoundBankData data;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(SoundBankSource::Parse("sound intro = tone 200 0.2\nsound 17.wav = tone 300 0.6\n", "", &data, &error))
        << error;
    ASSERT_TRUE(SoundBankFormat::Write(data, &bytes, &error)) << error;
    char file[64];
    SoundFile::MakeName(file, sizeof(file), Symbol("<Sounds>/"), Symbol("lines.bank"));
    LoopbackTest::MemoryFiles::Files()[file] = bytes;
    SoundWaveMapCollection waveMaps;
    SoundWaveTable table;
    table[Symbol("17.wav")].fLengthSeconds = 0.6f;
    table[Symbol("17.wav")].strFileName = "lines.bank";
    table[Symbol("18.wav")].fLengthSeconds = 0.5f;
    table[Symbol("18.wav")].strFileName = "lines.bank";
    waveMaps[Symbol("gull")].push_back(table);
    mContext.mpWaveMaps = &waveMaps;

    auto playLine = [this](int32_t id, const char* wave) {
        auto payload = EventPayload(id, kMessagesBeep, 2, true);
        Put(payload, 160, Symbol("gull"));
        Put(payload, 168, Symbol(wave));
        Put(payload, 176, 0.5f);
        Send(Msg::kPlaySoundEventData, payload);
        return dynamic_cast<AudioThread::EventDialogChannel*>(mContext.FindChannelByMainId(id));
    };
    AudioThread::EventDialogChannel* line = playLine(50, "17.wav");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->HasFailed());
    for (int i = 0; i < 3; ++i)
        Pass(0.0);
    EXPECT_NE(line->GetState(), Channel::ePlaying);  // no bank yet
    EXPECT_EQ(line->GetSubSoundIndex(), -1);

    mContext.mpSoundCache->AddBankOwner({Symbol("lines.bank"), Symbol("<Sounds>/")}, AudioThread::SoundCache::kDialogOwner);
    mContext.mpSoundCache->LoadChangedBanks();
    for (int i = 0; i < 10 && line->GetState() != Channel::ePlaying; ++i)
        Pass(0.0);
    ASSERT_EQ(line->GetState(), Channel::ePlaying);
    EXPECT_EQ(line->GetSubSoundIndex(), 1);
    ASSERT_NE(line->GetSound(), nullptr);
    EXPECT_EQ(line->GetSound()->GetUserData(), AudioThread::EventDialogChannel::GetDialogSoundMarker());
    EXPECT_NEAR(line->GetLength(), 0.6f, 0.01f);
    ASSERT_NE(line->GetInstance(), nullptr);
    EXPECT_EQ(line->GetInstance()->GetProgrammerSound(), line->GetSound());
    EXPECT_GT(LoopbackTest::RenderedLevel(*mpSystem, 0.1), 0.05);

    // "18.wav" is in the wave map but not in its bank: it fails and reports so.
    AudioThread::EventDialogChannel* missing = playLine(51, "18.wav");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->HasFailed());
    Pass(0.0);
    EXPECT_EQ(mPlayed.back(), (std::pair<int32_t, uint8_t>{51, 0}));
    mContext.mpWaveMaps = nullptr;
}

TEST_F(ChannelMessagesTest, AmbienceRollsFollowTheSeededGenerator) {
    auto* definition = new SoundAmbience::AmbienceDefinition();
    SoundAmbience::EventContext* always = definition->mEvents.AddElement();
    always->mEventname.mEventGuid = kMessagesBeep;
    always->mPlayChance = 100.0f;
    always->mVolumeRangedB = {-12.0f, 0.0f};
    always->mPlayTimeRange = {0.5f, 0.6f};
    always->mSilentTimeRange = {0.0f, 0.0f};
    SoundAmbience::EventContext* never = definition->mEvents.AddElement();
    never->mEventname.mEventGuid = kMessagesHum;
    never->mPlayChance = 0.0f;
    never->mSilentTimeRange = {3.0f, 4.0f};
    never->mPlayTimeRange = {0.0f, 0.0f};
    mContext.mRandom.Seed(1, 2, 3, 4);
    RandomGenerator expected;
    expected.Seed(1, 2, 3, 4);

    std::array<uint8_t, 144> payload{};
    Put(payload, 0, int32_t{30});
    PutRequest(payload, 8, 30);
    Put(payload, 128, definition);
    Put(payload, 136, Symbol("forest.amb"));
    Send(Msg::kPlayAmbience, payload);
    Pass(0.0);  // starts
    Pass(0.0);  // the first rolls
    auto* ambience = dynamic_cast<AmbienceChannel*>(mContext.FindChannelByMainId(30));
    ASSERT_NE(ambience, nullptr);
    const auto& states = ambience->GetStates();
    ASSERT_EQ(states.size(), 2u);
    // The playing event: roll, volume, its parameter, next timer; then the silent one.
    expected.NextUInt32();
    const float volume = AmbienceChannel::RandomInRange({-12.0f, 0.0f}, expected);
    const float speed = AmbienceChannel::RandomInRange({0.0f, 10.0f}, expected);
    const float timer = AmbienceChannel::RandomInRange({0.5f, 0.6f}, expected);
    expected.NextUInt32();
    const float silent = AmbienceChannel::RandomInRange({3.0f, 4.0f}, expected);
    EXPECT_EQ(states[0].mVolume, volume);
    EXPECT_EQ(states[0].mTimer, timer);
    EXPECT_EQ(states[1].mTimer, silent);
    EXPECT_EQ(states[1].mChild, -1);
    auto* child = dynamic_cast<AudioThread::EventChannel*>(mContext.FindChannelByAudioNumber(states[0].mChild));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetMainId(), -1);
    EXPECT_EQ(child->GetRequest().mbLooping, 1);  // it waits through a temporary shutdown too
    EXPECT_EQ(child->GetParameters().at(Symbol("Speed")), speed);
    // A play chance of 100 is never silent.
    for (int i = 0; i < 10; ++i) {
        Pass(0.6);
        EXPECT_GE(states[0].mChild, 0);
    }
    EXPECT_TRUE(ambience->IsPlayingNow());
    // A stop cuts the events at once; the ambience then ends.
    SendStop(30);
    EXPECT_LT(LoopbackTest::RenderedLevel(*mpSystem, 0.05), 1e-4);
    Pass(0.02);
    Pass(0.02);
    EXPECT_EQ(mStopped, std::vector<int32_t>{30});
}

}  // namespace
