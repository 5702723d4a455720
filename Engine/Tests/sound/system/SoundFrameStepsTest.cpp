// The frame's sound steps that follow the scene and the preferences: the listener and its blend
// after a cut on an injected clock, the heartbeat while the audio thread is stalled, the
// user-control volumes with their dead band and the voice mute, and the reverb by handle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/prefs/GamePreferences.h"
#include "core/sound/SoundReverbPreset.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/queues/SoundMessages.h"
#include "sound/system/SoundListenerState.h"
#include "sound/system/SoundSystemTestSupport.h"

namespace {

namespace Msg = SoundSystemInternal::SoundMessage;
using ListenerPayload = SoundSystemInternal::AudioThread::ListenerPayload;
using SoundSystemTest::QueuedSystemTest;
using SoundSystemTest::Record;

// The injected clock: one tick is a millisecond.
uint64_t sFrameStepsTicks = 0;
uint64_t FrameStepsClock() { return sFrameStepsTicks; }

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sFrameStepsTicks = 1000;
        mState.SetClock(&FrameStepsClock, 0.001);
        mInput.mbHasListener = true;
    }
    // One frame `ms` milliseconds after the last; the x the listener is sent at, or -1 when
    // nothing is sent.
    float Frame(uint64_t ms) {
        sFrameStepsTicks += ms;
        ListenerPayload payload;
        return mState.Step(&mInput, &payload) ? payload.mPosition.x : -1.0f;
    }
    SoundListenerState mState;
    SoundListenerState::Input mInput;
};

TEST_F(ListenerTest, ACutFartherThanTheThresholdIsBlendedOverAQuarterSecondOfWallClock) {
    mInput.mThreshold = 2.0f;
    EXPECT_EQ(Frame(16), -1.0f);  // at the start place: nothing to send
    mInput.mListener = Vector3(10.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Frame(16), 0.0f);  // the blend starts where the listener was
    EXPECT_FLOAT_EQ(Frame(50), 2.0f);
    EXPECT_FLOAT_EQ(Frame(1000), 4.0f);  // a long frame still advances 0.05 s
    EXPECT_FLOAT_EQ(Frame(25), 5.0f);
    EXPECT_FLOAT_EQ(Frame(75), 7.0f);
    EXPECT_FLOAT_EQ(Frame(50), 9.0f);
    EXPECT_FLOAT_EQ(Frame(50), 10.0f);  // 0.25 s after the cut
    EXPECT_EQ(Frame(50), -1.0f);
}

TEST_F(ListenerTest, MovesUpToTheThresholdOrWithoutOneAreSentAtOnce) {
    struct Case {
        float mThreshold;
        float mMove;
    };
    for (const Case c : {Case{0.0f, 50.0f}, Case{2.0f, 2.0f}, Case{2.0f, 1.0f}, Case{-1.0f, 30.0f}}) {
        SetUp();
        mState = SoundListenerState();
        mState.SetClock(&FrameStepsClock, 0.001);
        mInput.mThreshold = c.mThreshold;
        mInput.mListener = Vector3(c.mMove, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ(Frame(16), c.mMove) << c.mThreshold << " " << c.mMove;
        EXPECT_EQ(mState.GetBlendTimeLeft(), 0.0f);
        EXPECT_EQ(Frame(16), -1.0f);  // still: nothing more
    }
}

TEST_F(ListenerTest, TurnsAndThePlayerOriginAreSentWithTheirDeadBands) {
    mInput.mOrientation = Quaternion(0.0f, 0.0f, 0.0005f, 1.0f);  // within 0.001 per component
    EXPECT_EQ(Frame(16), -1.0f);
    mInput.mOrientation = Quaternion(0.0f, 0.0f, 0.002f, 1.0f);
    EXPECT_EQ(Frame(16), 0.0f);
    Ptr<Agent> origin = Agent::Create("origin", nullptr, false);
    ASSERT_TRUE(origin);
    mInput.mpPlayerOrigin = origin.Get();
    mInput.mPlayerOrigin = Vector3(0.0f, 3.0f, 0.0f);
    ListenerPayload payload;
    sFrameStepsTicks += 16;
    ASSERT_TRUE(mState.Step(&mInput, &payload));
    // The record's bytes: position, 4 zero bytes, orientation at 16, the origin byte at 32 and
    // 3 zero bytes, the origin at 36.
    uint8_t bytes[48];
    static_assert(sizeof(payload) == sizeof(bytes));
    std::memcpy(bytes, &payload, sizeof(bytes));
    auto floatAt = [&bytes](size_t offset) {
        float value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(bytes[32], 1);
    EXPECT_FLOAT_EQ(floatAt(40), 3.0f);
    EXPECT_FLOAT_EQ(floatAt(24), 0.002f);
    EXPECT_FLOAT_EQ(floatAt(28), 1.0f);
    for (size_t zero : {12u, 13u, 14u, 15u, 33u, 34u, 35u})
        EXPECT_EQ(bytes[zero], 0) << zero;
    mInput.mpPlayerOrigin = nullptr;  // the origin goes: sent once without it
    ASSERT_TRUE(mState.Step(&mInput, &payload));
    EXPECT_EQ(payload.mbUseReferencePoint, 0);
    EXPECT_FALSE(mState.Step(&mInput, &payload));
    EXPECT_FALSE(mState.Step(nullptr, &payload));  // no scene: nothing
}

class FrameStepsTest : public QueuedSystemTest {
protected:
    void SetUp() override {
        QueuedSystemTest::SetUp();
        mSavedPrefs = GetEnginePreferenceValues();
    }
    void TearDown() override {
        GetEnginePreferenceValues() = mSavedPrefs;
        QueuedSystemTest::TearDown();
    }
    // A "CreateBus" from the audio thread, dispatched.
    void ReportBus(const char* name, int32_t index) {
        uint8_t payload[56] = {};
        std::strncpy(reinterpret_cast<char*>(payload), name, 31);
        std::memcpy(payload + 48, &index, 4);
        ASSERT_TRUE(mpImpl->mQueueM.Post(Msg::kCreateBus, payload, sizeof(payload)));
        ASSERT_TRUE(mpImpl->mQueueM.Flush());
        mpImpl->DispatchQueueM();
    }
    std::vector<Record> OfId(const std::vector<Record>& records, const Symbol& id) {
        std::vector<Record> out;
        for (const Record& record : records)
            if (record.mId == id)
                out.push_back(record);
        return out;
    }
    EnginePreferenceValues mSavedPrefs;
};

TEST_F(FrameStepsTest, AStillSceneSendsOnlyTheHeartbeatAndAStalledThreadKeepsOneWaiting) {
    SoundSystem::Update();
    DrainAllA();
    for (int frame = 0; frame < 3; ++frame) {
        SoundSystem::Update();
        const std::vector<Record> records = DrainAllA();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].mId, Msg::kHeartbeat);
    }
    // The audio thread stalls: the published batch is never taken.
    SoundSystem::Update();
    ASSERT_FALSE(mpImpl->mContext.mQueueA.IsIdle());
    for (int frame = 0; frame < 5; ++frame)
        SoundSystem::Update();
    std::vector<Record> waiting;
    SoundSystemTest::AppendRecords(mpImpl->mContext.mQueueA.WriteBuffer(), &waiting);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].mId, Msg::kHeartbeat);
}

TEST_F(FrameStepsTest, UserVolumesHaveADeadBandAndTheVoiceMuteIsSentOncePerChange) {
    mpImpl->mbBusSystemPresent = true;  // master and music follow their preferences
    ReportBus("music", 1);
    SoundSystem::Update();
    DrainA();
    EnginePreferenceValues& prefs = GetEnginePreferenceValues();
    prefs.mVolumeMusic = 1.0f - 0.0000005f;
    prefs.mbMuteVoices = true;  // no voice bus: no mute message
    SoundSystem::Update();
    EXPECT_TRUE(DrainA().empty());
    prefs.mVolumeMusic = 0.99f;
    SoundSystem::Update();
    std::vector<Record> records = DrainA();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mId, Msg::kAdjustUserControlVolume);
    EXPECT_EQ(records[0].Get<int32_t>(0), 1);
    EXPECT_FLOAT_EQ(records[0].Get<float>(4), 0.99f);

    ReportBus("voice", 2);
    SoundSystem::Update();
    records = OfId(DrainA(), Msg::kOverrideMuteUserControlBus);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get<int32_t>(0), 2);
    EXPECT_EQ(records[0].mPayload[4], 1);
    SoundSystem::Update();
    EXPECT_TRUE(OfId(DrainA(), Msg::kOverrideMuteUserControlBus).empty());
    prefs.mbMuteVoices = false;
    SoundSystem::Update();
    records = OfId(DrainA(), Msg::kOverrideMuteUserControlBus);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mPayload[4], 0);
}

TEST_F(FrameStepsTest, WithoutABusDescriptionTheUserVolumesAreMixTimesVolumeTimesScene) {
    ReportBus("sfx", 4);
    EnginePreferenceValues& prefs = GetEnginePreferenceValues();
    prefs.mAudioMixSound = 0.5f;
    prefs.mVolumeSound = 0.5f;
    SoundSystem::Update();
    const std::vector<Record> records = OfId(DrainA(), Msg::kAdjustUserControlVolume);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get<int32_t>(0), 4);
    EXPECT_FLOAT_EQ(records[0].Get<float>(4), 0.25f * Scene::GetAudioLevel(Scene::eAudioSFX));
}

TEST_F(FrameStepsTest, TheGlobalReverbPresetIsSentWhenItsSettingsChange) {
    const int32_t before = Scene::GetReverbPreset();
    SoundSystem::Update();
    EXPECT_TRUE(OfId(DrainA(), Msg::kChangeReverb).empty());  // the audio thread starts off
    Scene::OnReverbPresetChanged(3);
    SoundSystem::Update();
    std::vector<Record> records = OfId(DrainA(), Msg::kChangeReverb);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].mPayload.size(), 56u);
    const SoundReverbDefinition expected = SoundReverbDefinition::FromPreset(3);
    SoundReverbDefinition sent;
    std::memcpy(&sent, records[0].mPayload.data(), sizeof(sent));
    EXPECT_TRUE(sent == expected);
    SoundSystem::Update();
    EXPECT_TRUE(OfId(DrainA(), Msg::kChangeReverb).empty());
    Scene::OnReverbPresetChanged(before);
}

TEST_F(FrameStepsTest, WithABusDescriptionTheReverbIsComparedByHandle) {
    mpImpl->mbBusSystemPresent = true;
    SoundSystem::Update();  // no scene: the empty handle, as at the start
    EXPECT_TRUE(OfId(DrainA(), Msg::kChangeReverb).empty());
}

}  // namespace
